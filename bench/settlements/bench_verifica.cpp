// Times the barcode read-back a slip goes through before it prints: the slip report written to PDF with and
// without the check, in the same run. Not a test: prints figures, never fails on them.
#include "platform/ReportEngine.h"
#include "platform/VerificaCodigo.h"
#include "tests/reports/MemoryDataset.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Milliseconds over the runs of one body: the minimum is the least disturbed run, the median the
// usual one.
struct Times
{
    double min, median;
};

Times measure(int repeat, const std::function<void()>& body)
{
    QList<double> t;
    for (int i = 0; i < repeat; ++i) {
        QElapsedTimer e;
        e.start();
        body();
        t << e.nsecsElapsed() / 1e6;
    }
    std::sort(t.begin(), t.end());
    // Needs at least one run, as an empty list has no first(). With 31 runs the median is t[15],
    // the sixteenth shortest; an even count would give the upper of the two middle ones.
    return {t.first(), t[t.size() / 2]};
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    // Set before QApplication is built, which picks its platform plugin then; offscreen needs no
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QFile f(QStringLiteral(QUELVORA_SOURCE_DIR "/reports/boleta.rav"));
    if (!f.open(QIODevice::ReadOnly))
        return 1;
    const QString slip = QString::fromUtf8(f.readAll());

    qvtest::ListDatasets data;
    data.addSettlement({});
    qv::ReportEngine engine;
    qv::ReportConnection liq(QStringLiteral("RvDataSetConnectionLIQ"), &data.liquidaciones);
    qv::ReportConnection emp(QStringLiteral("RvDataSetConnectionEMP"), &data.empresa);
    qv::ReportConnection empleados(QStringLiteral("RvDataSetConnectionEmpleados"), &data.empleados);
    for (auto* c : {&liq, &emp, &empleados})
        engine.addConnection(c);
    qv::ReportEngine::setOutputFolder(dir.path());
    const QString codigo = QStringLiteral("302120120400010000004200000000907201206105");

    const int repeat = 31;
    // run() gives back the name of the file to remove, and the removal is timed in both series
    // alike.
    auto print = [&] { QFile::remove(engine.run(slip, QStringLiteral("boleta"))); };
    print(); // fonts and caches warm
    // Expanded once, outside the timing, so that the check alone is not charged for it.
    const QString html = engine.expand(slip, QStringLiteral("boleta"));
    const Times check = measure(repeat, [&] { qv::verificaCodigosDeBarras(html, codigo, QStringLiteral("0001")); });
    // Has to come before the hook is set, which is not taken off again: later prints include the
    // check.
    const Times plain = measure(repeat, print);
    engine.setOutputHook([&](const QString&, const QString& h, const qv::ReportPainter&) {
        qv::verificaCodigosDeBarras(h, codigo, QStringLiteral("0001"));
    });
    const Times checked = measure(repeat, print);

    std::printf("slip with three copies, %d runs each (min / median, ms)\n", repeat);
    std::printf("  print to PDF without the check   %8.2f / %8.2f\n", plain.min, plain.median);
    std::printf("  print to PDF with the check      %8.2f / %8.2f   ratio %.2f / %.2f\n", checked.min, checked.median,
                checked.min / plain.min, checked.median / plain.median);
    std::printf("  the check alone (3 barcodes)     %8.2f / %8.2f\n", check.min, check.median);
    // Difference of the two medians: 50 ms against 40 ms gives 10 here and a ratio of 1.25 above.
    // Noise can make it negative.
    std::printf("  added per slip (median)          %8.2f\n", checked.median - plain.median);
    return 0;
}
