#pragma once
// The four tables, their columns in the binding order and the column types that govern value conversion (read from
// the schema file), and the preparation of a database: the schema of today per engine and the numbered scripts that
// bring an older one up to it (database/schema/, compiled in as resources).
//
//   const qv::db::TableDef& t = qv::db::tableDef("liquidaciones");   // letter case ignored
//   t.columns[2].name == "Cuota", t.columns[2].type == ColumnType::Money
//   qv::db::prepareDatabase(qv::db::dataSource(), "3021");          // schema if missing, the Empresa row

#include "database/DataSource.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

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

// The version of the schema this program makes and reads: the number of its last step (database/schema/*/NNN.sql).
// Older databases are brought up to it; a newer one is refused. Recorded in the database: SQLite's user_version,
// PostgreSQL's one-row table quelvora_version.
extern const int kVersionEsquema;

// One statement of a schema script, with what its comment lines say of it:
//   "-- opcional": a failure is logged and the rest goes on (an extension the server may lack);
//   "-- invariante: SELECT ...": a guard over the rows; the statement is left out while that query finds rows.
struct Sentencia
{
    QString sql;
    bool opcional = false;
    QString invariante;
};
QList<Sentencia> sentenciasDe(const QString& script);

// The indexes of today's schema that guard the rows ("-- invariante:"): a database whose rows broke one lacks it.
QStringList guardasDelEsquema(Engine engine);

// The schema of today for an engine (database/schema/<engine>.sql).
QString schemaSql(Engine engine);
// The script that brings a database of version - 1 to version (1: the first schema, from nothing); 1..kVersionEsquema.
QString migracionSql(Engine engine, int version);

// The version of the schema behind db: 0 when it holds none of the four tables, 1 for a database made before
// versions were recorded. Throws DatabaseError.
int versionDeLaBase(const QSqlDatabase& db);

// Brings the database up to kVersionEsquema: the schema of today on an empty one; on an older one, after calling
// antesDeActualizar(version it has), the scripts that follow its version, each one whole or not at all. A newer
// database is refused (DatabaseError) with nothing changed. Guards whose rows already break them are left out and
// described in the list returned (nothing is altered); they are tried again at every preparation.
QStringList actualizaEsquema(const QSqlDatabase& db, const std::function<void(int version)>& antesDeActualizar = {});

// actualizaEsquema, then: when table Empresa has no row, its one row with the agreement code and, if given, the
// employer's name; when the row exists and overwriteConvenio is true, its convenio is replaced (and an empty name
// takes razonSocial). A null convenio (QString()) prepares the schema only. Guards left out are thrown at the end as
// a DatabaseError that names the rows. Throws DatabaseError.
void prepareDatabase(const QSqlDatabase& db, const QString& convenio, bool overwriteConvenio = false,
                     const QString& razonSocial = QString(),
                     const std::function<void(int version)>& antesDeActualizar = {});

} // namespace qv::db
