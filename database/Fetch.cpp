/*
 * Runs SQL directly on the ODBC handle under a Qt connection, fetching rows in blocks into
 * per-column buffers and copying them out as QVariant rows. fetchAll and writeReturning both go
 * through fetchOnce, which takes or allocates a statement, binds the values, executes, describes
 * and binds the result columns, then fetches to the end. A Statement object owns the handle during
 * the run; its check turns a failed call into a DatabaseError, and its destructor frees the handle
 * or leaves it ready for reuse. Kept statements sit in a per-thread table by connection name and
 * SQL text.
 */
#include "database/Fetch.h"

#include "database/DataSource.h"
#include "database/ErrorCause.h"
#include "database/Values.h"
#include "platform/Errors.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QSqlDriver>
#include <QVariant>
#include <memory>
#include <vector>

#include <sql.h>
#include <sqlext.h>

namespace qv::db::detail {

namespace {

// Buffer memory grows with this for every column: a text column at the kMaxChars cap takes 8193 *
// 2 * 128 bytes, about 2 MB.
constexpr SQLULEN kRowsPerBlock = 128;
constexpr SQLULEN kMaxChars = 8192;
constexpr qsizetype kKeptPerConnection = 64;

// Qt hands the connection handle over inside a QVariant whose data() points at it; the copy
// returned is good only while this connection stays open.
SQLHDBC connectionHandle(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid())
        throw DatabaseError(QStringLiteral("EL ORIGEN DE DATOS NO ESTÁ ABIERTO"));
    return *static_cast<const SQLHDBC*>(handle.data());
}

// The records' texts, and the first record's SQLSTATE and native code into first.
QString diagnostics(SQLSMALLINT type, SQLHANDLE handle, Diagnostic* first)
{
    QString out;
    SQLWCHAR state[6];
    SQLWCHAR text[1024];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    for (SQLSMALLINT i = 1; SQLGetDiagRecW(type, handle, i, state, &native, text, 1024, &length) == SQL_SUCCESS; ++i) {
        if (!out.isEmpty())
            out += QLatin1Char(' ');
        out += QString::fromUtf16(reinterpret_cast<const char16_t*>(text), std::min<int>(length, 1023));
        const QString sqlState = QString::fromUtf16(reinterpret_cast<const char16_t*>(state), 5);
        if (i == 1)
            *first = Diagnostic{sqlState, int(native)};
        // SQLSTATE class 08 is a connection failure; its state is added to the text, so 08S01
        // leaves a trailing [08S01].
        if (sqlState.startsWith(QLatin1String("08")))
            out += QStringLiteral(" [%1]").arg(sqlState);
    }
    return out;
}

// Statements run again and again (the save's numbering and insert, the look-ups and first windows of the windows)
// keep their prepared plan for the life of the connection: the engine parses and plans them once, not at every run.
// A kept SQLite statement holds no lock between runs: closing its cursor resets it.
struct Preparada
{
    // Compared with the current handle before reuse, so that a statement prepared before the
    // connection was reopened under the same name is not run.
    SQLHDBC connection = SQL_NULL_HDBC;
    SQLHSTMT handle = SQL_NULL_HSTMT;
};

QHash<QString, QHash<QString, Preparada>>& preparadas()
{
    // One table per thread, so access needs no lock; Qt ties a connection to one thread as well.
    thread_local QHash<QString, QHash<QString, Preparada>> porConexion;
    return porConexion;
}

// A connection still open when the application ends is closed by Qt afterwards, and the SQLite driver refuses to
// close one whose statements are not freed: they are freed as the application object goes.
void liberaAlSalir()
{
    static bool hecho = false;
    if (hecho || !QCoreApplication::instance())
        return;
    hecho = true;
    qAddPostRoutine([] {
        // A copy of the names, because forgetPrepared takes entries out of the table while the
        // loop runs. Passing false to database() keeps it from reopening a closed connection just
        // to free statements.
        const QStringList nombres = preparadas().keys();
        for (const QString& nombre : nombres) {
            if (QSqlDatabase::contains(nombre))
                forgetPrepared(QSqlDatabase::database(nombre, false));
        }
        preparadas().clear();
    });
}

// fetchOnce fills in source, db and writes before the first check, which needs them to classify
// the failure and word the message.
struct Statement
{
    SQLHSTMT handle = SQL_NULL_HSTMT;
    QString source;
    QSqlDatabase db;
    bool writes = false;
    QString kept; // the text it is kept under, when it is kept
    ~Statement()
    {
        if (handle == SQL_NULL_HSTMT)
            return;
        SQLFreeStmt(handle, SQL_CLOSE);
        if (!kept.isEmpty()) {
            // Kept for the next run; nothing may point at this run's buffers.
            SQLFreeStmt(handle, SQL_UNBIND);
            SQLFreeStmt(handle, SQL_RESET_PARAMS);
            // This pointer is a statement attribute, not a column binding, so SQL_UNBIND leaves it
            // set; it aims at the fetched counter local to fetchOnce, which is gone by the next
            // run.
            SQLSetStmtAttr(handle, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
            return;
        }
        SQLFreeHandle(SQL_HANDLE_STMT, handle);
    }
    void check(SQLRETURN r, const char* step)
    {
        if (SQL_SUCCEEDED(r))
            return;
        Diagnostic first;
        // The records are read before anything else is done, since the next call on the handle
        // discards them.
        const QString texto = diagnostics(SQL_HANDLE_STMT, handle, &first);
        const Cause causa = causeOf(db, first);
        if (!kept.isEmpty()) {
            // After a failure it is prepared afresh next time.
            preparadas()[db.connectionName()].remove(kept);
            // With kept empty the destructor frees the handle instead of leaving it for a later
            // run.
            kept.clear();
        }
        revisaConexion(db, causa, texto);
        if (writes)
            throw DatabaseError(QStringLiteral("NO SE PUDO GUARDAR EN %1: %2").arg(source, texto), causa);
        throw DatabaseError(QStringLiteral("NO SE PUEDE LEER %1 (%2): %3").arg(source, QLatin1String(step), texto),
                            causa);
    }
};

// The last resort for a column that neither the caller nor the catalogue types. Floating types
// count as Money too, so they follow the same path as decimals: doubles on SQLite, text elsewhere.
ColumnType typeOfSql(SQLSMALLINT sqlType)
{
    switch (sqlType) {
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_TINYINT:
    case SQL_BIGINT:
    case SQL_BIT:
        return ColumnType::Integer;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
    case SQL_DOUBLE:
    case SQL_FLOAT:
    case SQL_REAL:
        return ColumnType::Money;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TIMESTAMP:
    case SQL_DATE:
        return ColumnType::DateTime;
    default:
        return ColumnType::Text;
    }
}

// The layout of a column's buffer, chosen when the column is bound and used again to decode each
// cell. It must agree with the C type given to SQLBindCol, because the cells are read by
// reinterpret_cast.
enum class Kind { Text, Integer, Double, Timestamp };

} // namespace

namespace {

FetchResult fetchOnce(const QSqlDatabase& db, const QString& sql, const QVariantList& binds,
                      const QList<ColumnDef>* columns, const QString& source, bool writes = false, bool keep = false)
{
    // SQLite keeps amounts as binary floating point: reading them as doubles skips its text formatting. Other
    // engines hold exact decimals, read as text.
    const bool doubles = engineOf(db) == Engine::SQLite;
    FetchResult result;
    Statement st;
    st.source = source;
    st.db = db;
    st.writes = writes;
    const SQLHDBC connection = connectionHandle(db);
    bool prepared = false;
    if (keep) {
        auto& deLaConexion = preparadas()[db.connectionName()];
        const auto found = deLaConexion.constFind(sql);
        // An entry whose connection differs belongs to an earlier connection of the same name; it
        // is dropped without being freed, as its handle went with that connection.
        if (found != deLaConexion.cend() && found->connection == connection) {
            st.handle = found->handle;
            prepared = true;
        } else {
            deLaConexion.remove(sql);
            if (deLaConexion.size() >= kKeptPerConnection) {
                // Only fixed texts are kept, so this is not reached in use; it bounds a misuse all the same.
                for (const Preparada& p : std::as_const(deLaConexion)) {
                    if (p.connection == connection)
                        SQLFreeHandle(SQL_HANDLE_STMT, p.handle);
                }
                deLaConexion.clear();
            }
        }
        st.kept = sql;
    }
    // check cannot be used here: it reads the diagnostics from the statement handle, and there is
    // none.
    if (st.handle == SQL_NULL_HSTMT && !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection, &st.handle))) {
        st.kept.clear();
        throw DatabaseError(writes ? QStringLiteral("NO SE PUDO GUARDAR EN %1").arg(source)
                                   : QStringLiteral("NO SE PUEDE LEER %1").arg(source));
    }
    SQLULEN fetched = 0;
    st.check(SQLSetStmtAttr(st.handle, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kRowsPerBlock), 0),
             "rows");
    // The driver writes here how many rows each block holds: 300 rows arrive as 128, 128 and 44. A
    // kept statement needs it set at every run, since the destructor clears it.
    st.check(SQLSetStmtAttr(st.handle, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), "rows");

    // The bound values must stay where they are until the statement has run: sized once, never grown.
    std::vector<SQLINTEGER> integers(binds.size());
    std::vector<std::u16string> texts(binds.size());
    std::vector<SQLLEN> lengths(binds.size());
    for (qsizetype i = 0; i < binds.size(); ++i) {
        const SQLUSMALLINT number = SQLUSMALLINT(i + 1);
        if (binds[i].typeId() == QMetaType::QString) {
            texts[i] = binds[i].toString().toStdU16String();
            // Lengths are in bytes without the terminator: a text of 7 characters gives 14. The
            // column size below is in characters, and is held at 1 or more so that an empty text
            // does not declare a size of 0.
            lengths[i] = SQLLEN(texts[i].size() * sizeof(SQLWCHAR));
            st.check(SQLBindParameter(st.handle, number, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                                      std::max<SQLULEN>(1, texts[i].size()), 0, texts[i].data(), lengths[i],
                                      &lengths[i]),
                     "bind");
        } else {
            // No value is sent as NULL: without an indicator the integer always counts as present,
            // so an invalid variant goes as 0, and a null QString goes as an empty text above.
            integers[i] = SQLINTEGER(binds[i].toLongLong());
            st.check(SQLBindParameter(st.handle, number, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &integers[i],
                                      0, nullptr),
                     "bind");
        }
    }
    if (!st.kept.isEmpty()) {
        if (!prepared) {
            std::u16string text = sql.toStdU16String();
            st.check(SQLPrepareW(st.handle, reinterpret_cast<SQLWCHAR*>(text.data()), SQL_NTS), "prepare");
            // Stored only once the prepare has succeeded. From here the table and st share the
            // handle, and a later failure makes check remove the entry before st frees it.
            preparadas()[db.connectionName()].insert(sql, Preparada{connection, st.handle});
            liberaAlSalir();
        }
        st.check(SQLExecute(st.handle), "exec");
    } else {
        std::u16string text = sql.toStdU16String();
        st.check(SQLExecDirectW(st.handle, reinterpret_cast<SQLWCHAR*>(text.data()), SQL_NTS), "exec");
    }

    SQLSMALLINT count = 0;
    st.check(SQLNumResultCols(st.handle, &count), "columns");
    std::vector<SQLULEN> widths(count); // characters, for texts
    std::vector<Kind> kinds(count);
    std::vector<std::unique_ptr<char[]>> buffers(count);
    std::vector<size_t> elementSize(count);
    std::vector<std::unique_ptr<SQLLEN[]>> indicators(count);
    for (SQLSMALLINT c = 0; c < count; ++c) {
        SQLWCHAR name[256];
        SQLSMALLINT nameLength = 0, sqlType = 0, scale = 0, nullable = 0;
        SQLULEN size = 0;
        st.check(
            SQLDescribeColW(st.handle, SQLUSMALLINT(c + 1), name, 256, &nameLength, &sqlType, &size, &scale, &nullable),
            "describe");
        ColumnDef def;
        const QString columnName =
            QString::fromUtf16(reinterpret_cast<const char16_t*>(name), std::min<int>(nameLength, 255));
        // The caller's definition by position wins, then the catalogue's by name, then the
        // driver's SQL type.
        if (columns && c < columns->size()) {
            def = columns->at(c);
        } else if (findColumnType(columnName, &def)) {
            def.name = columnName;
        } else {
            def = ColumnDef{columnName, typeOfSql(sqlType), 0};
        }
        result.columns << def;
        SQLSMALLINT cType = SQL_C_WCHAR;
        switch (def.type) {
        case ColumnType::AutoId:
        case ColumnType::Integer:
            kinds[c] = Kind::Integer;
            cType = SQL_C_SBIGINT;
            elementSize[c] = sizeof(SQLBIGINT);
            break;
        case ColumnType::DateTime:
            kinds[c] = Kind::Timestamp;
            cType = SQL_C_TYPE_TIMESTAMP;
            elementSize[c] = sizeof(SQL_TIMESTAMP_STRUCT);
            break;
        case ColumnType::Money:
        case ColumnType::Decimal:
            if (doubles) {
                kinds[c] = Kind::Double;
                cType = SQL_C_DOUBLE;
                elementSize[c] = sizeof(SQLDOUBLE);
                break;
            }
            [[fallthrough]];
        case ColumnType::Text: {
            kinds[c] = Kind::Text;
            // Numbers print in well under 64 characters; texts take their declared width.
            SQLULEN chars = (def.type == ColumnType::Text) ? size : 64;
            // A width of 0 means the driver gave none. A column of 20 characters gets 21 places,
            // 42 bytes, the extra one for the terminator ODBC writes; one declared as 10000 is
            // held to 8192.
            if (chars == 0 || chars > kMaxChars)
                chars = kMaxChars;
            widths[c] = chars + 1;
            elementSize[c] = widths[c] * sizeof(SQLWCHAR);
            break;
        }
        }
        // Columns are bound one by one as arrays, so the cell of row r starts at r * elementSize,
        // and elementSize is also the length told to SQLBindCol.
        buffers[c].reset(new char[elementSize[c] * kRowsPerBlock]);
        indicators[c].reset(new SQLLEN[kRowsPerBlock]);
        st.check(SQLBindCol(st.handle, SQLUSMALLINT(c + 1), cType, buffers[c].get(), SQLLEN(elementSize[c]),
                            indicators[c].get()),
                 "bind column");
    }
    // Each SQLFetch overwrites the same buffers, so a block is copied into result before the next
    // call. SQL_NO_DATA is tested first because check would treat it as a failure.
    for (;;) {
        const SQLRETURN r = SQLFetch(st.handle);
        if (r == SQL_NO_DATA)
            break;
        st.check(r, "fetch");
        for (SQLULEN row = 0; row < fetched; ++row) {
            QVector<QVariant> values(count);
            for (SQLSMALLINT c = 0; c < count; ++c) {
                const SQLLEN ind = indicators[c][row];
                // The value stays an invalid QVariant, which is how NULL reaches the caller; the
                // cell itself is not meaningful then.
                if (ind == SQL_NULL_DATA)
                    continue;
                const char* cell = buffers[c].get() + row * elementSize[c];
                switch (kinds[c]) {
                case Kind::Integer:
                    values[c] = qint64(*reinterpret_cast<const SQLBIGINT*>(cell));
                    break;
                case Kind::Double:
                    values[c] = fromDriver(result.columns[c], QVariant(*reinterpret_cast<const SQLDOUBLE*>(cell)));
                    break;
                case Kind::Timestamp: {
                    const auto* ts = reinterpret_cast<const SQL_TIMESTAMP_STRUCT*>(cell);
                    const QDate d(ts->year, ts->month, ts->day);
                    // fraction counts nanoseconds: 250000000 becomes 250 ms. A date or time that
                    // QDate or QTime rejects leaves the value null.
                    const QTime t(ts->hour, ts->minute, ts->second, int(ts->fraction / 1000000));
                    if (d.isValid() && t.isValid())
                        values[c] = QDateTime(d, t);
                    break;
                }
                case Kind::Text: {
                    // The indicator is in bytes and gives the full length even when the text was
                    // cut: with a width of 20, 14 gives 7 characters, while 100 gives 50 and is
                    // held to 20.
                    qsizetype length =
                        (ind == SQL_NO_TOTAL || ind < 0) ? qsizetype(widths[c] - 1) : qsizetype(ind / sizeof(SQLWCHAR));
                    length = std::min<qsizetype>(length, qsizetype(widths[c] - 1));
                    values[c] = fromDriver(result.columns[c],
                                           QString::fromUtf16(reinterpret_cast<const char16_t*>(cell), length));
                    break;
                }
                }
            }
            result.rows << values;
        }
    }
    return result;
}

} // namespace

