#pragma once
// The four tables, their columns in the binding order and the column types that govern value conversion, and the
// preparation of a database (schema files under database/schema/, one per engine, compiled in as resources).
//
//   const qv::db::TableDef& t = qv::db::tableDef("liquidaciones");   // letter case ignored
//   t.columns[2].name == "Cuota", t.columns[2].type == ColumnType::Money
//   qv::db::prepareDatabase(qv::db::dataSource(), "3021");          // schema if missing, the Empresa row

#include "database/DataSource.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace qv::db {

enum class ColumnType {
    AutoId,   // auto-numbered key: never written, empty text lets the data source number the row
    Text,     // width 0 = no limit; longer texts are cut to the width
    Money,    // fixed point, 19 digits, 4 decimals
    Decimal,  // fixed point, 18 digits, no decimals
    Integer,  // 32-bit
    DateTime, // date and time
};

struct ColumnDef
{
    QString name;
    ColumnType type;
    int width = 0; // texts only
};

struct TableDef
{
    QString name;
    QList<ColumnDef> columns;                 // in stored order
    int indexOf(const QString& column) const; // letter case ignored; -1 when missing
};

// Throws DatabaseError for a table that is not one of the four.
const TableDef& tableDef(const QString& table);
const QList<TableDef>& allTables();

// The type of a named column in any of the four tables (letter case ignored); false when no table has it.
bool findColumnType(const QString& column, ColumnDef* out);

// On SQLite, the trigram index (an FTS5 table kept by triggers) that serves "contains" filters on this column of
// this table, named as the preparation makes it; empty for other columns. Letter case of the names is ignored.
QString textIndexOf(const QString& table, const QString& column);

// The schema file of an engine (the text of database/schema/<engine>.sql).
QString schemaSql(Engine engine);

// Creates the tables that are missing and, when table Empresa has no row, its one row with the agreement code.
// When the row exists and overwriteConvenio is true, its convenio is replaced. A null convenio (QString())
// creates the tables only. Throws DatabaseError.
void prepareDatabase(const QSqlDatabase& db, const QString& convenio, bool overwriteConvenio = false);

} // namespace qv::db
