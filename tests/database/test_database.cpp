/*
 * Runs the database layer against a real data source: the schema, table objects that append and
 * edit, query objects that filter, look up and follow a master, and the grid model on top of them.
 * Small helpers store settlements, employees and the links between them through TableObject, and
 * countRows reads back what was really stored. Changes made through a TableObject wait in the
 * object until ApplyUpdates, while the grid model writes without that call. Each test makes its
 * own data source first, so ids and counts start afresh and the tests do not depend on one
 * another.
 */
#include "database/QueryModel.h"
#include "database/QueryObject.h"
#include "database/Schema.h"
#include "database/Statements.h"
#include "database/TableObject.h"
#include "platform/Errors.h"
#include "platform/RegImport.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestMain.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace qv::db;

namespace {

// Midnight, since the settlement's date has to read back as exactly this value and show as
// 10/06/2012 in a list.
const QDateTime kDue(QDate(2012, 6, 10), QTime(0, 0));

// The twenty values the settlement entry window appends, in column order.
QVariantList settlement(const QString& periodo, const QString& numero = QStringLiteral("00000042"),
                        const QString& cuota = QStringLiteral("9,07"), const QString& lugar = QStringLiteral("CABA"))
{
    // AppendRecord takes values by position, so the order here must follow the table's columns.
    // The empty first value leaves the id to the data source, and the empty amounts are stored as
    // null. Amounts are written with a decimal comma, as a clerk types them.
    return {QString(),
            periodo,
            cuota,
            QStringLiteral("8"),
            QStringLiteral("1234,5"),
            QStringLiteral("907"),
            QStringLiteral("3"),
            lugar,
            kDue,
            QStringLiteral("1250,5"),
            QString(),
            QString(),
            QString(),
            QString(),
            QString(),
            QStringLiteral("1251,75"),
            QStringLiteral("302120120400010000004200000000907201206105"),
            numero,
            QStringLiteral("0001"),
            QStringLiteral("907")};
}

// Asks the data source directly instead of a table object, so a test sees the rows really stored
// and not those an object still holds in memory.
int countRows(const QString& table)
{
    QSqlQuery q(dataSource());
    q.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table));
    q.next();
    return q.value(0).toInt();
}

// Without a number, each row gets one of its own: stored new slip numbers never repeat.
qint64 addSettlement(const QString& periodo, const QString& numero = QString())
{
    // Static, so the numbering goes on through the whole run: 00000100, then 00000101, padded to
    // eight digits. Starting at 100 keeps these clear of the low numbers that tests pass
    // themselves.
    static int siguiente = 100;
    TableObject t(QStringLiteral("liquidaciones"));
    t.Open();
    t.AppendRecord(settlement(periodo, numero.isEmpty() ? QStringLiteral("%1").arg(siguiente++, 8, 10, QLatin1Char('0'))
                                                        : numero));
    t.ApplyUpdates();
    // After ApplyUpdates the object stands on the row just added, so this is the id the data
    // source gave it.
    return t.FieldByName(QStringLiteral("id")).AsInteger();
}

void addEmployee(const QString& nombre, const QString& dni)
{
    TableObject t(QStringLiteral("Empleados"));
    t.Open();
    t.AppendRecord({QString(), nombre, dni});
    t.ApplyUpdates();
}

// Stores the pair without checking that the employee exists; detailFollowsTheMaster depends on
// that when it links employee 99.
void link(qint64 liquidacion, int empleado)
{
    TableObject t(QStringLiteral("liquidacionesEmp"));
    t.Open();
    t.AppendRecord({QString(), QString::number(liquidacion), empleado});
    t.ApplyUpdates();
}

} // namespace

// Qt Test runs the function ending in _data first and then the test once for each row it made. The
// tests follow one pattern: fetch the engine, skip if this run is for another one, then make a new
// data source before any object is opened.
class TestDatabase : public QObject
{
    Q_OBJECT
private slots:
    void schemaHoldsColumnsInBindingOrder_data() { qvtest::addEngineRows(); }
    void schemaHoldsColumnsInBindingOrder()
    {
        QFETCH(Engine, engine);
        QV_SKIP_UNLESS_ENGINE(engine);
        qvtest::makeDataSource(engine, QStringLiteral("3021"));
        // Positions matter as much as names, because appended values are bound by position: a
        // column added or moved in the database alone fails here. Names are compared in lower case
        // since PostgreSQL folds unquoted names.
        for (const TableDef& t : allTables()) {
            QSqlQuery q(dataSource());
            QVERIFY(q.exec(QStringLiteral("SELECT * FROM %1").arg(t.name)));
            const QSqlRecord rec = q.record();
            QCOMPARE(rec.count(), t.columns.size());
            for (int i = 0; i < rec.count(); ++i)
                QCOMPARE(rec.fieldName(i).toLower(), t.columns[i].name.toLower());
        }
        // The second argument of makeDataSource put this one employer row in place. Tests that
        // leave the argument out start with an empty Empresa table.
        QueryObject empresa(statements::employer());
        empresa.Open();
        QCOMPARE(empresa.RecordCount(), 1);
        QCOMPARE(empresa.FieldByName(QStringLiteral("CONVENIO")).AsString(), QStringLiteral("3021"));
    }

