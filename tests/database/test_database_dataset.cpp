// The dataset interface as its users see it, the same for a table object, a query object read in windows and one
// read whole: open and close, the walk to Eof, fields by name (letter case ignored) and their conversions, reads
// without a current row, and the signals the data-aware boxes listen to. Registered once per engine.

#include "database/Dataset.h"
#include "database/QueryObject.h"
#include "database/Statements.h"
#include "database/TableObject.h"
#include "platform/Errors.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestMain.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <memory>

using namespace qv::db;

namespace {

std::unique_ptr<Dataset> makeDataset(const QString& kind)
{
    if (kind == QLatin1String("table"))
        return std::make_unique<TableObject>(QStringLiteral("Empleados"));
    if (kind == QLatin1String("windowed query"))
        return std::make_unique<QueryObject>(statements::employees(), QStringLiteral("id"));
    // The statement's own order is kept: read whole.
    return std::make_unique<QueryObject>(statements::employees() + QStringLiteral(" ORDER BY id"));
}

void storeEmployees(const QStringList& nombres)
{
    QSqlQuery q(dataSource());
    q.prepare(QStringLiteral("INSERT INTO Empleados (Nombre, Dni) VALUES (?, ?)"));
    for (int i = 0; i < nombres.size(); ++i) {
        q.addBindValue(nombres[i]);
        q.addBindValue(QString::number(20000001 + i));
        if (!q.exec())
            qFatal("insert failed");
    }
}

void addKinds()
{
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"table", "windowed query", "whole query"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

} // namespace

class TestDataset : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        QV_SKIP_UNLESS_ENGINE(qvtest::testEngine());
        qvtest::makeDataSource(qvtest::testEngine());
    }

    void closedAndEmpty_data() { addKinds(); }
    void closedAndEmpty()
    {
        QFETCH(QString, kind);
        const std::unique_ptr<Dataset> d = makeDataset(kind);
        QVERIFY(!d->Active());
        QVERIFY(d->Eof());
        QVERIFY(!d->HasCurrentRow());
        try {
            d->First();
            QFAIL("a move on a closed dataset passed");
        } catch (const qv::DatabaseError& e) {
            QVERIFY2(e.message().endsWith(QStringLiteral(": NO ESTÁ ABIERTO")), qPrintable(e.message()));
        }

        // No rows: Eof at once, and reads give no value, empty text, zero and an invalid date.
        d->Open();
        QVERIFY(d->Active());
        QVERIFY(d->Eof());
        QVERIFY(!d->HasCurrentRow());
        QCOMPARE(d->RecordCount(), 0);
        Field dni = d->FieldByName(QStringLiteral("dni"));
        QVERIFY(dni.IsNull());
        QVERIFY(!dni.Value().isValid());
        QCOMPARE(dni.AsString(), QString());
        QCOMPARE(dni.AsInteger(), 0);
        QVERIFY(!dni.AsDateTime().isValid());
        d->First();
        d->Next();
        QVERIFY(d->Eof());
    }

    void walksAndReadsFields_data() { addKinds(); }
    void walksAndReadsFields()
    {
        QFETCH(QString, kind);
        const QStringList nombres{QStringLiteral("PEREZ, ANA"), QStringLiteral("DIAZ, EVA"),
                                  QString::fromUtf8("MUÑOZ, JOSÉ")};
        storeEmployees(nombres);
        const std::unique_ptr<Dataset> d = makeDataset(kind);
        QSignalSpy rows(d.get(), &Dataset::rowsChanged);
        QSignalSpy current(d.get(), &Dataset::currentChanged);
        d->Open();
        QVERIFY(rows.count() >= 1);
        QVERIFY(current.count() >= 1);
        QVERIFY(d->HasCurrentRow());
        if (const auto* q = qobject_cast<QueryObject*>(d.get()))
            QCOMPARE(q->readsInWindows(), kind == QLatin1String("windowed query"));
        QCOMPARE(d->RecordCount(), 3);

        // Column names with letter case ignored; an unknown one throws, naming it.
        const int nombre = d->columnIndex(QStringLiteral("NOMBRE"));
        QVERIFY(nombre >= 0);
        QCOMPARE(d->columnIndex(QStringLiteral("nombre")), nombre);
        QCOMPARE(d->FieldAt(nombre).FieldName(), d->columnDef(nombre).name);
        QCOMPARE(d->columnIndex(QStringLiteral("sueldo")), -1);
        try {
            d->FieldByName(QStringLiteral("sueldo"));
            QFAIL("an unknown field was found");
        } catch (const qv::DatabaseError& e) {
            QVERIFY2(e.message().endsWith(QLatin1String(": NO EXISTE EL CAMPO \"sueldo\"")), qPrintable(e.message()));
        }

        // The walk visits the rows once, in id order, and ends with Eof.
        QStringList walked;
        QList<int> dnis;
        current.clear();
        for (d->First(); !d->Eof(); d->Next()) {
            walked << d->FieldByName(QStringLiteral("Nombre")).AsString();
            dnis << d->FieldByName(QStringLiteral("DNI")).AsInteger(); // a text holding a whole number
        }
        QCOMPARE(walked, nombres);
        QCOMPARE(dnis, (QList<int>{20000001, 20000002, 20000003}));
        QVERIFY(current.count() >= 3);
        QVERIFY_THROWS_EXCEPTION(qv::ConversionError, d->FieldByName(QStringLiteral("Nombre")).AsInteger());
        QVERIFY_THROWS_EXCEPTION(qv::ConversionError, d->FieldByName(QStringLiteral("Nombre")).AsDateTime());

        d->Last();
        QCOMPARE(d->FieldByName(QStringLiteral("nombre")).AsString(), nombres.last());
        QVERIFY(!d->Eof());
        d->First();
        QCOMPARE(d->FieldByName(QStringLiteral("nombre")).AsString(), nombres.first());

        rows.clear();
        current.clear();
        d->Close();
        QVERIFY(!d->Active());
        QVERIFY(d->Eof());
        QVERIFY(!d->HasCurrentRow());
        QCOMPARE(rows.count(), 1);
        QCOMPARE(current.count(), 1);
        QVERIFY(!d->FieldByName(QStringLiteral("nombre")).Value().isValid());
    }

    // A query object's fields are read only, unless written through the grid (QueryModel).
    void queryFieldsAreReadOnly()
    {
        storeEmployees({QStringLiteral("PEREZ, ANA")});
        QueryObject q(statements::employees(), QStringLiteral("id"));
        q.Open();
        try {
            q.FieldByName(QStringLiteral("Nombre")).setAsString(QStringLiteral("OTRO"));
            QFAIL("a query object's field was written");
        } catch (const qv::DatabaseError& e) {
            QCOMPARE(e.message(), QStringLiteral("CONSULTA: NO SE PUEDE MODIFICAR"));
        }
        q.Refresh();
        QCOMPARE(q.FieldByName(QStringLiteral("Nombre")).AsString(), QStringLiteral("PEREZ, ANA"));
    }
};

QV_TEST_MAIN(TestDataset)
#include "test_database_dataset.moc"
