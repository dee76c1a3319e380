#pragma once
// The road of a saved settlement: links its employees, shows it in the list window, prints the slip and the
// employee list, and mails the summary. Owned by the start-up, which hands it the windows it drives and the print
// service:
//
//   RecorridoLiquidacion recorrido(carga, vincula, listado, &listado->Impresion(), correo);
//   carga->setAlGuardar([&](qint64 id) { recorrido.recorre(id); });
//
// Any error ends the road where it happened (the entry window shows it as the general error report).

#include "database/Registros.h"
#include "mail/Correo.h"

#include <QList>
#include <QString>
#include <QtGlobal>

class TEmailForm;
class TLiquidacionCargarForm;
class TLiquidacionesListadosForm;
class TvinculaEmpleadosForm;

namespace qv {
class ImpresionLiquidacion;
}

namespace qv::app {

class RecorridoLiquidacion
{
public:
    RecorridoLiquidacion(TLiquidacionCargarForm* carga, TvinculaEmpleadosForm* vincula,
                         TLiquidacionesListadosForm* listado, qv::ImpresionLiquidacion* impresion, TEmailForm* correo);

    // Runs the whole road for the settlement stored under this key.
    void recorre(qint64 id);

    // The road's linking step on its own: one linking window per employee the settlement still lacks, counted on
    // from the links it holds ("3 de 4" when two are linked). "Vincular los mismos..." moves the count on by the
    // employees it linked; Escape passes to the next window, as in the road.
    void vinculaEmpleados(const qv::Liquidacion& liquidacion);
    // The same for the settlement stored under this key, from the list window. Throws qv::DatabaseError when it is
    // not stored.
    void vinculaFaltantes(qint64 id);
    // The summary mail of the settlement stored under this key, sent again as the road sent it: its linked
    // employees, the subject with its own period, and the slip's archived PDF when there is one. Throws as
    // ArmaMailLiquidacion does, and qv::DatabaseError when the settlement is not stored.
    // An annulled settlement is refused (qv::Refusal): its slip must not travel. avisos: Callar, for one of several
    // sends, shows no box and throws qv::MailError when the mail did not go.
    void enviaResumen(qint64 id, qv::mail::Avisos avisos = qv::mail::Avisos::Mostrar);
    // Writes the summary of that settlement (as stored, with these linked employees) into the e-mail window and
    // sends it, with the slip's archived PDF attached; without one, a line after the body says the mail goes without
    // it. A failure to reach the mail server is thrown to the caller.
    void ArmaMailLiquidacion(const qv::Liquidacion& liquidacion, const QList<qv::Empleado>& vinculados,
                             const QString& pdfBoleta = QString());

private:
    void enviaMail(const qv::Liquidacion& liquidacion, const QString& periodoDelAsunto,
                   const QList<qv::Empleado>& vinculados, const QString& pdfBoleta,
                   qv::mail::Avisos avisos = qv::mail::Avisos::Mostrar);
    qv::Liquidacion leeGuardada(qint64 id);

    TLiquidacionCargarForm* m_carga;
    TvinculaEmpleadosForm* m_vincula;
    TLiquidacionesListadosForm* m_listado;
    qv::ImpresionLiquidacion* m_impresion;
    TEmailForm* m_correo;
};

} // namespace qv::app
