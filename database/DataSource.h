#pragma once
// The connection to the ODBC data source (unixODBC user or system DSN, Qt's ODBC driver).
//
//   QSqlDatabase db = qv::db::dataSource();           // "quelvora", opened on first use, kept for the thread
//   qv::db::Engine e = qv::db::engineOf(db);          // SQLite or PostgreSQL, read from the driver
//   qv::db::closeDataSource();                        // drop the kept connection (tests switching databases)
//
// The application gives no user name and no password. Every failure throws qv::DatabaseError with a message a
// clerk can read that names the data source.

#include <QSqlDatabase>
#include <QString>

namespace qv::db {

inline const QString kDataSourceName = QStringLiteral("quelvora");

enum class Engine { SQLite, PostgreSQL };

QSqlDatabase dataSource(const QString& dsn = kDataSourceName);

// Closes and forgets the kept connection to dsn. Call only when no table or query object uses it.
void closeDataSource(const QString& dsn = kDataSourceName);

// The engine behind an open connection, asked of the ODBC driver. Throws DatabaseError for any other engine.
Engine engineOf(const QSqlDatabase& db);

} // namespace qv::db
