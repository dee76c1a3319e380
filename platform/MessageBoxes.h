#pragma once
// The window programs' presenter of the message module: every message as a modal box over the active window.
//
//   QApplication app(argc, argv);
//   qv::installMessageBoxes();

#include "platform/Messages.h"

namespace qv {

// Icon by kind: information for a confirmation, none for a plain message, error for the rest.
void installMessageBoxes();

} // namespace qv
