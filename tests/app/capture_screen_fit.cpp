// Shows the main, entry and list windows on the screen it runs on and saves the whole screen with each one as
// <folder>/<prefix>-main.png, -entry.png and -list.png; reports on standard error any window larger than the screen
// and any caption or field whose text is wider than the field, and then ends with 1. Not a test: run under
// xvfb-run -s "-screen 0 1024x768x24", plain and with QT_SCALE_FACTOR=1.5, for the screenshots of docs/.
#include "app/UnitPrincipal.h"
#include "settlements/UnitCargarLiquidacion.h"
#include "settlements/UnitListarLiquidaciones.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestMain.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <cstdio>

namespace {

int faults = 0;

void fault(const QString& text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    ++faults;
}

// The window within the screen's room, and every visible caption and field as wide as its text.
void check(QWidget* window)
{
    const QRect room = window->screen()->availableGeometry();
    if (window->frameGeometry().width() > room.width() || window->frameGeometry().height() > room.height() ||
        window->minimumSizeHint().width() > room.width() || window->minimumSizeHint().height() > room.height())
        fault(QStringLiteral("%1: %2x%3 on a %4x%5 screen")
                  .arg(window->objectName())
                  .arg(window->width())
                  .arg(window->height())
                  .arg(room.width())
                  .arg(room.height()));
    for (QLabel* l : window->findChildren<QLabel*>()) {
        if (l->isVisibleTo(window) && !l->wordWrap() && l->pixmap().isNull() &&
            l->objectName() != QLatin1String("StatusPanel2") &&
            l->fontMetrics().horizontalAdvance(l->text().remove(QLatin1Char('&'))) > l->contentsRect().width())
            fault(QStringLiteral("%1: caption \"%2\" cut").arg(window->objectName(), l->text()));
    }
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (b->isVisibleTo(window) && !b->text().isEmpty() && b->width() < b->minimumSizeHint().width())
            fault(QStringLiteral("%1: button \"%2\" cut").arg(window->objectName(), b->text()));
    }
    for (QLineEdit* e : window->findChildren<QLineEdit*>()) {
        if (e->isVisibleTo(window) && !e->objectName().startsWith(QLatin1String("qt_")) &&
            e->height() < e->minimumSizeHint().height())
            fault(QStringLiteral("%1: field %2 cut").arg(window->objectName(), e->objectName()));
    }
}

bool shoot(QWidget* window, const QString& file)
{
    QTest::qWait(200);
    check(window);
    return window->screen()->grabWindow(0).save(file);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: capture_screen_fit <folder> <prefix>\n");
        return 2;
    }
    const QString base = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/') + QString::fromLocal8Bit(argv[2]);
    qputenv("QUELVORA_TEST_ENGINE", "sqlite");
    qvtest::IsolatedEnvironment environment;
    QApplication app(argc, argv);
    qvtest::makeDataSource(qv::db::Engine::SQLite, QStringLiteral("3021"));
    TPrincipalForm principal;
    principal.show();
    bool ok = shoot(&principal, base + QStringLiteral("-main.png"));
    {
        TLiquidacionCargarForm entry(&principal);
        entry.show();
        ok = shoot(&entry, base + QStringLiteral("-entry.png")) && ok;
    }
    {
        TLiquidacionesListadosForm list(&principal);
        list.show();
        ok = shoot(&list, base + QStringLiteral("-list.png")) && ok;
    }
    return ok && faults == 0 ? 0 : 1;
}
