#pragma once
// Why a statement failed, from what the ODBC driver reported rather than from its wording.
//
//   if (!q.exec())
//       throw DatabaseError(texto, qv::db::causeOf(q));   // read right after the failure, before q is used again
//
// Qt's ODBC driver keeps only the driver's native code in QSqlError; the SQLSTATE is read from the statement's (or
// the connection's) handle, where the driver's diagnostic records stay until that handle's next call.
//
// What the two engines report (measured on this system's drivers):
//   PostgreSQL ("PostgreSQL Unicode"): the server's SQLSTATE, native code 1 for any server error; 35 with 57P01 or
//   08S01 once the connection is gone; 101 when the server cannot be reached at all.
//   SQLite ("SQLite3"): SQLSTATE HY000 for everything, SQLite's own result code as the native code.

#include "database/DataSource.h"
#include "platform/Errors.h"

#include <QSqlError>
#include <QString>
#include <optional>

namespace qv::db {

using Cause = DatabaseError::Cause;

// The first diagnostic record of a failure.
struct Diagnostic
{
    QString sqlState;   // five characters; empty when the handle was gone
    int nativeCode = 0; // the driver's own code
};

// The classification itself. engine: how to read the native code (unknown: the SQLSTATE alone).
Cause causeOf(std::optional<Engine> engine, const Diagnostic& diagnostic);

// The cause of the last failure of a statement, and of a connection's own calls (transaction, commit, rollback).
// A failure its record does not explain on a connection the driver now reports dead (SQL_ATTR_CONNECTION_DEAD) is a
// lost connection: psqlodbc reports a server's farewell met while preparing a statement as HY000.
Cause causeOf(const QSqlQuery& failed);
Cause causeOf(const QSqlDatabase& failed);
// The same for a diagnostic read from a statement of db's by hand.
Cause causeOf(const QSqlDatabase& db, const Diagnostic& diagnostic);

// Their diagnostic records, for the classification and for the tests.
Diagnostic diagnosticOf(const QSqlQuery& failed);
Diagnostic diagnosticOf(const QSqlDatabase& failed);

// The engine behind a connection without throwing: nothing when the driver cannot say.
std::optional<Engine> engineIfKnown(const QSqlDatabase& db);

// A name for the log and the tests: "connection lost", "lock time-out", ...
const char* causeName(Cause cause);

} // namespace qv::db
