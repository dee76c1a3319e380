// Times "Imprimir Boleta." (the print of one settlement: its slip and its employee list, to the test folder, with
// their archive copies) against the two reports alone (the same reads and report files through an engine without
// the archive), on a database of 10,000 x SCALE settlements, 50,000 x SCALE employees and 1,000,000 x SCALE links
// (QUELVORA_BENCH_LINKS overrides the links), the printed settlement having EMPLEADOS linked employees. Not a test:
// prints minimum / median figures, never fails on them.
//
//   bench_archivo [sqlite|postgresql] [SCALE] [EMPLEADOS] [memory solos|impresion]
//
// The print ends when its reports are written; the copies go on in the background and are waited for outside the
// clock, whose time is given apart ("then the copies"). Both are run by turns. "memory solos" / "memory impresion":
// one print of that kind alone in the process, and the process's peak memory.
#include "bench/BenchSupport.h"
#include "database/QueryObject.h"
#include "database/Statements.h"
#include "platform/CopiasPdf.h"
#include "platform/ReportEngine.h"
#include "settlements/ImpresionLiquidacion.h"
#include "settlements/QueryReportDataset.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <cstdio>

using qvbench::exec;

namespace {

double peakMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

// The two report files with the reads the print makes, and no archive.
class DosReportes
{
public:
    DosReportes()
        : m_liq({}, qv::db::kDataSourceName)
        , m_empleados(QHash<QString, QString>{})
        , m_emp(qv::db::statements::employer(), QStringLiteral("id"))
        , m_datosEmp(&m_emp, {}, QStringLiteral("Empresa"))
    {
        for (auto* c : {&m_conexionLiq, &m_conexionEmp, &m_conexionEmpleados})
            m_motor.addConnection(c);
    }

