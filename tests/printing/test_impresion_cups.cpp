// A slip printed from the preview's print button on a real CUPS queue (cups-pdf, started by scripts/cups-queue)
// moves and scales with the printer's calibration; the archive copy of the same print stays true to size.

#include "app/UnitCalibrarImpresora.h"
#include "platform/Calibracion.h"
#include "platform/ReportEngine.h"
#include "settlements/ArchivoBoletas.h"
#include "tests/reports/MemoryDataset.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/PdfTools.h"
#include "tests/support/TestMain.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

using qvtest::ListDatasets;
using qvtest::MessageRecorder;

namespace {

const qv::BoletaImpresa kBoleta{QStringLiteral("2012-04"), QStringLiteral("000100000042"), QStringLiteral("42"),
                                QStringLiteral("302120120400010000004200000000907201206105")};
constexpr double kDpi = 300;

QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The first barcode of a page rendered at 300 dpi: its top row and its first bar's left edge, in pixels, and its
// width from the first bar to the last.
struct Barras
{
    int top = -1;
    int left = -1;
    int width = 0;
};

Barras primerCodigo(const QString& png)
{
    const QImage page = QImage(png).convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < page.height(); ++y) {
        const uchar* line = page.constScanLine(y);
        int edges = 0, first = -1, last = -1;
        for (int x = 1; x < page.width(); ++x) {
            if ((line[x] < 128) != (line[x - 1] < 128))
                ++edges;
            if (line[x] < 128) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        if (edges >= 150) // 42 digits give over 200 edges; text lines far fewer
            return {y, first, last - first};
    }
    return {};
}

// The PDF that cups-pdf writes for the next job, once complete.
class SalidaCups
{
public:
    explicit SalidaCups(const QString& dir)
        : m_dir(dir)
        , m_antes(QDir(dir).entryList({QStringLiteral("*.pdf")}, QDir::Files))
    {}
    QString espera() const
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000) {
            for (const QString& f : QDir(m_dir).entryList({QStringLiteral("*.pdf")}, QDir::Files)) {
                if (m_antes.contains(f))
                    continue;
                const QString ruta = QDir(m_dir).filePath(f);
                // cups-pdf writes the file in place: it is complete once it ends with the trailer.
                if (readText(ruta).trimmed().endsWith(QStringLiteral("%%EOF")))
                    return ruta;
            }
            QTest::qWait(200);
        }
        return {};
    }

private:
    QString m_dir;
    QStringList m_antes;
};

} // namespace

class TestImpresionCups : public QObject
{
    Q_OBJECT

    QString m_cola, m_salida;
    std::unique_ptr<QTemporaryDir> m_out;
    std::unique_ptr<ListDatasets> m_data;
    std::unique_ptr<qv::ReportEngine> m_engine;
    std::unique_ptr<qv::ReportConnection> m_liq, m_emp, m_empleados;
    QString m_slipTemplate;

    // Runs the slip as the list window does and presses the preview's print button, then the print dialog's
    // Print on the queue. Returns the PDF cups-pdf wrote.
    // With aPdf, the print dialog's "Print to File (PDF)" is chosen instead, and that file is returned.
    QString imprimeDesdeLaVistaPrevia(qv::ImpresionArchivada* archivo = nullptr, const QString& aPdf = QString())
    {
        SalidaCups salida(m_salida);
        bool pulsado = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* dialogo = qobject_cast<QPrintDialog*>(w); dialogo && dialogo->isVisible()) {
                    if (!aPdf.isEmpty()) {
                        auto* impresoras = dialogo->findChild<QComboBox*>(QStringLiteral("printers"));
                        auto* archivo = dialogo->findChild<QLineEdit*>(QStringLiteral("filename"));
                        if (!impresoras || !archivo)
                            return; // the test fails: nothing is written
                        for (int i = 0; i < impresoras->count(); ++i)
                            if (impresoras->itemText(i).contains(QStringLiteral("PDF")) &&
                                impresoras->itemText(i) != m_cola)
                                impresoras->setCurrentIndex(i);
                        archivo->setText(aPdf);
                    }
                    QTimer::singleShot(0, dialogo, &QDialog::accept); // otherwise the default printer: the queue
                    return;
                }
            }
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* vista = qobject_cast<QPrintPreviewDialog*>(w);
                if (!vista || !vista->isVisible() || pulsado)
                    continue;
                for (QAction* a : vista->findChildren<QAction*>())
                    if (a->text().contains(QStringLiteral("Print"), Qt::CaseInsensitive) && a->isEnabled() &&
                        !a->text().contains(QStringLiteral("Setup"), Qt::CaseInsensitive)) {
                        pulsado = true;
                        // Outside this slot: the print dialog's own loop must see this timer again.
                        QTimer::singleShot(0, a, &QAction::trigger);
                        return;
                    }
            }
        });
        poll.start(50);
        qv::ReportEngine::setOutputFolder(QString());
        if (archivo)
            m_engine->setOutputHook(archivo->hook());
        m_engine->run(m_slipTemplate, qv::kReporteBoleta);
        m_engine->setOutputHook(nullptr);
        if (!pulsado)
            return {};
        if (!aPdf.isEmpty())
            return QFile::exists(aPdf) ? aPdf : QString();
        return salida.espera();
    }

