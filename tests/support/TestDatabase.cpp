/*
 * Gives a test a new, numbered database and points one fixed user data source at it. Any kept
 * connection is closed first, then the database is made or its file path cleared, and last the
 * data source entry is written, so that whatever opens the source afterwards reaches the new
 * database. The schema step builds on the empty variant and runs through that same source. The
 * engine comes from the environment, and a request for the other one throws before anything is
 * touched.
 */
#include "tests/support/TestDatabase.h"

#include "database/Schema.h"
#include "platform/Errors.h"
#include "platform/RegImport.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlError>
#include <QSqlQuery>

namespace qvtest {

namespace {

// Counts from 1 within this process, so two calls in one run never share a database name.
int nextNumber()
{
    static int n = 0;
    return ++n;
}

} // namespace

bool postgresAvailable()
{
    // Looks only at whether both variables are non-empty; no connection is tried, so a server that
    // is down shows up later as a DatabaseError.
    return !qEnvironmentVariableIsEmpty("QUELVORA_PG_HOST") && !qEnvironmentVariableIsEmpty("QUELVORA_PG_PORT");
}

qv::db::Engine testEngine()
{
    // The comparison is exact and case-sensitive: "PostgreSQL" or an unset variable gives SQLite.
    return qEnvironmentVariable("QUELVORA_TEST_ENGINE") == QLatin1String("postgresql") ? qv::db::Engine::PostgreSQL
                                                                                       : qv::db::Engine::SQLite;
}

const char* engineName(qv::db::Engine engine)
{
    return engine == qv::db::Engine::SQLite ? "sqlite" : "postgresql";
}

void addEngineRows()
{
    QTest::addColumn<qv::db::Engine>("engine");
    QTest::newRow(engineName(testEngine())) << testEngine();
}

QString makeDataSource(qv::db::Engine engine, const QString& convenio)
{
    const QString name = makeEmptyDataSource(engine);
    // Must follow makeEmptyDataSource: dataSource() is to open the entry just written there.
    qv::db::prepareDatabase(qv::db::dataSource(), convenio);
    return name;
}

QString makeEmptyDataSource(qv::db::Engine engine)
{
    // unixODBC's driver manager keeps a source's driver for 20 seconds: one process, one engine.
    if (engine != testEngine())
        throw qv::Error(QStringLiteral("this test process runs on %1 only (QUELVORA_TEST_ENGINE)")
                            .arg(QLatin1String(engineName(testEngine()))));
    qv::db::closeDataSource();
    const int n = nextNumber();
    QString name;
    if (engine == qv::db::Engine::SQLite) {
        name = QDir::homePath() + QStringLiteral("/quelvora-test-%1.db").arg(n);
        // Numbers restart at 1 in each process, so a HOME used again may still hold a file of this
        // name.
        QFile::remove(name);
        qv::writeUserDataSource(qv::db::kDataSourceName, {{QStringLiteral("Driver"), QStringLiteral("SQLite3")},
                                                          {QStringLiteral("Database"), name},
                                                          {QStringLiteral("Timeout"), QStringLiteral("5000")}});
    } else {
        const QString host = qEnvironmentVariable("QUELVORA_PG_HOST");
        const QString port = qEnvironmentVariable("QUELVORA_PG_PORT");
        // The process id keeps test programs running side by side on one server apart: process
        // 4321's second database is qvtest_4321_2.
        name = QStringLiteral("qvtest_%1_%2").arg(QCoreApplication::applicationPid()).arg(n);
        {
            QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("qvtest-admin"));
            admin.setDatabaseName(QStringLiteral("DRIVER={PostgreSQL Unicode};SERVER=%1;PORT=%2;DATABASE=postgres;"
                                                 "UID=postgres")
                                      .arg(host, port));
            if (!admin.open())
                throw qv::DatabaseError(admin.lastError().text());
            QSqlQuery q(admin);
            // name is made here from digits, never from outside input
            if (!q.exec(QStringLiteral("CREATE DATABASE %1").arg(name)))
                throw qv::DatabaseError(q.lastError().text());
            admin.close();
        }
        // Qt wants no QSqlDatabase or QSqlQuery left on a connection when it is removed; the block
        // above ends their lives first.
        QSqlDatabase::removeDatabase(QStringLiteral("qvtest-admin"));
        qv::writeUserDataSource(qv::db::kDataSourceName,
                                {{QStringLiteral("Driver"), QStringLiteral("PostgreSQL Unicode")},
                                 {QStringLiteral("Servername"), host},
                                 {QStringLiteral("Port"), port},
                                 {QStringLiteral("Database"), name},
                                 {QStringLiteral("Username"), QStringLiteral("postgres")}});
    }
    return name;
}

} // namespace qvtest
