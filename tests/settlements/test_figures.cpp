/*
 * Pins down the money arithmetic of a settlement: text helpers, amount parsing and printing,
 * interest, and the per-field rules that AplicaRegla runs on a CifrasLiquidacion. The first tests
 * call the conversion functions directly with tables of input and expected output. The later ones
 * fill a CifrasLiquidacion, apply the rule of one CampoCifra and check which strings in that same
 * struct changed and which stayed. Amounts are comma-decimal text throughout, so the tests compare
 * exact strings, and text that cannot be read is expected to raise qv::ConversionError. The
 * sequence of rule calls matters, because a rule leaves some derived fields at their old figures.
 */
#include "platform/Errors.h"
#include "settlements/Cifras.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/TestMain.h"

using qvtest::MessageRecorder;

namespace {

// Baseline on which the rule tests change one or two fields. With a fee of 8,00, its period and
// date give an interest of 1,07, the figure that recurs in the tests below.
CifrasLiquidacion defaults()
{
    CifrasLiquidacion c;
    c.periodo = QStringLiteral("2012-04");
    // The amounts start as "0" and not empty because an empty text does not convert: a rule that
    // adds up an untouched field would throw.
    c.masasalarial = c.cuota = c.otros = c.otros2 = QStringLiteral("0");
    c.totales = c.efectivo = c.Edit2 = c.Edit5 = c.Edit7 = QStringLiteral("0");
    c.fecha = QDate(2012, 6, 10);
    return c;
}

// Shared by the expected message lists and by the check in periodCheck that tells this message
// from the character one, so both compare against the same text.
const QString kFormato = QStringLiteral("FORMATO DE PERIODO INCORRECTO");
// Builds the expected text for a misplaced character. The closing quote comes after the whole
// phrase, not after the character: for a hyphen the result is CARACTER NO VALIDO: "- EN ESA
// POSICIÓN". The comparison is exact, so the quotes must stay where they are.
QString caracter(QChar c)
{
    return QStringLiteral("CARACTER NO VALIDO: \"") + c + QStringLiteral(" EN ESA POSICIÓN\"");
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the table for
// the slot without the suffix, which then runs once per row and reads the columns with QFETCH by
// name and type, so a renamed column must change in both.
class TestFigures : public QObject
{
    Q_OBJECT
private slots:
    void digitTexts()
    {
        // An empty text gains a single zero and so stays one character long, while "7" becomes
        // "07" and longer texts pass unchanged.
        QCOMPARE(RellenaDos(QString()), QStringLiteral("0"));
        QCOMPARE(RellenaDos(QStringLiteral("7")), QStringLiteral("07"));
        QCOMPARE(RellenaDos(QStringLiteral("123")), QStringLiteral("123"));
        // Two digits get the century 20 in front; texts of four or five digits come back as they
        // are.
        QCOMPARE(CompletaAnio(QStringLiteral("13")), QStringLiteral("2013"));
        QCOMPARE(CompletaAnio(QStringLiteral("2013")), QStringLiteral("2013"));
        QCOMPARE(CompletaAnio(QStringLiteral("12345")), QStringLiteral("12345"));
        QCOMPARE(PeriodoPorDefecto(QDate(2013, 3, 7)), QStringLiteral("2013-03"));
        QCOMPARE(PeriodoPorDefecto(QDate(2024, 12, 31)), QStringLiteral("2024-12"));
    }

    // In these rows every character that is not a digit turns into a comma, one for one, and
    // nothing is dropped: "-$ 5" has three such characters and becomes ",,,5". The result may
    // therefore still fail to convert, as "1,250,00" does in the conversion table.
    void normaliza_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("cleaned");
        QTest::newRow("point decimal") << "12.50"
                                       << "12,50";
        QTest::newRow("thousands and decimals") << "1.250,00"
                                                << "1,250,00";
        QTest::newRow("thousands point") << "1.250"
                                         << "1,250";
        QTest::newRow("signs and blanks") << "-$ 5"
                                          << ",,,5";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("letters") << "abc"
                                 << ",,,";
        QTest::newRow("clean") << "800"
                               << "800";
    }
    void normaliza()
    {
        QFETCH(QString, typed);
        QFETCH(QString, cleaned);
        QCOMPARE(NormalizaImporte(typed), cleaned);
    }

    void conversion_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("converts");
        QTest::addColumn<double>("value");
        QTest::newRow("whole") << "800" << true << 800.0;
        QTest::newRow("decimal comma") << "9,07" << true << 9.07;
        // The comma is always the decimal mark, so this text is 1.25 and not one thousand two
        // hundred and fifty. payrollWithThousandsPoint shows what follows from that.
        QTest::newRow("one and a quarter") << "1,250" << true << 1.25;
        QTest::newRow("leading comma") << ",5" << true << 0.5;
        QTest::newRow("trailing comma") << "5," << true << 5.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("comma alone") << "," << false << 0.0;
        QTest::newRow("two commas") << "1,250,00" << false << 0.0;
        // The parser does not accept a point itself, so typed text has to pass through
        // NormalizaImporte before it is converted.
        QTest::newRow("point") << "9.07" << false << 0.0;
        QTest::newRow("minus") << "-5" << false << 0.0;
        QTest::newRow("blank") << " 5" << false << 0.0;
    }
    void conversion()
    {
        QFETCH(QString, text);
        QFETCH(bool, converts);
        QFETCH(double, value);
        // Both outcomes are checked: a row that should fail but returns a value trips the first
        // check, and a row that should convert but throws trips the one in the handler.
        try {
            const double v = ValorImporte(text);
            QVERIFY2(converts, qPrintable(text));
            // QCOMPARE compares doubles approximately, so 9.07 need not match to the last bit.
            QCOMPARE(v, value);
        } catch (const qv::ConversionError& e) {
            QVERIFY2(!converts, qPrintable(text));
            // The error must quote the offending text in single quotes, even when it is empty.
            QVERIFY2(e.message().contains(QLatin1Char('\'') + text + QLatin1Char('\'')), qPrintable(e.message()));
        }
    }

