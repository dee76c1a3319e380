// The program without its print module (run with no library path that leads to it): whatever needs a barcode,
// the barcode reader or a printer fails with a message naming the missing file, never as a slip that passed its
// checks, and a report without barcodes is still written.
#include "app/UnitCalibrarImpresora.h"
#include "platform/Barcode.h"
#include "platform/Errors.h"
#include "platform/ReportEngine.h"
#include "platform/VerificaCodigo.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/TestMain.h"

#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

class TestImpresionSinModulo : public QObject
{
    Q_OBJECT

    static void fallaNombrandoElModulo(const std::function<void()>& accion)
    {
        // Twice: a failed load is not remembered as a loaded module.
        for (int vez = 0; vez < 2; ++vez) {
            try {
                accion();
                QFAIL("without the print module this must fail");
            } catch (const qv::ReportError& e) {
                QVERIFY2(e.message().startsWith(QStringLiteral("No se encuentra el módulo de impresión")),
                         qPrintable(e.message()));
                QVERIFY2(e.message().contains(QStringLiteral("quelvora-impresion.so")), qPrintable(e.message()));
            }
        }
    }

private slots:
    void init()
    {
        QVERIFY(m_out.isValid());
        qv::ReportEngine::setOutputFolder(m_out.path());
    }

    void barcodeFails()
    {
        fallaNombrandoElModulo([] { qv::encodeInterleaved2of5(QStringLiteral("0123")); });
    }

    void slipCheckFails()
    {
        const QString digitos(42, QLatin1Char('7'));
        fallaNombrandoElModulo([&] {
            qv::verificaCodigosDeBarras(QStringLiteral("<img src=\"qv-barcode:%1\">").arg(digitos), digitos,
                                        QStringLiteral("0001-00000001"));
        });
    }

    void reportWithBarcodeWritesNothing()
    {
        qv::ReportEngine engine;
        fallaNombrandoElModulo([&] {
            engine.run(QStringLiteral("<p>Boleta</p><img src=\"qv-barcode:0123\">"), QStringLiteral("boleta"));
        });
        QVERIFY(!QFile::exists(m_out.filePath(QStringLiteral("boleta.pdf"))));
    }

    void reportWithoutBarcodeIsWritten()
    {
        qv::ReportEngine engine;
        QCOMPARE(engine.run(QStringLiteral("<p>Listado</p>"), QStringLiteral("listado")),
                 m_out.filePath(QStringLiteral("listado.pdf")));
        QVERIFY(QFile(m_out.filePath(QStringLiteral("listado.pdf"))).size() > 0);
    }

    // The printer list comes from the module: the window opens, says why the list is empty and still keeps values
    // for a printer named by hand; its test page needs the module's barcode.
    void calibrationWindowSaysWhy()
    {
        qvtest::MessageRecorder rec;
        TCalibrarImpresoraForm w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(rec.records.size(), 1);
        QVERIFY2(rec.texts().first().startsWith(QStringLiteral("No se encuentra el módulo de impresión")),
                 qPrintable(rec.texts().first()));
        QCOMPARE(w.impresora->count(), 0);
        rec.clear();
        w.impresora->setEditText(QStringLiteral("Laser Oficina"));
        w.GuardarClick();
        QCOMPARE(rec.texts(), QStringList{QStringLiteral("CALIBRACIÓN GUARDADA PARA LA IMPRESORA Laser Oficina")});
        fallaNombrandoElModulo([&] { w.PaginaPruebaClick(); });
        QVERIFY(!QFile::exists(m_out.filePath(QStringLiteral("pagina-de-prueba.pdf"))));
    }

private:
    QTemporaryDir m_out;
};

QV_TEST_MAIN(TestImpresionSinModulo)
#include "test_impresion_sin_modulo.moc"
