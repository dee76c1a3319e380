/*
 * Tests the yearly settlement history from the stored rows to the window's table and chart, the
 * printed statement and the PDF copy kept for the year. Helpers write settlements and employee
 * links straight into the tables, and others read back what the window's model and chart hold.
 * Printed results are judged from the PDF itself, by its text, its embedded images and the colours
 * of a rendered page. Every test gets a new data source, output folder and report file from init,
 * and any copy kept earlier is deleted first. The window reads a year when it is selected, so rows
 * must be stored before that.
 */
#include "database/Historial.h"
#include "database/Liquidaciones.h"
#include "database/TableObject.h"
#include "platform/ReportEngine.h"
#include "settlements/ImpresionHistorial.h"
#include "settlements/UnitHistorial.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/PdfTools.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestMain.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <memory>

using qv::db::TableObject;
using namespace qvtest;

namespace {

// One settlement to store, filled by position, so a new field in the middle would shift the
// callers' values. Fields left out keep defaults that agree with each other: one percent of 907 is
// 9,07, and with otros at 0 the total is also 9,07. Amounts are text with a decimal comma.
struct Guardada
{
    QString periodo;
    QString numero;
    QString masa = QStringLiteral("907");
    QString cuota = QStringLiteral("9,07");
    QString otros = QStringLiteral("0");
    QString total = QStringLiteral("9,07");
    QString empleados = QStringLiteral("3");
    QDate vence{2012, 6, 10};
    QString prefijo = QStringLiteral("0001"); // 0002: a second settlement of its period, under the first's number
};

// The twenty values the entry window appends, in column order.
qint64 guarda(const Guardada& g)
{
    TableObject t(QStringLiteral("liquidaciones"));
    t.Open();
    // Positional: a value moved here lands in another column. The total is written in two places,
    // and the first value is empty because the id is read back after storing.
    t.AppendRecord({QString(),
                    g.periodo,
                    g.cuota,
                    g.otros,
                    QStringLiteral("0"),
                    QStringLiteral("160"),
                    g.empleados,
                    QStringLiteral("CABA"),
                    QDateTime(g.vence, QTime(0, 0)),
                    g.total,
                    QString(),
                    QString(),
                    QString(),
                    QString(),
                    QString(),
                    g.total,
                    QStringLiteral("302120120400010000004200000000907201206105"),
                    g.numero,
                    g.prefijo,
                    g.masa});
    t.ApplyUpdates();
    return t.FieldByName(QStringLiteral("id")).AsInteger();
}

// Links the settlement to newly created employees. The count is independent of the empleados value
// stored in the settlement, which lets tests make the two differ.
void vincula(qint64 liquidacion, int cuantos)
{
    // Static, so it keeps growing from test to test and no name or number is used twice in a run.
    static int siguiente = 0;
    TableObject emp(QStringLiteral("Empleados"));
    TableObject links(QStringLiteral("liquidacionesEmp"));
    emp.Open();
    links.Open();
    for (int i = 0; i < cuantos; ++i) {
        // The braces guarantee evaluation from left to right, so the name and the number use the
        // same new value: first EMPLEADO 1 with 20000001.
        emp.AppendRecord(
            {QString(), QStringLiteral("EMPLEADO %1").arg(++siguiente), QString::number(20000000 + siguiente)});
        emp.ApplyUpdates();
        links.AppendRecord(
            {QString(), QString::number(liquidacion), emp.FieldByName(QStringLiteral("id")).AsInteger()});
        links.ApplyUpdates();
    }
}

// Edits the company row that the new data source already holds. The printing test looks for these
// two texts in the statement.
void datosEmpresa()
{
    TableObject t(QStringLiteral("Empresa"));
    t.Open();
    t.Edit();
    t.FieldByName(QStringLiteral("RazonSocial")).setAsString(QStringLiteral("Metalúrgica Ñandú S.R.L."));
    t.FieldByName(QStringLiteral("Estabelcimiento")).setAsString(QStringLiteral("Planta Las Higueras"));
    t.ApplyUpdates();
}

// A year around its edges: December before, January after, and periods that only look like the year's.
void vecinos()
{
    // The totals 1000, 2000 and 4000 are far larger than the amounts beside them, so a neighbour
    // counted by mistake would show in the sums at once.
    guarda({QStringLiteral("2011-12"), QStringLiteral("00000090"), QStringLiteral("1"), QStringLiteral("1"),
            QStringLiteral("0"), QStringLiteral("1000")});
    guarda({QStringLiteral("2013-01"), QStringLiteral("00000091"), QStringLiteral("1"), QStringLiteral("1"),
            QStringLiteral("0"), QStringLiteral("2000")});
    // The five malformed periods get 00000092 to 00000096. They cover a month 13, a month 0, a
    // month without its zero, the same with a trailing space that brings it to seven characters,
    // and a valid period behind a stray letter.
    int numero = 92;
    for (const char* p : {"2012-13", "2012-00", "2012-1", "2012-1 ", "x2012-01"})
        guarda({QString::fromLatin1(p), QStringLiteral("000000%1").arg(numero++), QStringLiteral("1"),
                QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("4000")});
}

// Reads the model and not the painted view, so cells covered by a span are returned too.
QStringList fila(QTableView* g, int r)
{
    QStringList out;
    for (int c = 0; c < g->model()->columnCount(); ++c)
        out << g->model()->index(r, c).data().toString();
    return out;
}

QString celda(QTableView* g, int r, int c)
{
    return g->model()->index(r, c).data().toString();
}

QChart* grafico(THistorialForm* w)
{
    auto* vista = qobject_cast<QChartView*>(w->Grafico);
    return vista ? vista->chart() : nullptr;
}

// Returns the bar values in order, one per month. If the chart is absent, or does not hold exactly
// one series with one set, the list is empty and the comparisons with twelve values fail.
QList<qreal> barras(THistorialForm* w)
{
    if (!grafico(w))
        return {};
    const auto series = grafico(w)->series();
    if (series.size() != 1)
        return {};
    auto* barSeries = qobject_cast<QBarSeries*>(series.first());
    if (!barSeries || barSeries->barSets().size() != 1)
        return {};
    QList<qreal> out;
    const QBarSet* set = barSeries->barSets().first();
    for (int i = 0; i < set->count(); ++i)
        out << set->at(i);
    return out;
}

// Pixels of the statement's red (the months without a settlement) on a page rendered by poppler.
int rojos(const QString& png)
{
    const QImage page(png);
    int n = 0;
    // Steps by two in both directions, so about one pixel in four is looked at and the count is a
    // sample. An image that did not load has no height and gives 0, which fails the caller's
    // threshold.
    for (int y = 0; y < page.height(); y += 2)
        for (int x = 0; x < page.width(); x += 2) {
            const QColor c = page.pixelColor(x, y);
            n += c.red() > 150 && c.green() < 80 && c.blue() < 80;
        }
    return n;
}

// Returns one line per image in the PDF. Empty parts are dropped first, so a final line break does
// not count as an image.
QStringList imagenesDelPdf(const QString& pdf)
{
    QStringList lineas =
        runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}).split(u'\n', Qt::SkipEmptyParts);
    return lineas.mid(2); // two heading lines
}

} // namespace

