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
    QList<ReportField> out;
    if (!m_query)
        return out;
    const db::TableDef* table = m_table.isEmpty() ? nullptr : &db::tableDef(m_table);
    for (int i = 0; i < m_query->FieldCount(); ++i) {
        const db::ColumnDef& def = m_query->columnDef(i);
        QString name = def.name;
        if (table) {
            const int c = table->indexOf(name);
            if (c >= 0)
                name = table->columns[c].name;
        }
        QString label = m_labels.value(name);
        if (label.isEmpty())
            label = m_labels.value(def.name, name);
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
    if (isOpen() && row >= 0)
        m_query->setCurrentRow(row);
}

QString QueryReportDataset::displayText(int row, int field) const
{
    return db::displayText(m_query->columnDef(field), m_query->valueAt(row, field));
}

QVariant QueryReportDataset::value(int row, int field) const
{
    const db::ColumnDef& def = m_query->columnDef(field);
    const QVariant stored = m_query->valueAt(row, field);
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
