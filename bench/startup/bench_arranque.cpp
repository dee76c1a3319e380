// Cold start to the main window shown, against a window of one line of text opening the same data source. Not a test:
// prints figures, never fails on them. Both programs run by turns so that the machine's load falls on both alike.
#include "bench/BenchSupport.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

double startOnce(const QString& program, const QString& folder)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setReadChannel(QProcess::StandardError);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUELVORA_TEST_CLOSE"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(program, {});
    // Timed to the line each program writes when its window is shown; what follows (exit housekeeping) is not.
    QByteArray said;
    while (!said.contains("shown")) {
        if (!p.waitForReadyRead(60000))
            qFatal("%s did not show its window: %s", qPrintable(program), said.constData());
        said += p.readAllStandardError();
    }
    const double ms = t.nsecsElapsed() / 1e6;
    p.kill();
    p.waitForFinished();
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qvbench::prepareEnvironment(home, 1, argv);
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    qvtest::makeDataSource(qv::db::Engine::SQLite, QStringLiteral("3021"));
    QList<double> quelvora, vacia;
    startOnce(QStringLiteral(QUELVORA_BIN), home.path()); // warms the page cache for both
    startOnce(QStringLiteral(VENTANA_VACIA_BIN), home.path());
    for (int i = 0; i < runs; ++i) {
        vacia << startOnce(QStringLiteral(VENTANA_VACIA_BIN), home.path());
        quelvora << startOnce(QStringLiteral(QUELVORA_BIN), home.path());
    }
    std::sort(quelvora.begin(), quelvora.end());
    std::sort(vacia.begin(), vacia.end());
    const double qMin = quelvora.first(), qMed = quelvora[runs / 2], vMin = vacia.first(), vMed = vacia[runs / 2];
    std::printf("start to window shown, %d runs: Quelvora %.1f / %.1f ms, window with one line of text and QODBC "
                "%.1f / %.1f ms, x%.2f / x%.2f\n",
                runs, qMin, qMed, vMin, vMed, qMin / vMin, qMed / vMed);
    return 0;
}
