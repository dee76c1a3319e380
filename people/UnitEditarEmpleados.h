#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TListarEmpleadosForm;

namespace qv::db {
class TableObject;
}

// The employee edit window: rewrites the name and document number of the employee whose id its opener put into
// the hidden label `id`; after a save the list window's grid is read again under its filter.
class TeditarEmpleadosForm : public QDialog
{
    Q_OBJECT
public:
    // Opens empleados at once: the data source must be reachable (throws qv::DatabaseError).
    explicit TeditarEmpleadosForm(QWidget* parent = nullptr);
    ~TeditarEmpleadosForm() override;

    // The list window whose query a save reopens (the application's ListarEmpleadosForm).
    void setListarEmpleadosForm(TListarEmpleadosForm* form) { m_lista = form; }

    QLineEdit* Edit1;     // name to store
    QLineEdit* Edit2;     // document number to store
    QLabel* id;           // never visible: the employee's id as text
    QPushButton* Button1; // "Guardar."; not a default button
    qv::db::TableObject* empleados;

    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TListarEmpleadosForm* m_lista = nullptr;
};
