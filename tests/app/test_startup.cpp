// The real program started without its data source.
#include "tests/support/TestMain.h"

#include <QProcess>
#include <QTemporaryDir>

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void missingDataSourceEndsWithApplicationError()
    {
        QTemporaryDir home; // no ~/.odbc.ini: no data source "quelvora"
        QVERIFY(home.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
        // unixODBC reads the account's own file unless ODBCINI names another: name one that does not exist.
        env.insert(QStringLiteral("ODBCINI"), home.path() + QStringLiteral("/.odbc.ini"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The program prints its messages instead of showing boxes, with the number of windows on screen.
        env.insert(QStringLiteral("QUELVORA_MESSAGES_TO_STDERR"), QStringLiteral("1"));

        QProcess program;
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(home.path());
        program.start(QStringLiteral(QUELVORA_PROGRAM), {});
        QVERIFY(program.waitForFinished(60000));
        const QString err = QString::fromUtf8(program.readAllStandardError());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        const QStringList messages = err.split(QLatin1Char('\n')).filter(QStringLiteral("message ["));
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.at(0).startsWith(QStringLiteral("message [Application Error] DatabaseError: ")),
                 qPrintable(err));
        QVERIFY2(messages.at(0).contains(QStringLiteral("\"quelvora\"")), qPrintable(err));
        QVERIFY2(messages.at(0).endsWith(QStringLiteral("(windows shown: 0)")), qPrintable(err));
    }
};

QV_TEST_MAIN(TestStartup)
#include "test_startup.moc"
