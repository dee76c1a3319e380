#include "app/RecorridoLiquidacion.h"

#include "database/QueryObject.h"
#include "database/TableObject.h"
#include "mail/Correo.h"
#include "mail/UnitEmailForm.h"
#include "people/UnitVinculaEmpleados.h"
#include "platform/Errors.h"
#include "settlements/Resumen.h"
#include "settlements/UnitCargarLiquidacion.h"
#include "settlements/UnitListarLiquidaciones.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

namespace {

QString texto(qv::db::Dataset& d, const char* campo)
{
    return d.FieldByName(QString::fromLatin1(campo)).AsString();
}

} // namespace

namespace qv::app {

RecorridoLiquidacion::RecorridoLiquidacion(TLiquidacionCargarForm* carga, TvinculaEmpleadosForm* vincula,
                                           TLiquidacionesListadosForm* listado, TEmailForm* correo)
    : m_carga(carga)
    , m_vincula(vincula)
    , m_listado(listado)
    , m_correo(correo)
{}

void RecorridoLiquidacion::recorre(qint64 idGuardado)
{
    qv::db::TableObject* liquidaciones = m_carga->liquidaciones;
    // The settlement just stored, found by its key: another clerk may have stored one after it.
    // The save raised the object's view to the new key, so one read finds it; a reopened object reads afresh.
    if (!liquidaciones->Active())
        liquidaciones->Open();
    bool hallada = liquidaciones->LocateKey(idGuardado);
    if (!hallada) {
        liquidaciones->Refresh();
        hallada = liquidaciones->LocateKey(idGuardado);
    }
    if (!hallada)
        throw qv::DatabaseError(
            QStringLiteral("LA LIQUIDACIÓN GUARDADA (NÚMERO INTERNO %1) YA NO ESTÁ EN LA BASE DE DATOS")
                .arg(idGuardado));
    const QString id = texto(*liquidaciones, "id");
    const QString declarados = texto(*liquidaciones, "totalempleados");
    const int empleados = liquidaciones->FieldByName(QStringLiteral("totalempleados")).AsInteger();

    m_vincula->iniciaSerie();
    for (int i = 1; i <= empleados; ++i) {
        m_vincula->liq->setText(id);
        m_vincula->Label2->setText(QString::number(i) + QStringLiteral(" de ") + declarados);
        m_vincula->exec();
        if (m_vincula->serieTerminada())
            break;
    }

    // The list window, on screen or not, brought up to date and placed on the new settlement, also when a period
    // filter left over from its last use would hide it (the filter is lifted then).
    TLiquidacionesListadosForm* lista = m_listado;
    // Reopening reads the rows afresh (a Refresh after it would read them again); the detail follows its master.
    lista->ADODataSet1->Close();
    lista->ADODataSet1->Open();
    if (!lista->ADODataSet2->Active())
        lista->ADODataSet2->Open();
    if (!lista->PosicionaEnLiquidacion(idGuardado))
        throw qv::DatabaseError(
            QStringLiteral("LA LIQUIDACIÓN GUARDADA (NÚMERO INTERNO %1) NO APARECE EN EL LISTADO").arg(idGuardado));

    lista->ImprimirBoleta1Click();

    ArmaMailLiquidacion(idGuardado, lista->pdfBoletaImpresa());
}

void RecorridoLiquidacion::ArmaMailLiquidacion(qint64 idGuardado, const QString& pdfBoleta)
{
    qv::db::TableObject* empresa = m_carga->empresa;
    qv::ResumenEmpleador e;
    e.RazonSocial = texto(*empresa, "razonsocial");
    e.Provincia = texto(*empresa, "provincia");
    e.Ciudad = texto(*empresa, "ciudad");
    e.Calle = texto(*empresa, "calle");
    e.Altura = texto(*empresa, "altura");
    e.Estabelcimiento = texto(*empresa, "estabelcimiento");
    e.Telefono = texto(*empresa, "telefono");

    qv::db::TableObject& l = *m_carga->liquidaciones;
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
    TLiquidacionesListadosForm* lista = m_listado;
    // Read once above; printing may have moved the list, not changed it. Still on the settlement, the detail holds
    // its links already: placing the list again would count its rows and read the links a second time.
    lista->ADODataSet1->Open();
    if (!lista->ADODataSet1->HasCurrentRow() ||
        lista->ADODataSet1->FieldByName(QStringLiteral("id")).AsInteger() != idGuardado)
        lista->PosicionaEnLiquidacion(idGuardado);
    lista->ADODataSet2->Open();
    QList<qv::ResumenEmpleado> vinculados;
    for (lista->ADODataSet2->First(); !lista->ADODataSet2->Eof(); lista->ADODataSet2->Next())
        vinculados << qv::ResumenEmpleado{texto(*lista->ADODataSet2, "nombre"), texto(*lista->ADODataSet2, "dni")};

    const qv::ResumenMensaje m = qv::ArmaResumenLiquidacion(e, r, m_carga->periodo->text(), vinculados);
    QList<qv::mail::Adjunto> adjuntos;
    QFile pdf(pdfBoleta);
    if (!pdfBoleta.isEmpty() && pdf.open(QIODevice::ReadOnly))
        adjuntos << qv::mail::Adjunto{QFileInfo(pdfBoleta).fileName(), QByteArrayLiteral("application/pdf"),
                                      pdf.readAll()};
    QStringList lineas = m.lineas;
    if (adjuntos.isEmpty() || adjuntos.constFirst().datos.isEmpty()) {
        adjuntos.clear();
        lineas << QStringLiteral("          LA BOLETA EN PDF NO SE PUDO GENERAR: ESTE CORREO VA SIN ELLA.");
    }
    m_correo->EscribeMensaje(m.asunto, lineas);
    const qv::mail::AdjuntosDelEnvio conLaBoleta(adjuntos);
    // What pressing "Enviar." runs, with its errors reaching this sequence instead of a box of their own.
    m_correo->Enviar();
}

} // namespace qv::app