    // A database made before the indexes of today gets them when prepared again, rows kept; repeated slip numbers
    // keep the guard out and are reported, the other index still comes.
    void preparingAnOlderDatabaseAddsItsIndexes_data()
    {
        QTest::addColumn<Engine>("engine");
        QTest::addColumn<bool>("repeated");
        // The engine of this run gives two rows: one where the old data can take the unique index,
        // and one where two settlements share number 00000007 and it cannot.
        const Engine e = qvtest::testEngine();
        QTest::addRow("%s", qvtest::engineName(e)) << e << false;
        QTest::addRow("%s repeated numbers", qvtest::engineName(e)) << e << true;
    }
    void preparingAnOlderDatabaseAddsItsIndexes()
    {
        QFETCH(Engine, engine);
        QFETCH(bool, repeated);
        QV_SKIP_UNLESS_ENGINE(engine);
        qvtest::makeDataSource(engine);
        // Reads the engine's own catalogue again at each call, so it shows the indexes as they are
        // at that moment. Lower case makes the names comparable across engines.
        const auto indexes = [engine] {
            QSqlQuery q(dataSource());
            q.exec(engine == Engine::SQLite ? QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'")
                                            : QStringLiteral("SELECT indexname FROM pg_indexes"));
            QStringList out;
            while (q.next())
                out << q.value(0).toString().toLower();
            return out;
        };
        QSqlQuery q(dataSource());
        if (engine == Engine::SQLite) {
            // A database from before the name index: its rows must be found through the index once it is made.
            for (const char* trigger : {"alta", "baja", "cambio"})
                QVERIFY(q.exec(QStringLiteral("DROP TRIGGER empleados_texto_%1").arg(QLatin1String(trigger))));
            QVERIFY(q.exec(QStringLiteral("DROP TABLE empleados_texto")));
        }
        QVERIFY(q.exec(QStringLiteral("DROP INDEX empleados_nombre")));
        if (engine == Engine::PostgreSQL)
            QVERIFY(q.exec(QStringLiteral("DROP INDEX empleados_nombre_trigramas")));
        // With this index in place the second 00000007 below would be refused on insert, and the
        // repeated case could not be set up.
        QVERIFY(q.exec(QStringLiteral("DROP INDEX liquidaciones_numero_unico")));
        // Made before the schema recorded its version.
        QVERIFY(q.exec(engine == Engine::SQLite ? QStringLiteral("PRAGMA user_version = 0")
                                                : QStringLiteral("DROP TABLE quelvora_version")));
        // These rows go in while the indexes are missing, so preparing the database has to cover
        // rows that are already there.
        addEmployee(QStringLiteral("PEREZ, ANA"), QStringLiteral("1"));
        addSettlement(QStringLiteral("2012-04"), QStringLiteral("00000007"));
        if (repeated)
            addSettlement(QStringLiteral("2012-05"), QStringLiteral("00000007"));
        // Both endings are checked. Without repeats the call must return; with repeats it must
        // throw and name the number, and the check after the call fails the test if it returned
        // instead.
        try {
            prepareDatabase(dataSource(), QString());
            QVERIFY(!repeated);
        } catch (const qv::DatabaseError& e) {
            QVERIFY2(repeated && e.message().contains(QLatin1String("00000007")), qPrintable(e.message()));
        }
        // Expected in both cases: the error about repeated numbers must not keep the name indexes
        // from being made.
        QVERIFY(indexes().contains(QStringLiteral("empleados_nombre")));
        if (engine == Engine::PostgreSQL)
            QVERIFY(indexes().contains(QStringLiteral("empleados_nombre_trigramas")));
        QCOMPARE(indexes().contains(QStringLiteral("liquidaciones_numero_unico")), !repeated);
        QCOMPARE(countRows(QStringLiteral("Empleados")), 1);
        QCOMPARE(countRows(QStringLiteral("liquidaciones")), repeated ? 2 : 1);
        // Added after the preparation, so the filters below need both an old row and a new one.
        // The text "pere" fits only PEREZ, while "per" fits PEREZ and PERALTA, which gives the
        // counts 1 and 2.
        addEmployee(QStringLiteral("PERALTA, JUAN"), QStringLiteral("2"));
        QueryObject employees(statements::employees(), QStringLiteral("id"));
        employees.Open();
        employees.setFilter(QStringLiteral("Nombre"), QStringLiteral("pere"));
        QCOMPARE(employees.RecordCount(), 1);
        employees.setFilter(QStringLiteral("Nombre"), QStringLiteral("per"));
        QCOMPARE(employees.RecordCount(), 2);
    }

