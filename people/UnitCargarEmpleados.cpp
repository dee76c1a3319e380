/*
 * Adds one employee at a time through a single TableObject that the constructor opens and the
 * window keeps for its whole life. Each showing by the program passes from showEvent to FormShow,
 * which empties the boxes and refreshes the table. Button1Click then looks the number up, appends
 * and applies the row, and calls FormShow again, so the window is ready for the next employee
 * without being reopened.
 */
#include "people/UnitCargarEmpleados.h"

#include "database/Empleados.h"
#include "database/TableObject.h"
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

TCargaEmpleadosForm::TCargaEmpleadosForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CargaEmpleadosForm"));
    setWindowTitle(QStringLiteral("Cargar Empleados."));

    empleados = new qv::db::TableObject(QStringLiteral("Empleados"), {}, qv::db::kDataSourceName, this);
    empleados->setObjectName(QStringLiteral("empleados"));
    empleados->Open();

    auto* label1 = new QLabel(QStringLiteral("Apellidos, Nombres"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    label1->setBuddy(Edit1);

    auto* label2 = new QLabel(QStringLiteral("D.N.I."), this);
    label2->setObjectName(QStringLiteral("Label2"));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    label2->setBuddy(Edit2);

    Button1 = new QPushButton(qv::sharedImage(2), QStringLiteral("Guardar."), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // Enter in either box presses this button, so it saves.
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &TCargaEmpleadosForm::Button1Click);

    // As drawn: each caption over its box, the number's box shorter, the button at the right under them; heights
    // and widths from the font.
    Edit2->setFixedWidth(qv::aLaLetra(Edit2, 220));
    Button1->setMinimumWidth(qv::aLaLetra(Button1, 120));
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(8, 6, 8, 6);
    capa->setSpacing(0);
    capa->addWidget(label1);
    capa->addWidget(Edit1);
    capa->addSpacing(6);
    capa->addWidget(label2);
    capa->addWidget(Edit2, 0, Qt::AlignLeft);
    capa->addSpacing(10);
    auto* boton = new QHBoxLayout;
    boton->addStretch(1);
    boton->addWidget(Button1);
    capa->addLayout(boton);
    resize(qv::dentroDeLaPantalla(this, QSize(470, sizeHint().height())));
}

TCargaEmpleadosForm::~TCargaEmpleadosForm() = default;

void TCargaEmpleadosForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, as when a minimised window is restored;
    // skipping it keeps half-typed text.
    if (!event->spontaneous())
        FormShow();
}

void TCargaEmpleadosForm::FormShow()
{
    // The boxes are emptied before the table is touched, so a failing Refresh still leaves a blank
    // form.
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
        // With several matches only the first is named. Answering No leaves just the lambda, so
        // both boxes keep their text for correction.
        if (!mismoDni.isEmpty() &&
            !qv::askQuestion(QStringLiteral("EL D.N.I. %1 YA ESTÁ REGISTRADO (%2). ¿AGREGAR EL EMPLEADO IGUAL?")
                                 .arg(mismoDni.constFirst().Dni, mismoDni.constFirst().Nombre),
                             false))
            return;
        // Values go by position: a null string first, then name, then number. Only a to z are
        // raised, so "Muñoz" is stored as "MUñOZ". If this or ApplyUpdates throws, the
        // confirmation and the clearing below are skipped and the typed text stays.
        empleados->AppendRecord({QString(), MayusculasAscii(Edit1->text()), MayusculasAscii(Edit2->text())});
        empleados->ApplyUpdates();
        qv::showConfirmation(QStringLiteral("EMPLEADO REGISTRADO CORRECTAMENTE"));
        FormShow();
    });
}