private slots:
    void initTestCase()
    {
        m_cola = qEnvironmentVariable("QUELVORA_CUPS_QUEUE");
        m_salida = qEnvironmentVariable("QUELVORA_CUPS_PDF_DIR");
        if (m_cola.isEmpty() || m_salida.isEmpty() || qEnvironmentVariableIsEmpty("CUPS_SERVER"))
            QSKIP("no CUPS queue: start one with scripts/cups-queue and set CUPS_SERVER, QUELVORA_CUPS_QUEUE "
                  "and QUELVORA_CUPS_PDF_DIR");
    }

    void init()
    {
        m_out = std::make_unique<QTemporaryDir>();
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
    }

    void cleanup() { qv::ReportEngine::setOutputFolder(QString()); }

    // The bars move by the offsets and grow by the scale from the sheet's corner; without a calibration they stand
    // where the test destination puts them.
    void slipFromThePreviewIsCalibrated_data()
    {
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("dy");
        QTest::addColumn<double>("scale");
        QTest::newRow("none") << 0.0 << 0.0 << 100.0;
        QTest::newRow("+5 mm, -3 mm, 95 %") << 5.0 << -3.0 << 95.0;
    }
    void slipFromThePreviewIsCalibrated()
    {
        QFETCH(double, dx);
        QFETCH(double, dy);
        QFETCH(double, scale);
        qv::ReportEngine::setOutputFolder(m_out->path());
        const Barras fiel = primerCodigo(qvtest::renderFirstPage(m_engine->run(m_slipTemplate, qv::kReporteBoleta)));
        QVERIFY(fiel.top > 0);

        qv::guardaCalibracion(m_cola, {dx, dy, scale});
        qv::ImpresionArchivada archivo([] { return kBoleta; });
        const QString pdf = imprimeDesdeLaVistaPrevia(&archivo);
        QVERIFY2(!pdf.isEmpty(), "no job reached the queue");
        // The archive copy of the same print is true to size.
        const QString copia = archivo.pdfBoleta();
        QVERIFY(!copia.isEmpty());
        const Barras archivada = primerCodigo(qvtest::renderFirstPage(copia));
        QVERIFY2(std::abs(archivada.left - fiel.left) <= 2 && std::abs(archivada.top - fiel.top) <= 2 &&
                     std::abs(archivada.width - fiel.width) <= 2,
                 qPrintable(QStringLiteral("%1 %2").arg(archivada.left).arg(fiel.left)));

        const Barras impresa = primerCodigo(qvtest::renderFirstPage(pdf));
        const double px = kDpi / 25.4;
        const double s = scale / 100;
        const double tolerancia = 0.3 * px;
        QVERIFY2(std::abs(impresa.left - (fiel.left * s + dx * px)) <= tolerancia,
                 qPrintable(QStringLiteral("%1 %2").arg(impresa.left).arg(fiel.left)));
        QVERIFY2(std::abs(impresa.top - (fiel.top * s + dy * px)) <= tolerancia,
                 qPrintable(QStringLiteral("%1 %2").arg(impresa.top).arg(fiel.top)));
        QVERIFY2(std::abs(impresa.width - fiel.width * s) <= tolerancia,
                 qPrintable(QStringLiteral("%1 %2").arg(impresa.width).arg(fiel.width)));
    }

    // "Print to File (PDF)" in the same print dialog stays true to size, whatever the queue's calibration.
    void pdfFromThePrintDialogIsTrueToSize()
    {
        qv::ReportEngine::setOutputFolder(m_out->path());
        const Barras fiel = primerCodigo(qvtest::renderFirstPage(m_engine->run(m_slipTemplate, qv::kReporteBoleta)));
        qv::guardaCalibracion(m_cola, {5, -3, 95});
        const QString pdf = imprimeDesdeLaVistaPrevia(nullptr, m_out->filePath(QStringLiteral("guardado.pdf")));
        QVERIFY2(!pdf.isEmpty(), "no PDF written");
        const Barras guardada = primerCodigo(qvtest::renderFirstPage(pdf));
        QVERIFY2(std::abs(guardada.left - fiel.left) <= 2 && std::abs(guardada.top - fiel.top) <= 2 &&
                     std::abs(guardada.width - fiel.width) <= 2,
                 qPrintable(QStringLiteral("%1 %2").arg(guardada.left).arg(fiel.left)));
    }

    // The window lists the queue; the test page goes to it with the values on screen and the clerk is told.
    void testPageIsConfirmed()
    {
        MessageRecorder rec;
        SalidaCups salida(m_salida);
        TCalibrarImpresoraForm w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.impresora->findText(m_cola) >= 0);
        w.impresora->setCurrentIndex(w.impresora->findText(m_cola));
        QCOMPARE(w.PaginaPruebaClick(), QString());
        QCOMPARE(rec.texts(), QStringList{QStringLiteral("PÁGINA DE PRUEBA ENVIADA A ") + m_cola});
        QCOMPARE(rec.records.first().kind, qv::MessageKind::Confirmation);
        const QString pdf = salida.espera();
        QVERIFY2(!pdf.isEmpty(), "no job reached the queue");
        // cups-pdf keeps no text to read; the sample barcode is there.
        QCOMPARE(qvtest::decodedBarcodes(qvtest::renderFirstPage(pdf)), QStringList{qv::kCodigoDePrueba});
    }
};

QV_TEST_MAIN(TestImpresionCups)
#include "test_impresion_cups.moc"
