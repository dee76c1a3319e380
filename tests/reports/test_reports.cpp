/*
 * Drives the report engine from template to paper: in-memory datasets feed ReportProject and
 * ReportEngine, and the resulting PDFs are read back as text, as rendered pixels and as decoded
 * barcodes. Before each test, init builds the datasets, the engine and its three connections anew
 * and copies the shipped templates into the working folder, where ReportProject finds them by bare
 * name. The tests then set up rows, run one or more projects and inspect the files in a temporary
 * folder. The output folder and the report presenter are settings shared by the whole program, so
 * a test that changes them relies on init or on a restoring destructor to put them back.
 */
#include "MemoryDataset.h"
#include "platform/Barcode.h"
#include "platform/Errors.h"
#include "platform/Messages.h"
#include "platform/ReportCheck.h"
#include "platform/ReportEngine.h"
#include "platform/ReportWindows.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/PdfTools.h"
#include "tests/support/TestMain.h"
#include "tests/support/VistaPrevia.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QTimer>
#include <cmath>
#include <memory>
#include <numeric>

using qvtest::decodedBarcodes;
using qvtest::ListDatasets;
using qvtest::pdfPages;
using qvtest::pdfText;
using qvtest::runTool;

namespace {

// Dark runs of one scanline that stand within a barcode (a table border far from the bars is left out).
QList<QPair<int, int>> barRuns(const QImage& gray, int y)
{
    // The scan works in two passes: first every dark run of the row, whatever it belongs to, then
    // only the runs with a close neighbour. Dark means a grey value under 128, so pixels at 10, 11
    // and 12 give the run {10, 3}.
    QList<QPair<int, int>> runs; // start, length
    const uchar* line = gray.constScanLine(y);
    for (int x = 0; x < gray.width();) {
        if (line[x] < 128) {
            int end = x;
            // The width test comes before the pixel test, so a run touching the right edge ends
            // there and is still recorded. Since the loop starts on a dark pixel, end finishes
            // beyond x and the outer loop moves on.
            while (end < gray.width() && line[end] < 128)
                ++end;
            runs.append({x, end - x});
            x = end;
        } else {
            ++x;
        }
    }
    QList<QPair<int, int>> bars;
    for (int i = 0; i < runs.size(); ++i) {
        // The gap is measured from the end of one run to the start of the next. Runs {100, 4} and
        // {110, 10} are 110 - 104 = 6 pixels apart, so both stay; a run at 600 after them is 480
        // away and goes, unless another follows within 30 pixels, about 2.5 mm at 300 dpi.
        const bool nearPrevious = i > 0 && runs[i].first - (runs[i - 1].first + runs[i - 1].second) < 30;
        const bool nearNext = i + 1 < runs.size() && runs[i + 1].first - (runs[i].first + runs[i].second) < 30;
        if (nearPrevious || nearNext)
            bars.append(runs[i]);
    }
    return bars;
}

// Row ranges where a barcode stands: many bars on every row for at least 8 mm (text lines are far lower).
QList<QPair<int, int>> barcodeBands(const QImage& gray)
{
    // A 42-digit symbol has 109 bars, so asking for 100 leaves room for a few that merge or fade
    // in rendering. Both ends of a band are inclusive row numbers.
    QList<QPair<int, int>> bands;
    int start = -1;
    // The loop runs one row past the image so that a band reaching the bottom edge is closed too.
    // The height test has to stay in front of barRuns, which would otherwise read beyond the last
    // row.
    for (int y = 0; y <= gray.height(); ++y) {
        const bool bar = y < gray.height() && barRuns(gray, y).size() >= 100;
        if (bar && start < 0)
            start = y;
        if (!bar && start >= 0) {
            // At 300 dpi 8 mm is 94.5 rows, so 95 is the shortest band accepted. Here y is already
            // the first row after the band, hence y - 1 as its end.
            if (y - start >= 8 * 300 / 25.4)
                bands.append({start, y - 1});
            start = -1;
        }
    }
    return bands;
}

QString sourceFile(const QString& relative)
{
    // The variable must hold the root of the source tree. When it is unset the path starts at the
    // file system's root, and the copies made in init fail.
    return qEnvironmentVariable("QUELVORA_SOURCE_DIR") + u'/' + relative;
}

void writeFile(const QString& path, const QString& text)
{
    // Truncate matters to tests that write the same template twice: a shorter second text must not
    // keep the tail of the first. The text goes out as UTF-8, with its line ends untouched.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

// Leaves the reports of a run beside the build when asked, so they can be looked at (docs/boleta.png).
void keep(const QString& pdf)
{
    const QString folder = qEnvironmentVariable("QUELVORA_KEEP_REPORTS");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        const QString target = folder + u'/' + QFileInfo(pdf).fileName();
        // QFile::copy refuses to replace an existing file, so without this removal the folder
        // would keep the report of an earlier run.
        QFile::remove(target);
        QFile::copy(pdf, target);
    }
}

} // namespace

