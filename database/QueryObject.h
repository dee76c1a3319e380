#pragma once
// A query object: one SQL statement, run when the object opens, kept as a static snapshot sorted on the client
// by its index field(s).
//
//   qv::db::QueryObject list(qv::db::statements::settlements(), "id");
//   qv::db::QueryObject links(qv::db::statements::links(), "liquidacion");
//   links.setMaster(&list, "id", "liquidacion");   // links holds only the rows of list's current id
//   list.Open(); links.Open();
//   list.setFilter("Periodo", typed);            // rows whose Periodo contains the typed text; moves to First
//   list.clearFilter();
//
// The filter is applied on the client: the typed text is compared as plain characters (quotes and % included),
// ignoring letter case, and never becomes part of any SQL. A detail object re-reads only its master's rows at
// every move of the master (one indexed query), so its cost does not grow with the size of the table.
//
// setUpdateTable("Empleados") lets the grids edit, append and delete rows of a one-table statement; each change
// is written to the data source at once (see QueryModel).

#include "database/Dataset.h"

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
    int currentRow() const { return m_eof && m_order.isEmpty() ? -1 : (m_order.isEmpty() ? -1 : m_pos); }
    void setCurrentRow(int row);
    QVariant valueAt(int row, int column) const;

    void setFilter(const QString& column, const QString& text);
    void clearFilter();
    bool Filtered() const { return m_filterColumn >= 0 || !m_filterName.isEmpty(); }

    void setMaster(QueryObject* master, const QString& masterField, const QString& detailField);

    // Writing through the grid (one-table statements only; the table's key must be among the columns).
    void setUpdateTable(const QString& table);
    bool isWritable() const { return !m_updateTable.isEmpty(); }
    void writeValue(int row, int column, const QVariant& value); // converts and writes at once; throws
    int appendRow();                                             // writes a new empty row, returns its row
    void deleteRow(int row);

protected:
    void doOpen() override;
    void doClose() override;

private:
    void run();
    void rebuildOrder();
    void masterMoved();
    int keyColumn() const;

    QString m_statement;
    QStringList m_indexFields;
    QString m_dsn;
    QVector<QVector<QVariant>> m_rows;
    QVector<int> m_order; // visible rows, sorted and filtered
    int m_pos = -1;
    QString m_filterName;
    int m_filterColumn = -1;
    QString m_filterText;
    QPointer<QueryObject> m_master;
    QString m_masterField;
    QString m_detailField;
    QMetaObject::Connection m_masterConnection;
    QString m_updateTable;
};

} // namespace qv::db
