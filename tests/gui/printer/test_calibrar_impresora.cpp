// The calibration window keeps offsets and scale per printer and prints a test page that measures true to size
// on the test destination, whatever the printer's calibration.

#include "app/UnitCalibrarImpresora.h"
#include "platform/ReportEngine.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/PdfTools.h"
#include "tests/support/TestMain.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTemporaryDir>

using qvtest::MessageRecorder;

namespace {

// Left ends of the dark runs on one row of a page rendered at 300 dpi.
QList<int> darkRunsAt(const QImage& page, double yMm)
{
    const int y = int(yMm * 300 / 25.4);
    QList<int> starts;
    const uchar* line = page.constScanLine(y);
    for (int x = 1; x < page.width(); ++x)
        if (line[x] < 128 && line[x - 1] >= 128)
            starts << x;
    return starts;
}

} // namespace

class TestCalibrarImpresora : public QObject
{
    Q_OBJECT

private slots:
    void valuesAreKeptPerPrinter()
    {
        MessageRecorder rec;
        TCalibrarImpresoraForm w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.windowTitle(), QStringLiteral("Calibrar impresora."));
        QCOMPARE(w.PaginaPrueba->text(), QStringLiteral("Imprimir página de prueba."));
        QCOMPARE(w.horizontal->minimum(), -20.0);
        QCOMPARE(w.vertical->maximum(), 20.0);
        QCOMPARE(w.escala->minimum(), 90.0);
        QCOMPARE(w.escala->maximum(), 110.0);

        w.impresora->setEditText(QStringLiteral("Laser Oficina"));
        w.horizontal->setValue(2.5);
        w.vertical->setValue(-1.5);
        w.escala->setValue(97);
        QTest::mouseClick(w.Guardar, Qt::LeftButton);
        QCOMPARE(rec.texts(), QStringList{QStringLiteral("CALIBRACIÓN GUARDADA PARA LA IMPRESORA Laser Oficina")});

        w.impresora->setEditText(QStringLiteral("Matricial"));
        QCOMPARE(w.valores(), qv::CalibracionImpresora{});
        w.impresora->setEditText(QStringLiteral("Laser Oficina"));
        QCOMPARE(w.valores(), (qv::CalibracionImpresora{2.5, -1.5, 97}));

        w.impresora->setEditText(QString());
        rec.clear();
        QTest::mouseClick(w.Guardar, Qt::LeftButton);
        QCOMPARE(rec.texts(), QStringList{QStringLiteral("ELIJA O ESCRIBA EL NOMBRE DE LA IMPRESORA")});
    }

    // Rulers, the 100 mm square 40 mm from the edges and a readable sample barcode, with a calibration on screen.
    void testPageIsTrueToSizeOnTheTestDestination()
    {
        QTemporaryDir out;
        qv::ReportEngine::setOutputFolder(out.path());
        TCalibrarImpresoraForm w;
        w.impresora->setEditText(QStringLiteral("Laser Oficina"));
        w.horizontal->setValue(10);
        w.escala->setValue(105);
        const QString pdf = w.PaginaPruebaClick();
        qv::ReportEngine::setOutputFolder(QString());
        QCOMPARE(pdf, out.filePath(QStringLiteral("pagina-de-prueba.pdf")));
        QVERIFY(qvtest::pdfText(pdf).contains(QStringLiteral("CUADRADO DE 100 mm")));

        const QString png = qvtest::renderFirstPage(pdf);
        QCOMPARE(qvtest::decodedBarcodes(png), QStringList{qv::kCodigoDePrueba});
        const QImage page = QImage(png).convertToFormat(QImage::Format_Grayscale8);
        const QList<int> runs = darkRunsAt(page, 100); // through the square, below its caption
        const double mm = 300 / 25.4;
        QVERIFY2(runs.size() >= 2, qPrintable(QString::number(runs.size())));
        // runs[0] is the left ruler's tick when one falls on this row; the square's sides follow.
        const int left = *std::find_if(runs.begin(), runs.end(), [&](int x) { return x > 30 * mm; });
        const int right = runs.last();
        QVERIFY2(std::abs(left - 40 * mm) <= 3, qPrintable(QString::number(left)));
        QVERIFY2(std::abs(right - left - 100 * mm) <= 3, qPrintable(QString::number(right - left)));
    }
};

QV_TEST_MAIN(TestCalibrarImpresora)
#include "test_calibrar_impresora.moc"
