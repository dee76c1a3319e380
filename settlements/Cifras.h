#pragma once

// The figure rules of a settlement: plain functions over texts and one date, with no widget. The entry window
// hands its field texts in through CifrasLiquidacion, runs a rule and writes every text back, also when the rule
// threw: a rule that fails keeps what its earlier steps wrote, exactly as the user should see it.

#include "platform/Texto.h"

#include <QDate>
#include <QString>

// Texts: two-digit and four-digit-year forms.
QString RellenaDos(const QString& texto);
QString CompletaAnio(const QString& texto);
// The period of a date: year, "-", two-digit month (7 March 2013 gives 2013-03).
QString PeriodoPorDefecto(const QDate& fecha);

// Every character that is neither a digit nor "," becomes ","; the length never changes.
QString NormalizaImporte(const QString& texto);
// Fixed point, two decimals, decimal comma, no thousands separator, ten significant digits.
QString FormateaImporte(double valor);
// Digits with at most one comma and at least one digit; anything else throws qv::ConversionError naming the text.
double ValorImporte(const QString& texto);
// An optional sign and digits; anything else throws qv::ConversionError naming the text.
int ValorEntero(const QString& texto);

// Late-payment interest: 10 % of the fee for each 30 days, 15 days of allowance in the month after the period.
QString CalculaInteres(const QString& periodo, const QString& cuota, const QDate& fecha);

struct CifrasLiquidacion
{
    QString periodo;
    QString masasalarial;
    QString cuota;
    QString otros;
    QString otros2;
    QString totales;
    QString efectivo;
    QString Edit2; // cheque or money order drawn on the receiving bank itself
    QString Edit5; // cheque or money order drawn on another bank
    QString Edit7; // payment total
    QDate fecha;
};

// The shared steps.
void PasoInteres(CifrasLiquidacion& c);
void PasoTotalCifras(CifrasLiquidacion& c);
void PasoTotalPago(CifrasLiquidacion& c);

// Which field the user left (or, for fecha, changed).
enum class CampoCifra { periodo, masasalarial, cuota, otros, otros2, totales, efectivo, Edit2, Edit5, fecha };

// Runs the recomputation rule of one field. Throws qv::ConversionError at the first text that does not convert.
void AplicaRegla(CampoCifra campo, CifrasLiquidacion& c);

// Checks the period as the user leaves it, reporting through message boxes. Returns false when the length is
// wrong, which ends the rule before the interest step.
bool VerificaPeriodo(const QString& periodo);
