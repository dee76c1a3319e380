/*
 * Sends each message down one chain: the hook if one is set, else the installed presenter, else
 * the error output. The show functions only choose kind and caption and pass through present(),
 * while askQuestion walks a similar chain of its own because it has to bring back an answer. On
 * top sits runHandler, which catches what a handler's body throws and turns it into one of these
 * messages, with databaseErrorRecord wording the database failures.
 */
#include "platform/Messages.h"

#include "platform/Errors.h"

#include <cstdio>

namespace qv {
namespace {

// Built at the first call, so a setter may already run during another file's static
// initialization. This slot and the three below return a reference: the setters assign through it
// and the senders read it at each message.
MessageHook& hook()
{
    static MessageHook h;
    return h;
}

MessagePresenter& presenter()
{
    static MessagePresenter p;
    return p;
}

QuestionPresenter& questionPresenter()
{
    static QuestionPresenter p;
    return p;
}

QuestionAnswerer& answerer()
{
    static QuestionAnswerer a;
    return a;
}

void present(MessageKind kind, const QString& caption, const QString& text, const QString& detail = QString())
{
    const MessageRecord record{kind, caption, text, detail};
    // An empty std::function tests false, so setting an empty hook or presenter is enough to fall
    // through to the next branch.
    if (hook())
        hook()(record);
    else if (presenter())
        presenter()(record);
    else
        std::fprintf(stderr, "%s: %s%s%s\n", caption.toUtf8().constData(), text.toUtf8().constData(),
                     detail.isEmpty() ? "" : "\n  ", detail.toUtf8().constData());
}

} // namespace

void showConfirmation(const QString& text)
{
    present(MessageKind::Confirmation, QStringLiteral("BIEN"), text);
}

void showRefusal(const QString& text, const QString& detail)
{
    present(MessageKind::Refusal, QStringLiteral("ERROR"), text, detail);
}

void showPlainMessage(const QString& text, const QString& detail)
{
    present(MessageKind::Plain, kApplicationTitle, text, detail);
}

bool askQuestion(const QString& text, bool defaultYes)
{
    const MessageRecord record{MessageKind::Question, kApplicationTitle, text};
    if (hook()) {
        hook()(record);
        // The hook returns nothing, so the answer comes from the answerer; the question presenter
        // is not consulted while a hook is set.
        return answerer() ? answerer()(record) : defaultYes;
    }
    if (questionPresenter())
        return questionPresenter()(record, defaultYes);
    std::fprintf(stderr, "%s: %s (%s)\n", record.caption.toUtf8().constData(), text.toUtf8().constData(),
                 defaultYes ? "SÍ" : "NO");
    return defaultYes;
}

QString errorReportText(const QString& errorMessage)
{
    // The empty test must come first, as back() needs a character. "FALLO" becomes "FALLO."; a
    // text ending in "." or ")" stays as it is, since neither sorts above ".".
    if (!errorMessage.isEmpty() && errorMessage.back() > QLatin1Char('.'))
        return errorMessage + QLatin1Char('.');
    return errorMessage;
}

void showErrorReport(const QString& errorMessage, const QString& detail)
{
    present(MessageKind::ErrorReport, kApplicationTitle, errorReportText(errorMessage), detail);
}

void showApplicationError(const QString& errorMessage, const QString& detail)
{
    present(MessageKind::ApplicationError, QStringLiteral("Application Error"), errorReportText(errorMessage), detail);
}

MessageRecord databaseErrorRecord(const DatabaseError& error)
{
    using Cause = DatabaseError::Cause;
    MessageRecord r{MessageKind::ErrorReport, kApplicationTitle, error.message(), error.detail()};
    if (!error.detail().isEmpty())
        return r; // the thrower already said it in the clerk's words
    QString texto;
    switch (error.cause()) {
    case Cause::Other:
        return r;
    case Cause::ConnectionLost:
        texto =
            QStringLiteral("SE PERDIÓ LA CONEXIÓN CON LA BASE DE DATOS Y LA OPERACIÓN NO SE COMPLETÓ. REVISE LA RED "
                           "O EL SERVIDOR E INTENTE DE NUEVO: EL PROGRAMA VUELVE A CONECTARSE SOLO");
        break;
    case Cause::LockTimeout:
        texto = QStringLiteral("LA BASE DE DATOS ESTÁ OCUPADA POR OTRO PUESTO Y LA OPERACIÓN NO SE COMPLETÓ. INTENTE "
                               "DE NUEVO EN UNOS SEGUNDOS");
        break;
    case Cause::Constraint:
        texto = QStringLiteral("LA BASE DE DATOS RECHAZÓ LOS DATOS: YA HAY UN REGISTRO IGUAL O FALTA UN DATO "
                               "OBLIGATORIO. NO SE GUARDÓ NADA: REVISE LOS DATOS E INTENTE DE NUEVO");
        break;
    case Cause::ReadOnly:
        texto =
            QStringLiteral("LA BASE DE DATOS NO ACEPTA CAMBIOS (ES DE SOLO LECTURA). NO SE GUARDÓ NADA: PIDA A QUIEN "
                           "ADMINISTRA EL EQUIPO QUE PERMITA ESCRIBIR EN ELLA");
        break;
    case Cause::DiskFull:
        texto = QStringLiteral("NO QUEDA ESPACIO EN EL DISCO DE LA BASE DE DATOS. NO SE GUARDÓ NADA: LIBERE ESPACIO E "
                               "INTENTE DE NUEVO");
        break;
    }
    // The error's own message moves to the details, which the test above found empty, so no text
    // is lost.
    r.text = texto;
    r.detail = error.message();
    return r;
}

void setMessagePresenter(MessagePresenter p)
{
    presenter() = std::move(p);
}

void setQuestionPresenter(QuestionPresenter p)
{
    questionPresenter() = std::move(p);
}

void setQuestionAnswerer(QuestionAnswerer a)
{
    answerer() = std::move(a);
}

void setMessageHook(MessageHook h)
{
    hook() = std::move(h);
}

bool runHandler(const std::function<void()>& body)
{
    // Clauses are tried from top to bottom, so the most general one, std::exception, has to stand
    // last.
    try {
        body();
        return true;
    } catch (const Refusal& e) {
        showRefusal(e.message(), e.detail());
    } catch (const DatabaseError& e) {
        const MessageRecord r = databaseErrorRecord(e);
        // The cause texts end without a full stop because showErrorReport adds it: "SOLO" is shown
        // as "SOLO.".
        showErrorReport(r.text, r.detail);
    } catch (const Error& e) {
        showErrorReport(e.message(), e.detail());
    } catch (const std::exception& e) {
        showErrorReport(QString::fromUtf8(e.what()));
    }
    return false;
}

} // namespace qv
