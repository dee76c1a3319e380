// Grabs the settlement entry window with a worked settlement typed in, for the README.
#include "settlements/UnitCargarLiquidacion.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestMain.h"

#include <QDateEdit>
#include <QLineEdit>
#include <cstdio>

// Returns 0 when the picture is saved, 1 when saving fails and 2 when no file name is given. The
// engine variable is set before the test environment and the data source are built.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: capture_entry_window <file.png>\n");
        return 2;
    }
    const QString destino = QString::fromLocal8Bit(argv[1]);
    qputenv("QUELVORA_TEST_ENGINE", "sqlite");
    qvtest::IsolatedEnvironment environment;
    QApplication app(argc, argv);
    qvtest::makeDataSource(qv::db::Engine::SQLite, QStringLiteral("3021"));
    TLiquidacionCargarForm form;
    form.show();
    form.periodo->setText(QStringLiteral("2012-04"));
    // Text set from code does not move the focus, so the leave rules are called by hand, and the
    // date goes in before the payroll rule that uses it. The fee and interest of 9,07 equal 5 in
    // cash plus the cheque of 4,07.
    form.periodoExit();
    form.fecha->setDate(QDate(2012, 6, 10));
    form.masasalarial->setText(QStringLiteral("800"));
    form.masasalarialExit();
    form.efectivo->setText(QStringLiteral("5"));
    form.efectivoExit();
    form.Edit4->setText(QStringLiteral("4471"));
    form.Edit3->setText(QStringLiteral("GALICIA"));
    form.Edit5->setText(QStringLiteral("4,07"));
    form.Edit5Exit();
    form.lugar->setText(QStringLiteral("CABA"));
    form.totalempleados->setText(QStringLiteral("2"));
    form.totaltrabajado->setText(QStringLiteral("160"));
    form.resize(form.sizeHint());
    QApplication::processEvents();
    return form.grab().save(destino) ? 0 : 1;
}
