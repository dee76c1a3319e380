// The shell stand-in: programs really start detached, ".reg" files really import, and the hook stops both.
#include "platform/Registry.h"
#include "platform/Shell.h"
#include "tests/support/TestMain.h"

#include <QFile>
#include <QTemporaryDir>

// The first tests let qv::shell act for real and look for the effect: a file made by the started
// program, or a value in a registry store under a temporary XDG_CONFIG_HOME. The last one installs
// a hook and checks that the calls reach it and leave the store alone.
class TestShell : public QObject
{
    Q_OBJECT

private slots:
    void startProgramRunsDetached()
    {
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("Actualizador.exe"));
        const QString mark = dir.filePath(QStringLiteral("ran"));
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script does nothing but create the mark, so the mark proves that the program ran,
        // not just that the call returned true.
        script.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(mark).toUtf8());
        script.close();
        // A newly written file has no execute permission, and the system would refuse to start it.
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        QVERIFY(qv::shell::startProgram(program));
        // The program runs on its own and may not have reached touch when startProgram() returns,
        // so the check is repeated until it holds or times out.
        QTRY_VERIFY(QFile::exists(mark));
        // A missing program is reported through the result only.
        QVERIFY(!qv::shell::startProgram(dir.filePath(QStringLiteral("NoExiste.exe"))));
    }

    void registryFileIsImported_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("lower case") << "01.reg";
        QTest::newRow("upper case extension") << "02.REG";
    }
    void registryFileIsImported()
    {
        QFETCH(QString, fileName);
        QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        QFile reg(fileName);
        QVERIFY(reg.open(QIODevice::WriteOnly));
        // The lines end in CRLF: a reader that kept the carriage return would spoil the key's
        // header and the value.
        reg.write("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Prueba]\r\n"
                  "\"valor\"=\"importado\"\r\n");
        reg.close();
        QVERIFY(qv::shell::openDocument(fileName));
        qv::Registry store;
        // Opened with false, the key is found just if the import created it.
        QVERIFY(store.openKey(QStringLiteral("\\Software\\Prueba"), false));
        QCOMPARE(store.readString(QStringLiteral("valor")), QStringLiteral("importado"));
        // A missing file: the call fails quietly, as a shell call does.
        QVERIFY(!qv::shell::openDocument(QStringLiteral("falta.reg")));
    }

    void hookRecordsInsteadOfActing()
    {
        QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        QFile reg(QStringLiteral("hook.reg"));
        QVERIFY(reg.open(QIODevice::WriteOnly));
        reg.write("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Prueba]\n\"valor\"=\"x\"\n");
        reg.close();

        QStringList requests;
        // The hook's answer becomes the call's result: false for startProgram, true for the other
        // two, which is what the three checks below expect.
        qv::shell::setShellHook([&](const QString& verb, const QString& target) {
            requests << verb + QLatin1Char(' ') + target;
            return verb != QLatin1String("startProgram");
        });
        QVERIFY(qv::shell::openUrl(QStringLiteral("www.desarrollador.example")));
        QVERIFY(!qv::shell::startProgram(QStringLiteral("/bin/true")));
        QVERIFY(qv::shell::openDocument(QStringLiteral("hook.reg")));
        // The hook refers to the local list, so it must be removed before the list goes out of
        // scope.
        qv::shell::setShellHook({});
        QCOMPARE(requests,
                 (QStringList{QStringLiteral("openUrl www.desarrollador.example"),
                              QStringLiteral("startProgram /bin/true"), QStringLiteral("openDocument hook.reg")}));
        QVERIFY(!qv::Registry().openKey(QStringLiteral("\\Software\\Prueba"), false)); // nothing imported
    }
};

QV_TEST_MAIN(TestShell)
#include "test_shell.moc"
