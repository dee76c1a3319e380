#pragma once
// Internal: runs one SELECT on a connection and reads all its rows in blocks (ODBC row arrays), far faster than
// fetching value by value. Columns are described from the catalogue by name, else from the driver's SQL type.

#include "database/Schema.h"

#include <QList>
#include <QSqlDatabase>
#include <QVariantList>
#include <QVector>

namespace qv::db::detail {

struct FetchResult
{
    QList<ColumnDef> columns;
    QVector<QVector<QVariant>> rows; // stored form (Values.h)
};

// KeepPrepared, for a statement run again and again: it is prepared once per connection and run from its plan
// afterwards. Only statements of a fixed text (values bound): texts kept stay until the connection closes.
enum class Reuse { Once, KeepPrepared };

// binds are bound in order: texts as texts, anything else as a 32-bit integer. `columns`, when given, fixes the
// columns' types by position. `source` names what is read in the error message ("LA TABLA Empleados").
// Throws DatabaseError.
FetchResult fetchAll(const QSqlDatabase& db, const QString& sql, const QVariantList& binds = {},
                     const QList<ColumnDef>* columns = nullptr, const QString& source = QStringLiteral("LA CONSULTA"),
                     Reuse reuse = Reuse::Once);

// Runs a statement that writes and returns rows (INSERT ... RETURNING) only once: never again on another connection,
// which would be outside the caller's transaction. Errors say "NO SE PUDO GUARDAR EN LA TABLA <table>: ...".
FetchResult writeReturning(const QSqlDatabase& db, const QString& sql, const QVariantList& binds,
                           const QList<ColumnDef>* columns, const QString& table, Reuse reuse = Reuse::Once);

// Frees the statements kept for db; called before its connection closes.
void forgetPrepared(const QSqlDatabase& db);

} // namespace qv::db::detail
