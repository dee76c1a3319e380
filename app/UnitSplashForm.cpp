#include "app/UnitSplashForm.h"

#include "app/ExitHousekeeping.h"
#include "platform/ImageList.h"
#include "platform/Messages.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

Tsplashform* splashform = nullptr;

Tsplashform::Tsplashform(qv::app::ExitHousekeeping& housekeeping, QWidget* mainWindow)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_housekeeping(housekeeping)
    , m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("splashform"));
    setWindowTitle(QStringLiteral("splashform"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    setFixedSize(599, 299);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(qv::splashPicture());
    Image1->move(0, 0);
    Image1->resize(Image1->pixmap().deviceIndependentSize().toSize());

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    splashform = this;
}

Tsplashform::~Tsplashform()
{
    if (splashform == this)
        splashform = nullptr;
}

void Tsplashform::closeEvent(QCloseEvent* event)
{
    m_closeError = nullptr;
    try {
        FormClose();
    } catch (...) {
        m_closeError = std::current_exception();
    }
    event->accept();
}

void Tsplashform::FormClose()
{
    const bool changed = m_housekeeping.fixRegionalSettings();
    // The browser-emulation value is written at every exit, whatever the regional check found.
    m_housekeeping.writeBrowserEmulation();
    if (!changed)
        return;
    // An ordinary window again, so that the message is not hidden behind it.
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    show();
    repaint();
    qv::showConfirmation(qv::app::kRestartMessage);
    // The main window is closing already; this request only makes sure it ends.
    if (m_mainWindow)
        m_mainWindow->close();
}
