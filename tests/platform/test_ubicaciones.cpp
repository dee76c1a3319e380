// Where the working files are taken from: the working folder first, then the user's data folder.
#include "platform/Ubicaciones.h"
#include "tests/support/TestMain.h"

#include <QFile>

// Places empty files in the working folder, the data folder, both or neither, and checks which
// path ubicaArchivo() answers with. Empty files are enough because the tests compare paths, not
// contents.
class TestUbicaciones : public QObject
{
    Q_OBJECT

    static void write(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

private slots:
    void lookup_data()
    {
        QTest::addColumn<bool>("inWork");
        QTest::addColumn<bool>("inData");
        QTest::addColumn<QString>("found"); // "work" or "data"
        QTest::newRow("only in the working folder") << true << false << "work";
        QTest::newRow("in both: the working folder wins") << true << true << "work";
        QTest::newRow("only in the data folder") << false << true << "data";
        // The answer is a path even when no such file exists, so a caller cannot take it as proof
        // that the file is there.
        QTest::newRow("nowhere: named in the working folder") << false << false << "work";
    }
    void lookup()
    {
        QFETCH(bool, inWork);
        QFETCH(bool, inData);
        QFETCH(QString, found);
        const QString work = QDir::current().absoluteFilePath(QStringLiteral("boleta.rav"));
        const QString data = qv::carpetaDeDatos() + QStringLiteral("/boleta.rav");
        // Both folders outlast a row, and a file left by the row before would turn this one into a
        // different case.
        QFile::remove(work);
        QFile::remove(data);
        if (inWork)
            write(work);
        if (inData)
            write(data);
        // The expected path is itself built from carpetaDeDatos(), so this separate check is what
        // ties the data folder to its place under the home folder.
        QCOMPARE(qv::carpetaDeDatos(), QDir::homePath() + QStringLiteral("/.local/share/Quelvora"));
        QCOMPARE(qv::ubicaArchivo(QStringLiteral("boleta.rav")), found == QLatin1String("work") ? work : data);
        QVERIFY(qv::carpetaInstalada().isEmpty()); // a build tree is no installation
    }

    void absolutePathIsKept()
    {
        // A decoy: a lookup that went by the file name alone would return this one instead of the
        // absolute path, where the test creates no file.
        write(qv::carpetaDeDatos() + QStringLiteral("/sender.tma"));
        const QString elsewhere = QDir::homePath() + QStringLiteral("/otro/sender.tma");
        QCOMPARE(qv::ubicaArchivo(elsewhere), elsewhere);
    }
};

QV_TEST_MAIN(TestUbicaciones)
#include "test_ubicaciones.moc"
