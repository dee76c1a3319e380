/*
 * Pins the exact text of the settlement summary that ArmaResumenLiquidacion builds from an
 * employer, a settlement, the typed period and the employees. The two helpers give fresh sample
 * records at each call, so a test may change its copy without affecting another. One test fixes
 * the 28 head lines in full; the others pick lines by index or count them, so a line added to or
 * removed from the head can shift what they expect.
 */
#include "settlements/Resumen.h"
#include "tests/support/TestMain.h"

namespace {

qv::Empresa empresa()
{
    qv::Empresa e;
    e.RazonSocial = "Construcciones Ñandú S.A.";
    e.Provincia = "Buenos Aires";
    e.Ciudad = "La Plata";
    e.Calle = "Calle 7";
    e.Altura = "1234";
    e.Estabelcimiento = "Obrador Norte";
    e.Telefono = "221-4556677";
    return e;
}

// The fields are texts and come out as they stand, decimal comma and leading zeros included.
// Otros2, chequenum and chequebco are empty, so the expected lines also show that a label stays
// when its value is missing.
qv::Liquidacion liquidacion()
{
    qv::Liquidacion l;
    l.Periodo = "2024-03";
    l.numeropref = "0001";
    l.numero = "00000042";
    l.totaltrabajado = "3";
    l.totalempleados = "2";
    l.masasalarial = "1234,5";
    l.Cuota = "12,35";
    l.Otros = "9,07";
    l.Otros2 = "";
    l.totales = "21,42";
    l.efectivo = "0";
    l.chequecasanum = "778899";
    l.chequecasamonto = "21,42";
    l.chequenum = "";
    l.chequebco = "";
    l.chequemonto = "0";
    return l;
}

} // namespace

class TestResumen : public QObject
{
    Q_OBJECT
private slots:
    void sinEmpleados()
    {
        const auto r = qv::ArmaResumenLiquidacion(empresa(), liquidacion(), "2024-03", {});
        QCOMPARE(r.asunto, QStringLiteral("Construcciones Ñandú S.A. Periodo: 2024-03"));
        // The BOLETA line joins numeropref and numero with nothing between: "0001" and "00000042"
        // give 000100000042. The same totales value appears twice, after the amounts and after the
        // cheques.
        const QStringList esperado{
            "          EMPLEADOR: Construcciones Ñandú S.A.",
            "          DIRECCIÓN: Buenos Aires; La Plata; Calle 7; 1234; ",
            "          ESTABLECIMIENTO: Obrador Norte;    TELEFONO: 221-4556677; ",
            "",
            "",
            "          PERIODO ABONADO: 2024-03",
            "          BOLETA NÚMERO: 000100000042",
            "          TOTAL TRABAJADO: 3",
            "          CANTIDAD DE EMPLEADOS: 2",
            "          MASA SALARIAL: 1234,5",
            "",
            "",
            "          CUOTA SOCIAL 1%: 12,35",
            "          OTROS: 9,07",
            "          OTROS 2: ",
            "          TOTALES: 21,42",
            "",
            "",
            "          DETALLES DEL PAGO",
            "",
            "          EFECTIVO: 0",
            "          CHEQUE GIRO Nº: 778899 CARGO DE LA CASA;   MONTO: 21,42",
            "          CHEQUE GIRO Nº:   BANCO:    MONTO: 0",
            "          TOTALES: 21,42",
            "",
            "",
            "          EMPLEADOS",
            "",
        };
        QCOMPARE(r.lineas, esperado);
    }

    void unaLineaPorEmpleadoEnSuOrden()
    {
        // PEREZ stands before GOMEZ, so a summary that sorted by name would fail.
        const QList<qv::Empleado> empleados{
            {0, "PEREZ JUAN", "20111222"}, {0, "GOMEZ ANA", "27333444"}, {0, "ÑANDÚ LUIS", ""}};
        const auto r = qv::ArmaResumenLiquidacion(empresa(), liquidacion(), "2024-03", empleados);
        QCOMPARE(r.lineas.size(), 31);
        // Employees only add lines at the end: three of them make 28 + 3 = 31, and the head must
        // equal that of a summary without any.
        QCOMPARE(r.lineas.mid(0, 28), qv::ArmaResumenLiquidacion(empresa(), liquidacion(), "2024-03", {}).lineas);
        QCOMPARE(r.lineas.mid(28),
                 (QStringList{"          PEREZ JUAN D.N.I: 20111222", "          GOMEZ ANA D.N.I: 27333444",
                              "          ÑANDÚ LUIS D.N.I: "}));
    }

    void lineasDeCheque_data()
    {
        QTest::addColumn<QString>("casaNum");
        QTest::addColumn<QString>("num");
        QTest::addColumn<QString>("linea22");
        QTest::addColumn<QString>("linea23");
        QTest::newRow("empty cheque numbers") << ""
                                              << ""
                                              << "          CHEQUE GIRO Nº:  CARGO DE LA CASA;   MONTO: 21,42"
                                              << "          CHEQUE GIRO Nº:   BANCO:    MONTO: 0";
        // The label ends in a space and another stands before CARGO, so " 12 " comes out with two
        // spaces on each side; trimming would leave one. The leading zeros of "0034" stay too.
        QTest::newRow("spaces kept as stored") << " 12 "
                                               << "0034"
                                               << "          CHEQUE GIRO Nº:  12  CARGO DE LA CASA;   MONTO: 21,42"
                                               << "          CHEQUE GIRO Nº: 0034  BANCO:    MONTO: 0";
    }
    void lineasDeCheque()
    {
        QFETCH(QString, casaNum);
        QFETCH(QString, num);
        QFETCH(QString, linea22);
        QFETCH(QString, linea23);
        auto l = liquidacion();
        l.chequecasanum = casaNum;
        l.chequenum = num;
        const auto r = qv::ArmaResumenLiquidacion(empresa(), l, "2024-03", {});
        // Indexes count from 0, so 21 and 22 are the 22nd and 23rd lines.
        QCOMPARE(r.lineas[21], linea22);
        QCOMPARE(r.lineas[22], linea23);
    }

    void asuntoUsaElPeriodoTipeado()
    {
        // The subject takes the period as typed, line 6 the one stored.
        const auto r = qv::ArmaResumenLiquidacion(empresa(), liquidacion(), "2024-3", {});
        QCOMPARE(r.asunto, QStringLiteral("Construcciones Ñandú S.A. Periodo: 2024-3"));
        QCOMPARE(r.lineas[5], QStringLiteral("          PERIODO ABONADO: 2024-03"));
    }
};

QV_TEST_MAIN(TestResumen)
#include "test_resumen.moc"
