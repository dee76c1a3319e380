#pragma once
// One unit of work under the data source's write lock, for writes whose values depend on what is stored (the slip
// numbering reads the table, then inserts). Writers on other connections, in this or another process, wait for it.
//
//   qv::db::escrituraExclusiva([&] { numero = NumeraBoleta(...); liq.AppendRecord(...); liq.ApplyUpdates(); });
//
// SQLite takes its write lock at the start (an immediate transaction); PostgreSQL serialises these units with a
// lock held until the transaction ends. An error inside rolls everything back and is thrown again; a unit that lost a
// race against a uniqueness guard (an error of cause Constraint) is run again from the start, a few times.

#include "database/DataSource.h"

#include <functional>

namespace qv::db {

void escrituraExclusiva(const std::function<void()>& cuerpo, const QString& dsn = kDataSourceName);

} // namespace qv::db
