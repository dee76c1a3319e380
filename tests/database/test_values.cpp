/*
 * Checks the conversions between typed text, driver values, stored values and the text shown.
 * toStored turns input into the form a column stores, or throws ConversionError, and plainText
 * turns a stored value back into text, so the money cases go there and back. fromDriver is the
 * other way in, for values as a database driver hands them over, and formatMoney writes an amount
 * with thousands points and two decimals. Column definitions are built in place, so no database is
 * opened.
 */
#include "database/Values.h"
#include "platform/Errors.h"
#include "tests/support/TestMain.h"

using namespace qv::db;

class TestValues : public QObject
{
    Q_OBJECT
private slots:
    void moneyTexts_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("plain"); // "!" = refused
        QTest::newRow("comma") << "9,07"
                               << "9,07";
        QTest::newRow("whole") << "8"
                               << "8";
        QTest::newRow("trailing zeros") << "1234,50"
                                        << "1234,5";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("negative") << "-0,5"
                                  << "-0,5";
        QTest::newRow("leading comma") << ",5"
                                       << "0,5";
        // The fifth decimal is rounded, not cut: 1,00005 goes up to 1,0001.
        QTest::newRow("rounds to four decimals") << "1,00005"
                                                 << "1,0001";
        // A point is refused even where it could only be a decimal sign, so typed text is never
        // read in two ways.
        QTest::newRow("point decimal") << "9.07"
                                       << "!";
        QTest::newRow("thousands point") << "1.250,00"
                                         << "!";
        QTest::newRow("letters") << "abc"
                                 << "!";
        QTest::newRow("two commas") << "1,2,3"
                                    << "!";
        QTest::newRow("fifteen whole digits") << "999999999999999,9999"
                                              << "999999999999999,9999";
        // Just 0,0001 above the amount before it, which is the largest that fits fifteen whole
        // digits and four decimals.
        QTest::newRow("sixteen whole digits") << "1000000000000000"
                                              << "!";
    }
    void moneyTexts()
    {
        QFETCH(QString, typed);
        QFETCH(QString, plain);
        const ColumnDef money{QStringLiteral("Cuota"), ColumnType::Money, 0};
        // For a refused text the throw is the whole result; there is no stored value to turn back
        // into text.
        if (plain == QLatin1String("!")) {
            QVERIFY_THROWS_EXCEPTION(qv::ConversionError, toStored(money, typed));
            return;
        }
        QCOMPARE(plainText(money, toStored(money, typed)), plain);
    }

    void driverValuesBecomeExact_data()
    {
        QTest::addColumn<QVariant>("fromDriver");
        QTest::addColumn<QString>("plain");
        QTest::newRow("postgres numeric") << QVariant(QStringLiteral("9.0700")) << "9,07";
        // The stray digits of a binary fraction lie beyond the fourth decimal and vanish when the
        // value is brought to four.
        QTest::newRow("sqlite float text") << QVariant(QStringLiteral("9.0700000000000003")) << "9,07";
        QTest::newRow("double") << QVariant(1234.5) << "1234,5";
        QTest::newRow("integer text") << QVariant(QStringLiteral("8")) << "8";
        // Sixteen whole digits, which toStored refuses when typed, are still read when they come
        // from the driver, and the exponent is written out.
        QTest::newRow("exponent") << QVariant(QStringLiteral("1e+15")) << "1000000000000000";
        QTest::newRow("null") << QVariant() << "";
    }
    void driverValuesBecomeExact()
    {
        QFETCH(QVariant, fromDriver);
        QFETCH(QString, plain);
        const ColumnDef money{QStringLiteral("totales"), ColumnType::Money, 0};
        // The full name is needed: the local variable that QFETCH declares hides the function of
        // the same name.
        QCOMPARE(plainText(money, qv::db::fromDriver(money, fromDriver)), plain);
    }

    void displayFormat_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("thousands") << "1234.5"
                                   << "1.234,50";
        // The zero before the comma is left out here, while plainText writes 0,5.
        QTest::newRow("no whole part") << "0.5"
                                       << ",50";
        QTest::newRow("zero") << "0"
                              << ",00";
        QTest::newRow("millions") << "1234567.891"
                                  << "1.234.567,89";
        QTest::newRow("rounds half up") << "9.075"
                                        << "9,08";
        QTest::newRow("negative") << "-1234.5"
                                  << "-1.234,50";
        // Rounding carries into a fourth whole digit, so the thousands point has to be placed
        // after rounding.
        QTest::newRow("hundreds") << "999.999"
                                  << "1.000,00";
    }
    void displayFormat()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QCOMPARE(formatMoney(stored), shown);
    }

    void otherColumns()
    {
        const ColumnDef lugar{QStringLiteral("lugar"), ColumnType::Text, 50};
        // Text longer than the column's 50 characters is cut to fit, not refused.
        QCOMPARE(toStored(lugar, QString(60, QLatin1Char('x'))).toString(), QString(50, QLatin1Char('x')));
        const ColumnDef count{QStringLiteral("totalempleados"), ColumnType::Integer, 0};
        QCOMPARE(toStored(count, QStringLiteral("12")).toLongLong(), 12);
        QCOMPARE(toStored(count, 7).toLongLong(), 7);
        QVERIFY_THROWS_EXCEPTION(qv::ConversionError, toStored(count, QStringLiteral("1,5")));
        // Above 2147483647, the largest signed 32-bit number, so it is refused although toLongLong
        // could hold it.
        QVERIFY_THROWS_EXCEPTION(qv::ConversionError, toStored(count, QStringLiteral("3000000000")));
        const ColumnDef fecha{QStringLiteral("fecha"), ColumnType::DateTime, 0};
        const QDateTime noon(QDate(2012, 6, 10), QTime(12, 30));
        QCOMPARE(toStored(fecha, noon).toDateTime(), noon);
        // A time of midnight is left out of the text; any other, as in the next check, is written
        // with its seconds.
        QCOMPARE(plainText(fecha, QDateTime(QDate(2012, 6, 10), QTime(0, 0))), QStringLiteral("10/06/2012"));
        QCOMPARE(plainText(fecha, noon), QStringLiteral("10/06/2012 12:30:00"));
        // The day comes first: 05/01/2013 is 5 January, and a date without a time is stored as
        // midnight.
        QCOMPARE(toStored(fecha, QStringLiteral("05/01/2013")).toDateTime(), QDateTime(QDate(2013, 1, 5), QTime(0, 0)));
        // A day the month does not have is refused, not carried over into March.
        QVERIFY_THROWS_EXCEPTION(qv::ConversionError, toStored(fecha, QStringLiteral("31/02/2013")));
    }
};

QV_TEST_MAIN(TestValues)
#include "test_values.moc"
