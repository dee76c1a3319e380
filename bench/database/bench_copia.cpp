// bench_copia [SCALE]: the check of a backup offered for restore (copia::verifica: the schema, then SQLite's quick
// check) on a SQLite database of SCALE x (10,000 settlements, 50,000 employees, 1,000,000 links), against copying the
// same file and against the full integrity check the restore ran before. Minimum / median of 5 runs, ms.
#include "bench/BenchSupport.h"
#include "database/CopiaSeguridad.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>

int main(int argc, char** argv)
{
    QTemporaryDir home;
    char sqlite[] = "sqlite";
    char* args[] = {argv[0], sqlite};
    qvbench::prepareEnvironment(home, 2, args);
    QCoreApplication app(argc, argv);
    const int escala = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;

    qvtest::makeDataSource(qv::db::Engine::SQLite);
    qvbench::fillScaled(qv::db::Engine::SQLite, 10000 * escala, 50000 * escala, 1000000LL * escala);
    const QString base = qv::db::copia::archivoDeLaBase(qv::db::dataSource());
    qv::db::closeDataSource();
    const QString copia = home.filePath(QStringLiteral("copia.db"));
    QFile::copy(base, copia);

    int version = 0;
    const qvbench::Figures revisa = qvbench::measure(5, [&] { version = qv::db::copia::verifica(copia); });
    const qvbench::Figures copiar = qvbench::measure(5, [&] {
        const QString destino = home.filePath(QStringLiteral("copiada.db"));
        QFile::remove(destino);
        if (!QFile::copy(copia, destino))
            std::abort();
    });
    const qvbench::Figures completa = qvbench::measure(5, [&] {
        sqlite3* db = nullptr;
        sqlite3_open_v2(QFile::encodeName(copia).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        if (sqlite3_exec(db, "PRAGMA integrity_check", nullptr, nullptr, nullptr) != SQLITE_OK)
            std::abort();
        sqlite3_close(db);
    });
    std::printf("backup check at %dx (%.0f MB, schema %d): %.0f / %.0f ms; copying the file %.0f / %.0f ms: x%.2f by "
                "the median; the full integrity check (before) %.0f / %.0f ms\n",
                escala, QFileInfo(copia).size() / 1048576.0, version, revisa.min, revisa.median, copiar.min,
                copiar.median, revisa.median / copiar.median, completa.min, completa.median);
    return 0;
}
