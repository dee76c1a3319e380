#include "people/UnitCargarEmpleados.h"

#include "database/Empleados.h"
#include "database/TableObject.h"
#include "platform/ImageList.h"
#include "platform/Messages.h"
#include "platform/Texto.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

TCargaEmpleadosForm::TCargaEmpleadosForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CargaEmpleadosForm"));
    setWindowTitle(QStringLiteral("Cargar Empleados."));
    resize(470, 132);

    empleados = new qv::db::TableObject(QStringLiteral("Empleados"), {}, qv::db::kDataSourceName, this);
    empleados->setObjectName(QStringLiteral("empleados"));
    empleados->Open();

    auto* label1 = new QLabel(QStringLiteral("Apellidos, Nombres"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->setGeometry(8, 6, 300, 15);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(8, 22, 454, 22);
    label1->setBuddy(Edit1);

    auto* label2 = new QLabel(QStringLiteral("D.N.I."), this);
    label2->setObjectName(QStringLiteral("Label2"));
    label2->setGeometry(8, 50, 300, 15);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setGeometry(8, 66, 220, 22);
    label2->setBuddy(Edit2);

    Button1 = new QPushButton(qv::sharedImage(2), QStringLiteral("Guardar."), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button1->setGeometry(342, 98, 120, 27);
    connect(Button1, &QPushButton::clicked, this, &TCargaEmpleadosForm::Button1Click);
}

TCargaEmpleadosForm::~TCargaEmpleadosForm() = default;

void TCargaEmpleadosForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TCargaEmpleadosForm::FormShow()
{
    Edit1->clear();
    Edit2->clear();
    Edit1->setFocus();
    qv::runHandler([&] { empleados->Refresh(); });
}

void TCargaEmpleadosForm::Button1Click()
{
    qv::runHandler([&] {
        // The same number in another spelling ("20.123.456", "20123456") is the same person: asked, default No.
        const QList<qv::Empleado> mismoDni = qv::db::empleadosConDni(Edit2->text());
        if (!mismoDni.isEmpty() &&
            !qv::askQuestion(QStringLiteral("EL D.N.I. %1 YA ESTÁ REGISTRADO (%2). ¿AGREGAR EL EMPLEADO IGUAL?")
                                 .arg(mismoDni.constFirst().Dni, mismoDni.constFirst().Nombre),
                             false))
            return;
        empleados->AppendRecord({QString(), MayusculasAscii(Edit1->text()), MayusculasAscii(Edit2->text())});
        empleados->ApplyUpdates();
        qv::showConfirmation(QStringLiteral("EMPLEADO REGISTRADO CORRECTAMENTE"));
        FormShow();
    });
}
