#pragma once

#include <QDate>
#include <QString>

class QWidget;

namespace qv::app {

inline const QString kDateFileName = QStringLiteral("dateupdate.inf");
inline const QString kUpdaterName = QStringLiteral("Actualizador.exe");
inline const QString kInternationalKey = QStringLiteral("\\Control Panel\\International");
inline const QString kBrowserEmulationKey =
    QStringLiteral("\\Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION");
inline constexpr quint32 kBrowserEmulationValue = 0x11000; // 69632
inline const QString kRestartMessage =
    QStringLiteral("SE ACTUALIZARON PARAMETROS DE SISTEMA, LA APLICACION DEBERA SER REINICIADA EN ESTE MOMENTO");

// What the application does when the user closes it: the daily updater start, the regional separators the amount
// and date conversions rely on, and the browser-emulation value.
class ExitHousekeeping
{
public:
    // Uses the running program's folder and file name, and the short date format of the user's regional settings.
    ExitHousekeeping();

    // Tests run the housekeeping from a folder and under a file name of their own.
    void setProgramFolder(const QString& folder);
    void setProgramFileName(const QString& fileName);

    // Where the date file lives: beside the program, unless that folder is not writable (an installed copy in a
    // system folder) and holds no date file; then in the user's state folder ($XDG_STATE_HOME/Quelvora,
    // ~/.local/state/Quelvora), created when missing.
    QString dateFilePath() const;

    // The main window's part: reads the date file (creating it when it cannot be opened), and when today is later
    // than the stored date starts the updater (always looked for beside the program) and stores today. Throws
    // IoError or ConversionError.
    void checkForUpdate();

    // The splash window's part. True when the regional values were rewritten and the application must restart.
    // Throws qv::Error when a compared value is not text or a value cannot be written.
    bool fixRegionalSettings();
    void writeBrowserEmulation();

    // The archive's copies still being written (platform/CopiasPdf.h) finish behind a small progress note over
    // parent, shown once the wait passes a moment; when the clerk cancels it, they are written at the next start.
    // True when none was left pending.
    bool finishArchiveCopies(QWidget* parent);

    // Text to date with the short date format; "'text' is not a valid date" (ConversionError) otherwise.
    QDate toDate(const QString& text) const;

private:
    QString m_folder;
    QString m_fileName;
    QString m_shortDateFormat;
};

} // namespace qv::app
