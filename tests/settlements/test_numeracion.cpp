// The slip numbering over the settlements table object gives what the walk from the first row gives, on the
// engine of this run (registered once per engine).

#include "database/Liquidaciones.h"
#include "database/TableObject.h"
#include "platform/Errors.h"
#include "settlements/Numeracion.h"
#include "tests/support/NumeracionPorRecorrido.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestMain.h"

#include <QSqlQuery>

using qv::db::TableObject;

namespace {

// Stored rows as "periodo|numero"; a lone "-" deletes the newest row (a gap at the end of the ids).
void store(const QStringList& filas)
{
    for (const QString& f : filas) {
        if (f == QLatin1String("-")) {
            QSqlQuery q(qv::db::dataSource());
            // The highest id goes, so the next free number drops with it: ids 1 and 2 minus the
            // newest leave 1, and a new period is then numbered 2.
            QVERIFY(q.exec(QStringLiteral("DELETE FROM liquidaciones WHERE id = (SELECT MAX(id) FROM liquidaciones)")));
            continue;
        }
        const QStringList partes = f.split(QLatin1Char('|'));
        // One value for each of 18 columns, empty unless set. Position 1 is read back as Periodo
        // and position 17 as numero, so a change in the column order breaks these two indexes.
        QVariantList v(18, QString());
        v[1] = partes[0];
        v[17] = partes[1];
        TableObject t(QStringLiteral("liquidaciones"));
        t.Open();
        t.AppendRecord(v);
        t.ApplyUpdates();
    }
}

// The walk, over every row read in id order.
NumeroBoleta walk(const QString& periodo)
{
    // The three fields of each row go to the NumeraBoleta overload that takes a plain list. It
    // serves as the reference for the two functions that work on the table itself.
    TableObject t(QStringLiteral("liquidaciones"));
    t.Open();
    QList<FilaNumeracion> filas;
    for (t.First(); !t.Eof(); t.Next())
        filas << FilaNumeracion{t.FieldByName(QStringLiteral("id")).Value().toLongLong(),
                                t.FieldByName(QStringLiteral("Periodo")).AsString(),
                                t.FieldByName(QStringLiteral("numero")).AsString()};
    return NumeraBoleta(periodo, filas);
}

} // namespace

