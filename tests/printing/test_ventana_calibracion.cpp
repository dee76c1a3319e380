// The calibration window as a clerk types in it: decimal comma, values typed before the printer is named, no
// printer installed at all, and what a hand-edited settings file holds.

#include "app/UnitCalibrarImpresora.h"
#include "platform/Calibracion.h"
#include "platform/ReportEngine.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/TestMain.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

using qvtest::MessageRecorder;

Q_DECLARE_METATYPE(qv::CalibracionImpresora)

namespace {

// Types text into a spin box as the keyboard does, replacing what it shows, and leaves it.
void teclea(QDoubleSpinBox* campo, const QString& texto)
{
    campo->setFocus();
    campo->selectAll();
    QTest::keyClick(campo, Qt::Key_Delete);
    QTest::keyClicks(campo, texto);
    QTest::keyClick(campo, Qt::Key_Tab);
}

} // namespace

class TestVentanaCalibracion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // No CUPS server here: whatever the machine has installed, this window sees no printer.
        qputenv("CUPS_SERVER", QDir::current().absoluteFilePath(QStringLiteral("sin-cups.sock")).toLocal8Bit());
        qv::ReportEngine::setOutputFolder(QString());
    }

    void decimalCommaAndPoint_data()
    {
        QTest::addColumn<QString>("tecleado");
        QTest::addColumn<double>("valor");
        QTest::newRow("comma") << "2,5" << 2.5;
        QTest::newRow("point") << "2.5" << 2.5;
        QTest::newRow("negative with comma") << "-1,5" << -1.5;
        QTest::newRow("whole") << "7" << 7.0;
    }
    void decimalCommaAndPoint()
    {
        QFETCH(QString, tecleado);
        QFETCH(double, valor);
        TCalibrarImpresoraForm w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        teclea(w.horizontal, tecleado);
        QCOMPARE(w.horizontal->value(), valor);
        teclea(w.escala, tecleado == QStringLiteral("7") ? QStringLiteral("97,5") : QStringLiteral("102.5"));
        QCOMPARE(w.escala->value(), tecleado == QStringLiteral("7") ? 97.5 : 102.5);
        QVERIFY2(w.escala->text().contains(u','), qPrintable(w.escala->text()));
    }

    // Values typed first stay while the printer's name is typed letter by letter, and are the ones saved; after
    // saving, choosing another printer shows its own values again.
    void typedValuesStayWhileThePrinterIsNamed()
    {
        MessageRecorder rec;
        qv::guardaCalibracion(QStringLiteral("Laser"), {1, 1, 101});
        TCalibrarImpresoraForm w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        teclea(w.horizontal, QStringLiteral("3,5"));
        teclea(w.vertical, QStringLiteral("-2"));
        teclea(w.escala, QStringLiteral("96"));
        w.impresora->lineEdit()->setFocus();
        QTest::keyClicks(w.impresora->lineEdit(), QStringLiteral("Laser Oficina"));
        QCOMPARE(w.impresora->currentText(), QStringLiteral("Laser Oficina"));
        QCOMPARE(w.valores(), (qv::CalibracionImpresora{3.5, -2, 96}));
        QTest::mouseClick(w.Guardar, Qt::LeftButton);
        QCOMPARE(rec.texts(), QStringList{QStringLiteral("CALIBRACIÓN GUARDADA PARA LA IMPRESORA Laser Oficina")});
        QCOMPARE(qv::leeCalibracion(QStringLiteral("Laser Oficina")), (qv::CalibracionImpresora{3.5, -2, 96}));

        w.impresora->setEditText(QStringLiteral("Laser"));
        QCOMPARE(w.valores(), (qv::CalibracionImpresora{1, 1, 101}));
    }

    // Without any printer the test page says so, whether a name was typed or not; nothing is saved or sent.
    void noPrinterInstalled_data()
    {
        QTest::addColumn<QString>("nombre");
        QTest::newRow("no name") << QString();
        QTest::newRow("a name typed") << QStringLiteral("Laser Oficina");
    }
    void noPrinterInstalled()
    {
        QFETCH(QString, nombre);
        MessageRecorder rec;
        TCalibrarImpresoraForm w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.impresora->count(), 0);
        w.impresora->setEditText(nombre);
        QTest::mouseClick(w.PaginaPrueba, Qt::LeftButton);
        QCOMPARE(rec.texts(), QStringList{QStringLiteral("NO HAY IMPRESORAS INSTALADAS")});
        QCOMPARE(rec.records.first().kind, qv::MessageKind::Refusal);
    }

    // What does not read as a number is no correction (0 mm, 100 %), not the nearest limit; numbers out of range
    // still come back to it, and the window shows what is read.
    void storedValuesThatDoNotRead_data()
    {
        QTest::addColumn<QString>("clave");
        QTest::addColumn<QString>("guardado");
        QTest::addColumn<qv::CalibracionImpresora>("leida");
        QTest::newRow("scale abc") << "escala"
                                   << "abc" << qv::CalibracionImpresora{};
        QTest::newRow("scale empty") << "escala"
                                     << "" << qv::CalibracionImpresora{};
        QTest::newRow("horizontal x") << "horizontalMm"
                                      << "x" << qv::CalibracionImpresora{};
        QTest::newRow("vertical 3 mm as text") << "verticalMm"
                                               << "3 mm" << qv::CalibracionImpresora{};
        QTest::newRow("scale 50") << "escala"
                                  << "50" << qv::CalibracionImpresora{0, 0, 90};
        QTest::newRow("horizontal 7.5") << "horizontalMm"
                                        << "7.5" << qv::CalibracionImpresora{7.5, 0, 100};
    }
    void storedValuesThatDoNotRead()
    {
        QFETCH(QString, clave);
        QFETCH(QString, guardado);
        QFETCH(qv::CalibracionImpresora, leida);
        QSettings().remove(QStringLiteral("calibracion/Rara"));
        QSettings().setValue(QStringLiteral("calibracion/Rara/") + clave, guardado);
        QCOMPARE(qv::leeCalibracion(QStringLiteral("Rara")), leida);
        TCalibrarImpresoraForm w;
        w.impresora->setEditText(QStringLiteral("Rara"));
        QCOMPARE(w.valores(), leida);
    }
};

QV_TEST_MAIN(TestVentanaCalibracion)
#include "test_ventana_calibracion.moc"
