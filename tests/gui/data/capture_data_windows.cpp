// Not a test: shows the employee import preview and the linking window with its one-step button on a small sample
// and saves each as a PNG into the folder given (the README's screenshots). Run under xvfb-run for real fonts.
#include "people/UnitImportarEmpleados.h"
#include "people/UnitVinculaEmpleados.h"
#include "platform/Errors.h"
#include "tests/gui/people/PeopleFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Ten rounds of the event loop let pending layout and paint events run before the window is
// grabbed. A false result means the PNG could not be written, and main() turns it into exit code
// 1.
bool save(QWidget* window, const QString& path)
{
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    const bool ok = window->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    // Set before the data source is made, so the sample database settings land in the temporary
    // directory and not in the user's home.
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("ODBCINI", (home.path() + QStringLiteral("/.odbc.ini")).toLocal8Bit());
    qputenv("QUELVORA_TEST_ENGINE", "sqlite");
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    try {
        qvtest::makeDataSource(qv::db::Engine::SQLite, QStringLiteral("3021"));
        peopletest::addEmployee(QStringLiteral("PéREZ, JOSé"), QStringLiteral("20.123.456"));
        const QString csv = home.filePath(QStringLiteral("empleados.csv"));
        QFile f(csv);
        f.open(QIODevice::WriteOnly);
        // The rows differ in kind: a DNI with dots, a plain one that comes back in the last row
        // (30111222), one of four digits, an empty one, and 20123456, which the employee added
        // above already has as 20.123.456.
        f.write("Apellido y nombre;DNI\n"
                "gómez, ana maría;27.456.789\n"
                "núñez, carlos;30111222\n"
                "fernandez, lucia;1234\n"
                "perez, jose;20123456\n"
                "diaz, roberto;\n"
                "sosa, martin;33444555\n"
                "pereyra, rosa;30111222\n");
        // Closing flushes QFile's buffer; the window reads the file through its path afterwards.
        f.close();

        bool ok = true;
        TImportarEmpleadosForm importar;
        importar.eligeArchivo = [csv] { return csv; };
        importar.show();
        importar.ElegirClick();
        // Replaced only after the file was chosen, so the picture shows this fixed path and not
        // the temporary one.
        importar.archivo->setText(QStringLiteral("/home/ana/empleados.csv"));
        // The &= does not short-circuit, so the second window is still shown and saved when the
        // first one fails.
        ok &= save(&importar, out + QStringLiteral("/import-preview.png"));

        TvinculaEmpleadosForm vincula;
        vincula.liq->setText(QStringLiteral("12"));
        vincula.Label2->setText(QStringLiteral("1 de 6"));
        vincula.show();
        ok &= save(&vincula, out + QStringLiteral("/linking-window.png"));
        return ok ? 0 : 1;
    } catch (const qv::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
