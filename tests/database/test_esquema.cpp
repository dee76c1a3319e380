// The schema's versions: a database of the first schema Quelvora shipped, holding rows, comes up to exactly the
// schema of today with every row intact; rows that break a guard are reported and left alone; a newer database is
// refused with nothing changed.
#include "database/CopiaSeguridad.h"
#include "database/Empresas.h"
#include "database/Liquidaciones.h"
#include "database/QueryObject.h"
#include "database/Schema.h"
#include "database/Statements.h"
#include "database/TableObject.h"
#include "platform/Errors.h"
#include "platform/Ubicaciones.h"
#include "settlements/UnitListarLiquidaciones.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace qv::db;

namespace {

void ejecuta(const QString& sql)
{
    QSqlQuery q(dataSource());
    if (!q.exec(sql))
        QFAIL(qPrintable(sql + QStringLiteral(": ") + q.lastError().text()));
}

// A database made by the first program: its schema file as it shipped, and rows stored by it.
void cargaPrimerEsquema(Engine engine)
{
    QFile f(qEnvironmentVariable("QUELVORA_SOURCE_DIR") +
            QStringLiteral("/tests/database/fixtures/primer-esquema-%1.sql")
                .arg(QLatin1String(qvtest::engineName(engine))));
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
    for (const Sentencia& s : sentenciasDe(QString::fromUtf8(f.readAll())))
        ejecuta(s.sql);
}

QStringList filas(const QString& sql)
{
    QSqlQuery q(dataSource());
    if (!q.exec(sql))
        return {q.lastError().text()};
    QStringList out;
    while (q.next()) {
        QStringList fila;
        for (int i = 0; i < q.record().count(); ++i)
            fila << q.value(i).toString();
        out << fila.join(QLatin1Char('|'));
    }
    return out;
}

QString normal(QString sql)
{
    sql = sql.toLower().simplified();
    static const QRegularExpression junto(QStringLiteral("\\s*([(),;])\\s*"));
    return sql.replace(junto, QStringLiteral("\\1"));
}

// Everything the catalogue says of the schema, version included.
QStringList esquema(Engine engine)
{
    QStringList out;
    if (engine == Engine::SQLite) {
        for (const QString& f : filas(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY type, name")))
            out << normal(f);
        out << filas(QStringLiteral("PRAGMA user_version"));
        return out;
    }
    out << filas(QStringLiteral(
        "SELECT table_name, ordinal_position, column_name, data_type, character_maximum_length, numeric_precision, "
        "numeric_scale, is_nullable, is_identity, column_default FROM information_schema.columns "
        "WHERE table_schema = current_schema() ORDER BY table_name, ordinal_position"));
    out << filas(QStringLiteral("SELECT indexname, indexdef FROM pg_indexes WHERE schemaname = current_schema() "
                                "ORDER BY indexname"));
    out << filas(QStringLiteral("SELECT trigger_name FROM information_schema.triggers "
                                "WHERE trigger_schema = current_schema() ORDER BY 1"));
    out << filas(QStringLiteral("SELECT table_name FROM information_schema.views "
                                "WHERE table_schema = current_schema() ORDER BY 1"));
    out << filas(QStringLiteral("SELECT version FROM quelvora_version"));
    return out;
}

// The annulment mark's columns: added after the rows of these tests were stored, they hold nothing of them.
const QStringList kColumnasAnulacion{QStringLiteral("AnuladaEl"), QStringLiteral("AnuladaPor"),
                                     QStringLiteral("AnuladaMotivo")};

// Every stored value of the four tables, as text (of the columns a database of before the annulment mark had).
QStringList contenido()
{
    QStringList out;
    for (const TableDef& t : allTables()) {
        QStringList columnas;
        for (const ColumnDef& c : t.columns)
            if (!kColumnasAnulacion.contains(c.name))
                columnas << c.name;
        out << filas(QStringLiteral("SELECT %1 FROM %2 ORDER BY id").arg(columnas.join(u", "), t.name));
    }
    return out;
}

// Settlements that carry any part of an annulment mark.
QStringList marcadas()
{
    return filas(QStringLiteral("SELECT id FROM liquidaciones WHERE AnuladaEl IS NOT NULL OR AnuladaPor IS NOT NULL "
                                "OR AnuladaMotivo IS NOT NULL ORDER BY id"));
}

} // namespace

class TestEsquema : public QObject
{
    Q_OBJECT
private slots:
    void primerEsquemaLlegaAlDeHoy_data() { qvtest::addEngineRows(); }
    void primerEsquemaLlegaAlDeHoy()
    {
        QFETCH(Engine, engine);
        QV_SKIP_UNLESS_ENGINE(engine);
        qvtest::makeEmptyDataSource(engine);
        cargaPrimerEsquema(engine);
        QCOMPARE(versionDeLaBase(dataSource()), 1);
        const QStringList antes = contenido();

        QList<int> avisos;
        prepareDatabase(dataSource(), QString(), false, QString(), [&](int v) { avisos << v; });
        QCOMPARE(avisos, QList<int>{1});
        QCOMPARE(versionDeLaBase(dataSource()), kVersionEsquema);
        QCOMPARE(contenido(), antes);
        QCOMPARE(marcadas(), QStringList());
        const QStringList actualizado = esquema(engine);

        // Preparing again changes nothing and asks for no copy.
        avisos.clear();
        prepareDatabase(dataSource(), QStringLiteral("9999"));
        QVERIFY(avisos.isEmpty());
        QCOMPARE(esquema(engine), actualizado);
        QCOMPARE(contenido(), antes);

        // The rows as the program reads them, through the indexes added.
        qv::Empresa e;
        QVERIFY(leeEmpresa(&e));
        QCOMPARE(e.RazonSocial, QStringLiteral("TALLERES ÑANDÚ S.A."));
        QCOMPARE(e.convenio, QStringLiteral("3021"));
        QueryObject empleados(statements::employees(), QStringLiteral("id"));
        empleados.Open();
        empleados.setFilter(QStringLiteral("Nombre"), QStringLiteral("eral"));
        QCOMPARE(empleados.RecordCount(), 1);
        QCOMPARE(empleados.FieldByName(QStringLiteral("Dni")).AsString(), QStringLiteral("30111222"));

        // The list window shows the old settlements and their links.
        {
            qvtest::MessageRecorder mensajes;
            TLiquidacionesListadosForm lista;
            lista.show();
            QCOMPARE(lista.ADODataSet1->RecordCount(), 2);
            QVERIFY(lista.PosicionaEnLiquidacion(2));
            QCOMPARE(lista.ADODataSet1->FieldByName(QStringLiteral("Expr1017")).AsString(),
                     QStringLiteral("000100000002"));
            QCOMPARE(lista.ADODataSet1->FieldByName(QStringLiteral("totales")).DisplayText(), QStringLiteral("10,00"));
            QCOMPARE(lista.ADODataSet2->RecordCount(), 3);
            QVERIFY(mensajes.records.isEmpty());
        }

        // A new row and a second link of the same employee meet the guards of today.
        TableObject vinculos(QStringLiteral("liquidacionesEmp"));
        vinculos.Open();
        vinculos.AppendRecord({QString(), 2, 1});
        QVERIFY_THROWS_EXCEPTION(qv::DatabaseError, vinculos.ApplyUpdates());

        // A database made today has the very same schema.
        qvtest::makeDataSource(engine, QStringLiteral("3021"));
        QCOMPARE(esquema(engine), actualizado);
    }

    // A database of step 6 or 7 (before the annulment mark) comes up with every row, none of them annulled, and
    // the very schema of a database made today; the mark can be stored there at once.
    void anteriorAlaAnulacionLlegaAlDeHoy_data()
    {
        QTest::addColumn<Engine>("engine");
        QTest::addColumn<int>("paso");
        const Engine e = qvtest::testEngine();
        for (const int paso : {6, 7})
            QTest::newRow(QStringLiteral("%1, step %2").arg(QLatin1String(qvtest::engineName(e))).arg(paso).toUtf8())
                << e << paso;
    }
    void anteriorAlaAnulacionLlegaAlDeHoy()
    {
        QFETCH(Engine, engine);
        QFETCH(int, paso);
        QV_SKIP_UNLESS_ENGINE(engine);
        qvtest::makeDataSource(engine, QStringLiteral("3021"));
        const QStringList hoy = esquema(engine);
        ejecuta(
            QStringLiteral("INSERT INTO liquidaciones (Periodo, Cuota, totales, fecha, numero, numeropref, barCode) "
                           "VALUES ('2012-05', 9.07, 9.07, '2012-06-10 00:00:00', '00000001', '0001', '42'), "
                           "('2012-06', 1234.5, 1234.5, '2012-07-10 14:30:00', '00000002', '0001', '43')"));
        ejecuta(QStringLiteral("INSERT INTO Empleados (Nombre, Dni) VALUES ('NÚÑEZ, LUCÍA', '27555666')"));
        ejecuta(QStringLiteral("INSERT INTO liquidacionesEmp (liquidacion, empleado) VALUES (2, 1)"));
        // The table as steps 6 and 7 left it.
        ejecuta(QStringLiteral("DROP INDEX liquidaciones_anuladas"));
        for (const QString& c : kColumnasAnulacion)
            ejecuta(QStringLiteral("ALTER TABLE liquidaciones DROP COLUMN %1").arg(c));
        ejecuta(engine == Engine::SQLite ? QStringLiteral("PRAGMA user_version = %1").arg(paso)
                                         : QStringLiteral("UPDATE quelvora_version SET version = %1").arg(paso));
        QCOMPARE(versionDeLaBase(dataSource()), paso);
        const QStringList antes = contenido();

        QList<int> avisos;
        prepareDatabase(dataSource(), QString(), false, QString(), [&](int v) { avisos << v; });
        QCOMPARE(avisos, QList<int>{paso});
        QCOMPARE(versionDeLaBase(dataSource()), kVersionEsquema);
        QCOMPARE(contenido(), antes);
        QCOMPARE(marcadas(), QStringList());
        // PostgreSQL keeps the places of the columns dropped above, so only SQLite's catalogue is compared whole here
        // (primerEsquemaLlegaAlDeHoy compares both engines' from a database that never had the columns).
        if (engine == Engine::SQLite)
            QCOMPARE(esquema(engine), hoy);

        const Anulacion a = anulaLiquidacion(2, QStringLiteral("Duplicada"), QStringLiteral("cuenta"));
        QCOMPARE(a.motivo, QStringLiteral("Duplicada"));
        QCOMPARE(marcadas(), QStringList{QStringLiteral("2")});
        qv::Liquidacion l;
        QVERIFY(leeLiquidacion(2, &l));
        QVERIFY(l.anulada());
        QCOMPARE(l.totales, QStringLiteral("1234,5"));
    }

    // Rows that break a guard are named and kept; the guard comes once they are mended.
    void filasQueRompenUnaGuardaSeInforman_data() { qvtest::addEngineRows(); }
    void filasQueRompenUnaGuardaSeInforman()
    {
        QFETCH(Engine, engine);
        QV_SKIP_UNLESS_ENGINE(engine);
        qvtest::makeEmptyDataSource(engine);
        cargaPrimerEsquema(engine);
        ejecuta(QStringLiteral("INSERT INTO liquidacionesEmp (liquidacion, empleado) VALUES (2, 3)"));
        const QStringList antes = contenido();
        try {
            prepareDatabase(dataSource(), QString());
            QFAIL("repeated links were not reported");
        } catch (const qv::DatabaseError& e) {
            QVERIFY2(e.message().contains(QLatin1String("liquidacionesEmp")) &&
                         e.message().contains(QLatin1String("2/3 x2")),
                     qPrintable(e.message()));
        }
        QCOMPARE(contenido(), antes);
        QCOMPARE(versionDeLaBase(dataSource()), kVersionEsquema);
        QCOMPARE(filas(QStringLiteral("SELECT COUNT(*) FROM liquidacionesEmp WHERE liquidacion = 2 AND empleado = 3")),
                 QStringList{QStringLiteral("2")});

        ejecuta(QStringLiteral("DELETE FROM liquidacionesEmp WHERE id = (SELECT MAX(id) FROM liquidacionesEmp)"));
        prepareDatabase(dataSource(), QString());
        const QStringList despues = esquema(engine);
        qvtest::makeDataSource(engine);
        QCOMPARE(esquema(engine), despues);
    }

    void baseMasNuevaSeRechaza_data() { qvtest::addEngineRows(); }
    void baseMasNuevaSeRechaza()
    {
        QFETCH(Engine, engine);
        QV_SKIP_UNLESS_ENGINE(engine);
        qvtest::makeDataSource(engine, QStringLiteral("3021"));
        ejecuta(engine == Engine::SQLite ? QStringLiteral("PRAGMA user_version = 99")
                                         : QStringLiteral("UPDATE quelvora_version SET version = 99"));
        ejecuta(QStringLiteral("DROP INDEX empleados_nombre"));
        const QStringList antes = esquema(engine);
        bool avisado = false;
        QVERIFY_THROWS_EXCEPTION(qv::DatabaseError, prepareDatabase(dataSource(), QStringLiteral("1234"), true,
                                                                    QString(), [&](int) { avisado = true; }));
        try {
            actualizaEsquema(dataSource());
        } catch (const qv::DatabaseError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("MÁS NUEVA")) && e.message().contains(QLatin1String("99")),
                     qPrintable(e.message()));
        }
        QVERIFY(!avisado);
        QCOMPARE(esquema(engine), antes);
        QCOMPARE(filas(QStringLiteral("SELECT convenio FROM Empresa")), QStringList{QStringLiteral("3021")});
    }

    // An embedded database is copied among the data folder's copies before its schema changes.
    void copiaAntesDeActualizar()
    {
        if (qvtest::testEngine() != Engine::SQLite)
            QSKIP("a server's copies are the server's own");
        const QString base = qvtest::makeEmptyDataSource(Engine::SQLite);
        cargaPrimerEsquema(Engine::SQLite);
        QDir(qv::carpetaCopias()).removeRecursively();
        prepareDatabase(dataSource(), QString(), false, QString(), copia::copiaAntesDeActualizarEn(dataSource()));
        const QStringList copias =
            QDir(qv::carpetaCopias()).entryList({QStringLiteral("antes-de-actualizar-esquema-1-*.db")});
        QCOMPARE(copias.size(), 1);
        // The copy is the database as it was: version 1 exactly.
        QCOMPARE(copia::verifica(QDir(qv::carpetaCopias()).filePath(copias[0])), 1);
        QCOMPARE(copia::verifica(base), kVersionEsquema);
    }
};

QV_TEST_MAIN(TestEsquema)
#include "test_esquema.moc"
