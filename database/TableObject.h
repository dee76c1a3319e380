#pragma once
// A table object: one table of the data source, walked row by row in ascending id order, with cached updates.
//
//   qv::db::TableObject liq("liquidaciones");            // optional column subset: {"id", "RazonSocial", ...}
//   liq.Open();
//   liq.AppendRecord({"", "2012-04", "9,07", ...});      // by column position; "" leaves a column without value
//   liq.ApplyUpdates();                                   // writes now; the row gets its id
//   liq.Close(); liq.Open(); liq.Last();                  // the row added last
//
//   emp.Edit();                                           // on an empty table: a new row instead
//   emp.FieldByName("nombre").setAsString("PEREZ, ANA");
//   emp.ApplyUpdates();
//
// Values are converted by the column's type (Values.h): amounts with the decimal comma and no thousands separator,
// whole numbers, dates as QDateTime, texts cut to the column's width. A value that cannot be converted throws
// qv::ConversionError and nothing is added. ApplyUpdates writes every pending change; when a write fails the
// pending changes are discarded (so the next write starts clean) and qv::DatabaseError is thrown.
//
// The object reads rows in blocks as it moves, so a move costs the same whatever the size of the table. Like any
// table object it sees rows added through other objects only after Refresh or reopening.

#include "database/Dataset.h"

#include <QStringList>
#include <QVariantList>
#include <QVector>

namespace qv::db {

class TableObject : public Dataset
{
    Q_OBJECT
public:
    enum class State { Browse, Edit, Insert };

    explicit TableObject(const QString& tableName, const QStringList& columns = {},
                         const QString& dsn = kDataSourceName, QObject* parent = nullptr);
    ~TableObject() override;

    const TableDef& table() const { return m_table; }
    State state() const { return m_state; }

    void Refresh() override; // re-reads, staying on the same row
    // Rows stored through others since opening become reachable by moves and look-ups; nothing is read again and
    // the cursor stays where it is (one small query, where Refresh re-reads the current block).
    void SeeRowsStoredSince();
    // The same when the caller has just read the table's highest id itself.
    void SeeRowsStoredUpTo(qint64 id);
    void First() override;
    void Next() override;
    void Last() override;
    int RecordCount() const override;
    bool HasCurrentRow() const override;
    QVariant currentValue(int column) const override;
    void setCurrentValue(int column, const QVariant& stored) override;

    void AppendRecord(const QVariantList& values);
    // Converts and writes one new row at once, as AppendRecord + ApplyUpdates would, without reading it back:
    // returns its id and leaves the cursor and any pending changes where they were. Throws like them.
    qint64 InsertRecord(const QVariantList& values);
    // The same when the new id is not wanted: one statement less on SQLite.
    void WriteRecord(const QVariantList& values);
    void Edit();
    void Post();   // ends the edit or new row, keeping it among the pending changes
    void Cancel(); // drops the edit or new row under way
    void ApplyUpdates();
    bool HasPendingChanges() const;

    // Moves to the first row (in id order) whose text column equals `text` exactly, as a walk from First would;
    // when there is none, ends like the walk: on the last row with Eof() true. Costs one indexed look-up.
    bool LocateExact(const QString& column, const QString& text);
    // Moves to the row with this key. False when there is none (the cursor then stands where the key would be).
    bool LocateKey(qint64 id);

protected:
    void doOpen() override;
    void doClose() override;

private:
    using Row = QVector<QVariant>;
    struct PendingEdit
    {
        qint64 id;
        Row values;
        QList<int> changed;
    };

    QList<Row> fetch(const QString& where, const QVariantList& binds, bool descending, int limit) const;
    void seek(qint64 id);
    void readCap();
    qint64 insertNow(const QVariantList& values, bool wantKey);
    qint64 currentStoredId() const;
    void overlayEdits(QList<Row>& rows) const;
    void changed();

    TableDef m_table;
    QString m_dsn;
    int m_idColumn = 0;
    qint64 m_cap = 0; // highest id this object sees (rows added through others appear after Refresh)
    QList<Row> m_buffer;
    int m_bufferPos = -1;
    QList<Row> m_inserts;
    int m_insertPos = -1; // >= 0 when the cursor is on a new row not yet written
    QList<PendingEdit> m_edits;
    State m_state = State::Browse;
    Row m_editBackup;
    QList<int> m_editChanged;
};

} // namespace qv::db
