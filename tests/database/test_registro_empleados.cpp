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
#include <QSqlError>
#include <QSqlQuery>

using namespace qv::db;

namespace {

// Gives the first two columns of each row as text, in the order the statement sets. A statement
// that fails gives an empty list, the same as a table without rows; the callers notice it because
// each of them expects at least one row.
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

// Only the claveDni cases run without a database. The other tests check the engine first, then
// make their data source, and their row counts take for granted that Empleados starts with no
// rows.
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
        // These marks take no room on screen, so two numbers that look alike could differ by them;
        // the key must drop them wherever they stand, the start and the end included.
        QTest::newRow("zero-width marks") << QStringLiteral("\uFEFF20\u200B123\u200D456\u2060") << "20123456";
        QTest::newRow("hyphens and dashes") << QStringLiteral("20-123\u2010456\u2013") << "20123456";
        // Full-width digits are digits, not separators: each must become its plain counterpart, so
        // U+FF12 gives 2, instead of being dropped.
        QTest::newRow("full-width digits")
            << QStringLiteral("\uFF12\uFF10\uFF11\uFF12\uFF13\uFF14\uFF15\uFF16") << "20123456";
        QTest::newRow("letters upper-cased") << "m 1.234.567"
                                             << "M1234567";
        // The opposite danger: a key that dropped too much would take two people for one. One
        // digit apart must stay apart.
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
        // The file's presence is the signal to import, so one left by an earlier run has to go
        // before the processes start.
        QFile::remove(senal);
        {
            // The inner block closes the file, and so flushes it, before a process is started to
            // read it.
            QFile f(archivo);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("Nombre;DNI\n");
            // Gives 400 different numbers, 30000000 to 30000399, so the file itself brings no
            // duplicate into the counts below.
            for (int i = 0; i < 400; ++i)
                f.write(QStringLiteral("EMPLEADO %1;%2\n").arg(i).arg(30000000 + i).toUtf8());
        }
        QList<QProcess*> puestos;
        for (int p = 0; p < 3; ++p) {
            // The test object owns the processes, so a check that fails and returns early still
            // leaves them an owner; on the normal way qDeleteAll frees them sooner.
            auto* proc = new QProcess(this);
            proc->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            proc->start(QStringLiteral(QUELVORA_IMPORTADOR), {archivo, senal});
            puestos << proc;
        }
        // Every preview read before any import starts.
        QTest::qWait(1500);
        // Opening for writing creates the file and the temporary closes it at once; it stays
        // empty, as only its presence matters.
        QFile(senal).open(QIODevice::WriteOnly);
        int importaron = 0;
        for (QProcess* proc : puestos) {
            QVERIFY(proc->waitForFinished(120000));
            QCOMPARE(proc->exitStatus(), QProcess::NormalExit);
            // Exit code 0 counts as an import done, and 3 is the only other ending accepted. As
            // importaron must come to 1, the other two processes must have ended with 3.
            QVERIFY2(proc->exitCode() == 0 || proc->exitCode() == 3, qPrintable(QString::number(proc->exitCode())));
            importaron += proc->exitCode() == 0;
        }
        qDeleteAll(puestos);
        QCOMPARE(importaron, 1);
        const auto registrados = filas(QStringLiteral("SELECT Nombre, Dni FROM Empleados"));
        QCOMPARE(registrados.size(), 400);
        // Four hundred rows alone would not prove the rule, since one number stored twice could
        // hide one left out. Counting the distinct keys as well rules that out, also for numbers
        // spelled differently.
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
        // agregaEmpleados returns -1 when the whole list was stored, otherwise the index in the
        // list of an entry whose number is already registered.
        QCOMPARE(agregaEmpleados({{0, QStringLiteral("PEREZ, ANA"), QStringLiteral("20.123.456")}}), -1);
        const QList<qv::Empleado> nuevos{{0, QStringLiteral("GOMEZ, LUIS"), QStringLiteral("21000000")},
                                         {0, QStringLiteral("PEREZ, ANA M."), QStringLiteral("20 123 456")}};
        // The 1 is a place, not a count: the second entry's "20 123 456" and the stored
        // "20.123.456" share the key 20123456. GOMEZ, at place 0, is new but is kept out too, so
        // the table still holds one row.
        QCOMPARE(agregaEmpleados(nuevos), 1);
        QCOMPARE(filas(QStringLiteral("SELECT Nombre, Dni FROM Empleados")).size(), 1);
        // The answer holds keys, not the spelling stored: "20.123.456" comes back as 20123456.
        QCOMPARE(dnisRegistrados(), QSet<QString>{QStringLiteral("20123456")});
    }

    // The register answers for a list of numbers as duplicates are told, whatever spelling the number was stored in
    // (by an import, or typed in the employee window), among more numbers than one look-up round takes.
    void numbersFoundAsDuplicatesAreTold_data()
    {
        QTest::addColumn<QString>("guardado");
        QTest::addColumn<QString>("buscado");
        QTest::addColumn<bool>("hallado");
        QTest::newRow("stored with points") << "20.123.456"
                                            << "20123456" << true;
        QTest::newRow("looked up with points") << "20123456"
                                               << "20.123.456" << true;
        QTest::newRow("tab, hyphen and spaces") << "20\t123-456"
                                                << " 20 123 456 " << true;
        QTest::newRow("a letter in lower case") << "m1234567"
                                                << "M 1.234.567" << true;
        QTest::newRow("stored in full-width digits")
            << QStringLiteral("\uFF12\uFF10\uFF11\uFF12\uFF13\uFF14\uFF15\uFF16") << "20123456" << true;
        QTest::newRow("stored with a no-break space") << QStringLiteral("20\u00A0123456") << "20.123.456" << true;
        QTest::newRow("a letter beyond a to z, as it is")
            << QStringLiteral("\u00D11234567") << QStringLiteral("\u00D11.234.567") << true;
        // Only a to z are upper-cased for the key. The stored small letter and the capital looked
        // up therefore give two different keys, and the number counts as not registered.
        QTest::newRow("a letter beyond a to z keeps its case")
            << QStringLiteral("\u00F11234567") << QStringLiteral("\u00D11234567") << false;
        QTest::newRow("another number") << "20.123.457"
                                        << "20123456" << false;
    }
    void numbersFoundAsDuplicatesAreTold()
    {
        QV_SKIP_UNLESS_ENGINE(qvtest::testEngine());
        QFETCH(QString, guardado);
        QFETCH(QString, buscado);
        QFETCH(bool, hallado);
        qvtest::makeDataSource(qvtest::testEngine(), QStringLiteral("3021"));
        QSqlQuery q(dataSource());
        // Plain SQL rather than agregaEmpleados, so that the spelling reaches the table exactly as
        // the case gives it.
        q.prepare(QStringLiteral("INSERT INTO Empleados (Nombre, Dni) VALUES (?, ?)"));
        q.addBindValue(QStringLiteral("GUARDADO"));
        q.addBindValue(guardado);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        // A second registered number that must not turn up in the answer: the list below starts at
        // 30000001, just after it.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO Empleados (Nombre, Dni) VALUES ('OTRO', '30000000')")));

        QList<QString> claves;
        for (int i = 1; i <= 1200; ++i)
            claves << QString::number(30000000 + i); // none registered
        // Stands with 700 numbers before it and 500 after, so a look-up that stopped after its
        // first round, or mixed up its rounds, could miss it.
        claves.insert(700, qv::db::claveDni(buscado));
        // The set expected holds the key of the number, whichever spelling was stored or looked
        // up.
        const QSet<QString> esperado = hallado ? QSet<QString>{qv::db::claveDni(buscado)} : QSet<QString>{};
        QCOMPARE(dnisRegistradosEntre(claves), esperado);
        // The import's check under the write lock finds it as well, at its place.
        QList<qv::Empleado> nuevos;
        for (int i = 1; i <= 600; ++i)
            nuevos << qv::Empleado{0, QStringLiteral("NUEVO"), QString::number(40000000 + i)};
        // With this entry the list has 601, and the 550 before it are all new numbers.
        nuevos.insert(550, {0, QStringLiteral("BUSCADO"), buscado});
        QCOMPARE(agregaEmpleados(nuevos), hallado ? 550 : -1);
        // When found, nothing of the list is stored and the two rows inserted above remain.
        // Otherwise all 601 entries join them, which makes 603.
        QCOMPARE(filas(QStringLiteral("SELECT Nombre, Dni FROM Empleados")).size(), hallado ? 2 : 603);
    }

    void secondLinkRefused()
    {
        QV_SKIP_UNLESS_ENGINE(qvtest::testEngine());
        qvtest::makeDataSource(qvtest::testEngine(), QStringLiteral("3021"));
        vinculaEmpleado(7, 3);
        // The same employee under another settlement is allowed: the pair has to be unique, not
        // the employee.
        vinculaEmpleado(8, 3);
        try {
            vinculaEmpleado(7, 3);
            QFAIL("a second link was stored");
        } catch (const qv::Refusal& r) {
            QCOMPARE(r.message(), QStringLiteral("EL EMPLEADO YA ESTÁ VINCULADO A ESTA LIQUIDACIÓN"));
        }
        // Ordering by id gives the links as they were stored, and shows that the refused call
        // neither added a row nor disturbed the first two.
        QCOMPARE(filas(QStringLiteral("SELECT liquidacion, empleado FROM liquidacionesEmp ORDER BY id")),
                 (QList<QStringList>{{QStringLiteral("7"), QStringLiteral("3")},
                                     {QStringLiteral("8"), QStringLiteral("3")}}));
        // Also where an older database's rows kept the guard out.
        QSqlQuery q(dataSource());
        // With the index gone the table no longer stops a repeated pair, so the refusal must come
        // from a check that vinculaEmpleado makes without it.
        QVERIFY(q.exec(QStringLiteral("DROP INDEX liquidacionesEmp_unico")));
        QVERIFY_THROWS_EXCEPTION(qv::Refusal, vinculaEmpleado(8, 3));
        QCOMPARE(filas(QStringLiteral("SELECT liquidacion, empleado FROM liquidacionesEmp")).size(), 2);
    }
};

QV_TEST_MAIN(TestRegistroEmpleados)
#include "test_registro_empleados.moc"
