/*
 * Gives the fields of a dataset's current row their typed reads and writes, and keeps the open
 * state that table and query objects share. A Field stores no value: each call goes back to the
 * dataset by column number, so the same handle follows the cursor from row to row. Subclasses
 * supply the rows through currentValue, doOpen and doClose.
 */
#include "database/Dataset.h"

#include "database/Values.h"
#include "platform/Errors.h"

#include <cmath>

namespace qv::db {

QString Field::FieldName() const
{
    return m_dataset->columnDef(m_column).name;
}

const ColumnDef& Field::Def() const
{
    return m_dataset->columnDef(m_column);
}

bool Field::IsNull() const
{
    return !m_dataset->currentValue(m_column).isValid();
}

QVariant Field::Value() const
{
    return m_dataset->currentValue(m_column);
}

QString Field::AsString() const
{
    return plainText(Def(), Value());
}

QString Field::DisplayText() const
{
    return displayText(Def(), Value());
}

// Only text that is no whole number throws. Money and decimals are rounded, halves away from zero,
// so 2.5 gives 3 and -2.5 gives -3.
int Field::AsInteger() const
{
    const QVariant v = Value();
    if (!v.isValid())
        return 0;
    switch (Def().type) {
    case ColumnType::AutoId:
    case ColumnType::Integer:
        return static_cast<int>(v.toLongLong());
    case ColumnType::Money:
    case ColumnType::Decimal:
        return static_cast<int>(std::llround(v.toString().toDouble()));
    case ColumnType::DateTime:
        // Days counted from 30/12/1899, the time of day dropped: 01/01/1900 gives 2.
        return static_cast<int>(v.toDateTime().date().toJulianDay() - QDate(1899, 12, 30).toJulianDay());
    case ColumnType::Text: {
        bool ok = false;
        const int n = v.toString().trimmed().toInt(&ok);
        if (!ok)
            throw ConversionError(QStringLiteral("'%1' NO ES UN NÚMERO ENTERO VÁLIDO").arg(v.toString()));
        return n;
    }
    }
    return 0;
}

QDateTime Field::AsDateTime() const
{
    const QVariant v = Value();
    if (!v.isValid())
        return {};
    if (Def().type == ColumnType::DateTime)
        return v.toDateTime();
    const QDateTime dt = parseDateTime(AsString());
    if (!dt.isValid())
        throw ConversionError(QStringLiteral("'%1' NO ES UNA FECHA VÁLIDA").arg(AsString()));
    return dt;
}

void Field::setAsString(const QString& text)
{
    // The conversion runs first, so a text it rejects leaves the row as it was.
    m_dataset->setCurrentValue(m_column, toStored(Def(), text));
}

Dataset::Dataset(QObject* parent)
    : QObject(parent)
{}

Dataset::~Dataset() = default;

void Dataset::setActive(bool active)
{
    if (active == m_active)
        return;
    if (active) {
        // The flag changes only after doOpen returns: if it throws, the dataset stays closed and
        // no signal goes out.
        doOpen();
        m_active = true;
    } else {
        doClose();
        m_active = false;
        m_eof = true;
    }
    emit rowsChanged();
    emit currentChanged();
}

int Dataset::columnIndex(const QString& name) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

Field Dataset::FieldByName(const QString& name)
{
    const int i = columnIndex(name);
    if (i < 0)
        throw DatabaseError(QStringLiteral("%1: NO EXISTE EL CAMPO \"%2\"").arg(m_objectLabel, name));
    return Field(this, i);
}

// A dataset that does not override this is read-only.
void Dataset::setCurrentValue(int, const QVariant&)
{
    throw DatabaseError(QStringLiteral("%1: NO SE PUEDE MODIFICAR").arg(m_objectLabel));
}

void Dataset::requireActive() const
{
    if (!m_active)
        throw DatabaseError(QStringLiteral("%1: NO ESTÁ ABIERTO").arg(m_objectLabel));
}

} // namespace qv::db
