// The log a clerk can send: the user's own file, kept small, a line from every folder, and no password in it.
#include "mail/Correo.h"
#include "platform/Log.h"
#include "tests/mail/ServidorSmtp.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/TestMain.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

using qvtest::escribeSender;
using qvtest::lineasSender;
using qvtest::ServidorSmtp;

namespace {

using Categoria = const QLoggingCategory& (*)();

// Returns an empty array when the file cannot be opened. A check that something is absent passes
// on empty content, so it needs a positive check beside it.
QByteArray contenido(const QString& ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Keeps the permission bits with setuid, setgid and sticky. When stat fails it returns mode_t(-1),
// which equals none of the modes expected here, so a missing file fails the comparison.
mode_t modo(const QString& ruta)
{
    struct stat st
    {};
    return ::stat(QFile::encodeName(ruta).constData(), &st) == 0 ? (st.st_mode & 07777) : mode_t(-1);
}

} // namespace

// A test column's type must be known to Qt's meta-type system. Functions are passed, not the
// categories themselves, because QLoggingCategory cannot be copied.
Q_DECLARE_METATYPE(Categoria)

class TestLog : public QObject
{
    Q_OBJECT

    QString m_ruta;

private slots:
    void initTestCase()
    {
        // The isolated HOME of the test; a state folder of the environment is not the test's to write.
        qunsetenv("XDG_STATE_HOME");
        qv::log::install(QStringLiteral("test_log"));
        m_ruta = qv::log::filePath();
    }

    void fileIsTheUsersAloneAndStartsWithTheProgram()
    {
        // The start line leaves the current file when the log turns over, so this has to run
        // before keptUnderOneMegabyteWithOneOlderFile(). QtTest runs the slots in the order they
        // are declared.
        QCOMPARE(m_ruta, QDir::homePath() + QStringLiteral("/.local/state/Quelvora/quelvora.log"));
        QCOMPARE(modo(m_ruta), mode_t(0600));
        QCOMPARE(modo(QFileInfo(m_ruta).path()), mode_t(0700));
        const QByteArray texto = contenido(m_ruta);
        QVERIFY2(texto.contains("test_log[") && texto.contains("qv.app info: start: test_log " QUELVORA_VERSION_TEST),
                 texto.constData());
    }

