#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace qv {

// Every failing step throws one of these; handlers run through runHandler() so none crosses the event loop.
class Error : public std::exception
{
public:
    // detail: the technical text behind the message (a driver's or a server's words), shown only on request under
    // "Mostrar detalles…"; the message says in Spanish what failed and what to do.
    explicit Error(const QString& message, const QString& detail = QString())
        : m_message(message)
        , m_detail(detail)
        , m_utf8(message.toUtf8())
    {}
    const QString& message() const noexcept { return m_message; }
    const QString& detail() const noexcept { return m_detail; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QString m_detail;
    QByteArray m_utf8;
};

// A text that does not convert into a number or a date.
class ConversionError : public Error
{
public:
    using Error::Error;
};

// The data source cannot be reached, or it refused a read or a write. The cause says why, as the engine reported
// it (qv::db::causeOf reads it from the ODBC diagnostic); whoever decides what to do next reads the cause, never the
// message, which is for the clerk.
class DatabaseError : public Error
{
public:
    enum class Cause {
        Other,
        ConnectionLost, // the server or the connection to it went away; the next use opens it again
        LockTimeout,    // another connection held a lock longer than the wait allowed
        Constraint,     // a uniqueness, not-null, check or foreign-key rule refused the row
        ReadOnly,       // the database, its file or the transaction accepts no writes
        DiskFull,       // no room left for the database
    };

    explicit DatabaseError(const QString& message, Cause cause = Cause::Other, const QString& detail = QString())
        : Error(message, detail)
        , m_cause(cause)
    {}
    Cause cause() const noexcept { return m_cause; }

private:
    Cause m_cause;
};

// A file that cannot be opened, read or written.
class IoError : public Error
{
public:
    using Error::Error;
};

// A report that cannot be loaded or run.
class ReportError : public Error
{
public:
    using Error::Error;
};

// A mail that cannot be handed to the server.
class MailError : public Error
{
public:
    using Error::Error;
};

// The action is refused for a reason the user can mend: shown as an "ERROR" box, not as the error report.
class Refusal : public Error
{
public:
    using Error::Error;
};

} // namespace qv
