// The windowed reader on a small table read in windows of a few rows: the rows in key order across the windows'
// edges both ways, far jumps, the count in steps reaching the true number, locating by key, and the rows stored
// after the start waiting for the next one. Registered once per engine.

#include "database/DataSource.h"
#include "database/Fetch.h"
#include "database/WindowedReader.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestMain.h"

#include <QSqlDatabase>
#include <QSqlQuery>

using namespace qv::db;

namespace {

const QString kBase = QStringLiteral("SELECT Nombre AS \"Nombre\", id AS \"id\" FROM Empleados");
constexpr int kNameColumn = 0;
constexpr int kKeyColumn = 1;
constexpr int kWindowRows = 8;

struct Stored
{
    qint64 id;
    QString nombre;
};

// 50 employees with gaps in the ids (every seventh deleted), in key order.
QList<Stored> storeRows()
{
    QSqlDatabase db = dataSource();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO Empleados (Nombre, Dni) VALUES (?, ?)"));
    for (int i = 0; i < 50; ++i) {
        q.addBindValue(QStringLiteral("EMPLEADO %1").arg(i, 2, 10, QLatin1Char('0')));
        q.addBindValue(QString::number(20000000 + i));
        if (!q.exec())
            qFatal("insert failed");
    }
    q.exec(QStringLiteral("DELETE FROM Empleados WHERE id % 7 = 3"));
    QList<Stored> out;
    q.exec(QStringLiteral("SELECT id, Nombre FROM Empleados ORDER BY id"));
    while (q.next())
        out.append({q.value(0).toLongLong(), q.value(1).toString()});
    return out;
}

QList<qint64> idsContaining(const QList<Stored>& rows, const QString& typed)
{
    QList<qint64> out;
    for (const Stored& r : rows) {
        if (r.nombre.contains(typed, Qt::CaseInsensitive))
            out << r.id;
    }
    return out;
}

// A reader of kBase, filtered on Nombre by `typed` when it is not empty, started.
struct Reader
{
    explicit Reader(const QString& typed = QString())
    {
        const QList<ColumnDef> columns =
            detail::fetchAll(dataSource(), QStringLiteral("SELECT * FROM (%1) q WHERE 1 = 0").arg(kBase)).columns;
        reader.setSource(kBase, columns, kKeyColumn);
        reader.setFilter(typed.isEmpty() ? -1 : kNameColumn, typed);
        reader.setOnCounted([this] { ++counts; });
        reader.start();
    }
    qint64 idAt(int row) const
    {
        const WindowedReader::Row* r = reader.rowAt(row);
        return r ? r->at(kKeyColumn).toLongLong() : -1;
    }
    WindowedReader reader{kDataSourceName, kWindowRows};
    int counts = 0;
};

} // namespace

