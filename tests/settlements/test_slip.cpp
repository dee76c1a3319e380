/*
 * Feeds literal values to the functions that build a payment slip's texts and compares the results
 * character by character, with no database involved. Padding gives the fixed widths, numbering
 * joins a prefix of four digits and a number of eight, and the barcode takes that joined text as
 * one of its parts. Failures come in two kinds that callers can tell apart: a refusal for a value
 * that does not fit its width, and a conversion error for text that is not a number.
 */
#include "platform/Errors.h"
#include "settlements/Boleta.h"
#include "tests/support/NumeracionPorRecorrido.h"
#include "tests/support/TestMain.h"

using Filas = QList<FilaNumeracion>;
// QFETCH and addColumn carry values as QVariant, which needs the list type registered.
Q_DECLARE_METATYPE(Filas)

class TestSlip : public QObject
{
    Q_OBJECT
private slots:
    void padding()
    {
        QCOMPARE(RellenaCuatro(QStringLiteral("1")), QStringLiteral("0001"));
        QCOMPARE(RellenaCuatro(QStringLiteral("123")), QStringLiteral("0123"));
        QCOMPARE(RellenaCuatro(QStringLiteral("1234")), QStringLiteral("1234"));
        // Empty input stays empty and is not filled up to "0000".
        QCOMPARE(RellenaCuatro(QString()), QString());
        // Text over the width gives an empty result, not a shortened number that would look valid.
        // RellenaOcho does the same below with nine digits.
        QCOMPARE(RellenaCuatro(QStringLiteral("12345")), QString());
        QCOMPARE(RellenaOcho(QStringLiteral("7")), QStringLiteral("00000007"));
        QCOMPARE(RellenaOcho(QStringLiteral("1234567")), QStringLiteral("01234567"));
        QCOMPARE(RellenaOcho(QStringLiteral("12345678")), QStringLiteral("12345678"));
        QCOMPARE(RellenaOcho(QString()), QString());
        QCOMPARE(RellenaOcho(QStringLiteral("123456789")), QString());
    }

    void numbering_data()
    {
        QTest::addColumn<QString>("periodo");
        QTest::addColumn<Filas>("filas");
        QTest::addColumn<QString>("texto");
        QTest::newRow("empty table") << "2012-04" << Filas{} << "000100000001";
        // No row has the period, so the number is the last id plus one, 41 + 1 = 42, under prefix
        // 1.
        QTest::newRow("other periods, newest id 41")
            << "2012-04" << Filas{{3, "2012-01", "00000003"}, {41, "2012-03", "00000041"}} << "000100000042";
        // The period is already stored, so the prefix becomes 2 and the number is the 17 of its
        // first row. The second row with the same period and the later id 30 change nothing.
        QTest::newRow("repeated period") << "2012-04"
                                         << Filas{{10, "2012-03", "00000010"},
                                                  {17, "2012-04", "00000017"},
                                                  {18, "2012-04", "00000017"},
                                                  {30, "2012-05", "00000030"}}
                                         << "000200000017";
        QTest::newRow("first row of the period wins")
            << "2012-04" << Filas{{5, "2012-04", "00000005"}, {9, "2012-04", "00000009"}} << "000200000005";
        // "2012-4" and "2012-04" are different texts, so this counts as a new period: 17 + 1 = 18.
        QTest::newRow("period compared as text") << "2012-4" << Filas{{17, "2012-04", "00000017"}} << "000100000018";
        QTest::newRow("trailing space differs") << "2012-04" << Filas{{17, "2012-04 ", "00000017"}} << "000100000018";
    }
    void numbering()
    {
        QFETCH(QString, periodo);
        QFETCH(Filas, filas);
        QFETCH(QString, texto);
        const NumeroBoleta n = NumeraBoleta(periodo, filas);
        QCOMPARE(n.texto, texto);
        // The two numeric fields must agree with the text, its first four digits being the prefix
        // and the other eight the number.
        QCOMPARE(n.prefijo, texto.left(4).toInt());
        QCOMPARE(n.numero, texto.mid(4).toLongLong());
    }

    void numberingFailures()
    {
        QVERIFY_THROWS_EXCEPTION(qv::ConversionError,
                                 NumeraBoleta(QStringLiteral("2012-04"), Filas{{1, "2012-04", "abc"}}));
        // An empty stored number is an error too and is not read as zero.
        QVERIFY_THROWS_EXCEPTION(qv::ConversionError,
                                 NumeraBoleta(QStringLiteral("2012-04"), Filas{{1, "2012-04", ""}}));
        // The next number would need nine digits.
        QVERIFY_THROWS_EXCEPTION(qv::Refusal,
                                 NumeraBoleta(QStringLiteral("2012-04"), Filas{{99999999, "2012-03", "1"}}));
        // The highest id that still works: 99999998 + 1 fills all eight digits. The stored "1"
        // plays no part, because its row belongs to another period.
        QCOMPARE(NumeraBoleta(QStringLiteral("2012-04"), Filas{{99999998, "2012-03", "1"}}).texto,
                 QStringLiteral("000199999999"));
    }

