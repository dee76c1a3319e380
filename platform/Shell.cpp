#include "platform/Shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace qv::shell {
namespace {

ShellHook& hook()
{
    static ShellHook h;
    return h;
}

} // namespace

void setShellHook(ShellHook h)
{
    hook() = std::move(h);
}

bool openUrl(const QString& address)
{
    if (hook())
        return hook()(QStringLiteral("openUrl"), address);
    // The developer's address is a bare host name: fromUserInput makes it an http address.
    const QUrl url = QUrl::fromUserInput(address, QString(), QUrl::AssumeLocalFile);
    return url.isValid() && QDesktopServices::openUrl(url);
}

bool startProgram(const QString& program)
{
    if (hook())
        return hook()(QStringLiteral("startProgram"), program);
    return QProcess::startDetached(program, {});
}

bool openDocument(const QString& path)
{
    if (hook())
        return hook()(QStringLiteral("openDocument"), path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

} // namespace qv::shell
