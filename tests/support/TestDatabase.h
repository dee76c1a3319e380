#pragma once
// Fresh databases behind the data source "quelvora", for database and window tests.
//
//   qvtest::makeDataSource(qv::db::Engine::SQLite);              // schema only
//   qvtest::makeDataSource(qv::db::Engine::PostgreSQL, "3021");  // schema and the Empresa row
//
// Each call makes a new database with the application's schema files (a SQLite file under $HOME, or a new
// database on the PostgreSQL server named by QUELVORA_PG_HOST / QUELVORA_PG_PORT, user postgres), writes the user
// data source "quelvora" into $HOME/.odbc.ini and drops the kept connection, so the next object opens the new one.
// PostgreSQL needs the server: QV_SKIP_UNLESS_ENGINE(engine) skips when QUELVORA_PG_HOST / _PORT are not set.

#include "database/DataSource.h"

#include <QString>
#include <QTest>

namespace qvtest {

bool postgresAvailable();

#define QV_SKIP_UNLESS_ENGINE(engine)                                                                                  \
    do {                                                                                                               \
        if ((engine) == qv::db::Engine::PostgreSQL && !qvtest::postgresAvailable())                                    \
            QSKIP("QUELVORA_PG_HOST / QUELVORA_PG_PORT not set: no PostgreSQL server for this run");                   \
    } while (0)

// Returns the database's name (the SQLite file's path, or the PostgreSQL database's name). Throws qv::Error.
QString makeDataSource(qv::db::Engine engine, const QString& convenio = QString());
// The same, with no schema in the new database.
QString makeEmptyDataSource(qv::db::Engine engine);

// The engine of this test process: unixODBC's driver manager keeps a data source's driver for 20 seconds, so one
// process cannot switch engines. QUELVORA_TEST_ENGINE=postgresql selects PostgreSQL, anything else SQLite;
// quelvora_add_db_test() in CMake registers a test once per engine.
qv::db::Engine testEngine();
const char* engineName(qv::db::Engine engine);

// Adds a column "engine" with the row of this process's engine to a data-driven test.
void addEngineRows();

} // namespace qvtest

Q_DECLARE_METATYPE(qv::db::Engine)
