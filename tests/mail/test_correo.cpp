/*
 * Checks the sending of a mail whose settings are read from sender.tma in the working folder. A
 * typical test writes that file with lineasSender and escribeSender, calls EnviaCorreo and then
 * compares the result or exception, the boxes held by MessageRecorder and the messages the
 * loopback server stored. The plain and the STARTTLS server start once and are shared, so init()
 * empties them, deletes sender.tma and puts certificate and time-outs back before a test runs.
 * Failures come in two kinds: without a usable connection an exception reaches the caller and no
 * box appears, while a refusal later in the session gives Fallido and one box.
 */
#include "mail/Correo.h"
#include "platform/Errors.h"
#include "tests/mail/ServidorSmtp.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/TestMain.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTcpServer>
#include <algorithm>
#include <memory>

using qv::mail::EnviaCorreo;
using qv::mail::ResultadoEnvio;
using qvtest::escribeSender;
using qvtest::lineasSender;
using qvtest::ServidorMudo;
using qvtest::ServidorSmtp;

namespace {

// A value that is not an array gives an empty list, and an element that is not a string gives an
// empty string, so a missing field fails the comparison instead of crashing.
QStringList comoLista(const QJsonValue& v)
{
    QStringList out;
    for (const QJsonValue& x : v.toArray())
        out << x.toString();
    return out;
}

// The lines are chosen for what a mail transfer can damage: letters outside ASCII, leading spaces,
// an empty line in the middle and at the end, and a line that starts with a dot, which SMTP
// doubles on the way and the receiver must undo.
const QStringList kCuerpo{QStringLiteral("          EMPLEADOR: Construcciones Ñandú S.A."), QString(),
                          QStringLiteral("          CHEQUE GIRO Nº:  CARGO DE LA CASA;   MONTO: 0"),
                          QStringLiteral(".punto al comienzo"), QString()};

// Everything logged while it lives, to check that the password never shows up there.
class RegistroDeLog
{
public:
    // The handler found here is kept in one static slot, so two of these must not be alive
    // together: the second would save anota as the previous handler, and the original would not
    // come back.
    RegistroDeLog() { s_previo = qInstallMessageHandler(&RegistroDeLog::anota); }
    ~RegistroDeLog() { qInstallMessageHandler(s_previo); }
    // Static because a Qt message handler is a plain function without an object. The list is not
    // emptied between instances, so a later check also covers what earlier ones gathered.
    static inline QStringList s_textos;

private:
    // Stores the text and does not pass it on, so these messages do not reach the usual log output
    // while the object lives.
    static void anota(QtMsgType, const QMessageLogContext&, const QString& texto) { s_textos << texto; }
    static inline QtMessageHandler s_previo = nullptr;
};

} // namespace

class TestCorreo : public QObject
{
    Q_OBJECT
    std::unique_ptr<ServidorSmtp> plano;
    // Its certificate is made anew when the server starts, so a client trusts it only after
    // certificado() was handed to setCertificadosConfiablesParaPruebas.
    std::unique_ptr<ServidorSmtp> tls;

private slots:
    // Runs once, before the data functions that already ask plano for its port. If a check fails
    // here QtTest runs none of the tests, and the message shows the line the server script printed
    // instead of READY.
    void initTestCase()
    {
        plano = std::make_unique<ServidorSmtp>(ServidorSmtp::Modo::Plano);
        tls = std::make_unique<ServidorSmtp>(ServidorSmtp::Modo::StartTls);
        QVERIFY2(plano->listo(), qPrintable(plano->error()));
        QVERIFY2(tls->listo(), qPrintable(tls->error()));
    }
    // Destroying a server closes its script's standard input and waits for the process, so none is
    // left running after the tests.
    void cleanupTestCase()
    {
        plano.reset();
        tls.reset();
    }
    // QtTest calls this before each data row as well as before each plain test, so message counts
    // start from zero for every row.
    void init()
    {
        plano->clear();
        tls->clear();
        // sinArchivo depends on this: a file left by an earlier test would be read and the
        // missing-file refusal would not appear.
        QFile::remove(QStringLiteral("sender.tma"));
        // Both settings outlive the test that changed them. A certificate still trusted from
        // starttlsConCertificadoConfiable would let the send in certificadoNoConfiableDichoAsi go
        // through.
        qv::mail::setCertificadosConfiablesParaPruebas(QString());
        qv::mail::setPlazosParaPruebas({});
    }

