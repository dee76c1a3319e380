#pragma once
// The statements of the application. One text serves every engine: it returns the same rows under the same
// column names (the slip number joined as "Expr1017" included) on SQLite and on PostgreSQL.
//
//   QueryObject q(qv::db::statements::employees());

#include <QString>

namespace qv::db::statements {

QString employees();     // Nombre, Dni, id
QString settlements();   // 19 columns, numeropref||numero as Expr1017, ORDER BY Periodo
QString links();         // nombre, dni, liquidacion: one row per link with its employee
QString employer();      // every column of Empresa
QString employeeNames(); // Nombre, id: the linking window's drop-down

} // namespace qv::db::statements
