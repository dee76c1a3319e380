/*
 * Does the work around closing the program: starting the updater when the stored date is past,
 * rewriting regional separators, setting one registry value and waiting for pending PDF copies.
 * The constructor fixes the folder, file name and short date format that the other methods share.
 * checkForUpdate takes the path from dateFilePath, reads the date through toDate and writes it
 * back in the same format, so a stored date parses again as long as that format stays. The setters
 * must run before the methods that use the folder or the name.
 */
#include "app/ExitHousekeeping.h"

#include "platform/CopiasPdf.h"
#include "platform/Errors.h"
#include "platform/Log.h"
#include "platform/Messages.h"
#include "platform/Registry.h"
#include "platform/Shell.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>

#include <algorithm>

namespace qv::app {
namespace {

const QString kDefaultShortDate = QStringLiteral("dd/MM/yyyy");
constexpr int kMaxPath = 259;

// The short date format as the user's regional settings had it when the application started.
QString regionalShortDate()
{
    try {
        Registry reg;
        if (reg.openKey(kInternationalKey, false)) {
            const QString format = reg.readString(QStringLiteral("sShortDate"));
            if (!format.isEmpty())
                return format;
        }
    } catch (const Error&) {
        // A value of another type leaves the usual format in force.
    }
    // Reached when the key does not open, the value is empty or reading it throws, so the caller
    // gets a non-empty format either way.
    return kDefaultShortDate;
}

IoError ioError(const QString& what, const QString& path)
{
    return IoError(QStringLiteral("%1 \"%2\"").arg(what, QDir::toNativeSeparators(path)));
}

void writeDateLine(const QString& path, const QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw ioError(QStringLiteral("NO SE PUEDE CREAR EL ARCHIVO"), path);
    const QByteArray line = text.toLocal8Bit() + "\r\n";
    if (file.write(line) != line.size() || !file.flush())
        throw ioError(QStringLiteral("NO SE PUEDE ESCRIBIR EL ARCHIVO"), path);
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw ioError(QStringLiteral("NO SE PUEDE CERRAR EL ARCHIVO"), path);
}

} // namespace

ExitHousekeeping::ExitHousekeeping()
    : m_shortDateFormat(regionalShortDate())
{
    setProgramFolder(QCoreApplication::applicationDirPath());
    setProgramFileName(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

void ExitHousekeeping::setProgramFolder(const QString& folder)
{
    // The stored folder ends in a slash, so the other methods append file names to it directly.
    m_folder = QDir::fromNativeSeparators(folder);
    if (!m_folder.endsWith(QLatin1Char('/')))
        m_folder += QLatin1Char('/');
}

void ExitHousekeeping::setProgramFileName(const QString& fileName)
{
    m_fileName = fileName;
}

QDate ExitHousekeeping::toDate(const QString& text) const
{
    QDate date = QDate::fromString(text, m_shortDateFormat);
    if (!date.isValid()) {
        // Day and month may come without their leading zero.
        QString lenient = m_shortDateFormat;
        // With dd/MM/yyyy the second try uses d/M/yyyy, which reads 5/3/2024 as 5 March 2024.
        lenient.replace(QStringLiteral("dd"), QStringLiteral("d")).replace(QStringLiteral("MM"), QStringLiteral("M"));
        date = QDate::fromString(text, lenient);
    }
    if (!date.isValid())
        throw ConversionError(QStringLiteral("'%1' is not a valid date").arg(text));
    return date;
}

QString ExitHousekeeping::dateFilePath() const
{
    const QString beside = m_folder + kDateFileName;
    if (QFileInfo::exists(beside) || QFileInfo(m_folder).isWritable())
        return beside;
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    state += QStringLiteral("/Quelvora");
    QDir().mkpath(state); // a failure shows as the file that cannot be created
    return state + QLatin1Char('/') + kDateFileName;
}

void ExitHousekeeping::checkForUpdate()
{
    const QString path = dateFilePath();
    if (QDir::toNativeSeparators(path).size() > kMaxPath)
        throw ioError(QStringLiteral("LA RUTA DEL ARCHIVO ES DEMASIADO LARGA:"), path);

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Under dd/MM/yyyy this date is earlier than today, so a first run goes on to start the
        // updater.
        writeDateLine(path, QStringLiteral("01/01/1900"));
        if (!file.open(QIODevice::ReadOnly))
            throw ioError(QStringLiteral("NO SE PUEDE ABRIR EL ARCHIVO"), path);
    }
    QByteArray line = file.readLine(4096);
    if (file.error() != QFileDevice::NoError)
        throw ioError(QStringLiteral("NO SE PUEDE LEER EL ARCHIVO"), path);
    file.close();
    const qsizetype end = line.indexOf('\r');
    // 05/03/2024 followed by CR LF is cut at the CR; a line ended by LF alone loses it in the next
    // step. An empty line reaches toDate and is refused there.
    if (end >= 0)
        line.truncate(end);
    if (line.endsWith('\n'))
        line.chop(1);

    const QDate stored = toDate(QString::fromLocal8Bit(line));
    const QDate today = QDate::currentDate();
    // A second close on the same day does nothing, and a stored date in the future holds the
    // updater back until the day after it.
    if (today > stored) {
        // The date moves forward whether or not the updater could be started.
        shell::startProgram(m_folder + kUpdaterName);
        writeDateLine(path, today.toString(m_shortDateFormat));
    }
}

bool ExitHousekeeping::fixRegionalSettings()
{
    Registry reg;
    if (!reg.openKey(kInternationalKey))
        return false;
    // Only these three values decide. Once they match, the next run returns false, so the rewrite
    // does not ask for a restart again; a different time or short date format alone changes
    // nothing.
    if (reg.readString(QStringLiteral("sDate")) == QLatin1String("/") &&
        reg.readString(QStringLiteral("sDecimal")) == QLatin1String(",") &&
        reg.readString(QStringLiteral("sThousand")) == QLatin1String("."))
        return false;
    reg.writeString(QStringLiteral("sDecimal"), QStringLiteral(","));
    reg.writeString(QStringLiteral("sThousand"), QStringLiteral("."));
    reg.writeString(QStringLiteral("sDate"), QStringLiteral("/"));
    reg.writeString(QStringLiteral("sTimeFormat"), QStringLiteral("HH:mm:ss"));
    reg.writeString(QStringLiteral("sShortDate"), QStringLiteral("dd/MM/yyyy"));
    reg.writeString(QStringLiteral("sShortTime"), QStringLiteral("HH:mm"));
    return true;
}

void ExitHousekeeping::writeBrowserEmulation()
{
    Registry reg;
    // Internet Explorer's feature control looks a program up by its executable name, so the file
    // name serves as the value's name.
    if (reg.openKey(kBrowserEmulationKey))
        reg.writeInteger(m_fileName, kBrowserEmulationValue);
}

bool ExitHousekeeping::finishArchiveCopies(QWidget* parent)
{
    const int total = copiasPdfPendientes();
    if (total == 0)
        return true;
    QProgressDialog nota(QStringLiteral("GUARDANDO LAS COPIAS EN PDF…"), QStringLiteral("Cancelar"), 0, total, parent);
    nota.setObjectName(QStringLiteral("CopiasPdfPendientes"));
    nota.setWindowTitle(kApplicationTitle);
    nota.setWindowModality(Qt::WindowModal);
    nota.setAutoClose(false);
    nota.setAutoReset(false);
    nota.setMinimumDuration(400); // copies that end at once show nothing
    nota.setValue(0);
    const bool todas = terminaCopiasPdf([&](int pendientes) {
        // With 5 copies at the start and 2 pending this gives 3. Copies queued meanwhile could
        // push the difference below zero, and the bar moves only forward.
        const int hechas = std::max(0, total - pendientes);
        if (hechas > nota.value())
            nota.setValue(hechas);
        // Until the note is visible, user input is held back so that clicks cannot reach the other
        // windows; afterwards it is let through for Cancelar.
        QCoreApplication::processEvents(nota.isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
        return !nota.wasCanceled();
    });
    if (!todas)
        qCInfo(lcApp) << "archive copies left for the next start";
    return todas;
}

} // namespace qv::app
