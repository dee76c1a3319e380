/*
 * Prints one year of settlements as a report and keeps a PDF copy of it. The history is flattened
 * into text rows in three in-memory datasets, and the employer comes from a query; the constructor
 * binds all four to the report engine under the connection names the report uses. imprime refills
 * the rows, reopens the employer query, sets the chart picture and runs the report, whose output
 * hook writes the copy. Hook and picture belong to a single run and are taken off the engine when
 * it ends.
 */
#include "settlements/ImpresionHistorial.h"

#include "database/QueryObject.h"
#include "database/Statements.h"
#include "platform/ArchivoPdf.h"
#include "platform/Errors.h"
#include "platform/Log.h"
#include "platform/Messages.h"
#include "settlements/QueryReportDataset.h"

#include <QDir>
#include <QScopeGuard>

namespace qv {

namespace {

const QString kSinLiquidacion = QStringLiteral("SIN LIQUIDACIÓN");
// Values of the Color column: red for a month without settlements, black for the rows filaDe
// makes, the annulled ones included.
const QString kRojo = QStringLiteral("#c00000");
const QString kNegro = QStringLiteral("#000000");

// Values are matched to these columns by position, so filaDe and the row for an empty month in
// imprime must list their eleven texts in this same order.
QList<ReportField> camposDeFila()
{
    const QList<std::pair<const char*, const char*>> campos{
        {"Mes", "Mes"},
        {"Periodo", "Periodo"},
        {"Boleta", "Nº Boleta."},
        {"MasaSalarial", "Masa Salarial."},
        {"Cuota", "Cuota."},
        {"Otros", "Intereses."},
        {"Totales", "Monto Total."},
        {"Empleados", "Empleados."},
        {"Vinculados", "Vinculados."},
        {"Vencimiento", "Vencimiento."},
        {"Color", "Color"},
    };
    QList<ReportField> out;
    // The titles hold non-ASCII characters such as the one in "Nº", hence fromUtf8.
    for (const auto& [nombre, titulo] : campos)
        out << ReportField{QString::fromUtf8(nombre), QMetaType::QString, QString::fromUtf8(titulo)};
    return out;
}

// The order here must match the single row imprime adds to m_totales; each name also serves as its
// title.
QList<ReportField> camposDeTotales()
{
    QList<ReportField> out;
    for (const char* nombre :
         {"Anio", "Liquidaciones", "MasaSalarial", "Cuota", "Otros", "Totales", "Empleados", "Vinculados", "Anuladas"})
        out << ReportField{QString::fromLatin1(nombre), QMetaType::QString, QString::fromLatin1(nombre)};
    return out;
}

// The month's name comes from the caller, which may leave it empty. A settlement without a valid
// date gets an empty due date.
QStringList filaDe(const db::LiquidacionDelHistorial& l, const QString& mes)
{
    return {mes,
            l.Periodo,
            l.boleta,
            db::textoImporte(l.masasalarial),
            db::textoImporte(l.Cuota),
            db::textoImporte(l.Otros),
            db::textoImporte(l.totales),
            l.totalempleados,
            QString::number(l.vinculados),
            l.fecha.isValid() ? l.fecha.date().toString(QStringLiteral("dd/MM/yyyy")) : QString(),
            kNegro};
}

} // namespace

QString nombreDelMes(int mes)
{
    static const QStringList meses{QStringLiteral("Enero"),   QStringLiteral("Febrero"),   QStringLiteral("Marzo"),
                                   QStringLiteral("Abril"),   QStringLiteral("Mayo"),      QStringLiteral("Junio"),
                                   QStringLiteral("Julio"),   QStringLiteral("Agosto"),    QStringLiteral("Septiembre"),
                                   QStringLiteral("Octubre"), QStringLiteral("Noviembre"), QStringLiteral("Diciembre")};
    // value() gives an empty text for a month outside 1 to 12 instead of failing.
    return meses.value(mes - 1);
}

QString archivoHistorial(int anio)
{
    // Padded to four digits; the same text picks the folder and names the file, as in
    // historial-2013.pdf.
    const QString texto = QStringLiteral("%1").arg(anio, 4, 10, QLatin1Char('0'));
    return carpetaDelArchivo(texto) + QStringLiteral("/historial-") + texto + QStringLiteral(".pdf");
}

ImpresionHistorial::ImpresionHistorial(QObject* ventana, const QString& dsn)
    : m_motor(ventana)
    , m_proyecto(QStringLiteral("Historial.rav"), &m_motor)
    , m_filas(camposDeFila())
    , m_anuladas(camposDeFila())
    , m_totales(camposDeTotales())
    , m_emp(std::make_unique<db::QueryObject>(db::statements::employer(), QStringLiteral("id"), dsn))
    , m_datosEmp(
          std::make_unique<QueryReportDataset>(m_emp.get(), QHash<QString, QString>{}, QStringLiteral("Empresa")))
    , m_conexionFilas(QStringLiteral("RvDataSetConnectionHistorial"), &m_filas)
    , m_conexionAnuladas(QStringLiteral("RvDataSetConnectionAnuladas"), &m_anuladas)
    , m_conexionTotales(QStringLiteral("RvDataSetConnectionTotales"), &m_totales)
    , m_conexionEmp(QStringLiteral("RvDataSetConnectionEMP"), m_datosEmp.get())
{
    // The engine is handed the addresses of members, so the destructor must take them back.
    m_motor.addConnection(&m_conexionFilas);
    m_motor.addConnection(&m_conexionAnuladas);
    m_motor.addConnection(&m_conexionTotales);
    m_motor.addConnection(&m_conexionEmp);
}

// Runs before the members are destroyed, so the engine never keeps the address of a connection
// that is gone.
ImpresionHistorial::~ImpresionHistorial()
{
    m_motor.removeConnection(&m_conexionFilas);
    m_motor.removeConnection(&m_conexionAnuladas);
    m_motor.removeConnection(&m_conexionTotales);
    m_motor.removeConnection(&m_conexionEmp);
}

QString ImpresionHistorial::imprime(const db::Historial& h, const QImage& grafico)
{
    // The object can print more than once, so each dataset is emptied before it is filled.
    m_filas.vacia();
    for (const db::MesDelHistorial& m : h.meses) {
        if (m.liquidaciones.isEmpty()) {
            // February 2013 without settlements gives "Febrero", "2013-02", the notice, seven
            // empty texts and the red colour: eleven values, one per column.
            m_filas.agrega(
                {nombreDelMes(m.mes),
                 QStringLiteral("%1-%2").arg(h.anio, 4, 10, QLatin1Char('0')).arg(m.mes, 2, 10, QLatin1Char('0')),
                 kSinLiquidacion, QString(), QString(), QString(), QString(), QString(), QString(), QString(), kRojo});
            continue;
        }
        // Only the first settlement of a month carries its name; with three in March the second
        // and third rows leave it blank.
        for (int i = 0; i < m.liquidaciones.size(); ++i)
            m_filas.agrega(filaDe(m.liquidaciones[i], i == 0 ? nombreDelMes(m.mes) : QString()));
    }
    m_anuladas.vacia();
    // Annulled rows are not grouped by month, so each one names its own.
    for (const db::LiquidacionDelHistorial& l : h.anuladas)
        m_anuladas.agrega(filaDe(l, nombreDelMes(l.mes)));
    m_totales.vacia();
    m_totales.agrega({QStringLiteral("%1").arg(h.anio, 4, 10, QLatin1Char('0')), QString::number(h.total.liquidaciones),
                      db::textoImporte(h.total.masasalarial), db::textoImporte(h.total.Cuota),
                      db::textoImporte(h.total.Otros), db::textoImporte(h.total.totales),
                      QString::number(h.total.totalempleados), QString::number(h.total.vinculados),
                      QString::number(h.anuladas.size())});
    // The employer as stored now.
    m_emp->Close();
    m_emp->Open();
    m_motor.setPicture(QStringLiteral("grafico"), grafico);

    // The copy is written before the preview opens; one page takes no time worth a thread.
    QString copia;
    const QString ruta = archivoHistorial(h.anio);
    // Runs inside execute() and captures locals by reference, so it must not stay on the engine
    // after this method returns.
    m_motor.setOutputHook([&copia, &ruta](const QString&, const QString&, const ReportPainter& paint) {
        try {
            escribePdfAtomico(ruta, kApplicationTitle,
                              [&paint](QPagedPaintDevice& device) { paint(device, [](int) {}); });
            // Set after the write has succeeded, so an empty result tells the caller that there is
            // no copy.
            copia = ruta;
        } catch (const ReportError& e) {
            // The error is swallowed here because letting it out of the hook would end the print
            // along with the copy.
            qCWarning(qv::lcSettlements) << "yearly statement archive not written:" << e.message();
            showRefusal(QStringLiteral("NO SE PUDO GUARDAR LA COPIA EN PDF DEL HISTORIAL: %1. LA IMPRESIÓN CONTINÚA")
                            .arg(e.message()));
        }
    });
    // Also runs when execute() throws; otherwise the engine would keep a hook that refers to dead
    // locals, and the last chart.
    const auto quita = qScopeGuard([this] {
        m_motor.setOutputHook(nullptr);
        m_motor.setPicture(QStringLiteral("grafico"), QImage());
    });
    m_proyecto.execute();
    qCInfo(qv::lcSettlements) << "yearly statement printed for" << h.anio;
    return copia;
}

} // namespace qv
