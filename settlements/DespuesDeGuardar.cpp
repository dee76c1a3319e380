// The road of a settlement after its save: links, list window, printing and the summary mail.

#include "app/Instances.h"
#include "database/QueryObject.h"
#include "database/TableObject.h"
#include "mail/UnitEmailForm.h"
#include "people/UnitVinculaEmpleados.h"
#include "platform/Errors.h"
#include "settlements/Resumen.h"
#include "settlements/UnitCargarLiquidacion.h"
#include "settlements/UnitListarLiquidaciones.h"

#include <QLabel>
#include <QLineEdit>

namespace {

QString texto(qv::db::Dataset& d, const char* campo)
{
    return d.FieldByName(QString::fromLatin1(campo)).AsString();
}

} // namespace

void TLiquidacionCargarForm::SecuenciaDespuesDeGuardar()
{
    // The settlement just stored, found by its key: another clerk may have stored one after it.
    liquidaciones->Close();
    liquidaciones->Open();
    liquidaciones->Refresh();
    liquidaciones->Last();
    if (!liquidaciones->LocateKey(m_idGuardado))
        throw qv::DatabaseError(
            QStringLiteral("LA LIQUIDACIÓN GUARDADA (NÚMERO INTERNO %1) YA NO ESTÁ EN LA BASE DE DATOS")
                .arg(m_idGuardado));
    const QString id = texto(*liquidaciones, "id");
    const QString declarados = texto(*liquidaciones, "totalempleados");
    const int empleados = liquidaciones->FieldByName(QStringLiteral("totalempleados")).AsInteger();

    vinculaEmpleadosForm->iniciaSerie();
    for (int i = 1; i <= empleados; ++i) {
        vinculaEmpleadosForm->liq->setText(id);
        vinculaEmpleadosForm->Label2->setText(QString::number(i) + QStringLiteral(" de ") + declarados);
        vinculaEmpleadosForm->exec();
        if (vinculaEmpleadosForm->serieTerminada())
            break;
    }

    // The list window, on screen or not, brought up to date and placed on the new settlement, also when a period
    // filter left over from its last use would hide it (the filter is lifted then).
    TLiquidacionesListadosForm* lista = LiquidacionesListadosForm;
    lista->ADODataSet1->Close();
    lista->ADODataSet1->Open();
    lista->ADODataSet1->Refresh();
    lista->ADODataSet2->Close();
    lista->ADODataSet2->Open();
    if (!lista->PosicionaEnLiquidacion(m_idGuardado))
        throw qv::DatabaseError(
            QStringLiteral("LA LIQUIDACIÓN GUARDADA (NÚMERO INTERNO %1) NO APARECE EN EL LISTADO").arg(m_idGuardado));

    lista->ImprimirBoleta1Click();

    ArmaMailLiquidacion();
}

void TLiquidacionCargarForm::ArmaMailLiquidacion()
{
    qv::ResumenEmpleador e;
    e.RazonSocial = texto(*empresa, "razonsocial");
    e.Provincia = texto(*empresa, "provincia");
    e.Ciudad = texto(*empresa, "ciudad");
    e.Calle = texto(*empresa, "calle");
    e.Altura = texto(*empresa, "altura");
    e.Estabelcimiento = texto(*empresa, "estabelcimiento");
    e.Telefono = texto(*empresa, "telefono");

    qv::db::TableObject& l = *liquidaciones;
    qv::ResumenLiquidacion r;
    r.Periodo = texto(l, "Periodo");
    r.numeropref = texto(l, "numeropref");
    r.numero = texto(l, "numero");
    r.totaltrabajado = texto(l, "totaltrabajado");
    r.totalempleados = texto(l, "totalempleados");
    r.masasalarial = texto(l, "masasalarial");
    r.Cuota = texto(l, "Cuota");
    r.Otros = texto(l, "Otros");
    r.Otros2 = texto(l, "Otros2");
    r.totales = texto(l, "totales");
    r.efectivo = texto(l, "efectivo");
    r.chequecasanum = texto(l, "chequecasanum");
    r.chequecasamonto = texto(l, "chequecasamonto");
    r.chequenum = texto(l, "chequenum");
    r.chequebco = texto(l, "chequebco");
    r.chequemonto = texto(l, "chequemonto");

    // The linked employees of the settlement just stored, in the detail's order.
    TLiquidacionesListadosForm* lista = LiquidacionesListadosForm;
    lista->ADODataSet1->Open();
    lista->ADODataSet1->Refresh();
    lista->PosicionaEnLiquidacion(m_idGuardado);
    lista->ADODataSet2->Open();
    QList<qv::ResumenEmpleado> vinculados;
    for (lista->ADODataSet2->First(); !lista->ADODataSet2->Eof(); lista->ADODataSet2->Next())
        vinculados << qv::ResumenEmpleado{texto(*lista->ADODataSet2, "nombre"), texto(*lista->ADODataSet2, "dni")};

    const qv::ResumenMensaje m = qv::ArmaResumenLiquidacion(e, r, periodo->text(), vinculados);
    EmailForm->EscribeMensaje(m.asunto, m.lineas);
    // What pressing "Enviar." runs, with its errors reaching this sequence instead of a box of their own.
    EmailForm->Enviar();
}
