// The real programs started as a process: the command line, and the start without a data source.
#include "tests/support/TestMain.h"

#include <QProcess>
#include <QTemporaryDir>

namespace {

// A home of its own with no data source; the program prints its messages and the windows it shows.
QProcessEnvironment isolated(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    // unixODBC reads the account's own file unless ODBCINI names another: name one in this home.
    env.insert(QStringLiteral("ODBCINI"), home + QStringLiteral("/.odbc.ini"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QUELVORA_MESSAGES_TO_STDERR"), QStringLiteral("1"));
    return env;
}

QStringList linesOf(const QString& err, const QString& start)
{
    QStringList found;
    for (const QString& line : err.split(QLatin1Char('\n')))
        if (line.startsWith(start))
            found << line;
    return found;
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void helpAndVersionTouchNothing_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("firstLine");
        QTest::newRow("Quelvora --version") << QUELVORA_PROGRAM << "--version"
                                            << "Quelvora 1.0.0";
        QTest::newRow("Quelvora --help") << QUELVORA_PROGRAM << "--help"
                                         << "Uso: Quelvora [--carpeta-de-datos] [--help] [--version]";
        QTest::newRow("tarnel --version") << TARNEL_PROGRAM << "--version"
                                          << "tarnel 1.0.0";
        QTest::newRow("tarnel --help") << TARNEL_PROGRAM << "--help"
                                       << "Uso: tarnel [--help] [--version]";
    }
    void helpAndVersionTouchNothing()
    {
        QFETCH(QString, program);
        QFETCH(QString, option);
        QFETCH(QString, firstLine);
        QTemporaryDir home;
        QProcessEnvironment env = isolated(home.path());
        // No display at all: a window system or a data source touched would end the program otherwise.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("none-such"));
        env.remove(QStringLiteral("DISPLAY"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(home.path());
        p.start(program, {option});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0), firstLine);
        QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    void unknownOptionIsRefused()
    {
        QProcess p;
        p.start(QStringLiteral(QUELVORA_PROGRAM), {QStringLiteral("--nada")});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("\"--nada\"")));
    }

    // Without a data source the first-start window is offered; cancelled, start-up fails as it always did.
    void cancelledFirstStartEndsWithApplicationError()
    {
        QTemporaryDir home;
        QProcessEnvironment env = isolated(home.path());
        env.insert(QStringLiteral("QUELVORA_TEST_PRIMER_INICIO"), QStringLiteral("cancelar"));
        QProcess program;
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(home.path());
        program.start(QStringLiteral(QUELVORA_PROGRAM), {});
        QVERIFY(program.waitForFinished(60000));
        const QString err = QString::fromUtf8(program.readAllStandardError());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        QCOMPARE(linesOf(err, QStringLiteral("window [")), QStringList{"window [Quelvora - Primer inicio] shown"});
        const QStringList messages = linesOf(err, QStringLiteral("message ["));
        QCOMPARE(messages.size(), 1);
        // A Spanish first line, then the error named with its message.
        QVERIFY2(messages.at(0).startsWith(QStringLiteral("message [Application Error] QUELVORA NO PUEDE INICIARSE")),
                 qPrintable(err));
        QVERIFY2(messages.at(0).contains(QStringLiteral(" DatabaseError: ")), qPrintable(err));
        QVERIFY2(messages.at(0).contains(QStringLiteral("\"quelvora\"")), qPrintable(err));
        QVERIFY2(messages.at(0).endsWith(QStringLiteral("(windows shown: 0)")), qPrintable(err));
        QFile odbcIni(home.path() + QStringLiteral("/.odbc.ini"));
        QVERIFY(!odbcIni.open(QIODevice::ReadOnly) || !odbcIni.readAll().contains("[quelvora]"));
    }

    // Created, the start goes on to the main window, which closes normally.
    void firstStartGoesOnToTheMainWindow()
    {
        QTemporaryDir home;
        QProcessEnvironment env = isolated(home.path());
        env.insert(QStringLiteral("QUELVORA_TEST_PRIMER_INICIO"), QStringLiteral("3021|Empresa"));
        env.insert(QStringLiteral("QUELVORA_TEST_CLOSE"), QStringLiteral("1"));
        QProcess program;
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(home.path());
        program.start(QStringLiteral(QUELVORA_PROGRAM), {});
        QVERIFY(program.waitForFinished(60000));
        const QString err = QString::fromUtf8(program.readAllStandardError());
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(linesOf(err, QStringLiteral("window [")),
                 (QStringList{"window [Quelvora - Primer inicio] shown", "window [Quelvora] shown"}));
        QVERIFY2(!err.contains(QStringLiteral("Application Error")), qPrintable(err));
        QVERIFY(QFile::exists(home.path() + QStringLiteral("/.local/share/Quelvora/quelvora.db")));

        // The next start finds the data source and offers nothing.
        env.remove(QStringLiteral("QUELVORA_TEST_PRIMER_INICIO"));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(QUELVORA_PROGRAM), {});
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitCode(), 0);
        const QString again = QString::fromUtf8(program.readAllStandardError());
        QCOMPARE(linesOf(again, QStringLiteral("window [")), QStringList{"window [Quelvora] shown"});
        // The connection closes cleanly at the end: nothing of it is left for the driver to refuse.
        QVERIFY2(!again.contains(QStringLiteral("QODBCDriver")), qPrintable(again));
    }
};

QV_TEST_MAIN(TestStartup)
#include "test_startup.moc"
