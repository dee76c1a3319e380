/*
 * Sets up the embedded SQLite data source on a first start. ofrecePrimerInicio shows the form,
 * whose Crear button runs crear; that first settles what happens to a database file already in the
 * data folder, then calls creaBaseIncorporada to write 01.reg, import it and prepare the tables.
 * An error on that path takes the data source back out and leaves the form open, so the dialog is
 * accepted only after the whole creation went through. preparaCarpetaDeDatos, which
 * creaBaseIncorporada runs last and which also works on its own, restricts file permissions and
 * fills in missing report and mail files.
 */
#include "app/PrimerInicio.h"

#include "database/CopiaSeguridad.h"
#include "database/DataSource.h"
#include "database/Schema.h"
#include "platform/Errors.h"
#include "platform/ImageList.h"
#include "platform/Medidas.h"
#include "platform/Messages.h"
#include "platform/RegImport.h"
#include "platform/Ubicaciones.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <odbcinst.h>

namespace qv::app {
namespace {

const QString kEjemploCorreo = QStringLiteral("sender.tma.example");
constexpr QFileDevice::Permissions kSoloDelUsuario = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString textoReg(const QString& texto)
{
    // Backslashes are doubled first; the other way round, the backslash added before a quote would
    // be doubled as well. a\b"c becomes a\\b\"c.
    QString t = texto;
    return t.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
}

void copiaSiFalta(const QString& origen, const QString& destino, QFileDevice::Permissions permisos = {})
{
    // An existing destination is left alone, which keeps the user's edits, and a file the
    // installation lacks is passed over in silence.
    if (QFile::exists(destino) || !QFile::exists(origen))
        return;
    if (!QFile::copy(origen, destino))
        throw IoError(QStringLiteral("NO SE PUEDE CREAR EL ARCHIVO \"%1\"").arg(destino));
    // A copy keeps the installed file's read-only mode; the user edits these, and nobody else reads them.
    QFile::setPermissions(destino, permisos ? permisos : kSoloDelUsuario);
}

// A data folder made before files were kept private: the folder, the copies folder and what they hold.
void hazPrivada(const QString& carpeta)
{
    if (!QFileInfo(carpeta).isDir())
        return;
    QFile::setPermissions(carpeta, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Links are left out because setting permissions on one changes its target. Subfolders are not
    // entered, so each folder needs its own call.
    for (const QFileInfo& f : QDir(carpeta).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks))
        QFile::setPermissions(f.filePath(), kSoloDelUsuario);
}

} // namespace

bool existeOrigenDeDatos(const QString& nombre)
{
    const QByteArray seccion = nombre.toUtf8();
    char claves[4096] = {};
    SQLSetConfigMode(ODBC_BOTH_DSN);
    // With no key asked for, the names of the section's keys come back; none when the section is missing.
    const int n = SQLGetPrivateProfileString(seccion.constData(), nullptr, "", claves, sizeof claves, "odbc.ini");
    // The names come back separated by null characters, so a filled first byte is enough; a list
    // cut off at the buffer's end gives the same answer.
    return n > 0 && claves[0] != '\0';
}

void preparaCarpetaDeDatos()
{
    // Done before the returns below, so existing folders are made private even when there is
    // nothing to copy.
    hazPrivada(carpetaDeDatos());
    hazPrivada(carpetaCopias());
    const QString instalada = carpetaInstalada();
    if (instalada.isEmpty())
        return; // from a source tree scripts/run does this
    const QString datos = carpetaDeDatos();
    if (!QDir().mkpath(datos))
        return; // the files are then taken from the installation
    try {
        for (const QString& nombre :
             {QStringLiteral("boleta.rav"), QStringLiteral("Empleados.rav"), QStringLiteral("Historial.rav")})
            copiaSiFalta(instalada + QLatin1Char('/') + nombre, datos + QLatin1Char('/') + nombre);
        // It will hold the mail password.
        copiaSiFalta(instalada + QLatin1Char('/') + kEjemploCorreo, datos + QStringLiteral("/sender.tma"));
    } catch (const Error&) {
        // A missing copy is reported where the file is needed.
    }
}

void creaBaseIncorporada(const QString& convenio, const QString& empresa)
{
    const QString datos = carpetaDeDatos();
    if (!QDir().mkpath(datos))
        throw IoError(QStringLiteral("NO SE PUEDE CREAR LA CARPETA \"%1\"").arg(datos));
    const QString reg = datos + QStringLiteral("/01.reg");
    // QSaveFile writes to a temporary file and replaces 01.reg only on commit. A failed write
    // makes commit fail, which is why the result of write itself is not looked at.
    QSaveFile archivo(reg);
    if (!archivo.open(QIODevice::WriteOnly))
        throw IoError(QStringLiteral("NO SE PUEDE CREAR EL ARCHIVO \"%1\"").arg(reg));
    archivo.write(QStringLiteral("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\ODBC\\ODBC.INI\\quelvora]\n"
                                 "\"Driver\"=\"SQLite3\"\n\"Database\"=\"%1\"\n\"Timeout\"=\"5000\"\n\n"
                                 "[HKEY_CURRENT_USER\\Software\\ODBC\\ODBC.INI\\ODBC Data Sources]\n"
                                 "\"quelvora\"=\"SQLite3\"\n")
                      .arg(textoReg(datos + QStringLiteral("/quelvora.db")))
                      .toUtf8());
    if (!archivo.commit())
        throw IoError(QStringLiteral("NO SE PUEDE ESCRIBIR EL ARCHIVO \"%1\"").arg(reg));

    importRegFile(reg);
    // The import has to come first: the source is closed and asked for again so that the tables go
    // into the one just registered.
    db::closeDataSource();
    db::prepareDatabase(db::dataSource(), convenio, false, empresa);
    // Runs after the database is prepared so that the new file also gets owner-only permissions.
    preparaCarpetaDeDatos();
}

PrimerInicioForm::PrimerInicioForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PrimerInicioForm"));
    setWindowTitle(QStringLiteral("Quelvora - Primer inicio"));
    setWindowIcon(applicationIcon());