    // Follows one message from end to end: first the box the user sees, then the fields the server
    // decoded, and last the raw data as it travelled.
    void mensajeCompleto()
    {
        qvtest::MessageRecorder rec;
        RegistroDeLog log;
        escribeSender(lineasSender(plano->port(), {QStringLiteral("ana@uno.test")}));
        const QString asunto = QStringLiteral("Construcciones Ñandú S.A. Periodo: 2024-03");
        QCOMPARE(EnviaCorreo(asunto, kCuerpo), ResultadoEnvio::Enviado);

        QCOMPARE(rec.records.size(), 1);
        QCOMPARE(rec.records[0].kind, qv::MessageKind::Confirmation);
        QCOMPARE(rec.records[0].text, QStringLiteral("Informacion enviada correctamente"));
        const auto msgs = plano->mensajes();
        QCOMPARE(msgs.size(), 1);
        const QJsonObject m = msgs[0];
        QCOMPARE(m["subject"].toString(), asunto);
        // Each body line arrives closed by a line break, the last one too, so splitting the five
        // lines of kCuerpo gives six pieces, the sixth empty.
        QCOMPARE(m["body"].toString().split(QLatin1Char('\n')), kCuerpo + QStringList{QString()});
        // The envelope carries the bare address, while From and Reply-To keep the display name as
        // written in the settings.
        QCOMPARE(m["mail_from"].toString(), QStringLiteral("boletas@empresa.test"));
        QCOMPARE(m["from"].toString(), QStringLiteral("Empresa Ejemplo <boletas@empresa.test>"));
        QCOMPARE(m["reply_to"].toString(), QStringLiteral("Empresa Ejemplo <boletas@empresa.test>"));
        QCOMPARE(comoLista(m["rcpt_tos"]), QStringList{QStringLiteral("ana@uno.test")});
        QCOMPARE(m["content_type"].toString(), QStringLiteral("text/plain"));
        QCOMPARE(m["charset"].toString(), QStringLiteral("utf-8"));
        QVERIFY(!m["multipart"].toBool()); // line 15 names a file: nothing is attached
        // "None" is how Python writes an absent value as text, so a message without a Date header
        // must not pass as one that has it.
        QVERIFY(!m["date"].toString().isEmpty() && m["date"].toString() != QStringLiteral("None"));
        // The domain of the identifier is that of the sender's address.
        QVERIFY(m["message_id"].toString().contains(QStringLiteral("@empresa.test>")));
        QCOMPARE(m["login"].toString(), ServidorSmtp::kUsuario);
        QVERIFY(!m["tls"].toBool());
        // Headers travel RFC 2047 encoded, never as raw UTF-8.
        const QString crudo = m["data"].toString();
        // The first empty line ends the header. The ASCII check below must stop there, because it
        // is a rule for headers and says nothing about the body.
        const QString cabecera = crudo.left(crudo.indexOf(QStringLiteral("\r\n\r\n")));
        QVERIFY(cabecera.contains(QStringLiteral("=?UTF-8?")));
        QVERIFY(std::all_of(cabecera.cbegin(), cabecera.cend(), [](QChar ch) { return ch.unicode() < 128; }));
        QVERIFY(!crudo.contains(ServidorSmtp::kClave));
        QVERIFY(!log.s_textos.join('\n').contains(ServidorSmtp::kClave));
    }

    // The switch ignores case but nothing else: a space on either side or an accented í makes it
    // count as off.
    void interruptor_data()
    {
        QTest::addColumn<QString>("linea3");
        QTest::addColumn<bool>("envia");
        QTest::newRow("SI") << "SI" << true;
        QTest::newRow("si") << "si" << true;
        QTest::newRow("Si") << "Si" << true;
        QTest::newRow("sI") << "sI" << true;
        QTest::newRow("trailing space") << "SI " << false;
        QTest::newRow("leading space") << " SI" << false;
        QTest::newRow("accented") << "sí" << false;
        QTest::newRow("NO") << "NO" << false;
        QTest::newRow("empty") << "" << false;
    }
    void interruptor()
    {
        QFETCH(QString, linea3);
        QFETCH(bool, envia);
        qvtest::MessageRecorder rec;
        // linea3 lands at index 2 of the list, the third line of the file.
        QStringList lineas = lineasSender(plano->port(), {QStringLiteral("ana@uno.test")}, linea3);
        if (!envia)
            lineas[6] = QStringLiteral("x"); // switched off, the port line is never converted
        escribeSender(lineas);
        QCOMPARE(EnviaCorreo(QStringLiteral("a"), {QStringLiteral("b")}),
                 envia ? ResultadoEnvio::Enviado : ResultadoEnvio::Deshabilitado);
        QCOMPARE(plano->mensajes().size(), envia ? 1 : 0);
        // Switched off is silent: neither a message nor a box.
        QCOMPARE(rec.records.size(), envia ? 1 : 0);
    }

