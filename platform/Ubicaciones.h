#pragma once
// Where the working files are found: "boleta.rav", "Empleados.rav" and "sender.tma" are looked up first in the
// working folder, then in the user's data folder (~/.local/share/Quelvora), then among the installed copies
// (<prefix>/share/quelvora beside the program's bin folder).
//
//   QFile f(qv::ubicaArchivo(QStringLiteral("sender.tma")));

#include <QString>

namespace qv {

// The user's data folder: $XDG_DATA_HOME/Quelvora, ~/.local/share/Quelvora by default. Not created here.
QString carpetaDeDatos();

// Where the copies of the embedded database are kept (the daily ones, the one before a restore or a schema update):
// the "copias" folder inside the data folder. Not created here.
QString carpetaCopias();

// The folder of the installed copies, empty when the program does not run from an installation.
QString carpetaInstalada();

// The file to use for a name: the first of the working folder, the data folder and the installed copies that
// holds it. When none does (and for an absolute path) the path in the working folder, so that a message names it.
QString ubicaArchivo(const QString& nombre);

} // namespace qv
