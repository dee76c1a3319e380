/*
 * Prints a settlement's slip and its list of linked employees, one settlement at a time or several
 * as one job. Each print loads the settlement, its links, its annulment mark and the employer into
 * datasets that named connections offer to the two reports, then runs both. An ImpresionArchivada
 * supplies the hooks that check and archive the output. lee may run before imprime, which then
 * uses that reading instead of fetching the settlement again. Errors leave as exceptions, with the
 * engine's hooks taken off on the way out.
 */
#include "settlements/ImpresionLiquidacion.h"

#include "database/QueryObject.h"
#include "database/Statements.h"
#include "database/Values.h"
#include "platform/Errors.h"
#include "platform/Messages.h"
#include "settlements/ArchivoBoletas.h"
#include "settlements/QueryReportDataset.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <QScopeGuard>

namespace qv {

namespace {

QString noEsta(qint64 id)
{
    return QStringLiteral("LA LIQUIDACIÓN (NÚMERO INTERNO %1) YA NO ESTÁ EN LA BASE DE DATOS").arg(id);
}

// The annulment mark's columns, as RvDataSetConnectionAnulacion offers them.
const QStringList& camposAnulacion()
{
    // The order is the field index used by columnaAnulacion and by the switch in valorAnulacion;
    // change them together.
    static const QStringList campos{QStringLiteral("AnuladaEl"), QStringLiteral("AnuladaPor"),
                                    QStringLiteral("AnuladaMotivo")};
    return campos;
}

db::ColumnDef columnaAnulacion(int i)
{
    const db::TableDef& t = db::tableDef(QStringLiteral("liquidaciones"));
    // Each name must be a column of the liquidaciones definition: at() is not guarded against an
    // index of -1.
    return t.columns.at(t.indexOf(camposAnulacion().at(i)));
}

QVariant valorAnulacion(const Liquidacion& l, int i)
{
    // A settlement that is not annulled gives null values for all three fields.
    if (!l.anulada())
        return {};
    switch (i) {
    case 0:
        return l.AnuladaEl;
    case 1:
        return l.AnuladaPor;
    default:
        return l.AnuladaMotivo;
    }
}

// From this many employees the list's preparation (its expansion, before its preview counts pages) takes about a
// second here, with no other sign of life: a note shows meanwhile.
constexpr int kEmpleadosConAviso = 20000;

// The note over the window while a report is prepared; it goes when the report's output begins (its status window
// then counts the pages).
class AvisoDeEspera
{
public:
    // The owner may be any QObject, but a dialog's parent must be a widget; for another kind of
    // owner the note has no parent.
    explicit AvisoDeEspera(QObject* ventana)
        : m_ventana(ventana && ventana->isWidgetType() ? static_cast<QWidget*>(ventana) : nullptr)
    {}