// Qt Test calls init and cleanup around each test, and around each data row as well, so the window
// and the output folder never pass from one test to the next.
class TestHistorial : public QObject
{
    Q_OBJECT

    std::unique_ptr<THistorialForm> m_w;
    // Assigning a new folder in init destroys the previous object, which deletes the old folder
    // with its printed files.
    std::unique_ptr<QTemporaryDir> m_out;

    void abre()
    {
        m_w = std::make_unique<THistorialForm>();
        m_w->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
    }

    void copiaReporte()
    {
        // QFile::copy does not overwrite, so a file left by an earlier test has to go first.
        QFile::remove(QStringLiteral("Historial.rav"));
        QVERIFY(QFile::copy(qEnvironmentVariable("QUELVORA_SOURCE_DIR") + QStringLiteral("/reports/Historial.rav"),
                            QStringLiteral("Historial.rav")));
    }

    // The year fills both places: 2012 gives a path ending in 2012/historial-2012.pdf.
    QString archivo(int anio) const
    {
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
               QStringLiteral("/Quelvora/%1/historial-%1.pdf").arg(anio);
    }

    // 2012: January one settlement with two links, March two (three links and none), the rest none.
    QList<qint64> anio2012()
    {
        // January's total is 12,35 + 0,1 = 12,45. The first March row adds 0,2, so that the year's
        // sum of otros is 0,1 + 0,2, a sum binary fractions do not hold exactly.
        const qint64 enero = guarda({QStringLiteral("2012-01"), QStringLiteral("00000001"), QStringLiteral("1234,5"),
                                     QStringLiteral("12,35"), QStringLiteral("0,1"), QStringLiteral("12,45"),
                                     QStringLiteral("2"), QDate(2012, 2, 15)});
        const qint64 marzo1 = guarda({QStringLiteral("2012-03"), QStringLiteral("00000002"), QStringLiteral("907"),
                                      QStringLiteral("9,07"), QStringLiteral("0,2"), QStringLiteral("9,27"),
                                      QStringLiteral("3"), QDate(2012, 4, 16)});
        // Same period and number as the row before, told apart by prefix 0002. It declares 40
        // employees and gets no links, so the declared and linked counts cannot be confused.
        const qint64 marzo2 = guarda({QStringLiteral("2012-03"), QStringLiteral("00000002"), QStringLiteral("100000"),
                                      QStringLiteral("1000"), QStringLiteral("0"), QStringLiteral("1000"),
                                      QStringLiteral("40"), QDate(2012, 4, 20), QStringLiteral("0002")});
        vincula(enero, 2);
        vincula(marzo1, 3);
        return {enero, marzo1, marzo2};
    }

private slots:
    void initTestCase() { QV_SKIP_UNLESS_ENGINE(qvtest::testEngine()); }

