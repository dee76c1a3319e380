/*
 * Shows the employees in a read-only grid, narrows them by name or document number, and hands one
 * row to a separate edit window. The constructor builds the widgets and an unopened dataset; each
 * showing then empties both filter boxes and reopens that dataset through FormShow. Key releases
 * in either box pass through eventFilter to filtra, which changes the filter on the shared dataset
 * behind the grid. Editar1Click reads its fields from that same dataset, so setEditarEmpleadosForm
 * must have been called before the menu action is used.
 */
#include "people/UnitListarEmpleados.h"

#include "database/GridView.h"
#include "database/QueryModel.h"
#include "database/QueryObject.h"
#include "database/Statements.h"
#include "people/UnitEditarEmpleados.h"
#include "platform/Errors.h"
#include "platform/ImageList.h"
#include "platform/Medidas.h"
#include "platform/Messages.h"

#include <QAction>
#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

TListarEmpleadosForm::TListarEmpleadosForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ListarEmpleadosForm"));
    setWindowTitle(QStringLiteral("Listado de Empleados."));
    resize(qv::dentroDeLaPantalla(this, QSize(541, 397)));

    // The statement is fixed; its dialect is chosen when the window first opens it.
    ADODataSet1 = new qv::db::QueryObject(QString(), QString(), qv::db::kDataSourceName, this);
    ADODataSet1->setObjectName(QStringLiteral("ADODataSet1"));

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* label1 = new QLabel(QStringLiteral("Apellido, Nombre"), Panel1);
    label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = new QLineEdit(Panel1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    label1->setBuddy(Edit1);
    auto* label2 = new QLabel(QStringLiteral("D.N.I."), Panel1);
    label2->setObjectName(QStringLiteral("Label2"));
    Edit2 = new QLineEdit(Panel1);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    label2->setBuddy(Edit2);
    // The two filters side by side, each caption over its box, as high as the font needs.
    Edit1->setFixedWidth(qv::aLaLetra(Edit1, 242));
    Edit2->setFixedWidth(qv::aLaLetra(Edit2, 204));
    auto* filtros = new QGridLayout(Panel1);
    filtros->setContentsMargins(8, 1, 8, 3);
    filtros->setHorizontalSpacing(14);
    filtros->setVerticalSpacing(0);
    filtros->addWidget(label1, 0, 0);
    filtros->addWidget(Edit1, 1, 0);
    filtros->addWidget(label2, 0, 1);
    filtros->addWidget(Edit2, 1, 1);
    // Column 2 holds no widget; its stretch takes the spare width, so the two fixed-width boxes
    // stay together at the left when the window widens.
    filtros->setColumnStretch(2, 1);
    // Without these two registrations eventFilter would not see the boxes' keys, and typing would
    // filter nothing.
    Edit1->installEventFilter(this);
    Edit2->installEventFilter(this);

    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->verticalHeader()->setDefaultSectionSize(20);
    DBGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    DataSource1 = new qv::db::QueryModel(ADODataSet1, this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    DataSource1->setColumns({{QStringLiteral("Nombre"), QStringLiteral("Apellido, Nombre."), 250},
                             {QStringLiteral("Dni"), QStringLiteral("D.N.I."), 200},
                             {QStringLiteral("id"), QStringLiteral("Nº Int."), 0, false}});
    qv::db::attachView(DataSource1, DBGrid1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Editar1 = PopupMenu1->addAction(qv::sharedImage(5), QStringLiteral("Editar."));
    Editar1->setObjectName(QStringLiteral("Editar1"));
    connect(Editar1, &QAction::triggered, this, &TListarEmpleadosForm::Editar1Click);
    // The custom policy makes the grid emit the request signal. Its position is relative to the
    // viewport, not to the whole table with its header, so the viewport does the mapping to screen
    // coordinates.
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(DBGrid1->viewport()->mapToGlobal(pos)); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addWidget(DBGrid1, 1);
}

TListarEmpleadosForm::~TListarEmpleadosForm() = default;

void TListarEmpleadosForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Skipping them keeps the typed filter and avoids running the statement again.
    if (!event->spontaneous())
        FormShow();
}

void TListarEmpleadosForm::FormShow()
{
    // Clearing a box from code releases no key, so filtra does not run and the dataset's own
    // filter has to be removed separately below.
    Edit1->clear();
    Edit2->clear();
    qv::runHandler([&] {
        ADODataSet1->clearFilter();
        ADODataSet1->Close();
        if (ADODataSet1->statement().isEmpty())
            ADODataSet1->setStatement(qv::db::statements::employees());
        // Opening runs the statement: a Refresh straight after would only read the same rows a second time.
        ADODataSet1->Open();
    });
    Edit1->setFocus();
}

// Acts on the release because by then the box has already handled the press and holds the new
// text. The event is still passed on to the base class.
bool TListarEmpleadosForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyRelease) {
        if (watched == Edit1)
            Edit1KeyUp();
        else if (watched == Edit2)
            Edit2KeyUp();
    }
    return QDialog::eventFilter(watched, event);
}

// Keeps one filter in force at a time: with "123" in Edit2, typing "PEREZ" in Edit1 empties Edit2
// and filters on Nombre alone.
void TListarEmpleadosForm::filtra(QLineEdit* box, QLineEdit* other, const QString& column)
{
    qv::runHandler([&] {
        other->clear();
        // This leaves only the lambda; the other box has already been emptied, while the filter
        // stays as it was.
        if (!ADODataSet1->Active())
            return;
        // The typed text is compared as plain characters on the client; it never becomes part of a statement.
        // Names are found whatever their accents ("PEREZ" finds "PÉREZ"); document numbers have none.
        ADODataSet1->setFilterIgnoresAccents(column == QLatin1String("Nombre"));
        if (box->text().isEmpty())
            ADODataSet1->clearFilter();
        else
            ADODataSet1->setFilter(column, box->text());
    });
}

void TListarEmpleadosForm::Edit1KeyUp()
{
    filtra(Edit1, Edit2, QStringLiteral("Nombre"));
}

void TListarEmpleadosForm::Edit2KeyUp()
{
    filtra(Edit2, Edit1, QStringLiteral("Dni"));
}

void TListarEmpleadosForm::Editar1Click()
{
    qv::runHandler([&] {
        if (!m_editar)
            throw qv::Error(QStringLiteral("NO HAY VENTANA DE EDICIÓN DE EMPLEADOS"));
        // These stay empty when the dataset is closed, so the edit window, which is reused, opens
        // blank instead of with the previous employee's texts.
        QString nombre, dni, id;
        if (ADODataSet1->Active()) {
            nombre = ADODataSet1->FieldByName(QStringLiteral("nombre")).AsString();
            dni = ADODataSet1->FieldByName(QStringLiteral("dni")).AsString();
            id = ADODataSet1->FieldByName(QStringLiteral("id")).AsString();
        }
        m_editar->Edit1->setText(nombre);
        m_editar->Edit2->setText(dni);
        m_editar->id->setText(id);
        // Blocks until the edit window closes, so its three texts must be set first.
        m_editar->exec();
    });
}
