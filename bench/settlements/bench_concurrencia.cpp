// bench_concurrencia [sqlite|postgresql] [PROCESOS] [CADA] [VECES]: PROCESOS workstations, each a process of its
// own, save CADA settlements of new periods at the same moment through the entry window; repeated VECES times on a
// fresh database. Prints duplicated slip numbers, lost rows and saves per second (minimum / median), with the same
// saves made by one process alone as the baseline.
#include "bench/BenchSupport.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <cstdio>

namespace {

struct Vuelta
{
    double porSegundo = 0;
    int repetidos = 0;
    int perdidas = 0;
    int fallidos = 0;
};

Vuelta vuelta(qv::db::Engine engine, int procesos, int cada)
{
    qv::db::closeDataSource();
    qvtest::makeDataSource(engine, QStringLiteral("3021"));
    qv::db::closeDataSource();
    QElapsedTimer reloj;
    reloj.start();
    QList<QProcess*> puestos;
    for (int p = 0; p < procesos; ++p) {
        auto* proc = new QProcess;
        proc->start(QStringLiteral(QUELVORA_GUARDADOR), {QString::number(p), QString::number(cada)});
        puestos << proc;
    }
    Vuelta v;
    for (QProcess* proc : puestos) {
        proc->waitForFinished(-1);
        for (const QByteArray& linea : proc->readAllStandardError().split('\n'))
            v.fallidos += linea.startsWith("puesto ") ? 1 : 0; // one line per refused save
    }
    const double segundos = reloj.nsecsElapsed() / 1e9;
    qDeleteAll(puestos);
    QSqlQuery q(qv::db::dataSource());
    q.exec(QStringLiteral("SELECT numeropref || numero FROM liquidaciones"));
    QSet<QString> numeros;
    int filas = 0;
    while (q.next()) {
        ++filas;
        numeros << q.value(0).toString();
    }
    v.repetidos = filas - int(numeros.size());
    v.perdidas = procesos * cada - filas - v.fallidos;
    v.porSegundo = filas / segundos;
    return v;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    const qv::db::Engine engine = qvbench::prepareEnvironment(home, argc, argv);
    QCoreApplication app(argc, argv);
    const int procesos = argc > 2 ? atoi(argv[2]) : 3;
    const int cada = argc > 3 ? atoi(argv[3]) : 50;
    const int veces = argc > 4 ? atoi(argv[4]) : 5;
    try {
        QList<double> solo, juntos;
        int repetidos = 0, perdidas = 0, fallidos = 0;
        for (int i = 0; i < veces; ++i) {
            solo << vuelta(engine, 1, procesos * cada).porSegundo;
            const Vuelta v = vuelta(engine, procesos, cada);
            juntos << v.porSegundo;
            repetidos += v.repetidos;
            perdidas += v.perdidas;
            fallidos += v.fallidos;
        }
        std::sort(solo.begin(), solo.end());
        std::sort(juntos.begin(), juntos.end());
        std::printf("%s, %d processes x %d saves, %d runs\n", qvtest::engineName(engine), procesos, cada, veces);
        std::printf("  one process alone:   %7.1f / %7.1f saves per second (min / median)\n", solo.first(),
                    solo[solo.size() / 2]);
        std::printf("  %d at the same time:  %7.1f / %7.1f saves per second (min / median), ratio %.2f / %.2f\n",
                    procesos, juntos.first(), juntos[juntos.size() / 2], juntos.first() / solo.first(),
                    juntos[juntos.size() / 2] / solo[solo.size() / 2]);
        std::printf("  duplicated slip numbers: %d, rows lost: %d, saves refused: %d\n", repetidos, perdidas, fallidos);
    } catch (const qv::Error& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
