/*
 * Converts column values into one stored form and turns that form back into text. toStored takes
 * what a user or caller supplies, expects a decimal comma and throws ConversionError on a value
 * the column cannot take. fromDriver takes what the engine returned, expects a decimal point and
 * gives an invalid QVariant for what it cannot read. Both pass amounts through normaliseDecimal,
 * so equal amounts in a column end up as the same text. plainText, displayText and formatMoney
 * start from that stored form, and nothing is kept between calls except the constant regular
 * expressions.
 */
#include "database/Values.h"

#include "platform/Errors.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>
#include <cmath>

namespace qv::db {

namespace {

// Normalises a decimal text with "." as separator ("+0012.3400" -> "12.34", "-0" -> "0").
QString normaliseDecimal(QString sign, QString whole, QString fraction)
{
    // The size check keeps the last digit, so "000" becomes "0" and not an empty text.
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    // Must come after both trimming loops: "-0.00" is recognised as zero once its fraction has
    // become empty, and then loses its minus.
    if (whole == QLatin1String("0") && fraction.isEmpty())
        sign.clear();
    if (sign == QLatin1String("+"))
        sign.clear();
    return sign + whole + (fraction.isEmpty() ? QString() : QLatin1Char('.') + fraction);
}

// Counts digits before the decimal separator, which moneyFromText checks after rounding.
int maxWholeDigits(ColumnType type)
{
    return type == ColumnType::Money ? 15 : 18;
}

// Decimals kept for a column. Anything but Money gets 0, so "2,5" given to a Decimal column is
// stored as "3".
int scaleOf(ColumnType type)
{
    return type == ColumnType::Money ? 4 : 0;
}

// Rounds a normalised decimal text half away from zero to `scale` decimals.
QString roundDecimal(const QString& decimal, int scale)
{
    const int dot = decimal.indexOf(QLatin1Char('.'));
    // A text that already fits is returned untouched. Past this point there are more than `scale`
    // decimals, so the digit read at dotPos + 1 + scale exists.
    if (dot < 0 || decimal.size() - dot - 1 <= scale)
        return decimal;
    const bool negative = decimal.startsWith(QLatin1Char('-'));
    QString digits = decimal.mid(negative ? 1 : 0);
    const int dotPos = digits.indexOf(QLatin1Char('.'));
    const bool up = digits.at(dotPos + 1 + scale) >= QLatin1Char('5');
    QString kept = digits.left(dotPos) + digits.mid(dotPos + 1, scale); // all digits, no separator
    // Carries by hand on the digit text, so no precision is lost. "9.99996" at scale 4 keeps
    // "99999" and rounds up: every 9 turns to 0, a leading 1 gives "100000", which splits into
    // "10" and "0000" and normalises to "10".
    if (up) {
        int i = kept.size() - 1;
        while (i >= 0 && kept[i] == QLatin1Char('9')) {
            kept[i] = QLatin1Char('0');
            --i;
        }
        if (i < 0)
            kept.prepend(QLatin1Char('1'));
        else
            kept[i] = QChar(kept[i].unicode() + 1);
    }
    // Splits from the right, because a carry may have made the whole part one digit longer than it
    // was at dotPos.
    const QString whole = kept.left(kept.size() - scale);
    const QString fraction = kept.right(scale);
    return normaliseDecimal(negative ? QStringLiteral("-") : QString(), whole, fraction);
}

QString decimalFromDouble(double v, int scale)
{
    // Infinity and NaN have no decimal text. The empty result tells callers there is no value:
    // toStored throws on it, fromDriver returns an invalid QVariant.
    if (!std::isfinite(v))
        return QString();
    const QString s = QString::number(v, 'f', scale);
    static const QRegularExpression re(QStringLiteral("^([-+]?)(\\d+)(?:\\.(\\d*))?$"));
    const auto m = re.match(s);
    return m.hasMatch() ? normaliseDecimal(m.captured(1), m.captured(2), m.captured(3)) : QString();
}

// Splits a plain decimal text ("-12.340") into sign, whole and fraction digits without a regular expression: the
// driver's values are read by the hundred thousand when a statement opens.
bool splitDecimal(QStringView text, QString* sign, QString* whole, QString* fraction)
{
    text = text.trimmed();
    qsizetype i = 0;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        *sign = text.mid(i++, 1).toString();
    const qsizetype wholeStart = i;
    // isDigit also accepts digits of other scripts, so the test below 128 limits this to 0-9.
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128)
        ++i;
    *whole = text.mid(wholeStart, i - wholeStart).toString();
    if (i < text.size() && text[i] == QLatin1Char('.')) {
        const qsizetype fractionStart = ++i;
        while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128)
            ++i;
        *fraction = text.mid(fractionStart, i - fractionStart).toString();
    }
    // The whole text must be consumed and hold at least one digit: "5." and ".5" pass, "." and
    // "1e+15" do not. On false the output strings may be partly filled and must not be used.
    return i == text.size() && (!whole->isEmpty() || !fraction->isEmpty());
}

