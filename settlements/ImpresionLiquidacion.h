#pragma once
// The print of a stored settlement: the slip, then its employee list, each in its modal preview (or the test
// folder), with the slip's barcodes read back and both kept in the archive (settlements/ArchivoBoletas.h). It reads
// what it prints itself, by the settlement's key; the windows that print only name the settlement.
//
//   qv::ImpresionLiquidacion impresion(window, listTitles, employeeTitles);
//   const QString pdf = impresion.imprime(id); // the slip's archive file, for the mail
//   qv::esperaCopiaPdf(pdf);                   // it is written in the background (platform/CopiasPdf.h)
//
// The report files see four connections, as their README describes: RvDataSetConnectionLIQ (the settlements as
// the list shows them, under its period filter when one is given, standing on the printed one),
// RvDataSetConnectionEMP (the employer record), RvDataSetConnectionEmpleados (the employees linked to the printed
// settlement), labelled with the list window's column titles, and RvDataSetConnectionAnulacion (its annulment). The
// printed settlement and its place come in one read; the other settlements are read only when a report asks for them.

#include "database/DataSource.h"
#include "database/Liquidaciones.h"
#include "platform/ReportEngine.h"
#include "settlements/ArchivoBoletas.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QObject;

namespace qv {

namespace db {
class QueryObject;
}
class QueryReportDataset;

// RvDataSetConnectionLIQ: the list's rows standing on one settlement read by key.
class LiquidacionesDelListado : public ReportDataset
{
public:
    LiquidacionesDelListado(const QHash<QString, QString>& titulos, const QString& dsn);
    ~LiquidacionesDelListado() override;

    // Stands on this settlement, under the period filter (lifted when it hides it); none: on no row.
    void situa(std::optional<db::LiquidacionListada> liquidacion, const QString& filtroPeriodo);

    QList<ReportField> fields() const override;
    bool isOpen() const override { return true; }
    void open() override {}
    void close() override {}
    int rowCount() const override;
    int currentRow() const override;
    void setCurrentRow(int) override {} // it stands where the print put it
    QString displayText(int row, int field) const override;
    QVariant value(int row, int field) const override;

private:
    db::QueryObject& lista() const; // every row, read at the first need

    QHash<QString, QString> m_titulos;
    std::unique_ptr<db::QueryObject> m_lista;
    std::unique_ptr<QueryReportDataset> m_deLista;
    std::optional<db::LiquidacionListada> m_liquidacion;
    QString m_filtro;
    mutable std::optional<int> m_fila; // the printed one's row under the filter
};

// RvDataSetConnectionEmpleados: rows read beforehand.
class VinculosDeLaLiquidacion : public ReportDataset
{
public:
    explicit VinculosDeLaLiquidacion(const QHash<QString, QString>& titulos)
        : m_titulos(titulos)
    {}
    void pon(db::VinculosListados vinculos) { m_vinculos = std::move(vinculos); }
    const QList<Empleado>& empleados() const { return m_vinculos.empleados; }

    QList<ReportField> fields() const override;
    bool isOpen() const override { return true; }
    void open() override {}
    void close() override {}
    int rowCount() const override { return int(m_vinculos.filas.size()); }
    int currentRow() const override { return m_vinculos.filas.isEmpty() ? -1 : 0; }
    void setCurrentRow(int) override {}
    QString displayText(int row, int field) const override;
    QVariant value(int row, int field) const override;

private:
    QHash<QString, QString> m_titulos;
    db::VinculosListados m_vinculos;
};

// RvDataSetConnectionAnulacion: the printed settlement's annulment mark (AnuladaEl, AnuladaPor, AnuladaMotivo), one
// row when it is annulled, none otherwise: the slip prints ANULADA, and no barcode, by it.
class AnulacionDeLaLiquidacion : public ReportDataset
{
public:
    void pon(const Liquidacion& l);

    QList<ReportField> fields() const override;
    bool isOpen() const override { return true; }
    void open() override {}
    void close() override {}
    int rowCount() const override { return m_liquidacion ? 1 : 0; }
    int currentRow() const override { return m_liquidacion ? 0 : -1; }
    void setCurrentRow(int) override {}
    QString displayText(int row, int field) const override;
    QVariant value(int row, int field) const override;

private:
    std::optional<Liquidacion> m_liquidacion;
};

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

    // Reads the settlement stored under id for a print of it that follows (the road links its employees between
    // both), and returns its record; none when no settlement has that key. Throws qv::DatabaseError.
    std::optional<Liquidacion> lee(qint64 id);

    // Prints the settlement stored under id (none: a blank slip, neither checked nor kept), as lee() read it when
    // it was the last one read, else as stored now. filtroPeriodo: the period filter of the list the print is asked
    // from; lifted when it hides the settlement. Returns the slip's archive file, written in the background (wait
    // with qv::esperaCopiaPdf before reading it), empty when it could not be started. Throws qv::ReportError,
    // qv::DatabaseError (also when no settlement has that key); pdfBoleta() is set either way.
    QString imprime(std::optional<qint64> id, const QString& filtroPeriodo = QString());

    // Prints these settlements as one print job (one preview): for each, its slip and its employee list, each
    // slip's barcodes checked and both kept in the archive as imprime() keeps them (in the background); an annulled
    // one is printed marked ANULADA and without its barcode. Returns the slips' archive files in the order given
    // (possibly still being written; empty for one that could not be started). An error in any ends the job before
    // it shows. Throws as imprime() does.
    QStringList imprimeVarias(const QList<qint64>& ids, const QString& filtroPeriodo = QString());

    // The slip's archive file of the last print (possibly still being written); empty when it could not be started.
    const QString& pdfBoleta() const { return m_pdfBoleta; }
    // The employees the last print listed, in its order.
    const QList<Empleado>& empleadosImpresos() const { return m_datosEmpleados.empleados(); }

private:
    // The data of one print of the settlement stored under id: its row, its links, the employer as stored now.
    std::optional<BoletaImpresa> preparaVarias(qint64 id, const QString& filtroPeriodo);

    QObject* m_ventana;
    QString m_dsn;
    ReportEngine m_motor;
    ReportProject m_boleta;    // "boleta.rav"
    ReportProject m_empleados; // "Empleados.rav"
    ReportConnection m_conexionLiq;
    ReportConnection m_conexionEmp;
    ReportConnection m_conexionEmpleados;
    ReportConnection m_conexionAnulacion;
    LiquidacionesDelListado m_datosLiq;
    std::unique_ptr<db::QueryObject> m_emp;
    std::unique_ptr<QueryReportDataset> m_datosEmp;
    VinculosDeLaLiquidacion m_datosEmpleados;
    AnulacionDeLaLiquidacion m_datosAnulacion;
    std::optional<db::LiquidacionListada> m_leida; // by lee(), for the print that follows
    QString m_pdfBoleta;
};

} // namespace qv