// The connections are built on the addresses of the datasets inside m_data, so a new m_data needs
// new connections. That is why init replaces datasets, engine and connections together and no test
// swaps one of them alone.
class TestReports : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_out;
    std::unique_ptr<ListDatasets> m_data;
    std::unique_ptr<qv::ReportEngine> m_engine;
    std::unique_ptr<qv::ReportConnection> m_liq, m_emp, m_empleados;

    // Lists PDFs only, sorted by name, so that a test can compare the whole list: an unexpected
    // report shows up as well as a missing one, while the PNG pictures made in the same folder do
    // not count.
    QStringList outputs() const
    {
        return QDir(m_out->path()).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
    }
    QString output(const QString& name) const { return m_out->filePath(name); }

    // The settlement list's usual state: two settlements, the user on the second, its three employees.
    void fillHistory()
    {
        // The first settlement gets a period, slip number and barcode of its own, so that a report
        // taking the wrong row is noticed. The second sets only its id and slip number and keeps
        // the defaults of the struct for the rest, among them the barcode the tests look for.
        ListDatasets::Settlement first;
        first.id = 41;
        first.periodo = QStringLiteral("2012-03");
        first.slip = QStringLiteral("000100000041");
        first.barCode = QStringLiteral("302120120300010000004100000000000201204105");
        m_data->addSettlement(first);
        ListDatasets::Settlement second;
        second.id = 42;
        second.slip = QStringLiteral("000100000042");
        m_data->addSettlement(second);
        // Rows count from zero, so row 1 is settlement 42, the one the employees below are linked
        // to.
        m_data->liquidaciones.setCurrentRow(1);
        m_data->addEmployee(QStringLiteral("GÓMEZ, ANA MARÍA"), QStringLiteral("20111222"), 42);
        m_data->addEmployee(QStringLiteral("PÉREZ, JUAN"), QStringLiteral("30444555"), 42);
        m_data->addEmployee(QStringLiteral("ÑÁÑEZ, LUCÍA"), QStringLiteral("F1234567"), 42);
    }

    void copyReportFiles()
    {
        // The files are removed first because QFile::copy does not overwrite. Copying them for
        // each test also brings back a template that an earlier test deleted.
        for (const char* name : {"boleta.rav", "Empleados.rav"}) {
            QFile::remove(QString::fromLatin1(name));
            QVERIFY(QFile::copy(sourceFile(QStringLiteral("reports/") + QString::fromLatin1(name)),
                                QString::fromLatin1(name)));
        }
    }

