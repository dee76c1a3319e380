// The registry store outside Windows: a ".reg"-like file under the user's configuration folder.
#include "platform/Errors.h"
#include "platform/Registry.h"
#include "tests/support/TestMain.h"

#include <QFile>
#include <QTemporaryDir>
#include <memory>

// Each test works through qv::Registry on a store file in a temporary folder, then checks what a
// second instance reads back or the raw bytes of the file. init() has to set XDG_CONFIG_HOME
// before a test touches the store, because storePath() depends on it. Tests that need given
// contents write the file with writeStore() before they open a key.
class TestRegistry : public QObject
{
    Q_OBJECT

private:
    // Owns the folder the store lives in. Replacing it in init() deletes the previous folder with
    // its contents, so no value passes from one test or data row to the next.
    std::unique_ptr<QTemporaryDir> m_config;

    static void writeStore(const QByteArray& text)
    {
        // QFile::open() creates no folders, and the store's own subfolder does not exist yet in a
        // fresh configuration folder.
        QDir().mkpath(QFileInfo(qv::Registry::storePath()).absolutePath());
        QFile f(qv::Registry::storePath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

private slots:
    void init()
    {
        // A fresh store for every test: the store follows XDG_CONFIG_HOME.
        m_config = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", m_config->path().toLocal8Bit());
    }

    void storeFollowsConfigFolder()
    {
        QVERIFY(qv::Registry::storePath().startsWith(m_config->path() + QLatin1Char('/')));
        qv::Registry reg;
        // The default second argument creates a missing key, and that alone must put the file on
        // disk, before any value is written.
        QVERIFY(reg.openKey(QStringLiteral("\\Control Panel\\International")));
        QVERIFY(QFile::exists(qv::Registry::storePath()));
    }

    void stringsRoundTrip_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("separator") << QStringLiteral("/");
        // Ends in a backslash, which lands right before the closing quote in the file: wrong
        // escaping would make that quote part of the text.
        QTest::newRow("quotes and backslashes") << QStringLiteral("C:\\Archivos \"nuevos\"\\");
        QTest::newRow("accents") << QStringLiteral("Nación año");
        QTest::newRow("equals sign and semicolon") << QStringLiteral("a=b; c");
        // QCOMPARE takes a null QString and an empty one as equal, so the row accepts either from
        // the store.
        QTest::newRow("empty") << QString();
    }
    void stringsRoundTrip()
    {
        QFETCH(QString, value);
        {
            qv::Registry reg;
            QVERIFY(reg.openKey(QStringLiteral("\\Software\\Quelvora\\Prueba")));
            reg.writeString(QStringLiteral("valor"), value);
            // A second value shows that the special characters of the first did not upset the
            // reading of its neighbour.
            reg.writeString(QStringLiteral("otro"), QStringLiteral("x"));
        }
        qv::Registry again; // read back from the file, not from memory
        // Spelled without the leading backslash and with a trailing one: both forms must name the
        // same key. With false a missing key makes the open fail instead of being created.
        QVERIFY(again.openKey(QStringLiteral("Software\\Quelvora\\Prueba\\"), false));
        QCOMPARE(again.readString(QStringLiteral("valor")), value);
        QCOMPARE(again.readString(QStringLiteral("otro")), QStringLiteral("x"));
    }

    void keysAndNamesIgnoreLetterCase()
    {
        qv::Registry reg;
        QVERIFY(reg.openKey(QStringLiteral("\\Control Panel\\International")));
        reg.writeString(QStringLiteral("sDate"), QStringLiteral("-"));
        reg.writeString(QStringLiteral("SDATE"), QStringLiteral("/")); // the same value, not a second one
        qv::Registry other;
        QVERIFY(other.openKey(QStringLiteral("\\control panel\\INTERNATIONAL"), false));
        QCOMPARE(other.readString(QStringLiteral("sdate")), QStringLiteral("/"));
        QFile f(qv::Registry::storePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The count is case-sensitive, so this also fixes the spelling: the name keeps the form of
        // the first write, and a file holding just SDATE would give 0.
        QCOMPARE(f.readAll().count("sDate"), 1);
    }

    void missingKeyIsNotCreatedWhenAskedNotTo()
    {
        qv::Registry reg;
        QVERIFY(!reg.openKey(QStringLiteral("\\Software\\NoExiste"), false));
        // A refused open leaves the instance usable: it now creates the key, which a new instance
        // then finds without being allowed to create it.
        QVERIFY(reg.openKey(QStringLiteral("\\Software\\NoExiste")));
        QVERIFY(qv::Registry().openKey(QStringLiteral("\\Software\\NoExiste"), false));
    }

    void missingAndEmptyValuesReadEmpty()
    {
        writeStore("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Control Panel\\International]\n"
                   "\"sDecimal\"=\"\"\n");
        qv::Registry reg;
        QVERIFY(reg.openKey(QStringLiteral("\\Control Panel\\International")));
        // sDate is absent and sDecimal is present but empty. Both read as empty without an
        // exception, so a caller cannot tell the two cases apart by the text.
        QCOMPARE(reg.readString(QStringLiteral("sDate")), QString());
        QCOMPARE(reg.readString(QStringLiteral("sDecimal")), QString());
    }

    void valueOfAnotherTypeIsAnError_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("dword") << QByteArray("\"sDate\"=dword:0000002f");
        // The backslash at the end of the line continues the value on the next one, so the reader
        // has to consume both lines before it looks for another name.
        QTest::newRow("binary over two lines") << QByteArray("\"sDate\"=hex:2f,00,\\\n  00,00");
        QTest::newRow("expandable text") << QByteArray("\"sDate\"=hex(2):2f,00,00,00");
    }
    void valueOfAnotherTypeIsAnError()
    {
        QFETCH(QByteArray, line);
        writeStore("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Control Panel\\International]\n" +
                   line + "\n\"sList\"=\";\"\n");
        qv::Registry reg;
        QVERIFY(reg.openKey(QStringLiteral("\\Control Panel\\International")));
        // The wrong type is reported when the value is read, not when the key is opened.
        QVERIFY_THROWS_EXCEPTION(qv::Error, reg.readString(QStringLiteral("sDate")));
        QCOMPARE(reg.readString(QStringLiteral("sList")), QStringLiteral(";")); // the line after is still read
    }

    void integerIsStoredAsDword()
    {
        qv::Registry reg;
        QVERIFY(reg.openKey(QStringLiteral("\\Software\\Quelvora")));
        reg.writeInteger(QStringLiteral("Quelvora.exe"), 69632);
        reg.writeString(QStringLiteral("texto"), QStringLiteral("1"));
        QFile f(qv::Registry::storePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        // 69632 is 65536 + 4096, or 11000 in hexadecimal, padded to eight digits. The match
        // includes the line breaks, so the value must stand directly under its key's header.
        QVERIFY2(text.contains("[HKEY_CURRENT_USER\\Software\\Quelvora]\n\"Quelvora.exe\"=dword:00011000\n"),
                 text.constData());
        QVERIFY_THROWS_EXCEPTION(qv::Error, reg.readString(QStringLiteral("Quelvora.exe")));
    }

    void unwritableStore()
    {
        // The store's folder is taken by a file: keys can be neither opened nor created, writes fail.
        QFile blocker(m_config->path() + QStringLiteral("/Quelvora"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        qv::Registry reg;
        QVERIFY(!reg.openKey(QStringLiteral("\\Control Panel\\International")));
        // Writing after a failed openKey() throws instead of losing the value silently.
        QVERIFY_THROWS_EXCEPTION(qv::Error, reg.writeString(QStringLiteral("sDate"), QStringLiteral("/")));
    }
};

QV_TEST_MAIN(TestRegistry)
#include "test_registry.moc"
