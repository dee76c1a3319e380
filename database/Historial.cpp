/*
 * Reads one year of settlements and arranges them by month, holding amounts as whole
 * ten-thousandths so that sums are exact. leeLiquidacionesDelAnio fetches the rows and gives each
 * its month number; armaHistorial, which touches no database, uses that number to place them, sets
 * the annulled ones apart and totals the rest. importeDeTexto and textoImporte convert between
 * decimal text and the scaled integer.
 */
#include "database/Historial.h"

#include "database/Fetch.h"
#include "database/Values.h"

#include <QStringList>
#include <algorithm>
#include <cstdlib>

namespace qv::db {

namespace {

// Year 2024 and month 3 give "2024-03"; the zero padding makes text order the same as calendar
// order.
QString periodoDe(int anio, int mes)
{
    return QStringLiteral("%1-%2").arg(anio, 4, 10, QLatin1Char('0')).arg(mes, 2, 10, QLatin1Char('0'));
}

void suma(TotalesDelHistorial& t, const LiquidacionDelHistorial& l)
{
    t.masasalarial += l.masasalarial;
    t.Cuota += l.Cuota;
    t.Otros += l.Otros;
    t.totales += l.totales;
    // The count is held as text here; an empty or non-numeric one adds 0.
    t.totalempleados += l.totalempleados.toLongLong();
    t.vinculados += l.vinculados;
    ++t.liquidaciones;
}

} // namespace

// Works on the digits, never through floating point: "-12.34567" gives 12 * 10000 + 3456, the
// fifth decimal 6 or 7 aside rounds it up to 123457, and the sign makes it -123457. Empty text
// gives 0.
Importe importeDeTexto(const QString& decimal)
{
    QString texto = decimal.trimmed();
    // The sign is kept apart because the whole part of "-0.5" is 0 and could not carry it.
    const bool negativo = texto.startsWith(u'-');
    if (negativo || texto.startsWith(u'+'))
        texto.remove(0, 1);
    const QString entero = texto.section(u'.', 0, 0);
    const QString fraccion = texto.section(u'.', 1, 1);
    Importe valor = entero.toLongLong() * 10000 + fraccion.left(4).leftJustified(4, u'0').toLongLong();
    if (fraccion.size() > 4 && fraccion.at(4) >= u'5')
        ++valor; // half away from zero, as the columns round
    return negativo ? -valor : valor;
}

QString textoImporte(Importe importe)
{
    // Splitting the absolute value keeps the sign of small amounts: -5 becomes "-0.0005", though
    // -5 / 10000 is 0.
    const Importe absoluto = std::llabs(importe);
    return formatMoney(QStringLiteral("%1%2.%3")
                           .arg(importe < 0 ? QStringLiteral("-") : QString())
                           .arg(absoluto / 10000)
                           .arg(absoluto % 10000, 4, 10, QLatin1Char('0')));
}

QList<LiquidacionDelHistorial> leeLiquidacionesDelAnio(int anio, const QString& dsn)
{
    // The twelve periods as exact texts: the period index finds each whatever the engine's collation.
    QVariantList periodos;
    // There are twelve marks whatever the year, so the SQL text stays the same and its kept plan
    // serves every year; only the bound periods change.
    QStringList marcas;
    for (int mes = 1; mes <= 12; ++mes) {
        periodos << periodoDe(anio, mes);
        marcas << QStringLiteral("?");
    }
    // Must follow the SELECT list in order: fetchAll applies these types by position, and the loop
    // below reads the values by the same indexes.
    const QList<ColumnDef> columnas{{QStringLiteral("id"), ColumnType::Integer},
                                    {QStringLiteral("Periodo"), ColumnType::Text},
                                    {QStringLiteral("numeropref"), ColumnType::Text},
                                    {QStringLiteral("numero"), ColumnType::Text},
                                    {QStringLiteral("masasalarial"), ColumnType::Money},
                                    {QStringLiteral("Cuota"), ColumnType::Money},
                                    {QStringLiteral("Otros"), ColumnType::Money},
                                    {QStringLiteral("totales"), ColumnType::Money},
                                    {QStringLiteral("totalempleados"), ColumnType::Integer},
                                    {QStringLiteral("fecha"), ColumnType::DateTime},
                                    {QStringLiteral("vinculados"), ColumnType::Integer},
                                    {QStringLiteral("AnuladaEl"), ColumnType::Text}};
    // The links are counted on their settlement index, one settlement at a time: no link row is read.
    const detail::FetchResult leido = detail::fetchAll(
        dataSource(dsn),
        QStringLiteral(
            "SELECT l.id, l.Periodo, l.numeropref, l.numero, l.masasalarial, l.Cuota, l.Otros, l.totales, "
            "l.totalempleados, l.fecha, (SELECT COUNT(*) FROM liquidacionesEmp e WHERE e.liquidacion = "
            "l.id) AS vinculados, l.AnuladaEl FROM liquidaciones l WHERE l.Periodo IN (%1) ORDER BY l.Periodo, l.id")
            .arg(marcas.join(QStringLiteral(", "))),
        periodos, &columnas, QStringLiteral("LA TABLA liquidaciones"), detail::Reuse::KeepPrepared);

    QList<LiquidacionDelHistorial> out;
    out.reserve(leido.rows.size());
    for (const QVector<QVariant>& fila : leido.rows) {
        LiquidacionDelHistorial l;
        l.Periodo = fila.value(1).toString();
        // indexOf counts from 0 and gives -1 when absent, so "2024-03" becomes month 3 and an
        // unmatched period becomes 0.
        l.mes = periodos.indexOf(l.Periodo) + 1;
        if (l.mes == 0)
            continue; // equal to the engine only (letter case, trailing spaces)
        l.id = fila.value(0).toLongLong();
        l.boleta = plainText(columnas[2], fila.value(2)) + plainText(columnas[3], fila.value(3));
        l.masasalarial = importeDeTexto(fila.value(4).toString());
        l.Cuota = importeDeTexto(fila.value(5).toString());
        l.Otros = importeDeTexto(fila.value(6).toString());
        l.totales = importeDeTexto(fila.value(7).toString());
        l.totalempleados = plainText(columnas[8], fila.value(8));
        l.fecha = fila.value(9).toDateTime();
        l.vinculados = fila.value(10).toInt();
        // Annulled: the mark's time is there (an annulled settlement always has one).
        l.anulada = !fila.value(11).isNull() && !fila.value(11).toString().isEmpty();
        out << l;
    }
    return out;
}

Historial armaHistorial(int anio, const QList<LiquidacionDelHistorial>& liquidaciones)
{
    Historial h;
    h.anio = anio;
    // All twelve months are created, even those without settlements, so meses[mes - 1] exists for
    // every valid month.
    for (int mes = 1; mes <= 12; ++mes)
        h.meses.append(MesDelHistorial{mes, {}, 0});
    QList<LiquidacionDelHistorial> ordenadas = liquidaciones;
    // Sorts a copy by month, then by id, so the result does not depend on the order of the list
    // passed in.
    std::stable_sort(ordenadas.begin(), ordenadas.end(),
                     [](const auto& a, const auto& b) { return a.mes != b.mes ? a.mes < b.mes : a.id < b.id; });
    for (const LiquidacionDelHistorial& l : ordenadas) {
        if (l.mes < 1 || l.mes > 12)
            continue;
        // An annulled settlement counts in neither its month's totalPagado nor the year's total.
        if (l.anulada) {
            h.anuladas << l;
            continue;
        }
        MesDelHistorial& m = h.meses[l.mes - 1];
        m.liquidaciones << l;
        m.totalPagado += l.totales;
        suma(h.total, l);
    }
    return h;
}

} // namespace qv::db
