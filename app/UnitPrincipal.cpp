/*
 * Builds the main window and passes its ribbon buttons, status bar clicks and closing on to other
 * code. The actions start disabled; setActionWindow() gives one a window, or a function that makes
 * it, and enables it. A triggered action then goes through showActionWindow(), which makes a
 * missing window at its first use, remembers it and runs it modally. Left clicks on the status bar
 * arrive through an event filter, because its labels cover it. Closing runs the housekeeping,
 * partly behind a splash window, and the main window stays open when that reports a failure.
 */
#include "app/UnitPrincipal.h"

#include "app/UnitSplashForm.h"
#include "platform/ImageList.h"
#include "platform/Messages.h"
#include "platform/Ribbon.h"
#include "platform/Shell.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace qv::app {

Banner::Banner(const QPixmap& picture, QWidget* parent)
    : QWidget(parent)
    , m_picture(picture)
{
    setFixedHeight(265);
    // Ignored lets the layout choose any width, so a wide picture does not force a wide window;
    // pictureRect() fits the picture to what it gets.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QRect Banner::pictureRect() const
{
    if (m_picture.isNull())
        return {};
    // The size in logical pixels: a picture of 1600 x 530 at a ratio of 2 counts as 800 x 265.
    QSize size = m_picture.size() / m_picture.devicePixelRatio();
    // Only ever made smaller. In a banner 400 wide, 800 x 265 becomes 400 x 132 and is drawn 66
    // pixels from the top, (265 - 132) / 2; in a banner 1000 wide it keeps its size, with 100
    // pixels free on each side.
    if (size.width() > width() || size.height() > height())
        size.scale(this->size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void Banner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(pictureRect(), m_picture);
}

namespace {

// The status text whole while it fits; in a narrower window cut with "…", the whole text as its tooltip.
class TextoDeEstado : public QLabel
{
public:
    using QLabel::QLabel;
    // A plain label would ask for the width of its whole text and keep the window from getting
    // narrower. The height of 0 leaves that to the status bar.
    QSize minimumSizeHint() const override { return {fontMetrics().horizontalAdvance(QStringLiteral("Sistema…")), 0}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect r = contentsRect();
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, r.width());
        // The two texts differ exactly when the text was cut. With an empty tooltip here, the one
        // of the status bar shows instead.
        setToolTip(shown == text() ? QString() : text());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
};

} // namespace

} // namespace qv::app

TPrincipalForm::TPrincipalForm(QWidget* parent)
    : QMainWindow(parent)
    , ImageList1(qv::sharedImages())
{
    setObjectName(QStringLiteral("PrincipalForm"));
    setWindowTitle(QStringLiteral("Quelvora"));
    setWindowIcon(qv::applicationIcon());
    QFont tahoma;
    tahoma.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"),
                        QStringLiteral("Sans Serif")});
    tahoma.setPointSize(8);
    // Set before the children are made, which inherit it, and before the height of the status bar
    // is worked out from fontMetrics() below.
    setFont(tahoma);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    // As designed, within a small screen's room.
    resize(QSize(695, 558).boundedTo(screen()->availableGeometry().size()));
    // The size set above is the one the window goes back to when it is no longer maximized.
    setWindowState(Qt::WindowMaximized);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(central);

    Ribbon1 = new qv::Ribbon(central);
    Ribbon1->setObjectName(QStringLiteral("Ribbon1"));
    Ribbon1->setCaption(QStringLiteral("Quelvora"));
    Ribbon1->setFixedHeight(143);
    layout->addWidget(Ribbon1);
    RibbonPage1 = Ribbon1->addPage(QStringLiteral("Menu de Acciones."), QStringLiteral("RibbonPage1"));
    RibbonGroup1 = Ribbon1->addGroup(RibbonPage1, QStringLiteral("Empresa."), QStringLiteral("RibbonGroup1"));
    RibbonGroup2 = Ribbon1->addGroup(RibbonPage1, QStringLiteral("Empleados."), QStringLiteral("RibbonGroup2"));
    RibbonGroup3 = Ribbon1->addGroup(RibbonPage1, QStringLiteral("Liquidaciones."), QStringLiteral("RibbonGroup3"));
    RibbonGroup4 = Ribbon1->addGroup(RibbonPage1, QStringLiteral("Datos."), QStringLiteral("RibbonGroup4"));
    RibbonGroup5 = Ribbon1->addGroup(RibbonPage1, QStringLiteral("Impresora."), QStringLiteral("RibbonGroup5"));
    RibbonGroup6 = Ribbon1->addGroup(RibbonPage1, QStringLiteral("Historial."), QStringLiteral("RibbonGroup6"));

    Empresa = makeAction(QStringLiteral("Empresa"), QStringLiteral("&Datos de la Empresa."), 0);
    ListarEmpleados = makeAction(QStringLiteral("ListarEmpleados"), QStringLiteral("&Listar Empleados."), 4);
    CargarEmpleado = makeAction(QStringLiteral("CargarEmpleado"), QStringLiteral("&Cargar Empleado."), 3);
    Action2 = makeAction(QStringLiteral("Action2"), QStringLiteral("&Listar Liquidaciones."), 4);
    Action1 = makeAction(QStringLiteral("Action1"), QStringLiteral("&Cargar Liquidación."), 3);
    ImportarEmpleados = makeAction(QStringLiteral("ImportarEmpleados"), QStringLiteral("&Importar Empleados."), 3);
    CopiaSeguridad = makeAction(QStringLiteral("CopiaSeguridad"), QStringLiteral("Copia de &seguridad."), 2);
    RestaurarCopia = makeAction(QStringLiteral("RestaurarCopia"), QStringLiteral("&Restaurar copia."), 4);
    RibbonGroup1->addAction(Empresa);
    RibbonGroup2->addAction(ListarEmpleados);
    RibbonGroup2->addAction(CargarEmpleado);
    RibbonGroup2->addAction(ImportarEmpleados);
    RibbonGroup4->addAction(CopiaSeguridad);
    RibbonGroup4->addAction(RestaurarCopia);
    CalibrarImpresora = makeAction(QStringLiteral("CalibrarImpresora"), QStringLiteral("Calibrar &impresora."), 0);
    RibbonGroup5->addAction(CalibrarImpresora);
    Historial = makeAction(QStringLiteral("Historial"), QStringLiteral("&Historial."), 4);
    RibbonGroup6->addAction(Historial);
    RibbonGroup3->addAction(Action2);
    RibbonGroup3->addAction(Action1);
    // The two backup actions get no connection here: createWindows() connects them to the backup
    // object and enables them itself, without setActionWindow().
    connect(Empresa, &QAction::triggered, this, &TPrincipalForm::EmpresaExecute);
    connect(ListarEmpleados, &QAction::triggered, this, &TPrincipalForm::ListarEmpleadosExecute);
    connect(CargarEmpleado, &QAction::triggered, this, &TPrincipalForm::CargarEmpleadoExecute);
    connect(Action2, &QAction::triggered, this, &TPrincipalForm::Action2Execute);
    connect(Action1, &QAction::triggered, this, &TPrincipalForm::Action1Execute);
    connect(ImportarEmpleados, &QAction::triggered, this, &TPrincipalForm::ImportarEmpleadosExecute);
    connect(CalibrarImpresora, &QAction::triggered, this, [this] { showActionWindow(CalibrarImpresora); });
    connect(Historial, &QAction::triggered, this, [this] { showActionWindow(Historial); });

    Image1 = new qv::app::Banner(qv::bannerPicture(), central);
    Image1->setObjectName(QStringLiteral("Image1"));
    layout->addWidget(Image1);
    layout->addStretch(); // the area under the banner stays white

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    // 17 pixels as drawn; the bar keeps 5 of them for itself, so its panels get at least a whole line of the font.
    StatusBar1->setFixedHeight(std::max(17, fontMetrics().height() + 5));
    StatusBar1->setCursor(Qt::PointingHandCursor);
    StatusBar1->setToolTip(QStringLiteral("desarrollado por: ") + qv::app::kDeveloperAddress);
    StatusPanel1 = new QLabel(QStringLiteral("Quelvora"), StatusBar1);
    StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
    StatusPanel1->setFixedWidth(110);
    StatusPanel2 = new qv::app::TextoDeEstado(qv::app::kStatusText, StatusBar1);
    StatusPanel2->setObjectName(QStringLiteral("StatusPanel2"));
    StatusBar1->addWidget(StatusPanel1);
    // The stretch gives this panel all the room beside the fixed first one, and that width decides
    // where its text is cut.
    StatusBar1->addWidget(StatusPanel2, 1);
    setStatusBar(StatusBar1);
    // A click on a label is delivered to the label first, so the filter sits on both panels as
    // well as on the bar.
    for (QObject* o :
         {static_cast<QObject*>(StatusBar1), static_cast<QObject*>(StatusPanel1), static_cast<QObject*>(StatusPanel2)})
        o->installEventFilter(this);
}

