#pragma once

#include "mail/Correo.h"

#include <optional>

// The part of the mail that needs GMime and libcurl (qv_mail_motor): ArmaMensaje (declared in Correo.h) and the
// transfer. The program reaches it only through the mail module; tests may link it directly.
namespace qv::mail {

enum class Fase {
    Conexion, // the server could not be reached or the connection not set up
    Envio,    // connected, then the server or the transmission failed
    Cliente   // the mail client itself could not start
};

// Why a send failed, read from libcurl's code and the SMTP reply: what the clerk is told to check.
enum class Causa {
    Otra,
    Inalcanzable, // no connection to the server at host:port (name unknown, refused, no route)
    Credenciales, // the user or the password refused
    Certificado,  // the server's certificate is not trusted
    Plazo,        // the server did not answer in time
    Destinatario  // the server refused a recipient
};

struct FalloTransporte
{
    Fase fase;
    QString texto; // the technical text: the library's words, and the server's reply
    Causa causa = Causa::Otra;
    QString respuesta = {}; // the server's refusal ("550 5.1.1 ..."), when there was one
};

// Hands the message to the server and returns the failure, if any, and at which step it happened. Safe on any
// thread: the handle is its own; it throws nothing of its own and shows nothing. ca: trusted authorities' file,
// empty for the system's.
std::optional<FalloTransporte> Transmite(const DatosCorreo& d, const Mensaje& m, const QByteArray& ca,
                                         const Plazos& plazos);

} // namespace qv::mail