    // The data source comes first, because datosEmpresa edits a row in it. The report file is put
    // back each time, since one test removes it.
    void init()
    {
        qvtest::makeDataSource(qvtest::testEngine(), QStringLiteral("3021"));
        datosEmpresa();
        m_out = std::make_unique<QTemporaryDir>();
        QVERIFY(m_out->isValid());
        qv::ReportEngine::setOutputFolder(m_out->path());
        copiaReporte();
        const QString archivados =
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Quelvora");
        QDir(archivados).removeRecursively(); // each test starts with no copy kept
        // Covers the case of a plain file under that name, which removeRecursively does not
        // handle. When there is nothing to remove, the call just returns false.
        QFile::remove(archivados);
    }

    void cleanup()
    {
        // The window goes before the data source is closed, so it never outlives the data it
        // reads.
        m_w.reset();
        qv::db::closeDataSource();
    }

    void opensOnTheCurrentYear()
    {
        const int hoy = QDate::currentDate().year();
        guarda({QStringLiteral("%1-05").arg(hoy), QStringLiteral("00000001")});
        abre();
        QCOMPARE(m_w->windowTitle(), QStringLiteral("Historial."));
        QCOMPARE(m_w->anio->value(), hoy);
        QCOMPARE(m_w->historial().total.liquidaciones, 1);
        // Row 4 is May because each of the four empty months before it takes one row. The second
        // cell joins prefix and number: 0001 and 00000001.
        QCOMPARE(fila(m_w->Grilla, 4).mid(0, 2),
                 (QStringList{QStringLiteral("Mayo"), QStringLiteral("0001") + "00000001"}));
        // Shown again after another year was looked at, it starts from the current year again.
        m_w->anio->setValue(2001);
        m_w->hide();
        m_w->show();
        QCOMPARE(m_w->anio->value(), hoy);
        QCOMPARE(m_w->historial().anio, hoy);
    }

