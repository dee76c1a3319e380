#include "app/Startup.h"

#include "app/Instances.h"
#include "app/RecorridoLiquidacion.h"
#include "app/UnitCalibrarImpresora.h"
#include "app/UnitCopiaSeguridad.h"
#include "app/UnitPrincipal.h"
#include "database/CopiaSeguridad.h"
#include "database/DataSource.h"
#include "database/Schema.h"
#include "mail/UnitEmailForm.h"
#include "people/UnitCargarEmpleados.h"
#include "people/UnitConfiguraEmpresa.h"
#include "people/UnitEditarEmpleados.h"
#include "people/UnitImportarEmpleados.h"
#include "people/UnitListarEmpleados.h"
#include "people/UnitVinculaEmpleados.h"
#include "platform/Errors.h"
#include "settlements/UnitCargarLiquidacion.h"
#include "settlements/UnitHistorial.h"
#include "settlements/UnitListarLiquidaciones.h"

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <memory>

namespace qv::app {
namespace {

std::unique_ptr<RecorridoLiquidacion> recorrido;
TImportarEmpleadosForm* importarEmpleadosForm = nullptr;

} // namespace

void createWindows()
{
    // 1. The main window: the shared image list exists before any window that takes pictures from it.
    PrincipalForm = new TPrincipalForm;

    // Windows whose tables open on creation connect to the data source now; open it here so that a missing data
    // source ends the start-up before the main window shows.
    // An older database is brought up to the schema of today (an embedded one after a copy); a newer one ends the
    // start-up with nothing changed.
    const QSqlDatabase base = db::dataSource();
    if (db::engineOf(base) == db::Engine::SQLite)
        db::copia::hazPrivada(db::copia::archivoDeLaBase(base));
    // A database at today's version costs one read here; guards left out are tried again by the preparation tool.
    if (const int version = db::versionDeLaBase(base); version > 0 && version != db::kVersionEsquema) {
        // Guards the rows broke are logged there; the clerk goes on working.
        db::actualizaEsquema(base, db::copia::copiaAntesDeActualizarEn(base));
    }

    // 2..5. The company data window and the employee register windows.
    configuraEmpresaForm = new TconfiguraEmpresaForm;
    PrincipalForm->setActionWindow(PrincipalForm->Empresa, configuraEmpresaForm);
    CargaEmpleadosForm = new TCargaEmpleadosForm;
    PrincipalForm->setActionWindow(PrincipalForm->CargarEmpleado, CargaEmpleadosForm);
    ListarEmpleadosForm = new TListarEmpleadosForm;
    PrincipalForm->setActionWindow(PrincipalForm->ListarEmpleados, ListarEmpleadosForm);
    editarEmpleadosForm = new TeditarEmpleadosForm;
    ListarEmpleadosForm->setEditarEmpleadosForm(editarEmpleadosForm);
    editarEmpleadosForm->setListarEmpleadosForm(ListarEmpleadosForm);

    // 6. The settlement entry window.
    LiquidacionCargarForm = new TLiquidacionCargarForm;
    PrincipalForm->setActionWindow(PrincipalForm->Action1, LiquidacionCargarForm);

    // 7. The employee linking window: no action; the settlement save shows it.
    vinculaEmpleadosForm = new TvinculaEmpleadosForm;
    vinculaEmpleadosForm->setCargaEmpleadosForm(CargaEmpleadosForm);

    // 8. The settlement list window; its employer dataset opens now.
    LiquidacionesListadosForm = new TLiquidacionesListadosForm;
    PrincipalForm->setActionWindow(PrincipalForm->Action2, LiquidacionesListadosForm);
    LiquidacionesListadosForm->setVentanaDeCarga(LiquidacionCargarForm);

    // 9. The e-mail window: never shown, it only holds and sends the settlement summary.
    EmailForm = new TEmailForm;

    // The save of a settlement goes on through the windows above: linking, list, printing (the list window's print
    // service, so that "Imprimir Boleta." and the road print alike), mail.
    recorrido =
        std::make_unique<RecorridoLiquidacion>(LiquidacionCargarForm, vinculaEmpleadosForm, LiquidacionesListadosForm,
                                               &LiquidacionesListadosForm->Impresion(), EmailForm);
    LiquidacionCargarForm->setAlGuardar([](qint64 id) { recorrido->recorre(id); });
    // A settlement left short of links is finished, and its summary sent again, from the list by the same steps.
    LiquidacionesListadosForm->setAlVincular([](qint64 id) { recorrido->vinculaFaltantes(id); });
    LiquidacionesListadosForm->setAlEnviarResumen([](qint64 id) { recorrido->enviaResumen(id); });
    LiquidacionesListadosForm->setAlEnviarResumenEnLote(
        [](qint64 id) { recorrido->enviaResumen(id, qv::mail::Avisos::Callar); });

    // The employee import and printer calibration windows are made at their first use: nothing else reaches them,
    // and building them here would only delay the main window.
    PrincipalForm->setActionWindow(PrincipalForm->ImportarEmpleados, [] {
        importarEmpleadosForm = new TImportarEmpleadosForm;
        return importarEmpleadosForm;
    });
    PrincipalForm->setActionWindow(PrincipalForm->CalibrarImpresora,
                                   [] { return new TCalibrarImpresoraForm(PrincipalForm); });
    PrincipalForm->setActionWindow(PrincipalForm->Historial, [] { return new THistorialForm(PrincipalForm); });
    // The backup actions; the main window owns them.
    auto* copias = new TCopiaSeguridad(PrincipalForm, PrincipalForm);
    QObject::connect(PrincipalForm->CopiaSeguridad, &QAction::triggered, copias,
                     &TCopiaSeguridad::CopiaSeguridadExecute);
    QObject::connect(PrincipalForm->RestaurarCopia, &QAction::triggered, copias,
                     &TCopiaSeguridad::RestaurarCopiaExecute);
    PrincipalForm->CopiaSeguridad->setEnabled(true);
    PrincipalForm->RestaurarCopia->setEnabled(true);
    // Today's copy on a thread of its own once the main window is up, never on the way out: the exit stops one still
    // running (the next start makes it).
    QTimer::singleShot(3000, copias, [copias] { copias->iniciaCopiaDiaria(); });
}

void destroyWindows()
{
    recorrido.reset();
    // Reverse order of creation; windows added above are deleted here before the main window.
    delete importarEmpleadosForm;
    importarEmpleadosForm = nullptr;
    delete EmailForm;
    EmailForm = nullptr;
    delete LiquidacionesListadosForm;
    LiquidacionesListadosForm = nullptr;
    delete vinculaEmpleadosForm;
    vinculaEmpleadosForm = nullptr;
    delete LiquidacionCargarForm;
    LiquidacionCargarForm = nullptr;
    delete editarEmpleadosForm;
    editarEmpleadosForm = nullptr;
    delete ListarEmpleadosForm;
    ListarEmpleadosForm = nullptr;
    delete CargaEmpleadosForm;
    CargaEmpleadosForm = nullptr;
    delete configuraEmpresaForm;
    configuraEmpresaForm = nullptr;
    delete PrincipalForm;
    PrincipalForm = nullptr;
}

QString startupErrorText(const std::exception& error)
{
    const auto* e = dynamic_cast<const Error*>(&error);
    if (!e)
        return QString::fromUtf8(error.what());
    QString kind = QStringLiteral("Error");
    if (dynamic_cast<const DatabaseError*>(e))
        kind = QStringLiteral("DatabaseError");
    else if (dynamic_cast<const IoError*>(e))
        kind = QStringLiteral("IoError");
    else if (dynamic_cast<const ConversionError*>(e))
        kind = QStringLiteral("ConversionError");
    else if (dynamic_cast<const ReportError*>(e))
        kind = QStringLiteral("ReportError");
    return QStringLiteral("%1: %2").arg(kind, e->message());
}

} // namespace qv::app
