#include "platform/Log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QMutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(qv::lcApp, "qv.app")
Q_LOGGING_CATEGORY(qv::lcDatabase, "qv.database")
Q_LOGGING_CATEGORY(qv::lcSettlements, "qv.settlements")
Q_LOGGING_CATEGORY(qv::lcPeople, "qv.people")
Q_LOGGING_CATEGORY(qv::lcMail, "qv.mail")
Q_LOGGING_CATEGORY(qv::lcPlatform, "qv.platform")
Q_LOGGING_CATEGORY(qv::lcSetup, "qv.setup")

namespace qv::log {

namespace {

QMutex g_mutex;
QtMessageHandler g_previous = nullptr;
int g_fd = -1;
QByteArray g_path;
QByteArray g_program;
thread_local bool t_writing = false;

// Opens the file for appending, 0600 however it was made; -1 when it cannot be.
int openLog()
{
    const int fd = ::open(g_path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::fchmod(fd, 0600);
    return fd;
}

// Several programs of the user write the same file: whoever finds it past the limit moves it aside, and the others
// notice that their file is no longer the one at the path and follow.
void rotateIfDue()
{
    struct stat own
    {};
    struct stat atPath
    {};
    if (g_fd >= 0 && ::fstat(g_fd, &own) == 0 && ::stat(g_path.constData(), &atPath) == 0 &&
        own.st_ino == atPath.st_ino && own.st_dev == atPath.st_dev) {
        if (own.st_size < kMaxBytes)
            return;
        ::rename(g_path.constData(), (g_path + ".1").constData());
    }
    if (g_fd >= 0)
        ::close(g_fd);
    g_fd = openLog();
}

const char* levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    return "?";
}

void writeLine(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    QString body = text;
    body.replace(QLatin1Char('\n'), QLatin1String("\n    "));
    const QByteArray line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8() +
                            ' ' + g_program + '[' + QByteArray::number(QCoreApplication::applicationPid()) + "] " +
                            (context.category ? context.category : "default") + ' ' + levelName(type) + ": " +
                            body.toUtf8() + '\n';
    const QMutexLocker lock(&g_mutex);
    rotateIfDue();
    if (g_fd < 0)
        return;
    // One write per line: lines of programs sharing the file do not interleave.
    const ssize_t written = ::write(g_fd, line.constData(), size_t(line.size()));
    Q_UNUSED(written);
}

void handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (!t_writing) {
        t_writing = true;
        writeLine(type, context, text);
        t_writing = false;
    }
    if (type != QtInfoMsg && g_previous)
        g_previous(type, context, text);
}

QString stateFolder()
{
    const QString xdg = qEnvironmentVariable("XDG_STATE_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return xdg;
    return QDir::homePath() + QStringLiteral("/.local/state");
}

} // namespace

QString filePath()
{
    return stateFolder() + QStringLiteral("/Quelvora/quelvora.log");
}

void install(const QString& program)
{
    const QString folder = stateFolder() + QStringLiteral("/Quelvora");
    {
        const QMutexLocker lock(&g_mutex);
        g_program = (program.isEmpty() ? QCoreApplication::applicationName() : program).toUtf8();
        g_path = QFile::encodeName(filePath());
        // The state folder and ours are the user's alone.
        QDir().mkpath(folder);
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        if (g_fd >= 0)
            ::close(g_fd);
        g_fd = openLog();
    }
    if (!g_previous)
        g_previous = qInstallMessageHandler(handler);
    qCInfo(lcApp).noquote() << "start:" << QString::fromUtf8(g_program) << QStringLiteral(QUELVORA_VERSION);
}

} // namespace qv::log
