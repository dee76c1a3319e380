#include "settlements/ImpresionLiquidacion.h"

#include "database/QueryObject.h"
#include "database/Statements.h"
#include "platform/Errors.h"
#include "settlements/ArchivoBoletas.h"
#include "settlements/QueryReportDataset.h"

#include <QScopeGuard>

namespace qv {

ImpresionLiquidacion::ImpresionLiquidacion(QObject* ventana, const QHash<QString, QString>& titulosLiquidaciones,
                                           const QHash<QString, QString>& titulosEmpleados, const QString& dsn)
    : m_motor(ventana)
    , m_boleta(QStringLiteral("boleta.rav"), &m_motor)
    , m_empleados(QStringLiteral("Empleados.rav"), &m_motor)
    , m_conexionLiq(QStringLiteral("RvDataSetConnectionLIQ"), nullptr, ReportConnection::Restore::OpenStateOnly)
    , m_conexionEmp(QStringLiteral("RvDataSetConnectionEMP"))
    , m_conexionEmpleados(QStringLiteral("RvDataSetConnectionEmpleados"))
    , m_liq(std::make_unique<db::QueryObject>(db::statements::settlements(), QStringLiteral("id"), dsn))
    , m_emp(std::make_unique<db::QueryObject>(db::statements::employer(), QStringLiteral("id"), dsn))
    , m_vinculados(std::make_unique<db::QueryObject>(db::statements::links(), QStringLiteral("liquidacion"), dsn))
{
    m_vinculados->setMaster(m_liq.get(), QStringLiteral("id"), QStringLiteral("liquidacion"));
    m_datosLiq =
        std::make_unique<QueryReportDataset>(m_liq.get(), titulosLiquidaciones, QStringLiteral("liquidaciones"));
    m_datosEmp =
        std::make_unique<QueryReportDataset>(m_emp.get(), QHash<QString, QString>{}, QStringLiteral("Empresa"));
    m_datosEmpleados = std::make_unique<QueryReportDataset>(m_vinculados.get(), titulosEmpleados);
    m_conexionLiq.setDataset(m_datosLiq.get());
    m_conexionEmp.setDataset(m_datosEmp.get());
    m_conexionEmpleados.setDataset(m_datosEmpleados.get());
    m_motor.addConnection(&m_conexionLiq);
    m_motor.addConnection(&m_conexionEmp);
    m_motor.addConnection(&m_conexionEmpleados);
}

ImpresionLiquidacion::~ImpresionLiquidacion()
{
    m_motor.removeConnection(&m_conexionLiq);
    m_motor.removeConnection(&m_conexionEmp);
    m_motor.removeConnection(&m_conexionEmpleados);
}

QString ImpresionLiquidacion::imprime(std::optional<qint64> id, const QString& filtroPeriodo)
{
    m_pdfBoleta.clear();
    // Everything read afresh: the settlement may have been stored a moment ago, the employer changed since.
    // The links are read once the settlements stand on the printed one, not for the first row on the way.
    m_vinculados->Close();
    m_liq->Close();
    if (filtroPeriodo.isEmpty())
        m_liq->clearFilter();
    else
        m_liq->setFilter(QStringLiteral("Periodo"), filtroPeriodo);
    m_liq->Open();
    if (id) {
        int fila = m_liq->rowOfKey(*id); // one counting query, not a walk over the rows
        if (fila < 0 && m_liq->Filtered()) {
            m_liq->clearFilter();
            fila = m_liq->rowOfKey(*id);
        }
        if (fila < 0)
            throw DatabaseError(
                QStringLiteral("LA LIQUIDACIÓN (NÚMERO INTERNO %1) YA NO ESTÁ EN LA BASE DE DATOS").arg(*id));
        m_liq->setCurrentRow(fila);
    }
    // Without a settlement the slip is blank: the list stood on none, its rows are none of the slip's business.
    m_conexionLiq.setDataset(id || !m_liq->HasCurrentRow() ? m_datosLiq.get() : nullptr);
    m_vinculados->Open();
    m_emp->Close();
    m_emp->Open();

    // The slip checks its barcodes and both reports are archived as the runs go (settlements/ArchivoBoletas.h).
    ImpresionArchivada impresion([this]() -> std::optional<BoletaImpresa> {
        if (!m_conexionLiq.dataset() || !m_liq->HasCurrentRow())
            return std::nullopt;
        auto campo = [this](const char* nombre) { return m_liq->FieldByName(QString::fromLatin1(nombre)).AsString(); };
        return BoletaImpresa{campo("Periodo"), campo("Expr1017") /* numeropref || numero */, campo("id"),
                             campo("barCode")};
    });
    m_motor.setOutputHook(impresion.hook());
    const auto quitaHook = qScopeGuard([this] {
        m_motor.setOutputHook(nullptr);
        m_conexionLiq.setDataset(m_datosLiq.get());
    });
    // The copies are written while the reports go on; the print ends once both are on disk.
    try {
        m_boleta.execute();
        m_empleados.execute();
    } catch (...) {
        m_pdfBoleta = impresion.pdfBoleta();
        throw;
    }
    impresion.termina();
    m_pdfBoleta = impresion.pdfBoleta();
    return m_pdfBoleta;
}

QList<Empleado> ImpresionLiquidacion::empleadosImpresos() const
{
    QList<Empleado> out;
    if (!m_vinculados->Active())
        return out;
    const int nombre = m_vinculados->columnIndex(QStringLiteral("nombre"));
    const int dni = m_vinculados->columnIndex(QStringLiteral("dni"));
    for (int fila = 0; fila < m_vinculados->RecordCount(); ++fila) {
        Empleado e;
        e.Nombre = m_datosEmpleados->value(fila, nombre).toString();
        e.Dni = m_datosEmpleados->value(fila, dni).toString();
        out << e;
    }
    return out;
}

} // namespace qv
