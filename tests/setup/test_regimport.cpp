/*
 * Writes registry export files, imports them and reads back what reached the user's odbc.ini, with
 * the list of refused sources returned by the import as a second witness. The installed drivers
 * come from an odbcinst.ini written before the first case, since a source is imported only if its
 * driver is listed there. All cases use the one file named by ODBCINI, so a case that counts on
 * earlier content puts it there first. A refusal covers the whole source: its former section stays
 * as it was, while other sources in the same import still go through.
 */
#include "platform/Errors.h"
#include "platform/RegImport.h"
#include "platform/Registry.h"
#include "tests/support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringEncoder>

namespace {

// Truncate drops older content, so a shorter text leaves no tail of a longer one. The file is
// closed when the function returns, which puts the bytes on disk before the import opens it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Reads ~/.odbc.ini as unixODBC does (no quoting rules): "section/key"; invalid when missing.
QVariant odbcIni(const QString& key)
{
    QFile f(qEnvironmentVariable("ODBCINI"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The key is split at the first slash only, so a name may contain slashes itself.
    const QString section = key.section(QLatin1Char('/'), 0, 0);
    const QString name = key.section(QLatin1Char('/'), 1);
    QString current;
    for (const QString& raw : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        // A header changes the current section; the two brackets are cut off, so "[quelvora]"
        // gives "quelvora".
        if (line.startsWith(QLatin1Char('[')))
            current = line.mid(1, line.size() - 2);
        else if (current == section && line.section(QLatin1Char('='), 0, 0).trimmed() == name)
            return line.section(QLatin1Char('='), 1).trimmed();
    }
    // Reached when no line matched, so a missing key and a missing file look the same to the
    // caller. The first match wins, names are compared with their case, and a value may hold "="
    // because only the first one splits the line.
    return {};
}

} // namespace

class TestRegImport : public QObject
{
    Q_OBJECT
    QString m_drivers; // the test's own odbcinst.ini folder

    // A data source "quelvora" with this Driver line, in a regedit 4 file.
    static QByteArray regWithDriver(const QString& driver)
    {
        // The driver goes in exactly as given, so it must not hold a quote or a backslash, which
        // have a meaning of their own in this format.
        return QStringLiteral("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\ODBC\\ODBC.INI\\quelvora]\n"
                              "\"Driver\"=\"%1\"\n\"Database\"=\"/tmp/q.db\"\n")
            .arg(driver)
            .toUtf8();
    }

private slots:
    // The installed drivers are this test's own: two names, one with a 64-bit library entry, plus SQLite3 which
    // the other cases use.
    void initTestCase()
    {
        m_drivers = QDir::homePath() + QStringLiteral("/odbcinst");
        QDir().mkpath(m_drivers);
        writeFile(m_drivers + QStringLiteral("/odbcinst.ini"),
                  "[SQLite3]\nDriver=libsqlite3odbc.so\n\n"
                  "[Mi Controlador]\nDriver=/opt/mi/libmiodbc.so\n\n"
                  "[Otro]\nDriver=libotro.so\nDriver64=/usr/lib/otro/libotro64.so\n");
        // ODBCSYSINI names the folder and not the file; unixODBC adds "odbcinst.ini" itself. It
        // has to be set before the first import looks up a driver.
        qputenv("ODBCSYSINI", m_drivers.toLocal8Bit());
    }

    void onlyInstalledDriversAreImported_data()
    {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<bool>("imported");
        QTest::addColumn<QString>("written"); // what unixODBC finds the driver by
        QTest::newRow("installed name") << "Mi Controlador" << true << "Mi Controlador";
        QTest::newRow("library path registered") << "/opt/mi/libmiodbc.so" << true << "/opt/mi/libmiodbc.so";
        QTest::newRow("64-bit library registered")
            << "/usr/lib/otro/libotro64.so" << true << "/usr/lib/otro/libotro64.so";
        // unixODBC loads only a value starting with "/" as a library; any other is a driver's name.
        QTest::newRow("relative library registered") << "libotro.so" << true << "Otro";
        // Driver names must match to the letter, unlike the key names in the cases further down.
        QTest::newRow("name in other letter case") << "mi controlador" << false << "";
        // A library that may well exist on the machine is still refused, because no installed
        // driver registers it.
        QTest::newRow("any shared library") << "/lib/x86_64-linux-gnu/libc.so.6" << false << "";
        // Sharing a folder with a registered library is not enough; the whole path must match.
        QTest::newRow("library beside a registered one") << "/opt/mi/libotra.so" << false << "";
        QTest::newRow("driver of a section name") << "ODBC Data Sources" << false << "";
        QTest::newRow("no driver at all") << "" << false << "";
    }
    void onlyInstalledDriversAreImported()
    {
        QFETCH(QString, driver);
        QFETCH(bool, imported);
        QFETCH(QString, written);
        // A working source of the same name is there first, so that a refusal can be seen to leave
        // it alone and an import to replace it.
        qv::writeUserDataSource(QStringLiteral("quelvora"),
                                {{QStringLiteral("Driver"), QStringLiteral("SQLite3")},
                                 {QStringLiteral("Database"), QStringLiteral("/tmp/v.db")}});
        writeFile(QStringLiteral("01.reg"), regWithDriver(driver));
        // The expected warning is announced before the import. Qt Test fails the case if the
        // message never comes, so this also checks that the refusal is logged.
        if (!imported)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("NO SE IMPORTA.*NO ESTÁ INSTALADO")));
        const QStringList refused = qv::importRegFile(QStringLiteral("01.reg"));
        // The list names refused sources, so it is empty exactly when the source was imported.
        QCOMPARE(refused.isEmpty(), imported);
        // A refused source leaves the one before it as it was.
        QCOMPARE(odbcIni(QStringLiteral("quelvora/Driver")).toString(), imported ? written : QStringLiteral("SQLite3"));
        QCOMPARE(odbcIni(QStringLiteral("quelvora/Database")).toString(),
                 imported ? QStringLiteral("/tmp/q.db") : QStringLiteral("/tmp/v.db"));
    }

