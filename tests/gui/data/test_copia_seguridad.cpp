/*
 * Exercises backup, restore and daily copies through TCopiaSeguridad against a real data source,
 * with the file dialog and the confirmation replaced by callbacks. A test sets elegido and
 * respuesta, runs an action, then checks the recorded messages, the questions asked and the files
 * left on disk. Database files are mostly read back with SQLite itself, so a result does not rest
 * on the code under test. The tests share the current directory, so init() clears the copies
 * folder and makes the data source again before each one. Most tests need SQLite; on PostgreSQL
 * only the refusal to act is checked.
 */
#include "app/UnitCopiaSeguridad.h"
#include "database/CopiaSeguridad.h"
#include "database/Schema.h"
#include "database/TableObject.h"
#include "tests/gui/people/PeopleFixture.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/TestMain.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QWidget>
#include <memory>
#include <sqlite3.h>

using namespace peopletest;

namespace {

// The employee names of a SQLite file, read with SQLite itself to stay apart from the data source.
QStringList nombresEn(const QString& archivo)
{
    // A file that cannot be opened or queried gives an empty list, which then fails the caller's
    // comparison against expected names.
    QStringList out;
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    // Read-only, so a missing file is an error here instead of being created empty.
    if (sqlite3_open_v2(QFile::encodeName(archivo).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT Nombre FROM Empleados ORDER BY id", -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    // Both calls accept null, so this clean-up also holds when the open or the prepare failed.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

// A SQLite file made by running a script with SQLite itself.
bool creaConScript(const QString& archivo, const QString& script)
{
    // sqlite3_open() would open a file left by an earlier test, and the script's CREATE TABLE
    // statements would fail on it.
    QFile::remove(archivo);
    sqlite3* db = nullptr;
    const bool ok = sqlite3_open(QFile::encodeName(archivo).constData(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, script.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Reads the fixture from the source tree named by QUELVORA_SOURCE_DIR; the text is empty when the
// file cannot be opened.
QString primerEsquemaConFilas()
{
    QFile f(qEnvironmentVariable("QUELVORA_SOURCE_DIR") +
            QStringLiteral("/tests/database/fixtures/primer-esquema-sqlite.sql"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QString esquemaDeHoy()
{
    return qv::db::schemaSql(qv::db::Engine::SQLite) +
           QStringLiteral("\nPRAGMA user_version = %1;\n").arg(qv::db::kVersionEsquema);
}

} // namespace

// Qt Test calls init() and cleanup() around each test function and each data row, so the members
// below start afresh every time, apart from elegido, which each test that needs it sets itself.
class TestCopiaSeguridad : public QObject
{
    Q_OBJECT
    std::unique_ptr<qvtest::MessageRecorder> messages;
    // Stands in for the main window and owns what is created on it; resetting it also destroys
    // copias.
    std::unique_ptr<QWidget> ventana;
    // Not owned here: the pointer dangles once ventana is reset, so nothing may use it after that.
    TCopiaSeguridad* copias = nullptr;
    // The path the replaced file dialog returns, for saving and for opening alike.
    QString elegido;
    // The confirmation texts in the order asked; empty means the action ended before asking.
    QStringList preguntas;
    bool respuesta = true;
    // Path of the live database file on SQLite, for reading it with nombresEn() or locking it from
    // a second connection.
    QString base;

private slots:
    void init()
    {
        QV_SKIP_UNLESS_ENGINE(qvtest::testEngine());
        messages = std::make_unique<qvtest::MessageRecorder>();
        base = qvtest::makeDataSource(qvtest::testEngine(), QStringLiteral("3021"));
        ventana = std::make_unique<QWidget>();
        copias = new TCopiaSeguridad(ventana.get(), ventana.get());
        copias->carpetaCopias = QDir::current().filePath(QStringLiteral("copias"));
        // Several tests check that this folder does not exist after a refused action, so one left
        // by an earlier test has to go first.
        QDir(copias->carpetaCopias).removeRecursively();
        // Captures this and reads elegido at call time, so a test may change the path between two
        // actions.
        copias->eligeArchivo = [this](bool, const QString&) { return elegido; };
        // Notes the question before answering, so a test can tell "asked and refused" from "not
        // asked".
        copias->confirma = [this](const QString& p) {
            preguntas << p;
            return respuesta;
        };
        preguntas.clear();
        respuesta = true;
    }
    void cleanup()
    {
        // The window goes first, so the recorder is still in place while the window and its
        // children are destroyed.
        ventana.reset();
        messages.reset();
    }

    void postgresqlPointsToServerTools()
    {
        if (qvtest::testEngine() != qv::db::Engine::PostgreSQL)
            QSKIP("the embedded database has its own backups");
        elegido = QDir::current().filePath(QStringLiteral("x.db"));
        copias->CopiaSeguridadExecute();
        copias->RestaurarCopiaExecute();
        copias->copiaDiaria();
        // Two messages for three calls: the backup and the restore each explain themselves, while
        // the daily copy stays silent.
        QCOMPARE(messages->texts(), (QStringList{TCopiaSeguridad::kPostgreSQL, TCopiaSeguridad::kPostgreSQL}));
        QVERIFY(!QFile::exists(elegido));
        QVERIFY(!QDir(copias->carpetaCopias).exists());
    }

    void backupAndRestore()
    {
        if (qvtest::testEngine() != qv::db::Engine::SQLite)
            QSKIP("SQLite only");
        addEmployee(QStringLiteral("ANTES, UNO"));
        // A window's table object, open on the data source, as every window holds one.
        auto* tabla = new qv::db::TableObject(QStringLiteral("Empleados"), {}, qv::db::kDataSourceName, ventana.get());
        // Kept open across the restore on purpose of the check below: the object must survive the
        // database being replaced under it.
        tabla->Open();

        elegido = QDir::current().filePath(QStringLiteral("copia.db"));
        copias->CopiaSeguridadExecute();
        QCOMPARE(messages->texts(), QStringList{QStringLiteral("COPIA DE SEGURIDAD GUARDADA EN ") + elegido});
        QCOMPARE(nombresEn(elegido), QStringList{QStringLiteral("ANTES, UNO")});

        // Added after the backup, so the copy holds one employee and the live database two. The
        // counts below tell which of the two is being read.
        addEmployee(QStringLiteral("DESPUES, DOS"));
        messages->clear();
        respuesta = false; // the clerk says no: nothing changes
        copias->RestaurarCopiaExecute();
        QCOMPARE(preguntas.size(), 1);
        QVERIFY(messages->records.isEmpty());
        // Still both rows: answering no left the live database untouched.
        QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM Empleados")).at(0).at(0).toInt(), 2);

        respuesta = true;
        copias->RestaurarCopiaExecute();
        QCOMPARE(messages->records.size(), 1);
        QVERIFY2(messages->records[0].text.startsWith(QStringLiteral("COPIA RESTAURADA")),
                 qPrintable(messages->texts()[0]));
        // The data source and the window's object read the restored data.
        QCOMPARE(rows(QStringLiteral("SELECT Nombre FROM Empleados")).size(), 1);
        QVERIFY(tabla->Active());
        // The object stayed active through the restore; after a refresh it counts the single row
        // of the copy.
        tabla->Refresh();
        QCOMPARE(tabla->RecordCount(), 1);
        // The safety copy holds what was replaced.
        const QStringList resguardos =
            QDir(copias->carpetaCopias).entryList({QStringLiteral("antes-de-restaurar-*.db")});
        // One file although the restore was run twice: the attempt answered with no made no safety
        // copy.
        QCOMPARE(resguardos.size(), 1);
        QCOMPARE(nombresEn(QDir(copias->carpetaCopias).filePath(resguardos[0])),
                 (QStringList{QStringLiteral("ANTES, UNO"), QStringLiteral("DESPUES, DOS")}));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("accion");
        QTest::addColumn<QString>("archivo");
        QTest::addColumn<QByteArray>("contenido"); // written to archivo first when not empty
        QTest::addColumn<QString>("mensaje");
        // The folder no-hay is not created, so the backup has nowhere to write.
        QTest::newRow("backup into a missing folder")
            << "copia"
            << "no-hay/copia.db" << QByteArray() << "NO SE PUEDE ESCRIBIR LA COPIA EN";
        QTest::newRow("restore a text file")
            << "restaura"
            << "texto.db" << QByteArray("Nombre;Dni\nA;1\n") << "NO ES UNA BASE DE DATOS DE QUELVORA";
        QTest::newRow("restore a missing file")
            << "restaura"
            << "no-existe.db" << QByteArray() << "NO ES UNA BASE DE DATOS DE QUELVORA: NO EXISTE";
        // The content "otra" is a marker, not file bytes: failures() builds a small SQLite
        // database when it sees it.
        QTest::newRow("restore another program's database") << "restaura"
                                                            << "otra.db" << QByteArray("otra") << "LE FALTA LA TABLA";
    }
    void failures()
    {
        if (qvtest::testEngine() != qv::db::Engine::SQLite)
            QSKIP("SQLite only");
        QFETCH(QString, accion);
        QFETCH(QString, archivo);
        QFETCH(QByteArray, contenido);
        QFETCH(QString, mensaje);
        addEmployee(QStringLiteral("QUEDA, IGUAL"));
        elegido = QDir::current().filePath(archivo);
        // A file left by an earlier row would spoil the "missing file" case.
        QFile::remove(elegido);
        if (contenido == "otra") {
            sqlite3* db = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(elegido).constData(), &db), SQLITE_OK);
            // A valid SQLite file with an Empleados table but none of the others, so it gets past
            // being a database and is refused for a missing table.
            QCOMPARE(sqlite3_exec(db, "CREATE TABLE Empleados (id INTEGER, Nombre TEXT, Dni TEXT)", nullptr, nullptr,
                                  nullptr),
                     SQLITE_OK);
            sqlite3_close(db);
        } else if (!contenido.isEmpty()) {
            // The file is closed at the end of this block, before the restore reads it.
            QFile f(elegido);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(contenido);
        }
        if (accion == QLatin1String("copia"))
            copias->CopiaSeguridadExecute();
        else
            copias->RestaurarCopiaExecute();
        QCOMPARE(messages->records.size(), 1);
        QVERIFY2(messages->records[0].text.contains(mensaje), qPrintable(messages->texts()[0]));
        QVERIFY(preguntas.isEmpty()); // refused before asking
        // Each row must leave the live database with exactly the employee added above, whichever
        // action failed.
        QCOMPARE(nombresEn(base), QStringList{QStringLiteral("QUEDA, IGUAL")});
        QVERIFY(!QDir(copias->carpetaCopias).exists()); // no safety copy either
    }

    // Only a copy whose schema is exactly that of a known version comes in: named tables with other columns, a
    // column more or less, a trigger or a view of its own are refused, naming what differs, before anything is asked.
    void restoreRefusesForeignSchemas_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("mensaje");
        // Takes the script of version 1 and cuts out one column. The pattern includes the comma
        // before the column, so the remaining CREATE TABLE is still valid SQL.
        QString sinMasa = qv::db::migracionSql(qv::db::Engine::SQLite, 1);
        sinMasa.replace(QRegularExpression(QStringLiteral(",\\s*masasalarial NUMERIC\\(19,4\\)")), QString());
        QTest::newRow("older columns of no known version") << sinMasa << "LE FALTA LA COLUMNA \"masasalarial";
        // The expected text is lower case although the column is added as "Cuil TEXT": the message
        // shows the definition in lower case.
        QTest::newRow("a column more") << esquemaDeHoy() + QStringLiteral("ALTER TABLE Empleados ADD COLUMN Cuil TEXT;")
                                       << "cuil text";
        QTest::newRow("a trigger") << esquemaDeHoy() +
                                          QStringLiteral("CREATE TRIGGER borra AFTER INSERT ON liquidaciones BEGIN "
                                                         "DELETE FROM Empleados; END;")
                                   << "SOBRA EL DISPARADOR borra";
        QTest::newRow("a view") << esquemaDeHoy() + QStringLiteral("CREATE VIEW todos AS SELECT * FROM Empleados;")
                                << "SOBRA LA VISTA todos";
        // All four table names are present, so a check of names alone would let this file in; only
        // comparing columns refuses it.
        QTest::newRow("the four names, other columns")
            << "CREATE TABLE Empresa (a); CREATE TABLE Empleados (b); CREATE TABLE liquidaciones (c); "
               "CREATE TABLE liquidacionesEmp (d);"
            << "LA TABLA empresa ES DISTINTA";
        QTest::newRow("a newer version") << esquemaDeHoy() + QStringLiteral("PRAGMA user_version = 99;")
                                         << "MÁS NUEVA DE QUELVORA (ESQUEMA 99";
    }
    void restoreRefusesForeignSchemas()
    {
        if (qvtest::testEngine() != qv::db::Engine::SQLite)
            QSKIP("SQLite only");
        QFETCH(QString, script);
        QFETCH(QString, mensaje);
        addEmployee(QStringLiteral("QUEDA, IGUAL"));
        elegido = QDir::current().filePath(QStringLiteral("ajena.db"));
        QVERIFY(creaConScript(elegido, script));
        copias->RestaurarCopiaExecute();
        QCOMPARE(messages->records.size(), 1);
        QVERIFY2(messages->records[0].text.contains(mensaje), qPrintable(messages->texts()[0]));
        QVERIFY(preguntas.isEmpty());
        QCOMPARE(nombresEn(base), QStringList{QStringLiteral("QUEDA, IGUAL")});
        // The live database must also keep its schema version, not just its rows.
        QCOMPARE(qv::db::versionDeLaBase(qv::db::dataSource()), qv::db::kVersionEsquema);
    }

    // A copy of today's schema whose pages are damaged is refused by the check of its pages, before anything is asked
    // or changed; whole, the same copy is accepted.
    void restoreRefusesADamagedCopy()
    {
        if (qvtest::testEngine() != qv::db::Engine::SQLite)
            QSKIP("SQLite only");
        addEmployee(QStringLiteral("QUEDA, IGUAL"));
        elegido = QDir::current().filePath(QStringLiteral("danada.db"));
        // The recursive query makes 3000 employees, numbered 1 to 3000, far more than one
        // 4096-byte page holds, so the table spreads over several pages.
        QVERIFY(creaConScript(elegido, esquemaDeHoy() + QStringLiteral("INSERT INTO Empleados (Nombre, Dni) WITH "
                                                                       "RECURSIVE s(x) AS (SELECT 1 UNION ALL SELECT "
                                                                       "x + 1 FROM s WHERE x < 3000) SELECT "
                                                                       "'EMPLEADO ' || x, 20000000 + x FROM s;")));
        // The undamaged file is accepted first, which proves that the refusal further down comes
        // from the overwritten page and not from the script.
        QCOMPARE(qv::db::copia::verifica(elegido), qv::db::kVersionEsquema);

        // The employee table's first page overwritten; the schema's pages stay readable.
        int raiz = 0, pagina = 0;
        {
            sqlite3* db = nullptr;
            sqlite3_stmt* st = nullptr;
            QCOMPARE(sqlite3_open_v2(QFile::encodeName(elegido).constData(), &db, SQLITE_OPEN_READONLY, nullptr),
                     SQLITE_OK);
            // Fetches both numbers in one row: the table's root page and the size of a page in
            // bytes.
            QCOMPARE(sqlite3_prepare_v2(db,
                                        "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM sqlite_master "
                                        "WHERE name = 'Empleados'",
                                        -1, &st, nullptr),
                     SQLITE_OK);
            QCOMPARE(sqlite3_step(st), SQLITE_ROW);
            raiz = sqlite3_column_int(st, 0);
            pagina = sqlite3_column_int(st, 1);
            // The connection is closed before the file is changed with plain writes beneath
            // SQLite.
            sqlite3_finalize(st);
            sqlite3_close(db);
        }
        // Page 1 holds the start of the schema table, so a root page above 1 can be overwritten
        // without touching it.
        QVERIFY(raiz > 1 && pagina > 0);
        QFile f(elegido);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // SQLite numbers pages from 1, hence the minus one: root page 5 with pages of 4096 bytes
        // starts at byte 16384.
        QVERIFY(f.seek(qint64(raiz - 1) * pagina));
        QCOMPARE(f.write(QByteArray(pagina, '\xFF')), qint64(pagina));
        // Closing puts the damage on disk before the restore opens the file by its path.
        f.close();

        copias->RestaurarCopiaExecute();
        QCOMPARE(messages->records.size(), 1);
        QVERIFY2(messages->records[0].text.contains(QStringLiteral("ESTÁ DAÑADO (")), qPrintable(messages->texts()[0]));
        QVERIFY(preguntas.isEmpty());
        QCOMPARE(nombresEn(base), QStringList{QStringLiteral("QUEDA, IGUAL")});
        QVERIFY(!QDir(copias->carpetaCopias).exists());
    }

    // A copy of the first schema is restored and brought up to the schema of today, rows kept.
    void restoreUpgradesAnOlderCopy()
    {
        if (qvtest::testEngine() != qv::db::Engine::SQLite)
            QSKIP("SQLite only");
        addEmployee(QStringLiteral("ACTUAL, UNO"));
        elegido = QDir::current().filePath(QStringLiteral("antigua.db"));
        QVERIFY(creaConScript(elegido, primerEsquemaConFilas()));
        // Confirms the fixture is recognised as version 1; otherwise the test would not exercise
        // an upgrade.
        QCOMPARE(qv::db::copia::verifica(elegido), 1);
        copias->RestaurarCopiaExecute();
        QCOMPARE(messages->records.size(), 1);
        QVERIFY2(messages->records[0].text.startsWith(QStringLiteral("COPIA RESTAURADA")),
                 qPrintable(messages->texts()[0]));
        QCOMPARE(qv::db::versionDeLaBase(qv::db::dataSource()), qv::db::kVersionEsquema);
        // The fixture's three employees in id order. ACTUAL, UNO is gone, since a restore replaces
        // the rows and does not merge them.
        QCOMPARE(nombresEn(base), (QStringList{QStringLiteral("PÉREZ, ANA"), QStringLiteral("GÓMEZ, LUIS"),
                                               QStringLiteral("PERALTA, JUAN")}));
        // The restored database passes the same check as a copy, so the upgrade leaves exactly
        // today's schema.
        QCOMPARE(qv::db::copia::verifica(base), qv::db::kVersionEsquema);
        // The file chosen is left as it was.
        QCOMPARE(qv::db::copia::verifica(elegido), 1);
    }

    void dailyCopiesKeepTen()
    {
        if (qvtest::testEngine() != qv::db::Engine::SQLite)
            QSKIP("SQLite only");
        addEmployee(QStringLiteral("DIARIA, UNA"));
        // init() removed the folder, and the foreign file has to be in it before the first daily
        // copy is made.
        QDir().mkpath(copias->carpetaCopias);
        QFile otro(QDir(copias->carpetaCopias).filePath(QStringLiteral("notas.txt"))); // never deleted
        QVERIFY(otro.open(QIODevice::WriteOnly));
        otro.close();
        const QDate inicio(2024, 1, 1);
        // Twelve copies, for 1 to 12 January, two more than are kept.
        for (int i = 0; i < 12; ++i)
            copias->copiaDiaria(inicio.addDays(i));
        copias->copiaDiaria(inicio.addDays(11)); // the same day again replaces it
        QVERIFY2(messages->records.isEmpty(), qPrintable(messages->texts().join(QLatin1Char('\n'))));
        QStringList esperadas{QStringLiteral("notas.txt")};
        // Starts at 2 because the copies of 1 and 2 January have been dropped: 3 to 12 January
        // leaves ten files. The list matches the folder's name order, in which notas.txt comes
        // before the copies.
        for (int i = 2; i < 12; ++i)
            esperadas << qv::db::copia::nombreSugerido(inicio.addDays(i));
        QCOMPARE(QDir(copias->carpetaCopias).entryList(QDir::Files, QDir::Name), esperadas);
        QCOMPARE(nombresEn(QDir(copias->carpetaCopias).filePath(esperadas.last())),
                 QStringList{QStringLiteral("DIARIA, UNA")});
    }
    // A clock once set wrong left copies named after later days: today's copy is kept all the same.
    void futureDatedCopiesNeverPushTodayOut()
    {
        if (qvtest::testEngine() != qv::db::Engine::SQLite)
            QSKIP("SQLite only");
        QDir().mkpath(copias->carpetaCopias);
        QStringList futuras;
        // Ten files dated 1 to 10 January 2099 fill the quota by themselves; keeping simply the
        // ten latest names would delete today's copy as soon as it was made.
        for (int i = 1; i <= 10; ++i) {
            futuras << qv::db::copia::nombreSugerido(QDate(2099, 1, i));
            QFile f(QDir(copias->carpetaCopias).filePath(futuras.last()));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QDate hoy(2024, 5, 31);
        copias->copiaDiaria(hoy.addDays(-1));
        copias->copiaDiaria(hoy);
        QVERIFY2(messages->records.isEmpty(), qPrintable(messages->texts().join(QLatin1Char('\n'))));
        const QStringList hay = QDir(copias->carpetaCopias).entryList(QDir::Files, QDir::Name);
        QVERIFY2(hay.contains(qv::db::copia::nombreSugerido(hoy)), qPrintable(hay.join(QLatin1Char(' '))));
        // Yesterday's copy stays too, so the future files do not use up the places of the real
        // ones.
        QVERIFY(hay.contains(qv::db::copia::nombreSugerido(hoy.addDays(-1))));
        for (const QString& f : futuras)
            QVERIFY(hay.contains(f)); // not ours to judge: never deleted
    }

    // Made on a thread of its own after start-up, once a day; partial files of a copy killed half-way go first.
    void backgroundDailyCopyOnceADay()
    {
        if (qvtest::testEngine() != qv::db::Engine::SQLite)
            QSKIP("SQLite only");
        QDir().mkpath(copias->carpetaCopias);
        const QString vieja = QDir(copias->carpetaCopias).filePath(QStringLiteral("quelvora-2024-05-30.db.parcial"));
        const QString viva = QDir(copias->carpetaCopias).filePath(QStringLiteral("copia-en-curso.db.parcial"));
        const QString junto = base + QStringLiteral(".parcial"); // a restore killed before its rename
        for (const QString& ruta : {vieja, viva, junto}) {
            QFile f(ruta);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("a medias");
            f.flush(); // before the time is set: a later write would set it again
            // The two abandoned files are dated an hour back, while viva keeps the present time.
            // Age is what separates a leftover from a copy in progress.
            if (ruta != viva)
                QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        }
        const QDate hoy = QDate::currentDate();
        const QString diaria = QDir(copias->carpetaCopias).filePath(qv::db::copia::nombreSugerido(hoy));
        copias->iniciaCopiaDiaria(hoy);
        // The copy runs on another thread; without this wait the checks below could look before it
        // has finished.
        copias->esperaCopiaDiaria();
        QVERIFY(!QFile::exists(vieja));
        QVERIFY(!QFile::exists(junto));
        QVERIFY(QFile::exists(viva)); // still being written by someone: left alone
        QCOMPARE(qv::db::copia::verifica(diaria), qv::db::kVersionEsquema);
        // The bits for group and others must all be off and the owner's read bit on. The owner's
        // write bit is not part of the comparison.
        const QFileDevice::Permissions otros =
            QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
        QCOMPARE(QFileInfo(diaria).permissions() & (otros | QFileDevice::ReadOwner), QFileDevice::ReadOwner);
        QVERIFY(!QFile::exists(diaria + QStringLiteral("-journal")));
        // Today's copy exists: the next start of the day writes nothing.
        const QDateTime escrita = QFileInfo(diaria).lastModified();
        // Longer than a second, so a rewritten file would get a different time even where the file
        // system stores whole seconds only.
        QTest::qWait(1100);
        copias->iniciaCopiaDiaria(hoy);
        copias->esperaCopiaDiaria();
        QCOMPARE(QFileInfo(diaria).lastModified(), escrita);
        QVERIFY2(messages->records.isEmpty(), qPrintable(messages->texts().join(QLatin1Char('\n'))));
    }

    // Another clerk holds the database: the copy gives up after the wait with the "busy" message, leaving no file;
    // a daily copy waiting so is stopped at once when the program ends.
    void lockOfAnotherClerk()
    {
        if (qvtest::testEngine() != qv::db::Engine::SQLite)
            QSKIP("SQLite only");
        sqlite3* otro = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(base).constData(), &otro), SQLITE_OK);
        // A second connection takes the exclusive lock and holds it to the end of the test, as
        // another workstation would.
        QCOMPARE(sqlite3_exec(otro, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        elegido = QDir::current().filePath(QStringLiteral("ocupada.db"));
        copias->esperaMs = 800;
        QElapsedTimer reloj;
        reloj.start();
        copias->CopiaSeguridadExecute();
        const qint64 tardo = reloj.elapsed();
        // At least the 800 ms of esperaMs, so it did wait, and under 3000 ms, which leaves room
        // for a slow machine but shows that it gave up.
        QVERIFY2(tardo >= 800 && tardo < 3000, QByteArray::number(tardo));
        QCOMPARE(messages->records.size(), 1);
        QVERIFY2(messages->records[0].text.startsWith(QStringLiteral("LA BASE DE DATOS ESTÁ OCUPADA POR OTRO PUESTO")),
                 qPrintable(messages->records[0].text));
        QVERIFY(!QFile::exists(elegido));
        QVERIFY(!QFile::exists(elegido + QStringLiteral(".parcial")));

        // A wait of a minute, so an end within the 500 ms allowed below can only come from being
        // stopped, not from the wait running out.
        copias->esperaMs = 60000;
        copias->iniciaCopiaDiaria(QDate(2024, 5, 31));
        // Gives the thread time to reach the lock and start waiting before the window is
        // destroyed.
        QTest::qWait(300);
        reloj.restart();
        // From here copias is gone; the later checks therefore spell out the folder's path. The
        // reset in cleanup() then finds a null pointer, which is harmless.
        ventana.reset(); // the main window goes, and with it the copies
        QVERIFY2(reloj.elapsed() < 500, QByteArray::number(reloj.elapsed()));
        // Released only after the time was measured, so the copy could not have ended by getting
        // the lock.
        sqlite3_exec(otro, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(otro);
        // The trailing asterisk also catches files SQLite puts beside a partial copy, such as one
        // ending in .parcial-journal.
        QCOMPARE(QDir(QDir::current().filePath(QStringLiteral("copias")))
                     .entryList({QStringLiteral("*.parcial*")}, QDir::Files | QDir::Hidden),
                 QStringList());
        QVERIFY(!QFile::exists(QDir::current().filePath(QStringLiteral("copias/quelvora-2024-05-31.db"))));
    }
};

QV_TEST_MAIN(TestCopiaSeguridad)
#include "test_copia_seguridad.moc"
