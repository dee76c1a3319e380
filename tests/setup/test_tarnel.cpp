/*
 * Runs the built setup program and the database preparation tool as child processes and judges
 * them by exit code, output and the files they leave; only the window check builds the form in
 * this process. The main path starts with an 01.reg written into a folder. The setup program runs
 * with that folder as its working directory, and a separate process or this one then opens the
 * resulting data source. The cases share the home directory and the process environment, so each
 * uses its own folder names and undoes or overrides what could leak into another.
 */
#include "database/DataSource.h"
#include "platform/LineaDeComandos.h"
#include "setup/UnitPrincipal.h"
#include "tests/support/TestMain.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlError>
#include <QTemporaryDir>

namespace {

// Needs QUELVORA_BINARY_DIR in the environment. Unset, it yields a path from the root such as
// /setup/tarnel, which does not start, and run() then reports -1.
QString binary(const QString& relative)
{
    return qEnvironmentVariable("QUELVORA_BINARY_DIR") + QLatin1Char('/') + relative;
}

// Copies this process's environment at each call, so a variable set with qputenv beforehand, such
// as ODBCSYSINI, reaches the child too.
QProcessEnvironment quietEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QDir(QDir::homePath()).mkpath(QStringLiteral("runtime"));
    // Qt complains on the error output when the runtime directory is open to other users, and that
    // text would break the checks that expect an empty error output.
    QFile::setPermissions(QDir::homePath() + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QDir::homePath() + QStringLiteral("/runtime"));
    return env;
}

struct Run
{
    // Stays -1 for a program that did not start, crashed or ran out of time, so it differs from
    // every normal exit. On a failed start or a timeout the other fields keep their defaults too:
    // check the exit code before trusting an empty err or a small ms.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    qint64 ms = 0;
};

// Blocks until the program ends, for at most 20 seconds, and measures from just before the start,
// so ms includes launching the process.
Run run(const QString& program, const QStringList& args, const QString& folder)
{
    QProcess p;
    p.setProcessEnvironment(quietEnvironment());
    p.setWorkingDirectory(folder);
    p.setStandardInputFile(QProcess::nullDevice()); // nobody is there to answer
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    Run r;
    if (!p.waitForFinished(20000)) {
        // The second wait collects the killed process before p is destroyed. A program that never
        // started also comes through here.
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    r.ms = t.elapsed();
    return r;
}

} // namespace

class TestTarnel : public QObject
{
    Q_OBJECT
private slots:
    void windowAsDescribed()
    {
        TForm1 form;
        QCOMPARE(form.objectName(), QStringLiteral("Form1"));
        QCOMPARE(form.windowTitle(), QStringLiteral("Configura acceso a la base de datos."));
        QCOMPARE(form.size(), QSize(418, 25));
        QCOMPARE(form.font().pointSize(), 8);
        QCOMPARE(form.Button1->objectName(), QStringLiteral("Button1"));
        QCOMPARE(form.Button1->text(), QStringLiteral("Button1"));
        QCOMPARE(form.Button1->geometry(), QRect(176, 0, 75, 25));
        // QIcon does not enlarge a picture, so without a real 48x48 size the pixmap could be
        // smaller and the pixel sampled below would be a different point.
        QVERIFY(form.windowIcon().availableSizes().contains(QSize(48, 48)));
        const QImage icon = form.windowIcon().pixmap(48, 48).toImage();
        const QColor centre = icon.pixelColor(21, 29);
        // The ranges leave room for shading: 255,128,0 passes, while white fails on green and
        // blue.
        QVERIFY2(centre.red() > 200 && centre.green() > 100 && centre.green() < 180 && centre.blue() < 60,
                 qPrintable(centre.name())); // orange
    }