    // Shows an empty year while its neighbours hold data, and the ways to reach a year: arrow
    // keys, typing and setValue.
    void yearWithoutSettlementsMarksEveryMonth()
    {
        vecinos();
        anio2012();
        abre();
        m_w->anio->setValue(2011);
        QTest::keyClick(m_w->anio, Qt::Key_Down); // the arrows step through the years
        QCOMPARE(m_w->anio->value(), 2010);
        QCOMPARE(m_w->historial().anio, 2010);
        // A typed year is read when it is complete.
        m_w->anio->selectAll();
        QTest::keyClicks(m_w->anio, QStringLiteral("2012"));
        // The digits are typed but not yet confirmed, so the history must still be that of 2010;
        // Return makes it load 2012.
        QCOMPARE(m_w->historial().anio, 2010);
        QTest::keyClick(m_w->anio, Qt::Key_Return);
        QCOMPARE(m_w->historial().anio, 2012);
        QCOMPARE(m_w->historial().total.liquidaciones, 3);
        m_w->anio->setValue(2010);
        QTableView* g = m_w->Grilla;
        // Twelve months, one row each, and the totals row.
        QCOMPARE(g->model()->rowCount(), 13);
        for (int r = 0; r < 12; ++r) {
            QCOMPARE(celda(g, r, THistorialForm::Mes), qv::nombreDelMes(r + 1));
            const QModelIndex sin = g->model()->index(r, THistorialForm::Boleta);
            QCOMPARE(sin.data().toString(), QStringLiteral("SIN LIQUIDACIÓN"));
            QCOMPARE(sin.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(0xc0, 0x00, 0x00));
            // The mark covers the row from the Boleta column to the last one, leaving only the
            // month's name beside it.
            QCOMPARE(g->columnSpan(r, THistorialForm::Boleta), THistorialForm::Columnas - THistorialForm::Boleta);
        }
        // Zero amounts are written without a leading zero, as ",00", while counts show "0".
        QCOMPARE(fila(g, 12), (QStringList{"TOTAL 2010", "0 liquidaciones", ",00", ",00", ",00", ",00", "0", "0", ""}));
        QCOMPARE(barras(m_w.get()), QList<qreal>(12, 0.0));
    }

