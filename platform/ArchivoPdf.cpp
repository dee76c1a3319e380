#include "platform/ArchivoPdf.h"

#include "platform/Errors.h"

#include <QDir>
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
    const QFileInfo destino(ruta);
    if (!QDir().mkpath(destino.absolutePath()))
        throw ReportError(
            QStringLiteral("NO SE PUEDE CREAR LA CARPETA %1").arg(QDir::toNativeSeparators(destino.absolutePath())));
    QSaveFile archivo(ruta);
    if (!archivo.open(QIODevice::WriteOnly))
        throw ReportError(QStringLiteral("NO SE PUEDE ESCRIBIR EN %1 (%2)")
                              .arg(QDir::toNativeSeparators(destino.absolutePath()), archivo.errorString()));
    {
        QPdfWriter writer(&archivo);
        writer.setTitle(titulo);
        writer.setCreator(titulo);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        pinta(writer); // the painter ends inside, which writes the file's tail
    }
    if (archivo.size() == 0) {
        archivo.cancelWriting();
        throw ReportError(QStringLiteral("NO SE PUDO GENERAR EL PDF %1").arg(QDir::toNativeSeparators(ruta)));
    }
    if (!archivo.commit())
        throw ReportError(
            QStringLiteral("NO SE PUEDE GUARDAR %1 (%2)").arg(QDir::toNativeSeparators(ruta), archivo.errorString()));
}

} // namespace qv
