#include "people/UnitVinculaEmpleados.h"

#include "database/QueryObject.h"
#include "database/TableObject.h"
#include "database/Values.h"
#include "people/UnitCargarEmpleados.h"
#include "platform/Errors.h"
#include "platform/ImageList.h"
#include "platform/Messages.h"
#include "platform/Texto.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStringListModel>

TvinculaEmpleadosForm::TvinculaEmpleadosForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("vinculaEmpleadosForm"));
    setWindowTitle(QStringLiteral("Vincula Empleados."));
    resize(418, 88);

    empleados = new qv::db::TableObject(QStringLiteral("Empleados"), {}, qv::db::kDataSourceName, this);
    empleados->setObjectName(QStringLiteral("empleados"));
    empleados->Open();
    liqemp = new qv::db::TableObject(QStringLiteral("liquidacionesEmp"), {}, qv::db::kDataSourceName, this);
    liqemp->setObjectName(QStringLiteral("liqemp"));
    liqemp->Open();

    auto* label1 = new QLabel(QStringLiteral("Empleado."), this);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->setGeometry(8, 8, 70, 15);
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(80, 8, 330, 15);

    empleado = new QComboBox(this);
    empleado->setObjectName(QStringLiteral("empleado"));
    empleado->setEditable(true);
    // The typed text is what is compared: no completion that would change it, and Enter adds nothing to the list.
    empleado->setCompleter(nullptr);
    empleado->setInsertPolicy(QComboBox::NoInsert);
    // Sizing to the contents would measure every name (tens of thousands).
    empleado->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    empleado->setMaxVisibleItems(20);
    m_nombres = new QStringListModel(this);
    empleado->setModel(m_nombres);
    empleado->setGeometry(8, 28, 249, 24);
    empleado->lineEdit()->installEventFilter(this);
    label1->setBuddy(empleado);

    Vincular = new QPushButton(qv::sharedImage(6), QStringLiteral("Vincular."), this);
    Vincular->setObjectName(QStringLiteral("Vincular"));
    Vincular->setDefault(true);
    Vincular->setGeometry(266, 27, 144, 27);
    connect(Vincular, &QPushButton::clicked, this, &TvinculaEmpleadosForm::VincularClick);

    nuevo = new QPushButton(qv::sharedImage(3), QStringLiteral("Nuevo Empleado."), this);
    nuevo->setObjectName(QStringLiteral("nuevo"));
    nuevo->setAutoDefault(false);
    nuevo->setGeometry(266, 57, 144, 27);
    connect(nuevo, &QPushButton::clicked, this, &TvinculaEmpleadosForm::nuevoClick);

    liq = new QLabel(this);
    liq->setObjectName(QStringLiteral("liq"));
    liq->setGeometry(8, 60, 60, 15);
    liq->hide();
}

TvinculaEmpleadosForm::~TvinculaEmpleadosForm() = default;

void TvinculaEmpleadosForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        FormShow();
        empleado->setFocus();
    }
}

bool TvinculaEmpleadosForm::eventFilter(QObject* watched, QEvent* event)
{
    // The combo box keeps Enter for itself; in this window Enter presses the default button.
    if (watched == empleado->lineEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (!empleado->view()->isVisible()) {
                Vincular->click();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TvinculaEmpleadosForm::FormShow()
{
    qv::runHandler([&] {
        empleados->Open();
        empleados->Refresh();
        empleados->First();
        m_nombres->setStringList({});
        empleado->setCurrentIndex(-1);
        empleado->clearEditText();
        // The names of every row in id order, as a walk of the table from First gives them, read in one pass.
        qv::db::QueryObject lista(QStringLiteral("SELECT Nombre FROM Empleados ORDER BY id"));
        lista.Open();
        const int filas = lista.RecordCount();
        const int nombre = lista.columnIndex(QStringLiteral("nombre"));
        const qv::db::ColumnDef& def = lista.columnDef(nombre);
        QStringList nombres;
        nombres.reserve(filas);
        for (int row = 0; row < filas; ++row)
            nombres << qv::db::plainText(def, lista.valueAt(row, nombre));
        m_nombres->setStringList(nombres);
        empleado->setCurrentIndex(-1);
        empleado->clearEditText();
    });
}

void TvinculaEmpleadosForm::nuevoClick()
{
    qv::runHandler([&] {
        if (!m_carga)
            throw qv::Error(QStringLiteral("NO HAY VENTANA DE CARGA DE EMPLEADOS"));
        m_carga->exec();
        FormShow();
    });
}

void TvinculaEmpleadosForm::VincularClick()
{
    qv::runHandler([&] {
        empleados->First();
        // The first row in id order whose name is exactly the typed text upper-cased (case and spaces count).
        if (!empleados->LocateExact(QStringLiteral("nombre"), MayusculasAscii(empleado->currentText()))) {
            qv::showRefusal(QStringLiteral("EMPLEADO NO ENCONTRADO"));
            return;
        }
        liqemp->AppendRecord({QString(), liq->text(), empleados->FieldByName(QStringLiteral("id")).AsInteger()});
        liqemp->ApplyUpdates();
        qv::showConfirmation(QStringLiteral("EMPLEADO VINCULADO CORRECTAMENTE"));
        accept();
    });
}
