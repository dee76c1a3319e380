#pragma once
// The log a clerk can send: one category per folder, and a file in the user's state folder.
//
//   #include "platform/Log.h"
//   qCInfo(qv::lcDatabase) << "migration" << from << "->" << to << "done";
//   qCWarning(qv::lcMail) << "mail not sent:" << reason;
//
// Each program calls qv::log::install() once at the top of main(), after "--help" and "--version" are answered and
// before anything worth logging happens. Every message then goes, one timestamped line each, to
// $XDG_STATE_HOME/Quelvora/quelvora.log (default ~/.local/state/Quelvora/quelvora.log; folder 0700, file 0600), which
// is moved to quelvora.log.1 once past 1 MB (one older file kept). Debug messages, warnings and worse also go to the
// standard error as before; info messages go to the file only.
//
// Levels: qCInfo for what happened (start, migrations, backups, restores, imports, a connection opened again),
// qCWarning for what went wrong and was handled or reported (a lost connection, a lock wait that ran out, a mail
// that did not leave), qCCritical for what stops the program.
//
// Never log a password, a mail's body or anything about an employee (names, CUIL, amounts): the file is sent to
// whoever helps. Log counts, periods, table names, file names and the engine's error cause instead. A driver's error
// text can quote a row (PostgreSQL's "DETAIL: Key (...)=(...)"): log the cause (qv::db::causeName), not the text.

#include <QLoggingCategory>
#include <QString>

namespace qv {

Q_DECLARE_LOGGING_CATEGORY(lcApp)         // "qv.app": app/, start and end of the program
Q_DECLARE_LOGGING_CATEGORY(lcDatabase)    // "qv.database": database/, connections, locks, migrations, backups
Q_DECLARE_LOGGING_CATEGORY(lcSettlements) // "qv.settlements": settlements/
Q_DECLARE_LOGGING_CATEGORY(lcPeople)      // "qv.people": people/, imports
Q_DECLARE_LOGGING_CATEGORY(lcMail)        // "qv.mail": mail/
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)    // "qv.platform": platform/
Q_DECLARE_LOGGING_CATEGORY(lcSetup)       // "qv.setup": setup/ (tarnel)

namespace log {

inline constexpr qint64 kMaxBytes = 1024 * 1024;

// Installs the message handler and writes the start line (program name and version). program: the name in every
// line; empty takes the application's name. A folder or file that cannot be made leaves the standard error only.
void install(const QString& program = QString());

// Where the log is written: <state folder>/Quelvora/quelvora.log.
QString filePath();

} // namespace log

} // namespace qv
