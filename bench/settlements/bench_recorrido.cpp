// Times the road after a save (linking 100 employees, the list window placed on the new settlement, the slip and
// the employee list printed and archived, the summary mailed to a real SMTP server on loopback) on a database of
// 10,000 x SCALE settlements, 50,000 x SCALE employees and 1,000,000 x SCALE links (QUELVORA_BENCH_LINKS overrides
// the links). Not a test: prints minimum / median figures, never fails on them.
//
//   bench_recorrido [sqlite|postgresql] [SCALE] [EMPLEADOS]
//
// The clock runs from the save's confirmation to the entry window back on its defaults. The clerk's input is not
// in it: every message box goes to a hook instead of waiting, and each linking window is answered by a call queued
// when it shows, which runs as soon as its modal loop starts. The statements the road sends are read back from the
// engine's own log (the SQLite driver's trace file; PostgreSQL's statement log, QUELVORA_PG_LOG) between two
// markers (the SQLite driver writes each with its values in place), and any statement sent twice with the same text and
// values is listed.
#include "app/Instances.h"
#include "app/Startup.h"
#include "bench/BenchSupport.h"
#include "database/TableObject.h"
#include "people/UnitVinculaEmpleados.h"
#include "platform/Messages.h"
#include "platform/RegImport.h"
#include "platform/ReportEngine.h"
#include "settlements/UnitCargarLiquidacion.h"
#include "settlements/UnitListarLiquidaciones.h"
#include "tests/mail/ServidorSmtp.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <cstdio>

using namespace qv::db;
using qvbench::exec;

