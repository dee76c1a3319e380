/*
 * Checks two text functions against tables of input and expected result: MayusculasAscii raises
 * the letters a to z and leaves other characters alone, and SumaUnoADigitos adds one to a number
 * held as a string of digits. QTest runs each test once per row of the _data method that shares
 * its name.
 */
#include "platform/Texto.h"
#include "tests/support/TestMain.h"

class TestTexto : public QObject
{
    Q_OBJECT
private slots:
    void mayusculasAscii_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("mayusculas");
        QTest::newRow("accented letters and ñ stay") << "pérez, josé ñandú 20.123.456"
                                                     << "PéREZ, JOSé ñANDú 20.123.456";
        // The backquote comes just before a and the brace just after z, so a bound off by one
        // would change them.
        QTest::newRow("a and z are the bounds") << "`az{"
                                                << "`AZ{";
        QTest::newRow("capitals") << "SI"
                                  << "SI";
        QTest::newRow("empty") << ""
                               << "";
    }
    void mayusculasAscii()
    {
        QFETCH(QString, texto);
        QFETCH(QString, mayusculas);
        QCOMPARE(MayusculasAscii(texto), mayusculas);
    }

    void sumaUnoADigitos_data()
    {
        QTest::addColumn<QString>("digitos");
        QTest::addColumn<QString>("siguiente");
        QTest::newRow("no carry") << "1234"
                                  << "1235";
        QTest::newRow("carry inside") << "1299"
                                      << "1300";
        // When every digit is 9 the result grows by one character; otherwise the width stays, as
        // in 0009 to 0010.
        QTest::newRow("carry past the first digit") << "999"
                                                    << "1000";
        QTest::newRow("leading zeros kept") << "0009"
                                            << "0010";
        // No digits count as zero.
        QTest::newRow("empty") << ""
                               << "1";
    }
    void sumaUnoADigitos()
    {
        QFETCH(QString, digitos);
        QFETCH(QString, siguiente);
        QCOMPARE(SumaUnoADigitos(digitos), siguiente);
    }
};

QV_TEST_MAIN(TestTexto)
#include "test_texto.moc"
