#pragma once
// The four statements of the application, in the dialect of the engine behind the data source. They return the
// same rows under the same column names on every engine (the slip number joined as "Expr1017" included).
//
//   QueryObject q(qv::db::statements::employees());   // engine read from the open data source

#include "database/DataSource.h"

namespace qv::db::statements {

QString employees(Engine engine);   // Nombre, Dni, id
QString settlements(Engine engine); // 19 columns, numeropref||numero as Expr1017, ORDER BY Periodo
QString links(Engine engine);       // nombre, dni, liquidacion: one row per link with its employee
QString employer(Engine engine);    // every column of Empresa

// The same, for the engine behind the data source dsn (opens it when needed; throws DatabaseError).
QString employees(const QString& dsn = kDataSourceName);
QString settlements(const QString& dsn = kDataSourceName);
QString links(const QString& dsn = kDataSourceName);
QString employer(const QString& dsn = kDataSourceName);

} // namespace qv::db::statements