    void aLineFromEveryFolder_data()
    {
        QTest::addColumn<Categoria>("categoria");
        QTest::addColumn<QByteArray>("nombre");
        QTest::newRow("app") << &qv::lcApp << QByteArray("qv.app");
        QTest::newRow("database") << &qv::lcDatabase << QByteArray("qv.database");
        QTest::newRow("settlements") << &qv::lcSettlements << QByteArray("qv.settlements");
        QTest::newRow("people") << &qv::lcPeople << QByteArray("qv.people");
        QTest::newRow("mail") << &qv::lcMail << QByteArray("qv.mail");
        QTest::newRow("platform") << &qv::lcPlatform << QByteArray("qv.platform");
        QTest::newRow("setup") << &qv::lcSetup << QByteArray("qv.setup");
    }
    void aLineFromEveryFolder()
    {
        QFETCH(Categoria, categoria);
        QFETCH(QByteArray, nombre);
        qCInfo(categoria) << "informe de" << nombre;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("aviso de ")));
        qCWarning(categoria) << "aviso de" << nombre << "\nsegunda línea";
        const QByteArray texto = contenido(m_ruta);
        // Streaming a QByteArray into the log puts quotes around it: for qv.app the line ends in
        // qv.app info: informe de "qv.app".
        QVERIFY(texto.contains(nombre + " info: informe de \"" + nombre + "\"\n"));
        // Lines of one message stay together, the later ones indented.
        QVERIFY(texto.contains(nombre + " warning: aviso de \"" + nombre + "\" \n    segunda línea\n"));
    }

    // Past 1 MB the file moves to quelvora.log.1; at the next turn that one is replaced, never a third kept.
    void keptUnderOneMegabyteWithOneOlderFile()
    {
        const QByteArray relleno(200, 'r');
        const auto llena = [&](const char* marca) {
            qCInfo(qv::lcApp, "%s", marca);
            // Counts only the 200 bytes of each filler, not what the log writes before it, so more
            // than kMaxBytes reaches the file and it turns during the fill. It must turn once
            // only: a second turn would drop the marker that the checks look for in
            // quelvora.log.1.
            for (qint64 escrito = 0; escrito <= qv::log::kMaxBytes; escrito += relleno.size())
                qCInfo(qv::lcApp, "%s", relleno.constData());
        };
        llena("primera-vuelta");
        qCInfo(qv::lcApp, "tras-la-primera");
        QVERIFY(contenido(m_ruta + QStringLiteral(".1")).contains("primera-vuelta"));
        QVERIFY(contenido(m_ruta).contains("tras-la-primera"));
        QVERIFY(QFileInfo(m_ruta).size() < qv::log::kMaxBytes);
        QCOMPARE(modo(m_ruta), mode_t(0600));

        llena("segunda-vuelta");
        qCInfo(qv::lcApp, "tras-la-segunda");
        const QByteArray viejo = contenido(m_ruta + QStringLiteral(".1"));
        QVERIFY(viejo.contains("segunda-vuelta"));
        QVERIFY(!viejo.contains("primera-vuelta"));
        QVERIFY(!contenido(m_ruta).contains("primera-vuelta"));
        QVERIFY(QFileInfo(viejo.isEmpty() ? QString() : m_ruta + QStringLiteral(".1")).size() <=
                qv::log::kMaxBytes + 512);
        QVERIFY(!QFile::exists(m_ruta + QStringLiteral(".2")));
        // entryList() sorts by name, so the order is fixed, and an extra visible file in the
        // folder would fail the comparison too.
        const QStringList archivos = QDir(QFileInfo(m_ruta).path()).entryList(QDir::Files);
        QCOMPARE(archivos, (QStringList{QStringLiteral("quelvora.log"), QStringLiteral("quelvora.log.1")}));
    }

    // A send that fails is logged with the server's reason, never with the password or the mail's body.
    void aFailedMailLeavesNoPassword_data()
    {
        QTest::addColumn<QString>("clave");
        QTest::addColumn<QString>("destinatario");
        QTest::newRow("login refused") << QStringLiteral("Otra-cl4ve-Equivocada") << QStringLiteral("ana@uno.test");
        // Here the login gets the password the server accepts and the recipient is refused, so a
        // working password is looked for in the log as well as a wrong one.
        QTest::newRow("recipient refused") << ServidorSmtp::kClave << ServidorSmtp::kRechazado;
    }
    void aFailedMailLeavesNoPassword()
    {
        QFETCH(QString, clave);
        QFETCH(QString, destinatario);
        ServidorSmtp servidor(ServidorSmtp::Modo::Plano);
        QVERIFY2(servidor.listo(), qPrintable(servidor.error()));
        escribeSender(lineasSender(servidor.port(), {destinatario}, QStringLiteral("SI"), clave));
        // The log holds lines of earlier tests, so only what follows these bytes is examined. This
        // relies on the file not turning over during the send.
        const QByteArray antes = contenido(m_ruta);
        const QString cuerpo = QStringLiteral("MONTO DEPOSITADO 123456,78 PÉREZ");
        qvtest::MessageRecorder mensajes;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^mail not sent:")));
        QCOMPARE(qv::mail::EnviaCorreo(QStringLiteral("Boleta"), {cuerpo}), qv::mail::ResultadoEnvio::Fallido);

        const QByteArray nuevo = contenido(m_ruta).mid(antes.size());
        QVERIFY2(nuevo.contains("qv.mail warning: mail not sent:"), nuevo.constData());
        const QByteArray usuario = ServidorSmtp::kUsuario.toUtf8();
        const QByteArray secreto = clave.toUtf8();
        // The password is looked for as plain text, in base64, and in the form SMTP's PLAIN login
        // uses: NUL, user, NUL, password, encoded together. The last needs its own entry because
        // base64 works on groups of three bytes, so the password's encoding changes with what
        // stands before it.
        for (const QByteArray& prohibido :
             {secreto, secreto.toBase64(), QByteArray('\0' + usuario + '\0' + secreto).toBase64(), cuerpo.toUtf8()})
            QVERIFY2(!nuevo.contains(prohibido), nuevo.constData());
    }
};

QV_TEST_MAIN(TestLog)
#include "test_log.moc"
