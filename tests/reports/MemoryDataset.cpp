/*
 * Fills three in-memory tables that stand in for a settlement list, its company and its employees.
 * The constructor fixes each table's columns and gives the company its one row; the other two
 * start empty and grow through the add functions. Each cell pairs the text a user would see with
 * the typed value behind it, so amounts go through one shared formatter while the number itself
 * stays unrounded.
 */
#include "MemoryDataset.h"

#include <QLocale>

namespace qvtest {

// Rounds to two decimals with Argentine separators, then drops a lone zero before the comma: 0
// gives ",00" and -0.5 gives "-,50".
QString listAmount(double value)
{
    QString text = QLocale(QLocale::Spanish, QLocale::Argentina).toString(value, 'f', 2);
    // The comma is part of the match, so only a whole part of exactly zero is cut; "10,00" keeps
    // its digits.
    if (text.startsWith(QStringLiteral("0,")))
        text.remove(0, 1);
    else if (text.startsWith(QStringLiteral("-0,")))
        text.remove(1, 1);
    return text;
}

// Without a label the column's name doubles as its label. Both are read as UTF-8 because labels
// such as "Nº Boleta." are not plain ASCII.
static qv::ReportField field(const char* name, QMetaType::Type type, const char* label = nullptr)
{
    return {QString::fromUtf8(name), type, QString::fromUtf8(label ? label : name)};
}

// The order of the fields here is the column order that the rows below must follow, since cells
// are found by index. Labels are no key: chequecasanum and chequenum share one.
ListDatasets::ListDatasets()
    : liquidaciones({field("id", QMetaType::Int), field("Periodo", QMetaType::QString),
                     field("totales", QMetaType::Double, "Monto Total."),
                     field("totalempleados", QMetaType::Int, "Empleados."),
                     field("totaltrabajado", QMetaType::LongLong, "Total.Trabajado."),
                     field("Cuota", QMetaType::Double, "Cuota."), field("Otros", QMetaType::Double, "Otros."),
                     field("Otros2", QMetaType::Double), field("chequecasanum", QMetaType::QString, "Cheque.Giro.Nº"),
                     field("chequecasamonto", QMetaType::Double, "Cheque.Giro.Monto"),
                     field("chequenum", QMetaType::QString, "Cheque.Giro.Nº"),
                     field("chequebco", QMetaType::QString, "Cheque.Giro.Banco"),
                     field("chequemonto", QMetaType::Double, "Cheque.Giro.Monto"),
                     field("efectivo", QMetaType::Double, "Efectivo."), field("lugar", QMetaType::QString, "Lugar."),
                     field("fecha", QMetaType::QDateTime, "Fecha."), field("barCode", QMetaType::QString),
                     field("Expr1017", QMetaType::QString, "Nº Boleta."),
                     field("masasalarial", QMetaType::Double, "Masa Salarial.")})
    , empresa({field("id", QMetaType::Int), field("RazonSocial", QMetaType::QString), field("Pais", QMetaType::QString),
               field("Provincia", QMetaType::QString), field("Ciudad", QMetaType::QString),
               field("Calle", QMetaType::QString), field("Altura", QMetaType::QString),
               field("Telefono", QMetaType::QString), field("Estabelcimiento", QMetaType::QString),
               field("convenio", QMetaType::QString)})
    , empleados({field("nombre", QMetaType::QString, "Apellido, Nombre"), field("dni", QMetaType::QString, "D.N.I."),
                 field("liquidacion", QMetaType::Int)})
{
    auto text = [](const char* s) { return MemoryDataset::Cell{QString::fromUtf8(s), QString::fromUtf8(s)}; };
    empresa.addRow({{QStringLiteral("1"), 1},
                    text("Metalúrgica Ñandú S.R.L."),
                    text("Argentina"),
                    text("Córdoba"),
                    text("Río Cuarto"),
                    text("Avenida Sabattini"),
                    text("2450"),
                    text("0358-4630021"),
                    text("Planta Las Higueras"),
                    text("3021")});
}

void ListDatasets::addSettlement(const Settlement& s)
{
    auto amount = [](double v) { return MemoryDataset::Cell{listAmount(v), v}; };
    auto text = [](const QString& v) { return MemoryDataset::Cell{v, v}; };
    // The total comes from the three payments, not from the dues. The defaults agree both ways:
    // 1000 + 147.34 + 100 and 1234.5 + 12.34 + 0.5 both give 1247.34, so a test that changes one
    // side must adjust the other to keep them equal.
    const double totales = s.efectivo + s.chequecasamonto + s.chequemonto;
    // Midnight counts as a date without a time and shows as "10/06/2012"; any other time is
    // appended. The stored value stays the full QDateTime.
    const QString fecha = s.fecha.time() == QTime(0, 0) ? s.fecha.toString(QStringLiteral("dd/MM/yyyy"))
                                                        : s.fecha.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    // addRow checks neither the number nor the order of cells, so a new column needs its cell at
    // the same position here.
    liquidaciones.addRow({{QString::number(s.id), s.id},
                          text(s.periodo),
                          amount(totales),
                          {QString::number(s.totalempleados), s.totalempleados},
                          {QString::number(s.totaltrabajado), s.totaltrabajado},
                          amount(s.cuota),
                          amount(s.otros),
                          amount(s.otros2),
                          text(s.chequecasanum),
                          amount(s.chequecasamonto),
                          text(s.chequenum),
                          text(s.chequebco),
                          amount(s.chequemonto),
                          amount(s.efectivo),
                          text(s.lugar),
                          {fecha, s.fecha},
                          text(s.barCode),
                          text(s.slip),
                          amount(s.masasalarial)});
}

// Nothing checks liquidacion against the settlements added, so the caller must pass the id of the
// one the employee belongs to.
void ListDatasets::addEmployee(const QString& nombre, const QString& dni, int liquidacion)
{
    empleados.addRow({{nombre, nombre}, {dni, dni}, {QString::number(liquidacion), liquidacion}});
}

} // namespace qvtest
