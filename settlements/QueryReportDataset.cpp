/*
 * Presents a query object to the report engine as typed fields, display texts and plain values. It
 * keeps no rows of its own: position, row count and open state are the query's, so moving the row
 * here moves it for whoever else uses that query. The query is held by a guarded pointer, and once
 * it is gone the dataset reads as closed and without fields. displayText() and value() have no
 * such check and need a live query with a valid row and field.
 */
#include "settlements/QueryReportDataset.h"

#include "database/Values.h"

namespace qv {

QueryReportDataset::QueryReportDataset(db::QueryObject* query, QHash<QString, QString> labels, const QString& table)
    : m_query(query)
    , m_labels(std::move(labels))
    , m_table(table)
{}

static QMetaType::Type reportType(db::ColumnType type)
{
    switch (type) {
    case db::ColumnType::AutoId:
    case db::ColumnType::Integer:
        return QMetaType::LongLong;
    // Amounts are declared as Double although reportValue() hands them over as text, so the
    // declared type does not tell what the QVariant holds.
    case db::ColumnType::Money:
    case db::ColumnType::Decimal:
        return QMetaType::Double;
    case db::ColumnType::DateTime:
        return QMetaType::QDateTime;
    case db::ColumnType::Text:
        return QMetaType::QString;
    }
    return QMetaType::QString;
}

QList<ReportField> QueryReportDataset::fields() const
{
    if (!m_query)
        return {};
    QList<db::ColumnDef> columns;
    for (int i = 0; i < m_query->FieldCount(); ++i)
        columns << m_query->columnDef(i);
    return fieldsOf(columns, m_labels, m_table);
}

QList<ReportField> QueryReportDataset::fieldsOf(const QList<db::ColumnDef>& columns,
                                                const QHash<QString, QString>& labels, const QString& tableName)
{
    QList<ReportField> out;
    const db::TableDef* table = tableName.isEmpty() ? nullptr : &db::tableDef(tableName);
    for (const db::ColumnDef& def : columns) {
        QString name = def.name;
        if (table) {
            // A column the table does not declare, such as a computed one, keeps the name the
            // engine reported.
            const int c = table->indexOf(name);
            if (c >= 0)
                name = table->columns[c].name;
        }
        // The declared name is tried first, then the reported one, so a label filed under either
        // spelling is found.
        QString label = labels.value(name);
        if (label.isEmpty())
            label = labels.value(def.name, name);
        out.append({name, reportType(def.type), label});
    }
    return out;
}

bool QueryReportDataset::isOpen() const
{
    return m_query && m_query->Active();
}

void QueryReportDataset::open()
{
    if (m_query)
        m_query->Open();
}

void QueryReportDataset::close()
{
    if (m_query)
        m_query->Close();
}

int QueryReportDataset::rowCount() const
{
    return isOpen() ? m_query->RecordCount() : 0;
}

int QueryReportDataset::currentRow() const
{
    return isOpen() ? m_query->currentRow() : -1;
}

void QueryReportDataset::setCurrentRow(int row)
{
    // currentRow() gives -1 for a closed query, so putting back a position saved as -1 does
    // nothing.
    if (isOpen() && row >= 0)
        m_query->setCurrentRow(row);
}

QString QueryReportDataset::displayText(int row, int field) const
{
    return db::displayText(m_query->columnDef(field), m_query->valueAt(row, field));
}

QVariant QueryReportDataset::value(int row, int field) const
{
    return reportValue(m_query->columnDef(field), m_query->valueAt(row, field));
}

QVariant QueryReportDataset::reportValue(const db::ColumnDef& def, const QVariant& stored)
{
    // Must come before the conversions: toLongLong() would turn a missing number into 0.
    if (!stored.isValid())
        return {};
    switch (def.type) {
    case db::ColumnType::Money:
    case db::ColumnType::Decimal:
        // Kept as the exact text: a double would round amounts the slip must print as stored.
        return db::plainText(def, stored);
    case db::ColumnType::AutoId:
    case db::ColumnType::Integer:
        return stored.toLongLong();
    default:
        return stored;
    }
}

} // namespace qv
