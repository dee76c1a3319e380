#include "settlements/ArchivoBoletas.h"

#include "platform/Log.h"

#include "platform/ArchivoPdf.h"
#include "platform/Errors.h"
#include "platform/Messages.h"
#include "platform/VerificaCodigo.h"

#include <QDir>
#include <memory>

namespace qv {
namespace {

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
    // Left by an error: the copies are finished, but a message box has no place in here.
    for (Copia* c : {&m_boletaPdf, &m_empleadosPdf}) {
        if (!c->hilo)
            continue;
        c->hilo->wait();
        if (!c->resultado->escrito)
            qCWarning(qv::lcSettlements) << "archive not written:" << c->resultado->motivo;
    }
}

const std::optional<BoletaImpresa>& ImpresionArchivada::boleta()
{
    if (!m_boleta)
        m_boleta = m_fuente ? m_fuente() : std::nullopt;
    return *m_boleta;
}

ReportOutputHook ImpresionArchivada::hook()
{
    return [this](const QString& reporte, const QString& html, const ReportPainter& paint) {
        const std::optional<BoletaImpresa>& b = boleta();
        if (!b)
            return;
        if (reporte == kReporteBoleta) {
            if (b->anulada)
                verificaSinCodigoDeBarras(html, b->numero);
            else
                verificaCodigosDeBarras(html, b->codigo, b->numero);
            archiva(archivoBoleta(*b), paint, m_boletaPdf);
        } else if (reporte == kReporteEmpleados) {
            archiva(archivoEmpleados(*b), paint, m_empleadosPdf);
        }
    };
}

QString ImpresionArchivada::pdfBoleta()
{
    espera(m_boletaPdf);
    return m_boletaPdf.escrita();
}

QString ImpresionArchivada::pdfEmpleados()
{
    espera(m_empleadosPdf);
    return m_empleadosPdf.escrita();
}

void ImpresionArchivada::termina()
{
    espera(m_boletaPdf);
    espera(m_empleadosPdf);
}

void ImpresionArchivada::archiva(const QString& ruta, const ReportPainter& paint, Copia& copia)
{
    espera(copia); // the same report printed again in one print: one copy at a time
    copia.ruta = ruta;
    copia.resultado.reset();
    std::shared_ptr<PdfAtomico> archivo;
    try {
        archivo = std::make_shared<PdfAtomico>(ruta);
    } catch (const ReportError& e) {
        avisa(e.message());
        return;
    }
    // The copy is painted on its own thread, on a writer of that thread; the pages are the painter's own.
    auto resultado = std::make_shared<Resultado>();
    copia.resultado = resultado;
    copia.hilo.reset(QThread::create([archivo, paint, resultado] {
        try {
            archivo->escribe(kApplicationTitle, [&paint](QPagedPaintDevice& device) { paint(device, [](int) {}); });
            resultado->escrito = true;
        } catch (const ReportError& e) {
            resultado->motivo = e.message();
        } catch (const std::exception& e) {
            resultado->motivo = QString::fromUtf8(e.what());
        } catch (...) {
            resultado->motivo = QStringLiteral("ERROR DESCONOCIDO");
        }
    }));
    copia.hilo->start();
}

void ImpresionArchivada::espera(Copia& copia)
{
    if (!copia.hilo)
        return;
    copia.hilo->wait();
    copia.hilo.reset();
    if (!copia.resultado->escrito)
        avisa(copia.resultado->motivo);
}

void ImpresionArchivada::avisa(const QString& motivo)
{
    qCWarning(qv::lcSettlements) << "archive not written:" << motivo;
    if (!m_avisado)
        showRefusal(QStringLiteral("NO SE PUDO GUARDAR LA COPIA EN PDF DE LA BOLETA %1: %2. LA IMPRESIÓN CONTINÚA")
                        .arg(boleta()->numero, motivo));
    m_avisado = true;
}

} // namespace qv
