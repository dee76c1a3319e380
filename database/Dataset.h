#pragma once
// What table objects and query objects have in common: the columns, a current row, navigation and fields.
//
//   obj.Open();                                  // or obj.setActive(true)
//   for (obj.First(); !obj.Eof(); obj.Next())
//       QString name = obj.FieldByName("nombre").AsString();   // letter case ignored; unknown name throws
//
// Eof() is true after Next() has passed the last row, or at once when there are no rows. With no current row a
// read gives empty text, zero or an invalid date. Signals: currentChanged() whenever the current row moves or its
// values change, rowsChanged() when the rows are (re)read, filtered or written; data-aware boxes listen to both.

#include "database/Schema.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>

namespace qv::db {

class Dataset;

// One column of a dataset's current row. A light handle: valid while its dataset lives.
class Field
{
public:
    Field(Dataset* dataset, int column)
        : m_dataset(dataset)
        , m_column(column)
    {}
    QString FieldName() const;
    const ColumnDef& Def() const;
    bool IsNull() const;
    QVariant Value() const;   // stored form (see Values.h)
    QString AsString() const; // plain form: "9,07", "8", "1234,5"; dates dd/MM/yyyy[ hh:mm:ss]
    int AsInteger() const;    // throws ConversionError when the value is not a whole number
    QDateTime AsDateTime() const;
    QString DisplayText() const; // ",#.00" for money, the date form for dates
    // Writes a text into the row being edited (Edit() first); converted at once, throws on a bad value.
    void setAsString(const QString& text);

private:
    Dataset* m_dataset;
    int m_column;
};

class Dataset : public QObject
{
    Q_OBJECT
public:
    explicit Dataset(QObject* parent = nullptr);
    ~Dataset() override;

    bool Active() const { return m_active; }
    void setActive(bool active);
    void Open() { setActive(true); }
    void Close() { setActive(false); }

    virtual void Refresh() = 0;
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual void Last() = 0;
    bool Eof() const { return m_eof; }
    virtual int RecordCount() const = 0;
    // True when there is a row under the cursor (false on an empty or closed object).
    virtual bool HasCurrentRow() const = 0;

    int FieldCount() const { return static_cast<int>(m_columns.size()); }
    const ColumnDef& columnDef(int column) const { return m_columns.at(column); }
    int columnIndex(const QString& name) const; // letter case ignored; -1 when missing
    Field FieldByName(const QString& name);     // throws DatabaseError for an unknown name
    Field FieldAt(int column) { return Field(this, column); }

    // The stored value of the current row (invalid without a current row).
    virtual QVariant currentValue(int column) const = 0;
    virtual void setCurrentValue(int column, const QVariant& stored);

signals:
    void currentChanged();
    void rowsChanged();

protected:
    virtual void doOpen() = 0;
    virtual void doClose() = 0;
    void requireActive() const;

    QList<ColumnDef> m_columns;
    bool m_active = false;
    bool m_eof = true;
    QString m_objectLabel; // names the object in error messages
};

} // namespace qv::db
