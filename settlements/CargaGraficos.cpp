// The program's side of the chart module: found and loaded at its first use.
#include "platform/Errors.h"
#include "platform/Modulos.h"
#include "settlements/ModuloGraficos.h"

namespace qv {

ModuloGraficos& moduloGraficos()
{
    static ModuloGraficos* modulo = nullptr; // charts are drawn on the window thread only
    if (!modulo) {
        QString error;
        auto entrada = reinterpret_cast<QvGraficosEntrada>(entradaDeModulo(
            QStringLiteral("quelvora-graficos.so"), QV_GRAFICOS_ENTRADA, QStringLiteral("de gráficos"), &error));
        if (!entrada)
            throw ReportError(error);
        modulo = entrada();
    }
    return *modulo;
}

} // namespace qv
