#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

namespace qv {

// One field as a report sees it.
struct ReportField
{
    QString name;
    QMetaType::Type type = QMetaType::QString;
    QString displayLabel;
};

// What the report engine needs of a dataset. The windows' query objects are adapted to it; the engine reads rows
// by index and never moves the current row, so a run leaves the list where its user left it.
class ReportDataset
{
public:
    virtual ~ReportDataset() = default;

    virtual QList<ReportField> fields() const = 0;
    virtual bool isOpen() const = 0;
    virtual void open() = 0;
    virtual void close() = 0;
    virtual int rowCount() const = 0;
    // -1 when there is no row.
    virtual int currentRow() const = 0;
    virtual void setCurrentRow(int row) = 0;
    // The text a list shows for the field, with its display format (",#.00": 1234.5 gives 1.234,50).
    virtual QString displayText(int row, int field) const = 0;
    // The stored value: amounts as plain texts or numbers, dates as QDate/QDateTime.
    virtual QVariant value(int row, int field) const = 0;
};

} // namespace qv