    void appendedSettlementReadsBack_data() { qvtest::addEngineRows(); }
    void appendedSettlementReadsBack()
    {
        QFETCH(Engine, engine);
        QV_SKIP_UNLESS_ENGINE(engine);
        qvtest::makeDataSource(engine);
        TableObject t(QStringLiteral("liquidaciones"));
        t.Open();
        QVERIFY(t.Eof());
        QCOMPARE(t.FieldByName(QStringLiteral("id")).AsInteger(), 0); // no row: zero and empty text
        QCOMPARE(t.FieldByName(QStringLiteral("Periodo")).AsString(), QString());
        // Sixty letters go into lugar to show that a text too long for the column is cut to its
        // first 50 and the row still stored.
        t.AppendRecord(settlement(QStringLiteral("2012-04"), QStringLiteral("00000042"), QStringLiteral("9,07"),
                                  QString(60, QLatin1Char('L'))));
        t.ApplyUpdates();
        QVERIFY(t.FieldByName(QStringLiteral("id")).AsInteger() > 0); // empty first value: numbered by the data source
        // AsString gives an amount with a decimal comma, no thousands points and no added zeros:
        // 1234,5 stays 1234,5. That is the form AppendRecord accepts, so a value read this way can
        // be written again.
        QCOMPARE(t.FieldByName(QStringLiteral("cuota")).AsString(), QStringLiteral("9,07"));
        QCOMPARE(t.FieldByName(QStringLiteral("OTROS")).AsString(), QStringLiteral("8"));
        QCOMPARE(t.FieldByName(QStringLiteral("Otros2")).AsString(), QStringLiteral("1234,5"));
        QCOMPARE(t.FieldByName(QStringLiteral("totalempleados")).AsInteger(), 3);
        QCOMPARE(t.FieldByName(QStringLiteral("lugar")).AsString(), QString(50, QLatin1Char('L')));
        QCOMPARE(t.FieldByName(QStringLiteral("fecha")).AsDateTime(), kDue);
        QVERIFY(t.FieldByName(QStringLiteral("chequemonto")).IsNull());
        // The number is kept as text, so its leading zeros survive; AsInteger reads the same field
        // as 42.
        QCOMPARE(t.FieldByName(QStringLiteral("numero")).AsString(), QStringLiteral("00000042"));
        QCOMPARE(t.FieldByName(QStringLiteral("numero")).AsInteger(), 42);
        // An unknown column name throws, unlike a missing row, which reads as zero or empty text.
        QVERIFY_THROWS_EXCEPTION(qv::DatabaseError, t.FieldByName(QStringLiteral("nocolumn")));

        QueryObject list(statements::settlements(), QStringLiteral("id"));
        list.Open();
        QCOMPARE(list.FieldCount(), 19);
        // Columns count from 0, so 17 is the eighteenth of the 19. Its value joins the
        // settlement's "0001" and its number "00000042" into 000100000042.
        QCOMPARE(list.columnDef(17).name, QStringLiteral("Expr1017"));
        QCOMPARE(list.FieldByName(QStringLiteral("Expr1017")).AsString(), QStringLiteral("000100000042"));
        // DisplayText is the form for the screen: 1251,75 gets its thousands point and becomes
        // 1.251,75, and the date loses its time.
        QCOMPARE(list.FieldByName(QStringLiteral("totales")).DisplayText(), QStringLiteral("1.251,75"));
        QCOMPARE(list.FieldByName(QStringLiteral("Cuota")).DisplayText(), QStringLiteral("9,07"));
        QCOMPARE(list.FieldByName(QStringLiteral("fecha")).DisplayText(), QStringLiteral("10/06/2012"));
    }

    void lastReachesTheNewRowAfterReopening_data() { qvtest::addEngineRows(); }
    void lastReachesTheNewRowAfterReopening()
    {
        QFETCH(Engine, engine);
        QV_SKIP_UNLESS_ENGINE(engine);
        qvtest::makeDataSource(engine);
        // Settlements of later periods first: the statement's own order is by period, Last goes by id.
        addSettlement(QStringLiteral("2013-01"));
        addSettlement(QStringLiteral("2012-12"));
        TableObject t(QStringLiteral("liquidaciones"));
        QueryObject list(statements::settlements(), QStringLiteral("id"));
        t.Open();
        list.Open();
        // The newest row has the earliest period, so an order by period would put 2013-01 last.
        // Only an order by id makes Last land on this one.
        t.AppendRecord(settlement(QStringLiteral("2012-01"), QStringLiteral("00000003")));
        t.ApplyUpdates();
        const int newId = t.FieldByName(QStringLiteral("id")).AsInteger();
        t.Close();
        t.Open();
        t.Last();
        QCOMPARE(t.FieldByName(QStringLiteral("id")).AsInteger(), newId);
        QCOMPARE(t.FieldByName(QStringLiteral("periodo")).AsString(), QStringLiteral("2012-01"));
        // The query object must agree with the table object, although its statement sorts by
        // period: the key "id" given to its constructor decides the order.
        list.Close();
        list.Open();
        list.Last();
        QCOMPARE(list.FieldByName(QStringLiteral("id")).AsInteger(), newId);
        QCOMPARE(list.RecordCount(), 3);
        // a walk visits every row once, in id order, and ends with Eof
        QList<int> ids;
        // The loop starts with First because the object still stands on the last row after the
        // checks above.
        for (t.First(); !t.Eof(); t.Next())
            ids << t.FieldByName(QStringLiteral("id")).AsInteger();
        QCOMPARE(ids.size(), 3);
        QVERIFY(std::is_sorted(ids.begin(), ids.end()));
        QCOMPARE(ids.last(), newId);
    }

