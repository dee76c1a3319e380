// Every window on a 1024x768 screen, as the clerk opens it with real-looking data: the window fits the screen's room
// and no caption, button or field is cut (tests/support/ScreenFit.h). The offscreen platform is given a 1024x768
// screen here; CMake runs the program plain, with QT_SCALE_FACTOR=1.5 (a 683x512 room in the windows' own units)
// and with an 11-point font (QUELVORA_TEST_FONT_POINTS, as many desktops give), so that each row is tried at 100 %,
// at 150 % and in a font larger than the one the windows were drawn for.
#include "app/PrimerInicio.h"
#include "app/UnitCalibrarImpresora.h"
#include "app/UnitCopiaSeguridad.h"
#include "app/UnitPrincipal.h"
#include "mail/UnitEmailForm.h"
#include "people/UnitCargarEmpleados.h"
#include "people/UnitConfiguraEmpresa.h"
#include "people/UnitEditarEmpleados.h"
#include "people/UnitImportarEmpleados.h"
#include "people/UnitListarEmpleados.h"
#include "people/UnitVinculaEmpleados.h"
#include "platform/Errors.h"
#include "platform/ModuloImpresion.h"
#include "platform/ReportEngine.h"
#include "settlements/UnitCargarLiquidacion.h"
#include "settlements/UnitListarLiquidaciones.h"
#include "tests/gui/people/PeopleFixture.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/ScreenFit.h"
#include "tests/support/TestMain.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <functional>
#include <memory>
#include <sqlite3.h>

using namespace peopletest;

namespace {

double scale()
{
    const double f = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble();
    return f > 0 ? f : 1.0;
}

// Shows the window and lets its layouts settle; the faults of ScreenFit.h.
QStringList shown(QWidget* window)
{
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return {QStringLiteral("%1 never shown").arg(window->objectName())};
    QTest::qWait(50);
    // Painted once: a label that elides its text says so in its tooltip when it paints.
    window->grab();
    return qvtest::cutsOnScreen(window);
}

// The first window of the given type on screen, checked as soon as it shows; what it found stays in faults.
template<class Window>
void checkWhenShown(QTimer& poll, QStringList& faults, bool& seen, const std::function<void(Window*)>& close)
{
    QObject::connect(&poll, &QTimer::timeout, [&faults, &seen, close] {
        if (seen)
            return;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<Window*>(w);
            if (!window || !window->isVisible())
                continue;
            seen = true;
            window->grab();
            faults = qvtest::cutsOnScreen(window);
            close(window);
            return;
        }
    });
    poll.start(50);
}

const QString kLongName = QStringLiteral("MARTÍNEZ DE LA SANTÍSIMA TRINIDAD Y ECHEVERRÍA, MARÍA DE LOS ÁNGELES");

} // namespace

class TestScreenFit : public QObject
{
    Q_OBJECT
    std::unique_ptr<qvtest::MessageRecorder> messages;
    QString base;

private slots:
    void initTestCase()
    {
        // The screen this run asked for, in the windows' units: the rows below mean nothing on another.
        const QSize room = QApplication::primaryScreen()->availableGeometry().size();
        QCOMPARE(room, QSize(qRound(1024 / scale()), qRound(768 / scale())));
        messages = std::make_unique<qvtest::MessageRecorder>();
        base = qvtest::makeDataSource(qv::db::Engine::SQLite, QStringLiteral("3021"));
        exec(QStringLiteral("UPDATE Empresa SET RazonSocial = ?, Pais = 'ARGENTINA', Provincia = ?, Ciudad = ?, "
                            "Calle = ?, Altura = '12345', Telefono = '0358-462-0000 / 0358-462-0001', "
                            "Estabelcimiento = ?"),
             {QStringLiteral("METALÚRGICA Y FUNDICIÓN DEL SUR SOCIEDAD ANÓNIMA COMERCIAL E INDUSTRIAL"),
              QStringLiteral("TIERRA DEL FUEGO, ANTÁRTIDA E ISLAS DEL ATLÁNTICO SUR"),
              QStringLiteral("SAN FERNANDO DEL VALLE DE CATAMARCA"),
              QStringLiteral("AVENIDA PRESIDENTE BERNARDINO RIVADAVIA"),
              QStringLiteral("PLANTA INDUSTRIAL NÚMERO 2, PARQUE INDUSTRIAL")});
        for (int i = 0; i < 40; ++i)
            addEmployee(i == 0 ? kLongName : QStringLiteral("EMPLEADO %1, NOMBRE").arg(i),
                        QStringLiteral("%1.%2.%3").arg(20 + i).arg(123).arg(456));
    }
    void cleanupTestCase() { messages.reset(); }

