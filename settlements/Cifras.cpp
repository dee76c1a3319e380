/*
 * Turns the texts of a settlement's fields into fee, interest and totals, and writes the results
 * back as texts. AplicaRegla picks the steps for one field: an amount rule normalises a text
 * first, then works out the interest again, then sums one of the two totals. CifrasLiquidacion is
 * the state these steps share, and a later step parses what an earlier one wrote, so their order
 * matters. A text that does not convert stops the rule with qv::ConversionError.
 */
#include "settlements/Cifras.h"

#include "platform/Errors.h"
#include "platform/Messages.h"

#include <cmath>
#include <cstdio>

QString RellenaDos(const QString& texto)
{
    return texto.size() < 2 ? QStringLiteral("0") + texto : texto;
}

// "13" becomes "2013"; a text of four or more characters passes unchanged.
QString CompletaAnio(const QString& texto)
{
    return texto.size() < 4 ? QStringLiteral("20") + texto : texto;
}

QString PeriodoPorDefecto(const QDate& fecha)
{
    return CompletaAnio(QString::number(fecha.year())) + QLatin1Char('-') + RellenaDos(QString::number(fecha.month()));
}

// "12.50" becomes "12,50", but a grouped "1.234,50" becomes "1,234,50", whose two commas
// ValorImporte refuses.
QString NormalizaImporte(const QString& texto)
{
    QString r = texto;
    for (QChar& ch : r) {
        if (!(ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) && ch != QLatin1Char(','))
            ch = QLatin1Char(',');
    }
    return r;
}

QString FormateaImporte(double valor)
{
    if (!std::isfinite(valor))
        throw qv::ConversionError(QStringLiteral("EL IMPORTE CALCULADO NO ES UN NÚMERO VÁLIDO"));
    const bool negative = valor < 0;
    const double magnitude = std::fabs(valor);
    QString cents = QStringLiteral("0");
    if (magnitude != 0) {
        // The exact decimal expansion of the double, so that halves round away from zero on what is really stored.
        char buffer[128];
        // One digit before the point and 70 after it: even with a three-digit exponent the text
        // stays under 80 characters, so it fits the buffer.
        std::snprintf(buffer, sizeof buffer, "%.70e", magnitude);
        const QString sci = QString::fromLatin1(buffer);
        const qsizetype ePos = sci.indexOf(QLatin1Char('e'));
        const int exponent = sci.mid(ePos + 1).toInt();
        const QString digits = sci.left(1) + sci.mid(2, ePos - 2);
        // Keep the digits down to the cents, but no more than ten significant ones while the whole part fits in ten.
        int keep = exponent + 3;
        // 123456789.125 has exponent 8, so 11 digits would reach the cents; the cap keeps
        // 1234567891 and the result is 123456789,10.
        if (exponent < 10 && keep > 10)
            keep = 10;
        // Below 0.001 keep is negative and the amount stays zero. At 0.005 keep is 0: no digit is
        // kept, but the first dropped one is a 5, which makes one cent.
        if (keep >= 0) {
            QString kept = digits.left(keep).leftJustified(keep, QLatin1Char('0'));
            if (kept.isEmpty())
                kept = QStringLiteral("0");
            // The first dropped digit alone decides: 0.125 keeps "12", drops a 5 and ends as 0,13.
            if (keep < digits.size() && digits.at(keep) >= QLatin1Char('5'))
                kept = SumaUnoADigitos(kept);
            cents = kept + QString(exponent + 3 - keep, QLatin1Char('0'));
        }
    }
    while (cents.size() < 3)
        cents.prepend(QLatin1Char('0'));
    const qsizetype whole = cents.size() - 2;
    QString text = cents.left(whole);
    while (text.size() > 1 && text.front() == QLatin1Char('0'))
        text.remove(0, 1);
    text += QLatin1Char(',') + cents.mid(whole);
    // An amount such as -0.001 rounds to 0,00 and must not show a sign.
    if (negative && text != QLatin1String("0,00"))
        text.prepend(QLatin1Char('-'));
    return text;
}

double ValorImporte(const QString& texto)
{
    int digits = 0;
    int commas = 0;
    int others = 0;
    for (const QChar ch : texto) {
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
            ++digits;
        else if (ch == QLatin1Char(','))
            ++commas;
        else
            ++others;
    }
    // Signs and spaces count as others, so a negative amount is refused, as is an empty text.
    if (digits == 0 || commas > 1 || others > 0)
        throw qv::ConversionError(QStringLiteral("'%1' NO ES UN IMPORTE VÁLIDO").arg(texto));
    QString plain = texto;
    plain.replace(QLatin1Char(','), QLatin1Char('.'));
    if (plain.startsWith(QLatin1Char('.')))
        plain.prepend(QLatin1Char('0'));
    bool ok = false;
    const double v = plain.toDouble(&ok);
    if (!ok)
        throw qv::ConversionError(QStringLiteral("'%1' NO ES UN IMPORTE VÁLIDO").arg(texto));
    return v;
}

