// The main window on the offscreen platform: start-up, ribbon, banner, status bar and the shared pictures.
#include "app/Instances.h"
#include "app/Startup.h"
#include "app/UnitPrincipal.h"
#include "people/UnitListarEmpleados.h"
#include "platform/ImageList.h"
#include "platform/Ribbon.h"
#include "platform/Shell.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestMain.h"

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPixmapCache>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

namespace {

// Checks the main window and the pictures it shares, against one set of windows that initTestCase
// creates and cleanupTestCase destroys. The tests run in the order they are declared: the first
// one shows the main window, and later ones click, resize and measure it in that state. Requests
// to the desktop go through a hook into a list, which the status bar test reads. Icons are
// compared by rendering them to 16x16 images in one pixel format, so that two separate icon
// objects count as equal when they look the same.
QImage pixels(const QIcon& icon)
{
    return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Qt's list of top-level widgets includes hidden ones, so the visible ones are picked out. The
// order of that list is not defined, which does not matter while at most one window is expected.
QList<QWidget*> shownWindows()
{
    QList<QWidget*> shown;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible())
            shown << w;
    }
    return shown;
}

} // namespace

class TestPrincipal : public QObject
{
    Q_OBJECT

private:
    // Verb and target of each request the shell hook has received, in order. It grows through the
    // whole run, so a test that counts requests clears it first.
    QList<std::pair<QString, QString>> m_shellRequests;

private slots:
    void initTestCase()
    {
        // The data source is made before the windows, so that any of them that reads the database
        // while being built finds it.
        qvtest::makeDataSource(qv::db::Engine::SQLite, QStringLiteral("3021"));
        // The hook captures this test object, which is why cleanupTestCase removes it again before
        // the object goes away.
        qv::shell::setShellHook([this](const QString& verb, const QString& target) {
            m_shellRequests.append({verb, target});
            return true;
        });
        qv::app::createWindows();
        QVERIFY(PrincipalForm);
    }

    void cleanupTestCase()
    {
        qv::app::destroyWindows();
        QVERIFY(!PrincipalForm);
        qv::shell::setShellHook({});
    }

