#pragma once

#include "database/Registros.h"

#include <QList>
#include <QString>
#include <QStringList>

// The plain-text summary of a saved settlement that is mailed after the save.
namespace qv {

struct ResumenMensaje
{
    QString asunto;
    QStringList lineas; // one body line each
};

// Subject "<RazonSocial> Periodo: <periodo>" (the period as typed in the entry window) and the body: 28 fixed
// lines, the last one empty, then one line per linked employee in the given order (name and D.N.I.). No value is
// trimmed or padded.
ResumenMensaje ArmaResumenLiquidacion(const Empresa& empresa, const Liquidacion& liquidacion, const QString& periodo,
                                      const QList<Empleado>& empleados);

} // namespace qv
