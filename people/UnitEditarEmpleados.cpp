#include "people/UnitEditarEmpleados.h"

#include "database/QueryObject.h"
#include "database/TableObject.h"
#include "people/UnitListarEmpleados.h"
#include "platform/ImageList.h"
#include "platform/Messages.h"
#include "platform/Texto.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

TeditarEmpleadosForm::TeditarEmpleadosForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("editarEmpleadosForm"));
    setWindowTitle(QStringLiteral("Editar Empleados."));
    resize(471, 121);

    empleados = new qv::db::TableObject(QStringLiteral("Empleados"), {}, qv::db::kDataSourceName, this);
    empleados->setObjectName(QStringLiteral("empleados"));
    empleados->Open();

    // Created in tab order: the button, then the document box, then the name box.
    Button1 = new QPushButton(qv::sharedImage(2), QStringLiteral("Guardar."), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAutoDefault(false);
    Button1->setDefault(false);
    Button1->setGeometry(343, 90, 120, 27);
    connect(Button1, &QPushButton::clicked, this, &TeditarEmpleadosForm::Button1Click);

    auto* label2 = new QLabel(QStringLiteral("D.N.I."), this);
    label2->setObjectName(QStringLiteral("Label2"));
    label2->setGeometry(8, 50, 300, 15);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setGeometry(8, 66, 220, 22);
    label2->setBuddy(Edit2);

    auto* label1 = new QLabel(QStringLiteral("Apellidos, Nombres"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->setGeometry(8, 6, 300, 15);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(8, 22, 455, 22);
    label1->setBuddy(Edit1);

    id = new QLabel(this);
    id->setObjectName(QStringLiteral("id"));
    id->setGeometry(240, 70, 60, 15);
    id->hide();
}

TeditarEmpleadosForm::~TeditarEmpleadosForm() = default;

void TeditarEmpleadosForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // No step of its own: it shows what the opener put into the boxes.
    Button1->setFocus();
}

void TeditarEmpleadosForm::Button1Click()
{
    qv::runHandler([&] {
        empleados->Refresh();
        // The row whose id, as text, equals the label exactly: only a canonical decimal text can, so one keyed
        // look-up finds what a walk from the first row would.
        bool numero = false;
        const qint64 clave = id->text().toLongLong(&numero);
        const bool encontrado = numero && QString::number(clave) == id->text() && empleados->LocateKey(clave);
        if (!encontrado) {
            qv::showRefusal(QStringLiteral("error de edicion"));
            return;
        }
        empleados->Edit();
        empleados->FieldByName(QStringLiteral("nombre")).setAsString(MayusculasAscii(Edit1->text()));
        empleados->FieldByName(QStringLiteral("dni")).setAsString(MayusculasAscii(Edit2->text()));
        empleados->ApplyUpdates();
        empleados->Refresh();
        qv::showConfirmation(QStringLiteral("EMPLEADO EDITADO CORRECTAMENTE"));
        if (m_lista) {
            // Reopened (which reads the rows afresh) under the filter still in force.
            m_lista->ADODataSet1->Close();
            m_lista->ADODataSet1->Open();
        }
        accept();
    });
}
