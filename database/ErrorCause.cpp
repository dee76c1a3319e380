/*
 * Works out why an ODBC statement or connection failed, as one Cause that callers can branch on. A
 * failed query or database is first turned into a Diagnostic, the SQLSTATE and native code of its
 * handle's first record. That is classified with the help of the driver's engine, and what remains
 * unexplained is settled by asking whether the connection is dead. No state is kept between calls.
 */
#include "database/ErrorCause.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlResult>
#include <QVariant>

#include <sql.h>
#include <sqlext.h>

namespace qv::db {

namespace {

// Qt wraps the handle in a QVariant whose data() points to it, hence the dereference. The type
// name is checked first, because reading another type as a handle would give a meaningless
// pointer.
SQLHANDLE handleOf(const QVariant& handle)
{
    if (!handle.isValid() || (qstrcmp(handle.typeName(), "SQLHANDLE") != 0 && qstrcmp(handle.typeName(), "void*") != 0))
        return SQL_NULL_HANDLE;
    return *static_cast<const SQLHANDLE*>(handle.data());
}

Diagnostic firstRecord(SQLSMALLINT type, SQLHANDLE handle, const QSqlError& error)
{
    Diagnostic d;
    // Fallback for when no record can be read. Qt may join several codes with semicolons: "5;1"
    // gives 5, and a text that is no number gives 0.
    d.nativeCode = error.nativeErrorCode().section(QLatin1Char(';'), 0, 0).toInt();
    if (handle == SQL_NULL_HANDLE)
        return d;
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    // The message is not used, so a tiny buffer will do: cutting it short yields
    // SQL_SUCCESS_WITH_INFO, which SQL_SUCCEEDED accepts.
    SQLWCHAR text[2];
    SQLSMALLINT length = 0;
    const SQLRETURN r = SQLGetDiagRecW(type, handle, 1, state, &native, text, 2, &length);
    if (SQL_SUCCEEDED(r)) {
        d.sqlState = QString::fromUtf16(reinterpret_cast<const char16_t*>(state), 5);
        d.nativeCode = int(native);
    }
    return d;
}

std::optional<Engine> engineOfDriver(const QSqlDriver* driver)
{
    const SQLHANDLE hdbc = handleOf(driver ? driver->handle() : QVariant());
    if (hdbc == SQL_NULL_HANDLE)
        return std::nullopt;
    SQLCHAR name[128] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetInfo(hdbc, SQL_DBMS_NAME, name, sizeof name, &length)))
        return std::nullopt;
    // Matched in lower case and as a part of the name, so the driver's exact spelling does not
    // matter.
    const QByteArray dbms = QByteArray(reinterpret_cast<const char*>(name)).toLower();
    if (dbms.contains("sqlite"))
        return Engine::SQLite;
    if (dbms.contains("postgres"))
        return Engine::PostgreSQL;
    return std::nullopt;
}

// SQLite's primary result codes (sqlite3.h).
constexpr int kSqliteBusy = 5;
constexpr int kSqliteLocked = 6;
constexpr int kSqliteReadOnly = 8;
constexpr int kSqliteFull = 13;
constexpr int kSqliteConstraint = 19;

// psqlodbc's code for a server it could not reach at all; it comes with no record left to read.
constexpr int kPsqlServerNotReached = 101;

Cause causeOfOn(const QSqlDriver* driver, const Diagnostic& d);

} // namespace