// Runs each table content through three routes, the walk, NumeraBoleta over a table object and
// NumeraBoletaEnUnaLectura, and expects the same slip number from all. The data rows lean on texts
// that a database comparison may treat as equal while the walk tells them apart, such as other
// letter case or trailing spaces.
class TestNumeracion : public QObject
{
    Q_OBJECT
private slots:
    void sameAsTheWalk_data()
    {
        QTest::addColumn<QStringList>("filas");
        QTest::addColumn<QString>("periodo");
        QTest::addColumn<QString>("texto");
        // The text is a prefix of four digits and a number of eight. Prefix 1 means the period has
        // no row yet, and the number is then the highest id plus one, here 0 + 1.
        QTest::newRow("empty table") << QStringList{} << "2012-04"
                                     << "000100000001";
        // Ids 1 to 3 are taken, so the new period gets 4.
        QTest::newRow("other periods only")
            << QStringList{"2012-01|00000001", "2012-02|00000002", "2012-03|00000003"} << "2012-04"
            << "000100000004";
        // After the deletion only id 1 is left, so the number is 2 and not 3.
        QTest::newRow("newest row deleted") << QStringList{"2012-01|00000001", "2012-02|00000002", "-"} << "2012-04"
                                            << "000100000002";
        // Prefix 2 marks a period already stored, and the number is copied from its first row: 17,
        // neither the later 99 nor the next id, 5.
        QTest::newRow("first row of the period wins")
            << QStringList{"2012-03|00000001", "2012-04|00000017", "2012-04|00000099", "2012-05|00000004"} << "2012-04"
            << "000200000017";
        // Periods are compared as text and not as dates, so nothing matches and the only id, 1,
        // gives 2.
        QTest::newRow("2012-4 is another period") << QStringList{"2012-04|00000017"} << "2012-4"
                                                  << "000100000002";
        // An engine that compares text without regard to case would find this row and give
        // 000200000017.
        QTest::newRow("letter case counts") << QStringList{"2012-ab|00000017"} << "2012-AB"
                                            << "000100000002";
        // Some engines ignore trailing spaces when they compare; the stored period must still
        // count as a different one.
        QTest::newRow("trailing space stored") << QStringList{"2012-04 |00000017"} << "2012-04"
                                               << "000100000002";
        // The first row differs from the typed period only by the space, so the match has to be
        // the second row, with 30.
        QTest::newRow("trailing space typed") << QStringList{"2012-04|00000017", "2012-04 |00000030"} << "2012-04 "
                                              << "000200000030";
        // Row 1 comes first but differs in case; the exact match is row 2, so 9 is reused and not
        // 5.
        QTest::newRow("other case stored first")
            << QStringList{"2012-ab|00000005", "2012-AB|00000009", "2012-ab|00000011"} << "2012-AB"
            << "000200000009";
        // Twenty rows numbered 00000001 to 00000020 whose periods differ from "2012-04" only by
        // one or two trailing spaces. An engine that ignores those spaces returns all of them as
        // candidates ahead of the exact row.
        QStringList casiIguales;
        for (int i = 0; i < 20; ++i)
            casiIguales
                << QStringLiteral("%1|%2").arg(i % 2 ? "2012-04 " : "2012-04  ").arg(i + 1, 8, 10, QLatin1Char('0'));
        // The exact row is the 21st, so a search that gives up after a few candidates would miss
        // it and answer with prefix 1.
        QTest::newRow("many near ties before the period")
            << (casiIguales + QStringList{"2012-04|00000077"}) << "2012-04"
            << "000200000077";
        // With no exact row the highest id, 20, decides: 20 + 1 = 21.
        QTest::newRow("many near ties, period absent") << casiIguales << "2012-04"
                                                       << "000100000021";
        // An empty period is a value like any other: it matches the second row, stored with an
        // empty period, and takes over its number 2.
        QTest::newRow("empty period matches rows without one") << QStringList{"2012-04|00000001", "|00000002"} << ""
                                                               << "000200000002";
        // Row 3 is deleted and row 2 is only a near match, so the number is 2 + 1 = 3.
        QTest::newRow("period absent, newest deleted")
            << QStringList{"2012-01|00000001", "2012-04 |00000002", "2012-02|00000003", "-"} << "2012-04"
            << "000100000003";
    }
    void sameAsTheWalk()
    {
        QFETCH(QStringList, filas);
        QFETCH(QString, periodo);
        QFETCH(QString, texto);
        QV_SKIP_UNLESS_ENGINE(qvtest::testEngine());
        qvtest::makeDataSource(qvtest::testEngine());
        store(filas);

        const NumeroBoleta esperado = walk(periodo);
        // The reference is held against the literal text first, so a mistake shared by all three
        // routes would still show.
        QCOMPARE(esperado.texto, texto);

        TableObject liquidaciones(QStringLiteral("liquidaciones"));
        const NumeroBoleta n = NumeraBoleta(periodo, liquidaciones); // opens the closed table
        QCOMPARE(n.texto, texto);
        QCOMPARE(n.prefijo, esperado.prefijo);
        QCOMPARE(n.numero, esperado.numero);

        // A second object that was never opened, so this call cannot lean on what the one above
        // has already loaded.
        TableObject cerrada(QStringLiteral("liquidaciones"));
        const NumeroBoleta una = NumeraBoletaEnUnaLectura(periodo, cerrada);
        QCOMPARE(una.texto, texto);
        QCOMPARE(una.prefijo, esperado.prefijo);
        QCOMPARE(una.numero, esperado.numero);
    }

    // The object is opened while the table is empty and stays open while store() adds a row
    // through its own object. The later calls must find that row, so an answer taken from what was
    // loaded at opening would fail here.
    void seesRowsAddedThroughAnotherObject()
    {
        QV_SKIP_UNLESS_ENGINE(qvtest::testEngine());
        qvtest::makeDataSource(qvtest::testEngine());
        TableObject liquidaciones(QStringLiteral("liquidaciones"));
        liquidaciones.Open();
        QCOMPARE(NumeraBoleta(QStringLiteral("2012-04"), liquidaciones).texto, QStringLiteral("000100000001"));
        store({QStringLiteral("2012-04|00000001")});
        // The period now has a row: prefix 2 and that row's number.
        QCOMPARE(NumeraBoleta(QStringLiteral("2012-04"), liquidaciones).texto, QStringLiteral("000200000001"));
        // Another period gets the highest id plus one, 1 + 1 = 2.
        QCOMPARE(NumeraBoleta(QStringLiteral("2012-05"), liquidaciones).texto, QStringLiteral("000100000002"));
    }

    // The stored number ends in a letter. Since the period matches, that number has to be
    // converted, and all three routes must throw instead of keeping the leading digits.
    void storedNumberNotWholeThrows()
    {
        QV_SKIP_UNLESS_ENGINE(qvtest::testEngine());
        qvtest::makeDataSource(qvtest::testEngine());
        store({QStringLiteral("2012-04|0000001A")});
        TableObject liquidaciones(QStringLiteral("liquidaciones"));
        QVERIFY_THROWS_EXCEPTION(qv::ConversionError, NumeraBoleta(QStringLiteral("2012-04"), liquidaciones));
        QVERIFY_THROWS_EXCEPTION(qv::ConversionError, walk(QStringLiteral("2012-04")));
        QVERIFY_THROWS_EXCEPTION(qv::ConversionError,
                                 NumeraBoletaEnUnaLectura(QStringLiteral("2012-04"), liquidaciones));
    }

