#pragma once

// The program's modules: shared objects built beside the program and installed in <libdir>/quelvora, each loaded
// at the first use of what it holds so that its libraries are not loaded at start-up.
//
//   QString error;
//   void* entrada = qv::entradaDeModulo(QStringLiteral("quelvora-correo.so"), "quelvora_correo_envia_v1",
//                                       QStringLiteral("de correo"), &error);

#include <QString>

namespace qv {

// Loads the module (beside the program, at its installed place relative to the program, else wherever the
// system's library search finds it; never unloaded) and returns its entry point. On failure returns null with the
// reason in error, in words that name the module by what ("de correo").
void* entradaDeModulo(const QString& archivo, const char* entrada, const QString& que, QString* error);

} // namespace qv
