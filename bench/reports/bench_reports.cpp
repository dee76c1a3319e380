// Times the slip and the employee list written to PDF. Not a test: prints figures, never fails on them.
//
//   bench_reports slip [SETTLEMENTS...]   one slip out of a list of that many settlements; baseline: 10 in the list
//   bench_reports lista [EMPLOYEES...]    the employee list; baseline: the same rows drawn as bare text lines. The
//                                         same rows as plain text in the report's cells follow, then the peak memory
//                                         of one more run of each, over the resident before it.
#include "MemoryDataset.h"
#include "bench/BenchSupport.h"
#include "platform/ReportEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <string>

namespace {

using qvbench::Figures;
using qvbench::measure;

int repeats(int fallback)
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("QUELVORA_BENCH_REPEAT", &ok);
    return ok && n > 0 ? n : fallback;
}

QString readTemplate(const char* name)
{
    QFile f(QStringLiteral(QUELVORA_SOURCE_DIR "/reports/") + QString::fromLatin1(name));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", name);
    return QString::fromUtf8(f.readAll());
}

struct Run
{
    qvtest::ListDatasets data;
    qv::ReportConnection liq{QStringLiteral("RvDataSetConnectionLIQ"), &data.liquidaciones,
                             qv::ReportConnection::Restore::OpenStateOnly};
    qv::ReportConnection emp{QStringLiteral("RvDataSetConnectionEMP"), &data.empresa};
    qv::ReportConnection empleados{QStringLiteral("RvDataSetConnectionEmpleados"), &data.empleados};
    qv::ReportEngine engine;

    Run()
    {
        for (auto* c : {&liq, &emp, &empleados})
            engine.addConnection(c);
    }
};

// The settlements of a list, the user standing on the middle one.
void fillSettlements(Run& run, int count)
{
    for (int i = 1; i <= count; ++i) {
        qvtest::ListDatasets::Settlement s;
        s.id = i;
        s.slip = QStringLiteral("0001%1").arg(i, 8, 10, QLatin1Char('0'));
        run.data.addSettlement(s);
    }
    run.data.liquidaciones.setCurrentRow(count / 2);
}

void fillEmployees(Run& run, int count)
{
    fillSettlements(run, 1);
    for (int i = 1; i <= count; ++i)
        run.data.addEmployee(QStringLiteral("APELLIDO%1, NOMBRE SEGUNDO").arg(i, 6, 10, QLatin1Char('0')),
                             QString::number(20000000 + i), 1);
}

void slip(const QList<int>& sizes)
{
    const QString text = readTemplate("boleta.rav");
    const int repeat = repeats(9);
    Run base;
    fillSettlements(base, 10);
    const Figures b = measure(repeat, [&] { base.engine.run(text, QStringLiteral("boleta")); });
    std::printf("slip, one settlement of %-8d %8.1f / %8.1f ms (baseline)\n", 10, b.min, b.median);
    for (int n : sizes) {
        Run run;
        fillSettlements(run, n);
        const Figures f = measure(repeat, [&] { run.engine.run(text, QStringLiteral("boleta")); });
        std::printf("slip, one settlement of %-8d %8.1f / %8.1f ms   x%.2f / x%.2f\n", n, f.min, f.median,
                    f.min / b.min, f.median / b.median);
        std::fflush(stdout);
    }
}

// A field of /proc/self/status in MB ("VmHWM", "VmRSS").
double statusMb(const char* field)
{
    std::ifstream status("/proc/self/status");
    const std::string key = std::string(field) + ':';
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(key.size())) / 1024.0;
    return 0;
}

struct Peak
{
    double process; // the process's highest resident size during the body
    double added;   // above what was resident before it
};

// The body's peak memory: what earlier runs freed goes back to the system and the kernel's high-water mark is set
// back to the resident size first.
Peak peakOf(const std::function<void()>& body)
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const double before = statusMb("VmRSS");
    body();
    const double peak = statusMb("VmHWM");
    return {peak, peak - before};
}

