#pragma once

#include <QString>
#include <functional>

class QWidget;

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

// Tests record every message through this hook instead of showing a box; an empty hook shows boxes again.
using MessageHook = std::function<void(const MessageRecord&)>;
void setMessageHook(MessageHook hook);

// Runs one event handler's body: a Refusal shows as an "ERROR" box, any other error as the general error
// report. Returns false when the body ended with an error.
bool runHandler(const std::function<void()>& body);

} // namespace qv
