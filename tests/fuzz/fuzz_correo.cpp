// Any bytes as "sender.tma": read, converted and built into a message (never sent). Only ConversionError may
// come out.
#include "FuzzSupport.h"
#include "mail/Correo.h"
#include "platform/Errors.h"

#include <QFile>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qvfuzz::prepare(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        QFile f(QStringLiteral("sender.tma"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const std::optional<QStringList> lineas = qv::mail::LeeLineas(QStringLiteral("sender.tma"));
    if (!lineas)
        std::abort();
    try {
        qv::mail::ConvierteEntero(qv::mail::Linea(*lineas, 7));
    } catch (const qv::ConversionError&) {
    }
    qv::mail::DatosCorreo datos;
    try {
        datos = qv::mail::LeeDatosCorreo(*lineas);
    } catch (const qv::ConversionError&) {
        datos.remitente = qv::mail::Linea(*lineas, 13);
        datos.destinatarios = qv::mail::Linea(*lineas, 17);
    }
    const qv::mail::Mensaje m = qv::mail::ArmaMensaje(datos, qv::mail::Linea(*lineas, 1), lineas->mid(1, 4));
    // No header may be smuggled in through a field: the header ends at the first empty line.
    const QByteArray header = m.datos.left(m.datos.indexOf("\r\n\r\n"));
    for (const QByteArray& line : header.split('\n'))
        if (line.startsWith("Bcc:") || line.startsWith("bcc:"))
            std::abort();
    return 0;
}
