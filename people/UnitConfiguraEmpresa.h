#pragma once

#include <QDialog>
#include <QList>

class QLabel;
class QPushButton;
class DataAwareEdit;

namespace qv::db {
class TableObject;
}

// The company data window: the first row of table Empresa in seven boxes, written by "Guardar Cambios.".
class TconfiguraEmpresaForm : public QDialog
{
    Q_OBJECT
public:
    // Opens Table1 at once: the data source must be reachable (throws qv::DatabaseError).
    explicit TconfiguraEmpresaForm(QWidget* parent = nullptr);
    ~TconfiguraEmpresaForm() override;

    qv::db::TableObject* Table1;
    DataAwareEdit* DBEdit1; // RazonSocial
    DataAwareEdit* DBEdit2; // Provincia
    DataAwareEdit* DBEdit3; // Ciudad
    DataAwareEdit* DBEdit4; // Calle
    DataAwareEdit* DBEdit5; // Altura
    DataAwareEdit* DBEdit6; // Telefono
    DataAwareEdit* DBEdit7; // Estabelcimiento
    QPushButton* Button1;   // "Guardar Cambios."

    void FormShow();
    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QList<DataAwareEdit*> m_boxes;
};
