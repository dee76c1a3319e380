/*
 * Starts several helper processes at the same moment against one freshly made data source, then
 * looks for clashes in the table they filled. The parent makes the data source first, starts every
 * process before waiting for any, and reads the rows only after all of them have ended well. Each
 * process gets its own index and the number of saves it must make.
 */
#include "database/DataSource.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestMain.h"

#include <QProcess>
#include <QSet>
#include <QSqlQuery>

// Several workstations save settlements of new periods at the same moment, each in its own process.
class TestGuardadoConcurrente : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QV_SKIP_UNLESS_ENGINE(qvtest::testEngine()); }

    void noNumberTwiceNoRowLost_data()
    {
        QTest::addColumn<int>("procesos");
        QTest::addColumn<int>("cada");
        QTest::newRow("two workstations") << 2 << 40;
        QTest::newRow("three workstations") << 3 << 25;
    }
    void noNumberTwiceNoRowLost()
    {
        QFETCH(int, procesos);
        QFETCH(int, cada);
        qv::db::closeDataSource();
        qvtest::makeDataSource(qvtest::testEngine(), QStringLiteral("3021"));

        QList<QProcess*> puestos;
        for (int p = 0; p < procesos; ++p) {
            auto* proc = new QProcess(this);
            proc->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // start() returns without waiting, so the processes overlap; waiting inside this loop
            // would run them one after another and test nothing concurrent.
            proc->start(QStringLiteral(QUELVORA_GUARDADOR), {QString::number(p), QString::number(cada)});
            puestos << proc;
        }
        for (QProcess* proc : puestos) {
            QVERIFY(proc->waitForFinished(240000));
            // Checked before the exit code, which means nothing after a crash.
            QCOMPARE(proc->exitStatus(), QProcess::NormalExit);
            QCOMPARE(proc->exitCode(), 0); // every save ended in the confirmation
        }
        qDeleteAll(puestos);

        QSqlQuery q(qv::db::dataSource());
        QVERIFY(q.exec(QStringLiteral("SELECT numeropref, numero, barCode, Periodo FROM liquidaciones")));
        QSet<QString> numeros, barras, periodos;
        int filas = 0;
        while (q.next()) {
            ++filas;
            QCOMPARE(q.value(0).toString(), QStringLiteral("0001"));
            numeros << q.value(0).toString() + q.value(1).toString();
            barras << q.value(2).toString();
            periodos << q.value(3).toString();
        }
        // Two processes with 40 saves each must leave 80 rows.
        QCOMPARE(filas, procesos * cada);
        // A set drops repeats, so a size equal to the row count proves that no value occurs twice.
        QCOMPARE(periodos.size(), filas);
        QCOMPARE(numeros.size(), filas);
        QCOMPARE(barras.size(), filas);
    }
};

QV_TEST_MAIN(TestGuardadoConcurrente)
#include "test_guardado_concurrente.moc"