    // Checks a full year against sums that can be done by hand. Masa is 1234,50 + 907 + 100000 =
    // 102141,50, cuota 12,35 + 9,07 + 1000 = 1021,42 and total 12,45 + 9,27 + 1000 = 1021,72.
    // Declared employees are 2 + 3 + 40 = 45, but linked ones only 2 + 3 + 0 = 5.
    void monthWithTwoSettlementsAndTheTotals()
    {
        vecinos();
        anio2012();
        abre();
        m_w->anio->setValue(2012);
        QTableView* g = m_w->Grilla;
        // January, February, March twice, April to December, the totals.
        QCOMPARE(g->model()->rowCount(), 1 + 1 + 2 + 9 + 1);
        QCOMPARE(fila(g, 0),
                 (QStringList{"Enero", "000100000001", "1.234,50", "12,35", ",10", "12,45", "2", "2", "15/02/2012"}));
        QCOMPARE(celda(g, 1, THistorialForm::Boleta), QStringLiteral("SIN LIQUIDACIÓN"));
        QCOMPARE(fila(g, 2),
                 (QStringList{"Marzo", "000100000002", "907,00", "9,07", ",20", "9,27", "3", "3", "16/04/2012"}));
        // The second settlement of a month leaves the month's name blank.
        QCOMPARE(fila(g, 3), (QStringList{"", "000200000002", "100.000,00", "1.000,00", ",00", "1.000,00", "40", "0",
                                          "20/04/2012"}));
        QCOMPARE(g->columnSpan(2, THistorialForm::Boleta), 1);
        // March's extra row moves the later months down by one, so here the row index equals the
        // month's number: row 4 is April.
        for (int r = 4; r < 13; ++r) {
            QCOMPARE(celda(g, r, THistorialForm::Mes), qv::nombreDelMes(r));
            QCOMPARE(celda(g, r, THistorialForm::Boleta), QStringLiteral("SIN LIQUIDACIÓN"));
        }
        // Exact sums: 0,1 + 0,2 is 0,30, not a binary fraction's neighbour.
        QCOMPARE(fila(g, 13), (QStringList{"TOTAL 2012", "3 liquidaciones", "102.141,50", "1.021,42", ",30", "1.021,72",
                                           "45", "5", ""}));
        QCOMPARE(g->model()->index(13, 0).data(Qt::FontRole).value<QFont>().bold(), true);
        QVERIFY(!g->model()->index(0, 0).data(Qt::FontRole).value<QFont>().bold());
        // A month with two settlements has a single bar holding their sum: 9.27 + 1000 = 1009.27
        // for March.
        const QList<qreal> esperadas{12.45, 0, 1009.27, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        const QList<qreal> vistas = barras(m_w.get());
        QCOMPARE(vistas.size(), 12);
        // The bars are floating-point values, so they are compared with a tolerance, unlike the
        // exact texts of the table.
        for (int i = 0; i < 12; ++i)
            QVERIFY2(qAbs(vistas[i] - esperadas[i]) < 1e-9, qPrintable(QString::number(vistas[i])));
        QCOMPARE(grafico(m_w.get())->title(), QStringLiteral("Monto total pagado por mes, 2012"));

        // A settlement stored meanwhile shows when the year is read again.
        guarda({QStringLiteral("2012-12"), QStringLiteral("00000003")});
        // Stepping to 2013 and back changes the value twice. Setting 2012 again would not do,
        // since a spin box does not signal an unchanged value.
        QTest::keyClick(m_w->anio, Qt::Key_Up);
        QTest::keyClick(m_w->anio, Qt::Key_Down);
        QCOMPARE(m_w->historial().total.liquidaciones, 4);
        QCOMPARE(celda(g, 12, THistorialForm::Boleta), QStringLiteral("000100000003"));
    }

    void printsTheStatementAndKeepsItsCopy()
    {
        anio2012();
        abre();
        m_w->anio->setValue(2012);
        // Created before the click, so that any message raised while printing is recorded and can
        // be shown if the check fails.
        MessageRecorder mensajes;
        QTest::mouseClick(m_w->Imprimir, Qt::LeftButton);
        QVERIFY2(mensajes.records.isEmpty(), qPrintable(mensajes.texts().join(u'|')));
        const QStringList salidas = QDir(m_out->path()).entryList({QStringLiteral("*.pdf")}, QDir::Files);
        QCOMPARE(salidas, QStringList{QStringLiteral("Historial.pdf")});
        const QString pdf = m_out->filePath(salidas.first());
        const QString texto = pdfText(pdf);
        for (const QString& visto :
             {QStringLiteral("Historial de liquidaciones del año 2012"), QStringLiteral("Metalúrgica Ñandú S.R.L."),
              QStringLiteral("Planta Las Higueras"), QStringLiteral("000100000001"), QStringLiteral("1.234,50"),
              QStringLiteral("100.000,00"), QStringLiteral("15/02/2012"), QStringLiteral("3 liquidaciones"),
              QStringLiteral("102.141,50"), QStringLiteral("1.021,72")})
            QVERIFY2(texto.contains(visto), qPrintable(visto + QStringLiteral(" not in:\n") + texto));
        // Twelve months less January and March leaves ten marks.
        QCOMPARE(texto.count(QStringLiteral("SIN LIQUIDACIÓN")), 10);
        QVERIFY(texto.contains(QStringLiteral("000100000002")));
        QVERIFY(texto.contains(QStringLiteral("000200000002")));
        QVERIFY(!texto.contains(QStringLiteral("anuladas")));
        // The months without a settlement in red; the chart as a picture of print quality.
        QVERIFY(rojos(renderFirstPage(pdf)) > 100);
        const QStringList imagenes = imagenesDelPdf(pdf);
        QCOMPARE(imagenes.size(), 1);
        const QStringList columnas = imagenes.first().simplified().split(u' ');
        // The fourth column of the pdfimages list is the width. A line with too few columns gives
        // an empty text, which converts to 0 and fails.
        QVERIFY2(columnas.value(3).toInt() >= 2000, qPrintable(imagenes.first())); // width in pixels

        // The copy: the same statement, private.
        const QString copia = archivo(2012);
        QCOMPARE(m_w->pdfHistorial(), copia);
        QVERIFY(QFile::exists(copia));
        // The copy must be readable and writable by its owner and closed to group and others.
        const QFileDevice::Permissions permisos = QFile::permissions(copia);
        QVERIFY(permisos.testFlag(QFileDevice::ReadOwner) && permisos.testFlag(QFileDevice::WriteOwner));
        QVERIFY(!(permisos & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                              QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther)));
        QCOMPARE(pdfText(copia), texto);
        QCOMPARE(imagenesDelPdf(copia).size(), 1);
    }