    void formatea_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 8.0 << "8,00";
        QTest::newRow("one third") << 1.0 / 3 << "0,33";
        QTest::newRow("zero") << 0.0 << "0,00";
        QTest::newRow("cents") << 9.07 << "9,07";
        QTest::newRow("fee of 1,250") << 0.0125 << "0,01";
        QTest::newRow("below half a cent") << 0.004 << "0,00";
        // 0.125 is exact in binary, so this is a true tie and it goes up. 1.005 and 9.995 are
        // stored slightly below the tie and therefore go down.
        QTest::newRow("half a cent rounds up") << 0.125 << "0,13";
        QTest::newRow("binary just below half") << 1.005 << "1,00";
        QTest::newRow("carry") << 9.999 << "10,00";
        QTest::newRow("binary just below a half") << 9.995 << "9,99";
        QTest::newRow("no grouping") << 1234567.891 << "1234567,89";
        // The value is first cut to ten significant digits, 123456789.1, and then printed with two
        // decimals, which gives ,10 and not ,13. With ten whole digits no decimals survive, while
        // the row with twelve whole digits keeps its cents.
        QTest::newRow("ten significant digits") << 123456789.126 << "123456789,10";
        QTest::newRow("ten whole digits") << 1234567890.49 << "1234567890,00";
        QTest::newRow("more than ten whole digits") << 123456789012.345 << "123456789012,35";
        QTest::newRow("sum noise") << 0.1 + 0.2 << "0,30";
        QTest::newRow("negative") << -2.5 << "-2,50";
        // The sign of a negative zero must not reach the text.
        QTest::newRow("negative zero") << -0.0 << "0,00";
    }
    void formatea()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(FormateaImporte(value), text);
    }

    // The expected figures agree with a charge of one tenth of the fee per 30 days, counting
    // months as 30 days. For 10 June on an April period that is 30 + 10 = 40 days, and 8 * 40 /
    // 300 = 1.0667, shown as 1,07. In the month right after the period the first 15 days are free:
    // 20 May counts 5 days, 0,13. When nothing is due the result is "0", not "0,00".
    void interes_data()
    {
        QTest::addColumn<QString>("periodo");
        QTest::addColumn<QString>("cuota");
        QTest::addColumn<QDate>("fecha");
        QTest::addColumn<QString>("interes");
        QTest::newRow("30 April") << "2012-04"
                                  << "8,00" << QDate(2012, 4, 30) << "0";
        QTest::newRow("15 May") << "2012-04"
                                << "8,00" << QDate(2012, 5, 15) << "0";
        QTest::newRow("20 May") << "2012-04"
                                << "8,00" << QDate(2012, 5, 20) << "0,13";
        QTest::newRow("31 May") << "2012-04"
                                << "8,00" << QDate(2012, 5, 31) << "0,43";
        // The 15 free days no longer count once the second month begins: 31 May stands at 16 days,
        // 0,43, and one day later the count is 31, 0,83.
        QTest::newRow("1 June") << "2012-04"
                                << "8,00" << QDate(2012, 6, 1) << "0,83";
        QTest::newRow("10 June") << "2012-04"
                                 << "8,00" << QDate(2012, 6, 10) << "1,07";
        // Eleven months of 30 days plus 16 make 346 days, and 8 * 346 / 300 = 9.2267.
        QTest::newRow("16 April next year") << "2012-04"
                                            << "8,00" << QDate(2013, 4, 16) << "9,23";
        QTest::newRow("across the year end") << "2011-12"
                                             << "8,00" << QDate(2012, 1, 20) << "0,13";
        // Within the period's own month the count is the day less 30, so the 31st yields one day,
        // 0.0267.
        QTest::newRow("31st of its own month") << "2012-05"
                                               << "8,00" << QDate(2012, 5, 31) << "0,03";
        QTest::newRow("before the period") << "2012-04"
                                           << "8,00" << QDate(2012, 2, 10) << "0";
        QTest::newRow("zero fee") << "2012-04"
                                  << "0" << QDate(2013, 4, 16) << "0";
        QTest::newRow("slash period") << "2012/04"
                                      << "8,00" << QDate(2012, 6, 10) << "1,07";
        // The month is whatever follows the separator, up to two characters, so "4" works here.
        // The periodo rule treats the same text differently, see periodCheck.
        QTest::newRow("short period reads what exists") << "2012-4"
                                                        << "8,00" << QDate(2012, 6, 10) << "1,07";
    }
    void interes()
    {
        QFETCH(QString, periodo);
        QFETCH(QString, cuota);
        QFETCH(QDate, fecha);
        QFETCH(QString, interes);
        QCOMPARE(CalculaInteres(periodo, cuota, fecha), interes);
    }

    // The year is read from the first four characters and the month from the sixth and seventh, so
    // "05-2012" fails on "05-2" and "2012" fails on an empty month.
    void interesConversionErrors_data()
    {
        QTest::addColumn<QString>("periodo");
        QTest::addColumn<QString>("cuota");
        QTest::addColumn<QString>("named");
        QTest::newRow("year part") << "05-2012"
                                   << "8,00"
                                   << "'05-2'";
        QTest::newRow("month part") << "2012-0-"
                                    << "8,00"
                                    << "'0-'";
        QTest::newRow("no month") << "2012"
                                  << "8,00"
                                  << "''";
        QTest::newRow("fee") << "2012-04"
                             << ""
                             << "''";
    }
    void interesConversionErrors()
    {
        QFETCH(QString, periodo);
        QFETCH(QString, cuota);
        QFETCH(QString, named);
        try {
            CalculaInteres(periodo, cuota, QDate(2012, 6, 10));
            QFAIL("converted");
        } catch (const qv::ConversionError& e) {
            // The message must begin with the quoted part that failed, which shows which piece was
            // being converted.
            QVERIFY2(e.message().startsWith(named), qPrintable(e.message()));
        }
    }

    void workedExample()
    {
        CifrasLiquidacion c = defaults();
        c.masasalarial = QStringLiteral("800");
        // One rule fills the whole chain: the fee is 1% of 800, the interest follows from that
        // fee, and the total is 8,00 + 1,07. The payments total Edit7 belongs to other rules and
        // stays untouched.
        AplicaRegla(CampoCifra::masasalarial, c);
        QCOMPARE(c.cuota, QStringLiteral("8,00"));
        QCOMPARE(c.otros, QStringLiteral("1,07"));
        QCOMPARE(c.totales, QStringLiteral("9,07"));
        QCOMPARE(c.Edit7, QStringLiteral("0"));

        c.efectivo = QStringLiteral("5");
        AplicaRegla(CampoCifra::efectivo, c);
        c.Edit5 = QStringLiteral("4,07");
        AplicaRegla(CampoCifra::Edit5, c);
        // The payments add up on their own, 5 + 4,07, and the settlement total is left alone.
        QCOMPARE(c.Edit7, QStringLiteral("9,07"));
        QCOMPARE(c.totales, QStringLiteral("9,07"));

        // A later due date refreshes the interest only: the totals keep the old figures.
        c.fecha = QDate(2012, 7, 10);
        AplicaRegla(CampoCifra::fecha, c);
        QCOMPARE(c.otros, QStringLiteral("1,87"));
        QCOMPARE(c.totales, QStringLiteral("9,07"));
        // Leaving a payment field refreshes the interest too, but still not the figures total.
        AplicaRegla(CampoCifra::efectivo, c);
        QCOMPARE(c.totales, QStringLiteral("9,07"));
        // This rule does add up the figures again, picking up the interest refreshed earlier: 8,00
        // + 1,87 = 9,87.
        AplicaRegla(CampoCifra::otros2, c);
        QCOMPARE(c.totales, QStringLiteral("9,87"));
    }

    void typedInterestIsReplaced()
    {
        CifrasLiquidacion c = defaults();
        c.cuota = QStringLiteral("8,00");
        c.otros = QStringLiteral("5");
        // The interest is computed again from period, fee and date, so the typed "5" is lost
        // before the total is formed.
        AplicaRegla(CampoCifra::otros, c);
        QCOMPARE(c.otros, QStringLiteral("1,07"));
        QCOMPARE(c.totales, QStringLiteral("9,07"));

        c.fecha = QDate(2012, 5, 10); // no interest due: "0" still adds as zero
        AplicaRegla(CampoCifra::otros2, c);
        QCOMPARE(c.otros, QStringLiteral("0"));
        QCOMPARE(c.totales, QStringLiteral("8,00"));
    }

    void payrollWithThousandsPoint()
    {
        CifrasLiquidacion c = defaults();
        c.masasalarial = QStringLiteral("1.250");
        AplicaRegla(CampoCifra::masasalarial, c);
        // The typed point becomes a decimal comma, so the payroll counts as 1.25; 1% of it is
        // 0.0125, shown as 0,01.
        QCOMPARE(c.masasalarial, QStringLiteral("1,250"));
        QCOMPARE(c.cuota, QStringLiteral("0,01"));
    }

    void displayOnlyFields()
    {
        CifrasLiquidacion c = defaults();
        c.cuota = QStringLiteral("8.00");
        AplicaRegla(CampoCifra::cuota, c);
        // The fee has to be cleaned before the interest is computed, since "8.00" would not
        // convert.
        QCOMPARE(c.cuota, QStringLiteral("8,00"));
        QCOMPARE(c.otros, QStringLiteral("1,07"));
        QCOMPARE(c.totales, QStringLiteral("9,07"));
        c.otros2 = QStringLiteral("1.5");
        c.totales = QStringLiteral("x.y");
        AplicaRegla(CampoCifra::totales, c); // cleans otros2, not the totals, then refreshes them
        QCOMPARE(c.otros2, QStringLiteral("1,5"));
        // 8,00 + 1,07 + 1,5 = 10,57. The unreadable "x.y" does no harm because the total is
        // overwritten, not read.
        QCOMPARE(c.totales, QStringLiteral("10,57"));
    }

    // A failing rule keeps what its earlier steps wrote and writes nothing after.
    void failureKeepsEarlierSteps_data()
    {
        // The enum travels through the table as an int and is cast back when the rule is applied.
        QTest::addColumn<int>("campo");
        QTest::addColumn<QString>("periodo");
        QTest::addColumn<QString>("masasalarial");
        QTest::addColumn<QString>("expectMasa");
        QTest::addColumn<QString>("expectCuota");
        QTest::addColumn<QString>("expectOtros");
        QTest::newRow("empty payroll") << int(CampoCifra::masasalarial) << "2012-04"
                                       << ""
                                       << ""
                                       << "1"
                                       << "2";
        QTest::newRow("two commas") << int(CampoCifra::masasalarial) << "2012-04"
                                    << "1.250,00"
                                    << "1,250,00"
                                    << "1"
                                    << "2";
        // Here the fee is already written as 8,00 when the interest fails on the period, so the
        // old interest and total remain beside a new fee.
        QTest::newRow("period does not convert") << int(CampoCifra::masasalarial) << "05-2012"
                                                 << "800"
                                                 << "800"
                                                 << "8,00"
                                                 << "2";
    }
    void failureKeepsEarlierSteps()
    {
        QFETCH(int, campo);
        QFETCH(QString, periodo);
        QFETCH(QString, masasalarial);
        QFETCH(QString, expectMasa);
        QFETCH(QString, expectCuota);
        QFETCH(QString, expectOtros);
        CifrasLiquidacion c = defaults();
        c.periodo = periodo;
        c.masasalarial = masasalarial;
        // The starting values 1, 2 and 3 all differ, so a field that was written can be told from
        // one that was left alone.
        c.cuota = QStringLiteral("1");
        c.otros = QStringLiteral("2");
        c.totales = QStringLiteral("3");
        QVERIFY_THROWS_EXCEPTION(qv::ConversionError, AplicaRegla(CampoCifra(campo), c));
        QCOMPARE(c.masasalarial, expectMasa);
        QCOMPARE(c.cuota, expectCuota);
        QCOMPARE(c.otros, expectOtros);
        QCOMPARE(c.totales, QStringLiteral("3"));
    }

    // Length and hyphen position are checked first, with the fifth character as the accepted place
    // for a hyphen. Each misplaced hyphen gives a pair of messages, so "-012-0-" gives four. These
    // messages do not stop the rule, which goes on to the interest and throws there.
    void periodCheck_data()
    {
        QTest::addColumn<QString>("periodo");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("converts");
        QTest::addColumn<QString>("otros");
        QTest::newRow("good") << "2012-04" << QStringList() << true << "1,07";
        QTest::newRow("month first") << "05-2012" << QStringList{kFormato, caracter(u'-')} << false << "x";
        QTest::newRow("slash") << "2012/04" << QStringList() << true << "1,07";
        // A wrong length gives one message and ends the rule without an error: the interest keeps
        // its "x", although CalculaInteres itself would accept this period.
        QTest::newRow("six characters") << "2012-4" << QStringList{kFormato} << true << "x";
        QTest::newRow("hyphen at 7") << "2012-0-" << QStringList{kFormato, caracter(u'-')} << false << "x";
        QTest::newRow("two hyphens") << "-012-0-" << QStringList{kFormato, caracter(u'-'), kFormato, caracter(u'-')}
                                     << false << "x";
        // The check does not look for digits, so letters surface only as a conversion error, with
        // no message.
        QTest::newRow("letters pass the check") << "2012-ab" << QStringList() << false << "x";
    }
    void periodCheck()
    {
        QFETCH(QString, periodo);
        QFETCH(QStringList, messages);
        QFETCH(bool, converts);
        QFETCH(QString, otros);
        // Must exist before the rule runs, because it collects the messages shown from then on.
        MessageRecorder rec;
        CifrasLiquidacion c = defaults();
        c.periodo = periodo;
        c.cuota = QStringLiteral("8,00");
        // Not a valid amount on purpose: if "x" is still there afterwards, the rule never wrote an
        // interest.
        c.otros = QStringLiteral("x");
        bool threw = false;
        try {
            AplicaRegla(CampoCifra::periodo, c);
        } catch (const qv::ConversionError&) {
            threw = true;
        }
        // Compares the order and the number of messages as well as their texts.
        QCOMPARE(rec.texts(), messages);
        for (const auto& r : rec.records) {
            if (r.text == kFormato) {
                QCOMPARE(r.kind, qv::MessageKind::Refusal);
                QCOMPARE(r.caption, QStringLiteral("ERROR"));
            } else {
                QCOMPARE(r.kind, qv::MessageKind::Plain);
            }
        }
        QCOMPARE(threw, !converts);
        QCOMPARE(c.otros, otros);
        // The rule reports on the period but never rewrites it, even when it is refused.
        QCOMPARE(c.periodo, periodo);
    }
};

// The .moc include that follows is needed because a class with Q_OBJECT is declared in a .cpp;
// without it the class's meta-object code would be missing at link time.
QV_TEST_MAIN(TestFigures)
#include "test_figures.moc"
