#include "database/TableObject.h"
#include "platform/Errors.h"
#include "tests/support/TestMain.h"

// A program of its own: unixODBC's driver manager remembers a source it has looked up, found or not.
class TestMissingSource : public QObject
{
    Q_OBJECT
private slots:
    void missingDataSourceIsNamed()
    {
        qv::db::TableObject t(QStringLiteral("Empleados"));
        try {
            t.Open();
            QFAIL("opened without a data source");
        } catch (const qv::DatabaseError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("\"quelvora\"")), qPrintable(e.message()));
            QVERIFY(e.message().startsWith(QStringLiteral("NO SE PUEDE ABRIR EL ORIGEN DE DATOS")));
        }
        QVERIFY(!t.Active());
    }
};

QV_TEST_MAIN(TestMissingSource)
#include "test_missing_source.moc"
