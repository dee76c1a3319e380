// The program without its mail module (run with no library path that leads to it): a send fails as a server out
// of reach does, naming the missing file, and what needs no message still works.
#include "mail/Correo.h"
#include "platform/Errors.h"
#include "tests/mail/ServidorSmtp.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/TestMain.h"

#include <memory>

using qv::mail::EnviaCorreo;
using qv::mail::ResultadoEnvio;
using qvtest::escribeSender;
using qvtest::lineasSender;
using qvtest::ServidorSmtp;

class TestCorreoSinModulo : public QObject
{
    Q_OBJECT
    std::unique_ptr<ServidorSmtp> servidor;

private slots:
    void initTestCase()
    {
        servidor = std::make_unique<ServidorSmtp>(ServidorSmtp::Modo::Plano);
        QVERIFY2(servidor->listo(), qPrintable(servidor->error()));
    }
    void cleanupTestCase() { servidor.reset(); }

    void envioFallaNombrandoElModulo()
    {
        escribeSender(lineasSender(servidor->port(), {QStringLiteral("ana@uno.test")}));
        // Twice: a failed load is not remembered as a loaded module.
        for (int vez = 0; vez < 2; ++vez) {
            qvtest::MessageRecorder rec;
            try {
                EnviaCorreo(QStringLiteral("a"), {QStringLiteral("b")});
                QFAIL("a send without the mail module must fail");
            } catch (const qv::MailError& e) {
                QVERIFY2(e.message().contains(QStringLiteral("quelvora-correo.so")), qPrintable(e.message()));
                QVERIFY2(e.message().startsWith(QStringLiteral("No se encuentra el módulo de correo")),
                         qPrintable(e.message()));
            }
            QVERIFY(rec.records.isEmpty());
        }
        QVERIFY(servidor->mensajes().isEmpty());
    }

    void sinEnvioNoHaceFaltaElModulo()
    {
        qvtest::MessageRecorder rec;
        escribeSender(lineasSender(servidor->port(), {QStringLiteral("ana@uno.test")}, QStringLiteral("NO")));
        QCOMPARE(EnviaCorreo(QStringLiteral("a"), {QStringLiteral("b")}), ResultadoEnvio::Deshabilitado);
        QFile::remove(QStringLiteral("sender.tma"));
        QCOMPARE(EnviaCorreo(QStringLiteral("a"), {QStringLiteral("b")}), ResultadoEnvio::SinArchivo);
        QCOMPARE(rec.texts(), QStringList{QStringLiteral("NO SE ENCUENTRA ARCHIVO DE CONFIGURACION")});
    }
};

QV_TEST_MAIN(TestCorreoSinModulo)
#include "test_correo_sin_modulo.moc"