// A decimal text as the driver gives it ("9.0700", "9.07000000000000028", "1e+15"): exact when it can be.
QString decimalFromDriverText(const QString& text, int scale)
{
    QString sign, whole, fraction;
    if (splitDecimal(text, &sign, &whole, &fraction)) {
        if (fraction.size() <= scale)
            return normaliseDecimal(sign, whole, fraction);
        // A binary floating point value read back (SQLite): round to the column's scale.
        if (whole.size() + fraction.size() > 15)
            return decimalFromDouble(text.toDouble(), scale);
        return roundDecimal(normaliseDecimal(sign, whole, fraction), scale);
    }
    // Reached by exponent forms such as "1e+15", which splitDecimal refuses. Text that is no
    // number at all gives an empty result.
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? decimalFromDouble(v, scale) : QString();
}

// "2012-06-10 00:00:00[.fff]" or "2012-06-10": the form every engine gives dates in as text.
QDateTime isoDateTime(QStringView s)
{
    // Reads digits at a fixed position, checking bounds itself. It clears *ok on failure but never
    // sets it, so several calls can share one flag and a single bad field spoils the whole result.
    auto number = [&s](qsizetype from, qsizetype length, bool* ok) {
        int n = 0;
        for (qsizetype i = from; i < from + length; ++i) {
            if (i >= s.size() || !s[i].isDigit() || s[i].unicode() >= 128) {
                *ok = false;
                return 0;
            }
            n = n * 10 + (s[i].unicode() - '0');
        }
        return n;
    };
    bool ok = s.size() >= 10 && s[4] == QLatin1Char('-') && s[7] == QLatin1Char('-');
    const QDate d(number(0, 4, &ok), number(5, 2, &ok), number(8, 2, &ok));
    QTime t(0, 0);
    if (ok && s.size() >= 19 && (s[10] == QLatin1Char(' ') || s[10] == QLatin1Char('T'))) {
        int ms = 0;
        if (s.size() > 20 && s[19] == QLatin1Char('.')) {
            bool msOk = true;
            ms = number(20, std::min<qsizetype>(3, s.size() - 20), &msOk);
            // Scales a short fraction to milliseconds: ".5" reads as 5 and is multiplied twice to
            // 500. Digits after the third are not read.
            for (qsizetype k = s.size() - 20; k < 3; ++k)
                ms *= 10;
            if (!msOk)
                ms = 0;
        }
        t = QTime(number(11, 2, &ok), number(14, 2, &ok), number(17, 2, &ok), ms);
    } else if (s.size() != 10) {
        ok = false;
    }
    return ok && d.isValid() && t.isValid() ? QDateTime(d, t) : QDateTime();
}

