#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The plain-text summary of a saved settlement that is mailed after the save.
namespace qv {

// Employer record fields, each as the column's plain text.
struct ResumenEmpleador
{
    QString RazonSocial;
    QString Provincia;
    QString Ciudad;
    QString Calle;
    QString Altura;
    QString Estabelcimiento;
    QString Telefono;
};

// Fields of the stored settlement row, each as the column's plain text (amounts with decimal comma, no grouping).
struct ResumenLiquidacion
{
    QString Periodo;
    QString numeropref;
    QString numero;
    QString totaltrabajado;
    QString totalempleados;
    QString masasalarial;
    QString Cuota;
    QString Otros;
    QString Otros2;
    QString totales;
    QString efectivo;
    QString chequecasanum;
    QString chequecasamonto;
    QString chequenum;
    QString chequebco;
    QString chequemonto;
};

struct ResumenEmpleado
{
    QString nombre;
    QString dni;
};

struct ResumenMensaje
{
    QString asunto;
    QStringList lineas; // one body line each
};

// Subject "<RazonSocial> Periodo: <periodo>" (the period as typed in the entry window) and the body: 28 fixed
// lines, the last one empty, then one line per linked employee in the given order. No value is trimmed or padded.
ResumenMensaje ArmaResumenLiquidacion(const ResumenEmpleador& empresa, const ResumenLiquidacion& liquidacion,
                                      const QString& periodo, const QList<ResumenEmpleado>& empleados);

} // namespace qv
