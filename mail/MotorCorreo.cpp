// What needs GMime and libcurl: the message and its transfer. Built into the mail module that the program loads
// at the first send; the tests and the fuzz harness link it directly.
// GMime pulls in GLib, whose headers use names Qt defines as macros: include it before any Qt header.
#include <curl/curl.h>
#include <gmime/gmime.h>
#include <sys/socket.h>

#include "mail/MotorCorreo.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace qv::mail {
namespace {

void iniciaBibliotecas()
{
    static std::once_flag once;
    std::call_once(once, [] {
        g_mime_init();
        curl_global_init(CURL_GLOBAL_DEFAULT);
    });
}

template<typename T> struct GUnref
{
    void operator()(T* p) const
    {
        if (p)
            g_object_unref(p);
    }
};
template<typename T> using GPtr = std::unique_ptr<T, GUnref<T>>;

// Collects the envelope addresses of every mailbox of a list, groups included.
void recogeBuzones(InternetAddressList* lista, QList<QByteArray>& destinos)
{
    const int n = internet_address_list_length(lista);
    for (int i = 0; i < n; ++i) {
        InternetAddress* a = internet_address_list_get_address(lista, i);
        if (INTERNET_ADDRESS_IS_MAILBOX(a)) {
            const char* addr = internet_address_mailbox_get_idn_addr(INTERNET_ADDRESS_MAILBOX(a));
            if (addr && *addr)
                destinos.append(QByteArray(addr));
        } else if (INTERNET_ADDRESS_IS_GROUP(a)) {
            recogeBuzones(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(a)), destinos);
        }
    }
}

// Parses an address-list text into the given header list of the message.
void agregaDirecciones(InternetAddressList* destino, const QString& texto)
{
    GPtr<InternetAddressList> lista(internet_address_list_parse(nullptr, texto.toUtf8().constData()));
    if (lista)
        internet_address_list_append(destino, lista.get());
}

QString sinSaltos(QString texto)
{
    texto.replace(QLatin1Char('\r'), QLatin1Char(' '));
    texto.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return texto;
}

// What one transfer saw of the conversation. Only the server's replies are kept: the client's lines of an
// AUTH exchange carry the credentials, so of those only the command word is looked at.
struct Conversacion
{
    bool conexionEstablecida = false; // the client got as far as AUTH or MAIL
    QByteArray ultimoRechazo;         // the server's last 4xx or 5xx reply
    QByteArray ultimoComando;         // the command word last sent ("RCPT"; never what follows AUTH)
    QByteArray comandoRechazado;      // the command word the last refusal answered
    QByteArray datos;
    qsizetype enviado = 0;
};

int depura(CURL*, curl_infotype tipo, char* data, size_t size, void* userp)
{
    auto* c = static_cast<Conversacion*>(userp);
    if (tipo == CURLINFO_HEADER_IN) {
        const QByteArray linea = QByteArray(data, qsizetype(size)).trimmed();
        if (linea.startsWith('4') || linea.startsWith('5')) {
            c->ultimoRechazo = linea;
            c->comandoRechazado = c->ultimoComando;
        }
    } else if (tipo == CURLINFO_HEADER_OUT) {
        const QByteArray comando = QByteArray(data, qMin<qsizetype>(qsizetype(size), 5)).toUpper();
        // Continuation lines of an AUTH exchange carry the credentials: only a known command word is kept.
        for (const char* palabra : {"EHLO ", "HELO ", "AUTH ", "MAIL ", "RCPT ", "DATA", "QUIT", "STARTTLS"})
            if (comando.startsWith(QByteArray(palabra).left(5)))
                c->ultimoComando = QByteArray(palabra).left(4);
        if (comando.startsWith("AUTH ") || comando.startsWith("MAIL "))
            c->conexionEstablecida = true;
    }
    return 0;
}

size_t lee(char* buffer, size_t size, size_t nitems, void* userp)
{
    auto* c = static_cast<Conversacion*>(userp);
    const qsizetype n = qMin<qsizetype>(qsizetype(size * nitems), c->datos.size() - c->enviado);
    memcpy(buffer, c->datos.constData() + c->enviado, size_t(n));
    c->enviado += n;
    return size_t(n);
}

