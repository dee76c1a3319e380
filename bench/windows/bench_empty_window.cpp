// The baseline of the window benchmarks: an empty Qt window that opens a QODBC connection.
#include "bench/BenchSupport.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <cstdio>
#include <sys/resource.h>

int main(int argc, char** argv)
{
    QTemporaryDir home;
    const qv::db::Engine engine = qvbench::prepareEnvironment(home, argc, argv);
    QApplication app(argc, argv);
    qvtest::makeDataSource(engine, QStringLiteral("3021"));
    qv::db::dataSource();
    QElapsedTimer t;
    t.start();
    QWidget w;
    w.resize(894, 399);
    w.show();
    w.grab();
    const double ms = t.nsecsElapsed() / 1e6;
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    std::printf("empty window: show + paint %.2f ms, peak memory %.1f MB\n", ms, u.ru_maxrss / 1024.0);
    return 0;
}
