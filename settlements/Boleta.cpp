/*
 * Turns the texts of a settlement into its slip number and barcode digits, and refuses what the
 * fixed layout cannot hold. NumeroDeBoleta builds the twelve digits that ArmaCodigoBarras expects
 * as numeroBoleta. ArmaCodigoBarras itself tests lengths, the due date and that each position is a
 * digit; the range of the month is left to VerificaParaGuardar. The functions share no changing
 * state, and failures leave as exceptions before a result is returned.
 */
#include "settlements/Boleta.h"

#include "platform/Errors.h"
#include "settlements/Cifras.h"

#include <QRegularExpression>

// "2" gives "0002"; an empty text, or one of more than four characters, gives an empty result.
QString RellenaCuatro(const QString& texto)
{
    if (texto.isEmpty() || texto.size() > 4)
        return QString();
    return QString(4 - texto.size(), QLatin1Char('0')) + texto;
}

// An empty result means the text does not fit, which NumeroDeBoleta turns into a refusal.
QString RellenaOcho(const QString& texto)
{
    if (texto.isEmpty() || texto.size() > 8)
        return QString();
    return QString(8 - texto.size(), QLatin1Char('0')) + texto;
}

NumeroBoleta NumeroDeBoleta(const FilaNumeracion* primeraDelPeriodo, qint64 ultimoId)
{
    NumeroBoleta r;
    if (primeraDelPeriodo) {
        r.prefijo = 2;
        const QString& stored = primeraDelPeriodo->numero;
        bool ok = false;
        r.numero = stored.toLongLong(&ok);
        // toLongLong skips spaces around the number, so " 12" would convert; comparing with the
        // trimmed text refuses it.
        if (!ok || stored.trimmed() != stored)
            throw qv::ConversionError(
                QStringLiteral("EL NÚMERO DE BOLETA GUARDADO '%1' NO ES UN NÚMERO ENTERO VÁLIDO").arg(stored));
    } else {
        r.prefijo = 1;
        r.numero = ultimoId + 1;
    }
    // 99999999 is the largest number that fits; 100000000 comes back empty and is refused.
    const QString numero = RellenaOcho(QString::number(r.numero));
    if (numero.isEmpty())
        throw qv::Refusal(
            QStringLiteral("EL NÚMERO DE BOLETA %1 NO CABE EN LOS OCHO DÍGITOS DEL CÓDIGO DE BARRAS").arg(r.numero));
    // Prefix 1 and number 123 give "000100000123".
    r.texto = RellenaCuatro(QString::number(r.prefijo)) + numero;
    return r;
}

void VerificaParaGuardar(const QString& periodo, const QString& totaltrabajado, const QString& totalempleados)
{
    static const QRegularExpression formato(QStringLiteral("^[0-9]{4}-(0[1-9]|1[0-2])$"));
    if (!formato.match(periodo).hasMatch())
        throw qv::Refusal(
            QStringLiteral("EL PERIODO '%1' NO ES VÁLIDO: DEBE SER AÑO Y MES (AAAA-MM) CON UN MES DE 01 A 12")
                .arg(periodo));
    const auto negativo = [](const QString& texto) {
        bool ok = false;
        const double valor = QString(texto).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        return ok && valor < 0;
    };
    if (negativo(totalempleados))
        throw qv::Refusal(QStringLiteral("EL TOTAL DE EMPLEADOS NO PUEDE SER NEGATIVO: %1").arg(totalempleados));
    if (negativo(totaltrabajado))
        throw qv::Refusal(QStringLiteral("EL TOTAL TRABAJADO NO PUEDE SER NEGATIVO: %1").arg(totaltrabajado));
}

QString ArmaCodigoBarras(const QString& convenio, const QString& periodo, const QString& numeroBoleta,
                         const QString& totalPago, const QDate& vencimiento)
{
    if (convenio.size() < 4)
        throw qv::Refusal(QStringLiteral("EL CÓDIGO DE CONVENIO DE LA EMPRESA DEBE TENER AL MENOS CUATRO CARACTERES "
                                         "(REVISE LA PREPARACIÓN DE LA BASE DE DATOS)"));
    if (periodo.size() < 7)
        throw qv::Refusal(
            QStringLiteral("EL PERIODO '%1' ES DEMASIADO CORTO: DEBE TENER SIETE CARACTERES (AAAA-MM)").arg(periodo));
    // The comma takes no place in the barcode: "999999999,99" counts as eleven digits and just
    // fits.
    if (QString(totalPago).remove(QLatin1Char(',')).size() > 11)
        throw qv::Refusal(QStringLiteral("EL TOTAL A PAGAR %1 SUPERA LOS ONCE DÍGITOS QUE ADMITE EL CÓDIGO DE BARRAS "
                                         "(HASTA 999999999,99)")
                              .arg(totalPago));
    if (numeroBoleta.size() > 12)
        throw qv::Refusal(QStringLiteral("EL NÚMERO DE BOLETA %1 NO CABE EN LOS DOCE DÍGITOS DEL CÓDIGO DE BARRAS")
                              .arg(numeroBoleta));
    if (!vencimiento.isValid())
        throw qv::Refusal(QStringLiteral("LA FECHA DE VENCIMIENTO NO ES VÁLIDA"));

    // Positions from 0: agreement code 0-3, year 4-7, month 8-9, slip number 10-21, payment total
    // 22-32, due date 33-40. Starting with zeros is what pads a short total on the left.
    QString d(41, QLatin1Char('0'));
    d.replace(0, 4, convenio.left(4));
    d.replace(4, 4, periodo.left(4));
    // "2024-05" gives "2024" and "05"; the character between them is skipped without being looked
    // at.
    d.replace(8, 2, periodo.mid(5, 2));
    // Written from the left with no padding of its own, so it relies on getting all twelve digits.
    for (qsizetype i = 0; i < numeroBoleta.size(); ++i)
        d[10 + i] = numeroBoleta[i];

    const QString tail = totalPago + CompletaAnio(QString::number(vencimiento.year())) +
                         RellenaDos(QString::number(vencimiento.month())) +
                         RellenaDos(QString::number(vencimiento.day()));
    // Filled from the right, leaving out commas. With an eight-digit date, "1234,56" lands as
    // 123456 in positions 27 to 32. The limit of eleven digits checked above keeps the total from
    // running into the slip number.
    qsizetype pos = 40;
    for (qsizetype i = tail.size() - 1; i >= 0 && pos >= 0; --i) {
        if (tail[i] == QLatin1Char(','))
            continue;
        d[pos--] = tail[i];
    }

    long sum = 0;
    for (int p = 1; p <= 41; ++p) {
        const QChar ch = d[p - 1];
        // The fields were copied in without looking at their characters, so this test is what
        // guarantees digits, the agreement code included.
        if (!(ch >= QLatin1Char('0') && ch <= QLatin1Char('9')))
            throw qv::ConversionError(
                QStringLiteral("EL CÓDIGO DE BARRAS NO ADMITE '%1' EN LA POSICIÓN %2: SOLO DÍGITOS").arg(ch).arg(p));
        // p counts from 1: the first digit weighs 1, and the rest repeat 3, 5, 7, 9, so positions
        // 2 and 6 both weigh 3.
        const int weight = p == 1 ? 1 : 3 + 2 * ((p - 2) % 4);
        sum += (ch.unicode() - '0') * weight;
    }
    // The halving drops the remainder: a sum of 475 gives 237 and the check digit 7.
    return d + QString::number((sum / 2) % 10);
}
