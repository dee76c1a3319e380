#pragma once

#include <QString>
#include <functional>

// How the rest of the program reaches the user. The functions below hand each message to the presenter that the
// window programs install at start-up (platform/MessageBoxes.h: a modal box); with none installed, as in a
// command-line tool, the message is written to the error output as "CAPTION: text". A test hook, when set, takes
// every message before either.

namespace qv {

inline const QString kApplicationTitle = QStringLiteral("Quelvora");

enum class MessageKind {
    Confirmation,    // caption "BIEN", information icon
    Refusal,         // caption "ERROR", error icon
    Plain,           // plain message window, caption the application title, no icon
    ErrorReport,     // general error report: caption the application title, error icon
    ApplicationError // start-up failure: caption "Application Error", error icon
};

struct MessageRecord
{
    MessageKind kind;
    QString caption;
    QString text;
};

void showConfirmation(const QString& text);
void showRefusal(const QString& text);
void showPlainMessage(const QString& text);
// Shows an error's message as the general error report (adds the final "." where it is due).
void showErrorReport(const QString& errorMessage);
void showApplicationError(const QString& errorMessage);

// The text of the general error report: "." is appended when the last character sorts above ".".
QString errorReportText(const QString& errorMessage);

// Shows one message and returns when the user has seen it; an empty presenter falls back to the error output.
using MessagePresenter = std::function<void(const MessageRecord&)>;
void setMessagePresenter(MessagePresenter presenter);

// Tests record every message through this hook instead of showing it; an empty hook shows them again.
using MessageHook = std::function<void(const MessageRecord&)>;
void setMessageHook(MessageHook hook);

// Runs one event handler's body: a Refusal shows as an "ERROR" box, any other error as the general error
// report. Returns false when the body ended with an error.
bool runHandler(const std::function<void()>& body);

} // namespace qv
