#pragma once
// The records of the four tables, as the program reads and writes them. Every field is the column's plain text
// (amounts with decimal comma and no trailing zeros, as the windows show them; empty text for no value), except the
// keys and the settlement's date. Each record is read and written by one mapper in database/ only.

#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace qv {

struct Empresa
{
    qint64 id = 0;
    QString RazonSocial;
    QString Pais;
    QString Provincia;
    QString Ciudad;
    QString Calle;
    QString Altura;
    QString Telefono;
    QString Estabelcimiento;
    QString convenio;
};

struct Empleado
{
    qint64 id = 0;
    QString Nombre;
    QString Dni; // as typed; duplicates are told by its digits (DigitosDni)
};

struct Liquidacion
{
    qint64 id = 0;
    QString Periodo;
    QString Cuota;
    QString Otros;
    QString Otros2;
    QString totaltrabajado;
    QString totalempleados;
    QString lugar;
    QDateTime fecha;
    QString efectivo;
    QString chequecasanum;
    QString chequecasamonto;
    QString chequenum;
    QString chequebco;
    QString chequemonto;
    QString totales;
    QString barCode;
    QString numero;
    QString numeropref;
    QString masasalarial;
    // The annulment mark: when, by which account of the operating system and why. A settlement without it counts;
    // an annulled one stays stored with its links and its number, but counts in no total.
    QDateTime AnuladaEl;
    QString AnuladaPor;
    QString AnuladaMotivo;

    bool anulada() const { return AnuladaEl.isValid(); }
};

// What a sum over settlements keeps: every one not annulled.
inline bool cuentaEnTotales(const Liquidacion& l)
{
    return !l.anulada();
}

// A link of one employee to one settlement (table liquidacionesEmp).
struct Vinculo
{
    qint64 id = 0;
    qint64 liquidacion = 0;
    qint64 empleado = 0;
};

} // namespace qv