    // This has to stay the first test: it expects no window on screen yet, and it leaves the main
    // window shown and maximized for those that follow.
    void startUpShowsOnlyTheMainWindow()
    {
        QVERIFY(shownWindows().isEmpty()); // created hidden
        PrincipalForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(PrincipalForm));
        QCOMPARE(shownWindows(), QList<QWidget*>{PrincipalForm});
        QCOMPARE(PrincipalForm->windowTitle(), QStringLiteral("Quelvora"));
        QVERIFY(PrincipalForm->isMaximized());
        QVERIFY(!PrincipalForm->windowIcon().isNull());
        QCOMPARE(PrincipalForm->palette().color(QPalette::Window), QColor(Qt::white));
        QCOMPARE(PrincipalForm->font().pointSize(), 8);
        QCOMPARE(PrincipalForm->Ribbon1->height(), 143);
        QCOMPARE(PrincipalForm->Ribbon1->caption(), QStringLiteral("Quelvora"));
        QCOMPARE(PrincipalForm->Image1->height(), 265);
        QCOMPARE(PrincipalForm->Ribbon1->tabs()->count(), 1);
        QCOMPARE(PrincipalForm->Ribbon1->tabs()->tabText(0), QStringLiteral("Menu de Acciones."));
    }

    void ribbonActions_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("groupCaption");
        // Position counts the tool buttons within their group from 0, and picture is an index into
        // the shared images.
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("ribbonCaption");
        QTest::addColumn<int>("picture");
        QTest::newRow("Empresa") << "Empresa"
                                 << "RibbonGroup1"
                                 << "Empresa." << 0 << "&Datos de la Empresa." << 0;
        QTest::newRow("ListarEmpleados") << "ListarEmpleados"
                                         << "RibbonGroup2"
                                         << "Empleados." << 0 << "&Listar Empleados." << 4;
        QTest::newRow("CargarEmpleado") << "CargarEmpleado"
                                        << "RibbonGroup2"
                                        << "Empleados." << 1 << "&Cargar Empleado." << 3;
        QTest::newRow("Action2") << "Action2"
                                 << "RibbonGroup3"
                                 << "Liquidaciones." << 0 << "&Listar Liquidaciones." << 4;
        QTest::newRow("Action1") << "Action1"
                                 << "RibbonGroup3"
                                 << "Liquidaciones." << 1 << "&Cargar Liquidación." << 3;
    }
    void ribbonActions()
    {
        QFETCH(QString, action);
        QFETCH(QString, group);
        QFETCH(QString, groupCaption);
        QFETCH(int, position);
        QFETCH(QString, ribbonCaption);
        QFETCH(int, picture);

        auto* a = PrincipalForm->findChild<QAction*>(action);
        QVERIFY(a);
        // The ribbon caption carries an ampersand marking its shortcut letter, while the action's
        // own text does not: "&Listar Empleados." on the button is "Listar Empleados." on the
        // action.
        QCOMPARE(a->text(), QString(ribbonCaption).remove(QLatin1Char('&')));
        auto* g = PrincipalForm->findChild<qv::RibbonGroup*>(group);
        QVERIFY(g);
        QCOMPARE(g->caption(), groupCaption);
        // Qt returns direct children in the order they were added to the parent, so the position
        // is an order of creation, not a measured place on screen.
        const QList<QToolButton*> buttons = g->findChildren<QToolButton*>();
        QVERIFY(position < buttons.size());
        QToolButton* button = buttons.at(position);
        QCOMPARE(button->defaultAction(), a);
        QCOMPARE(button->text(), ribbonCaption);
        QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        QCOMPARE(pixels(button->icon()), pixels(qv::sharedImage(picture)));
        // The button's icon must match both the free function's picture and the form's own image
        // list, so the two sources cannot drift apart unnoticed.
        QCOMPARE(pixels(button->icon()), pixels(PrincipalForm->ImageList1.at(picture)));
        // An action is enabled exactly when its window has been created.
        const QHash<QString, bool> created{{QStringLiteral("Empresa"), configuraEmpresaForm != nullptr},
                                           {QStringLiteral("ListarEmpleados"), ListarEmpleadosForm != nullptr},
                                           {QStringLiteral("CargarEmpleado"), CargaEmpleadosForm != nullptr},
                                           {QStringLiteral("Action2"), LiquidacionesListadosForm != nullptr},
                                           {QStringLiteral("Action1"), LiquidacionCargarForm != nullptr}};
        // The keys of the table are the action names used in the rows. A name without an entry
        // gives false, so a new row needs its window added to the table, or its action is expected
        // to be disabled.
        QCOMPARE(a->isEnabled(), created.value(action));
        QCOMPARE(button->isEnabled(), created.value(action));
    }

    // These positions are given by the layout, so the test relies on the main window having been
    // shown earlier.
    void groupsStandLeftToRight()
    {
        QVERIFY(PrincipalForm->RibbonGroup1->x() < PrincipalForm->RibbonGroup2->x());
        QVERIFY(PrincipalForm->RibbonGroup2->x() < PrincipalForm->RibbonGroup3->x());
    }

    void ribbonActionShowsTheSameWindowEachTime()
    {
        QDialog* window = ListarEmpleadosForm;
        QToolButton* button = PrincipalForm->RibbonGroup2->findChildren<QToolButton*>().at(0);
        QVERIFY(button->isEnabled());
        QList<QWidget*> shown;
        for (int i = 0; i < 2; ++i) {
            // The click below does not return until the modal window closes, so the closing has to
            // be queued beforehand. The timer then fires inside the window's own event loop, waits
            // for it to become the active modal widget, notes it and closes it.
            QTimer::singleShot(0, [&] {
                QTRY_VERIFY(QApplication::activeModalWidget());
                shown << QApplication::activeModalWidget();
                QVERIFY(!PrincipalForm->isEnabled() || QApplication::activeModalWidget() != PrincipalForm);
                QApplication::activeModalWidget()->close();
            });
            QTest::mouseClick(button, Qt::LeftButton);
        }
        // Comparing pointers proves that both clicks opened the very window made at start-up, not
        // two alike.
        QCOMPARE(shown, (QList<QWidget*>{window, window}));
        QVERIFY(!window->isVisible());
    }

    // Windows beyond the start-up's nine are made at the first use of their action, then kept.
    void addedActionMakesItsWindowOnce_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("window");
        QTest::newRow("import") << "ImportarEmpleados"
                                << "ImportarEmpleadosForm";
        QTest::newRow("calibration") << "CalibrarImpresora"
                                     << "CalibrarImpresoraForm";
        QTest::newRow("history") << "Historial"
                                 << "HistorialForm";
    }
    void addedActionMakesItsWindowOnce()
    {
        QFETCH(QString, action);
        QFETCH(QString, window);
        auto* a = PrincipalForm->findChild<QAction*>(action);
        QVERIFY(a);
        QVERIFY(a->isEnabled());
        // Counts every widget with the row's object name, hidden ones included, so a second copy
        // left behind unseen would be found as well.
        const auto hechas = [&] {
            int n = 0;
            for (QWidget* w : QApplication::allWidgets())
                n += w->objectName() == window ? 1 : 0;
            return n;
        };
        // Nothing may exist before the first use. Each row therefore needs an action that no
        // earlier test has triggered, since the window is kept afterwards.
        QCOMPARE(hechas(), 0);
        QList<QWidget*> shown;
        for (int i = 0; i < 2; ++i) {
            QTimer::singleShot(0, [&] {
                QTRY_VERIFY(QApplication::activeModalWidget());
                shown << QApplication::activeModalWidget();
                QApplication::activeModalWidget()->close();
            });
            a->trigger();
        }
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.at(0)->objectName(), window);
        QCOMPARE(shown.at(1), shown.at(0));
        // One window after two uses: the first trigger made it, and the second showed it again.
        QCOMPARE(hechas(), 1);
    }

    void statusBar()
    {
        QStatusBar* bar = PrincipalForm->StatusBar1;
        QCOMPARE(PrincipalForm->statusBar(), bar);
        QCOMPARE(PrincipalForm->StatusPanel1->text(), QStringLiteral("Quelvora"));
        QCOMPARE(PrincipalForm->StatusPanel1->width(), 110);
        QCOMPARE(PrincipalForm->StatusPanel2->text(),
                 QStringLiteral("Sistema para la generación de Boletas de Depósito con códigos de barras, para ser "
                                "presentadas en el Banco de la Nación Argentina."));
        // The whole text where the bar has room for it, not 500 pixels of it (fitsTheScreen: the rest).
        const int whole =
            PrincipalForm->StatusPanel2->fontMetrics().horizontalAdvance(PrincipalForm->StatusPanel2->text());
        // The second panel needs either its whole text or what the bar has left after 110 pixels
        // for the first panel and 30 to spare. On an 800-pixel bar with a 900-pixel text that is
        // min(900, 660), so at least 660.
        QVERIFY(PrincipalForm->StatusPanel2->width() >= std::min(whole, bar->width() - 110 - 30));
        QCOMPARE(bar->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(bar->toolTip(), QStringLiteral("desarrollado por: www.desarrollador.example"));
        QVERIFY(PrincipalForm->Ribbon1->toolTip().isEmpty()); // the hint belongs to the bar alone
    }

    // On a 1024x768 screen the main window fits, the ribbon's groups scroll instead of widening it, and the status
    // text is whole; narrower, it is cut with its whole text as the tooltip.
    void fitsTheScreen()
    {
        // The window leaves its maximized state first, so that the sizes set below are those of a
        // normal window.
        PrincipalForm->showNormal();
        QVERIFY(PrincipalForm->minimumSizeHint().width() <= 1024);
        QVERIFY(PrincipalForm->minimumSizeHint().height() <= 768);
        PrincipalForm->resize(1024, 740);
        // Handling the pending events lets the layouts settle before anything is measured.
        QApplication::processEvents();
        QLabel* text = PrincipalForm->StatusPanel2;
        QVERIFY(text->width() >= text->fontMetrics().horizontalAdvance(text->text()));
        // The label updates its tooltip when it paints, so a repaint is forced at once before the
        // tooltip is read, both here and after the narrowing.
        text->repaint();
        QVERIFY(text->toolTip().isEmpty());
        PrincipalForm->resize(500, 600);
        QApplication::processEvents();
        // A width of exactly 500 shows that no minimum size in the ribbon or the status bar pushed
        // the window wider.
        QCOMPARE(PrincipalForm->width(), 500);
        text->repaint();
        QCOMPARE(text->toolTip(), text->text());
        auto* scroll = PrincipalForm->findChild<QScrollArea*>(QStringLiteral("RibbonPage1Scroll"));
        QVERIFY(scroll);
        QVERIFY(scroll->horizontalScrollBar()->maximum() > 0); // the last group is reached by scrolling
        // Puts back the maximized state that the tests after this one start from.
        PrincipalForm->showMaximized();
        QApplication::processEvents();
    }

    void statusBarClickOpensTheDevelopersSite_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("first panel") << "StatusPanel1";
        QTest::newRow("second panel") << "StatusPanel2";
        QTest::newRow("bar beyond the panels") << "StatusBar1";
    }
    void statusBarClickOpensTheDevelopersSite()
    {
        QFETCH(QString, target);
        auto* widget = PrincipalForm->findChild<QWidget*>(target);
        QVERIFY(widget);
        m_shellRequests.clear();
        // A click at the bar's centre would land on the second panel, so the bar itself is clicked
        // 30 pixels from its right edge: on an 800-pixel bar at x = 770 instead of 400.
        const QPoint at = target == QLatin1String("StatusBar1") ? QPoint(widget->width() - 30, widget->height() / 2)
                                                                : widget->rect().center();
        QTest::mouseClick(widget, Qt::LeftButton, {}, at);
        QCOMPARE(m_shellRequests,
                 (QList<std::pair<QString, QString>>{{QStringLiteral("openUrl"), qv::app::kDeveloperAddress}}));
        // A right click must add nothing, so the count stays at the one request made by the left
        // click.
        QTest::mouseClick(widget, Qt::RightButton, {}, at);
        QCOMPARE(m_shellRequests.size(), 1);
    }

    void bannerIsCentredAndNeverEnlarged_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QRect>("expected");
        // The 296 spare pixels are split evenly, so the picture starts at 148 and keeps its full
        // size.
        QTest::newRow("wider than the picture") << 1400 << QRect(148, 0, 1104, 265);
        QTest::newRow("exactly as wide") << 1104 << QRect(0, 0, 1104, 265);
        // At half the width the height halves too, 265 to 132 in whole pixels, and the 133 left
        // over put the top at 66.
        QTest::newRow("half as wide") << 552 << QRect(0, 66, 552, 132);
    }
    void bannerIsCentredAndNeverEnlarged()
    {
        QFETCH(int, width);
        QFETCH(QRect, expected);
        qv::app::Banner banner(qv::bannerPicture());
        QCOMPARE(banner.picture().size(), QSize(1104, 265));
        // A height of 400 is asked for on purpose: the banner must hold its own 265 whatever it is
        // given.
        banner.resize(width, 400);
        QCOMPARE(banner.height(), 265);
        QCOMPARE(banner.pictureRect(), expected);
    }

    void bannerDecodedAheadIsTheSamePicture()
    {
        // The pixmap cache is emptied before each of the two ways of getting the banner, so that
        // the second cannot simply be handed the first one's picture from it.
        QPixmapCache::clear();
        const QPixmap enSitio = qv::bannerPicture();
        QPixmapCache::clear();
        qv::anticipaBanner();
        const QPixmap anticipado = qv::bannerPicture();
        QCOMPARE(anticipado.size(), enSitio.size());
        QCOMPARE(anticipado.devicePixelRatio(), enSitio.devicePixelRatio());
        // Both images are brought to one pixel format first, because images in different formats
        // can hold the same picture and still compare as unequal.
        QCOMPARE(anticipado.toImage().convertToFormat(QImage::Format_RGB32),
                 enSitio.toImage().convertToFormat(QImage::Format_RGB32));
        // Decoded once: later windows get the very same pixmap, also when asked ahead again.
        qv::anticipaBanner();
        // The cache key identifies the pixmap's data, so equal keys mean the same pixmap and not
        // merely an identical second decoding.
        QCOMPARE(qv::bannerPicture().cacheKey(), anticipado.cacheKey());
    }

    void sharedImages()
    {
        QCOMPARE(qv::sharedImages().size(), 10);
        for (int i = 0; i < 10; ++i) {
            QCOMPARE(pixels(qv::sharedImage(i)).size(), QSize(16, 16));
            // On a double-density screen the picture is drawn from its source at 32 pixels.
            const QPixmap sharp = qv::sharedImage(i).pixmap(QSize(16, 16), 2.0);
            // At a pixel ratio of 2.0 the 16 logical pixels become 32 real ones, while the size
            // independent of the device stays 16.
            QCOMPARE(sharp.size(), QSize(32, 32));
            QCOMPARE(sharp.deviceIndependentSize(), QSizeF(16, 16));
            const QImage image = sharp.toImage().convertToFormat(QImage::Format_ARGB32);
            // Plain scaling picks the nearest pixel, so a picture made by doubling 16 pixels would
            // come through the trip down to 16 and back to 32 unchanged. A difference proves
            // detail that only a real 32-pixel drawing has.
            QVERIFY(image != image.scaled(16, 16).scaled(32, 32)); // not an enlarged 16-pixel picture
        }
        QCOMPARE(qv::applicationIcon().pixmap(QSize(256, 256)).size(), QSize(256, 256));
        // The valid indexes run from 0 to 9; one step outside at either end must give an empty
        // icon.
        QVERIFY(qv::sharedImage(-1).isNull());
        QVERIFY(qv::sharedImage(10).isNull());
        // Pictures differ from one another (3 and 7 share their disc, not their sign).
        QVERIFY(pixels(qv::sharedImage(3)) != pixels(qv::sharedImage(7)));
        QVERIFY(pixels(qv::sharedImage(0)) != pixels(qv::sharedImage(1)));
    }
};

// The moc include that follows is needed because the Q_OBJECT class is declared in this source
// file and not in a header.
QV_TEST_MAIN(TestPrincipal)
#include "test_principal.moc"
