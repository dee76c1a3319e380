#pragma once

// The slip number and the 42-digit barcode of a settlement. Widget-free: the save hands in texts and rows.

#include <QDate>
#include <QList>
#include <QString>

QString RellenaCuatro(const QString& texto);
QString RellenaOcho(const QString& texto);

// One stored settlement as the numbering sees it.
struct FilaNumeracion
{
    qint64 id = 0;
    QString periodo;
    QString numero;
};

struct NumeroBoleta
{
    int prefijo = 1;
    qint64 numero = 0;
    QString texto; // RellenaCuatro(prefijo) + RellenaOcho(numero): twelve digits
};

// The first settlement of a period opens a new number (the newest id + 1); later ones repeat the number of the
// first stored settlement of that period under prefix 0002. The period is compared as exact text.
// The result of the numbering from its two findings: the first row of the period (if any) and the newest id.
// Throws qv::ConversionError for a stored numero that is not a whole number, and qv::Refusal for a number that does
// not fit in eight digits.
NumeroBoleta NumeroDeBoleta(const FilaNumeracion* primeraDelPeriodo, qint64 ultimoId);

// Refusals for inputs the barcode layout cannot hold.
inline const QString kErrorSinEmpresa = QStringLiteral(
    "NO HAY DATOS DE LA EMPRESA: CARGUE LOS DATOS DE LA EMPRESA Y SU CÓDIGO DE CONVENIO ANTES DE GUARDAR");

// What a slip the bank can process needs besides the barcode's own limits: a period of four digits, "-" and a
// month 01 to 12, and no negative employee count or hours. Throws qv::Refusal; texts that are not numbers are left
// to the conversion of the save.
void VerificaParaGuardar(const QString& periodo, const QString& totaltrabajado, const QString& totalempleados);

// agreement code, period text, slip number text, payment total text, due date -> 41 digits and a check digit.
// Throws qv::Refusal when the layout cannot hold an input and qv::ConversionError when a position is not a digit.
QString ArmaCodigoBarras(const QString& convenio, const QString& periodo, const QString& numeroBoleta,
                         const QString& totalPago, const QDate& vencimiento);
