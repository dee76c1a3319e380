#include "platform/ArchivoPdf.h"

#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPdfWriter>
#include <QSaveFile>
#include <QStandardPaths>

namespace qv {

QString carpetaDelArchivo(const QString& periodo)
{
    QString nombre;
    for (const QChar c : periodo)
        nombre += c.isLetterOrNumber() || c == u'-' ? c : u'_';
    if (nombre.isEmpty() || nombre == QStringLiteral("."))
        nombre = QStringLiteral("_");
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Quelvora/") + nombre;
}

void escribePdfAtomico(const QString& ruta, const QString& titulo,
                       const std::function<void(QPagedPaintDevice& device)>& pinta)
{
    PdfAtomico(ruta).escribe(titulo, pinta);
}

PdfAtomico::PdfAtomico(const QString& ruta)
    : m_ruta(ruta)
{
    const QFileInfo destino(ruta);
    if (!QDir().mkpath(destino.absolutePath()))
        throw ReportError(
            QStringLiteral("NO SE PUEDE CREAR LA CARPETA %1").arg(QDir::toNativeSeparators(destino.absolutePath())));
    m_archivo = std::make_unique<QSaveFile>(ruta);
    if (!m_archivo->open(QIODevice::WriteOnly))
        throw ReportError(QStringLiteral("NO SE PUEDE ESCRIBIR EN %1 (%2)")
                              .arg(QDir::toNativeSeparators(destino.absolutePath()), m_archivo->errorString()));
    // Private before it has its name, whatever the umask: the slips carry the employees' document numbers.
    m_archivo->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

PdfAtomico::~PdfAtomico() = default; // an unwritten QSaveFile removes its temporary file

void PdfAtomico::escribe(const QString& titulo, const std::function<void(QPagedPaintDevice& device)>& pinta)
{
    {
        QPdfWriter writer(m_archivo.get());
        writer.setTitle(titulo);
        writer.setCreator(titulo);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        pinta(writer); // the painter ends inside, which writes the file's tail
    }
    if (m_archivo->size() == 0) {
        m_archivo->cancelWriting();
        throw ReportError(QStringLiteral("NO SE PUDO GENERAR EL PDF %1").arg(QDir::toNativeSeparators(m_ruta)));
    }
    if (!m_archivo->commit())
        throw ReportError(QStringLiteral("NO SE PUEDE GUARDAR %1 (%2)")
                              .arg(QDir::toNativeSeparators(m_ruta), m_archivo->errorString()));
    // The programs create it so already (their umask); a caller without that still gets a private slip.
    QFile::setPermissions(m_ruta, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace qv