    void muestra()
    {
        // With minimum and maximum both 0 the bar shows activity without a percentage, as the
        // length of the wait is not known.
        m_nota =
            std::make_unique<QProgressDialog>(QStringLiteral("PREPARANDO LA IMPRESIÓN…"), QString(), 0, 0, m_ventana);
        m_nota->setObjectName(QStringLiteral("PreparandoImpresion"));
        m_nota->setWindowTitle(kApplicationTitle);
        m_nota->setCancelButton(nullptr);
        m_nota->setWindowModality(Qt::WindowModal);
        // Without this QProgressDialog waits a few seconds before it appears.
        m_nota->setMinimumDuration(0);
        m_nota->show();
        // The report that follows keeps the thread busy, so the note has to be painted now. User
        // input is left out so that no click can start something else from here.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

    // Does nothing when no note is up, as the output hook calls it for the slip too, before any
    // note is shown.
    void cierra() { m_nota.reset(); }

private:
    QWidget* m_ventana;
    std::unique_ptr<QProgressDialog> m_nota;
};

} // namespace

// Offers the settlements list to the slip, placed on one settlement. The list query is created
// here but not opened; lista() opens it when a row is needed.
LiquidacionesDelListado::LiquidacionesDelListado(const QHash<QString, QString>& titulos, const QString& dsn)
    : m_titulos(titulos)
    , m_lista(std::make_unique<db::QueryObject>(db::statements::settlements(), QStringLiteral("id"), dsn))
    , m_deLista(std::make_unique<QueryReportDataset>(m_lista.get(), titulos, QStringLiteral("liquidaciones")))
{}

// Defined here, where the types its unique_ptr members delete are complete.
LiquidacionesDelListado::~LiquidacionesDelListado() = default;

// Places the dataset on a settlement, or on none, for the next report. The order matters: the
// query is closed and its filter set before rowOfKey opens it again.
void LiquidacionesDelListado::situa(std::optional<db::LiquidacionListada> liquidacion, const QString& filtroPeriodo)
{
    m_liquidacion = std::move(liquidacion);
    m_filtro = filtroPeriodo;
    m_fila.reset();
    m_lista->Close(); // the rows are read afresh at their first need
    if (m_filtro.isEmpty())
        m_lista->clearFilter();
    else
        m_lista->setFilter(QStringLiteral("Periodo"), m_filtro);
    // With no filter the settlement already carries its position among all rows, so the list need
    // not be opened to find it.
    if (m_liquidacion && !m_filtro.isEmpty()) {
        // Under a filter its row is the filtered list's; a filter that hides it goes, as in the list.
        const int fila = lista().rowOfKey(m_liquidacion->registro.id);
        // The key is not among the filtered rows. Without the filter currentRow() falls back to
        // the settlement's own position, since m_fila is still empty.
        if (fila < 0) {
            m_filtro.clear();
            m_lista->clearFilter();
        } else {
            m_fila = fila;
        }
    }
}

// Opens the query at its first use after situa() closed it; the methods that read list rows go
// through here.
db::QueryObject& LiquidacionesDelListado::lista() const
{
    if (!m_lista->Active())
        m_lista->Open();
    return *m_lista;
}

QList<ReportField> LiquidacionesDelListado::fields() const
{
    // The settlement brings its own columns, so they are known without opening the list.
    if (m_liquidacion)
        return QueryReportDataset::fieldsOf(m_liquidacion->columnas, m_titulos, QStringLiteral("liquidaciones"));
    lista();
    return m_deLista->fields();
}

int LiquidacionesDelListado::rowCount() const
{
    return lista().RecordCount();
}

int LiquidacionesDelListado::currentRow() const
{
    if (!m_liquidacion)
        return -1;
    return m_fila ? *m_fila : m_liquidacion->posicion; // without a filter, its place among all
}

QString LiquidacionesDelListado::displayText(int row, int field) const
{
    // The current row is answered from the settlement as it was read by its key, not from the
    // list; other rows come from the query.
    if (m_liquidacion && row == currentRow())
        return db::displayText(m_liquidacion->columnas[field], m_liquidacion->fila[field]);
    lista();
    return m_deLista->displayText(row, field);
}

QVariant LiquidacionesDelListado::value(int row, int field) const
{
    if (m_liquidacion && row == currentRow())
        return QueryReportDataset::reportValue(m_liquidacion->columnas[field], m_liquidacion->fila[field]);
    lista();
    return m_deLista->value(row, field);
}

void AnulacionDeLaLiquidacion::pon(const Liquidacion& l)
{
    // Stored only when annulled; otherwise displayText() and value() have nothing to give and
    // return empty results.
    m_liquidacion = l.anulada() ? std::optional<Liquidacion>(l) : std::nullopt;
}

QList<ReportField> AnulacionDeLaLiquidacion::fields() const
{
    // The columns come from the table definition, so they are the same with or without an annulled
    // settlement.
    QList<db::ColumnDef> columnas;
    for (int i = 0; i < camposAnulacion().size(); ++i)
        columnas << columnaAnulacion(i);
    return QueryReportDataset::fieldsOf(columnas, {}, QStringLiteral("liquidaciones"));
}

QString AnulacionDeLaLiquidacion::displayText(int row, int field) const
{
    if (!m_liquidacion || row != 0)
        return {};
    const db::ColumnDef def = columnaAnulacion(field);
    // The value is first turned into its stored form, because db::displayText formats stored
    // values by their column.
    return db::displayText(def, db::toStored(def, valorAnulacion(*m_liquidacion, field)));
}

QVariant AnulacionDeLaLiquidacion::value(int row, int field) const
{
    return m_liquidacion && row == 0 ? valorAnulacion(*m_liquidacion, field) : QVariant();
}

QList<ReportField> VinculosDeLaLiquidacion::fields() const
{
    return QueryReportDataset::fieldsOf(m_vinculos.columnas, m_titulos, QString());
}

QString VinculosDeLaLiquidacion::displayText(int row, int field) const
{
    // Neither index is checked: row and field must lie within the links last handed over by pon().
    return db::displayText(m_vinculos.columnas[field], m_vinculos.filas[row][field]);
}

QVariant VinculosDeLaLiquidacion::value(int row, int field) const
{
    return QueryReportDataset::reportValue(m_vinculos.columnas[field], m_vinculos.filas[row][field]);
}

ImpresionLiquidacion::ImpresionLiquidacion(QObject* ventana, const QHash<QString, QString>& titulosLiquidaciones,
                                           const QHash<QString, QString>& titulosEmpleados, const QString& dsn)
    : m_ventana(ventana)
    , m_dsn(dsn)
    , m_motor(ventana)
    , m_boleta(QStringLiteral("boleta.rav"), &m_motor)
    , m_empleados(QStringLiteral("Empleados.rav"), &m_motor)
    , m_conexionLiq(QStringLiteral("RvDataSetConnectionLIQ"), &m_datosLiq, ReportConnection::Restore::OpenStateOnly)
    , m_conexionEmp(QStringLiteral("RvDataSetConnectionEMP"))
    , m_conexionEmpleados(QStringLiteral("RvDataSetConnectionEmpleados"), &m_datosEmpleados)
    , m_conexionAnulacion(QStringLiteral("RvDataSetConnectionAnulacion"), &m_datosAnulacion)
    , m_datosLiq(titulosLiquidaciones, dsn)
    , m_emp(std::make_unique<db::QueryObject>(db::statements::employer(), QStringLiteral("id"), dsn))
    , m_datosEmp(
          std::make_unique<QueryReportDataset>(m_emp.get(), QHash<QString, QString>{}, QStringLiteral("Empresa")))
    , m_datosEmpleados(titulosEmpleados)
{
    // This connection starts without a dataset and gets it here, once m_datosEmp exists.
    m_conexionEmp.setDataset(m_datosEmp.get());
    m_motor.addConnection(&m_conexionLiq);
    m_motor.addConnection(&m_conexionEmp);
    m_motor.addConnection(&m_conexionEmpleados);
    m_motor.addConnection(&m_conexionAnulacion);
}

// The engine holds the addresses of these members and must let go of them before they are
// destroyed.
ImpresionLiquidacion::~ImpresionLiquidacion()
{
    m_motor.removeConnection(&m_conexionLiq);
    m_motor.removeConnection(&m_conexionEmp);
    m_motor.removeConnection(&m_conexionEmpleados);
    m_motor.removeConnection(&m_conexionAnulacion);
}

std::optional<Liquidacion> ImpresionLiquidacion::lee(qint64 id)
{
    // Dropped first, so that a failed reading does not leave an earlier settlement for imprime to
    // pick up.
    m_leida.reset();
    db::LiquidacionListada l;
    if (!db::leeLiquidacionListada(id, &l, m_dsn))
        return std::nullopt;
    // Kept whole, with columns and row, so that imprime can print this very reading.
    m_leida = std::move(l);
    return m_leida->registro;
}

// Prints the slip and then the employees list. Returns the path of the slip's copy, which is also
// kept in m_pdfBoleta. Without an id both reports still run, with no settlement behind them.
QString ImpresionLiquidacion::imprime(std::optional<qint64> id, const QString& filtroPeriodo)
{
    m_pdfBoleta.clear();
    std::optional<db::LiquidacionListada> liquidacion;
    // The earlier reading serves only for the same id; for another one the settlement is read now,
    // and a missing row is an error.
    if (id && m_leida && m_leida->registro.id == *id) {
        liquidacion = std::move(m_leida);
    } else if (id) {
        db::LiquidacionListada l;
        if (!db::leeLiquidacionListada(*id, &l, m_dsn))
            throw DatabaseError(noEsta(*id));
        liquidacion = std::move(l);
    }
    // A moved-from optional still counts as filled, so it must be reset or a second print of the
    // same id would take the emptied reading.
    m_leida.reset();
    // Without a settlement no link, but the columns as the list's grid knows them.
    m_datosEmpleados.pon(db::leeVinculosListados(liquidacion ? *id : 0, m_dsn));
    // The employer as stored now: the company data may have been entered or changed since the last print.
    m_emp->Close();
    m_emp->Open();

    std::optional<BoletaImpresa> boleta;
    if (liquidacion) {
        const db::LiquidacionListada& l = *liquidacion;
        // Finds a column by name, ignoring case; a name that is not there gives an empty text.
        const auto campo = [&](const QString& nombre) {
            for (int c = 0; c < l.columnas.size(); ++c)
                if (l.columnas[c].name.compare(nombre, Qt::CaseInsensitive) == 0)
                    return db::plainText(l.columnas[c], l.fila[c]);
            return QString();
        };
        // Collected while the settlement is still here: l refers into liquidacion, which situa()
        // takes over below.
        boleta = BoletaImpresa{campo(QStringLiteral("Periodo")), campo(QStringLiteral("Expr1017")),
                               campo(QStringLiteral("id")), campo(QStringLiteral("barCode")), l.registro.anulada()};
    }
    // Must come before the next line, which moves the settlement away.
    m_datosAnulacion.pon(liquidacion ? liquidacion->registro : Liquidacion());
    m_datosLiq.situa(std::move(liquidacion), filtroPeriodo);

    // The slip checks its barcodes; each report's copy is written in the background once its preview has its
    // pages (settlements/ArchivoBoletas.h): the print does not wait for them.
    ImpresionArchivada impresion([&boleta]() { return boleta; });
    AvisoDeEspera aviso(m_ventana);
    // Takes the note down before handing the output on, so that it does not stay over the report's
    // own windows.
    m_motor.setOutputHook(
        [&aviso, archiva = impresion.hook()](const QString& reporte, const QString& html, const ReportPainter& paint) {
            aviso.cierra();
            archiva(reporte, html, paint);
        });
    m_motor.setOutputReadyHook(impresion.salidaLista());
    // The hooks refer to locals of this method. The guard is declared after them and so runs
    // first, on a throw as well.
    const auto quitaHooks = qScopeGuard([this] {
        m_motor.setOutputHook(nullptr);
        m_motor.setOutputReadyHook(nullptr);
    });
    try {
        m_boleta.execute();
        // Shown after the slip is done, as it covers the preparation of the list alone: 19999
        // employees give no note, 20000 do.
        if (m_datosEmpleados.rowCount() >= kEmpleadosConAviso)
            aviso.muestra();
        m_empleados.execute();
    } catch (...) {
        // The list can fail after the slip went through, so the slip's path is recorded before the
        // error goes on.
        m_pdfBoleta = impresion.rutaBoleta();
        throw;
    }
    m_pdfBoleta = impresion.rutaBoleta();
    return m_pdfBoleta;
}

// Loads one settlement of a batch into the datasets and returns what its archive needs. It reads
// afresh and throws when the row is gone. The employer is not touched, as imprimeVarias opens it
// once for the whole job.
std::optional<BoletaImpresa> ImpresionLiquidacion::preparaVarias(qint64 id, const QString& filtroPeriodo)
{
    db::LiquidacionListada l;
    if (!db::leeLiquidacionListada(id, &l, m_dsn))
        throw DatabaseError(noEsta(id));
    m_datosEmpleados.pon(db::leeVinculosListados(id, m_dsn));
    const auto campo = [&](const QString& nombre) {
        for (int c = 0; c < l.columnas.size(); ++c)
            if (l.columnas[c].name.compare(nombre, Qt::CaseInsensitive) == 0)
                return db::plainText(l.columnas[c], l.fila[c]);
        return QString();
    };
    BoletaImpresa boleta{campo(QStringLiteral("Periodo")), campo(QStringLiteral("Expr1017")),
                         campo(QStringLiteral("id")), campo(QStringLiteral("barCode")), l.registro.anulada()};
    // Reads l before situa() moves it, as in imprime.
    m_datosAnulacion.pon(l.registro);
    m_datosLiq.situa(std::move(l), filtroPeriodo);
    return boleta;
}

// Prints several settlements as one job. Returns one slip path per id, in the order given.
QStringList ImpresionLiquidacion::imprimeVarias(const QList<qint64>& ids, const QString& filtroPeriodo)
{
    m_leida.reset();
    m_pdfBoleta.clear();
    m_emp->Close();
    m_emp->Open();
    // Each settlement's reports are expanded, checked and archived in turn; the job shows once all are ready.
    std::vector<std::unique_ptr<ImpresionArchivada>> impresiones;
    m_motor.beginBatch();
    // If the third of five settlements is missing, the throw lands here: the batch is dropped, and
    // the ready hooks further down are not reached for the first two.
    const auto cierra = qScopeGuard([this] {
        m_motor.setOutputHook(nullptr);
        m_motor.dropBatch();
    });
    for (const qint64 id : ids) {
        const std::optional<BoletaImpresa> boleta = preparaVarias(id, filtroPeriodo);
        // Captured by value, because boleta ends with this round of the loop while the object
        // lives on.
        impresiones.push_back(std::make_unique<ImpresionArchivada>([boleta]() { return boleta; }));
        m_motor.setOutputHook(impresiones.back()->hook());
        m_boleta.execute();
        m_empleados.execute();
    }
    // Keeps the last settlement's hook away from whatever endBatch() puts out.
    m_motor.setOutputHook(nullptr);
    // Every report passed its checks: the copies go to the background archive while the clerk looks at the job.
    for (const auto& impresion : impresiones) {
        // imprime leaves this call to the engine's output-ready hook; a batch sets none, so both
        // reports of each settlement are announced by hand.
        impresion->salidaLista()(kReporteBoleta);
        impresion->salidaLista()(kReporteEmpleados);
    }
    m_motor.endBatch(QStringLiteral("boletas"));
    QStringList pdfs;
    for (const auto& impresion : impresiones)
        pdfs << impresion->rutaBoleta();
    // The last slip stands for the job. An empty id list gives an empty path, as constLast() needs
    // at least one element.
    m_pdfBoleta = pdfs.isEmpty() ? QString() : pdfs.constLast();
    return pdfs;
}

} // namespace qv