    void preparesTheDataSourceAndEnds()
    {
        const QString folder = QDir::homePath() + QStringLiteral("/instalacion");
        QDir().mkpath(folder);
        const QString db = QDir::homePath() + QStringLiteral("/datos/quelvora.db");
        // SQLite creates a missing database file but not the folder that holds it.
        QDir().mkpath(QDir::homePath() + QStringLiteral("/datos"));
        QFile reg(folder + QStringLiteral("/01.reg"));
        QVERIFY(reg.open(QIODevice::WriteOnly));
        reg.write(QStringLiteral("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\ODBC\\ODBC.INI\\quelvora]\n"
                                 "\"Driver\"=\"SQLite3\"\n\"Database\"=\"%1\"\n\"Timeout\"=\"5000\"\n")
                      .arg(db)
                      .toUtf8());
        // Closing flushes the buffered text; the child started next would otherwise find an
        // incomplete file.
        reg.close();

        const Run tarnel = run(binary(QStringLiteral("setup/tarnel")), {}, folder);
        QCOMPARE(tarnel.exitCode, 0);
        QCOMPARE(tarnel.err, QByteArray());
        // Stricter than the 20 seconds run() allows: the program has to end by itself, with nobody
        // closing a window.
        QVERIFY2(tarnel.ms < 10000, QByteArray::number(tarnel.ms));

        // A new process opens the data source: it prepares the database through it.
        const Run prepare =
            run(binary(QStringLiteral("database/quelvora-prepare-database")), {QStringLiteral("3021")}, folder);
        QVERIFY2(prepare.exitCode == 0, prepare.err.constData());
        // The sqlite3 shell opens the file directly, without ODBC, which proves that the data went
        // to the path named in 01.reg.
        const Run check = run(QStringLiteral("sqlite3"), {db, QStringLiteral("SELECT convenio FROM Empresa")}, folder);
        QCOMPARE(check.out.trimmed(), QByteArray("3021"));
        // Preparing again keeps the row; --replace gives it the real code.
        QCOMPARE(run(binary(QStringLiteral("database/quelvora-prepare-database")), {QStringLiteral("4455")}, folder)
                     .exitCode,
                 0);
        QCOMPARE(
            run(QStringLiteral("sqlite3"), {db, QStringLiteral("SELECT convenio FROM Empresa")}, folder).out.trimmed(),
            QByteArray("3021"));
        QCOMPARE(run(binary(QStringLiteral("database/quelvora-prepare-database")),
                     {QStringLiteral("--replace"), QStringLiteral("4455")}, folder)
                     .exitCode,
                 0);
        // The count tells a replacement from an added row: the shell joins columns with a bar, so
        // one row holding 4455 prints 1|4455.
        QCOMPARE(run(QStringLiteral("sqlite3"), {db, QStringLiteral("SELECT count(*), convenio FROM Empresa")}, folder)
                     .out.trimmed(),
                 QByteArray("1|4455"));
        // A letter inside the code makes it unusable, which ends with 2 like the other argument
        // errors.
        QCOMPARE(run(binary(QStringLiteral("database/quelvora-prepare-database")), {QStringLiteral("30a1")}, folder)
                     .exitCode,
                 2);
    }

