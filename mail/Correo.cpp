/*
 * Sends one mail from a settings file. EnviaCorreo reads the file into lines, parses them into a
 * DatosCorreo, turns all texts into byte buffers and passes pointers to them through a C entry
 * point looked up in a shared module at run time. The module answers in a fixed-size struct, and
 * its outcome code decides between a return value, a message box and an exception. The reading and
 * parsing functions keep no state; the module's entry point, the test authorities and the
 * time-outs are process-wide statics. Each send copies the last two just before its transfer, so
 * the setters must run before the send they are meant for.
 */
#include "mail/Correo.h"
#include "mail/ModuloCorreo.h"

#include "platform/Errors.h"
#include "platform/Log.h"
#include "platform/Messages.h"
#include "platform/Modulos.h"
#include "platform/Texto.h"
#include "platform/Ubicaciones.h"

#include <QFile>
#include <QLoggingCategory>
#include <QStringDecoder>
#include <mutex>

namespace qv::mail {
namespace {

// Returns a reference, so that setCertificadosConfiablesParaPruebas writes the same string a send
// reads. It starts empty, which selects the system's authorities.
QString& caPruebas()
{
    static QString archivo;
    return archivo;
}

Plazos& plazos()
{
    static Plazos p;
    return p;
}

// The mail module, loaded once and never unloaded.
QvCorreoEntrada entradaDelModulo()
{
    // Held during the load as well: a second send that arrives meanwhile waits here, then finds
    // the pointer already set.
    static std::mutex mutex;
    static QvCorreoEntrada entrada = nullptr;
    const std::lock_guard lock(mutex);
    if (entrada)
        return entrada;
    QString error;
    entrada = reinterpret_cast<QvCorreoEntrada>(
        entradaDeModulo(QStringLiteral("quelvora-correo.so"), QV_CORREO_ENTRADA, QStringLiteral("de correo"), &error));
    // A failed load leaves the pointer null, so the next send tries again instead of remembering
    // the failure.
    if (!entrada) {
        qCWarning(lcMail).noquote() << "mail module not loaded:" << error;
        throw MailError(error);
    }
    return entrada;
}

// What a failed send says to the clerk: what failed and what to check, by its cause; the server's refusal, when
// there was one, in its own words after it. Kept as it was when no cause is known or it is already said plainly.
QString explica(const QvCorreoResultado& r, const DatosCorreo& d)
{
    // Both fields are read up to their terminator, which the module writes even when it has to cut
    // the text.
    const QString texto = QString::fromUtf8(r.texto);
    const QString respuesta = QString::fromUtf8(r.respuesta);
    QString frase;
    switch (r.causa) {
    case QV_CORREO_CAUSA_INALCANZABLE:
        frase = QStringLiteral("NO SE PUEDE CONECTAR CON EL SERVIDOR DE CORREO %1:%2. REVISE EL SERVIDOR Y EL PUERTO "
                               "EN sender.tma (LÍNEAS 5 Y 7) Y LA CONEXIÓN A INTERNET")
                    .arg(d.servidor)
                    .arg(d.puerto);
        break;
    case QV_CORREO_CAUSA_CREDENCIALES:
        frase = QStringLiteral("EL SERVIDOR DE CORREO %1 RECHAZÓ EL USUARIO O LA CONTRASEÑA. REVÍSELOS EN sender.tma "
                               "(LÍNEAS 9 Y 11)")
                    .arg(d.servidor);
        break;
    case QV_CORREO_CAUSA_CERTIFICADO:
        frase = QStringLiteral("EL CERTIFICADO DEL SERVIDOR DE CORREO %1 NO ES DE CONFIANZA Y NO SE ENVIÓ NADA. REVISE "
                               "EL NOMBRE DEL SERVIDOR EN sender.tma (LÍNEA 5) O CONSULTE A QUIEN ADMINISTRA EL CORREO")
                    .arg(d.servidor);
        break;
    case QV_CORREO_CAUSA_DESTINATARIO:
        frase = QStringLiteral("EL SERVIDOR DE CORREO RECHAZÓ UN DESTINATARIO. REVISE LAS DIRECCIONES EN sender.tma "
                               "(DESDE LA LÍNEA 17)");
        break;
    default: // the time-out already names what failed in Spanish; anything else has no better words
        return texto;
    }
    // Reached only for the causes worded above; the default case has already returned the module's
    // text unchanged.
    if (!respuesta.isEmpty())
        frase += QStringLiteral(" (EL SERVIDOR RESPONDIÓ: %1)").arg(respuesta);
    return frase;
}

// Borrows the bytes without copying them: the array must outlive the request and stay unmodified,
// so never pass a temporary.
QvCorreoTexto comoTexto(const QByteArray& b)
{
    return QvCorreoTexto{b.constData(), size_t(b.size())};
}

} // namespace

// No value and an empty list mean different things to EnviaCorreo: the first is reported as a
// missing file, the second is a file whose switch line reads as empty, so sending is off. A read
// error halfway also gives no value rather than part of the settings.
std::optional<QStringList> LeeLineas(const QString& ruta)
{
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return std::nullopt;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString texto = utf8.decode(bytes);
    // One invalid sequence makes the whole file be read again as Latin-1, where each byte is a
    // character and decoding cannot fail.
    if (utf8.hasError())
        texto = QString::fromLatin1(bytes);
    // CR LF must go first. Replacing lone CRs first would turn "a\r\nb" into "a\n\nb", and the
    // extra line would shift every numbered setting after it.
    texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    texto.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lineas = texto.split(QLatin1Char('\n'));
    // A final line end closes the last line and does not open another: "a\nb\n" splits into "a",
    // "b" and "", and the last is dropped. An empty file splits into one empty text and ends as no
    // lines.
    if (texto.endsWith(QLatin1Char('\n')) || texto.isEmpty())
        lineas.removeLast();
    return lineas;
}

QString Linea(const QStringList& lineas, int n)
{
    return lineas.value(n - 1);
}

bool EnvioHabilitado(const QString& linea3)
{
    // Nothing is trimmed: "si" switches sending on, "SI " with a trailing space does not.
    return MayusculasAscii(linea3) == QLatin1String("SI");
}

int ConvierteEntero(const QString& texto)
{
    qsizetype i = 0;
    while (i < texto.size() && texto[i] == QLatin1Char(' '))
        ++i;
    const QString resto = texto.mid(i);
    bool ok = !resto.isEmpty();
    for (qsizetype k = 0; ok && k < resto.size(); ++k) {
        const QChar ch = resto[k];
        // A sign counts only in first place and with something after it, so "+25" passes while "-"
        // and "2-5" fail.
        const bool signo = k == 0 && (ch == QLatin1Char('+') || ch == QLatin1Char('-')) && resto.size() > 1;
        ok = signo || (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'));
    }
    // The digits may still not fit an int: "99999999999" passes the loop, then toInt clears ok and
    // the text is refused like any other.
    const int valor = ok ? resto.toInt(&ok, 10) : 0;
    if (!ok)
        throw ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(texto));
    return valor;
}

DatosCorreo LeeDatosCorreo(const QStringList& lineas)
{
    DatosCorreo d;
    d.habilitado = EnvioHabilitado(Linea(lineas, 3));
    if (!d.habilitado)
        return d;
    d.servidor = Linea(lineas, 5);
    d.puerto = ConvierteEntero(Linea(lineas, 7));
    d.usuario = Linea(lineas, 9);
    d.clave = Linea(lineas, 11);
    d.remitente = Linea(lineas, 13);
    // Line 15 is read and not used.
    for (qsizetype i = 16; i < lineas.size(); ++i)
        d.destinatarios += lineas[i];
    return d;
}

ResultadoEnvio EnviaCorreo(const QString& asunto, const QStringList& cuerpo, const QList<Adjunto>& adjuntos,
                           const QString& archivo, const EjecutorTransferencia& ejecutor, Avisos avisos)
{
    const bool calla = avisos == Avisos::Callar;
    const std::optional<QStringList> lineas = LeeLineas(ubicaArchivo(archivo));
    if (!lineas) {
        if (calla)
            throw MailError(QStringLiteral("NO SE ENCUENTRA ARCHIVO DE CONFIGURACION"));
        showRefusal(QStringLiteral("NO SE ENCUENTRA ARCHIVO DE CONFIGURACION"));
        return ResultadoEnvio::SinArchivo;
    }
    const DatosCorreo datos = LeeDatosCorreo(*lineas);
    if (!datos.habilitado) {
        if (calla)
            throw MailError(QStringLiteral("EL ENVÍO DE CORREO ESTÁ DESACTIVADO EN LA CONFIGURACIÓN"));
        return ResultadoEnvio::Deshabilitado;
    }

    const QvCorreoEntrada entrada = entradaDelModulo();

    // The request points into these buffers, which outlive the transfer.
    const QByteArray servidor = datos.servidor.toUtf8();
    const QByteArray usuario = datos.usuario.toUtf8();
    QByteArray clave = datos.clave.toUtf8();
    const QByteArray remitente = datos.remitente.toUtf8();
    const QByteArray destinatarios = datos.destinatarios.toUtf8();
    const QByteArray asuntoUtf8 = asunto.toUtf8();
    // lineasUtf8 owns the bytes and lineasCuerpo only points at them, so the first list is
    // completed before the second is filled.
    QList<QByteArray> lineasUtf8;
    QList<QvCorreoTexto> lineasCuerpo;
    for (const QString& linea : cuerpo)
        lineasUtf8 << linea.toUtf8();
    for (const QByteArray& linea : lineasUtf8)
        lineasCuerpo << comoTexto(linea);
    QList<QByteArray> nombres;
    QList<QvCorreoAdjunto> archivos;
    for (const Adjunto& a : adjuntos)
        nombres << a.nombre.toUtf8();
    // Type and content point straight into the caller's attachments, which must stay unchanged
    // until the transfer ends; only the names need converted copies.
    for (qsizetype i = 0; i < adjuntos.size(); ++i)
        archivos << QvCorreoAdjunto{comoTexto(nombres[i]), comoTexto(adjuntos[i].tipo), comoTexto(adjuntos[i].datos)};
    const QByteArray ca = caPruebas().toLocal8Bit();
    const Plazos p = plazos();
    // Filled by position: the order must follow QvCorreoPedido, and swapping neighbours of one
    // type, such as user and password or the three time-outs, would still compile.
    const QvCorreoPedido pedido{comoTexto(servidor),
                                datos.puerto,
                                comoTexto(usuario),
                                comoTexto(clave),
                                comoTexto(remitente),
                                comoTexto(destinatarios),
                                comoTexto(asuntoUtf8),
                                lineasCuerpo.constData(),
                                size_t(lineasCuerpo.size()),
                                archivos.constData(),
                                size_t(archivos.size()),
                                comoTexto(ca),
                                p.conexion,
                                p.total,
                                p.sinAvance};
    QvCorreoResultado resultado{};
    // The module builds the message and hands it to the server; it throws nothing and shows nothing.
    const std::function<void()> transferencia = [&] { entrada(&pedido, &resultado); };
    // An executor must run the job and wait for its end. The job uses this function's locals by
    // reference, and an untouched result would read as sent, since QV_CORREO_ENVIADO is 0.
    if (ejecutor)
        ejecutor(transferencia);
    else
        transferencia();
    // Wiped only now, because the request pointed at these bytes during the transfer.
    clave.fill('\0');

    const QString texto = QString::fromUtf8(resultado.texto);
    // The library's own words go under the details when the message says it otherwise.
    const QString mensaje = explica(resultado, datos);
    // Equal texts mean explica had nothing to add, so the details stay empty instead of repeating
    // the message.
    const QString detalle = mensaje == texto ? QString() : texto;
    switch (resultado.desenlace) {
    case QV_CORREO_ENVIADO:
        break;
    // Thrown even under Avisos::Mostrar: the caller, not this function, reports a connection that
    // was never set up.
    case QV_CORREO_SIN_CONEXION:
        qCWarning(lcMail) << "cannot connect to the mail server:" << texto;
        throw MailError(mensaje, detalle);
    case QV_CORREO_FALLIDO:
        qCWarning(lcMail) << "mail not sent:" << texto;
        if (calla)
            throw MailError(QStringLiteral("Fallo al enviar la información: ") + mensaje, detalle);
        showPlainMessage(QStringLiteral("Fallo al enviar la información: ") + mensaje, detalle);
        return ResultadoEnvio::Fallido;
    // Takes QV_CORREO_ERROR and any unknown code, so neither can pass for a sent mail.
    default:
        qCWarning(lcMail) << "mail client failed:" << texto;
        throw MailError(texto);
    }
    qCInfo(lcMail) << "mail sent";
    if (calla)
        return ResultadoEnvio::Enviado;
    showConfirmation(QStringLiteral("Informacion enviada correctamente"));
    return ResultadoEnvio::Enviado;
}

void setCertificadosConfiablesParaPruebas(const QString& archivoCa)
{
    caPruebas() = archivoCa;
}

void setPlazosParaPruebas(const Plazos& p)
{
    plazos() = p;
}

} // namespace qv::mail
