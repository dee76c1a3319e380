#pragma once

#include <QDialog>

class QAction;
class QLineEdit;
class QMenu;
class QTableView;
class TeditarEmpleadosForm;

namespace qv::db {
class QueryObject;
class QueryModel;
} // namespace qv::db

// The employee list window: every employee in a grid, filtered by name or document number as the user types;
// "Editar." opens the edit window on the current row.
class TListarEmpleadosForm : public QDialog
{
    Q_OBJECT
public:
    explicit TListarEmpleadosForm(QWidget* parent = nullptr);
    ~TListarEmpleadosForm() override;

    // The window "Editar." fills and shows (the application's editarEmpleadosForm).
    void setEditarEmpleadosForm(TeditarEmpleadosForm* form) { m_editar = form; }

    QWidget* Panel1;
    QLineEdit* Edit1; // name filter
    QLineEdit* Edit2; // document filter
    QTableView* DBGrid1;
    QMenu* PopupMenu1;
    QAction* Editar1;
    qv::db::QueryObject* ADODataSet1; // "select Nombre, Dni, id from Empleados"
    qv::db::QueryModel* DataSource1;

    void FormShow();
    void Edit1KeyUp();
    void Edit2KeyUp();
    void Editar1Click();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void filtra(QLineEdit* box, QLineEdit* other, const QString& column);

    TeditarEmpleadosForm* m_editar = nullptr;
};