QString moneyFromText(const ColumnDef& column, const QString& text)
{
    // Decimal comma only; a point (decimal or thousands) is refused, as the regional settings require.
    static const QRegularExpression re(QStringLiteral("^\\s*([-+]?)(\\d*)(?:,(\\d*))?\\s*$"));
    const auto m = re.match(text);
    // Both digit groups are optional in the pattern so that ",5" and "5," are accepted. This check
    // refuses what would then also match: an empty text, a lone sign or a lone comma.
    if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(3).isEmpty()))
        throw ConversionError(QStringLiteral("'%1' NO ES UN IMPORTE VÁLIDO PARA %2").arg(text, column.name));
    const QString value =
        roundDecimal(normaliseDecimal(m.captured(1), m.captured(2), m.captured(3)), scaleOf(column.type));
    // The length is checked after rounding, since a carry can add a digit: fifteen nines followed
    // by ",99995" round up to sixteen digits and are refused for Money.
    const QString whole = value.section(QLatin1Char('.'), 0, 0).remove(QLatin1Char('-'));
    if (whole.size() > maxWholeDigits(column.type))
        throw ConversionError(QStringLiteral("'%1' ES UN IMPORTE DEMASIADO GRANDE PARA %2").arg(text, column.name));
    return value;
}

qint64 integerFromText(const ColumnDef& column, const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^\\s*[-+]?\\d+\\s*$"));
    bool ok = false;
    const qint64 v = re.match(text).hasMatch() ? text.trimmed().toLongLong(&ok) : 0;
    // The result type is 64 bits wide, but values are held to the 32-bit range. ok stays false
    // both when the pattern fails and when the number overflows toLongLong.
    if (!ok || v < INT32_MIN || v > INT32_MAX)
        throw ConversionError(QStringLiteral("'%1' NO ES UN NÚMERO ENTERO VÁLIDO PARA %2").arg(text, column.name));
    return v;
}

} // namespace

QDateTime parseDateTime(const QString& text)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{1,2})/(\\d{1,2})/(\\d{4})(?:\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return {};
    // The pattern checks the shape and QDate the calendar, so "31/02/2012" matches but still gives
    // an invalid result. Seconds left out are captured as empty text, which toInt reads as 0.
    const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    const QTime t = m.captured(4).isEmpty()
                        ? QTime(0, 0)
                        : QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!d.isValid() || !t.isValid())
        return {};
    return QDateTime(d, t);
}

QVariant toStored(const ColumnDef& column, const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    const bool isText = value.typeId() == QMetaType::QString;
    const QString text = value.toString();
    // An empty string means no value for every column type, so it does not reach the parsers
    // below, which would refuse it.
    if (isText && text.isEmpty())
        return {};
    switch (column.type) {
    case ColumnType::Text:
        return column.width > 0 ? text.left(column.width) : text;
    case ColumnType::AutoId:
    case ColumnType::Integer:
        // Numbers are sent through their text so that they meet the same range check as typed
        // input.
        if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong ||
            value.typeId() == QMetaType::UInt)
            return integerFromText(column, QString::number(value.toLongLong()));
        return integerFromText(column, text);
    case ColumnType::Money:
    case ColumnType::Decimal:
        if (value.typeId() == QMetaType::Double) {
            const QString d = decimalFromDouble(value.toDouble(), scaleOf(column.type));
            if (d.isEmpty())
                throw ConversionError(QStringLiteral("'%1' NO ES UN IMPORTE VÁLIDO PARA %2").arg(text, column.name));
            // moneyFromText accepts a comma alone, so the point from decimalFromDouble is swapped
            // first: 9.07 becomes "9.07", then "9,07", and is stored as "9.07".
            return moneyFromText(column, QString(d).replace(QLatin1Char('.'), QLatin1Char(',')));
        }
        if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong)
            return moneyFromText(column, QString::number(value.toLongLong()));
        return moneyFromText(column, text);
    case ColumnType::DateTime: {
        if (value.typeId() == QMetaType::QDateTime)
            return value.toDateTime();
        if (value.typeId() == QMetaType::QDate)
            return QDateTime(value.toDate(), QTime(0, 0));
        const QDateTime dt = parseDateTime(text);
        if (!dt.isValid())
            throw ConversionError(QStringLiteral("'%1' NO ES UNA FECHA VÁLIDA PARA %2").arg(text, column.name));
        return dt;
    }
    }
    return {};
}

