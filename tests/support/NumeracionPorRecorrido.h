#pragma once
// The slip numbering by walking every stored settlement in id order: the reference the keyed look-ups of the
// application must agree with.

#include "settlements/Boleta.h"

inline NumeroBoleta NumeraBoleta(const QString& periodo, const QList<FilaNumeracion>& filas)
{
    for (const FilaNumeracion& fila : filas) {
        if (fila.periodo == periodo)
            return NumeroDeBoleta(&fila, 0);
    }
    return NumeroDeBoleta(nullptr, filas.isEmpty() ? 0 : filas.last().id);
}