// What a report cannot beat: the rows' texts drawn one line each, 60 to a page.
void bareList(const QString& path, const qvtest::MemoryDataset& rows)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter p(&writer);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    const int line = writer.height() / 62;
    for (int r = 0; r < rows.rowCount(); ++r) {
        if (r > 0 && r % 60 == 0)
            writer.newPage();
        p.drawText(0, (r % 60 + 1) * line,
                   QStringLiteral("%1 %2 %3").arg(r + 1).arg(rows.displayText(r, 0), rows.displayText(r, 1)));
    }
}

// The same rows as plain text where the report puts them: its margins and row height, the heading's room left empty
// on each page, each field drawn alone at its column's left (the widths of the list's heading). No borders, no
// shading, no heading, no page numbers: what a list on the report's pages costs before any of the report's own work.
int cellsAsPlainText(const QString& path, const qvtest::MemoryDataset& rows)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&writer);
    const QFont font(QFont(QStringLiteral("DejaVu Sans"), 9), &writer);
    p.setFont(font);
    const QFontMetricsF metrics(font, &writer);
    const double scale = writer.logicalDpiX() / 96.0;
    const double margin = 15 / 25.4 * writer.logicalDpiX();
    const double width = writer.width() - 2 * margin;
    const double inset = 3.5 * scale; // padding and half the border
    const double row = metrics.height() + 2 * inset;
    const int perPage = int((writer.height() - 2 * margin) / row) - 4; // the heading's four lines
    const double columns[] = {margin, margin + width * 0.08, margin + width * 0.70};
    int pages = 1;
    for (int r = 0; r < rows.rowCount(); ++r) {
        if (r > 0 && r % perPage == 0) {
            writer.newPage();
            ++pages;
        }
        const double baseline = margin + (r % perPage + 4) * row + inset + metrics.ascent();
        p.drawText(QPointF(columns[0] + inset, baseline), QString::number(r + 1));
        p.drawText(QPointF(columns[1] + inset, baseline), rows.displayText(r, 0));
        p.drawText(QPointF(columns[2] + inset, baseline), rows.displayText(r, 1));
    }
    return pages;
}

void lista(const QList<int>& sizes, const QString& folder)
{
    const QString text = readTemplate("Empleados.rav");
    for (int n : sizes) {
        const int repeat = repeats(n >= 20000 ? 3 : 5);
        Run run;
        fillEmployees(run, n);
        const Figures b = measure(repeat, [&] { bareList(folder + QStringLiteral("/bare.pdf"), run.data.empleados); });
        const Figures f = measure(repeat, [&] { run.engine.run(text, QStringLiteral("Empleados")); });
        std::printf("employee list, %-8d employees %9.1f / %9.1f ms   bare lines %8.1f / %8.1f ms   x%.2f / x%.2f\n", n,
                    f.min, f.median, b.min, b.median, f.min / b.min, f.median / b.median);
        int pages = 0;
        const Figures c = measure(
            repeat, [&] { pages = cellsAsPlainText(folder + QStringLiteral("/celdas.pdf"), run.data.empleados); });
        std::printf("  the same rows as plain text in the report's cells (%d pages) %8.1f / %8.1f ms   report x%.2f / "
                    "x%.2f\n",
                    pages, c.min, c.median, f.min / c.min, f.median / c.median);
        const Peak bm = peakOf([&] { bareList(folder + QStringLiteral("/bare.pdf"), run.data.empleados); });
        const Peak fm = peakOf([&] { run.engine.run(text, QStringLiteral("Empleados")); });
        std::printf("  peak memory: report %.1f MB (+%.1f over the resident before it), bare lines %.1f MB (+%.1f)\n",
                    fm.process, fm.added, bm.process, bm.added);
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir out;
    qv::ReportEngine::setOutputFolder(out.path());
    const QString what = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("slip");
    QList<int> sizes;
    for (int i = 2; i < argc; ++i)
        sizes << QString::fromLocal8Bit(argv[i]).toInt();
    try {
        if (what == QStringLiteral("slip"))
            slip(sizes.isEmpty() ? QList<int>{10000, 100000} : sizes);
        else
            lista(sizes.isEmpty() ? QList<int>{500, 5000, 50000} : sizes, out.path());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