private slots:
    void init()
    {
        m_out = std::make_unique<QTemporaryDir>();
        QVERIFY(m_out->isValid());
        // The folder is a static setting of the engine and outlives a test. Some tests clear it to
        // reach the preview, so it has to be set again each time and not once for the class.
        qv::ReportEngine::setOutputFolder(m_out->path());
        m_data = std::make_unique<ListDatasets>();
        m_engine = std::make_unique<qv::ReportEngine>();
        // The names given here are the ones templates use in their tags, so renaming one breaks
        // the shipped reports. Only the settlements' connection is built with OpenStateOnly;
        // slipReadsOnlyTheSettlementItPrints depends on a run touching a single row of that
        // dataset.
        m_liq = std::make_unique<qv::ReportConnection>(QStringLiteral("RvDataSetConnectionLIQ"), &m_data->liquidaciones,
                                                       qv::ReportConnection::Restore::OpenStateOnly);
        m_emp = std::make_unique<qv::ReportConnection>(QStringLiteral("RvDataSetConnectionEMP"), &m_data->empresa);
        m_empleados =
            std::make_unique<qv::ReportConnection>(QStringLiteral("RvDataSetConnectionEmpleados"), &m_data->empleados);
        // The engine is handed plain pointers while the unique_ptr members keep ownership, so the
        // connections must stay alive for as long as the engine runs reports.
        for (auto* c : {m_liq.get(), m_emp.get(), m_empleados.get()})
            m_engine->addConnection(c);
        copyReportFiles();
    }

    void slipCarriesSettlementEmployerAndThreeReadableBarcodes()
    {
        fillHistory();
        qv::ReportProject boleta(QStringLiteral("boleta.rav"), m_engine.get());
        const QString pdf = boleta.execute();
        QCOMPARE(pdf, output(QStringLiteral("boleta.pdf")));
        keep(pdf);
        QCOMPARE(pdfPages(pdf), 1);

        const QString text = pdfText(pdf);
        // The texts are checked as they are displayed, with a dot between thousands and a comma
        // before decimals. They are written as UTF-8 bytes and converted with fromUtf8, or the
        // accented ones would not match.
        for (const char* expected : {"Boleta de Depósito",
                                     "QUELVORA",
                                     "EJEMPLAR PARA EL BANCO",
                                     "EJEMPLAR PARA QUELVORA",
                                     "EJEMPLAR PARA EL EMPLEADOR",
                                     "000100000042",
                                     "2012-04",
                                     "Metalúrgica Ñandú S.R.L.",
                                     "Avenida Sabattini 2450",
                                     "Río Cuarto",
                                     "Planta Las Higueras",
                                     "0358-4630021",
                                     "123.450,00",
                                     "1.234,50",
                                     "12,34",
                                     ",50",
                                     "1.000,00",
                                     "CC-778",
                                     "147,34",
                                     "OB-5521",
                                     "Banco del Interior",
                                     "100,00",
                                     "1.247,34",
                                     "Córdoba",
                                     "10/06/2012",
                                     "302120120400010000004200000000907201206105"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
        // Each of the three copies carries the title once, so the count shows that none is missing
        // or doubled. The settlement before the current one must leave no trace.
        QCOMPARE(text.count(QStringLiteral("Boleta de Depósito")), 3);
        QVERIFY2(!text.contains(QStringLiteral("000100000041")), "printed a settlement other than the current one");

        // zbar reports equal symbols of one image once: read each copy's barcode from its own strip.
        const QImage page(qvtest::renderFirstPage(pdf));
        const QList<QPair<int, int>> bands = barcodeBands(page.convertToFormat(QImage::Format_Grayscale8));
        QCOMPARE(bands.size(), 3);
        for (int i = 0; i < bands.size(); ++i) {
            const QString strip = output(QStringLiteral("copia%1.png").arg(i));
            // The strip takes 120 extra rows on each side, about 10 mm. For a band from 500 to 660
            // it starts at row 380 and is 160 + 240 = 400 rows high, with the symbol whole and no
            // other one in it, as decodedBarcodes must return exactly one code.
            QVERIFY(
                page.copy(0, bands[i].first - 120, page.width(), bands[i].second - bands[i].first + 240).save(strip));
            QCOMPARE(decodedBarcodes(strip), QStringList{QStringLiteral("302120120400010000004200000000907201206105")});
        }
    }

    // A scanner needs 0.25-0.30 mm narrow bars, 3:1 wide bars, ten narrow bars of quiet zone, 13 mm of height.
    void barcodeGeometryOnPaper()
    {
        fillHistory();
        const QString pdf = qv::ReportProject(QStringLiteral("boleta.rav"), m_engine.get()).execute();
        const QImage page = QImage(qvtest::renderFirstPage(pdf)).convertToFormat(QImage::Format_Grayscale8);
        QVERIFY(!page.isNull());
        // The page is rendered at 300 dpi, so a millimetre is about 11.81 pixels. This factor has
        // to follow the resolution if renderFirstPage ever changes it.
        const double pxPerMm = 300 / 25.4;
        const QList<QPair<int, int>> bands = barcodeBands(page);
        QCOMPARE(bands.size(), 3);
        for (const auto& band : bands) {
            // The band's ends are inclusive, so the difference is one row less than the real
            // height and the check errs on the strict side: 13 mm is 153.5 pixels, so a difference
            // of at least 154 is needed.
            const double heightMm = (band.second - band.first) / pxPerMm;
            QVERIFY2(heightMm >= 13, qPrintable(QString::number(heightMm)));
            const int y = (band.first + band.second) / 2;
            const QList<QPair<int, int>> bars = barRuns(page, y);
            // Interleaved 2 of 5 writes one digit of a pair in the bars and the other in the
            // spaces between them, so 42 digits are 21 pairs of five bars. With two bars for the
            // start and two for the stop that is 2 + 105 + 2 = 109.
            QCOMPARE(bars.size(), 2 + 42 / 2 * 5 + 2); // start, five bars a digit pair, stop
            // Six pixels separate the two widths well: a narrow bar of 0.25 to 0.30 mm covers 3 to
            // 3.5 pixels, and one three times as wide covers 9 to 10.6.
            QList<int> narrow, wide;
            for (const auto& bar : bars)
                (bar.second < 6 ? narrow : wide).append(bar.second);
            // A single bar is a whole number of pixels and too coarse to judge: 0.28 mm is 3.3
            // pixels and shows as 3 or 4. The mean over all narrow bars gives the fraction back,
            // and the limits below allow 0.01 mm more on each side than the scanner's range.
            const double narrowMm = std::accumulate(narrow.begin(), narrow.end(), 0.0) / narrow.size() / pxPerMm;
            const double wideMm = std::accumulate(wide.begin(), wide.end(), 0.0) / wide.size() / pxPerMm;
            QVERIFY2(narrowMm >= 0.24 && narrowMm <= 0.31, qPrintable(QString::number(narrowMm)));
            QVERIFY2(wideMm / narrowMm > 2.7 && wideMm / narrowMm < 3.3,
                     qPrintable(QString::number(wideMm / narrowMm)));

            // Nothing dark within ten narrow bars either side, over the whole height of the bars.
            const int quiet = int(std::ceil(10 * narrowMm * pxPerMm));
            // The left value is the first dark pixel of the first bar and the right one the first
            // pixel after the last bar, so the loops look at exactly the quiet pixels and never at
            // a bar. With narrow bars of 0.28 mm the zone is 33.07 pixels, rounded up to 34.
            const int left = bars.first().first, right = bars.last().first + bars.last().second;
            for (int row = band.first; row <= band.second; ++row) {
                const uchar* line = page.constScanLine(row);
                for (int x = left - quiet; x < left; ++x)
                    QVERIFY2(line[x] >= 128, "mark in the left quiet zone");
                for (int x = right; x < right + quiet; ++x)
                    QVERIFY2(line[x] >= 128, "mark in the right quiet zone");
            }
        }
    }

    // Printing one slip out of a long list reads that settlement alone, and prints it and no other.
    void slipReadsOnlyTheSettlementItPrints()
    {
        // Slip numbers follow the ids, padded to eight digits after 0001: id 150 becomes
        // 000100000150. The loop sets no barcode, so all settlements share the default one and
        // only the slip numbers tell them apart.
        for (int i = 1; i <= 300; ++i) {
            ListDatasets::Settlement s;
            s.id = i;
            s.slip = QStringLiteral("0001%1").arg(i, 8, 10, QLatin1Char('0'));
            m_data->addSettlement(s);
        }
        // Row 149 counted from zero is the settlement with id 150. The slips on both sides of it,
        // 149 and 151, are looked for later to catch a row taken one too early or too late.
        m_data->liquidaciones.setCurrentRow(149);
        const QString pdf = qv::ReportProject(QStringLiteral("boleta.rav"), m_engine.get()).execute();
        // The set is compared whole, so a run that walks the list to find its row or to count it
        // fails here even when the printed slip is right.
        QCOMPARE(m_data->liquidaciones.readRows, QSet<int>{149});
        const QString text = pdfText(pdf);
        QCOMPARE(text.count(QStringLiteral("000100000150")), 3);
        QVERIFY(!text.contains(QStringLiteral("000100000149")));
        QVERIFY(!text.contains(QStringLiteral("000100000151")));
        const QStringList codes = qvtest::barcodesPerCopy(qvtest::renderFirstPage(pdf));
        QCOMPARE(codes.size(), 3);
        QCOMPARE(codes.count(QStringLiteral("302120120400010000004200000000907201206105")), 3);
    }

    void employeeList_data()
    {
        // Zero employees gives the notice instead of rows, three fit on one page, and the larger
        // lists cross page breaks. Three thousand also takes the row numbers to four digits.
        QTest::addColumn<int>("employees");
        QTest::addColumn<bool>("severalPages");
        QTest::newRow("none") << 0 << false;
        QTest::newRow("three") << 3 << false;
        QTest::newRow("two hundred") << 200 << true;
        QTest::newRow("three thousand") << 3000 << true;
    }
    void employeeList()
    {
        QFETCH(int, employees);
        QFETCH(bool, severalPages);
        ListDatasets::Settlement s;
        s.id = 7;
        s.slip = QStringLiteral("000100000007");
        m_data->addSettlement(s);
        // The number is repeated in surname and document, so a row mixing cells of two employees
        // can be told: i = 7 gives APELLIDO007 and 20000007. The width of 3 is only a minimum, so
        // 3000 is written in full.
        for (int i = 1; i <= employees; ++i)
            m_data->addEmployee(QStringLiteral("APELLIDO%1, NOMBRE").arg(i, 3, 10, QLatin1Char('0')),
                                QString::number(20000000 + i), 7);

        const QString pdf = qv::ReportProject(QStringLiteral("Empleados.rav"), m_engine.get()).execute();
        QCOMPARE(pdf, output(QStringLiteral("Empleados.pdf")));
        keep(pdf);
        const QString text = pdfText(pdf);
        QVERIFY(text.contains(QStringLiteral("Cantidad de empleados: %1").arg(employees)));
        QCOMPARE(text.contains(QStringLiteral("La liquidación no tiene empleados vinculados.")), employees == 0);

        // Page by page: the heading and the numbering line on each, the rows in order with their numbers and
        // document numbers, none lost or repeated across a page break.
        const int pages = pdfPages(pdf);
        QCOMPARE(pages > 1, severalPages);
        // A form feed separates the pages in the extracted text. Skipping empty parts drops the
        // piece left after a feed that ends the last page, which would otherwise count as one page
        // too many.
        const QStringList pageTexts = text.split(u'\f', Qt::SkipEmptyParts);
        QCOMPARE(pageTexts.size(), pages);
        // The captures are the row's number, the number inside the surname and the document
        // number. Employee 12 reads as 12, 012 and 20000012, and toInt drops the padding before
        // the comparison.
        static const QRegularExpression row(QStringLiteral(R"((\d+)\s+APELLIDO(\d+), NOMBRE\s+(\d+))"));
        // The counter is not reset between pages, so a row lost or repeated at a page break fails
        // at the next comparison. It ends one past the last row, hence the expected - 1 after the
        // loop; with no employees it stays at 1 and the check reads 0 = 0.
        int expected = 1;
        for (int p = 0; p < pages; ++p) {
            const QString& page = pageTexts[p];
            QVERIFY2(page.contains(QStringLiteral("Página %1 de %2").arg(p + 1).arg(pages)), qPrintable(page));
            QCOMPARE(page.count(QStringLiteral("Apellido, Nombre")), 1);
            QVERIFY(page.contains(QStringLiteral("Metalúrgica Ñandú S.R.L.")));
            QVERIFY(page.contains(QStringLiteral("000100000007")));
            for (auto it = row.globalMatch(page); it.hasNext(); ++expected) {
                const QRegularExpressionMatch m = it.next();
                QCOMPARE(m.captured(1).toInt(), expected);
                QCOMPARE(m.captured(2).toInt(), expected);
                QCOMPARE(m.captured(3).toInt(), 20000000 + expected);
            }
        }
        QCOMPARE(expected - 1, employees);
    }

    // The list's pages as they were painted before its painting was made faster, to the pixel: a few hundred rows
    // with names that wrap over two or three lines, one word wider than its column (clipped), accented capitals and
    // escaped characters, over several page breaks. The pictures (tests/reports/data/empleados-*.png, 100 dpi) were
    // made from the earlier painting; QUELVORA_KEEP_REPORTS keeps the new ones beside the report for a look.
    void employeeListPagesAsPaintedBefore()
    {
        // The three employees of fillHistory come before the 300 added here, so the list has 303
        // rows. The stored pictures depend on all of them: changing fillHistory, or the names
        // built below, calls for new pictures.
        fillHistory();
        for (int i = 1; i <= 300; ++i) {
            // The variations add up, in this order. Employee 77 gets both the long ending and the
            // accented beginning, 143 the beginning and the escaped ending. Multiples of 7 and 45
            // first meet at 315, past the end of the loop.
            QString nombre = QStringLiteral("APELLIDO%1, NOMBRE").arg(i, 3, 10, QLatin1Char('0'));
            if (i % 7 == 0)
                nombre += QStringLiteral(" DE LA SANTÍSIMA TRINIDAD Y TODOS LOS SANTOS DEL CIELO, DE LA CONCEPCIÓN "
                                         "INMACULADA Y DEL SAGRADO CORAZÓN");
            if (i % 45 == 0)
                nombre += QStringLiteral(" DEL PILAR MONTSERRAT DE LAS MERCEDES BELÉN DE LOS REMEDIOS ÁNGELES");
            if (i % 11 == 0)
                nombre = QStringLiteral("ÑÁÑEZ ÚRSULA, ÉLIDA ÖRJAN ") + nombre;
            if (i % 13 == 0)
                nombre += QStringLiteral(" O'BRIEN & CÍA <S.R.L.>");
            // This replaces the name instead of adding to it. Ninety letters without a space give
            // the layout nowhere to break the line, which is what makes the word wider than its
            // column.
            if (i == 150)
                nombre = QString(90, u'W');
            m_data->addEmployee(nombre, QString::number(20000000 + i * 7919), 42);
        }
        const QString pdf = qv::ReportProject(QStringLiteral("Empleados.rav"), m_engine.get()).execute();
        keep(pdf);
        const int pages = pdfPages(pdf);
        // The page count is checked first because the pictures belong to fixed pages: the first,
        // one in the middle and the last. With another count, page 9 would be missing or hold
        // other rows.
        QCOMPARE(pages, 9);
        for (const int page : {1, 5, 9}) {
            const QString base = pdf + QStringLiteral("-%1").arg(page);
            // The same number for -f and -l picks one page, and -singlefile keeps pdftoppm from
            // adding a page number to the name, so the picture is exactly base plus .png.
            // Resolution and grey mode must stay those of the stored pictures.
            runTool(QStringLiteral("pdftoppm"),
                    {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-gray"), QStringLiteral("-png"),
                     QStringLiteral("-singlefile"), QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                     QString::number(page), pdf, base});
            const QImage painted = QImage(base + QStringLiteral(".png")).convertToFormat(QImage::Format_Grayscale8);
            keep(base + QStringLiteral(".png"));
            const QImage before = QImage(sourceFile(QStringLiteral("tests/reports/data/empleados-%1.png").arg(page)))
                                      .convertToFormat(QImage::Format_Grayscale8);
            // A picture that cannot be loaded is a null image, so this tells a missing file from a
            // changed page. The sizes are compared before the pixels because the loop walks both
            // images by the size of the new one.
            QVERIFY(!before.isNull());
            QCOMPARE(painted.size(), before.size());
            // There is no tolerance: a single grey level of difference in one pixel fails the
            // page. All differences are counted instead of stopping at the first, so the message
            // shows whether a few pixels moved or the whole page.
            int differing = 0;
            for (int y = 0; y < painted.height(); ++y)
                for (int x = 0; x < painted.width(); ++x)
                    differing += painted.constScanLine(y)[x] != before.constScanLine(y)[x];
            QVERIFY2(differing == 0, qPrintable(QStringLiteral("page %1: %2 pixels differ").arg(page).arg(differing)));
        }
    }

    // The print command runs the slip, then the list; a missing file stops it where it is missing.
    void missingProjectFile_data()
    {
        // With the slip's file missing nothing is written, as the list's turn never comes. With
        // the list's file missing the slip is already out and stays.
        QTest::addColumn<QString>("missing");
        QTest::addColumn<QStringList>("produced");
        QTest::newRow("slip") << "boleta.rav" << QStringList{};
        QTest::newRow("employee list") << "Empleados.rav" << QStringList{QStringLiteral("boleta.pdf")};
    }
    void missingProjectFile()
    {
        QFETCH(QString, missing);
        QFETCH(QStringList, produced);
        fillHistory();
        QVERIFY(QFile::remove(missing));
        // Creating a project for a file that does not exist does not fail; the file is read when
        // execute is first called. So both projects can be made outside the handler and the error
        // still comes from within it.
        qv::ReportProject slip(QStringLiteral("boleta.rav"), m_engine.get());
        qv::ReportProject list(QStringLiteral("Empleados.rav"), m_engine.get());
        qvtest::MessageRecorder messages;
        // The exception of the first execute leaves the lambda and skips the second. runHandler
        // turns it into one message and returns false, which is why the test looks at the recorder
        // instead of catching anything.
        QVERIFY(!qv::runHandler([&] {
            slip.execute();
            list.execute();
        }));
        QCOMPARE(messages.records.size(), 1);
        QCOMPARE(messages.records[0].kind, qv::MessageKind::ErrorReport);
        QCOMPARE(messages.records[0].text, QStringLiteral("NO EXISTE EL ARCHIVO DE REPORTE: ") +
                                               QDir::current().absoluteFilePath(missing) + u'.');
        QCOMPARE(outputs(), produced);
    }

    // The file is looked for in the working folder of the first run, read once, and kept.
    void projectIsReadAtFirstRunAndKept()
    {
        // The starting folder is kept to return to at the end, because the working folder belongs
        // to the whole process and the other tests use relative names.
        const QString first = QDir::currentPath();
        QVERIFY(QDir().mkpath(QStringLiteral("otra")));
        writeFile(QStringLiteral("otra/prueba.rav"), QStringLiteral("<p>VERSION UNO</p>"));
        // The project is made while the working folder has no prueba.rav of this test; the file is
        // in otra, entered just before the first run. Finding it shows that the folder counts at
        // the first run and not when the project is created.
        qv::ReportProject project(QStringLiteral("prueba.rav"), m_engine.get());
        QVERIFY(QDir::setCurrent(QStringLiteral("otra")));
        const QString one = project.execute();
        QVERIFY(pdfText(one).contains(QStringLiteral("VERSION UNO")));
        QCOMPARE(project.loadedPath(), QDir::current().absoluteFilePath(QStringLiteral("prueba.rav")));

        // The file now holds another text and the working folder changes back, yet the same
        // project must still print the first version. Only the new project made below reads the
        // file again and prints the second.
        writeFile(QStringLiteral("prueba.rav"), QStringLiteral("<p>VERSION DOS</p>"));
        QVERIFY(QDir::setCurrent(first));
        const QString again = project.execute();
        QCOMPARE(QFileInfo(again).fileName(), QStringLiteral("prueba-2.pdf"));
        QVERIFY(pdfText(again).contains(QStringLiteral("VERSION UNO")));
        QVERIFY(QFile::exists(one)); // repeated runs do not overwrite each other

        QVERIFY(QDir::setCurrent(QStringLiteral("otra")));
        const QString restarted = qv::ReportProject(QStringLiteral("prueba.rav"), m_engine.get()).execute();
        QVERIFY(pdfText(restarted).contains(QStringLiteral("VERSION DOS")));
        QVERIFY(QDir::setCurrent(first));
    }

    // Closed datasets are opened for the run on their first row and closed again; open ones keep their row.
    void connectionsOpenAndRestoreDatasets()
    {
        fillHistory();
        m_data->empleados.setCurrentRow(2);
        m_data->liquidaciones.close();
        m_data->empresa.close();
        // Filling the lists and closing them may have moved these counters, so they start from
        // zero here and afterwards show only what the run itself did.
        m_data->liquidaciones.opens = m_data->liquidaciones.closes = 0;
        m_data->empresa.opens = m_data->empresa.closes = 0;
        writeFile(
            QStringLiteral("estado.rav"),
            QStringLiteral("<p>LIQ={{#RvDataSetConnectionLIQ.current}}{{Expr1017}}{{/RvDataSetConnectionLIQ.current}}"
                           " EMP={{RvDataSetConnectionEMP.current.convenio}}"
                           " ACTUAL={{RvDataSetConnectionEmpleados.current.nombre}}"
                           " FILAS={{RvDataSetConnectionEmpleados.count}}</p>"));
        const QString text = pdfText(qv::ReportProject(QStringLiteral("estado.rav"), m_engine.get()).execute());
        // The user stood on settlement 42, but its list was closed, so the run opens it on its
        // first row and prints 41. The employee list was open and keeps the third employee, row 2,
        // even though counting its rows takes the run over the whole list.
        QVERIFY2(text.contains(QStringLiteral("LIQ=000100000041 EMP=3021 ACTUAL=ÑÁÑEZ, LUCÍA FILAS=3")),
                 qPrintable(text));
        QVERIFY(!m_data->liquidaciones.isOpen());
        QVERIFY(!m_data->empresa.isOpen());
        QCOMPARE(m_data->liquidaciones.opens, 1);
        QCOMPARE(m_data->empresa.closes, 1);
        QVERIFY(m_data->empleados.isOpen());
        QCOMPARE(m_data->empleados.currentRow(), 2);
        QCOMPARE(m_data->empleados.opens + m_data->empleados.closes, 0);
    }

    void datasetFailingToOpenLeavesTheOthersClosed()
    {
        fillHistory();
        m_data->liquidaciones.close();
        m_data->empleados.close();
        m_data->empleados.failOpen = true;
        QVERIFY_THROWS_EXCEPTION(qv::DatabaseError,
                                 qv::ReportProject(QStringLiteral("boleta.rav"), m_engine.get()).execute());
        // The settlements were closed before the run and the company's data was open; after the
        // failure each must be as it was, whatever the run had opened by then. No PDF may exist
        // either, as the error comes before anything is written.
        QVERIFY(!m_data->liquidaciones.isOpen());
        QVERIFY(m_data->empresa.isOpen());
        QVERIFY(outputs().isEmpty());
    }

    // The report gets each field's name, label and type, its display text and its plain stored value.
    void fieldsDisplayTextsAndPlainValues_data()
    {
        // Plain values differ from display texts in three ways: no dot between thousands, no
        // trailing zeros, and a zero before the comma. So 1.234,50 becomes 1234,5, and ,50 becomes
        // 0,5.
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("expected");
        QTest::newRow("display amount") << "{{Cuota}}"
                                        << "1.234,50";
        QTest::newRow("plain amount") << "{{_plain.Cuota}}"
                                      << "1234,5";
        QTest::newRow("plain below one") << "{{_plain.Otros2}}"
                                         << "0,5";
        QTest::newRow("plain whole amount") << "{{_plain.efectivo}}"
                                            << "1000";
        QTest::newRow("display below one") << "{{Otros2}}"
                                           << ",50";
        // The stored value may carry a time of day; at midnight the plain text is the date alone,
        // with no 00:00 after it.
        QTest::newRow("plain midnight date") << "{{_plain.fecha}}"
                                             << "10/06/2012";
        QTest::newRow("plain whole number") << "{{_plain.totaltrabajado}}"
                                            << "87";
        // A field without a label of its own shows its name in that place, as liquidacion does.
        // The types are the C++ names of the stored values.
        QTest::newRow("field list")
            << "{{#RvDataSetConnectionEmpleados.fields}}{{name}}/{{label}}/{{type}};{{/"
               "RvDataSetConnectionEmpleados.fields}}"
            << "nombre/Apellido, Nombre/QString;dni/D.N.I./QString;liquidacion/liquidacion/int;";
    }
    void fieldsDisplayTextsAndPlainValues()
    {
        QFETCH(QString, tag);
        QFETCH(QString, expected);
        fillHistory();
        // Only the expansion is tested here, without painting a PDF. The brackets around the tag
        // make an empty value or a stray space visible in the comparison.
        const QString html = m_engine->expand(QStringLiteral("{{#RvDataSetConnectionLIQ.current}}[") + tag +
                                                  QStringLiteral("]{{/RvDataSetConnectionLIQ.current}}"),
                                              QStringLiteral("prueba"));
        // Expanded text is HTML with its special characters escaped, so it is turned back to plain
        // text before comparing. Otherwise the test would depend on how each character is escaped.
        QCOMPARE(QTextDocumentFragment::fromHtml(html).toPlainText(), u'[' + expected + u']');
    }

    void dataIsEscaped()
    {
        // If the data went into the page as it is, the HTML layout would take <b> and <i> as
        // markup and they would vanish from the text. Reading them back literally shows that they
        // were escaped.
        fillHistory();
        m_data->addEmployee(QStringLiteral("<b>O'BRIEN & CÍA</b>"), QStringLiteral("<i>1</i>"), 42);
        const QString text = pdfText(qv::ReportProject(QStringLiteral("Empleados.rav"), m_engine.get()).execute());
        QVERIFY2(text.contains(QStringLiteral("<b>O'BRIEN & CÍA</b>")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("<i>1</i>")));
    }

    // The list's rows are found in the expanded text whatever the letter case and spacing of their tags; a tag that
    // only begins like a cell's (<thead>, <tdx>) is not one, and a row's cells keep their alignment and span.
    void listRowsReadFromAnyTagSpelling()
    {
        fillHistory();
        // Each employee gives two table rows: number, name and document in three cells, then one
        // cell across all three columns with the document again in brackets.
        writeFile(QStringLiteral("filas.rav"),
                  QStringLiteral("<table border=\"1\"><thead><tr><th width=\"20%\">A</th><th width=\"50%\">B</th>"
                                 "<th width=\"30%\">C</th></tr></thead><tbody class=\"qv-filas\">"
                                 "{{#RvDataSetConnectionEmpleados.rows}}<TR class=\"f\"><TD ALIGN=\"right\">"
                                 "{{_number}}</TD ><td>{{nombre}}<tdx>, MÁS</td\n><Th>{{dni}}</tH></TR\t>"
                                 "<tr><td colspan=\"3\" align=\"center\">[{{dni}}]</td></tr>"
                                 "{{/RvDataSetConnectionEmpleados.rows}}</tbody></table><p>FIN</p>"));
        const QString pdf = qv::ReportProject(QStringLiteral("filas.rav"), m_engine.get()).execute();
        keep(pdf);
        const QString text = pdfText(pdf);
        static const QRegularExpression rows(QStringLiteral(R"((\d)\s*(\S.*\S) , MÁS\s+(\S+)\s*\n\s+\[(\S+)\])"));
        QStringList read;
        for (auto it = rows.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // The fourth capture comes from the employee's second row. Comparing it with the third
            // shows that both rows belong to the same person and that neither slipped out of
            // order.
            QCOMPARE(m.captured(3), m.captured(4));
            read << m.captured(1) + u' ' + m.captured(2) + u' ' + m.captured(3);
        }
        QCOMPARE(read,
                 QStringList({QStringLiteral("1 GÓMEZ, ANA MARÍA 20111222"), QStringLiteral("2 PÉREZ, JUAN 30444555"),
                              QStringLiteral("3 ÑÁÑEZ, LUCÍA F1234567")}));
        // The paragraph after the table must survive too: taking the rows out of the text must not
        // swallow what follows them.
        QVERIFY(text.contains(QStringLiteral("FIN")));
    }

    void badReportsFailWithoutOutput_data()
    {
        // Each case pairs a template with a part of the expected message. Some messages include
        // the line number, so the line breaks inside the contents matter.
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("raw value") << "{{{RvDataSetConnectionEMP.first.RazonSocial}}}"
                                   << "SIN ESCAPAR";
        QTest::newRow("raw ampersand") << "{{& RvDataSetConnectionEMP.first.RazonSocial}}"
                                       << "SIN ESCAPAR";
        QTest::newRow("raw ampersand after spaces, line 3")
            << "<p>\n\n  {{  &   RvDataSetConnectionEMP.first.RazonSocial }}"
            << "malo.rav, LÍNEA 3: {{ & RvDataSetConnectionEMP.first.RazonSocial }} PIDE UN VALOR SIN ESCAPAR";
        QTest::newRow("raw ampersand after a tab") << "{{\t&RvDataSetConnectionEMP.first.RazonSocial}}"
                                                   << "SIN ESCAPAR";
        QTest::newRow("triple braces with spaces") << "{{ {RvDataSetConnectionEMP.first.RazonSocial} }}"
                                                   << "SIN ESCAPAR";
        // With other delimiters a raw value could be written in a form that a search for double
        // braces does not see, so the change itself is refused, whatever follows it.
        QTest::newRow("delimiter change") << "{{=<% %>=}}<%&RvDataSetConnectionEMP.first.RazonSocial%>"
                                          << "LÍNEA 1: {{=<% %>=}} CAMBIA LOS DELIMITADORES";
        QTest::newRow("delimiter change with spaces") << "{{ =| |= }}|&RvDataSetConnectionEMP.first.RazonSocial|"
                                                      << "CAMBIA LOS DELIMITADORES";
        QTest::newRow("partial") << "{{> boleta}}"
                                 << "INCLUYE OTRO REPORTE";
        // The error points to the line where the section opens, not to the end of the file where
        // its absence is noticed. In the next case the closing tag names the inner section still
        // open, so both lines are given.
        QTest::newRow("section never closed")
            << "<p>\n{{#RvDataSetConnectionLIQ.current}}\n{{Periodo}}\n"
            << "malo.rav, LÍNEA 2: LA SECCIÓN {{#RvDataSetConnectionLIQ.current}} NO SE CIERRA";
        QTest::newRow("inner section never closed")
            << "{{#RvDataSetConnectionLIQ.current}}\n{{^copies}}\n{{/RvDataSetConnectionLIQ.current}}"
            << "LÍNEA 3: {{/RvDataSetConnectionLIQ.current}} NO CIERRA LA SECCIÓN {{^copies}} ABIERTA EN LA LÍNEA 2";
        QTest::newRow("close without open") << "x\n{{/copies}}"
                                            << "LÍNEA 2: {{/copies}} CIERRA UNA SECCIÓN QUE NO ESTÁ ABIERTA";
        QTest::newRow("section without a name") << "{{Periodo}}\n{{# }}{{/ }}"
                                                << "LÍNEA 2: {{# }} NO TIENE NOMBRE";
        QTest::newRow("tag of spaces") << "{{ }}"
                                       << "{{ }} ES UNA ETIQUETA VACÍA";
        QTest::newRow("comment of spaces") << "{{! }}"
                                           << "{{! }} NO TIENE NOMBRE";
        QTest::newRow("tag never closed") << "{{Periodo}} {{Periodo"
                                          << "LÍNEA 1: LA ETIQUETA {{Periodo NO SE CIERRA";
        // One level more than kMaxReportDepth, with every section properly closed, so that depth
        // is the only thing wrong. The message gives the limit as 16, so it must change along with
        // the constant.
        QTest::newRow("nesting one past the limit") << QString("{{#copies}}").repeated(qv::kMaxReportDepth + 1) +
                                                           QString("{{/copies}}").repeated(qv::kMaxReportDepth + 1)
                                                    << "MÁS DE 16 SECCIONES ANIDADAS";
        QTest::newRow("four thousand nested sections")
            << QString("{{#copies}}").repeated(4000) + QString("{{/copies}}").repeated(4000)
            << "MÁS DE 16 SECCIONES ANIDADAS";
        // The filler alone reaches kMaxReportBytes and the tag adds 11 bytes more. The cast picks
        // the QString constructor that repeats a character.
        QTest::newRow("file past the size limit")
            << QString(qsizetype(qv::kMaxReportBytes), u'x') + QStringLiteral("{{Periodo}}")
            << "malo.rav ES DEMASIADO GRANDE (MÁS DE 512 KB)";
        // Interleaved 2 of 5 encodes digits in pairs, so three digits cannot be written. The next
        // case has an even length, which leaves the letters as the only reason to refuse it.
        QTest::newRow("odd barcode") << "<img src=\"qv-barcode:123\">"
                                     << "CÓDIGO DE BARRAS INVÁLIDO";
        QTest::newRow("letters in barcode") << "<img src=\"qv-barcode:12AB\">"
                                            << "CÓDIGO DE BARRAS INVÁLIDO";
    }
    void badReportsFailWithoutOutput()
    {
        QFETCH(QString, content);
        QFETCH(QString, message);
        fillHistory();
        // Closed beforehand so that the last check means something: the run may open this dataset,
        // and has to close it again even though it ends in an exception.
        m_data->empresa.close();
        writeFile(QStringLiteral("malo.rav"), content);
        try {
            qv::ReportProject(QStringLiteral("malo.rav"), m_engine.get()).execute();
            QFAIL("no error");
        } catch (const qv::ReportError& e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
        QVERIFY(outputs().isEmpty());
        QVERIFY(!m_data->empresa.isOpen()); // put back even when the run fails
    }

    // The deepest nesting allowed still prints; the report files shipped pass the check.
    void nestingUpToTheLimitPrints()
    {
        // Repeating the same section inside itself reaches the limit with a single connection, and
        // the value must still be found at the innermost level.
        fillHistory();
        writeFile(QStringLiteral("hondo.rav"),
                  QStringLiteral("{{#RvDataSetConnectionLIQ.current}}").repeated(qv::kMaxReportDepth) +
                      QStringLiteral("[{{Expr1017}}]") +
                      QStringLiteral("{{/RvDataSetConnectionLIQ.current}}").repeated(qv::kMaxReportDepth));
        const QString text = pdfText(qv::ReportProject(QStringLiteral("hondo.rav"), m_engine.get()).execute());
        QVERIFY2(text.contains(QStringLiteral("[000100000042]")), qPrintable(text));
        for (const char* name : {"boleta.rav", "Empleados.rav"})
            qv::readReportFile(QString::fromLatin1(name), QString::fromLatin1(name));
    }

    void emptySettlementListPrintsNotice()
    {
        // fillHistory is not called, so the settlement list is empty. The slip must still come
        // out, with a notice in place of the data, and not as an error.
        const QString text = pdfText(qv::ReportProject(QStringLiteral("boleta.rav"), m_engine.get()).execute());
        QVERIFY(text.contains(QStringLiteral("NO HAY UNA LIQUIDACIÓN SELECCIONADA")));
    }

    // Without a test folder the run opens the modal preview and returns only when it is closed.
    void previewIsModalAndTitled()
    {
        fillHistory();
        // Both the folder and the environment variable are cleared, so that the run has nowhere to
        // write and goes to the preview. The next init sets the folder again.
        qv::ReportEngine::setOutputFolder(QString());
        qunsetenv("QUELVORA_TEST_REPORT_DIR");

        QStringList statusLines;
        struct StatusSpy : QObject
        {
            QStringList* lines;
            // Installed on the application, the filter sees the events of widgets the test has no
            // pointer to. Paint is watched besides Show because the label may change once the
            // window is up. Returning false lets every event go on to its receiver.
            bool eventFilter(QObject* o, QEvent* e) override
            {
                if (auto* d = qobject_cast<QProgressDialog*>(o);
                    d && (e->type() == QEvent::Show || e->type() == QEvent::Paint))
                    if (!lines->contains(d->windowTitle() + u'|' + d->labelText()))
                        lines->append(d->windowTitle() + u'|' + d->labelText());
                return false;
            }
        } spy;
        spy.lines = &statusLines;
        qApp->installEventFilter(&spy);

        // The values are copied out while the dialog is open, since it is gone by the time execute
        // returns.
        QString title, docName;
        double zoom = 0;
        bool seen = false;
        QTimer poll;
        // The timer has to be set up before execute, which does not return while the preview is
        // open; the callback then runs from the dialog's own event loop.
        qvtest::cierraVistasPrevias(
            poll,
            [&](QPrintPreviewDialog& dialog, QPrintPreviewWidget& widget) {
                // The callback answers false until the zoom is a custom one, so that title and
                // zoom are read after the preview has applied its own settings and not from its
                // first state.
                if (widget.zoomMode() != QPrintPreviewWidget::CustomZoom)
                    return false;
                seen = true;
                title = dialog.windowTitle();
                docName = dialog.printer()->docName();
                zoom = widget.zoomFactor();
                return true;
            },
            50);
        const QString result = qv::ReportProject(QStringLiteral("boleta.rav"), m_engine.get()).execute();
        qApp->removeEventFilter(&spy);
        // Without this check a preview that never opened would show up only as an empty title. The
        // result is empty because a preview leaves no file to name.
        QVERIFY(seen);
        QVERIFY(result.isEmpty());
        QCOMPARE(title, QStringLiteral("Quelvora"));
        QCOMPARE(docName, QStringLiteral("Quelvora"));
        QCOMPARE(zoom, 1.0);
        QVERIFY2(statusLines.contains(QStringLiteral("Estado del Reporte.|Generando Página 1")),
                 qPrintable(statusLines.join(u',')));
    }

    // The status window comes from the installed presenter, also for the test folder. A program without windows
    // still writes the test folder's PDF, showing nothing; the preview cannot open and the run fails, leaving the
    // lists as they were.
    void statusAndPreviewComeFromThePresenter()
    {
        fillHistory();
        m_data->empresa.close();
        // Unlike the spy of the previous test, this one counts every widget shown, of whatever
        // kind, so that the runs without a presenter can be required to show nothing at all.
        struct ShowSpy : QObject
        {
            QStringList status;
            int shown = 0;
            bool eventFilter(QObject* o, QEvent* e) override
            {
                if (e->type() == QEvent::Show && o->isWidgetType()) {
                    ++shown;
                    if (auto* d = qobject_cast<QProgressDialog*>(o))
                        status << d->windowTitle() + u'|' + d->labelText();
                }
                return false;
            }
        } spy;
        qApp->installEventFilter(&spy);
        QVERIFY(!pdfText(qv::ReportProject(QStringLiteral("boleta.rav"), m_engine.get()).execute()).isEmpty());
        QCOMPARE(spy.status, QStringList{QStringLiteral("Estado del Reporte.|Generando Página 1")});

        // The destructor puts the report windows back even when a failed check leaves the function
        // early. Otherwise every later test would run without a presenter.
        struct Reinstall
        {
            ~Reinstall() { qv::installReportWindows(); }
        } reinstall;
        qv::setReportPresenter(nullptr);
        // The first run showed its status window, so the count starts again here. The check at the
        // end then covers both the PDF written without a presenter and the preview that fails.
        spy.shown = 0;
        const QString pdf = qv::ReportProject(QStringLiteral("boleta.rav"), m_engine.get()).execute();
        QVERIFY(pdfText(pdf).contains(QStringLiteral("000100000042")));
        qv::ReportEngine::setOutputFolder(QString());
        qunsetenv("QUELVORA_TEST_REPORT_DIR");
        try {
            qv::ReportProject(QStringLiteral("boleta.rav"), m_engine.get()).execute();
            QFAIL("no error");
        } catch (const qv::ReportError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("VISTA PREVIA")), qPrintable(e.message()));
        }
        qApp->removeEventFilter(&spy);
        QCOMPARE(spy.shown, 0);
        // The company's data was closed before the runs and the settlement list stood on row 1.
        // Both must be so again after two successful runs and a failed one.
        QVERIFY(!m_data->empresa.isOpen());
        QCOMPARE(m_data->liquidaciones.currentRow(), 1);
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the code moc generates for it has to be included
// here, after the class it refers to.
QV_TEST_MAIN(TestReports)
#include "test_reports.moc"
