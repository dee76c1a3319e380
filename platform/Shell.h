#pragma once

#include <QString>
#include <functional>

namespace qv::shell {

// Each call hands its target to the desktop and returns at once; nothing is waited for.
bool openUrl(const QString& address);      // a web address (a bare host name is taken as http) or a document
bool startProgram(const QString& program); // started detached, with no arguments
// A ".reg" file outside Windows goes to our own registry import (false when it fails); other documents to the
// desktop.
bool openDocument(const QString& path);

// Test hook: while set, every request is handed to it instead of being carried out, and its answer is returned.
// Verbs: "openUrl", "startProgram", "openDocument"; the target is the text given to the call.
using ShellHook = std::function<bool(const QString& verb, const QString& target)>;
void setShellHook(ShellHook hook);

} // namespace qv::shell
