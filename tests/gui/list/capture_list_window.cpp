// Grabs the settlement list window over a small history, for the README.
#include "database/QueryModel.h"
#include "database/TableObject.h"
#include "settlements/UnitListarLiquidaciones.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestMain.h"

#include <QTableView>
#include <cstdio>

namespace {

// Stores three settlements, links three employees to the second, and saves the list window showing
// them to the path given on the command line. guarda and vincula write through TableObject and
// read a new row's id only after ApplyUpdates; guarda returns it, and vincula puts it in the link
// row. A settlement must therefore exist before employees are linked to it, and all rows are in
// place before the form is built. main returns 2 without a path and 1 if the picture cannot be
// saved.
qint64 guarda(const QString& periodo, const QString& cuota, const QString& otros, const QString& total,
              const QString& numero, int empleados, const QDate& vence)
{
    qv::db::TableObject t(QStringLiteral("liquidaciones"));
    t.Open();
    // The twenty values are matched by position, so their order must follow the table's columns.
    // total goes in twice, tenth and sixteenth, and every row shares one barcode text, as nothing
    // is printed here.
    t.AppendRecord({QString(),
                    periodo,
                    cuota,
                    otros,
                    QStringLiteral("0"),
                    QStringLiteral("160"),
                    QString::number(empleados),
                    QStringLiteral("CABA"),
                    QDateTime(vence, QTime(0, 0)),
                    total,
                    QStringLiteral("-"),
                    QStringLiteral("0"),
                    QStringLiteral("-"),
                    QStringLiteral("-"),
                    QStringLiteral("0"),
                    total,
                    QStringLiteral("302120120400010000004200000000907201206105"),
                    numero,
                    QStringLiteral("0001"),
                    QString::number(cuota.toDouble() * 100)});
    t.ApplyUpdates();
    return t.FieldByName(QStringLiteral("id")).AsInteger();
}

// Appends a new employee on each call without looking up the dni, so linking one person to two
// settlements this way would store that person twice.
void vincula(qint64 liquidacion, const QString& nombre, const QString& dni)
{
    qv::db::TableObject emp(QStringLiteral("Empleados"));
    qv::db::TableObject links(QStringLiteral("liquidacionesEmp"));
    emp.Open();
    links.Open();
    emp.AppendRecord({QString(), nombre, dni});
    emp.ApplyUpdates();
    links.AppendRecord({QString(), QString::number(liquidacion), emp.FieldByName(QStringLiteral("id")).AsInteger()});
    links.ApplyUpdates();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: capture_list_window <file.png>\n");
        return 2;
    }
    const QString destino = QString::fromLocal8Bit(argv[1]);
    qputenv("QUELVORA_TEST_ENGINE", "sqlite");
    qvtest::IsolatedEnvironment environment;
    QApplication app(argc, argv);
    QFont font = QApplication::font(); // as the program sets it
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"),
                      QStringLiteral("Sans Serif")});
    font.setPointSize(8);
    QApplication::setFont(font);
    qvtest::makeDataSource(qv::db::Engine::SQLite, QStringLiteral("3021"));
    guarda(QStringLiteral("2012-02"), QStringLiteral("8"), QStringLiteral("0"), QStringLiteral("8"),
           QStringLiteral("00000001"), 2, QDate(2012, 4, 10));
    // Totals are passed in, not computed, so they have to be kept in step by hand: 12,5 plus 0,31
    // gives 12,81.
    const qint64 marzo = guarda(QStringLiteral("2012-03"), QStringLiteral("12,5"), QStringLiteral("0,31"),
                                QStringLiteral("12,81"), QStringLiteral("00000002"), 3, QDate(2012, 5, 10));
    guarda(QStringLiteral("2012-04"), QStringLiteral("1234,5"), QStringLiteral("8"), QStringLiteral("1242,5"),
           QStringLiteral("00000003"), 3, QDate(2012, 6, 10));
    vincula(marzo, QStringLiteral("GOMEZ, ANA MARIA"), QStringLiteral("20111222"));
    vincula(marzo, QStringLiteral("PEREZ, JUAN"), QStringLiteral("30444555"));
    vincula(marzo, QStringLiteral("NUNEZ, LUCIA"), QStringLiteral("28765432"));

    TLiquidacionesListadosForm form;
    form.show();
    // Rows count from zero, so this makes the second row current.
    form.DBGrid1->setCurrentIndex(form.DataSource1->index(1, 0));
    // Lets the pending show and selection events run before the window is grabbed.
    QApplication::processEvents();
    return form.grab().save(destino) ? 0 : 1;
}