    // The lines from 17 on are read as one address list, so the comma may stand at the end of a
    // line or at the start of the next, and a comma inside quotes belongs to the name.
    void destinatarios_data()
    {
        QTest::addColumn<QStringList>("lineas");
        QTest::addColumn<QStringList>("recibidos");
        QTest::newRow("comma ends the first line")
            << QStringList{"ana@uno.test,", "beto@dos.test"} << QStringList{"ana@uno.test", "beto@dos.test"};
        QTest::newRow("comma starts the second line")
            << QStringList{"ana@uno.test", ", beto@dos.test"} << QStringList{"ana@uno.test", "beto@dos.test"};
        QTest::newRow("quoted name with a comma")
            << QStringList{"\"Pérez, Ana\" <ana@uno.test>"} << QStringList{"ana@uno.test"};
        QTest::newRow("quoted name over two lines")
            << QStringList{"\"Pérez, Ana\" <ana@uno.test>,", "Beto <beto@dos.test>"}
            << QStringList{"ana@uno.test", "beto@dos.test"};
    }
    void destinatarios()
    {
        QFETCH(QStringList, lineas);
        QFETCH(QStringList, recibidos);
        qvtest::MessageRecorder rec;
        escribeSender(lineasSender(plano->port(), lineas));
        QCOMPARE(EnviaCorreo(QStringLiteral("a"), {QStringLiteral("b")}), ResultadoEnvio::Enviado);
        const auto msgs = plano->mensajes();
        QCOMPARE(msgs.size(), 1);
        QCOMPARE(comoLista(msgs[0]["rcpt_tos"]), recibidos);
        // Counts addresses in the To header by their "@", which works because no display name in
        // the rows contains one: "Pérez, Ana" with one address must give 1, not 2.
        QCOMPARE(msgs[0]["to"].toString().count(QLatin1Char('@')), recibidos.size());
    }

    // Builds the message without sending it, so no server is involved and port 25 only has to be a
    // valid number.
    void lineasSinComaSeJuntan()
    {
        // Without the comma the two lines make one address: nobody of the two receives the message.
        const auto m =
            qv::mail::ArmaMensaje(qv::mail::LeeDatosCorreo(lineasSender(
                                      25, {QStringLiteral("ana@uno.test"), QStringLiteral("beto@dos.test")})),
                                  QStringLiteral("a"), {});
        QCOMPARE(m.destinos.size(), 1);
        QVERIFY(m.destinos[0] != "ana@uno.test" && m.destinos[0] != "beto@dos.test");
        // How the two lines are merged is left open: it is enough that the single address still
        // contains one of them.
        QVERIFY(m.destinos[0].contains("ana@uno.test") || m.destinos[0].contains("beto@dos.test"));
    }

    // Relies on init() having deleted sender.tma. A missing file is told to the user in a refusal
    // box and returned as a result, not thrown.
    void sinArchivo()
    {
        qvtest::MessageRecorder rec;
        QCOMPARE(EnviaCorreo(QStringLiteral("a"), {}), ResultadoEnvio::SinArchivo);
        QCOMPARE(rec.records.size(), 1);
        QCOMPARE(rec.records[0].kind, qv::MessageKind::Refusal);
        QCOMPARE(rec.records[0].text, QStringLiteral("NO SE ENCUENTRA ARCHIVO DE CONFIGURACION"));
    }

