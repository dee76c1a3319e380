#include "platform/Shell.h"

#include "platform/Errors.h"
#include "platform/Log.h"
#include "platform/RegImport.h"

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
#ifndef Q_OS_WIN
    if (path.endsWith(QStringLiteral(".reg"), Qt::CaseInsensitive)) {
        // What the desktop's registry import does on Windows. Like a shell call, it reports through its result.
        try {
            importRegFile(path);
            return true;
        } catch (const Error& e) {
            qCWarning(lcPlatform) << "registry import of" << path << "failed:" << e.message();
            return false;
        }
    }
#endif
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

} // namespace qv::shell
