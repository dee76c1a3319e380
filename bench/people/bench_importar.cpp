// bench_importar [sqlite|postgresql]: a 50,000-row employee CSV file read, checked and imported (target: under 5 s
// on SQLite), against a bare insert of the same rows in one transaction.
#include "bench/BenchSupport.h"
#include "people/ImportaEmpleados.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

int main(int argc, char** argv)
{
    QTemporaryDir home;
    const qv::db::Engine engine = qvbench::prepareEnvironment(home, argc, argv);
    QCoreApplication app(argc, argv);
    const int filas = 50000;
    QByteArray csv("Apellido y nombre;DNI\n");
    for (int i = 0; i < filas; ++i)
        csv += QStringLiteral("apellido%1, nombre %1;%2\n").arg(i).arg(20000000 + i).toUtf8();
    const QString path = home.filePath(QStringLiteral("empleados.csv"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(csv);
    f.close();

    QList<double> importar, base;
    for (int r = 0; r < 5; ++r) {
        qvtest::makeDataSource(engine);
        importar << qvbench::medianMs(1, [&] {
            const qv::people::Vista v = qv::people::leeArchivo(path);
            if (qv::people::importa(v) != filas)
                std::abort();
        });
        qvtest::makeDataSource(engine);
        base << qvbench::medianMs(1, [&] {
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
    std::sort(base.begin(), base.end());
    std::printf("import of %d rows (%s): min %.0f ms, median %.0f ms; bare insert min %.0f ms, median %.0f ms; "
                "ratio of medians %.2f\n",
                filas, qvtest::engineName(engine), importar.first(), importar[2], base.first(), base[2],
                importar[2] / base[2]);
    return 0;
}
