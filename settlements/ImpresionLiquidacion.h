#pragma once
// The print of a stored settlement: the slip, then its employee list, each in its modal preview (or the test
// folder), with the slip's barcodes read back and both kept in the archive (settlements/ArchivoBoletas.h). It reads
// what it prints itself, by the settlement's key; the windows that print only name the settlement.
//
//   qv::ImpresionLiquidacion impresion(window);
//   const QString pdf = impresion.imprime(id); // the slip's archive file, for the mail
//
// The report files see three connections, as their README describes: RvDataSetConnectionLIQ (the settlements,
// under the list's period filter when one is given, standing on the printed one), RvDataSetConnectionEMP (the
// employer record) and RvDataSetConnectionEmpleados (the employees linked to the printed settlement), with the
// list window's column titles as labels.

#include "database/DataSource.h"
#include "database/Registros.h"
#include "platform/ReportEngine.h"

#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

class QObject;

namespace qv {

namespace db {
class QueryObject;
}
class QueryReportDataset;

class ImpresionLiquidacion
{
public:
    // ventana: the window the previews and status windows belong to; titulos...: the labels the reports see for the
    // settlements' and the employees' fields (the list window's column titles).
    ImpresionLiquidacion(QObject* ventana, const QHash<QString, QString>& titulosLiquidaciones,
                         const QHash<QString, QString>& titulosEmpleados, const QString& dsn = db::kDataSourceName);
    ~ImpresionLiquidacion();
    ImpresionLiquidacion(const ImpresionLiquidacion&) = delete;
    ImpresionLiquidacion& operator=(const ImpresionLiquidacion&) = delete;

    // Prints the settlement stored under id (none: a blank slip, neither checked nor kept). filtroPeriodo: the
    // period filter of the list the print is asked from; lifted when it hides the settlement. Returns the slip's
    // archive file, empty when it could not be written. Throws qv::ReportError, qv::DatabaseError (also when no
    // settlement has that key); pdfBoleta() is set either way.
    QString imprime(std::optional<qint64> id, const QString& filtroPeriodo = QString());

    // The slip's archive file of the last print; empty when it could not be written.
    const QString& pdfBoleta() const { return m_pdfBoleta; }
    // The employees the last print listed, in its order.
    QList<Empleado> empleadosImpresos() const;

private:
    ReportEngine m_motor;
    ReportProject m_boleta;    // "boleta.rav"
    ReportProject m_empleados; // "Empleados.rav"
    ReportConnection m_conexionLiq;
    ReportConnection m_conexionEmp;
    ReportConnection m_conexionEmpleados;
    std::unique_ptr<db::QueryObject> m_liq;
    std::unique_ptr<db::QueryObject> m_emp;
    std::unique_ptr<db::QueryObject> m_vinculados;
    std::unique_ptr<QueryReportDataset> m_datosLiq;
    std::unique_ptr<QueryReportDataset> m_datosEmp;
    std::unique_ptr<QueryReportDataset> m_datosEmpleados;
    QString m_pdfBoleta;
};

} // namespace qv
