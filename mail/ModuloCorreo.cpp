// The mail module's entry point: plain data in, outcome and text out. Everything that needs GMime and libcurl
// lives behind it, so the program loads those libraries only when it sends.
#include "mail/ModuloCorreo.h"
#include "mail/MotorCorreo.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <type_traits>

namespace {

QString texto(const QvCorreoTexto& t)
{
    return QString::fromUtf8(t.datos, qsizetype(t.largo));
}

// Keeps the bytes as they are, for file contents that need not be text. The explicit length lets
// zero bytes inside a file through.
QByteArray bytes(const QvCorreoTexto& t)
{
    return QByteArray(t.datos, qsizetype(t.largo));
}

// N is deduced from the destination array, so each field of the result gets its own limit: at most
// 2047 bytes for texto and 511 for respuesta, plus the terminator.
template<size_t N> void copia(char (&destino)[N], const QByteArray& utf8)
{
    // With N = 4 and the four bytes of "abñ", n starts at 3. Byte 3 is the second half of "ñ", so
    // n drops to 2, where a character starts, and "ab" is copied.
    size_t n = std::min(size_t(utf8.size()), N - 1);
    // Never cut a character in two.
    if (n < size_t(utf8.size()))
        while (n > 0 && (static_cast<unsigned char>(utf8[qsizetype(n)]) & 0xC0) == 0x80)
            --n;
    std::memcpy(destino, utf8.constData(), n);
    destino[n] = '\0';
}

// Writes all four fields on each call, so nothing the caller left in the struct survives.
void devuelve(QvCorreoResultado* r, int desenlace, const QByteArray& utf8, int causa = QV_CORREO_CAUSA_OTRA,
              const QByteArray& respuesta = {})
{
    r->desenlace = desenlace;
    r->causa = causa;
    copia(r->texto, utf8);
    copia(r->respuesta, respuesta);
}

} // namespace

extern "C" __attribute__((visibility("default"))) void quelvora_correo_envia_v2(const QvCorreoPedido* p,
                                                                                QvCorreoResultado* r)
{
    // The program finds this function by name and casts the pointer, so no linker compares the
    // signatures; this check ties it to the type used for the cast.
    static_assert(std::is_same_v<decltype(&quelvora_correo_envia_v2), QvCorreoEntrada>);
    using namespace qv::mail;
    try {
        DatosCorreo d;
        // The request has no switch field: EnviaCorreo makes one only when sending is on.
        d.habilitado = true;
        d.servidor = texto(p->servidor);
        d.puerto = p->puerto;
        d.usuario = texto(p->usuario);
        d.clave = texto(p->clave);
        d.remitente = texto(p->remitente);
        d.destinatarios = texto(p->destinatarios);
        QStringList cuerpo;
        for (size_t i = 0; i < p->lineasCuerpo; ++i)
            cuerpo << texto(p->cuerpo[i]);
        QList<Adjunto> adjuntos;
        for (size_t i = 0; i < p->cantidadAdjuntos; ++i) {
            const QvCorreoAdjunto& a = p->adjuntos[i];
            adjuntos << Adjunto{texto(a.nombre), bytes(a.tipo), bytes(a.datos)};
        }
        const Mensaje m = ArmaMensaje(d, texto(p->asunto), cuerpo, adjuntos);
        const std::optional<FalloTransporte> fallo =
            Transmite(d, m, bytes(p->certificados), Plazos{p->plazoConexion, p->plazoTotal, p->plazoSinAvance});
        // Must follow Transmite, which reads the password from d.
        d.clave.fill(QLatin1Char('\0'));
        // The phase picks the outcome and the cause travels beside it: a refused login comes back
        // as Fase::Envio, so it gives QV_CORREO_FALLIDO with QV_CORREO_CAUSA_CREDENCIALES. The
        // cause is passed as a plain number, so both enums must keep the same order.
        if (!fallo)
            devuelve(r, QV_CORREO_ENVIADO, {});
        else
            devuelve(r,
                     fallo->fase == Fase::Conexion ? QV_CORREO_SIN_CONEXION
                     : fallo->fase == Fase::Envio  ? QV_CORREO_FALLIDO
                                                   : QV_CORREO_ERROR,
                     fallo->texto.toUtf8(), int(fallo->causa), fallo->respuesta.toUtf8());
    } catch (const std::exception& e) {
        // Exceptions become an outcome here, since none may cross the C boundary.
        devuelve(r, QV_CORREO_ERROR, QByteArray("Error del cliente de correo: ") + e.what());
    } catch (...) {
        devuelve(r, QV_CORREO_ERROR, "Error del cliente de correo");
    }
}