    void valuesAColumnCannotTakeAddNoRow_data()
    {
        QTest::addColumn<Engine>("engine");
        QTest::addColumn<QString>("cuota");
        QTest::addColumn<bool>("added");
        {
            const Engine e = qvtest::testEngine();
            const char* n = qvtest::engineName(e);
            // Empty text is a valid amount and is stored as null. A point is refused in any place:
            // 9.07 could be read as nine or as nine hundred and seven, and 1.250,00 is a form for
            // display only.
            QTest::addRow("%s empty amount", n) << e << "" << true;
            QTest::addRow("%s point decimal", n) << e << "9.07" << false;
            QTest::addRow("%s thousands point", n) << e << "1.250,00" << false;
        }
    }
    void valuesAColumnCannotTakeAddNoRow()
    {
        QFETCH(Engine, engine);
        QFETCH(QString, cuota);
        QFETCH(bool, added);
        QV_SKIP_UNLESS_ENGINE(engine);
        qvtest::makeDataSource(engine);
        TableObject t(QStringLiteral("liquidaciones"));
        t.Open();
        if (added) {
            t.AppendRecord(settlement(QStringLiteral("2012-04"), QStringLiteral("00000001"), cuota));
            t.ApplyUpdates();
            QVERIFY(t.FieldByName(QStringLiteral("Cuota")).IsNull());
            QCOMPARE(t.FieldByName(QStringLiteral("Cuota")).AsString(), QString());
            QCOMPARE(countRows(QStringLiteral("liquidaciones")), 1);
        } else {
            // The conversion happens in AppendRecord, before anything is queued. The ApplyUpdates
            // that follows therefore has nothing to write, and the table stays empty.
            QVERIFY_THROWS_EXCEPTION(
                qv::ConversionError,
                t.AppendRecord(settlement(QStringLiteral("2012-04"), QStringLiteral("00000001"), cuota)));
            QVERIFY(!t.HasPendingChanges());
            t.ApplyUpdates();
            QCOMPARE(countRows(QStringLiteral("liquidaciones")), 0);
            QVERIFY(t.Eof());
        }
    }

    void failedWriteLeavesNothingPending_data() { qvtest::addEngineRows(); }
    void failedWriteLeavesNothingPending()
    {
        QFETCH(Engine, engine);
        QV_SKIP_UNLESS_ENGINE(engine);
        qvtest::makeDataSource(engine);
        QSqlQuery q(dataSource());
        QVERIFY(q.exec(QStringLiteral("CREATE UNIQUE INDEX empleados_dni ON Empleados (Dni)"))); // makes it refuse
        TableObject t(QStringLiteral("Empleados"));
        t.Open();
        t.AppendRecord({QString(), QStringLiteral("PEREZ, ANA"), QStringLiteral("1")});
        t.ApplyUpdates();
        // Repeats document 1, so the new unique index refuses it. Appending still works; the
        // refusal comes only when ApplyUpdates sends the row.
        t.AppendRecord({QString(), QStringLiteral("GOMEZ, LUIS"), QStringLiteral("1")});
        try {
            t.ApplyUpdates();
            QFAIL("the repeated document was stored");
        } catch (const qv::DatabaseError& e) {
            QVERIFY2(e.message().startsWith(QLatin1String("NO SE PUDO GUARDAR EN LA TABLA Empleados: ")),
                     qPrintable(e.message()));
        }
        // A failed write gives up its row. If it stayed queued, the next ApplyUpdates would meet
        // the same refusal and DIAZ, EVA could not be stored either.
        QVERIFY(!t.HasPendingChanges());
        t.AppendRecord({QString(), QStringLiteral("DIAZ, EVA"), QStringLiteral("2")});
        t.ApplyUpdates(); // the refused row is not tried again
        // Two rows, PEREZ and DIAZ: the refused GOMEZ is not among them.
        QCOMPARE(countRows(QStringLiteral("Empleados")), 2);
        QCOMPARE(t.FieldByName(QStringLiteral("nombre")).AsString(), QStringLiteral("DIAZ, EVA"));
    }