    void puertoNoEntero_data()
    {
        QTest::addColumn<QStringList>("lineas");
        QStringList completo = lineasSender(plano->port(), {QStringLiteral("ana@uno.test")});
        // Keeps indexes 0 to 5, so the file stops at the "Puerto:" label and there is no index 6
        // to convert.
        QTest::newRow("file ends before the port") << completo.mid(0, 6);
        // replaceInStrings changes the list it is called on, so each row works on its own copy of
        // completo.
        QTest::newRow("empty port") << QStringList(completo).replaceInStrings(QString::number(plano->port()), "");
        QTest::newRow("letters") << QStringList(completo).replaceInStrings(QString::number(plano->port()), "25a");
        // Spaces are not treated alike on both sides: "25 " is refused here, while
        // conversionDelPuerto accepts "  25".
        QTest::newRow("trailing space") << QStringList(completo).replaceInStrings(QString::number(plano->port()),
                                                                                  "25 ");
        // Eleven digits go beyond the 2147483647 that a 32-bit int can hold.
        QTest::newRow("too large") << QStringList(completo).replaceInStrings(QString::number(plano->port()),
                                                                             "99999999999");
    }
    // A bad port is not a failed send: the exception leaves EnviaCorreo with no box shown, so
    // telling the user is up to the caller.
    void puertoNoEntero()
    {
        QFETCH(QStringList, lineas);
        qvtest::MessageRecorder rec;
        escribeSender(lineas);
        QVERIFY_THROWS_EXCEPTION(qv::ConversionError, EnviaCorreo(QStringLiteral("a"), {QStringLiteral("b")}));
        QVERIFY(rec.records.isEmpty());
        QVERIFY(plano->mensajes().isEmpty());
    }

