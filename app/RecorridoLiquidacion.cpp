#include "app/RecorridoLiquidacion.h"

#include "database/Empresas.h"
#include "mail/Correo.h"
#include "mail/UnitEmailForm.h"
#include "people/UnitVinculaEmpleados.h"
#include "platform/Errors.h"
#include "settlements/ImpresionLiquidacion.h"
#include "settlements/Resumen.h"
#include "settlements/UnitCargarLiquidacion.h"
#include "settlements/UnitListarLiquidaciones.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

namespace qv::app {

RecorridoLiquidacion::RecorridoLiquidacion(TLiquidacionCargarForm* carga, TvinculaEmpleadosForm* vincula,
                                           TLiquidacionesListadosForm* listado, qv::ImpresionLiquidacion* impresion,
                                           TEmailForm* correo)
    : m_carga(carga)
    , m_vincula(vincula)
    , m_listado(listado)
    , m_impresion(impresion)
    , m_correo(correo)
{}

void RecorridoLiquidacion::recorre(qint64 idGuardado)
{
    // The settlement just stored, found by its key (another clerk may have stored one after it), read once for
    // the linking, the print and the mail.
    const std::optional<qv::Liquidacion> leida = m_impresion->lee(idGuardado);
    if (!leida)
        throw qv::DatabaseError(
            QStringLiteral("LA LIQUIDACIÓN GUARDADA (NÚMERO INTERNO %1) YA NO ESTÁ EN LA BASE DE DATOS")
                .arg(idGuardado));
    const qv::Liquidacion& liquidacion = *leida;
    const QString id = QString::number(liquidacion.id);
    const int empleados = liquidacion.totalempleados.toInt();

    m_vincula->iniciaSerie();
    for (int i = 1; i <= empleados; ++i) {
        m_vincula->liq->setText(id);
        m_vincula->Label2->setText(QString::number(i) + QStringLiteral(" de ") + liquidacion.totalempleados);
        m_vincula->exec();
        if (m_vincula->serieTerminada())
            break;
    }

    // The list window, on screen or not, shows the new settlement, also when a period filter left over from its
    // last use would hide it (the filter is lifted then).
    m_listado->MuestraLiquidacion(idGuardado);

    const QString pdfBoleta = m_impresion->imprime(idGuardado, m_listado->filtroAplicado());

    ArmaMailLiquidacion(liquidacion, m_impresion->empleadosImpresos(), pdfBoleta);
}

void RecorridoLiquidacion::ArmaMailLiquidacion(const qv::Liquidacion& liquidacion,
                                               const QList<qv::Empleado>& vinculados, const QString& pdfBoleta)
{
    qv::Empresa empresa;
    qv::db::leeEmpresa(&empresa);

    const qv::ResumenMensaje m = qv::ArmaResumenLiquidacion(empresa, liquidacion, m_carga->periodo->text(), vinculados);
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
    // What pressing "Enviar." runs, with its errors reaching this sequence instead of a box of their own.
    m_correo->Enviar(adjuntos);
}

} // namespace qv::app
