#include "people/UnitEditarEmpleados.h"

#include "database/QueryObject.h"
#include "database/TableObject.h"
#include "people/UnitListarEmpleados.h"
#include "platform/ImageList.h"
#include "platform/Medidas.h"
#include "platform/Messages.h"
#include "platform/Texto.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TeditarEmpleadosForm::TeditarEmpleadosForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("editarEmpleadosForm"));
    setWindowTitle(QStringLiteral("Editar Empleados."));

    empleados = new qv::db::TableObject(QStringLiteral("Empleados"), {}, qv::db::kDataSourceName, this);
    empleados->setObjectName(QStringLiteral("empleados"));
    empleados->Open();

    // Created in tab order: the button, then the document box, then the name box.
    Button1 = new QPushButton(qv::sharedImage(2), QStringLiteral("Guardar."), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAutoDefault(false);
    Button1->setDefault(false);
    connect(Button1, &QPushButton::clicked, this, &TeditarEmpleadosForm::Button1Click);

    auto* label2 = new QLabel(QStringLiteral("D.N.I."), this);
    label2->setObjectName(QStringLiteral("Label2"));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    label2->setBuddy(Edit2);

    auto* label1 = new QLabel(QStringLiteral("Apellidos, Nombres"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    label1->setBuddy(Edit1);

    id = new QLabel(this);
    id->setObjectName(QStringLiteral("id"));
    id->hide();

    // As drawn: each caption over its box, the number's box shorter, the button at the right under them; heights
    // and widths from the font. The id is never shown.
    Edit2->setFixedWidth(qv::aLaLetra(Edit2, 220));
    Button1->setMinimumWidth(qv::aLaLetra(Button1, 120));
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(8, 6, 8, 4);
    capa->setSpacing(0);
    capa->addWidget(label1);
    capa->addWidget(Edit1);
    capa->addSpacing(6);
    capa->addWidget(label2);
    capa->addWidget(Edit2, 0, Qt::AlignLeft);
    auto* boton = new QHBoxLayout;
    boton->addStretch(1);
    boton->addWidget(Button1);
    capa->addLayout(boton);
    resize(qv::dentroDeLaPantalla(this, QSize(471, sizeHint().height())));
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
