#include "database/DataSource.h"

#include "database/ErrorCause.h"
#include "database/Fetch.h"
#include "platform/Errors.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>

namespace qv::db {

namespace {

QString connectionName(const QString& dsn)
{
    // A connection serves only the thread that opened it: work run on another thread opens one of its own.
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        return QStringLiteral("odbc:%1@%2").arg(dsn).arg(quintptr(QThread::currentThread()), 0, 16);
    return QStringLiteral("odbc:") + dsn;
}

// Names of kept connections found dead; per thread, like the connections themselves.
QSet<QString>& perdidas()
{
    thread_local QSet<QString> nombres;
    return nombres;
}

// The engine a data source's settings name, before any connection is open.
std::optional<Engine> engineOfSource(const QString& dsn)
{
    char driver[512] = {};
    const QByteArray section = dsn.toLocal8Bit();
    SQLGetPrivateProfileString(section.constData(), "Driver", "", driver, sizeof driver, "odbc.ini");
    const QString name = QString::fromLocal8Bit(driver);
    if (name.contains(QLatin1String("postgres"), Qt::CaseInsensitive) ||
        name.contains(QLatin1String("psqlodbc"), Qt::CaseInsensitive))
        return Engine::PostgreSQL;
    if (name.contains(QLatin1String("sqlite"), Qt::CaseInsensitive))
        return Engine::SQLite;
    return std::nullopt;
}

const char* engineName(std::optional<Engine> engine)
{
    if (!engine)
        return "unknown engine";
    return *engine == Engine::SQLite ? "SQLite" : "PostgreSQL";
}

// What the connection asks of the driver beyond the data source's own settings. The PostgreSQL driver wraps every
// statement of a transaction in a savepoint of its own (two more round trips each) unless told to roll back the
// whole transaction on an error, which is what every writer here does anyway.
QString connectionText(const QString& dsn)
{
    if (engineOfSource(dsn) == Engine::PostgreSQL)
        return dsn + QStringLiteral(";Protocol=7.4-1");
    return dsn;
}

// Every close of a kept connection goes through here: the SQLite driver will not close one whose kept statements
// are still allocated.
void cierra(QSqlDatabase db)
{
    detail::forgetPrepared(db);
    db.close();
}

} // namespace

QSqlDatabase dataSource(const QString& dsn)
{
    const QString name = connectionName(dsn);
    QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                   : QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
    if (perdidas().remove(name))
        cierra(db); // the same connection object, so every table and query object follows it
    if (db.isOpen())
        return db;
    db.setDatabaseName(connectionText(dsn));
    db.setConnectOptions(QStringLiteral("SQL_ATTR_ODBC_VERSION=SQL_OV_ODBC3"));
    if (!db.open()) {
        // The driver has let go of its handles by now: its native code is all there is to read.
        const Cause causa =
            causeOf(engineOfSource(dsn), Diagnostic{QString(), db.lastError().nativeErrorCode().toInt()});
        qCWarning(lcDatabase, "data source \"%s\" does not open (%s, native code %s)", qPrintable(dsn),
                  causeName(causa), qPrintable(db.lastError().nativeErrorCode()));
        throw DatabaseError(
            QStringLiteral("NO SE PUEDE ABRIR EL ORIGEN DE DATOS \"%1\". COMPRUEBE QUE ESTÉ CONFIGURADO (PROGRAMA "
                           "TARNEL) Y QUE LA BASE DE DATOS ESTÉ DISPONIBLE: %2")
                .arg(dsn, db.lastError().text().trimmed()),
            causa);
    }
    qCInfo(lcDatabase, "data source \"%s\" open (%s)", qPrintable(dsn), engineName(engineIfKnown(db)));
    return db;
}

void revisaConexion(const QSqlDatabase& db, Cause causa, const QString& texto)
{
    if (causa != Cause::ConnectionLost)
        return;
    qCWarning(lcDatabase, "connection \"%s\" lost; it opens again at the next use", qPrintable(db.connectionName()));
    perdidas().insert(db.connectionName());
    throw DatabaseError(kConexionPerdida + QStringLiteral(" (") + texto.trimmed() + QLatin1Char(')'),
                        Cause::ConnectionLost);
}

bool reabreSiPerdida(const QSqlDatabase& db)
{
    if (!perdidas().remove(db.connectionName()))
        return false;
    QSqlDatabase kept = QSqlDatabase::database(db.connectionName(), false);
    cierra(kept);
    const bool abierta = kept.open();
    if (abierta)
        qCInfo(lcDatabase, "connection \"%s\" open again", qPrintable(db.connectionName()));
    else
        qCWarning(lcDatabase, "connection \"%s\" does not open again", qPrintable(db.connectionName()));
    return abierta;
}

QSqlQuery leeConsulta(const QString& dsn, const QString& sql, const QVariantList& binds, const QString& queLee)
{
    for (int intento = 0;; ++intento) {
        QSqlDatabase db = dataSource(dsn);
        QSqlQuery q(db);
        if (q.prepare(sql)) {
            for (const QVariant& v : binds)
                q.addBindValue(v);
            if (q.exec())
                return q;
        }
        const Cause causa = causeOf(q);
        const QString texto = q.lastError().text().trimmed();
        try {
            revisaConexion(db, causa, texto + QLatin1Char(' ') + q.lastError().nativeErrorCode());
        } catch (const DatabaseError&) {
            if (intento > 0)
                throw;
            continue; // marked: dataSource() opens it again
        }
        throw DatabaseError(QStringLiteral("NO SE PUEDE LEER %1: %2").arg(queLee, texto), causa);
    }
}

QSqlDatabase reopenDataSource(const QString& dsn)
{
    const QString name = connectionName(dsn);
    if (QSqlDatabase::contains(name))
        cierra(QSqlDatabase::database(name, false));
    return dataSource(dsn);
}

void closeDataSource(const QString& dsn)
{
    const QString name = connectionName(dsn);
    perdidas().remove(name);
    if (!QSqlDatabase::contains(name))
        return;
    cierra(QSqlDatabase::database(name, false));
    QSqlDatabase::removeDatabase(name);
}

Engine engineOf(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (handle.isValid() &&
        (qstrcmp(handle.typeName(), "SQLHANDLE") == 0 || qstrcmp(handle.typeName(), "void*") == 0)) {
        SQLHDBC hdbc = *static_cast<const SQLHDBC*>(handle.data());
        SQLCHAR name[128] = {};
        SQLSMALLINT length = 0;
        if (SQLGetInfo(hdbc, SQL_DBMS_NAME, name, sizeof name, &length) == SQL_SUCCESS) {
            const QString dbms = QString::fromLatin1(reinterpret_cast<const char*>(name)).toLower();
            if (dbms.contains(QLatin1String("sqlite")))
                return Engine::SQLite;
            if (dbms.contains(QLatin1String("postgres")))
                return Engine::PostgreSQL;
            throw DatabaseError(QStringLiteral("EL MOTOR DE BASE DE DATOS \"%1\" NO ESTÁ SOPORTADO").arg(dbms));
        }
    }
    throw DatabaseError(QStringLiteral("NO SE PUEDE RECONOCER EL MOTOR DE BASE DE DATOS"));
}

} // namespace qv::db
