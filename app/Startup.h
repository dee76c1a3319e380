#pragma once

#include <QString>
#include <exception>

namespace qv::app {

// Creates the application's windows once each, main window first, in their fixed order. The data source must be
// reachable: windows whose tables open on creation connect now. Throws when a window cannot be created.
void createWindows();
// Destroys them in the reverse order; safe after a failed createWindows().
void destroyWindows();

// The text of the "Application Error" report: the kind of error and its message.
QString startupErrorText(const std::exception& error);

} // namespace qv::app
