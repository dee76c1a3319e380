#pragma once
// Internal: runs one SELECT on a connection and reads all its rows in blocks (ODBC row arrays), far faster than
// fetching value by value. Columns are described from the catalogue by name, else from the driver's SQL type.

#include "database/Schema.h"

#include <QList>
#include <QSqlDatabase>
#include <QVector>

namespace qv::db::detail {

struct FetchResult
{
    QList<ColumnDef> columns;
    QVector<QVector<QVariant>> rows; // stored form (Values.h)
};

// intBinds are bound in order as 32-bit integers. `columns`, when given, fixes the columns' types by position.
// Throws DatabaseError.
FetchResult fetchAll(const QSqlDatabase& db, const QString& sql, const QList<qint64>& intBinds = {},
                     const QList<ColumnDef>* columns = nullptr);

} // namespace qv::db::detail
