// Errors by cause: real failures on the engine of this process, read through the ODBC diagnostic, and the places that
// act on the cause (the busy message, the uniqueness retry, a lost connection).
#include "database/DataSource.h"
#include "database/ErrorCause.h"
#include "database/Escritura.h"
#include "database/Fetch.h"
#include "database/RowWriter.h"
#include "database/Schema.h"
#include "platform/Errors.h"
#include "platform/RegImport.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestMain.h"

#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <unistd.h>

using qv::DatabaseError;
using Cause = qv::DatabaseError::Cause;
using qv::db::Engine;

namespace {

// Each value picks a branch of the switch in causeOfARealFailure. Full has a data row on SQLite
// alone, Killed and KilledUsedAgain on PostgreSQL alone, so those branches use one engine's SQL
// without testing for it; a new data row must keep to that split.
enum class Caso { Unique, NotNull, Lock, ReadOnly, Full, Killed, KilledUsedAgain, Syntax };

// With one fixed name there is one second connection at a time: cierraOtra() has to run before
// otra() is called again, as addDatabase() replaces a connection already registered under the
// name.
const QString kOtra = QStringLiteral("causas-otra");

// Logs the statement with the driver's text and hands the result back, because a QVERIFY in here
// would return from the helper alone and let the test go on.
bool ejecuta(QSqlQuery& q, const QString& sql)
{
    const bool ok = q.exec(sql);
    if (!ok)
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    return ok;
}

} // namespace

// addColumn and QFETCH need both enums known as metatypes, and the macro has to stand at global
// scope, so it comes after the anonymous namespace is closed.
Q_DECLARE_METATYPE(Caso)
Q_DECLARE_METATYPE(Cause)

class TestDatabaseCausas : public QObject
{
    Q_OBJECT

    Engine m_engine = Engine::SQLite;
    QString m_base; // the SQLite file or the PostgreSQL database of this run
    QString m_soloLectura;

    // A second connection to the same database, as another station would hold; SQLite waits at most `espera` ms.
    QSqlDatabase otra(const QString& archivo = QString(), int espera = 200)
    {
        // The driver string is built here, apart from qv::db::dataSource(), so the two connections
        // are separate sessions that can block or terminate each other. An empty `archivo` stands
        // for m_base.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), kOtra);
        if (m_engine == Engine::SQLite)
            db.setDatabaseName(QStringLiteral("DRIVER={SQLite3};Database=%1;Timeout=%2")
                                   .arg(archivo.isEmpty() ? m_base : archivo)
                                   .arg(espera));
        else
            db.setDatabaseName(
                QStringLiteral("DRIVER={PostgreSQL Unicode};SERVER=%1;PORT=%2;DATABASE=%3;UID=postgres")
                    .arg(qEnvironmentVariable("QUELVORA_PG_HOST"), qEnvironmentVariable("QUELVORA_PG_PORT"), m_base));
        // Has to be set before open(). Under ODBC 3 behaviour a general error reads HY000, which
        // the SQLite data rows expect, and not the older S1000.
        db.setConnectOptions(QStringLiteral("SQL_ATTR_ODBC_VERSION=SQL_OV_ODBC3"));
        // QVERIFY returns without a value, so it cannot be used in a function that returns a
        // connection; a failed open ends the whole run instead.
        if (!db.open())
            qFatal("second connection: %s", qPrintable(db.lastError().text()));
        return db;
    }

    static void cierraOtra()
    {
        {
            // The inner block destroys this handle before removeDatabase(), which otherwise warns
            // that the connection is still in use. Passing false keeps the lookup from opening the
            // connection, and when none was registered the handle is invalid and both steps do
            // nothing.
            QSqlDatabase db = QSqlDatabase::database(kOtra, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(kOtra);
    }

    // Asks the server which of its processes serves `db`. A failure gives 0, which is no backend's
    // number, so the caller's check fails and no session is cut.
    static int pidDe(const QSqlDatabase& db)
    {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT pg_backend_pid()")) || !q.next())
            return 0;
        return q.value(0).toInt();
    }

    // Runs on the second connection, so otra() must have been called first: a session that
    // terminated itself could not read the answer. True means the signal was sent.
    static bool termina(int pid)
    {
        QSqlQuery q(QSqlDatabase::database(kOtra, false));
        return q.exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)) && q.next() && q.value(0).toBool();
    }