namespace {

void fill(Engine engine, int settlements, int employees, qint64 links)
{
    qvbench::fillScaled(engine, settlements, employees, links);
    exec(QStringLiteral("UPDATE Empresa SET RazonSocial = 'METALURGICA DEL SUR S.A.', Provincia = 'CORDOBA', "
                        "Ciudad = 'RIO CUARTO', Calle = 'SOBREMONTE', Altura = '1234'"));
}

void report(const char* what, const qvbench::Figures& f, const qvbench::Figures* baseline = nullptr)
{
    if (baseline)
        std::printf("  %-52s %8.1f / %8.1f ms   x%.2f / x%.2f of baseline\n", what, f.min, f.median,
                    f.min / baseline->min, f.median / baseline->median);
    else
        std::printf("  %-52s %8.1f / %8.1f ms\n", what, f.min, f.median);
    std::fflush(stdout);
}

// The statements logged between the last two markers, each with its values (PostgreSQL logs them on the next
// line). A server's log may hold earlier runs.
QStringList loggedBetween(const QString& logFile, const QString& from, const QString& to, bool postgres)
{
    QFile f(logFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    QStringList out;
    QStringList last;
    bool inside = false;
    for (const QString& l : lines) {
        const bool statement =
            postgres ? (l.contains(QLatin1String("LOG:  statement: ")) || l.contains(QLatin1String("LOG:  execute ")))
                     : !l.isEmpty() && !l.startsWith(QLatin1String("--"));
        if (statement && l.contains(from)) {
            inside = true;
            out.clear();
        } else if (statement && l.contains(to) && inside) {
            last = out;
            inside = false;
        } else if (inside && statement) {
            QString s = l;
            if (postgres) {
                s = l.mid(l.indexOf(QLatin1String("LOG:  ")) + 6);
                s = s.mid(s.indexOf(QLatin1Char(':')) + 1).trimmed();
            }
            out << s;
        } else if (inside && postgres && l.contains(QLatin1String("DETAIL:  parameters:")) && !out.isEmpty()) {
            out.last() += QStringLiteral("  [") + l.mid(l.indexOf(QLatin1String("parameters:")) + 12) + u']';
        }
    }
    return last;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    home.setAutoRemove(!qEnvironmentVariableIsSet("QUELVORA_BENCH_KEEP"));
    const Engine engine = qvbench::prepareEnvironment(home, argc, argv);
    const bool postgres = engine == Engine::PostgreSQL;
    const int scale = argc > 2 ? std::max(1, atoi(argv[2])) : 1;
    const int declared = argc > 3 ? std::max(0, atoi(argv[3])) : 100;
    bool ok = false;
    const int repeatEnv = qEnvironmentVariableIntValue("QUELVORA_BENCH_REPEAT", &ok);
    const int repeat = ok && repeatEnv > 0 ? repeatEnv : 7;
    qputenv("QUELVORA_SOURCE_DIR", QUELVORA_SOURCE_DIR);
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toLocal8Bit());
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Quelvora"));
    QDir(home.path()).mkpath(QStringLiteral("work/pdf"));
    QDir::setCurrent(home.path() + QStringLiteral("/work"));
    for (const char* report : {"boleta.rav", "Empleados.rav"})
        QFile::copy(QStringLiteral(QUELVORA_SOURCE_DIR "/reports/") + QLatin1String(report), QLatin1String(report));
    qv::ReportEngine::setOutputFolder(QDir::current().filePath(QStringLiteral("pdf")));

    const QString database = qvtest::makeDataSource(engine, QStringLiteral("3021"));
    const qint64 links = qEnvironmentVariableIsSet("QUELVORA_BENCH_LINKS")
                             ? qEnvironmentVariable("QUELVORA_BENCH_LINKS").toLongLong()
                             : 1000000LL * scale;
    QElapsedTimer filling;
    filling.start();
    fill(engine, 10000 * scale, 50000 * scale, links);
    std::printf("%s, %d settlements, %d employees, %lld links (filled in %.1f s), %d employees linked per road, %d "
                "runs\n",
                postgres ? "PostgreSQL" : "SQLite", 10000 * scale, 50000 * scale, links, filling.nsecsElapsed() / 1e9,
                declared, repeat);
    std::fflush(stdout);

    // SQLite: the driver writes every statement it runs into its trace file, for the counted road only.
    const QString log =
        postgres ? qEnvironmentVariable("QUELVORA_PG_LOG") : home.path() + QStringLiteral("/sqlite-trace.log");

    qvtest::ServidorSmtp smtp(qvtest::ServidorSmtp::Modo::Plano);
    if (!smtp.listo()) {
        std::fprintf(stderr, "SMTP server: %s\n", qPrintable(smtp.error()));
        return 1;
    }
    qvtest::escribeSender(qvtest::lineasSender(smtp.port(), {QStringLiteral("aportes@quelvora.test")}));

    QElapsedTimer clock;
    QStringList errors;
    bool marking = false;
    qv::setMessageHook([&](const qv::MessageRecord& r) {
        if (r.text == QStringLiteral("LIQUIDACIÓN REGISTRADA CORRECTAMENTE")) {
            if (marking)
                exec(QStringLiteral("SELECT 'marca-desde-recorrido'"));
            clock.start();
        } else if (r.kind != qv::MessageKind::Confirmation && r.kind != qv::MessageKind::Plain) {
            errors << r.text;
        }
    });

    qv::app::createWindows();
    TLiquidacionCargarForm* carga = LiquidacionCargarForm;
    TvinculaEmpleadosForm* vincula = vinculaEmpleadosForm;

    // Each linking window gets its answer as soon as its modal loop runs: the next of the 100 names.
    int next = 0;
    struct Answerer : QObject
    {
        std::function<void()> onShow;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Show)
                QTimer::singleShot(0, this, onShow);
            return false;
        }
    } answerer;
    answerer.onShow = [&] {
        vincula->empleado->setEditText(QStringLiteral("EMPLEADO %1").arg(1 + next++ % (50000 * scale)));
        vincula->Vincular->click();
    };
    vincula->installEventFilter(&answerer);

    carga->show();
    int period = 0;
    const auto road = [&] {
        // The clerk's typing is outside the clock: the fields are set, then "Guardar." is pressed.
        carga->fecha->setDate(QDate(2090, 6, 10));
        carga->periodo->setText(QStringLiteral("2090-%1").arg(1 + period++ % 12, 2, 10, QLatin1Char('0')));
        carga->masasalarial->setText(QStringLiteral("800"));
        carga->totalempleados->setText(QString::number(declared));
        carga->cuota->setText(QStringLiteral("8"));
        carga->totales->setText(QStringLiteral("8"));
        carga->efectivo->setText(QStringLiteral("8"));
        carga->Edit7->setText(QStringLiteral("8"));
        carga->guardar->click();
        if (!errors.isEmpty()) {
            std::fprintf(stderr, "the road ended on: %s\n", qPrintable(errors.join(QStringLiteral(" / "))));
            std::exit(1);
        }
        return clock.nsecsElapsed() / 1e6;
    };

    road(); // the first road loads the report files and fonts
    // The same road without anything the clerk types: the clock is read inside, from the save's confirmation.
    QList<double> times;
    for (int i = 0; i < repeat; ++i)
        times << road();
    std::sort(times.begin(), times.end());
    const qvbench::Figures roadFigures{times[times.size() / 2], times.last(), times.first()};

    // Baseline: "Imprimir Boleta." of the same settlement from the list window, what the road cannot do without.
    TLiquidacionesListadosForm* lista = LiquidacionesListadosForm;
    const qvbench::Figures print = qvbench::measure(repeat, [&] { lista->ImprimirBoleta1Click(); });
    report("\"Imprimir Boleta.\" of the new settlement (baseline)", print);
    report("the road, from the save's confirmation to its end", roadFigures, &print);

    if (postgres && log.isEmpty()) {
        std::printf("  (QUELVORA_PG_LOG not set: statements not counted)\n");
    } else {
        if (postgres) {
            exec(QStringLiteral("ALTER SYSTEM SET log_statement = 'all'"));
            exec(QStringLiteral("SELECT pg_reload_conf()"));
            QThread::msleep(300);
        } else {
            // The trace writes and flushes each statement: it stays out of the timed roads.
            qv::writeUserDataSource(kDataSourceName, {{QStringLiteral("Driver"), QStringLiteral("SQLite3")},
                                                      {QStringLiteral("Database"), database},
                                                      {QStringLiteral("Timeout"), QStringLiteral("5000")},
                                                      {QStringLiteral("Tracefile"), log}});
            qv::db::reopenDataSource(); // with the trace
        }
        marking = true;
        road();
        exec(QStringLiteral("SELECT 'marca-hasta-recorrido'"));
        marking = false;
        if (postgres) {
            exec(QStringLiteral("ALTER SYSTEM RESET log_statement"));
            exec(QStringLiteral("SELECT pg_reload_conf()"));
            QThread::msleep(300);
        }
        if (qEnvironmentVariableIsSet("QUELVORA_BENCH_KEEP"))
            std::printf("  log: %s\n", qPrintable(log));
        const QStringList sent = loggedBetween(log, QStringLiteral("marca-desde-recorrido"),
                                               QStringLiteral("marca-hasta-recorrido"), postgres);
        QMap<QString, int> times;
        for (const QString& s : sent)
            ++times[s];
        int repeated = 0;
        for (auto it = times.cbegin(); it != times.cend(); ++it)
            repeated += it.value() > 1 ? it.value() - 1 : 0;
        std::printf("  statements the road sends: %lld (%.1f per linked employee), sent again with the same values: "
                    "%d\n",
                    qint64(sent.size()), declared ? double(sent.size()) / declared : 0.0, repeated);
        for (auto it = times.cbegin(); it != times.cend(); ++it)
            if (it.value() > 1 || qEnvironmentVariableIsSet("QUELVORA_BENCH_VERBOSE"))
                std::printf("    %4d x %s\n", it.value(), qPrintable(it.key().left(220)));
    }
    std::fflush(stdout);
    vincula->removeEventFilter(&answerer);
    qv::app::destroyWindows();
    qv::setMessageHook({});
    return 0;
}
