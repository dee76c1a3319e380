#pragma once

// The settlement list window: every stored settlement, the employees linked to the selected one, a period filter,
// and the context menu with "Reutilizar.", "Imprimir Boleta.", "Vincular Empleados.", "Enviar resumen." and
// "Anular."; with several rows selected (Ctrl, Shift) it offers "Imprimir Boletas." and "Enviar resúmenes." instead.
// A settlement with fewer linked employees than it declares is marked in its row (colour and tooltip); an annulled
// one is struck through and grey. Created once at
// start-up; shown modally by the main window. The road of a saved settlement tells it of the new settlement
// (MuestraLiquidacion), whether on screen or not, and prints through the window's print service (Impresion), which
// reads what it prints itself.

#include "database/Liquidaciones.h"
#include "settlements/ImpresionLiquidacion.h"

#include <QColor>
#include <QDialog>
#include <QHash>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QTableView;
class QWidget;
class TLiquidacionCargarForm;

namespace qv::db {
class QueryObject;
class QueryModel;
} // namespace qv::db

class TLiquidacionesListadosForm : public QDialog
{
    Q_OBJECT
public:
    explicit TLiquidacionesListadosForm(QWidget* parent = nullptr);
    ~TLiquidacionesListadosForm() override;

    // The settlements (index field id, filter on Periodo), their linked employees (detail on id = liquidacion,
    // read per settlement) and the employer record (opened at creation).
    qv::db::QueryObject* ADODataSet1;
    qv::db::QueryObject* ADODataSet2;
    qv::db::QueryObject* ADODataSet3;
    qv::db::QueryModel* DataSource1;
    qv::db::QueryModel* DataSource2;

    QWidget* Panel1;
    QLabel* Label1;
    QLineEdit* Edit1;
    QTableView* DBGrid1;
    QWidget* Panel2;
    QLabel* Label2;
    QTableView* DBGrid2;
    QMenu* rvp;
    QAction* Reutilizar1;
    QAction* ImprimirBoleta1;    // triggered runs ImprimirBoleta1Click through qv::runHandler
    QAction* VincularEmpleados1; // these two run their click handlers through qv::runHandler
    QAction* EnviarResumen1;
    QAction* Anular1;          // these three also run their click handlers through qv::runHandler
    QAction* ImprimirBoletas1; // shown instead of the others when several rows are selected
    QAction* EnviarResumenes1;

    // The background of a settlement row with fewer links than declared; its tooltip says "2 DE 4 EMPLEADOS
    // VINCULADOS".
    static QColor colorIncompleta() { return QColor(255, 214, 153); }
    // The text of an annulled settlement's row, which is also struck through; its tooltip says when, who and why.
    static QColor colorAnulada() { return QColor(128, 128, 128); }

    // What the two actions run with the key of the settlement the list stands on: the road's linking windows for
    // the employees it lacks, and its summary mail sent again. Wired by the start-up; without them the actions
    // report an error.
    void setAlVincular(std::function<void(qint64)> alVincular) { m_alVincular = std::move(alVincular); }
    void setAlEnviarResumen(std::function<void(qint64)> alEnviar) { m_alEnviarResumen = std::move(alEnviar); }
    // The same send as one of several: it shows nothing and throws (qv::Error) when the mail did not go.
    void setAlEnviarResumenEnLote(std::function<void(qint64)> alEnviar) { m_alEnviarEnLote = std::move(alEnviar); }
    const std::function<void(qint64)>& alEnviarResumenEnLote() const { return m_alEnviarEnLote; }

    // The window "Reutilizar." copies a settlement into; without it the action reports an error.
    void setVentanaDeCarga(TLiquidacionCargarForm* carga);

    // Handlers; the first three run their body through qv::runHandler.
    void FormShow();
    void Edit1KeyUp();
    void Reutilizar1Click();
    // The slip, then the employee list of the settlement the list stands on, each in its modal preview, through
    // Impresion(). Throws (qv::ReportError, qv::DatabaseError); the menu item shows it as the error report.
    void ImprimirBoleta1Click();
    // The linking windows for the settlement the list stands on (nothing when it has all its links), then its row
    // shows the links it holds now. Throws what the linking throws.
    void VincularEmpleados1Click();
    // The summary mail of the settlement the list stands on, sent again. Throws what the mail throws.
    void EnviarResumen1Click();
    // Asks the reason (required) and marks the settlement the list stands on annulled, by the account of the
    // operating system's user; its row, links and number stay. Refused when it already is. Throws qv::DatabaseError.
    void Anular1Click();
    // The selected settlements (in the list's order) as one print job, each slip with its employee list; annulled
    // ones print marked ANULADA, without barcode. Throws what the print throws; nothing shows then.
    void ImprimirBoletas1Click();
    // One summary mail per selected settlement, behind a progress window; annulled ones are left out. A mail that
    // does not go leaves the others going; the end says which went and which did not.
    void EnviarResumenes1Click();
    // The keys of the selected settlements, in the list's order (the current one when nothing is selected).
    QList<qint64> idsSeleccionados() const;
    // The archive file of the slip the last print of Impresion() wrote; empty when it could not be written.
    QString pdfBoletaImpresa() const { return m_impresion->pdfBoleta(); }
    // The print of settlements, with the reports' labels of this window's columns; also the road's.
    qv::ImpresionLiquidacion& Impresion() { return *m_impresion; }

    // A settlement was just stored: the settlements are read afresh and the list placed on it (the period filter
    // lifted when it hides it), on screen or not. Throws qv::DatabaseError when the list does not show it.
    void MuestraLiquidacion(qint64 id);
    // The period the list is filtered by; empty when it is not.
    const QString& filtroAplicado() const { return m_filtroAplicado; }

    // Places ADODataSet1 on the settlement with this id, lifting the period filter (and emptying Edit1) when the
    // filter hides it. Opens ADODataSet1 when closed. False when no such settlement exists.
    bool PosicionaEnLiquidacion(qint64 id);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void quitaFiltro();
    QVariant decoracion(int fila, int role);
    std::optional<qint64> idActual() const;
    void borraFila(QTableView* grid);
    void agregaFila(QTableView* grid);

    std::unique_ptr<qv::ImpresionLiquidacion> m_impresion;
    TLiquidacionCargarForm* m_carga = nullptr;
    QString m_filtroAplicado; // the text ADODataSet1 is filtered by; empty when the filter is off
    std::function<void(qint64)> m_alVincular;
    std::function<void(qint64)> m_alEnviarResumen;
    std::function<void(qint64)> m_alEnviarEnLote;
    // The annulled settlements with their marks; read with the rows, forgotten when rows are read afresh.
    std::optional<QHash<qint64, qv::db::Anulacion>> m_anuladas;
    const QHash<qint64, qv::db::Anulacion>& anuladas();
    void preparaMenu();
    QHash<qint64, int> m_vinculos; // links per settlement, read for the rows painted; forgotten when rows are read
};
