/*
 * Edits the company's row through seven boxes, each tied to one column of Table1. FormShow drops
 * leftovers and brings the boxes back to the stored first row; Button1Click goes the other way,
 * from boxes to row to database. Both walk m_boxes, while DBEdit1 to DBEdit7 are further pointers
 * to the same widgets, so a box missing from m_boxes would be neither reset nor saved.
 */
#include "people/UnitConfiguraEmpresa.h"

#include "database/TableObject.h"
#include "people/DataAwareEdit.h"
#include "platform/ImageList.h"
#include "platform/Medidas.h"
#include "platform/Messages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TconfiguraEmpresaForm::TconfiguraEmpresaForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("configuraEmpresaForm"));
    setWindowTitle(QStringLiteral("Configura Empresa."));

    // Column names must agree letter for letter with those in `columns` below, "Estabelcimiento"
    // included, because each box is given its column by name. id and Pais are listed here but have
    // no box.
    Table1 = new qv::db::TableObject(QStringLiteral("Empresa"),
                                     {QStringLiteral("id"), QStringLiteral("RazonSocial"), QStringLiteral("Pais"),
                                      QStringLiteral("Provincia"), QStringLiteral("Ciudad"), QStringLiteral("Calle"),
                                      QStringLiteral("Altura"), QStringLiteral("Telefono"),
                                      QStringLiteral("Estabelcimiento")},
                                     qv::db::kDataSourceName, this);
    Table1->setObjectName(QStringLiteral("Table1"));
    Table1->Open();

    // Created first: first in the tab order, so it holds the focus when the window opens.
    Button1 = new QPushButton(qv::sharedImage(2), QStringLiteral("Guardar Cambios."), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &TconfiguraEmpresaForm::Button1Click);

    // The order here sets the layout, the tab order after the button, and the numbering: index 0,
    // RazonSocial, becomes Label1 and DBEdit1. Inserting a column in the middle shifts every later
    // number and the DBEdit assignments at the end.
    const QStringList columns = {QStringLiteral("RazonSocial"),    QStringLiteral("Provincia"),
                                 QStringLiteral("Ciudad"),         QStringLiteral("Calle"),
                                 QStringLiteral("Altura"),         QStringLiteral("Telefono"),
                                 QStringLiteral("Estabelcimiento")};
    // Each caption over its box, the button under the last; heights from the font, so a larger one cuts nothing.
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(8, 4, 8, 8);
    capa->setSpacing(0);
    for (int i = 0; i < columns.size(); ++i) {
        auto* label = new QLabel(columns[i], this);
        label->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        auto* box = new DataAwareEdit(Table1, columns[i], this);
        box->setObjectName(QStringLiteral("DBEdit%1").arg(i + 1));
        box->setMinimumWidth(qv::aLaLetra(box, 300));
        label->setBuddy(box);
        m_boxes << box;
        capa->addWidget(label);
        capa->addWidget(box);
        capa->addSpacing(fontMetrics().height() / 2);
    }
    auto* boton = new QHBoxLayout;
    boton->addWidget(Button1);
    boton->addStretch(1);
    capa->addLayout(boton);
    resize(qv::dentroDeLaPantalla(this, QSize(523, sizeHint().height())));
    // Relies on `columns` having at least seven entries; a shorter list would make these reads run
    // past the end of m_boxes.
    DBEdit1 = m_boxes[0];
    DBEdit2 = m_boxes[1];
    DBEdit3 = m_boxes[2];
    DBEdit4 = m_boxes[3];
    DBEdit5 = m_boxes[4];
    DBEdit6 = m_boxes[5];
    DBEdit7 = m_boxes[6];
}

TconfiguraEmpresaForm::~TconfiguraEmpresaForm() = default;

void TconfiguraEmpresaForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Restoring a minimised window sends a spontaneous event; running FormShow then would throw
    // away unsaved typing.
    if (!event->spontaneous())
        FormShow();
}

void TconfiguraEmpresaForm::FormShow()
{
    qv::runHandler([&] {
        // What was typed and not saved last time is dropped: the boxes show what is stored.
        if (Table1->state() != qv::db::TableObject::State::Browse || Table1->HasPendingChanges()) {
            // Cancel ends the unfinished edit before the table is closed and opened again; a table
            // already browsing with nothing pending skips this and only gets the Refresh below.
            Table1->Cancel();
            Table1->Close();
            Table1->Open();
        }
        for (DataAwareEdit* box : m_boxes)
            box->Reset();
        Table1->Refresh();
        // The window edits whatever row is current, so the cursor is put back on the first one
        // after the refresh.
        Table1->First();
    });
    // Outside the handler, so the button gets the focus even when the database step failed.
    Button1->setFocus();
}

void TconfiguraEmpresaForm::Button1Click()
{
    qv::runHandler([&] {
        // Enter presses the button without leaving the box: its text goes into the row here.
        for (DataAwareEdit* box : m_boxes)
            box->UpdateRecord();
        Table1->Edit();
        Table1->ApplyUpdates();
        // Reached only when ApplyUpdates did not throw. After a failure the boxes are not reset
        // and no confirmation appears; the next FormShow discards what is still pending.
        for (DataAwareEdit* box : m_boxes)
            box->Reset();
        qv::showConfirmation(QStringLiteral("MODIFICACIONES REGISTRADAS CORRECTAMENTE"));
    });
}
