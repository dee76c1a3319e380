/*
 * Finds a shared object, opens it and looks up its entry point by name. The general loader reports
 * failures as text; moduloImpresion builds on it, turns that text into a ReportError and keeps the
 * module's object for later calls.
 */
#include "platform/Modulos.h"

#include "platform/Errors.h"
#include "platform/ModuloImpresion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>
#include <mutex>

namespace qv {

void* entradaDeModulo(const QString& archivo, const char* entrada, const QString& que, QString* error)
{
    const QString programa = QCoreApplication::applicationDirPath();
    const QStringList carpetas{programa, QDir::cleanPath(programa + QStringLiteral("/" QUELVORA_MODULOS_RELATIVO))};
    void* modulo = nullptr;
    QString ruta;
    for (const QString& carpeta : carpetas) {
        // Tells a missing file from one that will not load: the first moves on to the next folder,
        // the second ends the search with the loader's reason.
        if (!QFileInfo::exists(carpeta + QLatin1Char('/') + archivo))
            continue;
        ruta = carpeta + QLatin1Char('/') + archivo;
        // RTLD_NOW makes an unresolved symbol fail here, with a message, instead of in the middle
        // of a later call.
        modulo = dlopen(QFile::encodeName(ruta).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!modulo) {
            *error = QStringLiteral("No se pudo cargar el módulo %1 %2: %3")
                         .arg(que, ruta, QString::fromLocal8Bit(dlerror()));
            return nullptr;
        }
        break;
    }
    if (!modulo) {
        ruta = archivo;
        // A name without a slash makes dlopen use the system's library search.
        modulo = dlopen(QFile::encodeName(archivo).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!modulo) {
            *error = QStringLiteral("No se encuentra el módulo %1 %2 (buscado en %3)")
                         .arg(que, archivo, carpetas.join(QStringLiteral(", ")));
            return nullptr;
        }
    }
    void* punto = dlsym(modulo, entrada);
    if (!punto)
        *error = QStringLiteral("El módulo %1 %2 no corresponde a esta versión del programa").arg(que, ruta);
    return punto;
}

ModuloImpresion& moduloImpresion()
{
    // Reports are also painted on worker threads (the PDF archive).
    static std::mutex mutex;
    static ModuloImpresion* modulo = nullptr;
    const std::lock_guard lock(mutex);
    if (!modulo) {
        QString error;
        auto entrada = reinterpret_cast<QvImpresionEntrada>(entradaDeModulo(
            QStringLiteral("quelvora-impresion.so"), QV_IMPRESION_ENTRADA, QStringLiteral("de impresión"), &error));
        // The throw leaves modulo null, so the next call tries to load again.
        if (!entrada)
            throw ReportError(error);
        modulo = entrada();
    }
    return *modulo;
}

} // namespace qv