    void editWritesTheCurrentRowOrANewOne_data() { qvtest::addEngineRows(); }
    void editWritesTheCurrentRowOrANewOne()
    {
        QFETCH(Engine, engine);
        QV_SKIP_UNLESS_ENGINE(engine);
        qvtest::makeDataSource(engine);
        // Opened with a chosen list of columns. The table does have a convenio column, but it is
        // not in the list, so asking for it throws just as an unknown name would.
        TableObject company(QStringLiteral("Empresa"),
                            {QStringLiteral("id"), QStringLiteral("RazonSocial"), QStringLiteral("Pais"),
                             QStringLiteral("Provincia"), QStringLiteral("Ciudad"), QStringLiteral("Calle"),
                             QStringLiteral("Altura"), QStringLiteral("Telefono"), QStringLiteral("Estabelcimiento")});
        company.Open();
        QVERIFY_THROWS_EXCEPTION(qv::DatabaseError, company.FieldByName(QStringLiteral("convenio")));
        // A field can be set only after Edit or on a new row; without that the call throws and no
        // change is noted.
        QVERIFY_THROWS_EXCEPTION(qv::DatabaseError,
                                 company.FieldByName(QStringLiteral("RazonSocial")).setAsString(QStringLiteral("X")));
        company.Edit(); // empty table: a new row
        company.FieldByName(QStringLiteral("razonsocial")).setAsString(QStringLiteral("ACME SA"));
        company.ApplyUpdates();
        QCOMPARE(countRows(QStringLiteral("Empresa")), 1);

        // The same call as before now finds a row and changes it in place, so the count stays at
        // 1.
        company.Edit(); // now the row itself
        company.FieldByName(QStringLiteral("Telefono")).setAsString(QStringLiteral("4444-5555"));
        company.ApplyUpdates();
        QCOMPARE(countRows(QStringLiteral("Empresa")), 1);
        // A second object reads the values from the database and not from the memory of the first.
        // The name from the first edit must survive the second, which set only the telephone.
        TableObject other(QStringLiteral("Empresa"));
        other.Open();
        QCOMPARE(other.FieldByName(QStringLiteral("RAZONSOCIAL")).AsString(), QStringLiteral("ACME SA"));
        QCOMPARE(other.FieldByName(QStringLiteral("telefono")).AsString(), QStringLiteral("4444-5555"));
    }

    void objectsSeeOthersRowsAfterRefresh_data() { qvtest::addEngineRows(); }
    void objectsSeeOthersRowsAfterRefresh()
    {
        QFETCH(Engine, engine);
        QV_SKIP_UNLESS_ENGINE(engine);
        qvtest::makeDataSource(engine);
        addEmployee(QStringLiteral("A"), QStringLiteral("1"));
        addEmployee(QStringLiteral("B"), QStringLiteral("2"));
        TableObject t(QStringLiteral("Empleados"));
        t.Open();
        t.Next();
        QCOMPARE(t.FieldByName(QStringLiteral("Nombre")).AsString(), QStringLiteral("B"));
        // Stored through another object. The rows of t are those read when it was opened, so Last
        // still stops at B and the count stays 2 until Refresh.
        addEmployee(QStringLiteral("C"), QStringLiteral("3"));
        t.Last();
        QCOMPARE(t.FieldByName(QStringLiteral("Nombre")).AsString(), QStringLiteral("B"));
        QCOMPARE(t.RecordCount(), 2);
        t.First();
        t.Next();
        t.Refresh(); // same row, and the new one beyond it
        QCOMPARE(t.FieldByName(QStringLiteral("Nombre")).AsString(), QStringLiteral("B"));
        QCOMPARE(t.RecordCount(), 3);
        t.Next();
        QCOMPARE(t.FieldByName(QStringLiteral("Nombre")).AsString(), QStringLiteral("C"));
        QVERIFY(!t.Eof());
        // Moving past the last row sets Eof but leaves the fields on that row, so they still read
        // C. Callers must test Eof to know that a walk is over.
        t.Next();
        QVERIFY(t.Eof());
        QCOMPARE(t.FieldByName(QStringLiteral("Nombre")).AsString(), QStringLiteral("C"));
    }