int ValorEntero(const QString& texto)
{
    qsizetype i = 0;
    if (!texto.isEmpty() && (texto[0] == QLatin1Char('-') || texto[0] == QLatin1Char('+')))
        i = 1;
    // An empty text or a lone sign leaves no digits and is refused.
    bool digitsOnly = i < texto.size();
    for (qsizetype k = i; k < texto.size(); ++k) {
        if (!(texto[k] >= QLatin1Char('0') && texto[k] <= QLatin1Char('9')))
            digitsOnly = false;
    }
    bool ok = false;
    // A number beyond the range of int fails here and ends in the same error.
    const int v = digitsOnly ? texto.toInt(&ok) : 0;
    if (!ok)
        throw qv::ConversionError(QStringLiteral("'%1' NO ES UN NÚMERO ENTERO VÁLIDO").arg(texto));
    return v;
}

QString CalculaInteres(const QString& periodo, const QString& cuota, const QDate& fecha)
{
    const int anio = ValorEntero(periodo.left(4));
    const int mes = ValorEntero(periodo.mid(5, 2));
    // Months count as 30 days and years as 360, starting at the month after the period: 2013-12
    // paid in January 2014 gives 360 - 360 = 0.
    int dias = (fecha.year() - anio) * 360 + (fecha.month() - mes - 1) * 30;
    // For 2013-03, 10 May 2013 gives 30 + 10 = 40 days. In April the difference is 0 and the days
    // after the 15th count alone: 20 April gives 5.
    if (dias != 0)
        dias += fecha.day();
    else if (fecha.day() > 15)
        dias = fecha.day() - 15;
    const double tasa = ValorImporte(cuota) * 0.1;
    // A fee of 1000 and 40 days give 40 * 100 / 30, that is 133,33.
    const double interes = dias * tasa / 30;
    if (interes <= 0)
        return QStringLiteral("0");
    return FormateaImporte(interes);
}

void PasoInteres(CifrasLiquidacion& c)
{
    // Replaces whatever otros held, so it has to run before PasoTotalCifras adds otros up.
    c.otros = CalculaInteres(c.periodo, c.cuota, c.fecha);
}

void PasoTotalCifras(CifrasLiquidacion& c)
{
    // The three texts are parsed before totales is written, so a failure leaves the previous total
    // in place.
    double total = ValorImporte(c.cuota);
    total += ValorImporte(c.otros);
    total += ValorImporte(c.otros2);
    c.totales = FormateaImporte(total);
}

void PasoTotalPago(CifrasLiquidacion& c)
{
    double total = ValorImporte(c.efectivo);
    total += ValorImporte(c.Edit2);
    total += ValorImporte(c.Edit5);
    c.Edit7 = FormateaImporte(total);
}

bool VerificaPeriodo(const QString& periodo)
{
    const QString formato = QStringLiteral("FORMATO DE PERIODO INCORRECTO");
    if (periodo.size() != 7) {
        qv::showRefusal(formato);
        return false;
    }
    // A misplaced hyphen is reported but does not change the result, so the caller still goes on
    // to the interest.
    for (int i = 0; i < 7; ++i) {
        if (i != 4 && periodo[i] == QLatin1Char('-')) {
            qv::showRefusal(formato);
            qv::showPlainMessage(QStringLiteral("CARACTER NO VALIDO: \"") + periodo[i] +
                                 QStringLiteral(" EN ESA POSICIÓN\""));
        }
    }
    return true;
}

void AplicaRegla(CampoCifra campo, CifrasLiquidacion& c)
{
    switch (campo) {
    case CampoCifra::periodo:
        if (VerificaPeriodo(c.periodo))
            PasoInteres(c);
        return;
    case CampoCifra::fecha:
        PasoInteres(c);
        return;
    case CampoCifra::masasalarial:
        c.masasalarial = NormalizaImporte(c.masasalarial);
        // The fee is 1 % of the wages: 12345,67 gives 123,46. It is written before the interest
        // step, which reads it.
        c.cuota = FormateaImporte(ValorImporte(c.masasalarial) / 100);
        PasoInteres(c);
        PasoTotalCifras(c);
        return;
    case CampoCifra::cuota:
        c.cuota = NormalizaImporte(c.cuota);
        PasoInteres(c);
        PasoTotalCifras(c);
        return;
    case CampoCifra::otros:
        c.otros = NormalizaImporte(c.otros);
        PasoInteres(c);
        PasoTotalCifras(c);
        return;
    case CampoCifra::otros2:
    case CampoCifra::totales: // leaving the totals cleans otros2, not the totals
        c.otros2 = NormalizaImporte(c.otros2);
        PasoInteres(c);
        PasoTotalCifras(c);
        return;
    case CampoCifra::efectivo:
        c.efectivo = NormalizaImporte(c.efectivo);
        PasoInteres(c);
        PasoTotalPago(c);
        return;
    case CampoCifra::Edit2:
        c.Edit2 = NormalizaImporte(c.Edit2);
        PasoInteres(c);
        PasoTotalPago(c);
        return;
    case CampoCifra::Edit5:
        c.Edit5 = NormalizaImporte(c.Edit5);
        PasoInteres(c);
        PasoTotalPago(c);
        return;
    }
}