class TestWindowedReader : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        QV_SKIP_UNLESS_ENGINE(qvtest::testEngine());
        qvtest::makeDataSource(qvtest::testEngine());
    }

    void readsInOrderAcrossWindows_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("all rows") << "";
        QTest::newRow("filtered") << "do 1";    // ten rows, less the deleted ones: about one window
        QTest::newRow("filtered, many") << "4"; // rows spread over the table
        QTest::newRow("none") << "zz";
    }
    void readsInOrderAcrossWindows()
    {
        QFETCH(QString, typed);
        const QList<qint64> ids = idsContaining(storeRows(), typed);
        Reader r(typed);
        QCOMPARE(r.reader.knownRows(), std::min<int>(kWindowRows, ids.size()));
        QCOMPARE(r.reader.counted(), ids.size() < kWindowRows);

        // Forward, one row after another: the end is found by reading, not by counting.
        QList<qint64> forward;
        for (int row = 0; r.reader.rowExists(row); ++row)
            forward << r.idAt(row);
        QCOMPARE(forward, ids);
        QVERIFY(r.reader.counted());
        QCOMPARE(r.reader.rowCount(), ids.size());
        QCOMPARE(r.reader.knownRows(), ids.size());
        QVERIFY(!r.reader.rowAt(int(ids.size())));

        // Backward from the end, past the rows kept in memory.
        QList<qint64> backward;
        for (int row = int(ids.size()) - 1; row >= 0; --row)
            backward.prepend(r.idAt(row));
        QCOMPARE(backward, ids);
    }

    void jumpsFar()
    {
        const QList<qint64> ids = idsContaining(storeRows(), QString());
        const int last = int(ids.size()) - 1;
        Reader r;
        // Far ahead of what was read, back near the start, at the window's edges, the end and past it.
        for (int row : {30, 2, last, 17, 16, 24, 23, 0, last - 9, 9, 8, 7}) {
            QCOMPARE(r.idAt(row), ids[row]);
            QVERIFY(r.reader.knownRows() > row);
        }
        QVERIFY(!r.reader.rowAt(last + 1));
        QVERIFY(!r.reader.rowExists(last + 40));
        QCOMPARE(r.reader.rowCount(), ids.size());

        // Past the end before anything is counted: nothing there, and the count tells how many there are.
        Reader far;
        QVERIFY(!far.reader.rowAt(last + 30));
        QVERIFY(far.reader.counted());
        QCOMPARE(far.reader.rowCount(), ids.size());
        QCOMPARE(far.idAt(last), ids.last());
    }

    void countsInSteps_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("step");
        QTest::newRow("one by one") << "" << 1;
        QTest::newRow("steps of 5") << "" << 5;
        QTest::newRow("steps of 7") << "" << 7;
        QTest::newRow("one step of all") << "" << 0; // the whole number, set below
        QTest::newRow("a step past all") << "" << 1000;
        QTest::newRow("filtered, steps of 2") << "ado 2" << 2;
        QTest::newRow("filtered, steps of 3") << "ado 2" << 3;
        QTest::newRow("timed steps") << "" << -1;
    }
    void countsInSteps()
    {
        QFETCH(QString, typed);
        QFETCH(int, step);
        const int total = int(idsContaining(storeRows(), typed).size());
        Reader r(typed);
        QVERIFY(!r.reader.counted());
        if (step == 0)
            step = total;
        int steps = 0;
        int known = r.reader.knownRows();
        while (!r.reader.countSome(std::max(0, step))) {
            QVERIFY(++steps < 1000);
            QCOMPARE(r.reader.knownRows(), known); // the rows counted so far are no rows known to the grid yet
        }
        ++steps;
        QVERIFY(r.reader.counted());
        QCOMPARE(r.reader.rowCount(), total);
        QCOMPARE(r.reader.knownRows(), total);
        QCOMPARE(r.counts, 1);
        // A step that ends on the last row leaves one more, which finds nothing left.
        if (step > 0)
            QCOMPARE(steps, total / step + 1);
        QVERIFY(r.reader.countSome(step)); // counted stays counted, without a statement
        QCOMPARE(r.counts, 1);
    }

    void locatesByKey()
    {
        const QList<Stored> rows = storeRows();
        QList<qint64> ids = idsContaining(rows, QString());
        Reader r;
        const int far = int(ids.size()) - 5;
        QCOMPARE(r.reader.rowOfKey(ids[far]), far);
        QCOMPARE(r.reader.rowOfKey(ids[3]), 3);
        // Its neighbours come with it, read by key.
        QCOMPARE(r.idAt(far - 1), ids[far - 1]);
        QCOMPARE(r.idAt(far + 1), ids[far + 1]);
        QCOMPARE(r.reader.rowOfKey(10), -1); // 10 % 7 == 3: deleted
        QCOMPARE(r.reader.rowOfKey(ids.last() + 1), -1);

        Reader filtered(QStringLiteral("ado 3"));
        ids = idsContaining(rows, QStringLiteral("ado 3"));
        QCOMPARE(filtered.reader.rowOfKey(ids[2]), 2);
        QCOMPARE(filtered.reader.rowOfKey(rows.first().id), -1); // not among the rows the filter keeps
    }

    // Once counted, a far jump seeks from a key the count noted: every row lands where reading from the start puts
    // it, however the count went, with a filter, after a row is deleted and with rows stored by others since.
    void jumpsFromNotedKeys_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("step");
        QTest::newRow("all at once") << "" << 0;
        QTest::newRow("steps of 5") << "" << 5;
        QTest::newRow("steps of 11") << "" << 11;
        QTest::newRow("timed steps") << "" << -1;
        QTest::newRow("filtered, steps of 3") << "4" << 3;
        QTest::newRow("filtered, at once") << "ado" << 0;
    }
    void jumpsFromNotedKeys()
    {
        QFETCH(QString, typed);
        QFETCH(int, step);
        QList<qint64> ids = idsContaining(storeRows(), typed);
        Reader r(typed);
        if (step == 0)
            QCOMPARE(r.reader.rowCount(), ids.size());
        while (!r.reader.countSome(std::max(0, step))) {
        }
        QSqlQuery q(dataSource());
        QVERIFY(q.exec(QStringLiteral("INSERT INTO Empleados (Nombre, Dni) VALUES ('EMPLEADO 44', '1')")));
        const auto jumpEverywhere = [&] {
            const int last = int(ids.size()) - 1;
            // Jumps that meet none of the rows kept: far apart, each way, near both ends and on every row of one
            // stretch between two noted keys.
            QList<int> rows{last / 2, 1, last - 10, 3, last / 3, last - 12, 0};
            for (int row = last / 2 - kWindowRows; row <= last / 2 + kWindowRows; ++row)
                rows << row << (row + last / 2) % (last + 1);
            for (int row : rows) {
                if (row < 0 || row > last)
                    continue;
                QCOMPARE(r.idAt(row), ids[row]);
                QCOMPARE(r.reader.rowOfKey(ids[row]), row);
            }
            QCOMPARE(r.reader.rowCount(), ids.size());
        };
        jumpEverywhere();

        // A row deleted through the owner: the rows after it move up, those before stay.
        const int gone = int(ids.size()) / 2;
        QVERIFY(q.exec(QStringLiteral("DELETE FROM Empleados WHERE id = %1").arg(ids[gone])));
        r.idAt(gone);
        r.reader.forgetRow(gone, ids[gone]);
        ids.removeAt(gone);
        jumpEverywhere();
    }

    // Rows stored by others after the start wait for the next start, even when the filter changes; rows added
    // through the owner follow the counted ones.
    void rowsStoredLaterWaitForTheNextStart()
    {
        const QList<qint64> ids = idsContaining(storeRows(), QString());
        Reader r;
        QSqlQuery q(dataSource());
        QVERIFY(q.exec(QStringLiteral("INSERT INTO Empleados (Nombre, Dni) VALUES ('EMPLEADO NUEVO', '1')")));
        QCOMPARE(r.reader.rowCount(), ids.size());
        r.reader.setFilter(kNameColumn, QStringLiteral("nuevo"));
        r.reader.restart();
        QCOMPARE(r.reader.rowCount(), 0);
        r.reader.setFilter(-1, QString());
        r.reader.start();
        QCOMPARE(r.reader.rowCount(), ids.size() + 1);
        QCOMPARE(r.reader.highestKey(), r.idAt(int(ids.size())));

        // A row added through the owner is numbered after the counted ones, and read again by a restart when
        // the filter keeps it.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO Empleados (Nombre, Dni) VALUES ('PROPIO', '2')")));
        QVERIFY(q.exec(QStringLiteral("SELECT MAX(id) FROM Empleados")) && q.next());
        const qint64 own = q.value(0).toLongLong();
        r.reader.addOwnRow(WindowedReader::Row{QStringLiteral("PROPIO"), own}, own);
        QCOMPARE(r.reader.rowCount(), ids.size() + 2);
        QCOMPARE(r.idAt(int(ids.size()) + 1), own);
        QCOMPARE(r.reader.rowOfKey(own), int(ids.size()) + 1);
        r.reader.setFilter(kNameColumn, QStringLiteral("prop"));
        r.reader.restart();
        QCOMPARE(r.reader.rowCount(), 1);
        QCOMPARE(r.idAt(0), own);
        r.reader.forgetRow(0, own);
        QCOMPARE(r.reader.rowCount(), 0);
    }
};

QV_TEST_MAIN(TestWindowedReader)
#include "test_database_windowed_reader.moc"
