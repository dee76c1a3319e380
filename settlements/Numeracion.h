#pragma once

// The slip numbering over the settlements table object: the same result as walking it from its first row, at the
// cost of two indexed look-ups whatever the size of the table.

#include "database/DataSource.h"
#include "settlements/Boleta.h"

namespace qv::db {
class TableObject;
}

// Refreshes `liquidaciones` (opening it when closed), finds the first settlement of `periodo` (exact text: case
// and trailing spaces count) and the newest id, and numbers the slip with NumeroDeBoleta. Leaves the table on the
// first row of the period, or on its last row when the period has none. Throws what NumeroDeBoleta throws and
// qv::DatabaseError when the table cannot be read.
NumeroBoleta NumeraBoleta(const QString& periodo, qv::db::TableObject& liquidaciones);

// The same number in one statement on the data source, for the save: the first settlement of `periodo` (exact text)
// and the newest id read together. Falls back to NumeraBoleta's walk on `liquidaciones` only when the engine's
// comparison ignores what the exact one does not and many rows tie.
NumeroBoleta NumeraBoletaEnUnaLectura(const QString& periodo, qv::db::TableObject& liquidaciones,
                                      const QString& dsn = qv::db::kDataSourceName);