QVariant fromDriver(const ColumnDef& column, const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (column.type) {
    case ColumnType::Text:
        return value.toString();
    case ColumnType::AutoId:
    case ColumnType::Integer: {
        if (value.typeId() == QMetaType::QString) {
            bool ok = false;
            const qint64 n = value.toString().toLongLong(&ok);
            if (ok)
                return n;
            // For whole numbers delivered with decimals or an exponent: "7.0" fails toLongLong and
            // is read here as 7.
            const QString d = decimalFromDriverText(value.toString(), 0);
            return d.isEmpty() ? QVariant() : QVariant(d.toLongLong());
        }
        return value.toLongLong();
    }
    case ColumnType::Money:
    case ColumnType::Decimal: {
        const QString d = value.typeId() == QMetaType::Double
                              ? decimalFromDouble(value.toDouble(), scaleOf(column.type))
                              : decimalFromDriverText(value.toString(), scaleOf(column.type));
        return d.isEmpty() ? QVariant() : QVariant(d);
    }
    case ColumnType::DateTime: {
        if (value.typeId() == QMetaType::QDateTime) {
            QDateTime dt = value.toDateTime();
            // Rebuilding from date and time keeps the clock reading and drops any zone or offset
            // the driver attached. The same is done for dates read from text below.
            return QDateTime(dt.date(), dt.time());
        }
        if (value.typeId() == QMetaType::QDate)
            return QDateTime(value.toDate(), QTime(0, 0));
        QString s = value.toString().trimmed();
        QDateTime dt = isoDateTime(s);
        if (!dt.isValid())
            dt = QDateTime::fromString(s.replace(QLatin1Char(' '), QLatin1Char('T')), Qt::ISODateWithMs);
        // The replace above has changed s, so the original value is used again: parseDateTime
        // needs the space between date and time, not a "T".
        if (!dt.isValid())
            dt = parseDateTime(value.toString());
        return dt.isValid() ? QVariant(QDateTime(dt.date(), dt.time())) : QVariant();
    }
    }
    return {};
}

QString dateTimeText(const QDateTime& value)
{
    if (!value.isValid())
        return QString();
    QString out = value.date().toString(QStringLiteral("dd/MM/yyyy"));
    if (value.time() != QTime(0, 0))
        out += value.time().toString(QStringLiteral(" hh:mm:ss"));
    return out;
}

QString plainText(const ColumnDef& column, const QVariant& stored)
{
    if (!stored.isValid())
        return QString();
    switch (column.type) {
    case ColumnType::Money:
    case ColumnType::Decimal:
        // Swaps the separator and nothing more; trailing zeros are already gone from values made
        // by toStored or fromDriver. The result can be given back to toStored.
        return stored.toString().replace(QLatin1Char('.'), QLatin1Char(','));
    case ColumnType::DateTime:
        return dateTimeText(stored.toDateTime());
    default:
        return stored.toString();
    }
}

QString formatMoney(const QString& decimal)
{
    if (decimal.isEmpty())
        return QString();
    // Rounding comes before the sign is read, so "-0.004" becomes "0" and shows as ",00" without a
    // minus.
    const QString rounded = roundDecimal(decimal, 2);
    const bool negative = rounded.startsWith(QLatin1Char('-'));
    const QString body = negative ? rounded.mid(1) : rounded;
    QString whole = body.section(QLatin1Char('.'), 0, 0);
    const QString fraction = body.section(QLatin1Char('.'), 1, 1).leftJustified(2, QLatin1Char('0'));
    if (whole == QLatin1String("0"))
        whole.clear();
    // Works from right to left so that an inserted point does not shift the positions still to
    // come: "1234567" becomes "1234.567", then "1.234.567".
    for (int i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char('.'));
    return (negative ? QStringLiteral("-") : QString()) + whole + QLatin1Char(',') + fraction;
}

QString displayText(const ColumnDef& column, const QVariant& stored)
{
    if (!stored.isValid())
        return QString();
    // Money is shown with two decimals though four are stored, so "9.075" appears as "9,08".
    // Decimal columns take the plain form, without grouping.
    if (column.type == ColumnType::Money)
        return formatMoney(stored.toString());
    return plainText(column, stored);
}

} // namespace qv::db
