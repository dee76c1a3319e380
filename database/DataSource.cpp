#include "database/DataSource.h"

#include "platform/Errors.h"

#include <QSqlError>

namespace qv::db {

QSqlDatabase dataSource(const QString& dsn)
{
    const QString connectionName = QStringLiteral("odbc:") + dsn;
    QSqlDatabase db = QSqlDatabase::contains(connectionName) ? QSqlDatabase::database(connectionName, false)
                                                             : QSqlDatabase::addDatabase(QStringLiteral("QODBC"), connectionName);
    if (db.isOpen())
        return db;
    db.setDatabaseName(dsn);
    db.setConnectOptions(QStringLiteral("SQL_ATTR_ODBC_VERSION=SQL_OV_ODBC3"));
    if (!db.open()) {
        throw DatabaseError(QStringLiteral("NO SE PUEDE ABRIR EL ORIGEN DE DATOS \"%1\": %2")
                                .arg(dsn, db.lastError().text().trimmed()));
    }
    return db;
}

} // namespace qv::db
