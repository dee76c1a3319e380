// What paper and mail get of a slip: its barcodes read back before anything is printed, the PDF archive written
// whole beside every print, and the printer calibration on a printer-like output.

#include "MemoryDataset.h"
#include "platform/Barcode.h"
#include "platform/Calibracion.h"
#include "platform/CopiasPdf.h"
#include "platform/Errors.h"
#include "platform/ReportEngine.h"
#include "platform/VerificaCodigo.h"
#include "settlements/ArchivoBoletas.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/PdfTools.h"
#include "tests/support/TestMain.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <memory>
#include <sys/stat.h>

using qvtest::ListDatasets;
using qvtest::MessageRecorder;

namespace {

const QString kCodigo = QStringLiteral("302120120400010000004200000000907201206105");
const qv::BoletaImpresa kBoleta{QStringLiteral("2012-04"), QStringLiteral("000100000042"), QStringLiteral("42"),
                                kCodigo};

QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Bounding box of the dark pixels of a page rendered at 300 dpi.
QRect inkBox(const QString& png)
{
    const QImage page = QImage(png).convertToFormat(QImage::Format_Grayscale8);
    QRect box;
    for (int y = 0; y < page.height(); ++y) {
        const uchar* line = page.constScanLine(y);
        for (int x = 0; x < page.width(); ++x)
            if (line[x] < 128)
                box = box.united(QRect(x, y, 1, 1));
    }
    return box;
}

// Stands in for the print dialog's printer: the pages go to a PDF with the calibration forced on it, as the
// preview does for a real printer (none can run here).
class CalibratedPdfPresenter : public qv::ReportPresenter
{
public:
    QString path;
    qv::CalibracionImpresora calibracion;

    std::unique_ptr<qv::ReportStatus> openStatus(QObject*, const QString&, const QString&) override { return {}; }
    void preview(QObject*, const qv::ReportSettings&, const qv::ReportPainter& paint) override
    {
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(1200);
        const qv::CalibracionAplicada aplicada(&writer, calibracion);
        paint(writer, [](int) {});
    }
};

} // namespace

class TestPapel : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_out;
    std::unique_ptr<ListDatasets> m_data;
    std::unique_ptr<qv::ReportEngine> m_engine;
    std::unique_ptr<qv::ReportConnection> m_liq, m_emp, m_empleados;
    QString m_slipTemplate;

    QString archive() const
    {
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Quelvora");
    }

    // Prints slip and list as ImprimirBoleta1Click does; returns the print's record.
    std::unique_ptr<qv::ImpresionArchivada> print()
    {
        auto impresion = std::make_unique<qv::ImpresionArchivada>([] { return kBoleta; });
        m_engine->setOutputHook(impresion->hook());
        m_engine->run(m_slipTemplate, qv::kReporteBoleta);
        m_engine->run(readText(qEnvironmentVariable("QUELVORA_SOURCE_DIR") + QStringLiteral("/reports/Empleados.rav")),
                      qv::kReporteEmpleados);
        m_engine->setOutputHook(nullptr);
        return impresion;
    }