    // A driver given as its library file, as unixODBC's driver list registers it (with or without its folder):
    // tarnel imports it and the program opens the source and reads a table, as it does at start-up.
    void driverGivenAsItsLibraryWorks_data()
    {
        QTest::addColumn<QString>("listed");
        QTest::newRow("library without its folder") << "libsqlite3odbc.so";
        // Empty stands for the full path, which depends on the system and is filled in once the
        // library has been found.
        QTest::newRow("library with its full path") << "";
    }
    void driverGivenAsItsLibraryWorks()
    {
        QFETCH(QString, listed);
        QString library;
        for (QDirIterator it(QStringLiteral("/usr/lib"), {QStringLiteral("libsqlite3odbc.so")}, QDir::Files,
                             QDirIterator::Subdirectories);
             it.hasNext();)
            library = it.next();
        if (library.isEmpty())
            QSKIP("the SQLite ODBC driver (libsqliteodbc) is not installed");
        if (listed.isEmpty())
            listed = library;
        // Each row gets its own source name, and with it its own folders and database: a path
        // starting with a slash gives ruta, the bare file name gives libreria.
        const QString dsn = listed.startsWith(QLatin1Char('/')) ? QStringLiteral("ruta") : QStringLiteral("libreria");

        // The test's own driver list, read by tarnel and by this process alike.
        const QString sysIni = QDir::homePath() + QStringLiteral("/odbcinst-") + dsn;
        QDir().mkpath(sysIni);
        QFile drivers(sysIni + QStringLiteral("/odbcinst.ini"));
        QVERIFY(drivers.open(QIODevice::WriteOnly));
        // Two drivers are listed and only the second has the library that 01.reg names, so taking
        // the first entry would not pass.
        drivers.write(QStringLiteral("[Otro SQLite]\nDriver=/opt/no/libotro.so\n\n[SQLite3 de prueba]\nDriver=%1\n")
                          .arg(listed)
                          .toUtf8());
        drivers.close();
        const QByteArray before = qgetenv("ODBCSYSINI");
        qputenv("ODBCSYSINI", sysIni.toLocal8Bit());
        // A failed check returns from the function at once; the guard restores the variable on
        // that way out as well.
        const auto restore = qScopeGuard([&] {
            // A null value means the variable was not set, which differs from set but empty, so it
            // is removed again.
            if (before.isNull())
                qunsetenv("ODBCSYSINI");
            else
                qputenv("ODBCSYSINI", before);
        });

        const QString folder = QDir::homePath() + QStringLiteral("/") + dsn;
        QDir().mkpath(folder);
        const QString db = folder + QStringLiteral("/datos.db");
        // Creating the table fails if it already exists, so the home directory must not hold this
        // database from an earlier run.
        QCOMPARE(run(QStringLiteral("sqlite3"),
                     {db, QStringLiteral("CREATE TABLE Empresa (convenio TEXT); INSERT INTO Empresa VALUES ('7788')")},
                     folder)
                     .exitCode,
                 0);
        QFile reg(folder + QStringLiteral("/01.reg"));
        QVERIFY(reg.open(QIODevice::WriteOnly));
        reg.write(QStringLiteral("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\ODBC\\ODBC.INI\\%1]\n"
                                 "\"Driver\"=\"%2\"\n\"Database\"=\"%3\"\n")
                      .arg(dsn, listed, db)
                      .toUtf8());
        reg.close();
        const Run tarnel = run(binary(QStringLiteral("setup/tarnel")), {}, folder);
        QCOMPARE(tarnel.exitCode, 0);

        try {
            // The query lives only inside the try block, so it is gone before the data source is
            // closed below.
            QSqlQuery q(qv::db::dataSource(dsn));
            QVERIFY2(q.exec(QStringLiteral("SELECT convenio FROM Empresa")), qPrintable(q.lastError().text()));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("7788"));
        } catch (const qv::Error& e) {
            QFAIL(qPrintable(e.message()));
        }
        qv::db::closeDataSource(dsn);
    }

    // The preparation tool answers --help and --version on its standard output before the log or a data source
    // is touched; arguments it cannot use print the same help on the error output and end with 2.
    void prepareDatabaseCommandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("firstLine");
        QTest::addColumn<bool>("onErrorOutput");
        const QString uso = QStringLiteral("Uso: quelvora-prepare-database [--dsn ORIGEN] [--replace] CONVENIO");
        QTest::newRow("--help") << QStringList{"--help"} << 0 << uso << false;
        // Help wins even when the remaining arguments would be enough to do the work.
        QTest::newRow("--help after a code") << QStringList{"--replace", "1234", "--help"} << 0 << uso << false;
        QTest::newRow("--version") << QStringList{"--version"} << 0
                                   << QStringLiteral("quelvora-prepare-database %1").arg(qv::app::kVersion) << false;
        QTest::newRow("unknown option") << QStringList{"--nada", "1234"} << 2 << uso << true;
        QTest::newRow("no agreement code") << QStringList{} << 2 << uso << true;
        QTest::newRow("--dsn without a name") << QStringList{"1234", "--dsn"} << 2 << uso << true;
    }
    void prepareDatabaseCommandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, firstLine);
        QFETCH(bool, onErrorOutput);
        // A new, empty home for each row, so whatever is found in it at the end was written by
        // this run.
        QTemporaryDir home;
        // The runtime directory set here stays in the outer home; inside the temporary one it
        // would count as a written file. The inserts below replace inherited values that could
        // send files elsewhere.
        QProcessEnvironment env = quietEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), home.path() + QStringLiteral("/.local/state"));
        env.insert(QStringLiteral("ODBCINI"), home.path() + QStringLiteral("/.odbc.ini"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(home.path());
        p.start(binary(QStringLiteral("database/quelvora-prepare-database")), args);
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), exitCode);
        const QByteArray out = p.readAllStandardOutput();
        const QByteArray err = p.readAllStandardError();
        QCOMPARE(QString::fromUtf8(onErrorOutput ? err : out).section(QLatin1Char('\n'), 0, 0), firstLine);
        // The stream not chosen by the row must stay empty, so help on request never mixes with
        // error text.
        QCOMPARE(onErrorOutput ? out : err, QByteArray());
        if (exitCode == 0) // nothing written: no log, no data source
            QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                     QStringList());
    }

    void withoutTheFileEndsSilently()
    {
        const QString folder = QDir::homePath() + QStringLiteral("/vacia");
        QDir().mkpath(folder);
        // Earlier cases share this home and may have left the file; removing it makes the last
        // check speak of this run alone.
        QFile::remove(QDir::homePath() + QStringLiteral("/.odbc.ini"));
        const Run tarnel = run(binary(QStringLiteral("setup/tarnel")), {}, folder);
        QCOMPARE(tarnel.exitCode, 0);
        QCOMPARE(tarnel.out, QByteArray());
        QCOMPARE(tarnel.err, QByteArray());
        QVERIFY(!QFile::exists(QDir::homePath() + QStringLiteral("/.odbc.ini")));
    }
};

QV_TEST_MAIN(TestTarnel)
#include "test_tarnel.moc"
