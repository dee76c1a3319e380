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

// Settlements of consecutive periods, employees "EMPLEADO n" and links spread over both, made by the engine's own
// row generator (the sizes of the 1x and 10x figures).
inline void fillScaled(qv::db::Engine engine, int settlements, int employees, qint64 links)
{
    const bool lite = engine == qv::db::Engine::SQLite;
    const QString series = lite ? QStringLiteral("WITH RECURSIVE s(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM s "
                                                 "WHERE x < %1) SELECT x FROM s")
                                : QStringLiteral("SELECT generate_series(1, %1) AS x");
    const QString month =
        lite ? QStringLiteral("substr('0' || (1 + x % 12), -2)") : QStringLiteral("lpad((1 + x % 12)::text, 2, '0')");
    const QString numero =
        lite ? QStringLiteral("substr('0000000' || x, -8)") : QStringLiteral("lpad(x::text, 8, '0')");
    exec(QStringLiteral("INSERT INTO liquidaciones (Periodo, Cuota, Otros, Otros2, totaltrabajado, totalempleados, "
                        "lugar, fecha, efectivo, totales, barCode, numero, numeropref, masasalarial) "
                        "SELECT (2000 + x / 12) || '-' || %2, 9.07, 0, 0, 907, 100, "
                        "'CABA', CAST('2012-06-10 00:00:00' AS TIMESTAMP), 1250.5, 1250.5, '0', %3, '0001', 907 "
                        "FROM (%1) g")
             .arg(series.arg(settlements), month, numero));
    exec(QStringLiteral("INSERT INTO Empleados (Nombre, Dni) SELECT 'EMPLEADO ' || x, '' || (20000000 + x) FROM (%1) g")
             .arg(series.arg(employees)));
    exec(QStringLiteral(
             "INSERT INTO liquidacionesEmp (liquidacion, empleado) SELECT 1 + x %% %1, 1 + (x + x / %1) %% %2 "
             "FROM (%3) g")
             .arg(settlements)
             .arg(employees)
             .arg(series.arg(links))
             .replace(QStringLiteral("%%"), QStringLiteral("%")));
    if (!lite)
        exec(QStringLiteral("ANALYZE"));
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