FetchResult fetchAll(const QSqlDatabase& db, const QString& sql, const QVariantList& binds,
                     const QList<ColumnDef>* columns, const QString& source, Reuse reuse)
{
    const bool keep = reuse == Reuse::KeepPrepared;
    try {
        return fetchOnce(db, sql, binds, columns, source, false, keep);
    } catch (const DatabaseError& e) {
        // A read changes nothing: after a lost connection it is simply read again on a new one.
        if (e.cause() != DatabaseError::Cause::ConnectionLost || !reabreSiPerdida(db))
            throw;
    }
    // Reached only after a successful reopening, so there is one retry at most and its failure
    // goes to the caller. Rows already read by the first run were dropped with it.
    return fetchOnce(db, sql, binds, columns, source, false, keep);
}

// table only words the error message; the statement that runs is sql as given.
FetchResult writeReturning(const QSqlDatabase& db, const QString& sql, const QVariantList& binds,
                           const QList<ColumnDef>* columns, const QString& table, Reuse reuse)
{
    return fetchOnce(db, sql, binds, columns, QStringLiteral("LA TABLA ") + table, true, reuse == Reuse::KeepPrepared);
}

void forgetPrepared(const QSqlDatabase& db)
{
    // The entries leave the table whatever follows, so the next run under this name prepares
    // again. Only the calling thread's statements are reached.
    const auto deLaConexion = preparadas().take(db.connectionName());
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || !db.isOpen())
        return; // gone with their connection
    const SQLHDBC connection = *static_cast<const SQLHDBC*>(handle.data());
    for (const Preparada& p : deLaConexion) {
        if (p.connection == connection)
            SQLFreeHandle(SQL_HANDLE_STMT, p.handle);
    }
}

} // namespace qv::db::detail
