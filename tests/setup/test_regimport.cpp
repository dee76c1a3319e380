#include "platform/Errors.h"
#include "platform/RegImport.h"
#include "platform/Registry.h"
#include "tests/support/TestMain.h"

#include <QFile>
#include <QStringEncoder>

namespace {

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
    const QString section = key.section(QLatin1Char('/'), 0, 0);
    const QString name = key.section(QLatin1Char('/'), 1);
    QString current;
    for (const QString& raw : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('[')))
            current = line.mid(1, line.size() - 2);
        else if (current == section && line.section(QLatin1Char('='), 0, 0).trimmed() == name)
            return line.section(QLatin1Char('='), 1).trimmed();
    }
    return {};
}

} // namespace

class TestRegImport : public QObject
{
    Q_OBJECT
private slots:
    void odbcKeysBecomeTheUserDataSource_data()
    {
        QTest::addColumn<bool>("utf16");
        QTest::newRow("regedit5 utf-16") << true;
        QTest::newRow("regedit4 8-bit") << false;
    }
    void odbcKeysBecomeTheUserDataSource()
    {
        QFETCH(bool, utf16);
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
            bytes = QByteArray("\xff\xfe", 2) + QStringEncoder(QStringEncoder::Utf16LE)(text);
        } else {
            bytes = text.toLatin1();
        }
        writeFile(QStringLiteral("01.reg"), bytes);
        qv::importRegFile(QStringLiteral("01.reg"));

        QCOMPARE(odbcIni(QStringLiteral("quelvora/Driver")).toString(), QStringLiteral("SQLite3"));
        QCOMPARE(odbcIni(QStringLiteral("quelvora/Database")).toString(),
                 QStringLiteral("/tmp/datos \"Quelvora\"/quelvora.db"));
        QCOMPARE(odbcIni(QStringLiteral("quelvora/Timeout")).toString(), QStringLiteral("5000"));
        QVERIFY(!odbcIni(QStringLiteral("quelvora/Vieja")).isValid());
        qv::Registry reg;
        QVERIFY(reg.openKey(QStringLiteral("\\Control Panel\\International"), false));
        QCOMPARE(reg.readString(QStringLiteral("sDecimal")), QStringLiteral(","));
        qv::Registry other;
        QVERIFY(!other.openKey(QStringLiteral("\\Software\\Otra"), false)); // another branch: not ours
        QVERIFY(!QFile::exists(qv::Registry::storePath()) ||
                !QFile(qv::Registry::storePath()).open(QIODevice::ReadOnly) ||
                !QFile(qv::Registry::storePath()).readAll().contains("Otra"));
    }

    void removedSourceGoesAway()
    {
        qv::writeUserDataSource(QStringLiteral("quelvora"), {{QStringLiteral("Driver"), QStringLiteral("SQLite3")}});
        writeFile(QStringLiteral("02.reg"), "REGEDIT4\n[-HKEY_CURRENT_USER\\Software\\ODBC\\ODBC.INI\\quelvora]\n");
        qv::importRegFile(QStringLiteral("02.reg"));
        QVERIFY(!odbcIni(QStringLiteral("quelvora/Driver")).isValid());
    }

    void missingFileIsAnError()
    {
        QVERIFY_THROWS_EXCEPTION(qv::IoError, qv::importRegFile(QStringLiteral("no-such.reg")));
    }
};

QV_TEST_MAIN(TestRegImport)
#include "test_regimport.moc"