struct CurlEasy
{
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct CurlUrl
{
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlLista
{
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

} // namespace

std::optional<FalloTransporte> Transmite(const DatosCorreo& d, const Mensaje& m, const QByteArray& ca,
                                         const Plazos& plazos)
{
    iniciaBibliotecas();
    if (d.puerto < 1 || d.puerto > 65535)
        return FalloTransporte{Fase::Conexion, QStringLiteral("Puerto de correo fuera de rango: %1").arg(d.puerto)};

    std::unique_ptr<CURL, CurlEasy> h(curl_easy_init());
    std::unique_ptr<CURLU, CurlUrl> url(curl_url());
    if (!h || !url)
        return FalloTransporte{Fase::Cliente, QStringLiteral("No se pudo iniciar el cliente de correo")};

    // Port 465 is the implicit-TLS port; elsewhere STARTTLS is used whenever the server offers it.
    QByteArray host = d.servidor.trimmed().toUtf8();
    if (host.contains(':') && !host.startsWith('['))
        host = '[' + host + ']';
    if (curl_url_set(url.get(), CURLUPART_SCHEME, d.puerto == 465 ? "smtps" : "smtp", 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_HOST, host.constData(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_PORT, QByteArray::number(d.puerto).constData(), 0) != CURLUE_OK)
        return FalloTransporte{Fase::Conexion, QStringLiteral("Servidor de correo no válido: '%1'").arg(d.servidor)};

    Conversacion c;
    c.datos = m.datos;
    std::unique_ptr<curl_slist, CurlLista> destinos;
    for (const QByteArray& r : m.destinos) {
        curl_slist* nueva = curl_slist_append(destinos.get(), ('<' + r + '>').constData());
        if (!nueva)
            return FalloTransporte{Fase::Cliente, QStringLiteral("Memoria insuficiente para los destinatarios")};
        destinos.release();
        destinos.reset(nueva);
    }
    const QByteArray remitente = '<' + m.remitenteSobre + '>';
    const QByteArray usuario = d.usuario.toUtf8();
    QByteArray clave = d.clave.toUtf8();
    char error[CURL_ERROR_SIZE] = {};

    CURL* e = h.get();
    curl_easy_setopt(e, CURLOPT_CURLU, url.get());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Without limits a silent server holds the send for minutes (two minutes per unanswered command).
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, long(plazos.conexion));
    curl_easy_setopt(e, CURLOPT_TIMEOUT, long(plazos.total));
    curl_easy_setopt(e, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(plazos.sinAvance));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, long(plazos.sinAvance));
    curl_easy_setopt(e, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca.isEmpty())
        curl_easy_setopt(e, CURLOPT_CAINFO, ca.constData());
    if (!usuario.isEmpty()) {
        curl_easy_setopt(e, CURLOPT_USERNAME, usuario.constData());
        curl_easy_setopt(e, CURLOPT_PASSWORD, clave.constData());
    }
    curl_easy_setopt(e, CURLOPT_MAIL_FROM, remitente.constData());
    curl_easy_setopt(e, CURLOPT_MAIL_RCPT, destinos.get());
    curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(e, CURLOPT_READFUNCTION, lee);
    curl_easy_setopt(e, CURLOPT_READDATA, &c);
    curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, curl_off_t(c.datos.size()));
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(e, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(e, CURLOPT_DEBUGFUNCTION, depura);
    curl_easy_setopt(e, CURLOPT_DEBUGDATA, &c);

    const CURLcode rc = curl_easy_perform(e);
    QString texto = QString::fromUtf8(error).trimmed();
    if (rc == CURLE_OPERATION_TIMEDOUT) {
        // Which limit ran out: the connect one until the message could start, then the whole one, else a
        // reply or the message stopped coming.
        curl_off_t antesDelMensaje = 0;
        curl_off_t transcurrido = 0;
        curl_easy_getinfo(e, CURLINFO_PRETRANSFER_TIME_T, &antesDelMensaje);
        curl_easy_getinfo(e, CURLINFO_TOTAL_TIME_T, &transcurrido);
        const Plazos& p = plazos;
        const int segundos = antesDelMensaje == 0 ? std::min({p.conexion, p.sinAvance, p.total})
                             : transcurrido >= curl_off_t(p.total) * 1000000 ? p.total
                                                                             : p.sinAvance;
        texto = QStringLiteral("EL SERVIDOR DE CORREO NO RESPONDIÓ EN %1 SEGUNDOS").arg(segundos);
    }
    if (rc != CURLE_OK) {
        // The release says QUIT and waits for its reply; a server that just failed would keep it waiting again.
        curl_socket_t socket = CURL_SOCKET_BAD;
        if (curl_easy_getinfo(e, CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK && socket != CURL_SOCKET_BAD)
            ::shutdown(socket, SHUT_RDWR);
    }
    // Released here, while the buffers it was given still exist.
    h.reset();
    clave.fill('\0');
    if (rc == CURLE_OK)
        return std::nullopt;

    if (texto.isEmpty())
        texto = QString::fromUtf8(curl_easy_strerror(rc));
    // The server's own reason says more than the library's summary of it.
    if (!c.ultimoRechazo.isEmpty())
        texto = QString::fromUtf8(c.ultimoRechazo) + QStringLiteral(" (") + texto + QLatin1Char(')');
    const bool conectado = c.conexionEstablecida || rc == CURLE_LOGIN_DENIED;
    Causa causa = Causa::Otra;
    switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        causa = Causa::Inalcanzable;
        break;
    case CURLE_LOGIN_DENIED:
        causa = Causa::Credenciales;
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        causa = Causa::Certificado;
        break;
    case CURLE_OPERATION_TIMEDOUT:
        causa = Causa::Plazo;
        break;
    default:
        // The SMTP reply says what the library's code does not: which command the server refused.
        if (c.comandoRechazado == "RCPT")
            causa = Causa::Destinatario;
        else if (c.comandoRechazado == "AUTH" || c.ultimoRechazo.startsWith("535"))
            causa = Causa::Credenciales;
        break;
    }
    return FalloTransporte{conectado ? Fase::Envio : Fase::Conexion, texto, causa, QString::fromUtf8(c.ultimoRechazo)};
}

Mensaje ArmaMensaje(const DatosCorreo& datos, const QString& asunto, const QStringList& cuerpo,
                    const QList<Adjunto>& adjuntos)
{
    iniciaBibliotecas();
    GPtr<GMimeMessage> msg(g_mime_message_new(TRUE));

    agregaDirecciones(g_mime_message_get_from(msg.get()), datos.remitente);
    agregaDirecciones(g_mime_message_get_reply_to(msg.get()), datos.remitente);
    agregaDirecciones(g_mime_message_get_addresses(msg.get(), GMIME_ADDRESS_TYPE_TO), datos.destinatarios);
    g_mime_message_set_subject(msg.get(), sinSaltos(asunto).toUtf8().constData(), "utf-8");

    GDateTime* ahora = g_date_time_new_now_local();
    g_mime_message_set_date(msg.get(), ahora);
    g_date_time_unref(ahora);

    Mensaje m;
    QList<QByteArray> remitentes;
    recogeBuzones(g_mime_message_get_from(msg.get()), remitentes);
    m.remitenteSobre = remitentes.value(0);
    const qsizetype arroba = m.remitenteSobre.lastIndexOf('@');
    const QByteArray dominio = arroba >= 0 ? m.remitenteSobre.mid(arroba + 1) : QByteArray();
    char* id = g_mime_utils_generate_message_id(dominio.isEmpty() ? nullptr : dominio.constData());
    g_mime_message_set_message_id(msg.get(), id);
    g_free(id);

    QString texto;
    for (const QString& linea : cuerpo)
        texto += sinSaltos(linea) + QLatin1Char('\n');
    const QByteArray utf8 = texto.toUtf8();
    GPtr<GMimeTextPart> parte(g_mime_text_part_new_with_subtype("plain"));
    GPtr<GMimeStream> flujo(g_mime_stream_mem_new_with_buffer(utf8.constData(), size_t(utf8.size())));
    GPtr<GMimeDataWrapper> contenido(g_mime_data_wrapper_new_with_stream(flujo.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(GMIME_PART(parte.get()), contenido.get());
    g_mime_object_set_content_type_parameter(GMIME_OBJECT(parte.get()), "charset", "utf-8");
    g_mime_part_set_content_encoding(
        GMIME_PART(parte.get()),
        g_mime_part_get_best_content_encoding(GMIME_PART(parte.get()), GMIME_ENCODING_CONSTRAINT_7BIT));
    if (adjuntos.isEmpty()) {
        g_mime_message_set_mime_part(msg.get(), GMIME_OBJECT(parte.get()));
    } else {
        GPtr<GMimeMultipart> mezcla(g_mime_multipart_new_with_subtype("mixed"));
        g_mime_multipart_add(mezcla.get(), GMIME_OBJECT(parte.get()));
        for (const Adjunto& a : adjuntos) {
            const QList<QByteArray> tipo =
                (a.tipo.isEmpty() ? QByteArray("application/octet-stream") : a.tipo).split('/');
            GPtr<GMimePart> archivo(g_mime_part_new_with_type(tipo.value(0).constData(), tipo.value(1).constData()));
            GPtr<GMimeStream> datosArchivo(
                g_mime_stream_mem_new_with_buffer(a.datos.constData(), size_t(a.datos.size())));
            GPtr<GMimeDataWrapper> envoltura(
                g_mime_data_wrapper_new_with_stream(datosArchivo.get(), GMIME_CONTENT_ENCODING_DEFAULT));
            g_mime_part_set_content(archivo.get(), envoltura.get());
            g_mime_part_set_filename(archivo.get(), sinSaltos(a.nombre).toUtf8().constData());
            g_mime_part_set_content_encoding(archivo.get(), GMIME_CONTENT_ENCODING_BASE64);
            g_mime_multipart_add(mezcla.get(), GMIME_OBJECT(archivo.get()));
        }
        g_mime_message_set_mime_part(msg.get(), GMIME_OBJECT(mezcla.get()));
    }

    recogeBuzones(g_mime_message_get_addresses(msg.get(), GMIME_ADDRESS_TYPE_TO), m.destinos);

    GMimeFormatOptions* formato = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(formato, GMIME_NEWLINE_FORMAT_DOS);
    char* serie = g_mime_object_to_string(GMIME_OBJECT(msg.get()), formato);
    m.datos = QByteArray(serie);
    g_free(serie);
    g_mime_format_options_free(formato);
    return m;
}

} // namespace qv::mail
