// Times what the clerk waits for in the list windows, the linking window and the save, on a large database.
// Not a test: prints minimum / median figures, never fails on them.
#include "bench/BenchSupport.h"
#include "database/Escritura.h"
#include "database/QueryObject.h"
#include "database/Statements.h"
#include "database/TableObject.h"
#include "people/UnitListarEmpleados.h"
#include "people/UnitVinculaEmpleados.h"
#include "settlements/Numeracion.h"
#include "settlements/UnitCargarLiquidacion.h"
#include "settlements/UnitListarLiquidaciones.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTableView>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

using namespace qv::db;
using qvbench::exec;

namespace {

using MinMedian = qvbench::Figures;

MinMedian run(int repeat, const std::function<void()>& body)
{
    return qvbench::measure(repeat, body);
}

// The ratio compares medians and is left out when the baseline is 0, the default.
void report(const char* what, MinMedian f, double baseline = 0)
{
    if (baseline > 0)
        std::printf("  %-48s %8.2f / %8.2f ms   x%.2f of baseline\n", what, f.min, f.median, f.median / baseline);
    else
        std::printf("  %-48s %8.2f / %8.2f ms\n", what, f.min, f.median);
    // Shows each figure as soon as it is known, even when the output goes to a pipe or a file.
    std::fflush(stdout);
}

// What a key pressed while a list counts its rows waits for: at most the longest of the count's steps, most often
// a step of the median's length. The longest of many steps catches the machine's rare stalls (a round trip waiting
// for a core): a count with ten times the steps meets more of them, so the median is given beside it.
struct CountSteps
{
    // Spread over the runs of each run's longest step, not over all the steps together; the next
    // field does the same with each run's median step.
    MinMedian longest;
    MinMedian median;
    // Steps taken by the last run; earlier runs are overwritten, not added up.
    int steps = 0;
};

// Counts the statement's rows from the start in each run, timing every call of countSomeRows() by
// itself until one returns true. Steps of 2, 3 and 9 ms add 9 to the longest and 3 to the medians.
CountSteps countSteps(int repeat, const QString& statement)
{
    std::vector<double> longest, median;
    int steps = 0;
    for (int i = 0; i < repeat; ++i) {
        // A new object for each run: one that had finished its count would have no steps left to
        // time.
        QueryObject q(statement, QStringLiteral("id"));
        q.Open();
        std::vector<double> each;
        // At least one call is made even if the first ends the count, so the list of times is
        // never empty below.
        for (bool done = false; !done;) {
            QElapsedTimer t;
            t.start();
            done = q.countSomeRows();
            each.push_back(t.nsecsElapsed() / 1e6);
        }
        std::sort(each.begin(), each.end());
        longest.push_back(each.back());
        median.push_back(each[each.size() / 2]);
        steps = int(each.size());
    }
    // Takes a copy, so sorting leaves the caller's list alone. The result goes in the order
    // median, maximum, minimum.
    const auto figures = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return MinMedian{v[v.size() / 2], v.back(), v.front()};
    };
    return {figures(longest), figures(median), steps};
}

void reportCountSteps(int repeat, const QString& statement)
{
    const CountSteps c = countSteps(repeat, statement);
    report("  one step of that count, the longest", c.longest);
    // Held in a variable because report() gets a bare pointer into it.
    const QByteArray what =
        QByteArrayLiteral("  one step of that count, the median of its ") + QByteArray::number(c.steps) + " steps";
    report(what.constData(), c.median);
}

// Every time of a series: the typed keys of a filter, the steps of a drag.
void reportSpread(const char* what, std::vector<double> times, double baseline = 0)
{
    std::sort(times.begin(), times.end());
    // Picks the time at a share of the sorted list, held to the last one. With 21 times, 0.5 gives
    // index 10 and 0.95 gives index 19. The list must hold at least one time.
    const auto at = [&](double share) { return times[std::min(times.size() - 1, size_t(share * times.size()))]; };
    std::printf("  %-48s %8.2f / %8.2f ms, p95 %.2f, max %.2f (%zu)", what, times.front(), at(0.5), at(0.95),
                times.back(), times.size());
    if (baseline > 0)
        std::printf("   x%.2f of baseline", at(0.5) / baseline);
    std::printf("\n");
    std::fflush(stdout);
}

