// The files that hold employee data are the user's alone from creation: the data folder 0700, the database, its
// copies, the log and the data source file 0600, whoever made them (the program, tarnel, the preparation tool), even
// when the account's umask would let others read. A data folder left readable by an older version is closed at the
// next start.
#include "tests/support/TestMain.h"

#include <QProcess>
#include <QTemporaryDir>
#include <sys/stat.h>

namespace {

QProcessEnvironment isolated(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    env.insert(QStringLiteral("ODBCINI"), home + QStringLiteral("/.odbc.ini"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QUELVORA_MESSAGES_TO_STDERR"), QStringLiteral("1"));
    return env;
}

int modo(const QString& ruta)
{
    struct stat st
    {};
    return ::stat(QFile::encodeName(ruta).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

QString run(const QString& program, const QStringList& args, const QProcessEnvironment& env, const QString& folder,
            int* exitCode)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(folder);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
    }
    *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardError());
}

} // namespace

class TestArchivosPrivados : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // What a usual account has: new files readable by all unless the program says otherwise.
        ::umask(022);
    }

    void firstStartAndLaterStart()
    {
        QTemporaryDir home;
        QProcessEnvironment env = isolated(home.path());
        env.insert(QStringLiteral("QUELVORA_TEST_PRIMER_INICIO"), QStringLiteral("3021|Empresa"));
        env.insert(QStringLiteral("QUELVORA_TEST_CLOSE"), QStringLiteral("1"));
        int status = -1;
        QString err = run(QStringLiteral(QUELVORA_PROGRAM), {}, env, home.path(), &status);
        QVERIFY2(status == 0, qPrintable(err));
        const QString datos = home.path() + QStringLiteral("/.local/share/Quelvora");
        QCOMPARE(modo(datos), 0700);
        QCOMPARE(modo(datos + QStringLiteral("/quelvora.db")), 0600);
        QCOMPARE(modo(datos + QStringLiteral("/01.reg")), 0600);
        QCOMPARE(modo(home.path() + QStringLiteral("/.odbc.ini")), 0600);
        QCOMPARE(modo(home.path() + QStringLiteral("/.local/state/Quelvora/quelvora.log")), 0600);

        // Files an older version left open to all: closed at the next start.
        QDir().mkpath(datos + QStringLiteral("/copias"));
        QFile vieja(datos + QStringLiteral("/copias/quelvora-2020-01-01.db"));
        QVERIFY(vieja.open(QIODevice::WriteOnly));
        vieja.close();
        ::chmod(QFile::encodeName(datos).constData(), 0755);
        ::chmod(QFile::encodeName(datos + QStringLiteral("/copias")).constData(), 0755);
        ::chmod(QFile::encodeName(vieja.fileName()).constData(), 0644);
        ::chmod(QFile::encodeName(datos + QStringLiteral("/quelvora.db")).constData(), 0644);
        env.remove(QStringLiteral("QUELVORA_TEST_PRIMER_INICIO"));
        err = run(QStringLiteral(QUELVORA_PROGRAM), {}, env, home.path(), &status);
        QVERIFY2(status == 0, qPrintable(err));
        QCOMPARE(modo(datos), 0700);
        QCOMPARE(modo(datos + QStringLiteral("/copias")), 0700);
        QCOMPARE(modo(vieja.fileName()), 0600);
        QCOMPARE(modo(datos + QStringLiteral("/quelvora.db")), 0600);
    }

    // The way scripts/run sets a database up: tarnel reads the data source file, the preparation tool makes the
    // database and its copy before a schema update.
    void tarnelAndThePreparationTool()
    {
        QTemporaryDir home;
        const QProcessEnvironment env = isolated(home.path());
        const QString datos = home.path() + QStringLiteral("/datos");
        QDir().mkpath(datos);
        QFile reg(datos + QStringLiteral("/01.reg"));
        QVERIFY(reg.open(QIODevice::WriteOnly));
        reg.write(QStringLiteral("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\ODBC\\ODBC.INI\\quelvora]\n"
                                 "\"Driver\"=\"SQLite3\"\n\"Database\"=\"%1\"\n\"Timeout\"=\"5000\"\n")
                      .arg(datos + QStringLiteral("/quelvora.db"))
                      .toUtf8());
        reg.close();
        int status = -1;
        QString err = run(QStringLiteral(TARNEL_PROGRAM), {}, env, datos, &status);
        QVERIFY2(status == 0, qPrintable(err));
        QCOMPARE(modo(home.path() + QStringLiteral("/.odbc.ini")), 0600);
        err = run(QStringLiteral(PREPARE_PROGRAM), {QStringLiteral("3021")}, env, datos, &status);
        QVERIFY2(status == 0, qPrintable(err));
        QCOMPARE(modo(datos + QStringLiteral("/quelvora.db")), 0600);
        QCOMPARE(modo(home.path() + QStringLiteral("/.local/state/Quelvora/quelvora.log")), 0600);
    }
};

QV_TEST_MAIN(TestArchivosPrivados)
#include "test_archivos_privados.moc"
