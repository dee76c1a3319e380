#include "settlements/ArchivoBoletas.h"

#include "platform/ArchivoPdf.h"
#include "platform/Errors.h"
#include "platform/Messages.h"
#include "platform/VerificaCodigo.h"

#include <QDir>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcArchivo, "qv.archivo")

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
            verificaCodigosDeBarras(html, b->codigo, b->numero);
            archiva(archivoBoleta(*b), paint, m_pdfBoleta);
        } else if (reporte == kReporteEmpleados) {
            archiva(archivoEmpleados(*b), paint, m_pdfEmpleados);
        }
    };
}

void ImpresionArchivada::archiva(const QString& ruta, const ReportPainter& paint, QString& escrito)
{
    escrito.clear();
    try {
        escribePdfAtomico(ruta, kApplicationTitle, [&paint](QPagedPaintDevice& device) { paint(device, [](int) {}); });
        escrito = ruta;
    } catch (const ReportError& e) {
        qCWarning(lcArchivo) << "archive not written:" << e.message();
        if (!m_avisado)
            showRefusal(QStringLiteral("NO SE PUDO GUARDAR LA COPIA EN PDF DE LA BOLETA %1: %2. LA IMPRESIÓN CONTINÚA")
                            .arg(boleta()->numero, e.message()));
        m_avisado = true;
    }
}

} // namespace qv
