#pragma once
// The printed yearly statement: "Historial.rav" run over the year the history window shows, with its chart as a
// picture, in the modal preview (or the test folder), and kept in the archive as
//   <documents>/Quelvora/<year>/historial-<year>.pdf
//
//   qv::ImpresionHistorial impresion(window);
//   impresion.imprime(historial, chartPicture); // the archive file, empty when it could not be written
//
// The report file sees, as reports/README.md describes: RvDataSetConnectionHistorial (one row per settlement, one
// per month without any), RvDataSetConnectionAnuladas (the annulled ones), RvDataSetConnectionTotales (one row: the
// year and its totals) and RvDataSetConnectionEMP (the employer record); the chart is "qv-picture:grafico".

#include "database/DataSource.h"
#include "database/Historial.h"
#include "platform/ReportEngine.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

class QObject;

namespace qv {

namespace db {
class QueryObject;
}
class QueryReportDataset;

// Rows made beforehand, every value a text.
class FilasDeReporte : public ReportDataset
{
public:
    explicit FilasDeReporte(QList<ReportField> campos)
        : m_campos(std::move(campos))
    {}
    void vacia() { m_filas.clear(); }
    void agrega(const QStringList& textos) { m_filas << textos; }

    QList<ReportField> fields() const override { return m_campos; }
    bool isOpen() const override { return true; }
    void open() override {}
    void close() override {}
    int rowCount() const override { return int(m_filas.size()); }
    int currentRow() const override { return m_filas.isEmpty() ? -1 : 0; }
    void setCurrentRow(int) override {}
    QString displayText(int row, int field) const override { return m_filas.value(row).value(field); }
    QVariant value(int row, int field) const override { return m_filas.value(row).value(field); }

private:
    QList<ReportField> m_campos;
    QList<QStringList> m_filas;
};

// The months' names, January first.
QString nombreDelMes(int mes);
// The file the yearly statement is kept in.
QString archivoHistorial(int anio);

class ImpresionHistorial
{
public:
    explicit ImpresionHistorial(QObject* ventana, const QString& dsn = db::kDataSourceName);
    ~ImpresionHistorial();
    ImpresionHistorial(const ImpresionHistorial&) = delete;
    ImpresionHistorial& operator=(const ImpresionHistorial&) = delete;

    // Prints the statement and keeps its copy; a copy that cannot be written is said once and the print goes on.
    // Returns the copy's file, empty when it could not be written. Throws qv::ReportError, qv::DatabaseError.
    QString imprime(const db::Historial& historial, const QImage& grafico);

private:
    ReportEngine m_motor;
    ReportProject m_proyecto; // "Historial.rav"
    FilasDeReporte m_filas;
    FilasDeReporte m_anuladas;
    FilasDeReporte m_totales;
    std::unique_ptr<db::QueryObject> m_emp;
    std::unique_ptr<QueryReportDataset> m_datosEmp;
    ReportConnection m_conexionFilas;
    ReportConnection m_conexionAnuladas;
    ReportConnection m_conexionTotales;
    ReportConnection m_conexionEmp;
};

} // namespace qv