    void windows_data()
    {
        QTest::addColumn<QString>("window");
        for (const char* w : {"main", "settlement entry", "settlement list", "company data", "employee entry",
                              "employee edit", "employee list", "linking", "import", "printer calibration",
                              "first start", "first start refused", "e-mail"})
            QTest::newRow(w) << QString::fromLatin1(w);
    }
    void windows()
    {
        QFETCH(QString, window);
        QStringList faults;
        if (window == QLatin1String("main")) {
            TPrincipalForm w;
            faults = shown(&w);
        } else if (window == QLatin1String("settlement entry")) {
            TLiquidacionCargarForm w;
            faults = shown(&w);
        } else if (window == QLatin1String("settlement list")) {
            TLiquidacionesListadosForm w;
            faults = shown(&w);
        } else if (window == QLatin1String("company data")) {
            TconfiguraEmpresaForm w;
            faults = shown(&w);
        } else if (window == QLatin1String("employee entry")) {
            TCargaEmpleadosForm w;
            faults = shown(&w);
        } else if (window == QLatin1String("employee edit")) {
            TeditarEmpleadosForm w;
            w.Edit1->setText(kLongName);
            w.Edit2->setText(QStringLiteral("20.123.456"));
            w.id->setText(QStringLiteral("1"));
            faults = shown(&w);
        } else if (window == QLatin1String("employee list")) {
            TListarEmpleadosForm w;
            faults = shown(&w);
        } else if (window == QLatin1String("linking")) {
            TvinculaEmpleadosForm w;
            w.liq->setText(QStringLiteral("12"));
            w.Label2->setText(QStringLiteral("1234 de 1234"));
            faults = shown(&w);
        } else if (window == QLatin1String("import")) {
            // A file deep in the clerk's folders, read and previewed: its path, the summary and both tables.
            const QString folder = QDir::current().filePath(
                QStringLiteral("Documentos/Administración/Recursos Humanos/Liquidaciones mensuales de la "
                               "empresa/2026/Diciembre"));
            QVERIFY(QDir().mkpath(folder));
            const QString csv = folder + QStringLiteral("/empleados del establecimiento principal.csv");
            QFile f(csv);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral("Apellidos y nombres;D.N.I.\n%1;30.111.222\nGÓMEZ, ANA;\n;30.111.223\n")
                        .arg(kLongName)
                        .toUtf8());
            f.close();
            TImportarEmpleadosForm w;
            w.eligeArchivo = [csv] { return csv; };
            w.show();
            w.Elegir->click();
            QTRY_VERIFY(!w.archivo->text().isEmpty());
            faults = shown(&w);
        } else if (window == QLatin1String("printer calibration")) {
            TCalibrarImpresoraForm w;
            faults = shown(&w);
        } else if (window == QLatin1String("first start")) {
            qv::app::PrimerInicioForm w;
            faults = shown(&w);
        } else if (window == QLatin1String("first start refused")) {
            // Refused: the reason shows under the fields, a long path among it.
            qv::app::PrimerInicioForm w;
            w.show();
            w.Aviso->setText(QStringLiteral("NO SE PUEDE CREAR LA CARPETA \"%1\"")
                                 .arg(QDir::home().filePath(QStringLiteral(".local/share/Quelvora"))));
            w.Aviso->show();
            faults = shown(&w);
        } else if (window == QLatin1String("e-mail")) {
            TEmailForm w;
            faults = shown(&w);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // The progress of a backup that waits on another clerk's lock, as it shows before giving up.
    void backupProgress()
    {
        sqlite3* otro = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(base).constData(), &otro), SQLITE_OK);
        QCOMPARE(sqlite3_exec(otro, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        QWidget principal;
        principal.resize(400, 300);
        principal.show();
        TCopiaSeguridad copias(&principal);
        copias.esperaMs = 1500; // the note shows after half a second, well before this wait ends
        copias.eligeArchivo = [](bool, const QString&) { return QDir::current().filePath(QStringLiteral("c.db")); };
        QTimer poll;
        QStringList faults;
        bool seen = false;
        checkWhenShown<QProgressDialog>(poll, faults, seen, [](QProgressDialog*) {});
        copias.CopiaSeguridadExecute();
        sqlite3_exec(otro, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(otro);
        QVERIFY(seen);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // Message boxes with a long path (a copy's, the first start's question) and the error report with its details.
    void messageBoxes_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("confirmation") << 0;
        QTest::newRow("question") << 1;
        QTest::newRow("error report") << 2;
    }
    void messageBoxes()
    {
        QFETCH(int, kind);
        const QString path = QDir::home().filePath(
            QStringLiteral(".local/share/Quelvora/copias/antes-de-restaurar-2026-12-14-210000.db"));
        messages.reset(); // the boxes show, as to the clerk
        QTimer poll;
        QStringList faults;
        bool seen = false;
        checkWhenShown<QMessageBox>(poll, faults, seen, [](QMessageBox* b) { b->done(QMessageBox::No); });
        if (kind == 0)
            qv::showConfirmation(
                QStringLiteral("COPIA RESTAURADA. LOS DATOS ANTERIORES QUEDARON GUARDADOS EN %1").arg(path));
        else if (kind == 1)
            qv::askQuestion(
                QStringLiteral("YA HAY UNA BASE DE DATOS DE QUELVORA EN %1 (CONVENIO 3021, EMPLEADOR \"%2\"). "
                               "¿USARLA? SÍ: SE USA TAL COMO ESTÁ Y EL CONVENIO Y EL NOMBRE ESCRITOS NO SE "
                               "TOMAN. NO: SE APARTA (QUEDA COMO %3 EN LA MISMA CARPETA) Y SE CREA UNA NUEVA "
                               "CON LO ESCRITO.")
                    .arg(path, kLongName, QStringLiteral("quelvora-apartada-2026-12-14-210000.db")),
                true);
        else
            qv::showErrorReport(QStringLiteral("NO SE PUEDE ESCRIBIR EL ARCHIVO \"%1\"").arg(path),
                                QStringLiteral("[unixODBC][SQLite]disk I/O error (10)"));
        messages = std::make_unique<qvtest::MessageRecorder>();
        QVERIFY(seen);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // The report preview, as every report opens it.
    void reportPreview()
    {
        QTimer poll;
        QStringList faults;
        bool seen = false;
        checkWhenShown<QPrintPreviewDialog>(poll, faults, seen, [](QPrintPreviewDialog* d) { d->reject(); });
        std::exception_ptr failure;
        try {
            failure = qv::moduloImpresion().vistaPrevia(nullptr, qv::ReportSettings(),
                                                        [](QPagedPaintDevice& target, bool, const QString&, QWidget*) {
                                                            QPainter p(&target);
                                                            p.drawText(QPointF(100, 100), QStringLiteral("Boleta"));
                                                        });
        } catch (const qv::Error& e) {
            QFAIL(qPrintable(e.message()));
        }
        QVERIFY(!failure);
        QVERIFY(seen);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }
};

int main(int argc, char** argv)
{
    qvtest::IsolatedEnvironment environment;
    // One 1024x768 screen at 96 dpi; the scale comes from QT_SCALE_FACTOR, as on a desktop.
    const QString config = environment.home() + QStringLiteral("/screen.json");
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly) ||
        f.write(R"({"screens": [{"name": "pantalla", "x": 0, "y": 0, "width": 1024, "height": 768,
                    "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})") < 0)
        return 2;
    f.close();
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen:configfile=") + QFile::encodeName(config));
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Quelvora"));
    // A desktop with a larger font than Qt's own (the windows were drawn for an 11-pixel one).
    if (const int points = qEnvironmentVariableIntValue("QUELVORA_TEST_FONT_POINTS"); points > 0) {
        QFont letra = QApplication::font();
        letra.setPointSize(points);
        QApplication::setFont(letra);
    }
    qv::installMessageBoxes();
    qv::installReportWindows();
    TestScreenFit tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "test_screen_fit.moc"
