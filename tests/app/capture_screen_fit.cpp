// Shows the main, entry and list windows, the company data window, the linking window and the import window with a
// file read, on the screen it runs on, and saves the whole screen with each one as <folder>/<prefix>-main.png,
// -entry.png, -list.png, -company.png, -linking.png and -import.png; reports on standard error what of them would
// be cut (tests/support/ScreenFit.h, as test_screen_fit checks every window), and then ends with 1. Not a test: run
// under xvfb-run -s "-screen 0 1024x768x24", plain and with QT_SCALE_FACTOR=1.5, for the screenshots of docs/.
#include "app/UnitPrincipal.h"
#include "people/UnitConfiguraEmpresa.h"
#include "people/UnitImportarEmpleados.h"
#include "people/UnitVinculaEmpleados.h"
#include "settlements/UnitCargarLiquidacion.h"
#include "settlements/UnitListarLiquidaciones.h"
#include "tests/gui/people/PeopleFixture.h"
#include "tests/support/ScreenFit.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestMain.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <cstdio>

namespace {

int faults = 0;

bool shoot(QWidget* window, const QString& file)
{
    QTest::qWait(200);
    window->grab(); // painted once: an elided caption puts its whole text in its tooltip
    for (const QString& fault : qvtest::cutsOnScreen(window)) {
        std::fprintf(stderr, "%s\n", qPrintable(fault));
        ++faults;
    }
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
    peopletest::exec(QStringLiteral(
        "UPDATE Empresa SET RazonSocial = 'METALÚRGICA DEL SUR S.A.', Pais = 'ARGENTINA', Provincia = 'CÓRDOBA', "
        "Ciudad = 'RÍO CUARTO', Calle = 'SOBREMONTE', Altura = '1234', Telefono = '0358-462-0000', "
        "Estabelcimiento = 'PLANTA INDUSTRIAL 2'"));
    peopletest::addEmployee(QStringLiteral("PÉREZ, JOSÉ"), QStringLiteral("20.123.456"));
    {
        TconfiguraEmpresaForm empresa(&principal);
        empresa.show();
        ok = shoot(&empresa, base + QStringLiteral("-company.png")) && ok;
    }
    {
        TvinculaEmpleadosForm vincula(&principal);
        vincula.liq->setText(QStringLiteral("12"));
        vincula.Label2->setText(QStringLiteral("1 de 6"));
        vincula.show();
        vincula.empleado->setEditText(QStringLiteral("PÉREZ, JOSÉ"));
        ok = shoot(&vincula, base + QStringLiteral("-linking.png")) && ok;
    }
    {
        const QString csv = QDir::current().filePath(QStringLiteral("empleados.csv"));
        QFile f(csv);
        if (f.open(QIODevice::WriteOnly))
            f.write("Apellidos y nombres;D.N.I.\nGÓMEZ, ANA MARÍA;27.555.666\nPÉREZ, JOSÉ;20.123.456\n;30.111.222\n");
        f.close();
        TImportarEmpleadosForm importar(&principal);
        importar.eligeArchivo = [csv] { return csv; };
        importar.show();
        importar.Elegir->click();
        ok = shoot(&importar, base + QStringLiteral("-import.png")) && ok;
    }
    return ok && faults == 0 ? 0 : 1;
}
