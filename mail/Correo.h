#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Mail settings ("sender.tma"), message and SMTP send; no window.
namespace qv::mail {

inline const QString kArchivoConfiguracion = QStringLiteral("sender.tma");

// The settings of one send, read afresh from "sender.tma" every time. The password is never logged or shown.
struct DatosCorreo
{
    bool habilitado = false; // line 3, "SI" after ASCII upper-casing
    QString servidor;        // line 5
    int puerto = 0;          // line 7
    QString usuario;         // line 9
    QString clave;           // line 11
    QString remitente;       // line 13: From, and Reply-To parsed as an address list
    QString destinatarios;   // lines 17 to the end, joined with nothing between them
};

// The lines of a settings file: UTF-8, or Latin-1 when the bytes are not valid UTF-8 (files written on Windows);
// CR LF, LF and CR all end a line. Empty when the file cannot be opened.
std::optional<QStringList> LeeLineas(const QString& ruta);

// Line n (from 1) of a file's lines; lines beyond the end read as empty text.
QString Linea(const QStringList& lineas, int n);

// Whether the switch line allows sending: exactly "SI" once a-z are upper-cased.
bool EnvioHabilitado(const QString& linea3);

// Whole-number conversion of a text (optional spaces before, optional sign, decimal digits).
// Throws qv::ConversionError when the text is no whole number or out of range.
int ConvierteEntero(const QString& texto);

// Settings from the file's lines. Throws qv::ConversionError when the port line is no whole number;
// does not convert the port when sending is switched off.
DatosCorreo LeeDatosCorreo(const QStringList& lineas);

// A message ready for the transport: the envelope and the serialized message (CR LF line ends).
struct Mensaje
{
    QByteArray remitenteSobre;  // envelope sender address (may be empty)
    QList<QByteArray> destinos; // envelope recipients, one per mailbox of the recipient list
    QByteArray datos;           // the message as sent after DATA
};

// A file carried by the message after its text.
struct Adjunto
{
    QString nombre;  // file name shown to the recipient
    QByteArray tipo; // MIME type, for instance "application/pdf"
    QByteArray datos;
};

// Builds the message: From and Reply-To from remitente, To from the recipient address list (RFC 5322), the
// subject (RFC 2047 encoded where needed), Date, Message-ID and a UTF-8 plain-text body of the given lines.
// With attachments the message is multipart/mixed: the text first, then each file in base64.
// Defined in qv_mail_motor (GMime), which the program never links: it builds its messages through the mail module.
Mensaje ArmaMensaje(const DatosCorreo& datos, const QString& asunto, const QStringList& cuerpo,
                    const QList<Adjunto>& adjuntos = {});

// How one send ended.
enum class ResultadoEnvio {
    SinArchivo,    // "sender.tma" missing: "NO SE ENCUENTRA ARCHIVO DE CONFIGURACION" was shown
    Deshabilitado, // switched off: nothing sent, nothing shown
    Fallido,       // the server or the transmission failed: "Fallo al enviar la información: ..." was shown
    Enviado        // "Informacion enviada correctamente" was shown
};

// How long a send may wait on the server before it gives up, in seconds.
struct Plazos
{
    int conexion = 20;  // connecting, up to the server's greeting, TLS and the accepted login
    int total = 60;     // the whole send, up to the server's reply to the message
    int sinAvance = 30; // waiting for any one reply, or the message not moving on
};

// Runs the transfer, the one step of a send that waits on the server, and returns once it has ended. It may
// hand it to another thread; the transfer throws nothing and shows nothing.
using EjecutorTransferencia = std::function<void(const std::function<void()>& transferencia)>;

// The whole send: reads "sender.tma" (where qv::ubicaArchivo finds it), builds the message and hands it to the
// server. Building and sending are done by the mail module (quelvora-correo.so), loaded at the first send that
// gets that far.
// Throws qv::ConversionError for a port line that is no whole number, and qv::MailError when the server cannot
// be reached or the connection cannot be set up (including a failed TLS handshake, and a server that does not
// answer within the connect time-out) or the mail module cannot be loaded; all reach the caller. Reading, the
// loading of the module and every message box stay in the calling thread; the module's work (building the
// message and the transfer) goes through the executor (run in place when there is none).
// adjuntos: the files the message carries after its text (the summary's slip).
// avisos: Mostrar as above; Callar (one of several sends) shows nothing and throws every outcome but Enviado as
// qv::MailError with the text the box would have shown.
enum class Avisos { Mostrar, Callar };
ResultadoEnvio EnviaCorreo(const QString& asunto, const QStringList& cuerpo, const QList<Adjunto>& adjuntos = {},
                           const QString& archivo = kArchivoConfiguracion, const EjecutorTransferencia& ejecutor = {},
                           Avisos avisos = Avisos::Mostrar);

// Certificate authorities trusted for the server's certificate instead of the system's. For tests only: the
// product never calls it, so it always verifies against the system's trusted certificates.
void setCertificadosConfiablesParaPruebas(const QString& archivoCa);

// Shorter time-outs, so that the tests of a silent server take seconds. The product never calls it and keeps the
// defaults of Plazos.
void setPlazosParaPruebas(const Plazos& plazos);

} // namespace qv::mail
