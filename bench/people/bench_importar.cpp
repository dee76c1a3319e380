// bench_importar [sqlite|postgresql] [SCALE] [million]: the employee import on a register of SCALE x 50,000
// employees (1 when not given).
//   - the preview of a 50,000-row CSV file (its numbers looked up in the register), against reading and splitting the
//     same file alone, and against the whole register's numbers read as the preview did before;
//   - at scale 1, the import of those rows, against a bare insert of the same rows in one transaction;
//   - with "million": the preview of a 1,000,000-row file, its time and the process's peak memory, against reading
//     the file alone (run it as a process of its own: the peak is the process's).
// Minimum / median of repeated runs, ms.
#include "bench/BenchSupport.h"
#include "database/Empleados.h"
#include "people/ImportaEmpleados.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace {

double picoMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

// The file's rows: new numbers, and every tenth one a registered number typed with points.
void escribeArchivo(const QString& path, int filas)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    f.write("Apellido y nombre;DNI\n");
    QByteArray bloque;
    for (int i = 0; i < filas; ++i) {
        if (i % 10 == 9) {
            const QString n = QString::number(20000001 + i % 50000);
            bloque +=
                QStringLiteral("registrado%1, nombre;%2.%3.%4\n").arg(i).arg(n.left(2), n.mid(2, 3), n.mid(5)).toUtf8();
        } else {
            bloque += QStringLiteral("apellido%1, nombre %1;%2\n").arg(i).arg(30000000 + i).toUtf8();
        }
        if (bloque.size() > (1 << 20)) {
            f.write(bloque);
            bloque.clear();
        }
    }
    f.write(bloque);
}

// The baseline: the file read and split into lines, nothing else.
qsizetype leeSolo(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        std::abort();
    qsizetype lineas = 0;
    QByteArray resto;
    while (!f.atEnd()) {
        const QString texto = QString::fromUtf8(resto + f.read(1 << 20));
        const auto partes = QStringView(texto).split(QLatin1Char('\n'));
        lineas += partes.size() - 1;
        resto = partes.constLast().toUtf8();
    }
    return lineas;
}

struct Cifras
{
    double min, mediana;
};

Cifras mide(int veces, const std::function<void()>& cuerpo)
{
    const qvbench::Figures f = qvbench::measure(veces, cuerpo);
    return {f.min, f.median};
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    const qv::db::Engine engine = qvbench::prepareEnvironment(home, argc, argv);
    QCoreApplication app(argc, argv);
    const int escala = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    const bool millon = argc > 3 && qstrcmp(argv[3], "million") == 0;
    const int registro = 50000 * escala;
    const int filas = 50000;

    qvtest::makeDataSource(engine);
    const QString serie = engine == qv::db::Engine::SQLite
                              ? QStringLiteral("WITH RECURSIVE s(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM s WHERE x "
                                               "< %1) SELECT x FROM s")
                              : QStringLiteral("SELECT generate_series(1, %1) AS x");
    qvbench::exec(QStringLiteral("INSERT INTO Empleados (Nombre, Dni) SELECT 'EMPLEADO ' || x, '' || (20000000 + x) "
                                 "FROM (%1) g")
                      .arg(serie.arg(registro)));
    if (engine == qv::db::Engine::PostgreSQL)
        qvbench::exec(QStringLiteral("ANALYZE"));
    const char* motor = qvtest::engineName(engine);

    if (millon) {
        const QString path = home.filePath(QStringLiteral("millon.csv"));
        escribeArchivo(path, 1000000);
        const double antes = picoMb();
        qsizetype agregar = 0;
        const Cifras vista = mide(3, [&] { agregar = qv::people::leeArchivo(path).agregar.size(); });
        const double pico = picoMb();
        const Cifras base = mide(3, [&] { leeSolo(path); });
        std::printf("preview of 1,000,000 rows, register of %d (%s): %.0f / %.0f ms (%lld to add); the file read "
                    "alone %.0f / %.0f ms: x%.1f by the median; peak memory %.1f MB (%.1f MB before reading)\n",
                    registro, motor, vista.min, vista.mediana, static_cast<long long>(agregar), base.min, base.mediana,
                    vista.mediana / base.mediana, pico, antes);
        return 0;
    }

    const QString path = home.filePath(QStringLiteral("empleados.csv"));
    escribeArchivo(path, filas);
    const Cifras vista = mide(7, [&] {
        if (qv::people::leeArchivo(path).agregar.size() != filas - filas / 10)
            std::abort();
    });
    const Cifras base = mide(7, [&] { leeSolo(path); });
    const Cifras todo = mide(7, [&] { qv::db::dnisRegistrados(); });
    std::printf("preview of %d rows, register of %d (%s): %.1f / %.1f ms; the file read alone %.1f / %.1f ms: x%.1f "
                "by the median; the whole register's numbers read (as before) %.1f / %.1f ms\n",
                filas, registro, motor, vista.min, vista.mediana, base.min, base.mediana, vista.mediana / base.mediana,
                todo.min, todo.mediana);
    if (escala != 1)
        return 0;

    QList<double> importar, insercion;
    for (int r = 0; r < 5; ++r) {
        qvtest::makeDataSource(engine);
        importar << qvbench::medianMs(1, [&] {
            const qv::people::Vista v = qv::people::leeArchivo(path);
            if (qv::people::importa(v) != filas)
                std::abort();
        });
        qvtest::makeDataSource(engine);
        insercion << qvbench::medianMs(1, [&] {
            QSqlDatabase db = qv::db::dataSource();
            db.transaction();
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO Empleados (Nombre, Dni) VALUES (?, ?)"));
            for (int i = 0; i < filas; ++i) {
                q.bindValue(0, QStringLiteral("APELLIDO%1, NOMBRE %1").arg(i));
                q.bindValue(1, QString::number(20000000 + i));
                q.exec();
            }
            db.commit();
        });
    }
    std::sort(importar.begin(), importar.end());
    std::sort(insercion.begin(), insercion.end());
    std::printf("import of %d rows into an empty register (%s): %.0f / %.0f ms; bare insert %.0f / %.0f ms; ratio of "
                "medians %.2f\n",
                filas, motor, importar.first(), importar[2], insercion.first(), insercion[2],
                importar[2] / insercion[2]);
    return 0;
}