    // Look-ups and first windows keep their statements prepared between runs; kept, they hold no lock, so another
    // workstation still writes meanwhile.
    void keptStatementsLeaveOthersFreeToWrite_data() { qvtest::addEngineRows(); }
    void keptStatementsLeaveOthersFreeToWrite()
    {
        QFETCH(Engine, engine);
        QV_SKIP_UNLESS_ENGINE(engine);
        qvtest::makeDataSource(engine);
        // Forty rows against a first window of twenty, so the kept statement has not reached the
        // end of its rows when it is set aside.
        for (int i = 0; i < 40; ++i)
            addEmployee(QStringLiteral("E%1").arg(i), QString::number(i));
        TableObject t(QStringLiteral("Empleados"));
        t.Open();
        QVERIFY(t.LocateExact(QStringLiteral("Nombre"), QStringLiteral("E33")));
        QueryObject lista(QStringLiteral("SELECT Nombre AS \"Nombre\", id AS \"id\" FROM Empleados"));
        lista.setFirstWindow(20);
        lista.Open();
        lista.Close();
        lista.Open(); // the kept first window, run again
        {
            // A connection with its own name acts as the other workstation. Going through
            // dataSource() would prove nothing, because a connection is not blocked by its own
            // locks.
            QSqlDatabase otra = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("otro-puesto"));
            otra.setDatabaseName(qv::db::kDataSourceName);
            QVERIFY2(otra.open(), qPrintable(otra.lastError().text()));
            QVERIFY(otra.transaction());
            QSqlQuery q(otra);
            QVERIFY2(q.exec(QStringLiteral("INSERT INTO Empleados (Nombre, Dni) VALUES ('OTRO', '99')")),
                     qPrintable(q.lastError().text()));
            // The commit is checked as well as the insert: on SQLite an unfinished read elsewhere
            // can let the insert through and still block the commit.
            QVERIFY2(otra.commit(), qPrintable(otra.lastError().text()));
            otra.close();
        }
        // Qt requires that no QSqlDatabase or QSqlQuery of a connection is left when it is
        // removed; the block above ends their lives first.
        QSqlDatabase::removeDatabase(QStringLiteral("otro-puesto"));
        QCOMPARE(countRows(QStringLiteral("Empleados")), 41);
        // The look-up statement kept since E33 is used again, after the other connection changed
        // the table.
        QVERIFY(t.LocateExact(QStringLiteral("Nombre"), QStringLiteral("E34")));
    }

    void locateMatchesTheWalk_data() { qvtest::addEngineRows(); }
    void locateMatchesTheWalk()
    {
        QFETCH(Engine, engine);
        QV_SKIP_UNLESS_ENGINE(engine);
        qvtest::makeDataSource(engine);
        // Periods that differ by a zero or a trailing space, and one stored twice: a look-up that
        // trims or normalises text, or stops at the second match, would land on a different row
        // from the walk.
        addSettlement(QStringLiteral("2012-4"), QStringLiteral("00000001"));
        addSettlement(QStringLiteral("2012-04 "), QStringLiteral("00000002"));
        addSettlement(QStringLiteral("2012-04"), QStringLiteral("00000017"));
        addSettlement(QStringLiteral("2012-04"), QStringLiteral("00000018"));
        const qint64 last = addSettlement(QStringLiteral("2012-05"), QStringLiteral("00000005"));
        TableObject t(QStringLiteral("liquidaciones"));
        t.Open();
        // Returns the number of the first match in id order. Without a match the walk ends on the
        // last row, and the result is minus that row's id, so the sign tells the two endings
        // apart.
        auto walk = [&t](const QString& periodo) {
            for (t.First(); !t.Eof(); t.Next()) {
                if (t.FieldByName(QStringLiteral("Periodo")).AsString() == periodo)
                    return t.FieldByName(QStringLiteral("numero")).AsInteger();
            }
            return -t.FieldByName(QStringLiteral("id")).AsInteger();
        };
        for (const QString& p : {QStringLiteral("2012-04"), QStringLiteral("2012-4"), QStringLiteral("2012-06"),
                                 QStringLiteral("2012-04 ")}) {
            const int walked = walk(p);
            // LocateExact must leave the object just as the walk does: on the first match, or at
            // Eof on the last row when nothing matches.
            const bool found = t.LocateExact(QStringLiteral("periodo"), p);
            const int located = found ? t.FieldByName(QStringLiteral("numero")).AsInteger()
                                      : -t.FieldByName(QStringLiteral("id")).AsInteger();
            QCOMPARE(located, walked);
            QCOMPARE(t.Eof(), !found);
        }
        // Fixes two results of the walk itself, so that walk and look-up cannot agree on a wrong
        // answer. Of the two rows for 2012-04, number 17 was stored before 18.
        QCOMPARE(walk(QStringLiteral("2012-04")), 17);
        QCOMPARE(walk(QStringLiteral("1999-01")), -int(last));
    }

    // The typed text travels as a bound parameter: letters beyond ASCII and a text filling the column must match.
    void locateFindsTypedNames_data()
    {
        QTest::addColumn<Engine>("engine");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("dni"); // empty: not found
        const Engine e = qvtest::testEngine();
        QTest::newRow("accents") << e << QStringLiteral("MUÑOZ, JOSÉ") << QStringLiteral("1");
        // Unlike the filter, LocateExact tells capitals from small letters and compares the whole
        // value, so "PEREZ" alone does not find "PEREZ, ANA".
        QTest::newRow("other case") << e << QStringLiteral("Muñoz, José") << QString();
        // 199 letters A and one Ñ make 200 characters but 201 bytes in UTF-8, so a parameter
        // measured in bytes would be cut or refused.
        QTest::newRow("full width") << e << QString(199, QLatin1Char('A')) + QStringLiteral("Ñ") << QStringLiteral("2");
        QTest::newRow("plain") << e << QStringLiteral("PEREZ, ANA") << QStringLiteral("3");
        QTest::newRow("part of a name") << e << QStringLiteral("PEREZ") << QString();
    }
    void locateFindsTypedNames()
    {
        QFETCH(Engine, engine);
        QFETCH(QString, typed);
        QFETCH(QString, dni);
        QV_SKIP_UNLESS_ENGINE(engine);
        qvtest::makeDataSource(engine);
        addEmployee(QStringLiteral("MUÑOZ, JOSÉ"), QStringLiteral("1"));
        addEmployee(QString(199, QLatin1Char('A')) + QStringLiteral("Ñ"), QStringLiteral("2"));
        addEmployee(QStringLiteral("PEREZ, ANA"), QStringLiteral("3"));
        TableObject t(QStringLiteral("Empleados"));
        t.Open();
        QCOMPARE(t.LocateExact(QStringLiteral("Nombre"), typed), !dni.isEmpty());
        // When nothing is found the object rests on its last row, here PEREZ, ANA with document 3,
        // so that row is expected for the empty cases.
        QCOMPARE(t.FieldByName(QStringLiteral("Dni")).AsString(), dni.isEmpty() ? QStringLiteral("3") : dni);
        QCOMPARE(t.FieldByName(QStringLiteral("Nombre")).AsString(),
                 dni.isEmpty() ? QStringLiteral("PEREZ, ANA") : typed);
    }

    void filterKeepsRowsContainingTheText_data()
    {
        QTest::addColumn<Engine>("engine");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("kept");
        // Must hold the same names in the same order as the rows the test stores, since the kept
        // names are compared as a list.
        const QStringList all{QStringLiteral("O'NEIL, ANA"), QStringLiteral("DIAZ \"TITO\", LUIS"),
                              QStringLiteral("100% PEREZ"), QStringLiteral("GOMEZ, EVA")};
        {
            const Engine e = qvtest::testEngine();
            const char* n = qvtest::engineName(e);
            QTest::addRow("%s single quote", n) << e << "'" << QStringList{all[0]};
            QTest::addRow("%s double quote", n) << e << "\"" << QStringList{all[1]};
            // In a LIKE pattern a bare percent sign matches anything and would keep all four rows;
            // taken as plain text it keeps just "100% PEREZ".
            QTest::addRow("%s percent", n) << e << "%" << QStringList{all[2]};
            // Put unquoted into the statement, this text would make the condition true for every
            // row. Treated as text to search for, it is found in no name.
            QTest::addRow("%s sql-looking text", n) << e << "' OR '1'='1" << QStringList{};
            QTest::addRow("%s letter case ignored", n) << e << "gomez" << QStringList{all[3]};
            QTest::addRow("%s empty", n) << e << "" << all;
        }
    }
    void filterKeepsRowsContainingTheText()
    {
        QFETCH(Engine, engine);
        QFETCH(QString, typed);
        QFETCH(QStringList, kept);
        QV_SKIP_UNLESS_ENGINE(engine);
        qvtest::makeDataSource(engine);
        for (const QString& n : {QStringLiteral("O'NEIL, ANA"), QStringLiteral("DIAZ \"TITO\", LUIS"),
                                 QStringLiteral("100% PEREZ"), QStringLiteral("GOMEZ, EVA")})
            addEmployee(n, QStringLiteral("1"));
        QueryObject q(statements::employees());
        q.Open();
        // Starts from the last row, so that the filter is set while the object stands on a row
        // that it may drop.
        q.Last();
        q.setFilter(QStringLiteral("Nombre"), typed);
        QStringList names;
        for (q.First(); !q.Eof(); q.Next())
            names << q.FieldByName(QStringLiteral("nombre")).AsString();
        QCOMPARE(names, kept);
        // Clearing the filter brings back all four rows and puts the object on the first, wherever
        // the walk above ended.
        q.clearFilter();
        QCOMPARE(q.RecordCount(), 4);
        QCOMPARE(q.FieldByName(QStringLiteral("Nombre")).AsString(), QStringLiteral("O'NEIL, ANA"));
    }

    void detailFollowsTheMaster_data() { qvtest::addEngineRows(); }
    void detailFollowsTheMaster()
    {
        QFETCH(Engine, engine);
        QV_SKIP_UNLESS_ENGINE(engine);
        qvtest::makeDataSource(engine);
        addEmployee(QStringLiteral("PEREZ, ANA"), QStringLiteral("10"));
        addEmployee(QStringLiteral("GOMEZ, LUIS"), QStringLiteral("20"));
        const qint64 a = addSettlement(QStringLiteral("2012-05"));
        const qint64 b = addSettlement(QStringLiteral("2012-04"));
        const qint64 c = addSettlement(QStringLiteral("2012-06"));
        // In the new table the employees have ids 1 and 2, in the order they were added.
        // Settlement b gets no link on purpose.
        link(a, 1);
        link(a, 2);
        link(c, 2);
        link(c, 99); // employee that does not exist: drops out
        QueryObject list(statements::settlements(), QStringLiteral("id"));
        QueryObject detail(statements::links(), QStringLiteral("liquidacion"));
        // From here the detail shows only rows whose liquidacion equals the id of the master's
        // current row. The list is declared before the detail and so is destroyed after it, which
        // keeps the pointer valid for the detail's whole life.
        detail.setMaster(&list, QStringLiteral("id"), QStringLiteral("liquidacion"));
        list.Open();
        detail.Open();
        // Walks the detail from its first row. A row whose settlement reads as 0 adds a "?", which
        // makes the comparison fail even when the names are right.
        auto names = [&detail] {
            QStringList out;
            for (detail.First(); !detail.Eof(); detail.Next()) {
                out << detail.FieldByName(QStringLiteral("nombre")).AsString();
                if (detail.FieldByName(QStringLiteral("LIQUIDACION")).AsInteger() == 0)
                    out << QStringLiteral("?");
            }
            return out;
        };
        QCOMPARE(list.FieldByName(QStringLiteral("id")).AsInteger(), int(a)); // sorted by id on the client
        QCOMPARE(names(), (QStringList{QStringLiteral("PEREZ, ANA"), QStringLiteral("GOMEZ, LUIS")}));
        // By id the order is a, b, c; by period it would be b, a, c. The next row is therefore b,
        // the one without links.
        list.Next();
        QCOMPARE(list.FieldByName(QStringLiteral("id")).AsInteger(), int(b));
        QCOMPARE(names(), QStringList{}); // a settlement without links
        QVERIFY(detail.Eof());
        list.Last();
        // Settlement c has two links, but the one to employee 99 finds no name, so one row is
        // left.
        QCOMPARE(names(), QStringList{QStringLiteral("GOMEZ, LUIS")});
        QCOMPARE(detail.FieldByName(QStringLiteral("dni")).AsString(), QStringLiteral("20"));
        // The filter leaves only b and so moves the master. The detail must follow a filter as it
        // follows Next and Last, with no call of its own.
        list.setFilter(QStringLiteral("Periodo"), QStringLiteral("2012-04"));
        QCOMPARE(names(), QStringList{});
        // Without the filter the master is back on its first row, a, which has two employees.
        list.clearFilter();
        QCOMPARE(names().size(), 2);
    }

    void gridShowsAndWritesAtOnce_data() { qvtest::addEngineRows(); }
    void gridShowsAndWritesAtOnce()
    {
        QFETCH(Engine, engine);
        QV_SKIP_UNLESS_ENGINE(engine);
        qvtest::makeDataSource(engine);
        addSettlement(QStringLiteral("2012-04"));
        QueryObject list(statements::settlements(), QStringLiteral("id"));
        list.Open();
        QueryModel model(&list);
        model.setColumns({{QStringLiteral("Periodo"), QStringLiteral("Período"), 60},
                          {QStringLiteral("totales"), QStringLiteral("Total"), 80},
                          {QStringLiteral("fecha"), QStringLiteral("Vence"), 80}});
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Total"));
        // The same cell has two forms: the display text with a thousands point, and the edit text
        // without it, which can be written back as an amount.
        QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("1.251,75"));
        QCOMPARE(model.index(0, 1).data(Qt::EditRole).toString(), QStringLiteral("1251,75"));
        QCOMPARE(model.index(0, 2).data().toString(), QStringLiteral("10/06/2012"));
        // This list names no table to update, and its cells are read-only. The employees object
        // below names one with setUpdateTable, and its grid accepts changes.
        QVERIFY(!(model.flags(model.index(0, 1)) & Qt::ItemIsEditable));

        addEmployee(QStringLiteral("PEREZ, ANA"), QStringLiteral("10"));
        QueryObject employees(statements::employees());
        employees.setUpdateTable(QStringLiteral("Empleados"));
        employees.Open();
        // No columns are chosen here, so the grid uses those of the statement: 0 is Nombre and 1
        // is Dni.
        QueryModel grid(&employees);
        // Each change reaches the table without a call to ApplyUpdates, which is why the counts
        // and the separate check object can be read straight afterwards.
        QVERIFY(grid.setData(grid.index(0, 1), QStringLiteral("30111222")));
        QVERIFY(grid.insertRows(1, 1));
        QVERIFY(grid.setData(grid.index(1, 0), QStringLiteral("NUEVO, UNO")));
        QCOMPARE(countRows(QStringLiteral("Empleados")), 2);
        // A new object reads the stored rows, since the grid's own data would show the changes
        // even if they had not been written.
        TableObject check(QStringLiteral("Empleados"));
        check.Open();
        QCOMPARE(check.FieldByName(QStringLiteral("Dni")).AsString(), QStringLiteral("30111222"));
        check.Last();
        QCOMPARE(check.FieldByName(QStringLiteral("Nombre")).AsString(), QStringLiteral("NUEVO, UNO"));
        // Removing the row from the grid also deletes it from the table, so both counts go back to
        // 1.
        QVERIFY(grid.removeRows(1, 1));
        QCOMPARE(countRows(QStringLiteral("Empleados")), 1);
        QCOMPARE(grid.rowCount(), 1);
    }
};

QV_TEST_MAIN(TestDatabase)
#include "test_database.moc"
