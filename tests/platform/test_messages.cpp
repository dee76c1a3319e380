#include "platform/Errors.h"
#include "platform/Messages.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/TestMain.h"

class TestMessages : public QObject
{
    Q_OBJECT
private slots:
    void errorReportAppendsPeriod_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "DATOS INCORRECTOS"
                                << "DATOS INCORRECTOS.";
        QTest::newRow("period") << "Fin."
                                << "Fin.";
        QTest::newRow("comma sorts below") << "a,"
                                           << "a,";
        QTest::newRow("space sorts below") << "a "
                                           << "a ";
        QTest::newRow("digit sorts above") << "linea 7"
                                           << "linea 7.";
        QTest::newRow("closing quote sorts below") << "'x' is not a valid date\""
                                                   << "'x' is not a valid date\"";
        QTest::newRow("accented letter") << "POSICIÓN"
                                         << "POSICIÓN.";
        QTest::newRow("empty") << ""
                               << "";
    }
    void errorReportAppendsPeriod()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(qv::errorReportText(message), shown);
    }

    void runHandlerRoutesErrors()
    {
        qvtest::MessageRecorder rec;
        QVERIFY(qv::runHandler([] {}));
        QVERIFY(!qv::runHandler([] { throw qv::Refusal(QStringLiteral("EL CONVENIO ES CORTO")); }));
        QVERIFY(!qv::runHandler([] { throw qv::ConversionError(QStringLiteral("'x' no es un importe")); }));
        QVERIFY(!qv::runHandler([] { throw std::runtime_error("boom"); }));
        QCOMPARE(rec.records.size(), 3);
        QCOMPARE(rec.records[0].kind, qv::MessageKind::Refusal);
        QCOMPARE(rec.records[0].caption, QStringLiteral("ERROR"));
        QCOMPARE(rec.records[0].text, QStringLiteral("EL CONVENIO ES CORTO"));
        QCOMPARE(rec.records[1].kind, qv::MessageKind::ErrorReport);
        QCOMPARE(rec.records[1].caption, QStringLiteral("Quelvora"));
        QCOMPARE(rec.records[1].text, QStringLiteral("'x' no es un importe."));
        QCOMPARE(rec.records[2].text, QStringLiteral("boom."));
    }

    void captions()
    {
        qvtest::MessageRecorder rec;
        qv::showConfirmation(QStringLiteral("LISTO"));
        qv::showPlainMessage(QStringLiteral("hola"));
        qv::showApplicationError(QStringLiteral("no data source"));
        QCOMPARE(rec.records.size(), 3);
        QCOMPARE(rec.records[0].caption, QStringLiteral("BIEN"));
        QCOMPARE(rec.records[1].caption, QStringLiteral("Quelvora"));
        QCOMPARE(rec.records[1].kind, qv::MessageKind::Plain);
        QCOMPARE(rec.records[2].caption, QStringLiteral("Application Error"));
        QCOMPARE(rec.records[2].text, QStringLiteral("no data source."));
    }
};

QV_TEST_MAIN(TestMessages)
#include "test_messages.moc"
