#pragma once
// The employer's record (table Empresa, one row).
//
//   qv::Empresa e;
//   if (qv::db::leeEmpresa(&e)) use(e.convenio);
//   e.RazonSocial = "ACME"; qv::db::guardaEmpresa(e);

#include "database/DataSource.h"
#include "database/Registros.h"

namespace qv::db {

// The first row of Empresa in key order into *e; false (and *e untouched) when the table has none.
// Throws DatabaseError.
bool leeEmpresa(Empresa* e, const QString& dsn = kDataSourceName);

// Writes e over its row (e.id set) or as a new row; returns the row's key. Throws DatabaseError, ConversionError.
qint64 guardaEmpresa(const Empresa& e, const QString& dsn = kDataSourceName);

} // namespace qv::db