QAction* TPrincipalForm::makeAction(const QString& name, const QString& ribbonCaption, int picture)
{
    auto* action = new QAction(this);
    action->setObjectName(name);
    QString caption = ribbonCaption;
    // remove() changes the copy and returns it: "&Datos de la Empresa." becomes "Datos de la
    // Empresa." while ribbonCaption keeps its mark for the next line.
    action->setText(caption.remove(QLatin1Char('&')));
    action->setIconText(ribbonCaption); // the ribbon button shows the access key, the action's caption does not
    action->setIcon(qv::sharedImage(picture));
    action->setProperty("imageIndex", picture);
    action->setEnabled(false); // until its window exists
    return action;
}

void TPrincipalForm::setActionWindow(QAction* action, QDialog* window)
{
    m_actionWindows.insert(action, window);
    // A null window switches the action off again.
    action->setEnabled(window != nullptr);
}

void TPrincipalForm::setActionWindow(QAction* action, std::function<QDialog*()> make)
{
    // Has to come before the next line: once make has been moved from, it can no longer tell
    // whether it held a function. The action is enabled although its window does not exist yet.
    action->setEnabled(bool(make));
    m_makeWindow.insert(action, std::move(make));
}

void TPrincipalForm::showActionWindow(QAction* action)
{
    qv::runHandler([&] {
        QDialog* window = m_actionWindows.value(action);
        // A window already known wins, so a maker is called only while the action has none.
        if (!window && m_makeWindow.value(action)) {
            window = m_makeWindow.value(action)();
            // Reached only if the maker returned. When it throws, it stays registered and the next
            // click tries again.
            m_makeWindow.remove(action);
            // The map holds plain pointers and deletes nothing; a window's owner is its parent or
            // the code that made it.
            m_actionWindows.insert(action, window);
        }
        // An action with neither a window nor a maker does nothing. Otherwise exec() returns only
        // when the window has been closed, and the same window serves the next click.
        if (window)
            window->exec();
    });
}