    void conversionDelPuerto_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("valor");
        QTest::newRow("plain") << "587" << 587;
        QTest::newRow("leading spaces") << "  25" << 25;
        QTest::newRow("plus sign") << "+25" << 25;
        // The conversion only turns text into a number. It does not check that the number is a
        // possible port, so -1 comes back as it is.
        QTest::newRow("minus sign") << "-1" << -1;
    }
    void conversionDelPuerto()
    {
        QFETCH(QString, texto);
        QFETCH(int, valor);
        QCOMPARE(qv::mail::ConvierteEntero(texto), valor);
    }

    void servidorSinEscuchar()
    {
        // Listening without a port number makes the system pick a free one. Closing the socket
        // leaves a port where nobody answers, so the connection is refused at once instead of
        // running into a time-out.
        QTcpServer libre;
        QVERIFY(libre.listen(QHostAddress::LocalHost));
        const int puerto = libre.serverPort();
        libre.close();
        qvtest::MessageRecorder rec;
        escribeSender(lineasSender(puerto, {QStringLiteral("ana@uno.test")}));
        try {
            EnviaCorreo(QStringLiteral("a"), {QStringLiteral("b")});
            QFAIL("the connect failure must reach the caller");
        } catch (const qv::MailError& e) {
            QVERIFY2(e.message().contains(QString::number(puerto)), qPrintable(e.message()));
        }
        QVERIFY(rec.records.isEmpty());
    }

    // segundos is the limit expected to fire, and must match the values the test passes to
    // setPlazosParaPruebas: 2 for the connection and 3 for the lack of progress.
    void servidorQueNoResponde_data()
    {
        QTest::addColumn<ServidorMudo::Modo>("modo");
        QTest::addColumn<int>("segundos");
        QTest::addColumn<bool>("alLlamador");
        // No greeting: the connect time-out, and the error goes to the caller like any server out of reach.
        QTest::newRow("silent from the start") << ServidorMudo::Modo::Silencio << 2 << true;
        // No reply to the message: a failed send, once no reply came for the no-progress time.
        QTest::newRow("silent after the data") << ServidorMudo::Modo::TrasDatos << 3 << false;
    }
    void servidorQueNoResponde()
    {
        QFETCH(ServidorMudo::Modo, modo);
        QFETCH(int, segundos);
        QFETCH(bool, alLlamador);
        ServidorMudo mudo(modo);
        QVERIFY2(mudo.listo(), qPrintable(mudo.error()));
        // The three limits differ so that the number in the error text tells which one fired. They
        // are set after init(), which would otherwise put them back.
        qv::mail::setPlazosParaPruebas({2, 4, 3});
        qvtest::MessageRecorder rec;
        escribeSender(lineasSender(mudo.port(), {QStringLiteral("ana@uno.test")}));
        const QString texto = QStringLiteral("EL SERVIDOR DE CORREO NO RESPONDIÓ EN %1 SEGUNDOS").arg(segundos);

        QElapsedTimer reloj;
        reloj.start();
        if (alLlamador) {
            try {
                EnviaCorreo(QStringLiteral("a"), {QStringLiteral("b")});
                QFAIL("the connect time-out must reach the caller");
            } catch (const qv::MailError& e) {
                QCOMPARE(e.message(), texto);
            }
            QVERIFY(rec.records.isEmpty());
        } else {
            // Here the connection and the login already worked, so the same time-out text comes in
            // a box behind the general failure prefix, and nothing is thrown.
            QCOMPARE(EnviaCorreo(QStringLiteral("a"), {QStringLiteral("b")}), ResultadoEnvio::Fallido);
            QCOMPARE(rec.texts(), QStringList{QStringLiteral("Fallo al enviar la información: ") + texto});
            QCOMPARE(rec.records[0].kind, qv::MessageKind::Plain);
        }
        const qint64 ms = reloj.elapsed();
        // Allows 100 ms less and 1500 ms more than the limit, so for 3 seconds anything from 2900
        // up to 4500 ms passes. This proves the wait really lasted; which limit fired is told by
        // the text.
        QVERIFY2(ms >= segundos * 1000 - 100 && ms < segundos * 1000 + 1500, qPrintable(QString::number(ms)));
    }

    void falloAlEnviar_data()
    {
        QTest::addColumn<QString>("clave");
        QTest::addColumn<QStringList>("destinatarios");
        QTest::addColumn<QString>("razon");
        QTest::newRow("wrong password") << "otra-clave" << QStringList{"ana@uno.test"} << "535 5.7.8";
        QTest::newRow("refused recipient")
            << ServidorSmtp::kClave << QStringList{"ana@uno.test,", ServidorSmtp::kRechazado}
            << "550 5.1.1 Destinatario desconocido";
    }
    void falloAlEnviar()
    {
        QFETCH(QString, clave);
        QFETCH(QStringList, destinatarios);
        QFETCH(QString, razon);
        qvtest::MessageRecorder rec;
        RegistroDeLog log;
        // The server knows only kClave, so any other clave in the file makes the login fail.
        escribeSender(lineasSender(plano->port(), destinatarios, QStringLiteral("SI"), clave));
        QCOMPARE(EnviaCorreo(QStringLiteral("a"), {QStringLiteral("b")}), ResultadoEnvio::Fallido);
        QCOMPARE(rec.records.size(), 1); // no success box after the failure
        QCOMPARE(rec.records[0].kind, qv::MessageKind::Plain);
        QVERIFY2(rec.records[0].text.startsWith(QStringLiteral("Fallo al enviar la información: ")),
                 qPrintable(rec.records[0].text));
        QVERIFY2(rec.records[0].text.contains(razon), qPrintable(rec.records[0].text));
        // The box quotes the server's reply, so it is checked as well as the log for the password
        // that was tried.
        QVERIFY(!rec.records[0].text.contains(clave));
        QVERIFY(!log.s_textos.join('\n').contains(clave));
        QVERIFY(plano->mensajes().isEmpty());
    }

    // Each failure says in the clerk's words what failed and where to look in sender.tma; the library's own words
    // go under the details.
    void causasDelFallo_data()
    {
        QTest::addColumn<QString>("clave");
        QTest::addColumn<QStringList>("destinatarios");
        QTest::addColumn<QString>("causa");
        QTest::newRow("password refused") << "otra-clave" << QStringList{"ana@uno.test"}
                                          << "RECHAZÓ EL USUARIO O LA CONTRASEÑA. REVÍSELOS EN sender.tma";
        QTest::newRow("recipient refused")
            << ServidorSmtp::kClave << QStringList{"ana@uno.test,", ServidorSmtp::kRechazado}
            << "EL SERVIDOR DE CORREO RECHAZÓ UN DESTINATARIO. REVISE LAS DIRECCIONES EN sender.tma";
    }
    // Provokes the same two failures as falloAlEnviar, but looks at how the box divides them: the
    // cause in the text, something under the details, and the password in neither.
    void causasDelFallo()
    {
        QFETCH(QString, clave);
        QFETCH(QStringList, destinatarios);
        QFETCH(QString, causa);
        qvtest::MessageRecorder rec;
        escribeSender(lineasSender(plano->port(), destinatarios, QStringLiteral("SI"), clave));
        QCOMPARE(EnviaCorreo(QStringLiteral("a"), {QStringLiteral("b")}), ResultadoEnvio::Fallido);
        QCOMPARE(rec.records.size(), 1);
        QVERIFY2(rec.records[0].text.contains(causa), qPrintable(rec.records[0].text));
        QVERIFY2(!rec.records[0].detail.isEmpty(), qPrintable(rec.records[0].text));
        QVERIFY(!rec.records[0].detail.contains(clave));
    }

    void servidorInalcanzableConSuDireccion()
    {
        QTcpServer libre;
        QVERIFY(libre.listen(QHostAddress::LocalHost));
        const int puerto = libre.serverPort();
        libre.close();
        escribeSender(lineasSender(puerto, {QStringLiteral("ana@uno.test")}));
        try {
            EnviaCorreo(QStringLiteral("a"), {QStringLiteral("b")});
            QFAIL("the connect failure must reach the caller");
        } catch (const qv::MailError& e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("NO SE PUEDE CONECTAR CON EL SERVIDOR DE CORREO ")) &&
                         e.message().contains(QStringLiteral(":%1. REVISE EL SERVIDOR Y EL PUERTO").arg(puerto)),
                     qPrintable(e.message()));
            // "Failed" stands for the library's English wording, which may appear in the detail
            // but not in the message shown to the clerk.
            QVERIFY2(!e.detail().isEmpty() && !e.message().contains(QStringLiteral("Failed")), qPrintable(e.detail()));
        }
    }

    void cadaEnvioReleeElArchivo()
    {
        qvtest::MessageRecorder rec;
        escribeSender(lineasSender(plano->port(), {QStringLiteral("ana@uno.test")}));
        QCOMPARE(EnviaCorreo(QStringLiteral("a"), {QStringLiteral("b")}), ResultadoEnvio::Enviado);
        escribeSender(lineasSender(plano->port(), {QStringLiteral("beto@dos.test")}));
        QCOMPARE(EnviaCorreo(QStringLiteral("a"), {QStringLiteral("b")}), ResultadoEnvio::Enviado);
        escribeSender(lineasSender(plano->port(), {QStringLiteral("beto@dos.test")}, QStringLiteral("NO")));
        QCOMPARE(EnviaCorreo(QStringLiteral("a"), {QStringLiteral("b")}), ResultadoEnvio::Deshabilitado);
        const auto msgs = plano->mensajes();
        QCOMPARE(msgs.size(), 2);
        // mensajes() returns the oldest first, so the index follows the order of the sends.
        QCOMPARE(comoLista(msgs[0]["rcpt_tos"]), QStringList{QStringLiteral("ana@uno.test")});
        QCOMPARE(comoLista(msgs[1]["rcpt_tos"]), QStringList{QStringLiteral("beto@dos.test")});
    }

    void archivoDeWindows()
    {
        // Latin-1 bytes and CR line ends, as a Windows editor may leave them.
        QFile f(QStringLiteral("sender.tma"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QStringList l = lineasSender(plano->port(), {QStringLiteral("\"Núñez\" <ana@uno.test>")});
        // The CR goes between lines only, so the last one has no line end. In Latin-1 ú and ñ are
        // single bytes that do not form valid UTF-8 here, so reading the file as UTF-8 alone would
        // lose the name.
        f.write(l.join(QLatin1Char('\r')).toLatin1());
        // Writes the buffered bytes to disk before LeeLineas opens the same file.
        f.close();
        const auto lineas = qv::mail::LeeLineas(QStringLiteral("sender.tma"));
        QVERIFY(lineas);
        QCOMPARE(*lineas, l);
    }

    void archivoDeEjemplo()
    {
        // The commented example keeps every value on its line.
        auto lineas = qv::mail::LeeLineas(qEnvironmentVariable("QUELVORA_SOURCE_DIR") + "/mail/sender.tma.example");
        QVERIFY(lineas);
        QVERIFY(!qv::mail::LeeDatosCorreo(*lineas).habilitado);
        (*lineas)[2] = QStringLiteral("si");
        const auto d = qv::mail::LeeDatosCorreo(*lineas);
        QCOMPARE(d.servidor, QStringLiteral("smtp.ejemplo.com.ar"));
        QCOMPARE(d.puerto, 587);
        QCOMPARE(d.usuario, QStringLiteral("boletas@ejemplo.com.ar"));
        QCOMPARE(d.clave, QStringLiteral("cambiar-esta-clave"));
        const auto m = qv::mail::ArmaMensaje(d, QStringLiteral("a"), {});
        QCOMPARE(m.remitenteSobre, QByteArray("boletas@ejemplo.com.ar"));
        // The envelope gets bare addresses in the order of the file.
        QCOMPARE(m.destinos, (QList<QByteArray>{"aportes@ejemplo.org.ar", "ana.perez@ejemplo.org.ar"}));
    }

    void starttlsConCertificadoConfiable()
    {
        qvtest::MessageRecorder rec;
        qv::mail::setCertificadosConfiablesParaPruebas(tls->certificado());
        escribeSender(lineasSender(tls->port(), {QStringLiteral("ana@uno.test")}));
        QCOMPARE(EnviaCorreo(QStringLiteral("Ñandú"), kCuerpo), ResultadoEnvio::Enviado);
        const auto msgs = tls->mensajes();
        QCOMPARE(msgs.size(), 1);
        QVERIFY(msgs[0]["tls"].toBool());
        QCOMPARE(msgs[0]["login"].toString(), ServidorSmtp::kUsuario);
        QCOMPARE(msgs[0]["subject"].toString(), QStringLiteral("Ñandú"));
        QCOMPARE(msgs[0]["body"].toString().split(QLatin1Char('\n')), kCuerpo + QStringList{QString()});
    }

    // The settings file has no line for the kind of TLS. With port 465 the client must speak TLS
    // from the first byte, since this server offers no plain greeting to start from.
    void tlsImplicitoEnEl465()
    {
        ServidorSmtp implicito(ServidorSmtp::Modo::TlsImplicito, 465);
        // Ports below 1024 often need special rights and 465 may be taken, so a server that could
        // not start skips the test instead of failing it.
        if (!implicito.listo())
            QSKIP(qPrintable(QStringLiteral("port 465 on loopback is not available here: ") + implicito.error()));
        qvtest::MessageRecorder rec;
        qv::mail::setCertificadosConfiablesParaPruebas(implicito.certificado());
        escribeSender(lineasSender(465, {QStringLiteral("ana@uno.test")}));
        QCOMPARE(EnviaCorreo(QStringLiteral("a"), {QStringLiteral("b")}), ResultadoEnvio::Enviado);
        const auto msgs = implicito.mensajes();
        QCOMPARE(msgs.size(), 1);
        QVERIFY(msgs[0]["tls"].toBool());
        QCOMPARE(msgs[0]["login"].toString(), ServidorSmtp::kUsuario);
    }

    // The same server accepts the message in starttlsConCertificadoConfiable; the difference is
    // that init() has withdrawn the trust in its certificate.
    void certificadoNoConfiableDichoAsi()
    {
        escribeSender(lineasSender(tls->port(), {QStringLiteral("ana@uno.test")}));
        try {
            EnviaCorreo(QStringLiteral("a"), {QStringLiteral("b")});
            QFAIL("an untrusted certificate must stop the send");
        } catch (const qv::MailError& e) {
            // The start and the ending clause are checked apart, which leaves the text between
            // them free.
            QVERIFY2(e.message().startsWith(QStringLiteral("EL CERTIFICADO DEL SERVIDOR DE CORREO ")) &&
                         e.message().contains(QStringLiteral("NO ES DE CONFIANZA")),
                     qPrintable(e.message() + QStringLiteral(" / ") + e.detail()));
            QVERIFY(!e.detail().isEmpty());
        }
    }

    void starttlsSinConfianzaNoEnvia()
    {
        // The test certificate is not among the system's trusted ones: no password goes over an unverified link.
        qvtest::MessageRecorder rec;
        escribeSender(lineasSender(tls->port(), {QStringLiteral("ana@uno.test")}));
        QVERIFY_THROWS_EXCEPTION(qv::MailError, EnviaCorreo(QStringLiteral("a"), {QStringLiteral("b")}));
        QVERIFY(rec.records.isEmpty());
        // The server must have stored nothing: the exception has to come before the message is
        // handed over, not after.
        QVERIFY(tls->mensajes().isEmpty());
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the code moc
// generates has to be included after it.
QV_TEST_MAIN(TestCorreo)
#include "test_correo.moc"
