// Query objects that read windows of rows give what a whole read gives: the rows, their order, moves across the
// edges of the windows, locating by key, writes, and the text filter's rows (case-insensitive contains, everything
// else literal). Registered once per engine.

#include "database/GridView.h"
#include "database/QueryModel.h"
#include "database/QueryObject.h"
#include "database/Statements.h"
#include "platform/Errors.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestMain.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>

using namespace qv::db;

namespace {

// Stores the names as employees in one transaction; returns their ids.
QList<qint64> storeEmployees(const QStringList& nombres)
{
    QSqlDatabase db = dataSource();
    db.transaction();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO Empleados (Nombre, Dni) VALUES (?, ?)"));
    for (int i = 0; i < nombres.size(); ++i) {
        q.addBindValue(nombres[i]);
        q.addBindValue(QString::number(20000000 + i));
        if (!q.exec())
            qFatal("insert failed");
    }
    db.commit();
    QList<qint64> ids;
    QSqlQuery r(db);
    r.exec(QStringLiteral("SELECT id FROM Empleados ORDER BY id"));
    while (r.next())
        ids << r.value(0).toLongLong();
    return ids;
}

// Many rows with gaps in the ids, enough for several windows.
QList<qint64> storeMany(int n)
{
    QStringList nombres;
    for (int i = 0; i < n; ++i)
        nombres << QStringLiteral("EMPLEADO %1").arg(i, 4, 10, QLatin1Char('0'));
    storeEmployees(nombres);
    QSqlQuery q(dataSource());
    q.exec(QStringLiteral("DELETE FROM Empleados WHERE id % 7 = 3"));
    QList<qint64> ids;
    q.exec(QStringLiteral("SELECT id FROM Empleados ORDER BY id"));
    while (q.next())
        ids << q.value(0).toLongLong();
    return ids;
}

qint64 idAt(const QueryObject& q, int row)
{
    return q.valueAt(row, q.columnIndex(QStringLiteral("id"))).toLongLong();
}

QStringList visibleNames(QueryObject& q)
{
    QStringList out;
    for (q.First(); !q.Eof(); q.Next())
        out << q.FieldByName(QStringLiteral("Nombre")).AsString();
    return out;
}

} // namespace

