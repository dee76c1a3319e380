#include "platform/Messages.h"

#include "platform/Errors.h"

#include <QApplication>
#include <QMessageBox>

namespace qv {
namespace {

MessageHook& hook()
{
    static MessageHook h;
    return h;
}

void present(MessageKind kind, const QString& caption, const QString& text, QMessageBox::Icon icon)
{
    if (hook()) {
        hook()(MessageRecord{kind, caption, text});
        return;
    }
    QMessageBox box(icon, caption, text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

} // namespace

void showConfirmation(const QString& text)
{
    present(MessageKind::Confirmation, QStringLiteral("BIEN"), text, QMessageBox::Information);
}

void showRefusal(const QString& text)
{
    present(MessageKind::Refusal, QStringLiteral("ERROR"), text, QMessageBox::Critical);
}

void showPlainMessage(const QString& text)
{
    present(MessageKind::Plain, kApplicationTitle, text, QMessageBox::NoIcon);
}

QString errorReportText(const QString& errorMessage)
{
    if (!errorMessage.isEmpty() && errorMessage.back() > QLatin1Char('.'))
        return errorMessage + QLatin1Char('.');
    return errorMessage;
}

void showErrorReport(const QString& errorMessage)
{
    present(MessageKind::ErrorReport, kApplicationTitle, errorReportText(errorMessage), QMessageBox::Critical);
}

void showApplicationError(const QString& errorMessage)
{
    present(MessageKind::ApplicationError, QStringLiteral("Application Error"), errorReportText(errorMessage),
            QMessageBox::Critical);
}

void setMessageHook(MessageHook h)
{
    hook() = std::move(h);
}

bool runHandler(const std::function<void()>& body)
{
    try {
        body();
        return true;
    } catch (const Refusal& e) {
        showRefusal(e.message());
    } catch (const Error& e) {
        showErrorReport(e.message());
    } catch (const std::exception& e) {
        showErrorReport(QString::fromUtf8(e.what()));
    }
    return false;
}

} // namespace qv