// Setting the text sends no key event, so a release is sent by hand for windows that react to it.
// sendEvent() returns only after the handler has run, which keeps its work inside the caller's
// timing. The key code is the same for any text; only the last character goes with it.
void keyUp(QLineEdit* box, const QString& text)
{
    box->setText(text);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_0, Qt::NoModifier, text.right(1));
    QCoreApplication::sendEvent(box, &release);
}

// The peak of the whole process so far, which never goes down. Linux gives it in kilobytes, hence
// the division.
double peakMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

// Numbers and inserts one settlement in a single exclusive write. Reading the number outside it
// would let another writer take the same one before the insert.
qint64 save(TableObject& liq, const QString& periodo)
{
    qint64 id = 0;
    escrituraExclusiva([&] {
        const NumeroBoleta n = NumeraBoletaEnUnaLectura(periodo, liq);
        // Values go by position: leaving out one of the empty ones would shift all those after it.
        id = liq.InsertRecord({QString(),
                               periodo,
                               QStringLiteral("9,07"),
                               QStringLiteral("0"),
                               QStringLiteral("0"),
                               QStringLiteral("907"),
                               QStringLiteral("100"),
                               QStringLiteral("CABA"),
                               QDateTime(QDate(2012, 6, 10), QTime(0, 0)),
                               QStringLiteral("1250,5"),
                               QString(),
                               QString(),
                               QString(),
                               QString(),
                               QString(),
                               QStringLiteral("1250,5"),
                               QStringLiteral("0"),
                               RellenaOcho(QString::number(n.numero)),
                               RellenaCuatro(QString::number(n.prefijo)),
                               QStringLiteral("907")});
    });
    return id;
}