    void imprime(qint64 id)
    {
        qv::db::LiquidacionListada l;
        if (!qv::db::leeLiquidacionListada(id, &l))
            qFatal("no settlement %lld", id);
        m_empleados.pon(qv::db::leeVinculosListados(id));
        m_emp.Close();
        m_emp.Open();
        m_liq.situa(std::move(l), QString());
        m_boleta.execute();
        m_lista.execute();
    }

private:
    qv::ReportEngine m_motor;
    qv::LiquidacionesDelListado m_liq;
    qv::VinculosDeLaLiquidacion m_empleados;
    qv::db::QueryObject m_emp;
    qv::QueryReportDataset m_datosEmp;
    qv::ReportConnection m_conexionLiq{QStringLiteral("RvDataSetConnectionLIQ"), &m_liq,
                                       qv::ReportConnection::Restore::OpenStateOnly};
    qv::ReportConnection m_conexionEmp{QStringLiteral("RvDataSetConnectionEMP"), &m_datosEmp};
    qv::ReportConnection m_conexionEmpleados{QStringLiteral("RvDataSetConnectionEmpleados"), &m_empleados};
    qv::ReportProject m_boleta{QStringLiteral("boleta.rav"), &m_motor};
    qv::ReportProject m_lista{QStringLiteral("Empleados.rav"), &m_motor};
};

double ms(const std::function<void()>& body)
{
    QElapsedTimer t;
    t.start();
    body();
    return t.nsecsElapsed() / 1e6;
}

qvbench::Figures figures(QList<double> times)
{
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.last(), times.first()};
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    const qv::db::Engine engine = qvbench::prepareEnvironment(home, argc, argv);
    const int scale = argc > 2 ? std::max(1, atoi(argv[2])) : 1;
    const int linked = argc > 3 ? std::max(0, atoi(argv[3])) : 100;
    const bool memory = argc > 4 && qstrcmp(argv[4], "memory") == 0;
    bool ok = false;
    const int repeatEnv = qEnvironmentVariableIntValue("QUELVORA_BENCH_REPEAT", &ok);
    const int repeat = ok && repeatEnv > 0 ? repeatEnv : (linked >= 20000 ? 3 : 9);
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toLocal8Bit());
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Quelvora"));
    QDir(home.path()).mkpath(QStringLiteral("work/pdf"));
    QDir::setCurrent(home.path() + QStringLiteral("/work"));
    for (const char* report : {"boleta.rav", "Empleados.rav"})
        QFile::copy(QStringLiteral(QUELVORA_SOURCE_DIR "/reports/") + QLatin1String(report), QLatin1String(report));
    const QString salida = QDir::current().filePath(QStringLiteral("pdf"));
    qv::ReportEngine::setOutputFolder(salida);

    qvtest::makeDataSource(engine, QStringLiteral("3021"));
    const int employees = 50000 * scale;
    const qint64 links = qEnvironmentVariableIsSet("QUELVORA_BENCH_LINKS")
                             ? qEnvironmentVariable("QUELVORA_BENCH_LINKS").toLongLong()
                             : 1000000LL * scale;
    QElapsedTimer filling;
    filling.start();
    qvbench::fillScaled(engine, 10000 * scale, employees, links);
    // The printed settlement: a period of its own, with the first EMPLEADOS employees.
    exec(QStringLiteral("INSERT INTO liquidaciones (Periodo, Cuota, Otros, Otros2, totaltrabajado, totalempleados, "
                        "lugar, fecha, efectivo, totales, barCode, numero, numeropref, masasalarial) VALUES "
                        "('2091-01', 9.07, 0, 0, 907, %1, 'CABA', CAST('2091-02-10 00:00:00' AS TIMESTAMP), 9.07, "
                        "9.07, '302120910100019999999900000000907209102105', '99999999', '0001', 907)")
             .arg(linked));
    QSqlQuery q(qv::db::dataSource());
    if (!q.exec(QStringLiteral("SELECT MAX(id) FROM liquidaciones")) || !q.next())
        qFatal("no settlement");
    const qint64 id = q.value(0).toLongLong();
    q.finish();
    exec(QStringLiteral("INSERT INTO liquidacionesEmp (liquidacion, empleado) SELECT %1, id FROM Empleados "
                        "WHERE id <= %2")
             .arg(id)
             .arg(std::min(linked, employees)));
    std::printf("%s, %d settlements, %d employees, %lld links (filled in %.1f s), the printed settlement has %d "
                "employees, %d runs\n",
                engine == qv::db::Engine::PostgreSQL ? "PostgreSQL" : "SQLite", 10000 * scale, employees, links,
                filling.nsecsElapsed() / 1e9, linked, repeat);
    std::fflush(stdout);

    DosReportes solos;
    qv::ImpresionLiquidacion impresion(nullptr, {}, {});
    const auto limpia = [&] {
        QDir(salida).removeRecursively();
        QDir().mkpath(salida);
    };
    if (memory) {
        // One process per kind, nothing before it: the peak is that print's own.
        const double antes = peakMb();
        if (argc > 5 && qstrcmp(argv[5], "solos") == 0) {
            solos.imprime(id);
            std::printf("  peak memory: %.1f MB before, %.1f MB after the two reports alone\n", antes, peakMb());
        } else {
            impresion.imprime(id);
            const double impreso = peakMb();
            qv::esperaCopiasPdf();
            std::printf("  peak memory: %.1f MB before, %.1f MB after the print, %.1f MB once its copies are "
                        "written\n",
                        antes, impreso, peakMb());
        }
        return 0;
    }
    // The first of each loads the report files and the fonts.
    solos.imprime(id);
    impresion.imprime(id);
    qv::esperaCopiasPdf();
    limpia();

    QList<double> base, print, copies;
    for (int i = 0; i < repeat; ++i) {
        base << ms([&] { solos.imprime(id); });
        limpia();
        print << ms([&] { impresion.imprime(id); });
        copies << ms([] { qv::esperaCopiasPdf(); });
        limpia();
    }
    const qvbench::Figures b = figures(base), p = figures(print), c = figures(copies);
    QList<double> total;
    for (int i = 0; i < repeat; ++i)
        total << print[i] + copies[i];
    const qvbench::Figures t = figures(total);
    std::printf("  the two reports alone (baseline)                 %9.1f / %9.1f ms\n", b.min, b.median);
    std::printf("  \"Imprimir Boleta.\" with its archive copies       %9.1f / %9.1f ms   x%.2f / x%.2f\n", p.min,
                p.median, p.min / b.min, p.median / b.median);
    std::printf("  ... then the copies, in the background           %9.1f / %9.1f ms\n", c.min, c.median);
    std::printf("  ... print and copies together                    %9.1f / %9.1f ms   x%.2f / x%.2f\n", t.min,
                t.median, t.min / b.min, t.median / b.median);
    std::fflush(stdout);
    return 0;
}
