#include "platform/LineaDeComandos.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>
#include <cstring>

namespace qv::app {

const char* const kVersion = QUELVORA_VERSION;

const char* const kAyudaQuelvora =
    "Uso: Quelvora [--carpeta-de-datos] [--help] [--version]\n"
    "Prepara las boletas de depósito mensuales con código de barras.\n"
    "\n"
    "Busca \"boleta.rav\", \"Empleados.rav\" y \"sender.tma\" en la carpeta de trabajo, luego en\n"
    "~/.local/share/Quelvora y por último entre las copias instaladas. Usa el origen de datos ODBC\n"
    "\"quelvora\"; si aún no existe, ofrece crear la base de datos incorporada.\n"
    "\n"
    "  --carpeta-de-datos  trabaja en ~/.local/share/Quelvora (así la inicia el menú)\n"
    "  --help              muestra esta ayuda y termina\n"
    "  --version           muestra la versión y termina\n";

const char* const kAyudaTarnel =
    "Uso: tarnel [--help] [--version]\n"
    "Configura el origen de datos ODBC \"quelvora\" a partir del archivo \"01.reg\" de la carpeta de\n"
    "trabajo.\n"
    "\n"
    "  --help     muestra esta ayuda y termina\n"
    "  --version  muestra la versión y termina\n";

std::optional<int> atiendeLineaDeComandos(int argc, char** argv, const char* ayuda, bool* enCarpetaDeDatos)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Quelvora"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kVersion));
    const char* programa = argc > 0 && argv[0] ? std::strrchr(argv[0], '/') : nullptr;
    programa = programa ? programa + 1 : (argc > 0 && argv[0] ? argv[0] : "Quelvora");
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            std::fputs(ayuda, stdout);
            return 0;
        }
        if (std::strcmp(a, "--version") == 0) {
            std::printf("%s %s\n", programa, kVersion);
            return 0;
        }
        if (enCarpetaDeDatos && std::strcmp(a, "--carpeta-de-datos") == 0) {
            *enCarpetaDeDatos = true;
            continue;
        }
        // Qt's own options (-platform, -style, ...) take a single dash and are left to Qt.
        if (std::strncmp(a, "--", 2) == 0) {
            std::fprintf(stderr, "%s: opción desconocida \"%s\"\n%s", programa, a, ayuda);
            return 2;
        }
    }
    return std::nullopt;
}

bool cargaTraduccionesDeQt(QCoreApplication& app)
{
    auto* traductor = new QTranslator(&app);
    if (!traductor->load(QLocale(QLocale::Spanish), QStringLiteral("qt"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete traductor;
        return false;
    }
    return QCoreApplication::installTranslator(traductor);
}

} // namespace qv::app
