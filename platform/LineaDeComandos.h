#pragma once
// What every program of the system does first: its names and version, "--help" and "--version" answered before
// anything else is touched (no display, no data source), and Qt's own texts in Spanish.
//
//   if (const auto status = qv::app::atiendeLineaDeComandos(argc, argv, qv::app::kAyudaQuelvora))
//       return *status;
//   QApplication app(argc, argv);
//   qv::app::cargaTraduccionesDeQt(app);

#include <optional>

class QCoreApplication;

namespace qv::app {

extern const char* const kVersion; // from the build

extern const char* const kAyudaQuelvora;
extern const char* const kAyudaTarnel;
extern const char* const kAyudaPrepararBase; // quelvora-prepare-database

// Only "--help" and "--version", answered as below: for a program that reads its other arguments itself.
std::optional<int> atiendeAyudaYVersion(int argc, char** argv, const char* ayuda);

// Sets the application and organisation names and the version. With "--help" or "--version" among the
// arguments prints the answer on the standard output and returns the exit status 0; with any other option
// starting with "--" prints the help on the error output and returns 2. Otherwise returns nothing. When
// enCarpetaDeDatos is given, "--carpeta-de-datos" (the menu entry's) is accepted and sets it.
std::optional<int> atiendeLineaDeComandos(int argc, char** argv, const char* ayuda, bool* enCarpetaDeDatos = nullptr);

// Loads Qt's Spanish texts (print, preview and file dialogs, message box buttons); false when not installed.
bool cargaTraduccionesDeQt(QCoreApplication& app);

} // namespace qv::app