    void barcode_data()
    {
        QTest::addColumn<QString>("convenio");
        QTest::addColumn<QString>("periodo");
        QTest::addColumn<QString>("numero");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QDate>("vencimiento");
        QTest::addColumn<QString>("barcode");
        // The parts are 3021, 201204, 0001 and 00000042, the total 9,07 as 00000000907, the date
        // 20120610 and a check digit: 4 + 6 + 12 + 11 + 8 + 1 = 42. The check digit fits weights
        // of 1 and then 3, 5, 7, 9 repeated over the first 41 digits, with the sum halved and its
        // last digit kept: 290 / 2 = 145, so 5.
        QTest::newRow("worked example") << "3021"
                                        << "2012-04"
                                        << "000100000042"
                                        << "9,07" << QDate(2012, 6, 10) << "302120120400010000004200000000907201206105";
        // The prefix digit has weight 3, so the sum rises from 290 to 293; half of it is 146,5,
        // the fraction is dropped and the check digit is 6.
        QTest::newRow("prefix 2 drops the half")
            << "3021"
            << "2012-04"
            << "000200000042"
            << "9,07" << QDate(2012, 6, 10) << "302120120400020000004200000000907201206106";
        // A total without decimals still fills eleven positions, and the day and month keep their
        // leading zeros: 20130105.
        QTest::newRow("total zero, January 5th")
            << "3021"
            << "2013-01"
            << "000100000001"
            << "0" << QDate(2013, 1, 5) << "302120130100010000000100000000000201301051";
        // Only the first four characters of the code are used, so the result equals the worked
        // example.
        QTest::newRow("longer agreement code")
            << "302199"
            << "2012-04"
            << "000100000042"
            << "9,07" << QDate(2012, 6, 10) << "302120120400010000004200000000907201206105";
        // The largest total that fits, eleven nines once the comma is gone.
        QTest::newRow("eleven digits") << "3021"
                                       << "2012-04"
                                       << "000100000042"
                                       << "999999999,99" << QDate(2012, 6, 10)
                                       << "302120120400010000004299999999999201206101";
    }
    void barcode()
    {
        QFETCH(QString, convenio);
        QFETCH(QString, periodo);
        QFETCH(QString, numero);
        QFETCH(QString, total);
        QFETCH(QDate, vencimiento);
        QFETCH(QString, barcode);
        const QString b = ArmaCodigoBarras(convenio, periodo, numero, total, vencimiento);
        QCOMPARE(b.size(), 42);
        QCOMPARE(b, barcode);
    }

    void barcodeRefusals_data()
    {
        QTest::addColumn<QString>("convenio");
        QTest::addColumn<QString>("periodo");
        QTest::addColumn<QString>("total");
        QTest::addColumn<bool>("refusal"); // false: a position that is not a digit
        // Three characters cannot fill the four positions of the code. It is refused and not
        // padded.
        QTest::newRow("short agreement code") << "302"
                                              << "2012-04"
                                              << "9,07" << true;
        QTest::newRow("empty agreement code") << ""
                                              << "2012-04"
                                              << "9,07" << true;
        // Without the dash this leaves five digits where six are needed.
        QTest::newRow("short period") << "3021"
                                      << "2012-4"
                                      << "9,07" << true;
        // One cent more than the largest total needs a twelfth digit.
        QTest::newRow("twelve digits") << "3021"
                                       << "2012-04"
                                       << "1000000000,00" << true;
        // The length is right here, so the width check passes and the letter fails as a non-digit.
        QTest::newRow("letters in the code") << "30A1"
                                             << "2012-04"
                                             << "9,07" << false;
        QTest::newRow("letters in the period") << "3021"
                                               << "2012-ab"
                                               << "9,07" << false;
        // Only a comma is taken as the decimal mark; the point stays in the text and ends up in a
        // digit position.
        QTest::newRow("point in the total") << "3021"
                                            << "2012-04"
                                            << "9.07" << false;
    }
    void barcodeRefusals()
    {
        QFETCH(QString, convenio);
        QFETCH(QString, periodo);
        QFETCH(QString, total);
        QFETCH(bool, refusal);
        try {
            ArmaCodigoBarras(convenio, periodo, QStringLiteral("000100000042"), total, QDate(2012, 6, 10));
            QFAIL("built a barcode");
        } catch (const qv::Refusal& e) {
            // The kind of exception has to match the row: a refusal where a width is wrong, a
            // conversion error where a character is.
            QVERIFY2(refusal, qPrintable(e.message()));
            QVERIFY(!e.message().isEmpty());
        } catch (const qv::ConversionError& e) {
            QVERIFY2(!refusal, qPrintable(e.message()));
        }
    }
};

QV_TEST_MAIN(TestSlip)
#include "test_slip.moc"
