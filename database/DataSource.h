#pragma once
// The connection to the ODBC data source (unixODBC user or system DSN, Qt's ODBC driver).
//
//   QSqlDatabase db = qv::db::dataSource();           // "quelvora", opened on first use, kept for the thread
//   qv::db::Engine e = qv::db::engineOf(db);          // SQLite or PostgreSQL, read from the driver
//   qv::db::closeDataSource();                        // drop the kept connection (tests switching databases)
//
// The application gives no user name and no password. Every failure throws qv::DatabaseError with a message a
// clerk can read that names the data source.

#include "platform/Errors.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

namespace qv::db {

inline const QString kDataSourceName = QStringLiteral("quelvora");

enum class Engine { SQLite, PostgreSQL };

QSqlDatabase dataSource(const QString& dsn = kDataSourceName);

// Closes and forgets the kept connection to dsn. Call only when no table or query object uses it.
void closeDataSource(const QString& dsn = kDataSourceName);

// Closes the kept connection to dsn and opens it again, with the data source's settings as they are now; table and
// query objects follow it. Close the connection this way only: statements it keeps are freed first.
QSqlDatabase reopenDataSource(const QString& dsn = kDataSourceName);

// A lost connection (server restarted, network cut) heals: the statement that finds it throws kConexionPerdida and
// marks the kept connection, and the next dataSource() opens it again.
inline const QString kConexionPerdida = QStringLiteral(
    "SE PERDIÓ LA CONEXIÓN CON LA BASE DE DATOS. NO SE GUARDÓ NADA A MEDIAS; LA CONEXIÓN SE ABRE DE NUEVO AL "
    "VOLVER A INTENTARLO");
// When the cause (qv::db::causeOf, ErrorCause.h) says the connection behind db is gone: marks it and throws
// DatabaseError(kConexionPerdida (textoDelError)) of that cause.
void revisaConexion(const QSqlDatabase& db, DatabaseError::Cause causa, const QString& textoDelError);
// Opens a connection marked lost again at once (the same connection object). False when it was not marked or does
// not open.
bool reabreSiPerdida(const QSqlDatabase& db);

// Runs a read statement with its bound values and returns it ready to walk; a read made on a lost connection is made
// once more on a new one. Throws DatabaseError "NO SE PUEDE LEER <queLee>: ...".
QSqlQuery leeConsulta(const QString& dsn, const QString& sql, const QVariantList& binds, const QString& queLee);

// The engine behind an open connection, asked of the ODBC driver. Throws DatabaseError for any other engine.
Engine engineOf(const QSqlDatabase& db);

} // namespace qv::db
