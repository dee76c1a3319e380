#include "people/DataAwareEdit.h"

#include "database/TableObject.h"
#include "platform/Messages.h"

#include <QKeyEvent>

DataAwareEdit::DataAwareEdit(qv::db::TableObject* table, const QString& column, QWidget* parent)
    : QLineEdit(parent)
    , m_table(table)
    , m_column(column)
{
    const int c = table->table().indexOf(column);
    const int width = c >= 0 ? table->table().columns[c].width : 0;
    if (width > 0)
        setMaxLength(width);
    connect(this, &QLineEdit::textEdited, this, &DataAwareEdit::textTyped);
    // A row that moves or is re-read shows in every box that holds nothing typed.
    auto follow = [this] {
        if (!m_modified)
            Reset();
    };
    connect(table, &qv::db::Dataset::currentChanged, this, follow);
    connect(table, &qv::db::Dataset::rowsChanged, this, follow);
    Reset();
}

void DataAwareEdit::Reset()
{
    m_modified = false;
    QString value;
    if (m_table && m_table->Active())
        value = m_table->FieldByName(m_column).AsString();
    if (text() != value)
        setText(value);
}

void DataAwareEdit::textTyped()
{
    if (m_modified)
        return;
    // Marked first: putting the row into editing re-shows the boxes, and this one must keep what was typed.
    m_modified = true;
    qv::runHandler([&] {
        if (m_table->state() == qv::db::TableObject::State::Browse)
            m_table->Edit();
    });
}

void DataAwareEdit::UpdateRecord()
{
    if (!m_modified || !m_table)
        return;
    if (m_table->state() == qv::db::TableObject::State::Browse)
        m_table->Edit();
    m_table->FieldByName(m_column).setAsString(text());
}

void DataAwareEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        Reset();
        selectAll();
        event->accept(); // the box takes Esc: it does not close the window
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void DataAwareEdit::focusOutEvent(QFocusEvent* event)
{
    qv::runHandler([&] { UpdateRecord(); });
    QLineEdit::focusOutEvent(event);
}
