#pragma once
// A text box bound to one column of a table object's current row.
//
//   auto* box = new DataAwareEdit(table, "RazonSocial", this);   // maxLength = the column's width
//   box->UpdateRecord();                                          // before writing the row: the typed text
//
// The box shows the column of the current row. The first keystroke that changes its text puts the row into
// editing; the typed text goes into the row when the box is left or UpdateRecord() is called. Esc brings back
// the column's value and selects it.

#include <QLineEdit>
#include <QPointer>

namespace qv::db {
class TableObject;
}

class DataAwareEdit : public QLineEdit
{
    Q_OBJECT
public:
    DataAwareEdit(qv::db::TableObject* table, const QString& column, QWidget* parent = nullptr);

    QString column() const { return m_column; }

    // Writes the typed text into the row, putting it into editing (nothing when the box was not changed). The box
    // stays marked as changed until Reset(), so a write that fails can be tried again with the same text.
    void UpdateRecord();
    // Shows the column's value again, dropping what was typed; after a successful write it shows what was stored.
    void Reset();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void textTyped();

    QPointer<qv::db::TableObject> m_table;
    QString m_column;
    bool m_modified = false;
};
