/*
 * Answers the options that need no window through C stdio, before a Qt application object exists.
 * Both scanners share one convention: an empty optional means carry on, and a value is the exit
 * status main should return. They differ in what they do with the remaining arguments, which one
 * ignores and the other checks. The translations are a later step, since they need the application
 * object.
 */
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
    "Busca \"boleta.rav\", \"Empleados.rav\", \"Historial.rav\" y \"sender.tma\" en la carpeta de\n"
    "trabajo, luego en ~/.local/share/Quelvora y por último entre las copias instaladas. Usa el\n"
    "origen de datos ODBC \"quelvora\"; si aún no existe, ofrece crear la base de datos incorporada.\n"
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

const char* const kAyudaPrepararBase =
    "Uso: quelvora-prepare-database [--dsn ORIGEN] [--replace] CONVENIO\n"
    "Prepara la base de datos detrás del origen de datos ODBC (\"quelvora\" si no se indica otro): crea\n"
    "las tablas que faltan, actualiza una base anterior y escribe la fila de la empresa con el código de\n"
    "convenio.\n"
    "\n"
    "  CONVENIO      el código de convenio del empleador, de 4 a 50 dígitos\n"
    "  --dsn ORIGEN  usa el origen de datos ORIGEN\n"
    "  --replace     da a la empresa ya registrada el nuevo código de convenio\n"
    "  --help        muestra esta ayuda y termina\n"
    "  --version     muestra la versión y termina\n";

namespace {

// The part of argv[0] after its last slash: "/usr/bin/tarnel" gives "tarnel", and a bare "tarnel"
// is kept whole. An empty argument list or a null argv[0] gives "Quelvora". The result points into
// argv or at a literal, so it must not be freed.
const char* nombreDelPrograma(int argc, char** argv)
{
    const char* programa = argc > 0 && argv[0] ? std::strrchr(argv[0], '/') : nullptr;
    return programa ? programa + 1 : (argc > 0 && argv[0] ? argv[0] : "Quelvora");
}

} // namespace

// Looks at every position without knowing which options take values, so "--dsn --help" prints the
// help too.
std::optional<int> atiendeAyudaYVersion(int argc, char** argv, const char* ayuda)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(ayuda, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", nombreDelPrograma(argc, argv), kVersion);
            return 0;
        }
    }
    return std::nullopt;
}

// The first deciding argument from the left wins: "--foo --help" returns 2, while "--help --foo"
// returns 0. The flag is only ever set to true, so the caller must start it at false.
std::optional<int> atiendeLineaDeComandos(int argc, char** argv, const char* ayuda, bool* enCarpetaDeDatos)
{
    // These setters are static and may run before the application object is constructed.
    QCoreApplication::setOrganizationName(QStringLiteral("Quelvora"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kVersion));
    const char* programa = nombreDelPrograma(argc, argv);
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
        // With a null pointer this test fails and the option is refused below as unknown.
        if (enCarpetaDeDatos && std::strcmp(a, "--carpeta-de-datos") == 0) {
            *enCarpetaDeDatos = true;
            continue;
        }
        // Qt's own options (-platform, -style, ...) take a single dash and are left to Qt.
        if (std::strncmp(a, "--", 2) == 0) {
            // A lone "--" ends here as well; words without dashes pass unremarked.
            std::fprintf(stderr, "%s: opción desconocida \"%s\"\n%s", programa, a, ayuda);
            return 2;
        }
    }
    return std::nullopt;
}

bool cargaTraduccionesDeQt(QCoreApplication& app)
{
    // Installing a translator does not pass ownership to Qt, so the application is made its parent
    // and keeps it alive.
    auto* traductor = new QTranslator(&app);
    // Spanish is fixed here whatever the system's locale, giving names such as "qt_es.qm".
    if (!traductor->load(QLocale(QLocale::Spanish), QStringLiteral("qt"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete traductor;
        return false;
    }
    return QCoreApplication::installTranslator(traductor);
}

} // namespace qv::app