    // A year with no rows is still printed and kept: twelve marked months and a total of 0
    // settlements.
    void printsAYearWithoutSettlements()
    {
        abre();
        m_w->anio->setValue(1999);
        MessageRecorder mensajes;
        m_w->ImprimirClick();
        QVERIFY2(mensajes.records.isEmpty(), qPrintable(mensajes.texts().join(u'|')));
        const QString texto = pdfText(archivo(1999));
        QCOMPARE(texto.count(QStringLiteral("SIN LIQUIDACIÓN")), 12);
        QVERIFY(texto.contains(QStringLiteral("0 liquidaciones")));
    }

    // Without the report file nothing is printed nor kept, and the clerk is told which file is missing.
    void missingReportFileIsSaid()
    {
        anio2012();
        // init has already copied the report file, so it is removed here, before printing looks
        // for it.
        QFile::remove(QStringLiteral("Historial.rav"));
        abre();
        m_w->anio->setValue(2012);
        MessageRecorder mensajes;
        m_w->ImprimirClick();
        QCOMPARE(mensajes.records.size(), 1);
        QVERIFY2(mensajes.records.first().text.contains(QStringLiteral("NO EXISTE EL ARCHIVO DE REPORTE")) &&
                     mensajes.records.first().text.contains(QStringLiteral("Historial.rav")),
                 qPrintable(mensajes.records.first().text));
        QVERIFY(!QFile::exists(archivo(2012)));
        QVERIFY(m_w->pdfHistorial().isEmpty());
    }

    // A copy that cannot be written is said once; the print still goes on.
    void copyThatCannotBeWrittenIsSaid()
    {
        const QString carpeta = QFileInfo(archivo(2012)).absolutePath();
        // Only the parent of the year's folder is created; the year's own name must stay free for
        // the blocking file.
        QVERIFY(QDir().mkpath(QFileInfo(carpeta).absolutePath()));
        QFile bloqueo(carpeta); // a file where the year's folder would go
        QVERIFY(bloqueo.open(QIODevice::WriteOnly));
        bloqueo.close();
        abre();
        m_w->anio->setValue(2012);
        MessageRecorder mensajes;
        m_w->ImprimirClick();
        QCOMPARE(mensajes.records.size(), 1);
        QVERIFY2(mensajes.records.first().text.startsWith(
                     QStringLiteral("NO SE PUDO GUARDAR LA COPIA EN PDF DEL HISTORIAL")),
                 qPrintable(mensajes.records.first().text));
        // The printed PDF is in the output folder although the copy failed, and pdfHistorial stays
        // empty because there is no copy to point to.
        QCOMPARE(QDir(m_out->path()).entryList({QStringLiteral("*.pdf")}, QDir::Files).size(), 1);
        QVERIFY(m_w->pdfHistorial().isEmpty());
    }

