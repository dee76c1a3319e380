/*
 * Restarts the PostgreSQL server under an open connection and checks that saving and reading go on
 * in the same process. Control runs from initTestCase, which skips the whole class unless a
 * restartable server is at hand, to three tests that each restart it and then work through a form
 * or a table object. The data source is made once and shared, so rows left by one test are there
 * for the next, and the row counts depend on the order of the slots.
 */
#include "database/DataSource.h"
#include "database/TableObject.h"
#include "platform/Errors.h"
#include "settlements/UnitCargarLiquidacion.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestMain.h"

#include <QLineEdit>
#include <QProcess>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

// The database server restarts while the program is open: the program carries on without a restart of its own.
class TestConexion : public QObject
{
    Q_OBJECT

    static int filas(const QString& tabla)
    {
        // Gives -1 when the count cannot be read, so that a failed query is not taken for an empty
        // table, whose count is 0.
        QSqlQuery q(qv::db::dataSource());
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tabla)) || !q.next())
            return -1;
        return q.value(0).toInt();
    }

    // Returns once the script has ended, so the old connections are already dead when the caller
    // goes on. A failed check here leaves only this helper: the calling test continues, already
    // marked as failed.
    static void reiniciaServidor()
    {
        const QString dir = qEnvironmentVariable("QUELVORA_PG_DIR");
        QProcess p;
        p.start(QStringLiteral("bash"),
                {qEnvironmentVariable("QUELVORA_SOURCE_DIR") + QStringLiteral("/scripts/pg-cluster"),
                 QStringLiteral("restart"), dir});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips every test of the class, so these conditions come before a
        // data source is made.
        QV_SKIP_UNLESS_ENGINE(qvtest::testEngine());
        if (qvtest::testEngine() != qv::db::Engine::PostgreSQL)
            QSKIP("an embedded database has no server to restart");
        if (qEnvironmentVariableIsEmpty("QUELVORA_PG_DIR"))
            QSKIP("QUELVORA_PG_DIR not set: the server of this run cannot be restarted");
        qvtest::makeDataSource(qvtest::testEngine(), QStringLiteral("3021"));
    }

    // Has to stay the first test: it expects exactly two settlements in the shared data source,
    // one saved before the restart and one after it. The form stays open across the restart.
    void saveAfterRestartSucceeds()
    {
        qvtest::MessageRecorder m;
        TLiquidacionCargarForm carga;
        carga.FormShow();
        carga.periodo->setText(QStringLiteral("2012-04"));
        carga.guardarClick();
        QCOMPARE(m.texts(), QStringList{QStringLiteral("LIQUIDACIÓN REGISTRADA CORRECTAMENTE")});

        reiniciaServidor();
        m.clear();
        carga.periodo->setText(QStringLiteral("2012-05"));
        carga.guardarClick();
        QCOMPARE(m.texts(), QStringList{QStringLiteral("LIQUIDACIÓN REGISTRADA CORRECTAMENTE")});
        QCOMPARE(filas(QStringLiteral("liquidaciones")), 2);
    }

    // The server parses the save's numbering and insert once per connection, and again on the connection that
    // replaces a lost one; no statement is prepared twice.
    void saveStatementsArePreparedOncePerConnection()
    {
        // The view pg_prepared_statements lists just the statements of the session that asks, so
        // it is read through the same dataSource() connection. On failure the error text becomes
        // the only entry and shows up in the comparison.
        const auto preparadas = [] {
            QSqlQuery q(qv::db::dataSource());
            if (!q.exec(QStringLiteral("SELECT statement FROM pg_prepared_statements")))
                return QStringList{q.lastError().text()};
            QStringList textos;
            while (q.next())
                textos << q.value(0).toString();
            return textos;
        };
        const auto veces = [](const QStringList& textos, const QString& comienzo) {
            return std::count_if(textos.begin(), textos.end(),
                                 [&](const QString& t) { return t.startsWith(comienzo); });
        };
        // The set drops repeated texts, so equal sizes mean that no statement was prepared twice.
        const auto compruebaUnaVez = [&] {
            const QStringList textos = preparadas();
            QCOMPARE(veces(textos, QStringLiteral("INSERT INTO liquidaciones")), 1);
            QCOMPARE(veces(textos, QStringLiteral("SELECT c.m, l.id,")), 1);
            QCOMPARE(QSet<QString>(textos.begin(), textos.end()).size(), textos.size());
        };
        qvtest::MessageRecorder m;
        TLiquidacionCargarForm carga;
        carga.FormShow();
        for (const char* periodo : {"2013-01", "2013-02", "2013-03"}) {
            carga.periodo->setText(QString::fromLatin1(periodo));
            carga.guardarClick();
        }
        QCOMPARE(m.texts().count(QStringLiteral("LIQUIDACIÓN REGISTRADA CORRECTAMENTE")), 3);
        compruebaUnaVez();

        reiniciaServidor();
        m.clear();
        carga.periodo->setText(QStringLiteral("2013-04"));
        carga.guardarClick();
        QCOMPARE(m.texts(), QStringList{QStringLiteral("LIQUIDACIÓN REGISTRADA CORRECTAMENTE")});
        compruebaUnaVez();
    }

    void readsHealAndAFailedWriteIsReportedOnce()
    {
        qv::db::TableObject empleados(QStringLiteral("Empleados"));
        empleados.Open();
        reiniciaServidor();
        empleados.Refresh(); // a read is simply made again on a new connection
        QVERIFY(empleados.Eof());

        // The refresh has already replaced the connection; a second restart is needed for the
        // write to meet a dead one.
        reiniciaServidor();
        empleados.AppendRecord({QString(), QStringLiteral("PÉREZ, ANA"), QStringLiteral("20111222")});
        try {
            empleados.ApplyUpdates();
            QFAIL("a write on a dead connection reported success");
        } catch (const qv::DatabaseError& e) {
            QVERIFY2(e.message().startsWith(qv::db::kConexionPerdida), qPrintable(e.message()));
        }
        // The refused row has to be dropped here, or the second append below would store two
        // employees instead of one.
        QVERIFY(!empleados.HasPendingChanges());
        QCOMPARE(filas(QStringLiteral("Empleados")), 0); // nothing half-written

        // The clerk's next try works in the same program.
        empleados.AppendRecord({QString(), QStringLiteral("PÉREZ, ANA"), QStringLiteral("20111222")});
        empleados.ApplyUpdates();
        QCOMPARE(filas(QStringLiteral("Empleados")), 1);
    }
};

// The .moc include comes last because the generated code needs the full class, which is declared
// in this source.
QV_TEST_MAIN(TestConexion)
#include "test_conexion.moc"
