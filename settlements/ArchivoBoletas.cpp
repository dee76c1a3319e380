/*
 * Checks and archives the reports of one settlement print as the engine produces them. The output
 * hook verifies the slip's barcodes and prepares a PDF copy, and the ready hook hands that copy to
 * the background writer. The pdf methods and termina wait for the result, while the destructor
 * hands over what is left without waiting. A Copia moves from prepared (archivo) to handed over
 * (enCurso) to waited for (esperada). The settlement is asked for once and remembered, and the
 * shared m_avisado keeps the failure messages to one per print.
 */
#include "settlements/ArchivoBoletas.h"

#include "platform/Log.h"

#include "platform/ArchivoPdf.h"
#include "platform/Errors.h"
#include "platform/Messages.h"
#include "platform/VerificaCodigo.h"

#include <QDir>

namespace qv {
namespace {

// Other characters become "_", so a value cannot add a folder to the path: "0001/23" gives
// "0001_23".
QString parteDeNombre(const QString& texto)
{
    QString s;
    for (const QChar c : texto)
        s += c.isLetterOrNumber() || c == u'-' ? c : u'_';
    return s;
}

QString archivo(const QString& prefijo, const BoletaImpresa& b)
{
    return carpetaDelArchivo(b.periodo) +
           QStringLiteral("/%1-%2-%3.pdf").arg(prefijo, parteDeNombre(b.numero), parteDeNombre(b.id));
}

} // namespace

QString archivoBoleta(const BoletaImpresa& b)
{
    return archivo(QStringLiteral("boleta"), b);
}

QString archivoEmpleados(const BoletaImpresa& b)
{
    return archivo(QStringLiteral("empleados"), b);
}

ImpresionArchivada::ImpresionArchivada(Fuente fuente)
    : m_fuente(std::move(fuente))
{}

ImpresionArchivada::~ImpresionArchivada()
{
    // The copies go on in the background; one that fails is said when it does, once per print.
    for (Copia* c : {&m_boletaPdf, &m_empleadosPdf}) {
        // Handing over comes first, since it is what sets enCurso for a copy that was only
        // prepared. A copy already waited for is skipped, as espera has told its failure.
        entrega(*c);
        if (!c->enCurso || c->esperada)
            continue;
        // The callback can run after this object is gone, so it holds the shared flag and a copy
        // of the number instead of this.
        c->enCurso->alTerminar([avisado = m_avisado, numero = boleta()->numero](bool escrita, const QString& motivo) {
            if (escrita || *avisado)
                return;
            *avisado = true;
            showRefusal(QStringLiteral("NO SE PUDO GUARDAR LA COPIA EN PDF DE LA BOLETA %1: %2. LA IMPRESIÓN CONTINÚA")
                            .arg(numero, motivo));
        });
    }
}

const std::optional<BoletaImpresa>& ImpresionArchivada::boleta()
{
    // The outer optional tells whether the source was asked, the inner one what it answered, so
    // "no settlement" is remembered too.
    if (!m_boleta)
        m_boleta = m_fuente ? m_fuente() : std::nullopt;
    return *m_boleta;
}

ReportOutputHook ImpresionArchivada::hook()
{
    // The returned function keeps this, so the object must outlive the engine's use of the hook;
    // the same holds for salidaLista.
    return [this](const QString& reporte, const QString& html, const ReportPainter& paint) {
        const std::optional<BoletaImpresa>& b = boleta();
        if (!b)
            return;
        if (reporte == kReporteBoleta) {
            // The check runs before archiva, so a refused slip throws before its copy is prepared.
            if (b->anulada)
                verificaSinCodigoDeBarras(html, b->numero);
            else
                verificaCodigosDeBarras(html, b->codigo, b->numero);
            archiva(archivoBoleta(*b), html, paint, m_boletaPdf);
        } else if (reporte == kReporteEmpleados) {
            archiva(archivoEmpleados(*b), html, paint, m_empleadosPdf);
        }
    };
}

ReportOutputReadyHook ImpresionArchivada::salidaLista()
{
    return [this](const QString& reporte) {
        if (reporte == kReporteBoleta)
            entrega(m_boletaPdf);
        else if (reporte == kReporteEmpleados)
            entrega(m_empleadosPdf);
    };
}

QString ImpresionArchivada::pdfBoleta()
{
    espera(m_boletaPdf);
    return m_boletaPdf.escrita ? m_boletaPdf.ruta : QString();
}

QString ImpresionArchivada::pdfEmpleados()
{
    espera(m_empleadosPdf);
    return m_empleadosPdf.escrita ? m_empleadosPdf.ruta : QString();
}

void ImpresionArchivada::termina()
{
    // Both copies are handed over before either is waited for, so the second need not stand idle
    // during the first wait.
    entrega(m_boletaPdf);
    entrega(m_empleadosPdf);
    espera(m_boletaPdf);
    espera(m_empleadosPdf);
}

void ImpresionArchivada::archiva(const QString& ruta, const QString& html, const ReportPainter& paint, Copia& copia)
{
    entrega(copia); // the same report printed again in one print: the earlier copy goes first
    copia = Copia{};
    std::unique_ptr<PdfAtomico> archivo;
    try {
        archivo = std::make_unique<PdfAtomico>(ruta);
    } catch (const ReportError& e) {
        avisa(e.message());
        return;
    }
    // Filled in only once the file is prepared. After a failure ruta stays empty and archivo null,
    // and the later steps pass this copy by.
    copia.ruta = ruta;
    copia.archivo = std::move(archivo);
    copia.html = html;
    copia.pinta = paint;
}

void ImpresionArchivada::entrega(Copia& copia)
{
    // Nothing is prepared, so there is nothing to hand over; callers need not check first.
    if (!copia.archivo)
        return;
    copia.enCurso = archivaEnSegundoPlano(std::move(copia.archivo), copia.html, std::move(copia.pinta));
    copia.html.clear();
    copia.pinta = nullptr;
}

void ImpresionArchivada::espera(Copia& copia)
{
    entrega(copia);
    // The outcome is taken once and kept in escrita, so a later call neither waits nor warns
    // again.
    if (!copia.enCurso || copia.esperada)
        return;
    QString motivo;
    copia.escrita = copia.enCurso->espera(&motivo);
    copia.esperada = true;
    if (!copia.escrita)
        avisa(motivo);
}

void ImpresionArchivada::avisa(const QString& motivo)
{
    qCWarning(qv::lcSettlements) << "archive not written:" << motivo;
    if (!*m_avisado)
        showRefusal(QStringLiteral("NO SE PUDO GUARDAR LA COPIA EN PDF DE LA BOLETA %1: %2. LA IMPRESIÓN CONTINÚA")
                        .arg(boleta()->numero, motivo));
    *m_avisado = true;
}

} // namespace qv