// Statements the server logged between the last pair of two markers (log_statement = all).
int loggedBetween(const QString& logFile, const QString& from, const QString& to)
{
    QFile f(logFile);
    // -1 stands for no figure: the log can't be read, or it holds no complete pair of markers.
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    // While count is -1 the reading is outside a pair and statements are passed over; from 0 up it
    // is inside one.
    int count = -1;
    int last = -1;
    for (const QString& l : lines) {
        // Starts again from 0 at each opening marker. Neither marker is counted: an opening one,
        // BEGIN, INSERT, COMMIT and a closing one give 3.
        if (l.contains(from) && (l.contains(QLatin1String("statement:")) || l.contains(QLatin1String("execute")))) {
            count = 0;
        } else if (l.contains(to) && count >= 0) {
            // A later pair replaces an earlier one, so a log that still holds older runs gives the
            // newest figure.
            last = count;
            count = -1;
        } else if (count >= 0 &&
                   (l.contains(QLatin1String("LOG:  statement:")) || l.contains(QLatin1String("LOG:  execute")))) {
            // Only lines with the server's own prefix count, so a statement logged over several
            // lines counts once.
            ++count;
        }
    }
    return last;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    const Engine engine = qvbench::prepareEnvironment(home, argc, argv);
    const int scale = argc > 2 ? std::max(1, atoi(argv[2])) : 1;
    const bool memoryOnly = argc > 3 && qstrcmp(argv[3], "memory") == 0;
    QApplication app(argc, argv);
    qvtest::makeDataSource(engine, QStringLiteral("3021"));
    // The variable changes the number of links alone and leaves settlements and employees to the
    // scale. The LL keeps the product in 64 bits.
    const qint64 links = qEnvironmentVariableIsSet("QUELVORA_BENCH_LINKS")
                             ? qEnvironmentVariable("QUELVORA_BENCH_LINKS").toLongLong()
                             : 1000000LL * scale;
    QElapsedTimer filling;
    filling.start();
    qvbench::fillScaled(engine, 10000 * scale, 50000 * scale, links);
    std::printf("%s, %d settlements, %d employees, %lld links (filled in %.1f s)\n",
                engine == Engine::SQLite ? "SQLite" : "PostgreSQL", 10000 * scale, 50000 * scale, links,
                filling.nsecsElapsed() / 1e9);

    // Ends before any timing: the peak can't go down again, so whatever the timed part used would
    // stay in the figure.
    if (memoryOnly) {
        TLiquidacionesListadosForm lista;
        TListarEmpleadosForm empleados;
        lista.show();
        lista.grab();
        empleados.show();
        empleados.grab();
        std::printf("  peak memory after opening both lists: %.1f MB\n", peakMb());
        return 0;
    }

    const int repeat = 7;
    const MinMedian empty = run(repeat, [] {
        QWidget w;
        w.resize(894, 399);
        w.show();
        w.grab();
    });
    report("empty window, show + paint (baseline)", empty);

    // One window serves all the runs, so building it is not in the figures; each run shows it
    // again after the hide.
    TLiquidacionesListadosForm lista;
    report("open the settlement list (show + paint)",
           run(repeat,
               [&] {
                   lista.show();
                   lista.grab();
                   lista.hide();
               }),
           empty.median);
    // The rows are counted at the first idle moment after the window shows: timed apart, with that count.
    report("  ... then its rows counted while it shows", run(repeat, [&] {
               lista.show();
               lista.grab();
               // The count goes on only while events are handled, so the loop keeps handling them
               // until the last row is known.
               while (!lista.ADODataSet1->allRowsKnown())
                   QCoreApplication::processEvents();
               lista.hide();
           }));
    reportCountSteps(repeat, statements::settlements());
    lista.show();
    // Shared by the filter timings below. Its parity switches between two texts, so that each run
    // really changes the filter.
    int k = 0;
    report("period filter keystroke (+ paint)", run(repeat, [&] {
               keyUp(lista.Edit1, (++k % 2) ? QStringLiteral("2005") : QStringLiteral("200"));
               lista.DBGrid1->grab();
           }));
    // Takes the filter off, so that the moves below range over the unfiltered list.
    keyUp(lista.Edit1, QString());
    // A fixed seed gives the same draws each time, which keeps figures from different runs
    // comparable.
    QRandomGenerator random(14);
    report("move in the settlement grid, with its detail", run(repeat, [&] {
               // bounded() leaves out its upper end, so the row drawn lies between 0 and rows - 1.
               const int rows = lista.DBGrid1->model()->rowCount(); // those the grid holds
               lista.DBGrid1->setCurrentIndex(lista.DBGrid1->model()->index(random.bounded(rows), 0));
               lista.grab();
           }));
    report("Last in the settlement grid", run(repeat, [&] {
               lista.ADODataSet1->Last();
               lista.grab();
               // Going back to the first row is timed too; without it the next run would already
               // stand on the last one.
               lista.ADODataSet1->First();
           }));
    TLiquidacionCargarForm carga;
    // Has to be set before the click below, whose result is painted from this window.
    lista.setVentanaDeCarga(&carga);
    report("\"Reutilizar.\"", run(repeat, [&] {
               lista.Reutilizar1Click();
               carga.grab();
           }));
    carga.hide();
    lista.hide();

    TListarEmpleadosForm empleados;
    report("open the employee list (show + paint)",
           run(repeat,
               [&] {
                   empleados.show();
                   empleados.grab();
                   empleados.hide();
               }),
           empty.median);
    report("  ... then its rows counted while it shows", run(repeat, [&] {
               empleados.show();
               empleados.grab();
               while (!empleados.ADODataSet1->allRowsKnown())
                   QCoreApplication::processEvents();
               empleados.hide();
           }));
    reportCountSteps(repeat, statements::employees());
    empleados.show();
    report("name filter keystroke (+ paint)", run(repeat, [&] {
               keyUp(empleados.Edit1, (++k % 2) ? QStringLiteral("empleado 4999") : QStringLiteral("empleado 499"));
               empleados.DBGrid1->grab();
           }));
    // The same names on screen at every size: one more 9 per tenfold keeps 11 and 111 names, as at 1x.
    const QString nines(qRound(std::log10(double(scale))), u'9');
    // At scale 10 there is one more 9, so the texts are "empleado 4999" and "empleado 49999"; at
    // scale 1 they are "empleado 499" and "empleado 4999".
    report("name filter keystroke, the same rows kept at every size", run(repeat, [&] {
               keyUp(empleados.Edit1,
                     QStringLiteral("empleado 499") + nines + ((++k % 2) ? QStringLiteral("9") : QString()));
               empleados.DBGrid1->grab();
           }));
    // The document-number filter, one key at a time: numbers typed from their start and from their middle, and
    // the short texts that no trigram serves (one and two characters, common and absent).
    {
        QRandomGenerator pick(29);
        std::vector<double> keys, shortKeys, absentKeys;
        // One key as the clerk feels it: new text, the window's answer and the paint, added to the
        // series given.
        const auto type = [&](const QString& text, std::vector<double>& into) {
            QElapsedTimer t;
            t.start();
            keyUp(empleados.Edit2, text);
            empleados.DBGrid1->grab();
            into.push_back(t.nsecsElapsed() / 1e6);
        };
        for (int i = 0; i < repeat; ++i) {
            // Draws from 20000001 up to 20050000 at scale 1, always eight digits.
            const QString dni = QString::number(20000000 + 1 + pick.bounded(50000 * scale));
            // For 20012345 this types "2", "20", "200" and so on to the whole number, and the next
            // loop types "1", "12" up to "12345": 13 keys a run, 91 in seven runs.
            for (int n = 1; n <= dni.size(); ++n)
                type(dni.left(n), keys);
            for (int n = 1; n <= 5; ++n)
                type(dni.mid(3, n), keys);
            for (const char* shortText : {"7", "45", "09"})
                type(QString::fromLatin1(shortText), shortKeys);
            for (const char* absent : {"x", "x9", "-", "0."})
                type(QString::fromLatin1(absent), absentKeys);
        }
        // Emptied before the name filter is timed, or the last absent text would still be
        // narrowing the list.
        keyUp(empleados.Edit2, QString());
        reportSpread("D.N.I. filter, every key (+ paint)", keys);
        reportSpread("D.N.I. filter, 1-2 characters held (+ paint)", shortKeys);
        reportSpread("D.N.I. filter, 1-2 characters no number holds", absentKeys);
        std::vector<double> letters, absentLetters;
        for (int i = 0; i < repeat; ++i) {
            // The two texts that begin with z go to the series of absent letters, the other six to
            // the one of letters held.
            for (const char* typed : {"e", "em", "a", "ad", "p", "pl", "z", "zq"}) {
                QElapsedTimer t;
                t.start();
                keyUp(empleados.Edit1, QString::fromLatin1(typed));
                empleados.DBGrid1->grab();
                (typed[0] == 'z' ? absentLetters : letters).push_back(t.nsecsElapsed() / 1e6);
            }
        }
        keyUp(empleados.Edit1, QString());
        reportSpread("name filter, 1-2 letters held (+ paint)", letters);
        reportSpread("name filter, 1-2 letters no name holds", absentLetters);
    }

    // Scroll-bar jumps once the rows are counted, far from whatever was read before each, and a drag from the top
    // to the bottom in 20 steps; unfiltered and with a filter that keeps about half the rows.
    for (const QString& filter : {QString(), QStringLiteral("1")}) {
        keyUp(empleados.Edit1, filter);
        // The jumps are shares of the bar's maximum, so the count must be over before they start.
        while (!empleados.ADODataSet1->allRowsKnown())
            QCoreApplication::processEvents();
        QScrollBar* bar = empleados.DBGrid1->verticalScrollBar();
        std::vector<double> at[3];
        const int shares[3] = {10, 50, 90};
        for (int i = 0; i < 3 * repeat; ++i) {
            // The order 10, 90, 50 keeps each jump at least 40 points away from the one before. j
            // also picks the series, so at[0] holds the jumps to 10 %.
            for (int j : {0, 2, 1}) {
                QElapsedTimer t;
                t.start();
                // Multiplied in 64 bits: past some 23 million positions, 90 times the maximum no
                // longer fits an int.
                bar->setValue(int(qint64(bar->maximum()) * shares[j] / 100));
                empleados.DBGrid1->grab();
                at[j].push_back(t.nsecsElapsed() / 1e6);
            }
        }
        const auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        const double tenth = median(at[0]);
        const char* how = filter.isEmpty() ? "" : ", name filter \"1\"";
        for (int j = 0; j < 3; ++j) {
            const QByteArray what =
                QByteArrayLiteral("scroll-bar jump to ") + QByteArray::number(shares[j]) + " %" + how;
            // The jump to 10 % is the baseline of the other two and gets no ratio itself. With
            // medians of 4 ms there and 6 ms at 90 %, the latter prints x1.50, the price of going
            // deeper.
            reportSpread(what.constData(), at[j], j == 0 ? 0 : tenth);
        }
        std::vector<double> steps;
        for (int i = 0; i < repeat; ++i) {
            // Back to the top untimed, so each drag covers the same way. Step 20 lands exactly on
            // the maximum, and seven drags give 140 times.
            bar->setValue(0);
            empleados.DBGrid1->grab();
            for (int step = 1; step <= 20; ++step) {
                QElapsedTimer t;
                t.start();
                bar->setValue(int(qint64(bar->maximum()) * step / 20));
                empleados.DBGrid1->grab();
                steps.push_back(t.nsecsElapsed() / 1e6);
            }
        }
        const QByteArray what = QByteArrayLiteral("drag in 20 steps, every step") + how;
        reportSpread(what.constData(), steps);
    }
    keyUp(empleados.Edit1, QString());
    empleados.hide();

    TvinculaEmpleadosForm vincula;
    report("open the linking window (all names)",
           run(repeat,
               [&] {
                   vincula.show();
                   vincula.grab();
                   vincula.hide();
               }),
           empty.median);

    // Opened once, ahead of the timing, and used for all the saves.
    TableObject liq(QStringLiteral("liquidaciones"));
    liq.Open();
    int periodo = 0;
    // Saves are short: more of them, for a steadier figure.
    const int saves =
        qEnvironmentVariableIsSet("QUELVORA_BENCH_SAVES") ? qEnvironmentVariableIntValue("QUELVORA_BENCH_SAVES") : 50;
    // The price of one plain insert, to set the save against. A failed one throws, so it can't
    // pass for a quick one.
    const MinMedian bare = run(saves, [&] {
        QSqlQuery q(dataSource());
        if (!q.exec(QStringLiteral("INSERT INTO Empleados (Nombre, Dni) VALUES ('BASE', NULL)")))
            throw qv::DatabaseError(q.lastError().text());
    });
    report("bare INSERT through the same connection (baseline)", bare);
    // Periods run from 2099-01 to 2099-12 and then round again, so the thirteenth save is a second
    // one for 2099-01.
    report("save (number + insert under the write lock)",
           run(saves, [&] { save(liq, QStringLiteral("2099-%1").arg(1 + (periodo++ % 12), 2, 10, QLatin1Char('0'))); }),
           bare.median);

    const QString log = qEnvironmentVariable("QUELVORA_PG_LOG");
    // Runs only for PostgreSQL and when the variable names the server's log, which must be
    // readable from this machine. ALTER SYSTEM also needs a user with the right to it.
    if (engine == Engine::PostgreSQL && !log.isEmpty()) {
        exec(QStringLiteral("ALTER SYSTEM SET log_statement = 'all'"));
        exec(QStringLiteral("SELECT pg_reload_conf()"));
        // The reload only signals the server, which takes up the setting a little later. Without
        // the wait the first marker might not be logged and the count would be -1.
        QThread::msleep(300);
        // The markers do nothing but leave their text in the log. They go through the same
        // connection as the save, so they stand right before and after its statements.
        exec(QStringLiteral("SELECT 'marca-desde-guardar'"));
        save(liq, QStringLiteral("2098-01"));
        exec(QStringLiteral("SELECT 'marca-hasta-guardar'"));
        exec(QStringLiteral("SELECT 'marca-desde-insert'"));
        exec(QStringLiteral("INSERT INTO Empleados (Nombre, Dni) VALUES ('BASE', NULL)"));
        exec(QStringLiteral("SELECT 'marca-hasta-insert'"));
        // Removes the setting again, as it would otherwise outlast this program and log every
        // statement of the whole server.
        exec(QStringLiteral("ALTER SYSTEM RESET log_statement"));
        exec(QStringLiteral("SELECT pg_reload_conf()"));
        QThread::msleep(300);
        std::printf("  statements reaching the server: save %d, bare INSERT %d\n",
                    loggedBetween(log, QStringLiteral("marca-desde-guardar"), QStringLiteral("marca-hasta-guardar")),
                    loggedBetween(log, QStringLiteral("marca-desde-insert"), QStringLiteral("marca-hasta-insert")));
    }
    return 0;
}