    QString base = carpetaDeDatos() + QStringLiteral("/quelvora.db");
    // The slash in the test keeps a home of /home/ana from matching /home/anabel.
    if (base.startsWith(QDir::homePath() + QLatin1Char('/')))
        base = QLatin1Char('~') + base.mid(QDir::homePath().size());
    auto* explicacion = new QLabel(QStringLiteral("Todavía no existe el origen de datos \"quelvora\".\n"
                                                  "Se creará la base de datos incorporada en\n%1.")
                                       .arg(QDir::toNativeSeparators(base)),
                                   this);
    Convenio = new QLineEdit(this);
    Convenio->setObjectName(QStringLiteral("Convenio"));
    Convenio->setMaxLength(50);
    // The pattern accepts fewer than four digits, even none, so the minimum is kept by the button
    // and again in crear.
    Convenio->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,50}")), Convenio));
    Empresa = new QLineEdit(this);
    Empresa->setObjectName(QStringLiteral("Empresa"));
    Empresa->setMaxLength(200);
    Aviso = new QLabel(this);
    Aviso->setObjectName(QStringLiteral("Aviso"));
    Aviso->setWordWrap(true);
    Aviso->setStyleSheet(QStringLiteral("color: #b00000"));
    Aviso->hide();
    Crear = new QPushButton(QStringLiteral("Crear"), this);
    Crear->setObjectName(QStringLiteral("Crear"));
    Crear->setDefault(true);
    Crear->setEnabled(false);
    Cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    Cancelar->setObjectName(QStringLiteral("Cancelar"));

    auto* campos = new QFormLayout;
    campos->addRow(QStringLiteral("Código de convenio (4 a 50 dígitos):"), Convenio);
    campos->addRow(QStringLiteral("Nombre del empleador (opcional):"), Empresa);
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(Crear);
    botones->addWidget(Cancelar);
    auto* todo = new QVBoxLayout(this);
    todo->addWidget(explicacion);
    todo->addLayout(campos);
    todo->addWidget(Aviso);
    todo->addLayout(botones);
    // As large as its contents, at least as wide as drawn in the font it has; it grows when the reason of a refusal
    // shows under the fields, so nothing in it is cut.
    todo->addStrut(qv::aLaLetra(this, 400));
    todo->setSizeConstraint(QLayout::SetFixedSize);

    connect(Convenio, &QLineEdit::textChanged, this,
            [this](const QString& texto) { Crear->setEnabled(texto.size() >= 4); });
    connect(Crear, &QPushButton::clicked, this, &PrimerInicioForm::crear);
    connect(Cancelar, &QPushButton::clicked, this, &QDialog::reject);
}

void PrimerInicioForm::crear()
{
    // setText bypasses the validator, so abcd would enable Crear by its length alone; the first
    // test turns it away. Three digits pass that test and fail the second.
    if (!Convenio->hasAcceptableInput() || Convenio->text().size() < 4)
        return;
    try {
        if (!decideSobreBaseExistente())
            return;
        creaBaseIncorporada(Convenio->text(), Empresa->text());
    } catch (const Error& e) {
        // The window stays open to try again or cancel; nothing half-made is kept as the data source.
        removeUserDataSource(QStringLiteral("quelvora"));
        // Only the registration is undone. A database file already written stays, and the next
        // Crear asks what to do with it.
        db::closeDataSource();
        Aviso->setText(e.message());
        Aviso->show();
        return;
    }
    accept();
}

