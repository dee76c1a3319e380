// The exit: from the main window closing to the process's end, Quelvora on a SQLite database of 10,000 x SCALE
// settlements / 50,000 x SCALE employees / 1,000,000 x SCALE links, against an empty window opening the same data
// source (its exit is the baseline), each started RUNS times by turns and closed as soon as its window shows. A third
// program run starts with one archive copy left pending by an earlier run (an employee list of 100 rows), which the
// exit then finishes behind its note. Not a test: prints minimum / median figures, never fails on them.
//
//   bench_salida [RUNS] [SCALE]
#include "bench/BenchSupport.h"
#include "platform/ArchivoPdf.h"
#include "platform/CopiasPdf.h"
#include "platform/ReportEngine.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

// Time from the line the program writes when its window shows (and it closes it) to the process's end.
double exitOnce(const QString& program, const QString& folder)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setReadChannel(QProcess::StandardError);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUELVORA_TEST_CLOSE"), QStringLiteral("1"));
    env.insert(QStringLiteral("QUELVORA_MESSAGES_TO_STDERR"), QStringLiteral("1")); // no box waits for a click
    p.setProcessEnvironment(env);
    p.start(program, {});
    QByteArray said;
    while (!said.contains("shown")) {
        if (!p.waitForReadyRead(120000))
            qFatal("%s did not show its window: %s", qPrintable(program), said.constData());
        said += p.readAllStandardError();
    }
    QElapsedTimer t;
    t.start();
    // A program that has ended already was quicker than this read.
    if (p.state() != QProcess::NotRunning && !p.waitForFinished(300000))
        qFatal("%s did not end", qPrintable(program));
    const double ms = t.nsecsElapsed() / 1e6;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qFatal("%s did not end well: %s", qPrintable(program), (said + p.readAllStandardError()).constData());
    return ms;
}

qvbench::Figures figures(QList<double> times)
{
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.last(), times.first()};
}

// A copy left pending: queued, then abandoned as at a cancelled exit. Returns its entry's file.
QString pendingEntry(const QString& target)
{
    QString html = QStringLiteral("<table>");
    for (int i = 1; i <= 100; ++i)
        html += QStringLiteral("<tr><td>%1</td><td>EMPLEADO %1</td><td>%2</td></tr>").arg(i).arg(20000000 + i);
    html += QStringLiteral("</table>");
    qv::archivaEnSegundoPlano(std::make_unique<qv::PdfAtomico>(target), html,
                              [](QPagedPaintDevice&, const std::function<void(int)>& progress) {
                                  for (;;)
                                      progress(1); // until abandoned
                              });
    qv::terminaCopiasPdf([](int) { return false; });
    const QStringList entries =
        QDir(qv::carpetaCopiasPdfPendientes()).entryList({QStringLiteral("*.copia")}, QDir::Files);
    if (entries.size() != 1)
        qFatal("no pending entry");
    return QDir(qv::carpetaCopiasPdfPendientes()).filePath(entries[0]);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qvbench::prepareEnvironment(home, 1, argv);
    QGuiApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Quelvora"));
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    const int scale = argc > 2 ? std::max(1, atoi(argv[2])) : 1;
    qvtest::makeDataSource(qv::db::Engine::SQLite, QStringLiteral("3021"));
    QElapsedTimer filling;
    filling.start();
    qvbench::fillScaled(qv::db::Engine::SQLite, 10000 * scale, 50000 * scale, 1000000LL * scale);
    std::printf("SQLite, %d settlements, %d employees, %lld links (filled in %.1f s), %d runs each\n", 10000 * scale,
                50000 * scale, 1000000LL * scale, filling.nsecsElapsed() / 1e9, runs);
    std::fflush(stdout);

    const QString target = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                           QStringLiteral("/Quelvora/2091-01/empleados-000199999999-1.pdf");
    const QString entry = pendingEntry(target);
    const QString kept = home.filePath(QStringLiteral("pendiente.copia"));
    QFile::rename(entry, kept);

    const QString quelvora = QStringLiteral(QUELVORA_BIN), vacia = QStringLiteral(VENTANA_VACIA_BIN);
    exitOnce(quelvora, home.path()); // warms the page cache, and writes the date file of the day
    exitOnce(vacia, home.path());
    QList<double> q, v, pending;
    for (int i = 0; i < runs; ++i) {
        v << exitOnce(vacia, home.path());
        q << exitOnce(quelvora, home.path());
        QFile::copy(kept, entry);
        pending << exitOnce(quelvora, home.path());
        if (!QFile::exists(target) || QFile::exists(entry))
            qFatal("the pending copy was not written at exit");
        QFile::remove(target);
    }
    const qvbench::Figures fv = figures(v), fq = figures(q), fp = figures(pending);
    std::printf("  exit, empty window with QODBC (baseline)         %8.1f / %8.1f ms\n", fv.min, fv.median);
    std::printf("  exit, Quelvora                                   %8.1f / %8.1f ms   x%.2f / x%.2f\n", fq.min,
                fq.median, fq.min / fv.min, fq.median / fv.median);
    std::printf("  exit, Quelvora with one copy pending             %8.1f / %8.1f ms   x%.2f / x%.2f\n", fp.min,
                fp.median, fp.min / fv.min, fp.median / fv.median);
    return 0;
}