class TestVentanas : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        QV_SKIP_UNLESS_ENGINE(qvtest::testEngine());
        qvtest::makeDataSource(qvtest::testEngine());
    }

    void movesAcrossWindowEdgesBothWays()
    {
        const QList<qint64> ids = storeMany(1500);
        QueryObject q(statements::employees(), QStringLiteral("id"));
        q.Open();
        QVERIFY(q.readsInWindows());
        QCOMPARE(q.RecordCount(), ids.size());

        QList<qint64> forward;
        for (q.First(); !q.Eof(); q.Next())
            forward << q.FieldByName(QStringLiteral("id")).Value().toLongLong();
        QCOMPARE(forward, ids);

        QList<qint64> backward;
        for (int row = q.RecordCount() - 1; row >= 0; --row) {
            q.setCurrentRow(row);
            backward.prepend(q.FieldByName(QStringLiteral("id")).Value().toLongLong());
        }
        QCOMPARE(backward, ids);

        // Jumps far and near, as a scroll bar dragged about.
        for (int row : {1000, 3, 1280, 1279, 640, 0, 1285, 401, 399, 900, 1101, 1099}) {
            const int r = std::min(row, int(ids.size()) - 1);
            QCOMPARE(idAt(q, r), ids[r]);
        }
        q.Last();
        QCOMPARE(q.FieldByName(QStringLiteral("id")).Value().toLongLong(), ids.last());
        q.First();
        QCOMPARE(q.FieldByName(QStringLiteral("id")).Value().toLongLong(), ids.first());
    }

    // Nothing counts the rows until their number is asked for: walks, jumps and a grid scrolled to its end find
    // the same rows, and the number comes out right when it is asked for at last.
    void walksAndGrowsWithoutCounting()
    {
        const QList<qint64> ids = storeMany(1500);
        {
            QueryObject q(statements::employees(), QStringLiteral("id"));
            q.Open();
            QVERIFY(!q.allRowsKnown());
            QList<qint64> forward;
            for (q.First(); !q.Eof(); q.Next())
                forward << q.FieldByName(QStringLiteral("id")).Value().toLongLong();
            QCOMPARE(forward, ids);
            QVERIFY(q.allRowsKnown()); // the walk reached the end
            QCOMPARE(q.RecordCount(), ids.size());
        }
        {
            QueryObject q(statements::employees(), QStringLiteral("id"));
            q.Open();
            q.setCurrentRow(1285); // a jump past what was read
            QCOMPARE(q.currentRow(), 1285);
            QCOMPARE(q.FieldByName(QStringLiteral("id")).Value().toLongLong(), ids[1285]);
            q.setCurrentRow(int(ids.size()) + 10); // past the end: stays
            QCOMPARE(q.currentRow(), 1285);
            QCOMPARE(q.RecordCount(), ids.size());
        }
        {
            QueryObject q(statements::employees(), QStringLiteral("id"));
            q.Open();
            QueryModel model(&q);
            QVERIFY(model.rowCount() < ids.size());
            QVERIFY(model.canFetchMore({}));
            while (model.canFetchMore({}))
                model.fetchMore({});
            QCOMPARE(model.rowCount(), ids.size());
            const int idColumn = q.columnIndex(QStringLiteral("id"));
            QCOMPARE(model.data(model.index(ids.size() - 1, idColumn)).toString(), QString::number(ids.last()));
        }
        {
            // Locating a far row, then moving there and about, before anything is counted.
            QueryObject q(statements::employees(), QStringLiteral("id"));
            q.Open();
            for (int row : {1285, int(ids.size()) - 1, 700}) {
                QCOMPARE(q.rowOfKey(ids[row]), row);
                q.setCurrentRow(row);
                QCOMPARE(q.FieldByName(QStringLiteral("id")).Value().toLongLong(), ids[row]);
                for (int near : {row - 1, row + 1, row - 210, row + 210}) {
                    if (near >= 0 && near < ids.size())
                        QCOMPARE(idAt(q, near), ids[near]);
                }
            }
            QCOMPARE(q.RecordCount(), ids.size());
        }
        {
            // Left alone, a grid counts its rows as soon as nothing else waits: its end is one key away.
            QueryObject q(statements::employees(), QStringLiteral("id"));
            q.Open();
            QueryModel model(&q);
            QVERIFY(model.rowCount() < ids.size());
            QTRY_COMPARE(model.rowCount(), int(ids.size()));
            QVERIFY(!model.canFetchMore({}));
        }
        {
            // Last counts, and the grid holds every row before it follows the move.
            QueryObject q(statements::employees(), QStringLiteral("id"));
            q.Open();
            QueryModel model(&q);
            int rowsWhenMoved = -1;
            connect(&q, &Dataset::currentChanged, &model, [&] { rowsWhenMoved = model.rowCount(); });
            q.Last();
            QCOMPARE(rowsWhenMoved, ids.size());
            QCOMPARE(q.FieldByName(QStringLiteral("id")).Value().toLongLong(), ids.last());
        }
        {
            // A filter that keeps few rows is whole after its first read.
            QueryObject q(statements::employees(), QStringLiteral("id"));
            q.Open();
            q.setFilter(QStringLiteral("Nombre"), QStringLiteral("empleado 00"));
            QVERIFY(q.allRowsKnown());
            QCOMPARE(q.knownRows(), q.RecordCount());
            QVERIFY(q.RecordCount() > 0);
        }
    }

    // A filter that keeps several windows of rows: walks, jumps, Last and locating give the rows a whole read
    // keeps, in the same places.
    void filteredWindowsAgreeWithTheWholeRead_data()
    {
        QTest::addColumn<int>("firstWindow");
        QTest::newRow("a whole window first") << 0;
        QTest::newRow("one drop-down first") << 20;
    }
    void filteredWindowsAgreeWithTheWholeRead()
    {
        QFETCH(int, firstWindow);
        const QList<qint64> all = storeMany(2500);
        QList<qint64> kept; // the names holding "ado 1", as the client rule keeps them
        {
            QSqlQuery q(dataSource());
            q.exec(QStringLiteral("SELECT id, Nombre FROM Empleados ORDER BY id"));
            while (q.next()) {
                if (q.value(1).toString().contains(QLatin1String("ado 1"), Qt::CaseInsensitive))
                    kept << q.value(0).toLongLong();
            }
        }
        QVERIFY(kept.size() > 3 * 200);
        QueryObject q(statements::employees(), QStringLiteral("id"));
        q.setFirstWindow(firstWindow);
        q.Open();
        q.setFilter(QStringLiteral("Nombre"), QStringLiteral("ADO 1"));
        QList<qint64> forward;
        for (q.First(); !q.Eof(); q.Next())
            forward << q.FieldByName(QStringLiteral("id")).Value().toLongLong();
        QCOMPARE(forward, kept);
        q.Last();
        QCOMPARE(q.FieldByName(QStringLiteral("id")).Value().toLongLong(), kept.last());
        QList<qint64> backward;
        for (int row = q.currentRow(); row >= 0; --row)
            backward.prepend(idAt(q, row));
        QCOMPARE(backward, kept);

        QueryObject fresh(statements::employees(), QStringLiteral("id"));
        fresh.setFirstWindow(firstWindow);
        fresh.Open();
        fresh.setFilter(QStringLiteral("Nombre"), QStringLiteral("ADO 1"));
        for (int row : {int(kept.size()) - 3, 450, 5}) {
            fresh.setCurrentRow(row);
            QCOMPARE(fresh.FieldByName(QStringLiteral("id")).Value().toLongLong(), kept[row]);
            QCOMPARE(fresh.rowOfKey(kept[row]), row);
        }
        QCOMPARE(fresh.rowOfKey(all[all.size() / 2]), kept.indexOf(all[all.size() / 2]));
        QCOMPARE(fresh.RecordCount(), kept.size());
    }

    // Texts whose pieces are rare in the table, common, or both, and pieces that stand for something else in an
    // index query: the rows kept are those the client rule keeps, over several windows.
    void filterByRareAndCommonPieces_data()
    {
        QTest::addColumn<QString>("typed");
        for (const char* t : {"ado 24", "EMPLEADO 249", "do 2", "o 1", "mpleado", "ado 0", "\"x\" 24", "x AND 24",
                              "24 OR 1", "2*", "NEAR(2)", "^24", "EMPLEADO 2499", "emp_eado 24"})
            QTest::newRow(t) << QString::fromUtf8(t);
    }
    void filterByRareAndCommonPieces()
    {
        QFETCH(QString, typed);
        storeMany(2500);
        storeEmployees({QStringLiteral("\"X\" 24 AND NEAR(2) ^24 2* 24 OR 1"), QStringLiteral("x and 24")});
        QStringList kept;
        QSqlQuery all(dataSource());
        all.exec(QStringLiteral("SELECT Nombre FROM Empleados ORDER BY id"));
        while (all.next()) {
            if (all.value(0).toString().contains(typed, Qt::CaseInsensitive))
                kept << all.value(0).toString();
        }
        QueryObject q(statements::employees(), QStringLiteral("id"));
        q.Open();
        q.setFilter(QStringLiteral("Nombre"), typed);
        QCOMPARE(visibleNames(q), kept);
        QCOMPARE(q.RecordCount(), kept.size());
    }

    // Names renamed, deleted or added by any means are found by what they hold now.
    void filterSeesEveryWrite()
    {
        const QList<qint64> ids =
            storeEmployees({QStringLiteral("PEREZ, ANA"), QStringLiteral("GOMEZ, EVA"), QStringLiteral("DIAZ, LUIS")});
        QSqlQuery q(dataSource());
        QVERIFY(q.exec(QStringLiteral("UPDATE Empleados SET Nombre = 'PEREYRA, ANA' WHERE id = %1").arg(ids[0])));
        QVERIFY(q.exec(QStringLiteral("DELETE FROM Empleados WHERE id = %1").arg(ids[1])));
        QueryObject grid(statements::employees(), QStringLiteral("id"));
        grid.setUpdateTable(QStringLiteral("Empleados"));
        grid.Open();
        grid.writeValue(grid.rowOfKey(ids[2]), grid.columnIndex(QStringLiteral("Nombre")),
                        QStringLiteral("DIAZ, LUISA"));
        const int added = grid.appendRow();
        grid.writeValue(added, grid.columnIndex(QStringLiteral("Nombre")), QStringLiteral("GOMEZ, NUEVA"));

        QueryObject list(statements::employees(), QStringLiteral("id"));
        list.Open();
        const QList<std::pair<const char*, QStringList>> cases{
            {"perez", {}}, {"pereyra", {QStringLiteral("PEREYRA, ANA")}}, {"gomez", {QStringLiteral("GOMEZ, NUEVA")}},
            {", eva", {}}, {"luisa", {QStringLiteral("DIAZ, LUISA")}},
        };
        for (const auto& [typed, names] : cases) {
            list.setFilter(QStringLiteral("Nombre"), QString::fromUtf8(typed));
            QCOMPARE(visibleNames(list), names);
        }
    }

    // A count made in steps ends where a count made at once ends, also when a filter comes between two steps; a
    // list that is not on screen is not counted until it shows.
    void countsInStepsAndOnlyWhileShown()
    {
        const QList<qint64> ids = storeMany(1500);
        QueryObject q(statements::employees(), QStringLiteral("id"));
        q.Open();
        int steps = 0;
        while (!q.countSomeRows(300))
            ++steps;
        QCOMPARE(steps, int(ids.size()) / 300);
        QCOMPARE(q.RecordCount(), ids.size());

        q.setFilter(QStringLiteral("Nombre"), QStringLiteral("ado 1"));
        QVERIFY(!q.countSomeRows(100));
        q.setFilter(QStringLiteral("Nombre"), QStringLiteral("ado 0"));
        int kept = 0;
        for (int i = 0; i < 1500; ++i)
            kept += (i % 7 != 2 && i < 1000) ? 1 : 0; // ids start at 1: the deleted id % 7 == 3 is name i % 7 == 2
        while (!q.countSomeRows(100)) {
        }
        QCOMPARE(q.knownRows(), kept);
        QCOMPARE(q.RecordCount(), kept);

        QueryObject shown(statements::employees(), QStringLiteral("id"));
        shown.Open();
        QueryModel model(&shown);
        QTableView view;
        view.setModel(&model);
        attachView(&model, &view);
        QTest::qWait(50);
        QVERIFY(!shown.allRowsKnown());
        view.show();
        QTRY_COMPARE(model.rowCount(), int(ids.size()));
    }

    // Ctrl+End in a grid, and Last, before the rows are counted: the true last row, plain and filtered.
    void lastBeforeTheCountEnds_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::newRow("all") << QString();
        QTest::newRow("filtered") << QStringLiteral("ado 0");
    }
    void lastBeforeTheCountEnds()
    {
        QFETCH(QString, filter);
        const QList<qint64> ids = storeMany(1000);
        QueryObject shown(statements::employees(), QStringLiteral("id"));
        shown.Open();
        if (!filter.isEmpty())
            shown.setFilter(QStringLiteral("Nombre"), filter);
        QueryModel model(&shown);
        QTableView view;
        attachView(&model, &view);
        // Shown, the rest would be counted as soon as the events run: the key goes before.
        view.show();
        view.setFocus();
        QVERIFY(!shown.allRowsKnown());
        QVERIFY(model.rowCount() < int(ids.size()));
        QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(view.currentIndex().row(), int(ids.size()) - 1);
        QCOMPARE(shown.currentRow(), int(ids.size()) - 1);
        QCOMPARE(shown.FieldByName(QStringLiteral("id")).AsInteger(), ids.last());

        QueryObject other(statements::employees(), QStringLiteral("id"));
        other.Open();
        QVERIFY(!other.allRowsKnown());
        other.Last();
        QCOMPARE(other.FieldByName(QStringLiteral("id")).AsInteger(), ids.last());
    }

    void rowOfKeyFindsRowsOutsideTheWindow()
    {
        const QList<qint64> ids = storeMany(1000);
        QueryObject q(statements::employees(), QStringLiteral("id"));
        q.Open();
        for (int row : {0, 1, 199, 200, 500, int(ids.size()) - 1})
            QCOMPARE(q.rowOfKey(ids[row]), row);
        q.setCurrentRow(700); // another window now
        QCOMPARE(q.rowOfKey(ids[5]), 5);
        QCOMPARE(q.rowOfKey(3), -1);              // deleted
        QCOMPARE(q.rowOfKey(ids.last() + 1), -1); // never stored
        QCOMPARE(q.currentRow(), 700);            // does not move

        q.setFilter(QStringLiteral("Nombre"), QStringLiteral("5"));
        const QString name = QStringLiteral("EMPLEADO 0005");
        int expected = -1;
        for (int i = 0; i < q.RecordCount(); ++i) {
            if (q.valueAt(i, q.columnIndex(QStringLiteral("Nombre"))).toString() == name)
                expected = i;
        }
        QVERIFY(expected >= 0);
        QCOMPARE(q.rowOfKey(6), expected); // "EMPLEADO 0005" was the sixth row stored
    }

    void writesWhileWindowed()
    {
        QList<qint64> ids = storeMany(1000);
        QueryObject q(statements::employees(), QStringLiteral("id"));
        q.setUpdateTable(QStringLiteral("Empleados"));
        q.Open();
        QVERIFY(q.readsInWindows());
        const int dni = q.columnIndex(QStringLiteral("Dni"));
        const int nombre = q.columnIndex(QStringLiteral("Nombre"));

        // An edit far from the first window is written and seen again once that window is read anew.
        q.writeValue(750, dni, QStringLiteral("99"));
        QCOMPARE(q.valueAt(0, dni).toString(), QStringLiteral("20000000"));
        QCOMPARE(q.valueAt(750, dni).toString(), QStringLiteral("99"));
        {
            QSqlQuery check(dataSource());
            check.exec(QStringLiteral("SELECT Dni FROM Empleados WHERE id = %1").arg(ids[750]));
            QVERIFY(check.next());
            QCOMPARE(check.value(0).toString(), QStringLiteral("99"));
        }

        // A deletion in the middle: the next row takes its place, the count follows.
        q.setCurrentRow(400);
        q.deleteRow(400);
        ids.removeAt(400);
        QCOMPARE(q.RecordCount(), ids.size());
        QCOMPARE(idAt(q, 400), ids[400]);
        QCOMPARE(idAt(q, ids.size() - 1), ids.last());
        QCOMPARE(idAt(q, 0), ids.first());

        // An appended row comes last, is found by key and stays through a filter it passes and Refresh.
        const int added = q.appendRow();
        QCOMPARE(added, ids.size());
        QCOMPARE(q.RecordCount(), ids.size() + 1);
        q.writeValue(added, nombre, QStringLiteral("ZÚÑIGA, NUEVA"));
        const qint64 nuevo = idAt(q, added);
        QVERIFY(nuevo > ids.last());
        QCOMPARE(q.rowOfKey(nuevo), added);
        q.Last();
        QCOMPARE(q.FieldByName(QStringLiteral("id")).Value().toLongLong(), nuevo);

        q.setFilter(QStringLiteral("Nombre"), QStringLiteral("úñ"));
        QCOMPARE(visibleNames(q), QStringList{QStringLiteral("ZÚÑIGA, NUEVA")});
        q.setFilter(QStringLiteral("Nombre"), QStringLiteral("0001"));
        QCOMPARE(visibleNames(q), QStringList{QStringLiteral("EMPLEADO 0001")});
        q.clearFilter();
        QCOMPARE(q.RecordCount(), ids.size() + 1);
        QCOMPARE(idAt(q, q.RecordCount() - 1), nuevo);

        q.setCurrentRow(q.rowOfKey(nuevo));
        q.Refresh();
        QCOMPARE(q.FieldByName(QStringLiteral("id")).Value().toLongLong(), nuevo);
        q.deleteRow(q.currentRow());
        QCOMPARE(q.RecordCount(), ids.size());
        QCOMPARE(q.rowOfKey(nuevo), -1);
    }

    void rowsStoredByOthersWaitForRefresh()
    {
        const QList<qint64> ids = storeMany(300);
        QueryObject q(statements::employees(), QStringLiteral("id"));
        q.Open();
        storeEmployees({QStringLiteral("OTRO, PUESTO")});
        QCOMPARE(q.RecordCount(), ids.size());
        q.setFilter(QStringLiteral("Nombre"), QStringLiteral("otro"));
        QCOMPARE(q.RecordCount(), 0);
        q.Refresh();
        QCOMPARE(visibleNames(q), QStringList{QStringLiteral("OTRO, PUESTO")});
        q.clearFilter();
        QCOMPARE(q.RecordCount(), ids.size() + 1);
    }

    void statementOrderKeptWithoutIndexFields()
    {
        storeEmployees({QStringLiteral("PEREZ"), QStringLiteral("ALVAREZ"), QStringLiteral("GOMEZ")});
        QueryObject q(statements::employees() + QStringLiteral(" ORDER BY Nombre"));
        q.Open();
        QCOMPARE(visibleNames(q),
                 (QStringList{QStringLiteral("ALVAREZ"), QStringLiteral("GOMEZ"), QStringLiteral("PEREZ")}));
    }

    // The rows the database keeps are those the old client-side rule keeps: the text contained, letter case ignored
    // as Qt compares it, every other character literal.
    void filterKeepsWhatTheClientRuleKeeps_data()
    {
        QTest::addColumn<QString>("typed");
        for (const char* t : {"ñ", "Ñ", "muñoz", "MUÑOZ", "ángel", "ÁNGEL", "angel", "é", "*", "?", "[", "]", "[x]",
                              "x]", "%", "_", "a_b", "50%", "'", "\"", "\\", "\\%", "' OR '1'='1", "^", "$", ".", "a.b",
                              "(", "|", "+", "{2}", "σ", "Σ", "k", "s", " ", "ü", "Ü", "ç",
                              // long enough for an index of three-letter pieces, with letters it may fold otherwise
                              "elvin", "KELVIN k", "long s", "LONG S", "muñoz, á", "a_b 50% ÜÇ", "back\\slash \\%",
                              "\"tito\"", "(c|d)+ ^$", "ngel ç", "ΟΔΟΣ", "ODOS", "axb 5"})
            QTest::newRow(t) << QString::fromUtf8(t);
    }
    void filterKeepsWhatTheClientRuleKeeps()
    {
        QFETCH(QString, typed);
        const QStringList nombres{QStringLiteral("MUÑOZ, ÁNGEL"),
                                  QStringLiteral("muñoz, ángel"),
                                  QStringLiteral("Peña* José"),
                                  QStringLiteral("LÓPEZ? [X] Ü"),
                                  QStringLiteral("A_B 50% üç"),
                                  QStringLiteral("AXB 500"),
                                  QStringLiteral("O'NEIL"),
                                  QStringLiteral("BACK\\SLASH \\%"),
                                  QStringLiteral("DIAZ \"TITO\""),
                                  QStringLiteral("ΟΔΟΣ καλος"),
                                  QStringLiteral("Kelvin \u212A"),
                                  QStringLiteral("long \u017F"),
                                  QStringLiteral("a.b (c|d)+ ^$ {2}"),
                                  QStringLiteral("ANGEL Ç")};
        storeEmployees(nombres);
        QStringList expected;
        for (const QString& n : nombres) {
            if (n.contains(typed, Qt::CaseInsensitive))
                expected << n;
        }
        QueryObject q(statements::employees(), QStringLiteral("id"));
        q.Open();
        QVERIFY(q.readsInWindows());
        q.setFilter(QStringLiteral("Nombre"), typed);
        QCOMPARE(visibleNames(q), expected);
        QCOMPARE(q.RecordCount(), expected.size());
    }
};

QV_TEST_MAIN(TestVentanas)
#include "test_ventanas.moc"
