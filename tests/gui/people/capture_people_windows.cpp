// Not a test: shows the company data window, the employee list and the linking window on a small sample register
// and saves each as a PNG into the folder given (the README's screenshots). Run under xvfb-run for real fonts.
#include "people/UnitConfiguraEmpresa.h"
#include "people/UnitEditarEmpleados.h"
#include "people/UnitListarEmpleados.h"
#include "people/UnitVinculaEmpleados.h"
#include "platform/Errors.h"
#include "tests/gui/people/PeopleFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Returns false when the PNG could not be written. The window is hidden again in either case, so
// it does not stay on screen behind the next one.
bool save(QWidget* window, const QString& path)
{
    window->show();
    // A fresh window gets its layout and paint events through the event loop, and handling them
    // can post more; several rounds let them settle before the picture is taken.
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    const bool ok = window->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    window->hide();
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    // Declared first, so it is destroyed last: the folder still exists while the windows and the
    // application object go away. The variables are set before QApplication and the data source
    // are made, so both start out with them.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("ODBCINI", (home.path() + QStringLiteral("/.odbc.ini")).toLocal8Bit());
    qputenv("QUELVORA_TEST_ENGINE", "sqlite");
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    try {
        qvtest::makeDataSource(qv::db::Engine::SQLite, QStringLiteral("3021"));
        peopletest::exec(QStringLiteral(
            "UPDATE Empresa SET RazonSocial = 'METALÚRGICA DEL SUR S.A.', Pais = 'ARGENTINA', Provincia = 'CÓRDOBA', "
            "Ciudad = 'RÍO CUARTO', Calle = 'SOBREMONTE', Altura = '1234', Telefono = '0358-462-0000', "
            "Estabelcimiento = 'PLANTA INDUSTRIAL 2'"));
        const QStringList names = {"PéREZ, JOSé",      "GOMEZ, ANA MARIA", "NúñEZ, CARLOS", "LOPEZ, EVA",
                                   "FERNANDEZ, LUCIA", "DIAZ, ROBERTO",    "PEREYRA, ROSA", "SOSA, MARTIN"};
        // The numbers stay in the 2.3.3 digit form for the eight names: i = 0 gives 20.123.456 and
        // i = 7 gives 27.382.533.
        for (int i = 0; i < names.size(); ++i)
            peopletest::addEmployee(names[i],
                                    QStringLiteral("%1.%2.%3").arg(20 + i).arg(123 + 37 * i).arg(456 + 11 * i));

        // A picture that fails does not stop the later ones; it only turns the exit code into 1.
        bool ok = true;
        TconfiguraEmpresaForm empresa;
        ok &= save(&empresa, out + QStringLiteral("/company-window.png"));

        TListarEmpleadosForm lista;
        TeditarEmpleadosForm editar;
        lista.setEditarEmpleadosForm(&editar);
        lista.show();
        // setText sends no key event, so the key handler is called by hand to apply the filter.
        // "EZ" is held by five of the eight names.
        lista.Edit1->setText(QStringLiteral("EZ"));
        lista.Edit1KeyUp();
        ok &= save(&lista, out + QStringLiteral("/employee-list.png"));

        TvinculaEmpleadosForm vincula;
        vincula.liq->setText(QStringLiteral("12"));
        vincula.Label2->setText(QStringLiteral("Empleado 1 de 3"));
        vincula.show();
        vincula.empleado->setEditText(QStringLiteral("perez, jos"));
        ok &= save(&vincula, out + QStringLiteral("/linking-window.png"));
        return ok ? 0 : 1;
    } catch (const qv::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
