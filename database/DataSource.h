#pragma once

#include <QSqlDatabase>
#include <QString>

namespace qv::db {

inline const QString kDataSourceName = QStringLiteral("quelvora");

// The connection to an ODBC data source, opened on first use and kept for the thread. No user name or password is
// given by the application. Throws DatabaseError in words a clerk understands when the data source cannot be opened.
QSqlDatabase dataSource(const QString& dsn = kDataSourceName);

} // namespace qv::db