    // odbc.ini has no quoting: a name that would read back as a section or another key refuses its source.
    void keysThatWouldBreakTheFileAreRefused_data()
    {
        QTest::addColumn<QString>("line");
        // Written out as "[otro]=x", this line begins like a section header.
        QTest::newRow("section in a value name") << "\"[otro]\"=\"x\"\n\"driver\"=\"/tmp/malo.so\"";
        // The written line would split at its first "=", giving a Driver key that nobody checked.
        QTest::newRow("equals in a value name") << "\"Driver=/tmp/malo.so;x\"=\"y\"";
        // A line that starts with ";" is a comment in odbc.ini.
        QTest::newRow("comment as a name") << "\";Driver\"=\"x\"";
        // The carriage return could end the line in the middle of the value and turn the rest into
        // a key of its own.
        QTest::newRow("control character in a value") << "\"Database\"=\"a\rDriver=/tmp/malo.so\"";
    }
    void keysThatWouldBreakTheFileAreRefused()
    {
        QFETCH(QString, line);
        // The extra line follows a complete, valid source, so it alone can be the reason for the
        // refusal.
        writeFile(QStringLiteral("01.reg"), regWithDriver(QStringLiteral("SQLite3")) + line.toUtf8() + '\n');
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("NO SE IMPORTA.*NO CABE EN odbc.ini")));
        QCOMPARE(qv::importRegFile(QStringLiteral("01.reg")).size(), 1);
        QFile ini(qEnvironmentVariable("ODBCINI"));
        // After a refusal the file need not exist at all; if it does, nothing of the rejected text
        // may be in it.
        QVERIFY(!ini.open(QIODevice::ReadOnly) || !ini.readAll().contains("malo"));
    }

    // One write for the whole import, and what was in the file for other sources stays line for line.
    void otherSourcesAndCommentsStay()
    {
        // The source to be replaced sits between two others and has an extra key, so the check can
        // tell a replaced section from a merged one and see whether its neighbours moved.
        const QByteArray before = "; mis notas\n[Otra Base]\nDriver=Otro\nDatabase=/x\n\n[quelvora]\nDriver=SQLite3\n"
                                  "Vieja=si\n\n[Tercera]\nDriver=SQLite3\n";
        writeFile(qEnvironmentVariable("ODBCINI"), before);
        QByteArray reg = "REGEDIT4\n";
        for (int i = 0; i < 50; ++i)
            reg += QStringLiteral("[HKEY_CURRENT_USER\\Software\\ODBC\\ODBC.INI\\fuente%1]\n\"Driver\"=\"SQLite3\"\n")
                       .arg(i)
                       .toUtf8();
        // mid(8) cuts off "REGEDIT4", eight characters, because the header may stand only once at
        // the top of the file.
        reg += regWithDriver(QStringLiteral("Mi Controlador")).mid(8);
        writeFile(QStringLiteral("01.reg"), reg);
        QVERIFY(qv::importRegFile(QStringLiteral("01.reg")).isEmpty());
        QFile ini(qEnvironmentVariable("ODBCINI"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray after = ini.readAll();
        // The comment and both other sources keep their text and order, and the old section is
        // gone from between them without leaving a second blank line.
        QVERIFY2(after.startsWith("; mis notas\n[Otra Base]\nDriver=Otro\nDatabase=/x\n\n[Tercera]\nDriver=SQLite3\n"),
                 after.constData());
        // The import replaces the whole section: a key that only the old one had does not survive.
        QVERIFY(!after.contains("Vieja"));
        QCOMPARE(odbcIni(QStringLiteral("quelvora/Driver")).toString(), QStringLiteral("Mi Controlador"));
        QCOMPARE(odbcIni(QStringLiteral("fuente49/Driver")).toString(), QStringLiteral("SQLite3"));
        // Every one of the fifty sources is there once, none lost or written twice.
        QCOMPARE(after.count("[fuente"), 50);
    }

    void odbcKeysBecomeTheUserDataSource_data()
    {
        QTest::addColumn<bool>("utf16");
        QTest::newRow("regedit5 utf-16") << true;
        QTest::newRow("regedit4 8-bit") << false;
    }
    void odbcKeysBecomeTheUserDataSource()
    {
        QFETCH(bool, utf16);
        // One text for both encodings, with CRLF line ends. It covers escaped quotes, a dword, a
        // value set and then removed with "=-", a binary value continued on a second line, and a
        // branch outside the current user. The source has no Driver of its own; only the "ODBC
        // Data Sources" key names one.
        const QString text =
            QString::fromUtf8("%1\r\n\r\n"
                              "[HKEY_CURRENT_USER\\Software\\ODBC\\ODBC.INI\\quelvora]\r\n"
                              "\"Database\"=\"/tmp/datos \\\"Quelvora\\\"/quelvora.db\"\r\n"
                              "\"Timeout\"=dword:00001388\r\n"
                              "\"Vieja\"=\"x\"\r\n"
                              "\"Vieja\"=-\r\n"
                              "\r\n"
                              "[HKEY_CURRENT_USER\\Software\\ODBC\\ODBC.INI\\ODBC Data Sources]\r\n"
                              "\"quelvora\"=\"SQLite3\"\r\n"
                              "\r\n"
                              "[HKEY_CURRENT_USER\\Control Panel\\International]\r\n"
                              "\"sDecimal\"=\",\"\r\n"
                              "\"iMedida\"=dword:0000000a\r\n"
                              "\"Binario\"=hex:01,02,\\\r\n"
                              "  03\r\n"
                              "\r\n"
                              "[HKEY_LOCAL_MACHINE\\Software\\Otra]\r\n"
                              "\"x\"=\"y\"\r\n")
                .arg(utf16 ? QStringLiteral("Windows Registry Editor Version 5.00") : QStringLiteral("REGEDIT4"));
        QByteArray bytes;
        if (utf16) {
            // The encoder writes no byte order mark by default, so the two bytes FF FE are put in
            // front by hand.
            bytes = QByteArray("\xff\xfe", 2) + QStringEncoder(QStringEncoder::Utf16LE)(text);
        } else {
            bytes = text.toLatin1();
        }
        writeFile(QStringLiteral("01.reg"), bytes);
        qv::importRegFile(QStringLiteral("01.reg"));

        // The driver was taken from the "ODBC Data Sources" entry with the source's name.
        QCOMPARE(odbcIni(QStringLiteral("quelvora/Driver")).toString(), QStringLiteral("SQLite3"));
        // The escaped quotes come back as plain ones.
        QCOMPARE(odbcIni(QStringLiteral("quelvora/Database")).toString(),
                 QStringLiteral("/tmp/datos \"Quelvora\"/quelvora.db"));
        // A dword is written in hexadecimal and stored in decimal: 1388 is 4096 + 768 + 128 + 8 =
        // 5000.
        QCOMPARE(odbcIni(QStringLiteral("quelvora/Timeout")).toString(), QStringLiteral("5000"));
        // The later removal undoes the value set just before it, in the same spelling.
        QVERIFY(!odbcIni(QStringLiteral("quelvora/Vieja")).isValid());
        qv::Registry reg;
        // Keys of the current user outside the ODBC branch go to the application's own registry
        // store and not to odbc.ini.
        QVERIFY(reg.openKey(QStringLiteral("\\Control Panel\\International"), false));
        QCOMPARE(reg.readString(QStringLiteral("sDecimal")), QStringLiteral(","));
        qv::Registry other;
        QVERIFY(!other.openKey(QStringLiteral("\\Software\\Otra"), false)); // another branch: not ours
        QVERIFY(!QFile::exists(qv::Registry::storePath()) ||
                !QFile(qv::Registry::storePath()).open(QIODevice::ReadOnly) ||
                !QFile(qv::Registry::storePath()).readAll().contains("Otra"));
    }

    // unixODBC reads key names without regard to case and takes the first: a key named twice in two spellings
    // refuses its whole source (nothing of it written, the one before kept), the log names the keys only, and the
    // file's other sources are still imported.
    void keyInTwoSpellingsRefusesItsSource_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        // The first spelling names an installed driver and the second a library that is not
        // registered. Checking only one of them would let the other into the file.
        QTest::newRow("a second driver") << "\"Driver\"=\"SQLite3\"\n\"DRIVER\"=\"/lib/x86_64-linux-gnu/libc.so.6\"\n"
                                         << "Driver"
                                         << "DRIVER";
        QTest::newRow("a second database") << "\"Driver\"=\"SQLite3\"\n\"Database\"=\"/tmp/a.db\"\n"
                                              "\"database\"=\"/tmp/b.db\"\n"
                                           << "Database"
                                           << "database";
        // The section names differ in case as well. They count as one source, so the two passwords
        // meet and the clash is found across both blocks.
        QTest::newRow("a password in two keys of one source")
            << "\"Driver\"=\"SQLite3\"\n\"Password\"=\"secreto1\"\n"
               "[HKEY_CURRENT_USER\\Software\\ODBC\\ODBC.INI\\QUELVORA]\n\"PASSWORD\"=\"secreto2\"\n"
            << "Password"
            << "PASSWORD";
        // A removal in another spelling is treated as a clash too; it neither deletes the first
        // key nor passes unnoticed.
        QTest::newRow("a removal in another spelling") << "\"Driver\"=\"SQLite3\"\n\"driver\"=-\n"
                                                       << "Driver"
                                                       << "driver";
    }
    void keyInTwoSpellingsRefusesItsSource()
    {
        QFETCH(QString, body);
        QFETCH(QString, first);
        QFETCH(QString, second);
        // Starts from no file, so the counts below see only the source written next and what the
        // import adds.
        QFile::remove(qEnvironmentVariable("ODBCINI"));
        qv::writeUserDataSource(QStringLiteral("quelvora"),
                                {{QStringLiteral("Driver"), QStringLiteral("SQLite3")},
                                 {QStringLiteral("Database"), QStringLiteral("/tmp/v.db")}});
        // The tested lines come first and a valid source "otra" follows, to show that the refusal
        // does not stop the import.
        writeFile(QStringLiteral("01.reg"),
                  ("REGEDIT4\n[HKEY_CURRENT_USER\\Software\\ODBC\\ODBC.INI\\quelvora]\n" + body +
                   "[HKEY_CURRENT_USER\\Software\\ODBC\\ODBC.INI\\otra]\n\"Driver\"=\"SQLite3\"\n")
                      .toUtf8());
        // The exact line: names of keys, never a value (a value may be a password).
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("EL ORIGEN DE DATOS \"quelvora\" NO SE IMPORTA: LA CLAVE \"%1\" "
                                                       "FIGURA DOS VECES (\"%1\" Y \"%2\")")
                                            .arg(first, second)));
        QCOMPARE(qv::importRegFile(QStringLiteral("01.reg")).size(), 1);
        QFile ini(qEnvironmentVariable("ODBCINI"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray after = ini.readAll();
        // The section kept from before is the only one: the refused source was neither added
        // beside it nor written under its other spelling.
        QCOMPARE(after.count("[quelvora]"), 1);
        QCOMPARE(QString::fromUtf8(after).count(QStringLiteral("driver"), Qt::CaseInsensitive), 2); // ours, otra's
        // Values of the refused source must not reach the file, whichever of the two spellings
        // they came from.
        QVERIFY2(!after.contains("libc") && !after.contains("secreto") && !after.contains("/tmp/a.db"),
                 after.constData());
        QCOMPARE(odbcIni(QStringLiteral("quelvora/Database")).toString(), QStringLiteral("/tmp/v.db"));
        QCOMPARE(odbcIni(QStringLiteral("otra/Driver")).toString(), QStringLiteral("SQLite3"));
    }

    // Names in one spelling but another case than usual are what unixODBC reads: a source's own "DRIVER" is its
    // driver (checked, and not doubled by the one "ODBC Data Sources" names), and a source named in two spellings is
    // one source under its first spelling.
    void namesAreReadWithoutRegardToCase()
    {
        QFile::remove(qEnvironmentVariable("ODBCINI"));
        // "quelvora" has its own DRIVER, so the "Mi Controlador" listed for it under the data
        // sources key is not used. For "mala" the same order leads to a refusal: its own driver is
        // not installed, and the SQLite3 listed for it does not rescue it.
        writeFile(QStringLiteral("01.reg"), "REGEDIT4\n"
                                            "[HKEY_CURRENT_USER\\Software\\ODBC\\ODBC.INI\\quelvora]\n"
                                            "\"DRIVER\"=\"SQLite3\"\n"
                                            "[HKEY_CURRENT_USER\\Software\\ODBC\\ODBC.INI\\Quelvora]\n"
                                            "\"DATABASE\"=\"/tmp/q.db\"\n"
                                            "[HKEY_CURRENT_USER\\Software\\ODBC\\ODBC.INI\\mala]\n"
                                            "\"driver\"=\"/lib/x86_64-linux-gnu/libc.so.6\"\n"
                                            "[HKEY_CURRENT_USER\\Software\\ODBC\\ODBC.INI\\odbc data sources]\n"
                                            "\"QUELVORA\"=\"Mi Controlador\"\n"
                                            "\"mala\"=\"SQLite3\"\n");
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("\"mala\" NO SE IMPORTA.*NO ESTÁ INSTALADO")));
        QCOMPARE(qv::importRegFile(QStringLiteral("01.reg")).size(), 1);
        QFile ini(qEnvironmentVariable("ODBCINI"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        // The whole file is compared. The two spellings end in one section under the first of
        // them, with a single driver line, and the keys keep their own spelling. DATABASE comes
        // before DRIVER although the import file gave them the other way round.
        QCOMPARE(ini.readAll(), QByteArray("[quelvora]\nDATABASE=/tmp/q.db\nDRIVER=SQLite3\n\n"));
    }

    void removedSourceGoesAway()
    {
        qv::writeUserDataSource(QStringLiteral("quelvora"), {{QStringLiteral("Driver"), QStringLiteral("SQLite3")}});
        // A minus sign before the key path asks for the whole key to be deleted, which here means
        // the source's section in odbc.ini.
        writeFile(QStringLiteral("02.reg"), "REGEDIT4\n[-HKEY_CURRENT_USER\\Software\\ODBC\\ODBC.INI\\quelvora]\n");
        qv::importRegFile(QStringLiteral("02.reg"));
        QVERIFY(!odbcIni(QStringLiteral("quelvora/Driver")).isValid());
    }

    // An unreadable import file throws, so it cannot be mistaken for an import that refused
    // nothing and returned an empty list.
    void missingFileIsAnError()
    {
        QVERIFY_THROWS_EXCEPTION(qv::IoError, qv::importRegFile(QStringLiteral("no-such.reg")));
    }
};

QV_TEST_MAIN(TestRegImport)
#include "test_regimport.moc"
