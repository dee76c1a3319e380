#pragma once

#include <QString>
#include <functional>

// How the rest of the program reaches the user. The functions below hand each message to the presenter that the
// window programs install at start-up (platform/MessageBoxes.h: a modal box); with none installed, as in a
// command-line tool, the message is written to the error output as "CAPTION: text". A test hook, when set, takes
// every message before either.

namespace qv {

class DatabaseError;

inline const QString kApplicationTitle = QStringLiteral("Quelvora");

enum class MessageKind {
    Confirmation,     // caption "BIEN", information icon
    Refusal,          // caption "ERROR", error icon
    Plain,            // plain message window, caption the application title, no icon
    ErrorReport,      // general error report: caption the application title, error icon
    ApplicationError, // start-up failure: caption "Application Error", error icon
    Question          // a yes/no question: caption the application title, question icon
};

struct MessageRecord
{
    MessageKind kind;
    QString caption;
    QString text;
    QString detail = {}; // technical text, under "Mostrar detalles…"; empty for most messages
};

// detail: the technical text shown under "Mostrar detalles…" (none when empty).
void showConfirmation(const QString& text);
void showRefusal(const QString& text, const QString& detail = QString());
void showPlainMessage(const QString& text, const QString& detail = QString());
// Shows an error's message as the general error report (adds the final "." where it is due).
void showErrorReport(const QString& errorMessage, const QString& detail = QString());
void showApplicationError(const QString& errorMessage, const QString& detail = QString());

// Asks a yes/no question and returns the answer; the button given by defaultYes is the default one. Without a
// presenter the default answer is taken (and the question written to the error output).
bool askQuestion(const QString& text, bool defaultYes = false);

// The text of the general error report: "." is appended when the last character sorts above ".".
QString errorReportText(const QString& errorMessage);

// Shows one message and returns when the user has seen it; an empty presenter falls back to the error output.
using MessagePresenter = std::function<void(const MessageRecord&)>;
void setMessagePresenter(MessagePresenter presenter);

using QuestionPresenter = std::function<bool(const MessageRecord&, bool defaultYes)>;
void setQuestionPresenter(QuestionPresenter presenter);

// Tests record every message through this hook instead of showing it; an empty hook shows them again. A question
// seen by the hook is answered by the question answerer, or with its default answer when there is none.
using MessageHook = std::function<void(const MessageRecord&)>;
void setMessageHook(MessageHook hook);
using QuestionAnswerer = std::function<bool(const MessageRecord&)>;
void setQuestionAnswerer(QuestionAnswerer answerer);

// What a database failure says to the clerk, by its cause (connection lost, lock time-out, constraint, read-only,
// disk full): the Spanish text with what to do, and the technical text for the details. A failure of no known
// cause, or one whose thrower gave its own details, keeps its message.
MessageRecord databaseErrorRecord(const DatabaseError& error);

// Runs one event handler's body: a Refusal shows as an "ERROR" box, a database failure as its cause says
// (databaseErrorRecord), any other error as the general error report; an error's detail goes under "Mostrar
// detalles…". Returns false when the body ended with an error.
bool runHandler(const std::function<void()>& body);

} // namespace qv