private slots:
    void init()
    {
        m_out = std::make_unique<QTemporaryDir>();
        qv::ReportEngine::setOutputFolder(m_out->path());
        m_data = std::make_unique<ListDatasets>();
        ListDatasets::Settlement s;
        s.id = 42;
        s.slip = kBoleta.numero;
        m_data->addSettlement(s);
        m_data->addEmployee(QStringLiteral("GÓMEZ, ANA MARÍA"), QStringLiteral("20111222"), 42);
        m_engine = std::make_unique<qv::ReportEngine>();
        m_liq = std::make_unique<qv::ReportConnection>(QStringLiteral("RvDataSetConnectionLIQ"), &m_data->liquidaciones,
                                                       qv::ReportConnection::Restore::OpenStateOnly);
        m_emp = std::make_unique<qv::ReportConnection>(QStringLiteral("RvDataSetConnectionEMP"), &m_data->empresa);
        m_empleados =
            std::make_unique<qv::ReportConnection>(QStringLiteral("RvDataSetConnectionEmpleados"), &m_data->empleados);
        for (auto* c : {m_liq.get(), m_emp.get(), m_empleados.get()})
            m_engine->addConnection(c);
        m_slipTemplate = readText(qEnvironmentVariable("QUELVORA_SOURCE_DIR") + QStringLiteral("/reports/boleta.rav"));
        QVERIFY(!m_slipTemplate.isEmpty());
        QDir(archive()).removeRecursively();
    }

    void cleanup()
    {
        qv::setBarLayoutFaultForTests(nullptr);
        qv::esperaCopiasPdf(); // a print's copies outlive it: the next test's folder is its own
    }

    // Every copy reads back at printer resolution, also at a coarser one and smeared by a worn printer.
    void everyCopyReadsBack_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("blur");
        QTest::newRow("300 dpi") << 300 << 0;
        QTest::newRow("200 dpi") << 200 << 0;
        QTest::newRow("300 dpi, one-pixel blur") << 300 << 1;
    }
    void everyCopyReadsBack()
    {
        QFETCH(int, dpi);
        QFETCH(int, blur);
        const QList<qv::LecturaCodigo> read =
            qv::leeCodigosDeBarras(m_engine->expand(m_slipTemplate, qv::kReporteBoleta), dpi, blur);
        QCOMPARE(read.size(), 3); // bank, organisation, employer
        for (const qv::LecturaCodigo& r : read) {
            QCOMPARE(r.impreso, kCodigo);
            QCOMPARE(r.leido, kCodigo);
        }
    }

    // A bar layout damaged after encoding (a wide bar drawn narrow) never reaches the preview, the test folder or
    // the archive; the error names the slip. The same print without the fault goes through.
    void brokenBarLayoutStopsThePrint_data()
    {
        QTest::addColumn<int>("bar");
        QTest::newRow("first bar of the data") << 2;
        QTest::newRow("a bar in the middle") << 40;
        QTest::newRow("last bar of the data") << -3;
    }
    void brokenBarLayoutStopsThePrint()
    {
        QFETCH(int, bar);
        qv::setBarLayoutFaultForTests([bar](QList<qv::BarcodeBar>& bars) {
            qv::BarcodeBar& b = bars[bar >= 0 ? bar : bars.size() + bar];
            b.width = b.width > 1.5 ? 1 : 3; // wide and narrow swapped: the symbol says other digits or nothing
        });
        try {
            print();
            QFAIL("the damaged slip was printed");
        } catch (const qv::ReportError& e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("LA BOLETA 000100000042 NO SE IMPRIME")),
                     qPrintable(e.message()));
        }
        QVERIFY(QDir(m_out->path()).entryList(QDir::Files).isEmpty());
        QVERIFY(!QFileInfo::exists(archive()));

        qv::setBarLayoutFaultForTests(nullptr);
        const auto impresion = print();
        QCOMPARE(QDir(m_out->path()).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase),
                 (QStringList{"boleta.pdf", "Empleados.pdf"}));
        QVERIFY(QFileInfo::exists(impresion->pdfBoleta()));
    }

    void storedCodeThatIsNot42DigitsStopsThePrint()
    {
        qv::ImpresionArchivada impresion([] {
            qv::BoletaImpresa b = kBoleta;
            b.codigo.chop(2);
            return b;
        });
        m_engine->setOutputHook(impresion.hook());
        QVERIFY_THROWS_EXCEPTION(qv::ReportError, m_engine->run(m_slipTemplate, qv::kReporteBoleta));
        QVERIFY(QDir(m_out->path()).entryList(QDir::Files).isEmpty());
    }

    // The archive holds the slip and the list under the period, named by slip number and settlement id, with the
    // bars as vectors; a reprint replaces them in place and leaves no temporary file behind.
    void archiveOfAPrintAndOfAReprint()
    {
        MessageRecorder rec;
        const auto first = print();
        const QString folder = archive() + QStringLiteral("/2012-04");
        QCOMPARE(first->pdfBoleta(), folder + QStringLiteral("/boleta-000100000042-42.pdf"));
        QCOMPARE(first->pdfEmpleados(), folder + QStringLiteral("/empleados-000100000042-42.pdf"));
        QVERIFY(qvtest::pdfText(first->pdfBoleta()).contains(kBoleta.numero));
        const QString copy = m_out->filePath(QStringLiteral("archivada.pdf")); // pictures are made beside it
        QVERIFY(QFile::copy(first->pdfBoleta(), copy));
        QCOMPARE(qvtest::barcodesPerCopy(qvtest::renderFirstPage(copy)), QStringList(3, kCodigo));
        QVERIFY(qvtest::pdfText(first->pdfEmpleados()).contains(QStringLiteral("20111222")));
        const QDateTime written = QFileInfo(first->pdfBoleta()).lastModified();

        QTest::qWait(1100);
        const auto reprint = print();
        QCOMPARE(reprint->pdfBoleta(), first->pdfBoleta());
        QVERIFY(QFileInfo(reprint->pdfBoleta()).lastModified() > written);
        QDir dir(folder);
        dir.setFilter(QDir::Files | QDir::Hidden);
        QCOMPARE(dir.entryList(QDir::NoFilter, QDir::Name),
                 (QStringList{"boleta-000100000042-42.pdf", "empleados-000100000042-42.pdf"}));
        QVERIFY(rec.records.isEmpty());
    }

    // The archived slips carry the employees' document numbers: readable by the user alone, whatever the umask.
    void archivedSlipsAreTheUsersAlone()
    {
        MessageRecorder rec;
        const mode_t antes = ::umask(022);
        const auto impresa = print();
        ::umask(antes);
        const QFileDevice::Permissions otros =
            QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
        for (const QString& pdf : {impresa->pdfBoleta(), impresa->pdfEmpleados()}) {
            QVERIFY2(QFile::exists(pdf), qPrintable(pdf));
            QCOMPARE(QFileInfo(pdf).permissions() & (otros | QFileDevice::ReadOwner), QFileDevice::ReadOwner);
        }
    }

    // A documents folder that cannot be written is said once; both reports still reach their destination.
    void unwritableArchiveIsSaidOnceAndThePrintGoesOn()
    {
        QDir().mkpath(QFileInfo(archive()).path());
        QFile blocker(archive()); // a file where the folder should be
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        MessageRecorder rec;
        const auto impresion = print();
        QCOMPARE(rec.records.size(), 1);
        QCOMPARE(rec.records[0].kind, qv::MessageKind::Refusal);
        QVERIFY2(rec.records[0].text.startsWith(
                     QStringLiteral("NO SE PUDO GUARDAR LA COPIA EN PDF DE LA BOLETA 000100000042: NO SE PUEDE CREAR")),
                 qPrintable(rec.records[0].text));
        QVERIFY(impresion->pdfBoleta().isEmpty());
        QCOMPARE(QDir(m_out->path()).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase),
                 (QStringList{"boleta.pdf", "Empleados.pdf"}));
        QFile::remove(archive());
    }

    // Each copy is painted on a thread of its own while the print goes on. Waiting for it gives the whole file
    // even when the painting is slow; a painting that fails there is said once, when the copies are waited for,
    // and leaves neither the file nor its temporary behind.
    void copyPaintedOnItsOwnThreadIsWaitedFor_data()
    {
        QTest::addColumn<bool>("falla");
        QTest::newRow("slow painting") << false;
        QTest::newRow("painting that fails") << true;
    }
    void copyPaintedOnItsOwnThreadIsWaitedFor()
    {
        QFETCH(bool, falla);
        MessageRecorder rec;
        // The text layout starts timers while it works, which only a Qt thread can hold.
        auto enHiloQt = std::make_shared<std::atomic<int>>(0);
        const qv::ReportPainter pinta = [falla, enHiloQt](QPagedPaintDevice& device, const std::function<void(int)>&) {
            if (QThread::currentThread() != qApp->thread() && QAbstractEventDispatcher::instance())
                ++*enHiloQt;
            QThread::msleep(300);
            if (falla)
                throw qv::ReportError(QStringLiteral("SIN LUGAR EN EL DISCO"));
            QPainter painter(&device);
            painter.drawText(QPointF(500, 500), kBoleta.numero);
        };
        const QString html = m_engine->expand(m_slipTemplate, qv::kReporteBoleta);
        qv::ImpresionArchivada impresion([] { return kBoleta; });
        impresion.hook()(qv::kReporteBoleta, html, pinta);
        impresion.hook()(qv::kReporteEmpleados, html, pinta);
        QVERIFY(rec.records.isEmpty()); // nothing is said before the copies are waited for
        impresion.termina();
        QCOMPARE(enHiloQt->load(), 2);
        const QString folder = archive() + QStringLiteral("/2012-04");
        if (falla) {
            QCOMPARE(rec.records.size(), 1);
            QCOMPARE(rec.records[0].kind, qv::MessageKind::Refusal);
            QCOMPARE(rec.records[0].text, QStringLiteral("NO SE PUDO GUARDAR LA COPIA EN PDF DE LA BOLETA "
                                                         "000100000042: SIN LUGAR EN EL DISCO. LA IMPRESIÓN CONTINÚA"));
            QVERIFY(impresion.pdfBoleta().isEmpty());
            QVERIFY(impresion.pdfEmpleados().isEmpty());
            QDir dir(folder);
            dir.setFilter(QDir::Files | QDir::Hidden);
            QCOMPARE(dir.entryList(), QStringList());
        } else {
            QVERIFY(rec.records.isEmpty());
            QCOMPARE(impresion.pdfBoleta(), folder + QStringLiteral("/boleta-000100000042-42.pdf"));
            QCOMPARE(impresion.pdfEmpleados(), folder + QStringLiteral("/empleados-000100000042-42.pdf"));
            QVERIFY(qvtest::pdfText(impresion.pdfBoleta()).contains(kBoleta.numero));
            QVERIFY(qvtest::pdfText(impresion.pdfEmpleados()).contains(kBoleta.numero));
        }
    }

    // On a printer-like output the page moves by the offsets and grows by the scale from the sheet's corner;
    // the test destination of the same run is true to size. (The slip's ink reaches near the right edge, so its
    // top left corner and height are measured.)
    void calibrationOnAPrinterLikeOutput_data()
    {
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("dy");
        QTest::addColumn<double>("scale");
        QTest::newRow("offsets") << 10.0 << -5.0 << 100.0;
        QTest::newRow("larger") << 0.0 << 0.0 << 110.0;
        QTest::newRow("smaller and moved left") << -5.0 << 0.0 << 90.0;
    }
    void calibrationOnAPrinterLikeOutput()
    {
        QFETCH(double, dx);
        QFETCH(double, dy);
        QFETCH(double, scale);
        const QRect trueSize = inkBox(qvtest::renderFirstPage(m_engine->run(m_slipTemplate, qv::kReporteBoleta)));

        CalibratedPdfPresenter printer;
        printer.path = m_out->filePath(QStringLiteral("impresora.pdf"));
        printer.calibracion = {dx, dy, scale};
        qv::setReportPresenter(&printer);
        qv::ReportEngine::setOutputFolder(QString());
        struct Restore
        {
            ~Restore() { qv::installReportWindows(); }
        } restore;
        m_engine->run(m_slipTemplate, qv::kReporteBoleta);
        const QRect calibrated = inkBox(qvtest::renderFirstPage(printer.path));

        const double px = 300 / 25.4;
        const double s = scale / 100;
        QVERIFY(std::abs(calibrated.left() - (trueSize.left() * s + dx * px)) <= 3);
        QVERIFY(std::abs(calibrated.top() - (trueSize.top() * s + dy * px)) <= 3);
        QVERIFY(std::abs(calibrated.height() - trueSize.height() * s) <= 4);
    }

    // Per printer name, within -20..20 mm and 90..110 %, whatever the settings file says.
    void calibrationIsKeptPerPrinterWithinLimits()
    {
        qv::guardaCalibracion(QStringLiteral("Laser/Oficina"), {3.5, -2, 104});
        qv::guardaCalibracion(QStringLiteral("Matricial"), {25, -40, 80});
        QCOMPARE(qv::leeCalibracion(QStringLiteral("Laser/Oficina")), (qv::CalibracionImpresora{3.5, -2, 104}));
        QCOMPARE(qv::leeCalibracion(QStringLiteral("Matricial")), (qv::CalibracionImpresora{20, -20, 90}));
        QVERIFY(qv::leeCalibracion(QStringLiteral("Otra")).neutra());
        QSettings().setValue(QStringLiteral("calibracion/Otra/escala"), QStringLiteral("nan"));
        QCOMPARE(qv::leeCalibracion(QStringLiteral("Otra")).escala, 100.0);
    }
};

QV_TEST_MAIN(TestPapel)
#include "test_papel.moc"
