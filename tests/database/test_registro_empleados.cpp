// The employee register's rules held by the data layer: document numbers told by their digits, imports of several
// clerks at once never registering a number twice, one link per settlement and employee.
#include "database/Empleados.h"
#include "database/Vinculos.h"
#include "platform/Errors.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSqlQuery>

using namespace qv::db;

namespace {

QList<QStringList> filas(const QString& sql)
{
    QSqlQuery q(dataSource());
    QList<QStringList> out;
    if (!q.exec(sql))
        return out;
    while (q.next())
        out << QStringList{q.value(0).toString(), q.value(1).toString()};
    return out;
}

} // namespace

class TestRegistroEmpleados : public QObject
{
    Q_OBJECT
private slots:
    void claveDni_data()
    {
        QTest::addColumn<QString>("escrito");
        QTest::addColumn<QString>("clave");
        QTest::newRow("plain") << "20123456"
                               << "20123456";
        QTest::newRow("points") << "20.123.456"
                                << "20123456";
        QTest::newRow("spaces") << " 20 123 456 "
                                << "20123456";
        QTest::newRow("no-break spaces") << QStringLiteral("20\u00A0123\u202F456") << "20123456";
        QTest::newRow("zero-width marks") << QStringLiteral("\uFEFF20\u200B123\u200D456\u2060") << "20123456";
        QTest::newRow("hyphens and dashes") << QStringLiteral("20-123\u2010456\u2013") << "20123456";
        QTest::newRow("full-width digits")
            << QStringLiteral("\uFF12\uFF10\uFF11\uFF12\uFF13\uFF14\uFF15\uFF16") << "20123456";
        QTest::newRow("letters upper-cased") << "m 1.234.567"
                                             << "M1234567";
        QTest::newRow("a different number stays different") << "20.123.457"
                                                            << "20123457";
    }
    void claveDni()
    {
        QFETCH(QString, escrito);
        QFETCH(QString, clave);
        QCOMPARE(qv::db::claveDni(escrito), clave);
    }

    // Three clerks preview the same file, then import it at the same moment: its numbers are registered once.
    void importsAtOnceRegisterEachNumberOnce()
    {
        QV_SKIP_UNLESS_ENGINE(qvtest::testEngine());
        qvtest::makeDataSource(qvtest::testEngine(), QStringLiteral("3021"));
        const QString archivo = QDir::current().filePath(QStringLiteral("empleados.csv"));
        const QString senal = QDir::current().filePath(QStringLiteral("ya"));
        QFile::remove(senal);
        {
            QFile f(archivo);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("Nombre;DNI\n");
            for (int i = 0; i < 400; ++i)
                f.write(QStringLiteral("EMPLEADO %1;%2\n").arg(i).arg(30000000 + i).toUtf8());
        }
        QList<QProcess*> puestos;
        for (int p = 0; p < 3; ++p) {
            auto* proc = new QProcess(this);
            proc->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            proc->start(QStringLiteral(QUELVORA_IMPORTADOR), {archivo, senal});
            puestos << proc;
        }
        // Every preview read before any import starts.
        QTest::qWait(1500);
        QFile(senal).open(QIODevice::WriteOnly);
        int importaron = 0;
        for (QProcess* proc : puestos) {
            QVERIFY(proc->waitForFinished(120000));
            QCOMPARE(proc->exitStatus(), QProcess::NormalExit);
            QVERIFY2(proc->exitCode() == 0 || proc->exitCode() == 3, qPrintable(QString::number(proc->exitCode())));
            importaron += proc->exitCode() == 0;
        }
        qDeleteAll(puestos);
        QCOMPARE(importaron, 1);
        const auto registrados = filas(QStringLiteral("SELECT Nombre, Dni FROM Empleados"));
        QCOMPARE(registrados.size(), 400);
        QSet<QString> claves;
        for (const QStringList& f : registrados)
            claves.insert(qv::db::claveDni(f[1]));
        QCOMPARE(claves.size(), 400);
    }

    // A number registered in another spelling keeps the whole import out.
    void registeredInAnotherSpellingAddsNothing()
    {
        QV_SKIP_UNLESS_ENGINE(qvtest::testEngine());
        qvtest::makeDataSource(qvtest::testEngine(), QStringLiteral("3021"));
        QCOMPARE(agregaEmpleados({{0, QStringLiteral("PEREZ, ANA"), QStringLiteral("20.123.456")}}), -1);
        const QList<qv::Empleado> nuevos{{0, QStringLiteral("GOMEZ, LUIS"), QStringLiteral("21000000")},
                                         {0, QStringLiteral("PEREZ, ANA M."), QStringLiteral("20 123 456")}};
        QCOMPARE(agregaEmpleados(nuevos), 1);
        QCOMPARE(filas(QStringLiteral("SELECT Nombre, Dni FROM Empleados")).size(), 1);
        QCOMPARE(dnisRegistrados(), QSet<QString>{QStringLiteral("20123456")});
    }

    void secondLinkRefused()
    {
        QV_SKIP_UNLESS_ENGINE(qvtest::testEngine());
        qvtest::makeDataSource(qvtest::testEngine(), QStringLiteral("3021"));
        vinculaEmpleado(7, 3);
        vinculaEmpleado(8, 3);
        try {
            vinculaEmpleado(7, 3);
            QFAIL("a second link was stored");
        } catch (const qv::Refusal& r) {
            QCOMPARE(r.message(), QStringLiteral("EL EMPLEADO YA ESTÁ VINCULADO A ESTA LIQUIDACIÓN"));
        }
        QCOMPARE(filas(QStringLiteral("SELECT liquidacion, empleado FROM liquidacionesEmp ORDER BY id")),
                 (QList<QStringList>{{QStringLiteral("7"), QStringLiteral("3")},
                                     {QStringLiteral("8"), QStringLiteral("3")}}));
        // Also where an older database's rows kept the guard out.
        QSqlQuery q(dataSource());
        QVERIFY(q.exec(QStringLiteral("DROP INDEX liquidacionesEmp_unico")));
        QVERIFY_THROWS_EXCEPTION(qv::Refusal, vinculaEmpleado(8, 3));
        QCOMPARE(filas(QStringLiteral("SELECT liquidacion, empleado FROM liquidacionesEmp")).size(), 2);
    }
};

QV_TEST_MAIN(TestRegistroEmpleados)
#include "test_registro_empleados.moc"