bool PrimerInicioForm::decideSobreBaseExistente()
{
    const QString base = carpetaDeDatos() + QStringLiteral("/quelvora.db");
    if (!QFileInfo(base).isFile())
        return true;
    // A database left from an earlier installation: the clerk decides, and is told what becomes of what was typed.
    const QDateTime ahora = QDateTime::currentDateTime();
    // The same moment gives the name shown in the question and goes to apartaBase below, so the
    // clerk is told the name the file will get.
    const QString apartada = db::copia::nombreApartado(ahora);
    qv::Empresa existente;
    bool esNuestra = true;
    bool conEmpleador = false;
    try {
        // There are three outcomes: true means an employer was read, false a database without one,
        // and an error is taken as a file that is not ours.
        conEmpleador = db::copia::leeEmpresaDeArchivo(base, &existente);
    } catch (const Error&) {
        esNuestra = false;
    }
    if (!esNuestra) {
        // Only a No to this question gives up the creation; in the other branch both answers lead
        // on to it.
        if (!askQuestion(QStringLiteral("YA HAY UN ARCHIVO %1 QUE NO ES UNA BASE DE DATOS DE QUELVORA. ¿APARTARLO "
                                        "(QUEDA COMO %2 EN LA MISMA CARPETA) Y CREAR UNA BASE NUEVA CON EL CONVENIO "
                                        "ESCRITO?")
                             .arg(base, apartada),
                         true))
            return false;
    } else {
        const QString quien =
            conEmpleador ? QStringLiteral("CONVENIO %1, EMPLEADOR \"%2\"")
                               .arg(existente.convenio, existente.RazonSocial.isEmpty() ? QStringLiteral("SIN NOMBRE")
                                                                                        : existente.RazonSocial)
                         : QStringLiteral("SIN DATOS DEL EMPLEADOR");
        if (askQuestion(QStringLiteral("YA HAY UNA BASE DE DATOS DE QUELVORA EN %1 (%2). ¿USARLA? SÍ: SE USA TAL COMO "
                                       "ESTÁ Y EL CONVENIO Y EL NOMBRE ESCRITOS NO SE TOMAN. NO: SE APARTA (QUEDA COMO "
                                       "%3 EN LA MISMA CARPETA) Y SE CREA UNA NUEVA CON LO ESCRITO.")
                            .arg(base, quien, apartada),
                        true))
            return true;
    }
    // Closed before the file is set aside, so that no open connection goes on using it.
    db::closeDataSource();
    db::copia::apartaBase(base, ahora);
    return true;
}

bool ofrecePrimerInicio()
{
    PrimerInicioForm ventana;
    if (qEnvironmentVariableIsSet("QUELVORA_TEST_PRIMER_INICIO")) {
        // 1234|PRUEBA fills both fields; without the bar there is no second part and value gives
        // an empty name.
        const QStringList partes = qEnvironmentVariable("QUELVORA_TEST_PRIMER_INICIO").split(QLatin1Char('|'));
        // The zero timer fires only once exec runs the event loop, when the window is already up.
        QTimer::singleShot(0, &ventana, [&ventana, partes] {
            std::fprintf(stderr, "window [%s] shown\n", qPrintable(ventana.windowTitle()));
            if (partes.value(0) == QLatin1String("cancelar")) {
                ventana.Cancelar->click();
                return;
            }
            ventana.Convenio->setText(partes.value(0));
            ventana.Empresa->setText(partes.value(1));
            ventana.Crear->click();
            // click runs crear to its end, so a window still visible was refused; pressing
            // Cancelar lets exec return.
            if (ventana.isVisible()) {
                std::fprintf(stderr, "window [%s] refused: %s\n", qPrintable(ventana.windowTitle()),
                             qPrintable(ventana.Aviso->text()));
                ventana.Cancelar->click();
            }
        });
    }
    return ventana.exec() == QDialog::Accepted;
}

void cierraAlAbrirseParaPruebas(QWidget* principal)
{
    if (!qEnvironmentVariableIsSet("QUELVORA_TEST_CLOSE"))
        return;
    // With principal as the context, the call is dropped if the window is destroyed first.
    QTimer::singleShot(0, principal, [principal] {
        std::fprintf(stderr, "window [%s] shown\n", qPrintable(principal->windowTitle()));
        principal->close();
    });
}

} // namespace qv::app
