// Times the slip numbering of a save over 10,000 stored settlements. Not a test: prints figures, never fails on them.
#include "bench/BenchSupport.h"
#include "database/TableObject.h"
#include "platform/Errors.h"
#include "settlements/Numeracion.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

using namespace qv::db;

using qvbench::exec;

namespace {

// Settlement x has period 2000-01 + x / 12 years and x % 12 months, and numero x.
void fill(Engine engine, int settlements)
{
    const bool lite = engine == Engine::SQLite;
    // Both forms yield x from 1 to the count inclusive: the recursive one adds x + 1 while x is
    // below it, so the last row is the count itself.
    const QString series = lite ? QStringLiteral("WITH RECURSIVE s(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM s "
                                                 "WHERE x < %1) SELECT x FROM s")
                                : QStringLiteral("SELECT generate_series(1, %1) AS x");
    // x % 12 runs from 0 to 11, so the month stays within 01 to 12: x = 11 gives 2000-12 and x =
    // 12 gives 2001-01.
    const QString month =
        lite ? QStringLiteral("substr('0' || (1 + x % 12), -2)") : QStringLiteral("lpad((1 + x % 12)::text, 2, '0')");
    const QString numero =
        lite ? QStringLiteral("substr('0000000' || x, -8)") : QStringLiteral("lpad(x::text, 8, '0')");
    // The series gets its count first, because the outer arg() fills its three places in one pass
    // and would leave a %1 inside an inserted text as it is.
    exec(QStringLiteral("INSERT INTO liquidaciones (Periodo, numero, numeropref) "
                        "SELECT (2000 + x / 12) || '-' || %2, %3, '0001' FROM (%1) g")
             .arg(series.arg(settlements), month, numero));
    // Fresh planner statistics, so that PostgreSQL does not plan the timed queries on estimates
    // from before the bulk insert.
    if (!lite)
        exec(QStringLiteral("ANALYZE"));
}

void numbering(TableObject& liq, const char* what, const QString& periodo)
{
    QString texto;
    // texto keeps the last of the seven results, printed beside the median to show which number
    // was reached.
    const double ms = qvbench::medianMs(7, [&] { texto = NumeraBoleta(periodo, liq).texto; });
    std::printf("  numbering, %-40s %9.2f ms  (%s)\n", what, ms, qPrintable(texto));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    const qv::db::Engine engine = qvbench::prepareEnvironment(home, argc, argv);
    QApplication app(argc, argv);
    try {
        qvtest::makeDataSource(engine, QStringLiteral("3021"));
        fill(engine, 10000);
        std::printf("engine: %s, 10,000 settlements\n", qvtest::engineName(engine));
        TableObject liq(QStringLiteral("liquidaciones"));
        liq.Open();
        numbering(liq, "new period (none stored)", QStringLiteral("2999-01"));
        numbering(liq, "period of the oldest settlements", QStringLiteral("2000-02"));
        // Settlement 10,000, the last one: 10000 / 12 = 833 and 10000 % 12 = 4, hence 2833-05.
        numbering(liq, "period of the newest settlements", QStringLiteral("2833-05"));
    } catch (const qv::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    // liq ended with the try block, so it is destroyed before its connection closes.
    closeDataSource();
    return 0;
}
