#include "platform/Messages.h"

#include "platform/Errors.h"

#include <cstdio>

namespace qv {
namespace {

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

void present(MessageKind kind, const QString& caption, const QString& text)
{
    const MessageRecord record{kind, caption, text};
    if (hook())
        hook()(record);
    else if (presenter())
        presenter()(record);
    else
        std::fprintf(stderr, "%s: %s\n", caption.toUtf8().constData(), text.toUtf8().constData());
}

} // namespace

void showConfirmation(const QString& text)
{
    present(MessageKind::Confirmation, QStringLiteral("BIEN"), text);
}

void showRefusal(const QString& text)
{
    present(MessageKind::Refusal, QStringLiteral("ERROR"), text);
}

void showPlainMessage(const QString& text)
{
    present(MessageKind::Plain, kApplicationTitle, text);
}

bool askQuestion(const QString& text, bool defaultYes)
{
    const MessageRecord record{MessageKind::Question, kApplicationTitle, text};
    if (hook()) {
        hook()(record);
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
    if (!errorMessage.isEmpty() && errorMessage.back() > QLatin1Char('.'))
        return errorMessage + QLatin1Char('.');
    return errorMessage;
}

void showErrorReport(const QString& errorMessage)
{
    present(MessageKind::ErrorReport, kApplicationTitle, errorReportText(errorMessage));
}

void showApplicationError(const QString& errorMessage)
{
    present(MessageKind::ApplicationError, QStringLiteral("Application Error"), errorReportText(errorMessage));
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
