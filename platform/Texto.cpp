/*
 * Two small text rules, each changing a copy of its argument and returning it.
 */
#include "platform/Texto.h"

QString MayusculasAscii(const QString& texto)
{
    QString r = texto;
    for (QChar& ch : r) {
        if (ch >= QLatin1Char('a') && ch <= QLatin1Char('z'))
            ch = QChar(ch.unicode() - 'a' + 'A');
    }
    return r;
}

QString SumaUnoADigitos(QString digitos)
{
    qsizetype i = digitos.size() - 1;
    while (i >= 0 && digitos[i] == QLatin1Char('9')) {
        digitos[i] = QLatin1Char('0');
        --i;
    }
    // No digit was left to raise: "99" has become "00" and takes a leading 1. An empty text gives
    // "1".
    if (i < 0)
        digitos.prepend(QLatin1Char('1'));
    else
        digitos[i] = QChar(digitos[i].unicode() + 1);
    return digitos;
}
