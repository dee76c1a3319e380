#pragma once
// Internal: writes one row of a table with values already in their stored form. Used by the table and query
// objects; values travel as bound parameters only, never inside the SQL text.

#include "database/Schema.h"

#include <QList>
#include <QSqlDatabase>
#include <QVariant>

namespace qv::db::detail {

struct ColumnValue
{
    ColumnDef column;
    QVariant stored; // invalid: no value
};

// Inserts a row (columns without a value are left out, so the key is numbered by the data source) and returns
// the new key, or 0 where `wantKey` is false and the engine would need another statement for it. Throws
// DatabaseError.
qint64 insertRow(const QSqlDatabase& db, const TableDef& table, const QList<ColumnValue>& values, bool wantKey = true);
void updateRow(const QSqlDatabase& db, const TableDef& table, qint64 id, const QList<ColumnValue>& values);
void deleteRow(const QSqlDatabase& db, const TableDef& table, qint64 id);

// "column = ?" placeholder text with the cast a decimal text needs on every engine.
QString placeholderFor(const ColumnDef& column);
// The value to bind for a stored value.
QVariant bindValueFor(const ColumnDef& column, const QVariant& stored);

} // namespace qv::db::detail
