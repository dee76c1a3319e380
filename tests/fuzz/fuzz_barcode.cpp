// The slip's barcode from any five fields (agreement code, period, slip number, total, due date as yyyyMMdd), and
// the bar encoder on any text. Refusal, ConversionError and ReportError are answers; the digits built must be 42
// and must encode.
#include "FuzzSupport.h"
#include "platform/Barcode.h"
#include "platform/Errors.h"
#include "platform/ModuloImpresion.h"
#include "settlements/Boleta.h"

#include <QStringList>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qvfuzz::prepare(argc, argv);
    // The encoder lives in the print module: without it every input would end as a ReportError and test nothing.
    qv::moduloImpresion();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString input = qvfuzz::text(data, size);
    QStringList f = input.split(u'\n');
    while (f.size() < 5)
        f << QString();
    RellenaCuatro(f[2]);
    RellenaOcho(f[2]);
    try {
        const QString digits =
            ArmaCodigoBarras(f[0], f[1], f[2], f[3], QDate::fromString(f[4], QStringLiteral("yyyyMMdd")));
        if (digits.size() != 42)
            std::abort();
        if (qv::encodeInterleaved2of5(digits).bars.isEmpty())
            std::abort();
    } catch (const qv::Error&) {
    }
    try {
        qv::encodeInterleaved2of5(input);
    } catch (const qv::ReportError&) {
    }
    return 0;
}