    // An annulled settlement (marked through the list's service) stays on record apart from its month, out of the
    // totals and of the chart.
    void annulledSettlementsStandApart()
    {
        QList<qv::db::LiquidacionDelHistorial> leidas = qv::db::leeLiquidacionesDelAnio(2012);
        QVERIFY(leidas.isEmpty());
        anio2012();
        leidas = qv::db::leeLiquidacionesDelAnio(2012);
        QCOMPARE(leidas.size(), 3);
        // The rows come back in the order they were stored, so index 1 is the first March
        // settlement, with its three links, and index 2 the second.
        QCOMPARE(leidas[1].vinculados, 3);
        QVERIFY(!leidas[2].anulada);
        qv::db::anulaLiquidacion(leidas[2].id, QStringLiteral("CARGADA DOS VECES"), QStringLiteral("prueba"));
        leidas = qv::db::leeLiquidacionesDelAnio(2012);
        QCOMPARE(leidas.size(), 3);
        QVERIFY(!leidas[0].anulada && !leidas[1].anulada);
        QVERIFY(leidas[2].anulada);
        const qv::db::Historial h = qv::db::armaHistorial(2012, leidas);
        // meses counts from 0, so index 2 is March. The annulled row has left it for the separate
        // list, and the month's total falls from 1009.27 to 9.27.
        QCOMPARE(h.meses[2].liquidaciones.size(), 1);
        QCOMPARE(h.meses[2].totalPagado, qv::db::importeDeTexto(QStringLiteral("9.27")));
        QCOMPARE(h.anuladas.size(), 1);
        QCOMPARE(h.anuladas.first().id, leidas[2].id);
        QCOMPARE(h.total.liquidaciones, 2);
        // 12,45 + 9,27 = 21,72; the declared employees likewise drop from 45 to 2 + 3 = 5.
        QCOMPARE(qv::db::textoImporte(h.total.totales), QStringLiteral("21,72"));
        QCOMPARE(h.total.totalempleados, 5);

        qv::ImpresionHistorial impresion(nullptr);
        MessageRecorder mensajes;
        // Prints from the assembled history alone, with no window open, and still leaves the
        // year's copy in its usual place.
        impresion.imprime(h, imagenDelGraficoHistorial(h, QSize(510, 227), 1));
        QVERIFY2(mensajes.records.isEmpty(), qPrintable(mensajes.texts().join(u'|')));
        const QString texto = pdfText(archivo(2012));
        QVERIFY(texto.contains(QStringLiteral("Liquidaciones anuladas (fuera de los totales)")));
        QVERIFY(texto.contains(QStringLiteral("2 liquidaciones")));
        // This amount belongs only to the annulled settlement, so finding it proves that the row
        // is still listed; the remaining masa adds up to just 2.141,50.
        QVERIFY(texto.contains(QStringLiteral("100.000,00")));
    }

    // Each row pairs a number written with a decimal point with the text expected from it: comma
    // for decimals, points between thousands, always two decimals and no zero before the comma.
    void amountTexts_data()
    {
        QTest::addColumn<QString>("decimal");
        QTest::addColumn<QString>("texto");
        QTest::newRow("whole") << "1234"
                               << "1.234,00";
        QTest::newRow("half") << "0.5"
                              << ",50";
        QTest::newRow("four decimals") << "9.0700"
                                       << "9,07";
        QTest::newRow("negative") << "-1234567.891"
                                  << "-1.234.567,89";
        // The carry runs through every decimal into the whole part: 1.99995 rounds to 2.0000 at
        // four decimals and is shown as 2,00.
        QTest::newRow("fifth decimal rounds") << "1.99995"
                                              << "2,00";
        // An empty text counts as zero and is not an error.
        QTest::newRow("empty") << ""
                               << ",00";
    }
    void amountTexts()
    {
        QFETCH(QString, decimal);
        QFETCH(QString, texto);
        // Goes from text to amount and back, so a failing row may lie in either conversion.
        QCOMPARE(qv::db::textoImporte(qv::db::importeDeTexto(decimal)), texto);
    }
};

QV_TEST_MAIN(TestHistorial)
#include "test_historial.moc"
