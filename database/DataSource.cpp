#include "database/DataSource.h"

#include "platform/Errors.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>

#include <sql.h>
#include <sqlext.h>

namespace qv::db {

namespace {

QString connectionName(const QString& dsn)
{
    return QStringLiteral("odbc:") + dsn;
}

} // namespace

QSqlDatabase dataSource(const QString& dsn)
{
    const QString name = connectionName(dsn);
    QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                   : QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
    if (db.isOpen())
        return db;
    db.setDatabaseName(dsn);
    db.setConnectOptions(QStringLiteral("SQL_ATTR_ODBC_VERSION=SQL_OV_ODBC3"));
    if (!db.open()) {
        throw DatabaseError(
            QStringLiteral("NO SE PUEDE ABRIR EL ORIGEN DE DATOS \"%1\". COMPRUEBE QUE ESTÉ CONFIGURADO (PROGRAMA "
                           "TARNEL) Y QUE LA BASE DE DATOS ESTÉ DISPONIBLE: %2")
                .arg(dsn, db.lastError().text().trimmed()));
    }
    return db;
}

void closeDataSource(const QString& dsn)
{
    const QString name = connectionName(dsn);
    if (!QSqlDatabase::contains(name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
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