    // A SQLite file nobody may write, root included (for whom the file mode alone is no bar).
    bool haceSoloLectura(const QString& archivo)
    {
        QFile::setPermissions(archivo, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        if (::geteuid() != 0)
            return true;
        // Root ignores the file mode, so the immutable attribute is set as well. A refusal gives a
        // nonzero exit code and a chattr that cannot be started a negative one; both come back as
        // false and the caller skips.
        return QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), archivo}) == 0;
    }

private slots:
    void initTestCase()
    {
        m_engine = qvtest::testEngine();
        QV_SKIP_UNLESS_ENGINE(m_engine);
        m_base = qvtest::makeDataSource(m_engine, QStringLiteral("3021"));
        // The one row 'x' is shared by the tests: the unique case collides with it, and
        // aTerminatedConnectionHeals expects COUNT(*) to be 1. Every insert tried in
        // causeOfARealFailure therefore has to fail and leave nothing behind.
        QSqlQuery q(qv::db::dataSource());
        QVERIFY(ejecuta(q, QStringLiteral("CREATE TABLE causas (v VARCHAR(20) UNIQUE NOT NULL, n INTEGER)")));
        QVERIFY(ejecuta(q, QStringLiteral("INSERT INTO causas (v) VALUES ('x')")));
    }

    // An immutable file cannot be deleted, even by root, so the attribute is lifted at the end.
    // Other users had just the file mode changed and need no chattr.
    void cleanupTestCase()
    {
        if (!m_soloLectura.isEmpty() && ::geteuid() == 0)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_soloLectura});
    }

    // QTest calls this after each data row too, also when a check failed halfway, so no row
    // inherits the second connection of the one before.
    void cleanup()
    {
        cierraOtra();
        if (m_engine == Engine::PostgreSQL) {
            QSqlQuery q(qv::db::dataSource());
            // The setting belongs to the session of the shared connection, which outlives the
            // test. Without the reset, the 300 ms set by the busy test would also limit the lock
            // waits of later tests.
            q.exec(QStringLiteral("SET lock_timeout = 0"));
        }
    }

    // What each engine reports for each failure (SQLSTATE, native code) and the cause read from it.
    void causeOfARealFailure_data()
    {
        QTest::addColumn<Caso>("caso");
        QTest::addColumn<QString>("estado");
        QTest::addColumn<int>("nativo");
        QTest::addColumn<Cause>("causa");
        if (qvtest::testEngine() == Engine::SQLite) {
            // The SQLite driver says HY000 for everything; SQLite's own result code is the native code.
            QTest::newRow("sqlite unique") << Caso::Unique << "HY000" << 19 << Cause::Constraint;
            QTest::newRow("sqlite not null") << Caso::NotNull << "HY000" << 19 << Cause::Constraint;
            QTest::newRow("sqlite write lock held by another connection")
                << Caso::Lock << "HY000" << 5 << Cause::LockTimeout;
            QTest::newRow("sqlite read-only file") << Caso::ReadOnly << "HY000" << 8 << Cause::ReadOnly;
            QTest::newRow("sqlite database full") << Caso::Full << "HY000" << 13 << Cause::DiskFull;
            QTest::newRow("sqlite syntax error") << Caso::Syntax << "HY000" << 1 << Cause::Other;
        } else {
            // The native code is 1 in five of these seven rows, whatever the failure, so on this
            // engine it is the SQLSTATE that tells the causes apart.
            QTest::newRow("postgresql unique") << Caso::Unique << "23505" << 1 << Cause::Constraint;
            QTest::newRow("postgresql not null") << Caso::NotNull << "23502" << 1 << Cause::Constraint;
            QTest::newRow("postgresql lock held by another connection")
                << Caso::Lock << "55P03" << 1 << Cause::LockTimeout;
            QTest::newRow("postgresql read-only transaction") << Caso::ReadOnly << "25006" << 1 << Cause::ReadOnly;
            // The first statement after the cut still receives the server's own farewell, 57P01;
            // the next finds the link gone and gets 08S01 from the driver. Both have to be read as
            // a lost connection.
            QTest::newRow("postgresql connection terminated") << Caso::Killed << "57P01" << 35 << Cause::ConnectionLost;
            QTest::newRow("postgresql terminated connection used again")
                << Caso::KilledUsedAgain << "08S01" << 35 << Cause::ConnectionLost;
            QTest::newRow("postgresql syntax error") << Caso::Syntax << "42601" << 1 << Cause::Other;
        }
    }
    void causeOfARealFailure()
    {
        QFETCH(Caso, caso);
        QFETCH(QString, estado);
        QFETCH(int, nativo);
        QFETCH(Cause, causa);
        const bool sqlite = m_engine == Engine::SQLite;
        QSqlDatabase principal = qv::db::dataSource();
        QSqlQuery p(principal);

        QString archivo;
        if (caso == Caso::ReadOnly && sqlite) {
            // A file of its own, so that the database the other rows write to stays writable. The
            // table is created while writing is still possible; otherwise the later INSERT would
            // fail on a missing table and not on the read-only file.
            archivo = QDir::homePath() + QStringLiteral("/solo-lectura.db");
            {
                QSqlDatabase c = otra(archivo);
                QSqlQuery q(c);
                QVERIFY(ejecuta(q, QStringLiteral("CREATE TABLE causas (v VARCHAR(20))")));
            }
            cierraOtra();
            // Recorded before the attribute is set, so cleanupTestCase() lifts it even if the row
            // stops at a later check.
            m_soloLectura = archivo;
            if (!haceSoloLectura(archivo))
                QSKIP("chattr +i is refused here: root writes any file, so no read-only file can be made");
        }
        QSqlDatabase db = otra(archivo);
        QSqlQuery q(db);
        // A valid row that a writable database would accept, so in the ReadOnly case the refusal
        // can come from nothing but the lack of write access.
        QString sql = QStringLiteral("INSERT INTO causas (v) VALUES ('nuevo')");
        switch (caso) {
        case Caso::Unique:
            sql = QStringLiteral("INSERT INTO causas (v) VALUES ('x')");
            break;
        case Caso::NotNull:
            sql = QStringLiteral("INSERT INTO causas (v) VALUES (NULL)");
            break;
        case Caso::Lock:
            if (sqlite) {
                // The main connection takes SQLite's single write lock. The second asks for it
                // with the same statement, waits the 200 ms given in otra() and is refused.
                QVERIFY(ejecuta(p, QStringLiteral("BEGIN IMMEDIATE")));
                sql = QStringLiteral("BEGIN IMMEDIATE");
            } else {
                // LOCK TABLE needs an open transaction, and ACCESS EXCLUSIVE is the one mode that
                // blocks a plain SELECT. The lock_timeout is needed because PostgreSQL by default
                // waits for a lock without limit.
                QVERIFY(principal.transaction());
                QVERIFY(ejecuta(p, QStringLiteral("LOCK TABLE causas IN ACCESS EXCLUSIVE MODE")));
                QVERIFY(ejecuta(q, QStringLiteral("SET lock_timeout = '200ms'")));
                sql = QStringLiteral("SELECT * FROM causas");
            }
            break;
        case Caso::ReadOnly:
            if (!sqlite)
                QVERIFY(ejecuta(q, QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY")));
            break;
        case Caso::Full: {
            // SQLite's own limit on the file's size, reached for real.
            QVERIFY(ejecuta(q, QStringLiteral("PRAGMA page_count")) && q.next());
            const int paginas = q.value(0).toInt();
            // With the maximum set to the current page count the file cannot grow. Each of the
            // 5000 rows holds 18 hex digits from 9 random bytes, which fit VARCHAR(20): 90,000
            // characters, and again in the unique index, far beyond any room left. The limit
            // belongs to this connection and goes with it.
            QVERIFY(ejecuta(q, QStringLiteral("PRAGMA max_page_count = %1").arg(paginas)));
            sql = QStringLiteral("INSERT INTO causas (v, n) SELECT hex(randomblob(9)), 1 FROM "
                                 "(WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 5000) "
                                 "SELECT i FROM s)");
            break;
        }
        case Caso::Killed:
        case Caso::KilledUsedAgain: {
            const int pid = pidDe(db);
            QVERIFY(pid > 0);
            QSqlQuery k(principal);
            QVERIFY(ejecuta(k, QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)));
            sql = QStringLiteral("SELECT 1");
            // The first failure uses up the 57P01, so that the checked statement below is the
            // second one on the dead connection.
            if (caso == Caso::KilledUsedAgain)
                QVERIFY(!q.exec(sql));
            break;
        }
        case Caso::Syntax:
            sql = QStringLiteral("SELEC 1");
            break;
        }
        QVERIFY2(!q.exec(sql), qPrintable(sql));
        const qv::db::Diagnostic d = qv::db::diagnosticOf(q);
        const Cause leida = qv::db::causeOf(q);
        // The lock is released before the comparisons, since a failing check returns at once and
        // would leave the main connection inside its transaction for the following rows.
        if (caso == Caso::Lock && sqlite)
            QVERIFY(ejecuta(p, QStringLiteral("ROLLBACK")));
        else if (caso == Caso::Lock)
            QVERIFY(principal.rollback());
        QVERIFY2(d.sqlState == estado && d.nativeCode == nativo,
                 qPrintable(QStringLiteral("%1 %2: %3").arg(d.sqlState).arg(d.nativeCode).arg(q.lastError().text())));
        QCOMPARE(leida, causa);
    }

    // The busy message comes from the cause: another station holds the write lock past the wait.
    void busyWhileAnotherStationHoldsTheWriteLock()
    {
        QSqlDatabase db = otra();
        QSqlQuery q(db);
        if (m_engine == Engine::SQLite) {
            QVERIFY(ejecuta(q, QStringLiteral("BEGIN IMMEDIATE")));
        } else {
            QVERIFY(db.transaction());
            // The test holds only if this is the number escrituraExclusiva() locks on; with
            // another one the write would go through and reach the QFAIL. The lock lasts until the
            // transaction ends, so the rollback further down frees it.
            QVERIFY(ejecuta(q, QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(0x51564c51)));
            // The product waits for this lock as long as it takes; the test does not.
            QSqlQuery p(qv::db::dataSource());
            QVERIFY(ejecuta(p, QStringLiteral("SET lock_timeout = '300ms'")));
        }
        bool corrio = false;
        try {
            qv::db::escrituraExclusiva([&] { corrio = true; });
            QFAIL("the write lock was taken while another connection held it");
        } catch (const DatabaseError& e) {
            QCOMPARE(e.cause(), Cause::LockTimeout);
            // Just the beginning is compared, up to the opening bracket, as what follows it is
            // detail that may vary.
            QVERIFY2(e.message().startsWith(QStringLiteral("LA BASE DE DATOS ESTÁ OCUPADA POR OTRO PUESTO. NO SE "
                                                           "GUARDÓ NADA: INTENTE DE NUEVO EN UNOS SEGUNDOS (")),
                     qPrintable(e.message()));
        }
        QVERIFY(!corrio);
        if (m_engine == Engine::SQLite)
            QVERIFY(ejecuta(q, QStringLiteral("ROLLBACK")));
        else
            QVERIFY(db.rollback());
        // With the lock free the same call has to succeed, which shows that the refused attempt
        // left no transaction open on the main connection.
        qv::db::escrituraExclusiva([&] { corrio = true; });
        QVERIFY(corrio);
    }

    // A save that lost the race for a slip number is run again; what the retry reads is the cause, not the words.
    void aConstraintRefusalIsRunAgainAndNothingElse()
    {
        const qv::db::TableDef& liquidaciones = qv::db::tableDef(QStringLiteral("liquidaciones"));
        const auto inserta = [&](const QString& numero) {
            qv::db::detail::insertRow(
                qv::db::dataSource(), liquidaciones,
                {{{QStringLiteral("numero"), qv::db::ColumnType::Text, 8}, numero},
                 {{QStringLiteral("numeropref"), qv::db::ColumnType::Text, 4}, QStringLiteral("0001")}});
        };
        inserta(QStringLiteral("00000001"));
        int intentos = 0;
        qv::db::escrituraExclusiva([&] {
            // Counted by reference outside the database, so the count survives the undoing of the
            // first attempt. The total of 2 rows checked below is 00000001 from before plus
            // 00000002 from the second run.
            ++intentos;
            // The first run takes the number another station has just stored.
            inserta(intentos == 1 ? QStringLiteral("00000001") : QStringLiteral("00000002"));
        });
        QCOMPARE(intentos, 2);
        QSqlQuery q(qv::db::dataSource());
        QVERIFY(ejecuta(q, QStringLiteral("SELECT COUNT(*) FROM liquidaciones")) && q.next());
        QCOMPARE(q.value(0).toInt(), 2);

        intentos = 0;
        try {
            qv::db::escrituraExclusiva([&] {
                ++intentos;
                // The text has all the words of a uniqueness failure but carries no cause. A retry
                // that searched the message would run the work twice; reading the cause gives
                // Other and a single run.
                throw DatabaseError(QStringLiteral("UNIQUE constraint failed: duplicate key 23505"));
            });
            QFAIL("the error was swallowed");
        } catch (const DatabaseError& e) {
            QCOMPARE(e.cause(), Cause::Other);
        }
        QCOMPARE(intentos, 1);
    }

    // A connection the server cut: a read is made again on a new one, a write is reported once as lost, and the
    // next one works.
    void aTerminatedConnectionHeals()
    {
        if (m_engine != Engine::PostgreSQL)
            QSKIP("an embedded database has no server to cut the connection");
        // The returned handle is dropped on purpose: the connection stays registered and open
        // under kOtra, where termina() looks it up.
        otra();
        const qv::db::TableDef& empleados = qv::db::tableDef(QStringLiteral("Empleados"));
        QVERIFY(termina(pidDe(qv::db::dataSource())));
        const auto filas =
            qv::db::detail::fetchAll(qv::db::dataSource(), QStringLiteral("SELECT COUNT(*) FROM causas"));
        QCOMPARE(filas.rows.value(0).value(0).toInt(), 1);

        // The pid is asked for again because the read above was served by a new backend; the
        // earlier number belongs to a process that has ended.
        QVERIFY(termina(pidDe(qv::db::dataSource())));
        const QList<qv::db::detail::ColumnValue> fila{
            {{QStringLiteral("nombre"), qv::db::ColumnType::Text, 50}, QStringLiteral("PÉREZ, ANA")}};
        try {
            qv::db::detail::insertRow(qv::db::dataSource(), empleados, fila);
            QFAIL("a write on a cut connection reported success");
        } catch (const DatabaseError& e) {
            QVERIFY2(e.message().startsWith(qv::db::kConexionPerdida), qPrintable(e.message()));
            QCOMPARE(e.cause(), Cause::ConnectionLost);
        }
        // The same row goes in without the test reopening anything, so the reported failure must
        // have left the data source able to connect again.
        QVERIFY(qv::db::detail::insertRow(qv::db::dataSource(), empleados, fila) > 0);
    }

    // A server that is not there at all: the driver lets go of its handles, and its native code is what is left.
    void aServerThatCannotBeReached()
    {
        if (m_engine != Engine::PostgreSQL)
            QSKIP("an embedded database has no server");
        const QString dsn = QStringLiteral("causas-sin-servidor");
        // Nothing is expected to listen on port 1, so the connection is refused at once and no
        // timeout has to run out.
        qv::writeUserDataSource(dsn, {{QStringLiteral("Driver"), QStringLiteral("PostgreSQL Unicode")},
                                      {QStringLiteral("Servername"), QStringLiteral("127.0.0.1")},
                                      {QStringLiteral("Port"), QStringLiteral("1")},
                                      {QStringLiteral("Database"), m_base},
                                      {QStringLiteral("Username"), QStringLiteral("postgres")}});
        try {
            qv::db::dataSource(dsn);
            QFAIL("a data source on a closed port opened");
        } catch (const DatabaseError& e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("NO SE PUEDE ABRIR EL ORIGEN DE DATOS \"%1\"").arg(dsn)),
                     qPrintable(e.message()));
            QCOMPARE(e.cause(), Cause::ConnectionLost);
        }
        // Closed under its own name even though opening threw, so that no trace of the failed
        // attempt stays with the shared data sources.
        qv::db::closeDataSource(dsn);
    }
};

QV_TEST_MAIN(TestDatabaseCausas)
#include "test_database_causas.moc"
