#pragma once

#include <QDialog>

class QComboBox;
class QCompleter;
class QLabel;
class QPushButton;
class TCargaEmpleadosForm;

namespace qv::db {
class TableObject;
class QueryObject;
class QueryModel;
} // namespace qv::db

// The employee linking window: one showing links one employee, picked or typed by name, to the settlement whose
// id the caller put into `liq`, as one row of liquidacionesEmp.
//
//   vinculaEmpleadosForm->liq->setText(QString::number(idLiquidacion));
//   vinculaEmpleadosForm->Label2->setText(QStringLiteral("1 de 3"));
//   vinculaEmpleadosForm->exec();   // fills the list; Accepted when a link was written
class TvinculaEmpleadosForm : public QDialog
{
    Q_OBJECT
public:
    // Opens empleados and liqemp at once: the data source must be reachable (throws qv::DatabaseError).
    explicit TvinculaEmpleadosForm(QWidget* parent = nullptr);
    ~TvinculaEmpleadosForm() override;

    // The window "Nuevo Empleado." shows (the application's CargaEmpleadosForm).
    void setCargaEmpleadosForm(TCargaEmpleadosForm* form) { m_carga = form; }

    QLabel* Label2; // progress text set by the caller
    QComboBox* empleado;
    QPushButton* Vincular;
    QPushButton* nuevo;
    QPushButton* mismos; // links the previous settlement's employees at once
    QLabel* liq;         // never visible: the settlement's id as text, set by the caller
    qv::db::TableObject* empleados;
    qv::db::TableObject* liqemp;

    void FormShow();
    void nuevoClick();
    void VincularClick();
    void mismosClick();

    // A road of linking windows calls iniciaSerie() before its first window and stops showing them once
    // serieTerminada(): the settlement then holds its declared employees.
    void iniciaSerie()
    {
        m_serieTerminada = false;
        m_mismosUsado = false;
    }
    bool serieTerminada() const { return m_serieTerminada; }

    // Stored names nearest to a typed one, ignoring letter case, accents and repeated spaces (at most three).
    static QStringList nombresParecidos(const QString& escrito, const QStringList& nombres);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The settlement's key in liq; throws qv::ConversionError when it is no whole number.
    qint64 numeroDeLiquidacion() const;

    qv::db::QueryObject* m_lista; // every name in id order, read in windows as the list scrolls
    qv::db::QueryModel* m_nombres;
    qv::db::QueryObject* m_busca; // the names holding the typed text, whatever its accents, read as typed
    qv::db::QueryModel* m_hallados;
    QCompleter* m_completa;

    void buscaEscrito(const QString& escrito);
    TCargaEmpleadosForm* m_carga = nullptr;
    bool m_serieTerminada = false;
    bool m_mismosUsado = false;
};
