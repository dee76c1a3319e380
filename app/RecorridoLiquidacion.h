#pragma once
// The road of a saved settlement: links its employees, places the list window on it, prints the slip and the
// employee list, and mails the summary. Owned by the start-up, which hands it the windows it drives:
//
//   RecorridoLiquidacion recorrido(carga, vincula, listado, correo);
//   carga->setAlGuardar([&](qint64 id) { recorrido.recorre(id); });
//
// Any error ends the road where it happened (the entry window shows it as the general error report).

#include <QString>
#include <QtGlobal>

class TEmailForm;
class TLiquidacionCargarForm;
class TLiquidacionesListadosForm;
class TvinculaEmpleadosForm;

namespace qv::app {

class RecorridoLiquidacion
{
public:
    RecorridoLiquidacion(TLiquidacionCargarForm* carga, TvinculaEmpleadosForm* vincula,
                         TLiquidacionesListadosForm* listado, TEmailForm* correo);

    // Runs the whole road for the settlement stored under this key.
    void recorre(qint64 id);
    // Writes the summary of that settlement into the e-mail window and sends it, with the slip's archived PDF
    // attached; without one, a line after the body says the mail goes without it. A failure to reach the mail
    // server is thrown to the caller.
    void ArmaMailLiquidacion(qint64 id, const QString& pdfBoleta = QString());

private:
    TLiquidacionCargarForm* m_carga;
    TvinculaEmpleadosForm* m_vincula;
    TLiquidacionesListadosForm* m_listado;
    TEmailForm* m_correo;
};

} // namespace qv::app