    // The settlement's record goes in and comes back as the columns' plain texts, on this engine.
    void recordRoundTripAndLinkedEmployees()
    {
        QV_SKIP_UNLESS_ENGINE(qvtest::testEngine());
        qvtest::makeDataSource(qvtest::testEngine());
        qv::Liquidacion l;
        l.Periodo = QStringLiteral("2012-04");
        // The decimal mark is a comma, and the text must come back as written: "1234,5" without an
        // added zero, "0,07" with its leading one.
        l.Cuota = QStringLiteral("1234,5");
        l.Otros = QStringLiteral("0,07");
        l.totaltrabajado = QStringLiteral("907");
        l.totalempleados = QStringLiteral("2");
        l.lugar = QStringLiteral("Río Cuarto");
        l.fecha = QDateTime(QDate(2012, 6, 10), QTime(0, 0));
        l.chequebco = QStringLiteral("Banco del Interior");
        l.totales = QStringLiteral("1234,57");
        // 42 characters, the length of a real barcode, so a column that cut the text would show.
        l.barCode = QString(42, QLatin1Char('7'));
        l.numero = QStringLiteral("00000042");
        l.numeropref = QStringLiteral("0001");
        const qint64 id = qv::db::insertaLiquidacion(l);
        QVERIFY(id > 0);

        qv::Liquidacion leida;
        QVERIFY(qv::db::leeLiquidacion(id, &leida));
        QCOMPARE(leida.id, id);
        QCOMPARE(leida.Periodo, l.Periodo);
        QCOMPARE(leida.Cuota, l.Cuota);
        QCOMPARE(leida.Otros, l.Otros);
        QCOMPARE(leida.Otros2, QString()); // no value stored
        QCOMPARE(leida.totaltrabajado, l.totaltrabajado);
        QCOMPARE(leida.totalempleados, l.totalempleados);
        QCOMPARE(leida.lugar, l.lugar);
        QCOMPARE(leida.fecha, l.fecha);
        QCOMPARE(leida.chequebco, l.chequebco);
        QCOMPARE(leida.totales, l.totales);
        QCOMPARE(leida.barCode, l.barCode);
        QCOMPARE(leida.numero, l.numero);
        QCOMPARE(leida.numeropref, l.numeropref);

        // A missing id gives false and leaves the target as it was, which the marker text proves.
        qv::Liquidacion intacta;
        intacta.Periodo = QStringLiteral("sin tocar");
        QVERIFY(!qv::db::leeLiquidacion(id + 1000, &intacta));
        QCOMPARE(intacta.Periodo, QStringLiteral("sin tocar"));

        // A value its column cannot take adds no row.
        qv::Liquidacion mala = l;
        mala.Cuota = QStringLiteral("doce");
        QVERIFY_THROWS_EXCEPTION(qv::ConversionError, qv::db::insertaLiquidacion(mala));
        // The highest id is still the one of the first insert, so the failed insert left no row
        // behind.
        QCOMPARE(qv::db::leeNumeracion(QStringLiteral("2012-04"), 16).ultimoId, id);

        // Linked employees, one per link, other settlements' links left out.
        QSqlQuery q(qv::db::dataSource());
        QVERIFY(q.exec(QStringLiteral("INSERT INTO Empleados (Nombre, Dni) VALUES ('PÉREZ, JUAN', '30444555')")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO Empleados (Nombre, Dni) VALUES ('GÓMEZ, ANA', '20111222')")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO liquidacionesEmp (liquidacion, empleado) SELECT %1, id FROM "
                                      "Empleados WHERE Dni = '30444555'")
                           .arg(id)));
        // The second employee is linked to id + 1, another settlement, and must therefore be
        // missing from the list read for id.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO liquidacionesEmp (liquidacion, empleado) SELECT %1, id FROM "
                                      "Empleados WHERE Dni = '20111222'")
                           .arg(id + 1)));
        const qv::db::VinculosListados vinculados = qv::db::leeVinculosListados(id);
        QCOMPARE(vinculados.filas.size(), 1);
        QCOMPARE(vinculados.empleados.size(), 1);
        QCOMPARE(vinculados.empleados[0].Nombre, QStringLiteral("PÉREZ, JUAN"));
        QCOMPARE(vinculados.empleados[0].Dni, QStringLiteral("30444555"));
        const qv::db::VinculosListados ninguno = qv::db::leeVinculosListados(id + 1000);
        QVERIFY(ninguno.empleados.isEmpty());
        QCOMPARE(ninguno.columnas.size(), vinculados.columnas.size()); // the columns without rows
    }
};

QV_TEST_MAIN(TestNumeracion)
#include "test_numeracion.moc"
