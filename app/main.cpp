#include "app/Instances.h"
#include "app/PrimerInicio.h"
#include "app/Startup.h"
#include "app/UnitPrincipal.h"
#include "platform/CopiasPdf.h"
#include "platform/Errors.h"
#include "platform/ImageList.h"
#include "platform/LineaDeComandos.h"
#include "platform/Log.h"
#include "platform/MessageBoxes.h"
#include "platform/Messages.h"
#include "platform/ReportWindows.h"
#include "platform/Ubicaciones.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QTimer>
#include <cstdio>
#include <sys/stat.h>

namespace {

// What the clerk reads first when the start-up fails; the technical text goes under the details.
QString primeraLinea(const std::exception& e)
{
    if (dynamic_cast<const qv::DatabaseError*>(&e))
        return QStringLiteral(
            "QUELVORA NO PUEDE INICIARSE PORQUE NO PUEDE USAR SU BASE DE DATOS (ORIGEN DE DATOS "
            "\"quelvora\"). SI ES LA PRIMERA VEZ, INICIE QUELVORA DE NUEVO Y CREE LA BASE DE DATOS; SI "
            "NO, REVISE QUE EL ARCHIVO O EL SERVIDOR DE LA BASE DE DATOS ESTÉN DISPONIBLES");
    return QStringLiteral("QUELVORA NO PUEDE INICIARSE. INTENTE DE NUEVO; SI SIGUE OCURRIENDO, CONSULTE A QUIEN "
                          "ADMINISTRA EL EQUIPO CON EL TEXTO DE ABAJO");
}

} // namespace

int main(int argc, char** argv)
{
    // Everything this program creates (database, journal, copies, archived slips, log) holds employee data: the
    // user's alone from the moment it exists.
    ::umask(077);
    QApplication::setApplicationName(qv::kApplicationTitle);
    bool enCarpetaDeDatos = false;
    if (const auto status = qv::app::atiendeLineaDeComandos(argc, argv, qv::app::kAyudaQuelvora, &enCarpetaDeDatos))
        return *status;
    qv::log::install();
    QApplication app(argc, argv);
    // Decoded on another thread while the windows are built: the main window is the first to want it.
    qv::anticipaBanner();
    qv::app::cargaTraduccionesDeQt(app);
    QApplication::setWindowIcon(qv::applicationIcon());
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"),
                      QStringLiteral("Sans Serif")});
    font.setPointSize(8);
    QApplication::setFont(font);
    qv::installMessageBoxes();
    qv::installReportWindows();

    // Test switch: messages go to the error output instead of a box, with the number of windows on screen.
    if (qEnvironmentVariableIsSet("QUELVORA_MESSAGES_TO_STDERR")) {
        qv::setMessageHook([](const qv::MessageRecord& r) {
            int shown = 0;
            for (const QWidget* w : QApplication::topLevelWidgets())
                shown += w->isVisible() ? 1 : 0;
            QString detalle;
            if (!r.detail.isEmpty())
                detalle = QStringLiteral(" [details: %1]").arg(r.detail.simplified());
            std::fprintf(stderr, "message [%s] %s%s (windows shown: %d)\n", qPrintable(r.caption),
                         qPrintable(QString(r.text).replace(QLatin1Char('\n'), QLatin1Char(' '))), qPrintable(detalle),
                         shown);
        });
    }

    try {
        qv::app::preparaCarpetaDeDatos();
        // Cancelled, the start-up below fails as it always did without a data source.
        if (!qv::app::existeOrigenDeDatos())
            qv::app::ofrecePrimerInicio();
        if (enCarpetaDeDatos)
            QDir::setCurrent(qv::carpetaDeDatos());
        qv::app::createWindows();
    } catch (const std::exception& e) {
        qCWarning(qv::lcApp) << "start-up failed";
        // Named with its message below the Spanish first line, the technical text behind it under the details.
        const auto* error = dynamic_cast<const qv::Error*>(&e);
        qv::showApplicationError(primeraLinea(e) + QStringLiteral("\n\n") + qv::app::startupErrorText(e),
                                 error ? error->detail() : QString());
        qv::app::destroyWindows();
        return 1;
    }
    PrincipalForm->show();
    // Archive copies an earlier run left unwritten, once the window is up.
    QTimer::singleShot(0, [] { qv::retomaCopiasPdfPendientes(); });
    qv::app::cierraAlAbrirseParaPruebas(PrincipalForm);
    const int status = app.exec();
    qv::app::destroyWindows();
    qCInfo(qv::lcApp) << "end, status" << status;
    return status;
}
