#pragma once

#include <QWidget>
#include <exception>

class QLabel;

namespace qv::app {
class ExitHousekeeping;
}

// The splash window shown while the application closes; it exists only during the exit housekeeping.
class Tsplashform : public QWidget
{
    Q_OBJECT
public:
    // mainWindow is asked to close after the restart message.
    Tsplashform(qv::app::ExitHousekeeping& housekeeping, QWidget* mainWindow);
    ~Tsplashform() override;

    QLabel* Image1;

    // Runs when the splash window closes: the regional check, the browser-emulation value and, when the regional
    // values were rewritten, the restart message. Throws qv::Error.
    void FormClose();

    // The error FormClose ended with while the window closed, if any (an exception must not cross Qt's event loop).
    std::exception_ptr closeError() const { return m_closeError; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    qv::app::ExitHousekeeping& m_housekeeping;
    QWidget* m_mainWindow;
    std::exception_ptr m_closeError;
};

// Set while the splash window exists.
extern Tsplashform* splashform;