void TPrincipalForm::EmpresaExecute()
{
    showActionWindow(Empresa);
}

void TPrincipalForm::ListarEmpleadosExecute()
{
    showActionWindow(ListarEmpleados);
}

void TPrincipalForm::CargarEmpleadoExecute()
{
    showActionWindow(CargarEmpleado);
}

void TPrincipalForm::Action2Execute()
{
    showActionWindow(Action2);
}

void TPrincipalForm::Action1Execute()
{
    showActionWindow(Action1);
}

void TPrincipalForm::ImportarEmpleadosExecute()
{
    showActionWindow(ImportarEmpleados);
}

void TPrincipalForm::StatusBar1Click()
{
    // The result is not looked at: if no browser opens, nothing is shown.
    qv::shell::openUrl(qv::app::kDeveloperAddress);
}

bool TPrincipalForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The constructor installs this filter on widgets only, which the cast relies on.
        auto* widget = static_cast<QWidget*>(watched);
        // A release goes to the widget where the button was pressed, wherever the pointer is by
        // then. Dragging off the widget before letting go therefore does not count as a click.
        if (widget->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
            StatusBar1Click();
            // Ends the event here. A label would let it pass on to the status bar, whose filter
            // would open the address a second time.
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TPrincipalForm::closeEvent(QCloseEvent* event)
{
    // On false the window stays open, and the next attempt to close it runs FormClose() again from
    // its first step.
    if (qv::runHandler([this] { FormClose(); }))
        event->accept();
    else
        event->ignore();
}

void TPrincipalForm::FormClose()
{
    // Comes before the splash window is made, with the main window still in front; an exception
    // here ends the closing with no splash to put away.
    m_housekeeping.finishArchiveCopies(this);
    // The splash window also has this window as its parent. The pointer deletes it first, which
    // takes it off the parent's list, so it is not deleted twice.
    auto splash = std::make_unique<Tsplashform>(m_housekeeping, this);
    splash->show();
    // Paints at once. A normal update would wait for the event loop, which is not reached again
    // before the check starts, and the splash could stay blank meanwhile.
    splash->repaint();
    try {
        m_housekeeping.checkForUpdate();
    } catch (...) {
        // The splash window is put away on every path, not left on top of the screen.
        splash->hide();
        // Passed on so that closeEvent() learns of the failure and keeps the main window open.
        throw;
    }
    splash->close(); // runs the splash window's own housekeeping (Tsplashform::FormClose)
    // The splash window keeps an error from its own closing, since exceptions must not pass
    // through Qt's event handling. Thrown again here, it stops the main window from closing just
    // as a failed update check does.
    if (splash->closeError())
        std::rethrow_exception(splash->closeError());
}
