#pragma once
// Value conversion by column type, and the text forms of stored values.
//
// Stored values are held as: QString for texts, an exact decimal text with "." for money and decimal columns
// ("1234.5", "-0.07"), qint64 for integers and keys, QDateTime for dates, and an invalid QVariant for "no value".
//
//   toStored(def, "9,07")   -> "9.07"      (money: decimal comma, no thousands separator; "9.07" throws)
//   toStored(def, "")       -> QVariant()  (no value)
//   plainText(def, "1234.5000") -> "1234,5"   (plain form: decimal comma, no trailing zeros)
//   displayText(def, "1234.5")  -> "1.234,50" (format ",#.00"; 0.5 -> ",50")
//   dates: "dd/MM/yyyy", followed by " hh:mm:ss" only when the time is not midnight
//
// A value a column cannot take throws qv::ConversionError with a message a clerk can read.

#include "database/Schema.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace qv::db {

// Converts a value given for a column (text, number or date) into its stored form.
QVariant toStored(const ColumnDef& column, const QVariant& value);

// Turns what the driver returned into the stored form (exact decimals, whole numbers, dates).
QVariant fromDriver(const ColumnDef& column, const QVariant& value);

// The plain text of a stored value (FieldByName(...).AsString()).
QString plainText(const ColumnDef& column, const QVariant& stored);

// The text a grid or report shows: ",#.00" for money, the date form for dates, the plain text otherwise.
QString displayText(const ColumnDef& column, const QVariant& stored);

// Formats an exact decimal text ("1234.5") as ",#.00" with "." grouping and "," decimals: "1.234,50", ",50".
QString formatMoney(const QString& decimal);

// "dd/MM/yyyy", plus " hh:mm:ss" when the time is not midnight.
QString dateTimeText(const QDateTime& value);

// Parses "dd/MM/yyyy" with an optional " hh:mm[:ss]"; invalid QDateTime when it is not a date.
QDateTime parseDateTime(const QString& text);

} // namespace qv::db
