#pragma once

// What the benchmarks share: a private HOME with its own data source, the engine named on the command line, and a
// median timer.

#include "database/DataSource.h"
#include "platform/Errors.h"

#include <QElapsedTimer>
#include <QList>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>

namespace qvbench {

// Call before QApplication: `bench_x [sqlite|postgresql]`. PostgreSQL needs QUELVORA_PG_HOST / QUELVORA_PG_PORT.
inline qv::db::Engine prepareEnvironment(const QTemporaryDir& home, int argc, char** argv)
{
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("ODBCINI", (home.path() + QStringLiteral("/.odbc.ini")).toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool pg = argc > 1 && qstrcmp(argv[1], "postgresql") == 0;
    qputenv("QUELVORA_TEST_ENGINE", pg ? "postgresql" : "sqlite");
    return pg ? qv::db::Engine::PostgreSQL : qv::db::Engine::SQLite;
}

// Runs a statement on the data source; the benchmarks fill their tables with the engine's own row generators.
inline void exec(const QString& sql)
{
    QSqlQuery q(qv::db::dataSource());
    if (!q.exec(sql))
        throw qv::DatabaseError(q.lastError().text() + QStringLiteral(" in ") + sql);
}

struct Figures
{
    double median;
    double worst;
    double min;
};

inline Figures measure(int repeat, const std::function<void()>& body)
{
    QList<double> times;
    for (int i = 0; i < repeat; ++i) {
        QElapsedTimer t;
        t.start();
        body();
        times << t.nsecsElapsed() / 1e6;
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.last(), times.first()};
}

inline double medianMs(int repeat, const std::function<void()>& body)
{
    return measure(repeat, body).median;
}

} // namespace qvbench
