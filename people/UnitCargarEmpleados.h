#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace qv::db {
class TableObject;
}

// The new-employee window: appends one employee to table Empleados per "Guardar.".
class TCargaEmpleadosForm : public QDialog
{
    Q_OBJECT
public:
    // Opens empleados at once: the data source must be reachable (throws qv::DatabaseError).
    explicit TCargaEmpleadosForm(QWidget* parent = nullptr);
    ~TCargaEmpleadosForm() override;

    QLineEdit* Edit1;     // "Apellidos, Nombres"
    QLineEdit* Edit2;     // "D.N.I."
    QPushButton* Button1; // "Guardar."
    qv::db::TableObject* empleados;

    void FormShow();
    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;
};
