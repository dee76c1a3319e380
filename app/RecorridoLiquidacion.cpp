#include "app/RecorridoLiquidacion.h"

#include "database/Empresas.h"
#include "database/Liquidaciones.h"
#include "database/Vinculos.h"
#include "mail/Correo.h"
#include "mail/UnitEmailForm.h"
#include "people/UnitVinculaEmpleados.h"
#include "platform/CopiasPdf.h"
#include "platform/Errors.h"
#include "settlements/ArchivoBoletas.h"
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

qv::Liquidacion RecorridoLiquidacion::leeGuardada(qint64 id)
{
    const std::optional<qv::Liquidacion> leida = m_impresion->lee(id);
    if (!leida)
        throw qv::DatabaseError(
            QStringLiteral("LA LIQUIDACIÓN GUARDADA (NÚMERO INTERNO %1) YA NO ESTÁ EN LA BASE DE DATOS").arg(id));
    return *leida;
}

void RecorridoLiquidacion::recorre(qint64 idGuardado)
{
    // The settlement just stored, found by its key (another clerk may have stored one after it), read once for
    // the linking, the print and the mail.
    const qv::Liquidacion liquidacion = leeGuardada(idGuardado);

    vinculaEmpleados(liquidacion);

    // The list window, on screen or not, shows the new settlement, also when a period filter left over from its
    // last use would hide it (the filter is lifted then).
    m_listado->MuestraLiquidacion(idGuardado);

    const QString pdfBoleta = m_impresion->imprime(idGuardado, m_listado->filtroAplicado());

    ArmaMailLiquidacion(liquidacion, m_impresion->empleadosImpresos(), pdfBoleta);
}

void RecorridoLiquidacion::vinculaEmpleados(const qv::Liquidacion& liquidacion)
{
    const QString id = QString::number(liquidacion.id);
    const int empleados = liquidacion.totalempleados.toInt();
    m_vincula->iniciaSerie();
    if (empleados <= 0)
        return; // no window, and nothing to read
    int vinculados = qv::db::avanceVinculos(liquidacion.id).vinculados;
    int numero = vinculados + 1;
    while (numero <= empleados) {
        m_vincula->liq->setText(id);
        m_vincula->Label2->setText(QString::number(numero) + QStringLiteral(" de ") + liquidacion.totalempleados);
        m_vincula->exec();
        if (m_vincula->serieTerminada())
            break;
        // A window stands for one employee, linked or passed over; "los mismos" links several from one window.
        const int ahora = qv::db::avanceVinculos(liquidacion.id).vinculados;
        numero += std::max(1, ahora - vinculados);
        vinculados = ahora;
    }
}

void RecorridoLiquidacion::vinculaFaltantes(qint64 id)
{
    vinculaEmpleados(leeGuardada(id));
}

void RecorridoLiquidacion::enviaResumen(qint64 id, qv::mail::Avisos avisos)
{
    const qv::Liquidacion liquidacion = leeGuardada(id);
    if (liquidacion.anulada())
        throw qv::Refusal(QStringLiteral("LA LIQUIDACIÓN %1 ESTÁ ANULADA: SU RESUMEN NO SE ENVÍA")
                              .arg(liquidacion.numeropref + liquidacion.numero));
    const QList<qv::Empleado> vinculados = qv::db::leeVinculosListados(id).empleados;
    // The slip as its print archived it; a settlement never printed goes without it, as the road's mail does.
    qv::BoletaImpresa boleta;
    boleta.periodo = liquidacion.Periodo;
    boleta.numero = liquidacion.numeropref + liquidacion.numero;
    boleta.id = QString::number(liquidacion.id);
    boleta.codigo = liquidacion.barCode;
    const QString pdf = qv::archivoBoleta(boleta);
    qv::esperaCopiaPdf(pdf); // a print of it may still be writing it
    enviaMail(liquidacion, liquidacion.Periodo, vinculados, QFileInfo::exists(pdf) ? pdf : QString(), avisos);
}

void RecorridoLiquidacion::ArmaMailLiquidacion(const qv::Liquidacion& liquidacion,
                                               const QList<qv::Empleado>& vinculados, const QString& pdfBoleta)
{
    enviaMail(liquidacion, m_carga->periodo->text(), vinculados, pdfBoleta);
}

void RecorridoLiquidacion::enviaMail(const qv::Liquidacion& liquidacion, const QString& periodoDelAsunto,
                                     const QList<qv::Empleado>& vinculados, const QString& pdfBoleta,
                                     qv::mail::Avisos avisos)
{
    qv::Empresa empresa;
    qv::db::leeEmpresa(&empresa);

    const qv::ResumenMensaje m = qv::ArmaResumenLiquidacion(empresa, liquidacion, periodoDelAsunto, vinculados);
    QList<qv::mail::Adjunto> adjuntos;
    if (!pdfBoleta.isEmpty())
        qv::esperaCopiaPdf(pdfBoleta); // the print writes it in the background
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
    m_correo->Enviar(adjuntos, avisos);
}

} // namespace qv::app
