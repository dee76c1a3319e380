// Amount and whole-number conversions and the figure rules on any text: a ConversionError or a Refusal is a
// proper answer, anything else is a fault. Fields are the input's lines.
#include "FuzzSupport.h"
#include "platform/Errors.h"
#include "settlements/Cifras.h"

#include <QStringList>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qvfuzz::prepare(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString input = qvfuzz::text(data, size);
    QStringList f = input.split(u'\n');
    while (f.size() < 10)
        f << QString();
    try {
        FormateaImporte(ValorImporte(f[0]));
    } catch (const qv::Error&) {
    }
    try {
        ValorEntero(f[1]);
    } catch (const qv::Error&) {
    }
    if (NormalizaImporte(f[2]).size() != f[2].size())
        std::abort();
    MayusculasAscii(f[3]);
    RellenaDos(f[3]);
    CompletaAnio(f[3]);
    CifrasLiquidacion c{f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], QDate(2024, 5, 20)};
    // The period rule reports through message boxes, which need the windows: left to the window tests.
    const int campo = 1 + (size > 0 ? data[0] % 9 : 0);
    try {
        AplicaRegla(static_cast<CampoCifra>(campo), c);
    } catch (const qv::Error&) {
    }
    try {
        CalculaInteres(f[0], f[1], QDate(2024, 5, 20));
    } catch (const qv::Error&) {
    }
    return 0;
}
