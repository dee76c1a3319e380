// Grabs the history window over a small history, and the first page of its printed statement, for the README.
#include "database/TableObject.h"
#include "platform/ReportEngine.h"
#include "settlements/UnitHistorial.h"
#include "tests/support/PdfTools.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSpinBox>
#include <cstdio>

namespace {

// Appends one settlement row and returns its id. The values are positional, so their order must
// match the table's columns; total goes in twice and the first value stays empty. The id is read
// only after ApplyUpdates has stored the row.
qint64 guarda(const QString& periodo, const QString& masa, const QString& cuota, const QString& otros,
              const QString& total, const QString& numero, int empleados, const QDate& vence,
              const QString& prefijo = QStringLiteral("0001"))
{
    qv::db::TableObject t(QStringLiteral("liquidaciones"));
    t.Open();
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
                    QString(),
                    QString(),
                    QString(),
                    QString(),
                    QString(),
                    total,
                    QStringLiteral("302120120400010000004200000000907201206105"),
                    numero,
                    prefijo,
                    masa});
    t.ApplyUpdates();
    return t.FieldByName(QStringLiteral("id")).AsInteger();
}

// Creates new employees numbered from desde and links each one to the settlement. Each employee is
// stored before its link, because the link needs the employee's id. Callers must move desde on
// themselves, or names and numbers repeat: 1 and 12 give EMPLEADO 1 to EMPLEADO 12.
void vincula(qint64 liquidacion, int desde, int cuantos)
{
    qv::db::TableObject emp(QStringLiteral("Empleados"));
    qv::db::TableObject links(QStringLiteral("liquidacionesEmp"));
    emp.Open();
    links.Open();
    for (int i = desde; i < desde + cuantos; ++i) {
        emp.AppendRecord({QString(), QStringLiteral("EMPLEADO %1").arg(i), QString::number(20000000 + i)});
        emp.ApplyUpdates();
        links.AppendRecord(
            {QString(), QString::number(liquidacion), emp.FieldByName(QStringLiteral("id")).AsInteger()});
        links.ApplyUpdates();
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Exit code 2 means wrong usage; 1 is kept for a capture that failed.
    if (argc < 3) {
        std::fprintf(stderr, "usage: capture_historial <window.png> <printed.png>\n");
        return 2;
    }
    // Before the test environment moves the working folder.
    const QString ventana = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QString impreso = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
    qputenv("QUELVORA_TEST_ENGINE", "sqlite");
    // Declared before the application object, so it is destroyed after it.
    qvtest::IsolatedEnvironment environment;
    QApplication app(argc, argv);
    QFont font = QApplication::font(); // as the program sets it
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"),
                      QStringLiteral("Sans Serif")});
    font.setPointSize(8);
    QApplication::setFont(font);
    qvtest::makeDataSource(qv::db::Engine::SQLite, QStringLiteral("3021"));
    {
        // Edit changes the row already in the table, so the data source must have been made first.
        // The block ends the table object's life before the settlements are stored.
        qv::db::TableObject t(QStringLiteral("Empresa"));
        t.Open();
        t.Edit();
        t.FieldByName(QStringLiteral("RazonSocial")).setAsString(QStringLiteral("Metalúrgica Ñandú S.R.L."));
        t.FieldByName(QStringLiteral("Estabelcimiento")).setAsString(QStringLiteral("Planta Las Higueras"));
        t.ApplyUpdates();
    }
    // 2012: a forgotten August, a March settled twice (the second for a late employee), a growing payroll.
    const QList<int> meses{1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12};
    int numero = 0, empleado = 1;
    for (int mes : meses) {
        // January gives 122500 and December 150000. Each value is a multiple of 100, so the
        // division for cuota loses nothing: 1225 and 1500.
        const int masa = 120000 + mes * 2500;
        const QString cuota = QString::number(masa / 100);
        // The due date is the 15th of the following month: for December, 2012-12-01 becomes
        // 2013-01-01 and then 2013-01-15.
        const qint64 id =
            guarda(QStringLiteral("2012-%1").arg(mes, 2, 10, QLatin1Char('0')), QString::number(masa), cuota,
                   QStringLiteral("0"), cuota, QStringLiteral("%1").arg(++numero, 8, 10, QLatin1Char('0')), 12,
                   QDate(2012, mes, 1).addMonths(1).addDays(14));
        vincula(id, empleado, 12);
        empleado += 12;
        if (mes == 3) {
            // numero is not advanced here, so this row shares 00000003 with the first March
            // settlement and only the prefix 0002 tells them apart. Its total is 95 + 9,5 = 104,5.
            const qint64 extra =
                guarda(QStringLiteral("2012-03"), QStringLiteral("9500"), QStringLiteral("95"), QStringLiteral("9,5"),
                       QStringLiteral("104,5"), QStringLiteral("%1").arg(numero, 8, 10, QLatin1Char('0')), 1,
                       QDate(2012, 5, 2), QStringLiteral("0002"));
            vincula(extra, empleado++, 1);
        }
    }

    QDir().mkpath(QStringLiteral("salida"));
    qv::ReportEngine::setOutputFolder(QDir::current().absoluteFilePath(QStringLiteral("salida")));
    // The report definition must lie in the working folder before printing, since the program
    // looks for it there.
    QFile::copy(QStringLiteral(QUELVORA_SOURCE_DIR "/reports/Historial.rav"), QStringLiteral("Historial.rav"));

    THistorialForm form;
    form.show();
    // The year is set after show, because showing the window puts it back to the current year.
    form.anio->setValue(2012);
    // Lets pending layout and paint events run, so that the grab sees the year just chosen.
    QApplication::processEvents();
    if (!form.grab().save(ventana))
        return 1;
    form.ImprimirClick();
    const QString pdf = QDir::current().absoluteFilePath(QStringLiteral("salida/Historial.pdf"));
    if (!QFile::exists(pdf))
        return 1;
    // pdftoppm adds .png to the name it is given, so the ending is cut first: printed.png is
    // passed as printed. A path without the ending still yields a .png file.
    const QString base = impreso.endsWith(QStringLiteral(".png")) ? impreso.chopped(4) : impreso;
    qvtest::runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("80"), QStringLiteral("-png"),
                                                 QStringLiteral("-singlefile"), pdf, base});
    return QFile::exists(base + QStringLiteral(".png")) ? 0 : 1;
}
