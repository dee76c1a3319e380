/*
 * Builds and runs the INSERT, UPDATE and DELETE statements for one row of a table. Table and
 * column names come from the definitions and go into the SQL text, while values are bound.
 * placeholderFor() and bindValueFor() work as a pair, one giving the mark and the other the value
 * for it. Errors of the queries run here end in fail(), which throws.
 */
#include "database/RowWriter.h"

#include "database/DataSource.h"
#include "database/ErrorCause.h"
#include "database/Fetch.h"
#include "platform/Errors.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

namespace qv::db::detail {

namespace {

// The cause is worked out once, for both the connection check and the exception. Since this never
// returns, callers go on after it as if the query had succeeded.
[[noreturn]] void fail(const QSqlDatabase& db, const TableDef& table, const QSqlQuery& q)
{
    const DatabaseError::Cause causa = causeOf(q);
    revisaConexion(db, causa, q.lastError().text() + QLatin1Char(' ') + q.lastError().nativeErrorCode());
    throw DatabaseError(
        QStringLiteral("NO SE PUDO GUARDAR EN LA TABLA %1: %2").arg(table.name, q.lastError().text().trimmed()), causa);
}

} // namespace

QString placeholderFor(const ColumnDef& column)
{
    // Amounts are bound as text, so the cast makes them numbers in the database. Where the engine
    // honours the scale, Money keeps four decimals and Decimal none.
    switch (column.type) {
    case ColumnType::Money:
        return QStringLiteral("CAST(? AS NUMERIC(19,4))");
    case ColumnType::Decimal:
        return QStringLiteral("CAST(? AS NUMERIC(18,0))");
    default:
        return QStringLiteral("?");
    }
}

// Callers must deal with a missing value first: here it would turn into 0 or an empty text instead
// of NULL. Whole numbers are bound as int and must fit its range.
QVariant bindValueFor(const ColumnDef& column, const QVariant& stored)
{
    switch (column.type) {
    case ColumnType::AutoId:
    case ColumnType::Integer:
        return static_cast<int>(stored.toLongLong());
    case ColumnType::DateTime:
        return stored.toDateTime();
    default:
        return stored.toString();
    }
}

qint64 insertRow(const QSqlDatabase& db, const TableDef& table, const QList<ColumnValue>& values, bool wantKey)
{
    const Engine engine = engineOf(db);
    QStringList names;
    QStringList marks;
    QVariantList binds;
    for (const ColumnValue& v : values) {
        // Columns without a value are left out, so the database's default applies; the automatic
        // key is the database's to give.
        if (!v.stored.isValid() || v.column.type == ColumnType::AutoId)
            continue;
        names << v.column.name;
        QVariant bind = bindValueFor(v.column, v.stored);
        if (engine == Engine::PostgreSQL && bind.typeId() == QMetaType::QDateTime) {
            // The direct run below binds texts and whole numbers only.
            marks << QStringLiteral("CAST(? AS TIMESTAMP)");
            bind = bind.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        } else {
            marks << placeholderFor(v.column);
        }
        binds << bind;
    }
    // An empty column list needs its own form. With two columns the text reads INSERT INTO t (a,
    // b) VALUES (?, ?), the marks in the same order as binds.
    const QString sql = names.isEmpty()
                            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table.name)
                            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                  .arg(table.name, names.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
    if (engine == Engine::PostgreSQL) {
        // One round trip with its new key, from a plan the connection keeps.
        const QList<ColumnDef> key{{QStringLiteral("id"), ColumnType::Integer}};
        const FetchResult r =
            writeReturning(db, sql + QStringLiteral(" RETURNING id"), binds, &key, table.name, Reuse::KeepPrepared);
        if (r.rows.isEmpty())
            throw DatabaseError(QStringLiteral("NO SE PUDO GUARDAR EN LA TABLA %1").arg(table.name));
        return r.rows[0][0].toLongLong();
    }
    QSqlQuery q(db);
    if (!q.prepare(sql))
        fail(db, table, q);
    for (const QVariant& b : binds)
        q.addBindValue(b);
    if (!q.exec())
        fail(db, table, q);
    // wantKey spares just the extra query below; the PostgreSQL branch returns the key regardless.
    if (!wantKey)
        return 0;
    // The SQLite driver does not report the new key; the connection does.
    QSqlQuery id(db);
    // last_insert_rowid() belongs to the connection, so it must be asked on the same one before
    // another insert.
    if (!id.exec(QStringLiteral("SELECT last_insert_rowid()")) || !id.next())
        fail(db, table, id);
    return id.value(0).toLongLong();
}

void updateRow(const QSqlDatabase& db, const TableDef& table, qint64 id, const QList<ColumnValue>& values)
{
    QStringList sets;
    QVariantList binds;
    for (const ColumnValue& v : values) {
        if (v.column.type == ColumnType::AutoId)
            continue;
        // Unlike in an insert, a missing value must be written out as NULL; leaving the column out
        // would keep its old value.
        if (!v.stored.isValid()) {
            sets << v.column.name + QStringLiteral(" = NULL");
        } else {
            sets << v.column.name + QStringLiteral(" = ") + placeholderFor(v.column);
            binds << bindValueFor(v.column, v.stored);
        }
    }
    if (sets.isEmpty())
        return;
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE id = ?").arg(table.name, sets.join(QLatin1String(", ")))))
        fail(db, table, q);
    for (const QVariant& b : binds)
        q.addBindValue(b);
    // The id's mark stands last in the statement, so it is bound after the values.
    q.addBindValue(static_cast<int>(id));
    if (!q.exec())
        fail(db, table, q);
}

// Success means that the statement ran: deleting an id that is already gone raises no error.
void deleteRow(const QSqlDatabase& db, const TableDef& table, qint64 id)
{
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(table.name)))
        fail(db, table, q);
    q.addBindValue(static_cast<int>(id));
    if (!q.exec())
        fail(db, table, q);
}

} // namespace qv::db::detail
