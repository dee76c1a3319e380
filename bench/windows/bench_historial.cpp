// Times the history window on a large database: opening it, stepping to another year, a crowded year, the read
// alone; beside the settlement list's opening, measured in the same run. Not a test: prints minimum / median
// figures, never fails on them.
#include "bench/BenchSupport.h"
#include "database/Historial.h"
#include "settlements/UnitHistorial.h"
#include "settlements/UnitListarLiquidaciones.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QDate>
#include <QSpinBox>
#include <cstdio>

using namespace qv::db;
using qvbench::exec;

namespace {

// A baseline of 0, the default, leaves the ratio out. The ratio compares medians, not minimums.
void report(const char* what, qvbench::Figures f, double baseline = 0)
{
    if (baseline > 0)
        std::printf("  %-52s %8.2f / %8.2f ms   x%.2f of baseline\n", what, f.min, f.median, f.median / baseline);
    else
        std::printf("  %-52s %8.2f / %8.2f ms\n", what, f.min, f.median);
    std::fflush(stdout);
}

// 1999, settled a hundred times a month (slips under prefix 0002), each settlement with a hundred links.
void anioConcurrido(Engine engine, int empleados)
{
    // The two engines need different SQL for the same rows. The series counts from 0 to %1 with
    // both ends included, so 1199 gives 1,200 rows and 99 gives a hundred.
    const bool lite = engine == Engine::SQLite;
    const QString series = lite ? QStringLiteral("WITH RECURSIVE s(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM s "
                                                 "WHERE x < %1) SELECT x FROM s")
                                : QStringLiteral("SELECT generate_series(0, %1) AS x");
    // Months go round with x: 0 gives '01', 11 gives '12', 12 gives '01' again, so 1,200 rows put
    // a hundred in each month.
    const QString mes =
        lite ? QStringLiteral("substr('0' || (1 + x % 12), -2)") : QStringLiteral("lpad((1 + x % 12)::text, 2, '0')");
    // Slip numbers start at 1 and are padded to eight digits: x = 1199 gives '00001200'.
    const QString numero =
        lite ? QStringLiteral("substr('0000000' || (x + 1), -8)") : QStringLiteral("lpad((x + 1)::text, 8, '0')");
    exec(QStringLiteral("INSERT INTO liquidaciones (Periodo, Cuota, Otros, Otros2, totaltrabajado, totalempleados, "
                        "lugar, fecha, efectivo, totales, barCode, numero, numeropref, masasalarial) "
                        "SELECT '1999-' || %2, 9.07, 0, 0, 907, 100, 'CABA', CAST('2000-01-10 00:00:00' AS TIMESTAMP), "
                        "1250.5, 1250.5, '0', %3, '0002', 907 FROM (%1) g")
             .arg(series.arg(1199), mes, numero));
    // Picks up the settlements by their period, so it must follow the insert above. Each gets a
    // hundred employees in a row, going back to 1 after the last: with 50,000 employees,
    // settlement 49950 takes 49951 to 50000 and then 1 to 50.
    exec(QStringLiteral("INSERT INTO liquidacionesEmp (liquidacion, empleado) SELECT l.id, 1 + (g.x + l.id) % %1 "
                        "FROM liquidaciones l CROSS JOIN (%2) g WHERE l.Periodo LIKE '1999-%'")
             .arg(empleados)
             .arg(series.arg(99)));
    // Refreshes PostgreSQL's statistics after the bulk insert, so that its plans take the crowded
    // year into account.
    if (!lite)
        exec(QStringLiteral("ANALYZE"));
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    const Engine engine = qvbench::prepareEnvironment(home, argc, argv);
    const int scale = argc > 2 ? std::max(1, atoi(argv[2])) : 1;
    QApplication app(argc, argv);
    qvtest::makeDataSource(engine, QStringLiteral("3021"));
    QElapsedTimer filling;
    filling.start();
    qvbench::fillScaled(engine, 10000 * scale, 50000 * scale, 1000000LL * scale);
    // Comes after the general filling, since its links point at employees numbered up to the count
    // given here.
    anioConcurrido(engine, 50000 * scale);
    std::printf("%s, %d settlements, %d employees, %lld links, and 1999 with 1,200 settlements / 120,000 links "
                "(filled in %.1f s)\n",
                engine == Engine::SQLite ? "SQLite" : "PostgreSQL", 10000 * scale, 50000 * scale, 1000000LL * scale,
                filling.nsecsElapsed() / 1e9);

    const int repeat = 9;
    // The window is built and destroyed inside the body, so both are in the baseline. grab()
    // paints at once, without waiting for the event loop.
    const qvbench::Figures lista = qvbench::measure(repeat, [] {
        TLiquidacionesListadosForm w;
        w.show();
        w.grab();
    });
    report("settlement list, open + paint (baseline)", lista);
    const double base = lista.median;

    report("history window, open on the current year + paint",
           qvbench::measure(repeat,
                            [] {
                                THistorialForm w;
                                w.show();
                                w.grab();
                            }),
           base);

    // From here one window serves all the steps. It is brought to 2012 untimed, so that the first
    // timed step, to 2011, is a real change.
    THistorialForm w;
    w.show();
    w.anio->setValue(2012);
    w.grab();
    int paso = 0;
    report("history window, one year back or forth + paint",
           qvbench::measure(repeat,
                            [&] {
                                // Odd steps go to 2011 and even ones to 2012: a spin box set to
                                // the value it already has signals no change, and there would be
                                // nothing to time.
                                w.anio->setValue(++paso % 2 ? 2011 : 2012);
                                w.grab();
                            }),
           base);
    QList<double> concurrido;
    for (int i = 0; i < repeat; ++i) {
        // Going back to 2012 stays outside the timer, so each figure holds only the step into
        // 1999. measure() would have timed both.
        w.anio->setValue(2012);
        w.grab();
        QElapsedTimer t;
        t.start();
        w.anio->setValue(1999);
        w.grab();
        concurrido << t.nsecsElapsed() / 1e6;
    }
    std::sort(concurrido.begin(), concurrido.end());
    // The figures go in the order median, maximum, minimum; with nine runs the median is the
    // fifth.
    report("history window, 2012 to 1999 (1,200 settlements) + paint",
           {concurrido[concurrido.size() / 2], concurrido.last(), concurrido.first()}, base);
    // No window here: what the steps above take beyond this is the window's own work.
    report("  the read alone, 2012", qvbench::measure(repeat, [] { leeHistorial(2012); }), base);
    report("  the read alone, 1999", qvbench::measure(repeat, [] { leeHistorial(1999); }), base);
    std::printf("  (1999 read %d settlements, %lld links counted)\n", leeHistorial(1999).total.liquidaciones,
                leeHistorial(1999).total.vinculados);
    return 0;
}
