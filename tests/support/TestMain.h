/*
 * Provides the main function of a test program and the private surroundings it runs in. The
 * environment object redirects the home, configuration and ODBC paths into a temporary folder and
 * makes a subfolder of it the current one. Only then does the macro build the application, install
 * the message box and report window hooks and run the test object.
 */
#pragma once

#include "platform/MessageBoxes.h"
#include "platform/ReportWindows.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>

namespace qvtest {

// Gives the test its own HOME (so its own ~/.odbc.ini and registry store) and its own working folder.
class IsolatedEnvironment
{
public:
    IsolatedEnvironment()
    {
        // Going on without the folder would leave the test working in the user's real home.
        if (!m_dir.isValid())
            std::abort();
        const QByteArray home = m_dir.path().toLocal8Bit();
        qputenv("HOME", home);
        qputenv("XDG_CONFIG_HOME", home + "/.config");
        qputenv("XDG_DATA_HOME", home + "/.local/share");
        qputenv("XDG_CACHE_HOME", home + "/.cache");
        // unixODBC finds the user's data sources through the password database, not HOME: point it here.
        qputenv("ODBCINI", home + "/.odbc.ini");
        // A platform chosen by the caller stays; otherwise no display is needed.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QDir(m_dir.path()).mkpath(QStringLiteral("work"));
        QDir::setCurrent(m_dir.path() + QStringLiteral("/work"));
    }
    QString home() const { return m_dir.path(); }

private:
    // Qt replaces the XXXXXX with random characters and deletes the folder with this object.
    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/quelvora-test-XXXXXX")};
};

} // namespace qvtest

// The environment comes first because QApplication reads QT_QPA_PLATFORM while it is constructed.
// Being declared first, it is also destroyed last, so the folder outlives the test object and the
// application.
#define QV_TEST_MAIN(TestObject)                                                                                       \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        qvtest::IsolatedEnvironment environment;                                                                       \
        QApplication app(argc, argv);                                                                                  \
        app.setApplicationName(QStringLiteral("Quelvora"));                                                            \
        qv::installMessageBoxes();                                                                                     \
        qv::installReportWindows();                                                                                    \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
