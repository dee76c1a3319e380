#pragma once

// The one entry point of the mail module (quelvora-correo.so), which holds everything that needs GMime and
// libcurl. The program loads it the first time a message goes out, so that those libraries are not loaded at
// start-up. Plain data only: no Qt type and no exception crosses this line. The module shows nothing.

#include <stddef.h>

extern "C" {

// UTF-8 text or bytes; not terminated.
struct QvCorreoTexto
{
    const char* datos;
    size_t largo;
};

struct QvCorreoAdjunto
{
    QvCorreoTexto nombre;
    QvCorreoTexto tipo;
    QvCorreoTexto datos;
};

// One send: the settings read from "sender.tma", the message and the transfer's limits.
struct QvCorreoPedido
{
    QvCorreoTexto servidor;
    int puerto;
    QvCorreoTexto usuario;
    QvCorreoTexto clave;
    QvCorreoTexto remitente;
    QvCorreoTexto destinatarios;
    QvCorreoTexto asunto;
    const QvCorreoTexto* cuerpo;
    size_t lineasCuerpo;
    const QvCorreoAdjunto* adjuntos;
    size_t cantidadAdjuntos;
    QvCorreoTexto certificados; // file of trusted authorities; empty: the system's
    int plazoConexion;
    int plazoTotal;
    int plazoSinAvance;
};

enum QvCorreoDesenlace {
    QV_CORREO_ENVIADO = 0,
    QV_CORREO_SIN_CONEXION = 1, // the server could not be reached or the connection not set up
    QV_CORREO_FALLIDO = 2,      // connected, then the server or the transmission failed
    QV_CORREO_ERROR = 3         // the mail client itself could not work
};

// Why a send failed (qv::mail::Causa, in the same order).
enum QvCorreoCausa {
    QV_CORREO_CAUSA_OTRA = 0,
    QV_CORREO_CAUSA_INALCANZABLE = 1,
    QV_CORREO_CAUSA_CREDENCIALES = 2,
    QV_CORREO_CAUSA_CERTIFICADO = 3,
    QV_CORREO_CAUSA_PLAZO = 4,
    QV_CORREO_CAUSA_DESTINATARIO = 5
};

// texto: what went wrong (UTF-8, terminated, cut to the buffer at a character boundary); empty when sent.
// respuesta: the server's refusal, when there was one, the same way.
struct QvCorreoResultado
{
    int desenlace;
    char texto[2048];
    int causa;
    char respuesta[512];
};

// The name carries the version of these structures: a module of another build is not found instead of misread.
#define QV_CORREO_ENTRADA "quelvora_correo_envia_v2"
typedef void (*QvCorreoEntrada)(const QvCorreoPedido* pedido, QvCorreoResultado* resultado);
}