// SQLSTATE is tried first and needs no engine. Native codes mean different things in each engine,
// so they count only when the engine is known.
Cause causeOf(std::optional<Engine> engine, const Diagnostic& d)
{
    const QString& s = d.sqlState;
    // Connection exceptions, and a server shutting down or refusing connections while it starts.
    if (s.startsWith(QLatin1String("08")) || s == QLatin1String("57P01") || s == QLatin1String("57P02") ||
        s == QLatin1String("57P03"))
        return Cause::ConnectionLost;
    // Lock not available (lock_timeout), deadlock, and ODBC's own statement time-out.
    if (s == QLatin1String("55P03") || s == QLatin1String("40P01") || s == QLatin1String("HYT00"))
        return Cause::LockTimeout;
    if (s.startsWith(QLatin1String("23")))
        return Cause::Constraint;
    if (s == QLatin1String("25006"))
        return Cause::ReadOnly;
    if (s == QLatin1String("53100"))
        return Cause::DiskFull;
    if (engine == Engine::SQLite) {
        // For example 2067 & 0xff is 19, a constraint.
        switch (d.nativeCode & 0xff) { // extended result codes carry the primary one in their low byte
        case kSqliteBusy:
        case kSqliteLocked:
            return Cause::LockTimeout;
        case kSqliteReadOnly:
            return Cause::ReadOnly;
        case kSqliteFull:
            return Cause::DiskFull;
        case kSqliteConstraint:
            return Cause::Constraint;
        default:
            break;
        }
    }
    // Required to have no SQLSTATE, so that a record which was read is never overruled by this
    // code.
    if (engine == Engine::PostgreSQL && s.isEmpty() && d.nativeCode == kPsqlServerNotReached)
        return Cause::ConnectionLost;
    return Cause::Other;
}

namespace {

Cause causeOfOn(const QSqlDriver* driver, const Diagnostic& d)
{
    const Cause cause = causeOf(engineOfDriver(driver), d);
    if (cause != Cause::Other)
        return cause;
    const SQLHANDLE hdbc = handleOf(driver ? driver->handle() : QVariant());
    // Starts as not dead, so a failed call leaves the cause at Other.
    SQLUINTEGER dead = SQL_CD_FALSE;
    if (hdbc != SQL_NULL_HANDLE &&
        SQL_SUCCEEDED(SQLGetConnectAttr(hdbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) && dead == SQL_CD_TRUE)
        return Cause::ConnectionLost;
    return cause;
}

} // namespace

std::optional<Engine> engineIfKnown(const QSqlDatabase& db)
{
    return engineOfDriver(db.driver());
}

Diagnostic diagnosticOf(const QSqlQuery& failed)
{
    const QSqlResult* result = failed.result();
    return firstRecord(SQL_HANDLE_STMT, handleOf(result ? result->handle() : QVariant()), failed.lastError());
}

Diagnostic diagnosticOf(const QSqlDatabase& failed)
{
    // Reads the connection's own records, not those of a statement.
    return firstRecord(SQL_HANDLE_DBC, handleOf(failed.driver() ? failed.driver()->handle() : QVariant()),
                       failed.lastError());
}

Cause causeOf(const QSqlQuery& failed)
{
    // Read before anything else touches the connection: asking its engine is a call of its own.
    const Diagnostic d = diagnosticOf(failed);
    return causeOfOn(failed.driver(), d);
}

Cause causeOf(const QSqlDatabase& failed)
{
    // The order is essential here: the engine is asked on this same connection handle, and that
    // ODBC call would replace the records of the failure.
    const Diagnostic d = diagnosticOf(failed);
    return causeOfOn(failed.driver(), d);
}

// For a diagnostic taken earlier, when the handle's records may already be gone.
Cause causeOf(const QSqlDatabase& db, const Diagnostic& diagnostic)
{
    return causeOfOn(db.driver(), diagnostic);
}

const char* causeName(Cause cause)
{
    switch (cause) {
    case Cause::ConnectionLost:
        return "connection lost";
    case Cause::LockTimeout:
        return "lock time-out";
    case Cause::Constraint:
        return "constraint";
    case Cause::ReadOnly:
        return "read-only";
    case Cause::DiskFull:
        return "disk full";
    // Leaves the switch to share the final return with values outside the enumeration, so the
    // result is never null.
    case Cause::Other:
        break;
    }
    return "other";
}

} // namespace qv::db
