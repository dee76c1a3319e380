#pragma once
// A query object: one SQL statement, run when the object opens, seen as a static snapshot sorted by its index
// field(s).
//
//   qv::db::QueryObject list(qv::db::statements::settlements(), "id");
//   qv::db::QueryObject links(qv::db::statements::links(), "liquidacion");
//   links.setMaster(&list, "id", "liquidacion");   // links holds only the rows of list's current id
//   list.Open(); links.Open();
//   list.setFilter("Periodo", typed);            // rows whose Periodo contains the typed text; moves to First
//   list.clearFilter();
//
// The filter keeps the rows whose column contains the typed text as plain characters (quotes and % included),
// ignoring letter case; the text is only ever a bound parameter, never part of the SQL. A detail object re-reads
// only its master's rows at every move of the master (one indexed query), so its cost does not grow with the size
// of the table.
//
// A statement with an "id" column, sorted by id or not at all, filtered (if at all) on a text column and without a
// master is read in windows: opening reads the first window only, and the rows around whatever is asked for are
// read as the grid scrolls, so the cost follows the screen, not the table. The rows are counted only when something
// needs their number (RecordCount, Last, an append) or when the reading reaches their end; until then the grids
// grow as they scroll (knownRows, allRowsKnown). Rows stored by others after opening stay out of sight until
// Refresh, as with a snapshot (WindowedReader.h). Any other statement is read whole. The filter's SQL is in
// ContainsFilter.h.
//
// setUpdateTable("Empleados") lets the grids edit, append and delete rows of a one-table statement; each change
// is written to the data source at once (see QueryModel).

#include "database/Dataset.h"
#include "database/WindowedReader.h"

#include <QPointer>
#include <QVector>

namespace qv::db {

class QueryObject : public Dataset
{
    Q_OBJECT
public:
    explicit QueryObject(const QString& statement, const QString& indexFieldNames = {},
                         const QString& dsn = kDataSourceName, QObject* parent = nullptr);
    ~QueryObject() override;

    QString statement() const { return m_statement; }
    void setStatement(const QString& statement); // closes the object

    void Refresh() override; // runs the statement again, staying on the same row (by id when there is one)
    void First() override;
    void Next() override;
    void Last() override;
    int RecordCount() const override;
    bool HasCurrentRow() const override;
    QVariant currentValue(int column) const override;

    // Rows as the grid sees them (filtered and sorted); -1 when there is no current row.
    int currentRow() const;
    void setCurrentRow(int row);
    QVariant valueAt(int row, int column) const;

    void setFilter(const QString& column, const QString& text);
    void clearFilter();
    // From the next setFilter on, the accented letters of Latin-1 find their plain ones and back (foldAccents in
    // ContainsFilter.h), letter case ignored as ever.
    void setFilterIgnoresAccents(bool ignore) { m_ignoreAccents = ignore; }
    bool Filtered() const { return m_filterColumn >= 0 || !m_filterName.isEmpty(); }

    void setMaster(QueryObject* master, const QString& masterField, const QString& detailField);

    // The row (as the grid sees it) of the row with this id, or -1 when it is not among them. Does not move.
    int rowOfKey(qint64 id) const;
    bool readsInWindows() const { return m_windowed; }
    // The highest key among the rows read in windows, as it stood when they were last read from the start.
    qint64 highestKey() const { return m_reader.highestKey(); }
    // Rows known to exist without counting them all (RecordCount once they are counted), and whether that is all.
    int knownRows() const;
    bool allRowsKnown() const { return !m_active || !m_windowed || m_reader.counted(); }
    void readFurther(); // reads the next window after the known rows
    // Counts up to `atMost` more of the rows; true once all are counted. Without a number, the step is sized by
    // the time the steps before took, so that each takes about a millisecond whatever the table and the engine.
    bool countSomeRows(int atMost = 0);
    // Rows read when the rows start again (open, filter, refresh): what the first screen shows. Later reads are
    // whole windows.
    void setFirstWindow(int rows);

    // Writing through the grid (one-table statements only; the table's key must be among the columns).
    void setUpdateTable(const QString& table);
    bool isWritable() const { return !m_updateTable.isEmpty(); }
    void writeValue(int row, int column, const QVariant& value); // converts and writes at once; throws
    int appendRow();                                             // writes a new empty row, returns its row
    void deleteRow(int row);

signals:
    // The rows were counted (knownRows may have grown); grids catch up.
    void rowsKnown();

protected:
    void doOpen() override;
    void doClose() override;

private:
    using Row = QVector<QVariant>;
    void run();
    void rebuildOrder();
    void masterMoved();
    int keyColumn() const;
    void refilter();

    // The rows as the grid sees them; reads the window around the row when the rows are read in windows.
    const Row* rowAt(int row) const;
    Row* mutableRowAt(int row);
    bool canWindow() const;
    bool rowExists(int row) const;
    int rowCountNow() const;

    QString m_statement;
    QStringList m_indexFields;
    QString m_dsn;
    QVector<QVector<QVariant>> m_rows;
    QVector<int> m_order; // visible rows, sorted and filtered
    int m_pos = -1;
    QString m_filterName;
    int m_filterColumn = -1;
    QString m_filterText;
    bool m_ignoreAccents = false;
    QPointer<QueryObject> m_master;
    QString m_masterField;
    QString m_detailField;
    QMetaObject::Connection m_masterConnection;
    QString m_updateTable;

    bool m_windowed = false;
    QString m_base;               // the statement without its closing ORDER BY
    QList<ColumnDef> m_described; // the statement's columns, read once
    WindowedReader m_reader;      // the rows when they are read in windows
};

} // namespace qv::db
