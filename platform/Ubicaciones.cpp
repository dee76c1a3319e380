/*
 * Derives the folders of the working files from the user's data location and the program's own
 * folder, and looks file names up in them. ubicaArchivo asks the disk at each call, so its answer
 * can change as files appear.
 */
#include "platform/Ubicaciones.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace qv {

QString carpetaDeDatos()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Quelvora");
}

QString carpetaCopias()
{
    return carpetaDeDatos() + QStringLiteral("/copias");
}

QString carpetaInstalada()
{
    // Found from the program's own place, so that an installation unpacked elsewhere still finds its copies.
    const QFileInfo carpeta(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/quelvora"));
    return carpeta.isDir() ? carpeta.canonicalFilePath() : QString();
}

QString ubicaArchivo(const QString& nombre)
{
    // An absolute nombre ignores the current folder here and is returned below whether or not the
    // file exists.
    const QString enTrabajo = QFileInfo(QDir::current(), nombre).absoluteFilePath();
    if (QFileInfo(nombre).isAbsolute() || QFileInfo(enTrabajo).isFile())
        return enTrabajo;
    for (const QString& carpeta : {carpetaDeDatos(), carpetaInstalada()}) {
        // QDir takes an empty path as the current folder, which was already tried.
        if (carpeta.isEmpty())
            continue;
        const QFileInfo archivo(QDir(carpeta), nombre);
        if (archivo.isFile())
            return archivo.absoluteFilePath();
    }
    return enTrabajo;
}

} // namespace qv
