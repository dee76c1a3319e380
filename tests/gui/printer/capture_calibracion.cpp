// Not a test: shows the calibration window with sample values and writes it and its test page as PNG into the
// folder given (the README's screenshots). Run under xvfb-run for real fonts.
#include "app/UnitCalibrarImpresora.h"
#include "platform/ReportEngine.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();

    TCalibrarImpresoraForm w;
    w.show();
    w.impresora->setEditText(QStringLiteral("Laser Oficina"));
    w.horizontal->setValue(1.5);
    w.vertical->setValue(-2);
    w.escala->setValue(99);
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    bool ok = w.grab().save(out + QStringLiteral("/calibration-window.png"));

    qv::ReportEngine::setOutputFolder(home.path());
    const QString pdf = w.PaginaPruebaClick();
    ok &= QProcess::execute(QStringLiteral("pdftoppm"),
                            {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-png"),
                             QStringLiteral("-singlefile"), pdf, out + QStringLiteral("/calibration-test-page")}) == 0;
    std::printf("%s\n", ok ? "wrote calibration-window.png and calibration-test-page.png" : "capture failed");
    return ok ? 0 : 1;
}
