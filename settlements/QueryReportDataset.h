#pragma once
// A query object as the report engine reads it: the field list, each row's display text (the list's formats) and
// plain value, and the current row, all from the query object itself so a report prints what the list shows.
//
//   qv::QueryReportDataset liq(&query, {{"totales", "Monto Total."}}, "liquidaciones");
//
// Labels default to the field's name. With a table given, fields of that table carry its declared names
// ("RazonSocial"), whatever letter case the engine reports them in (PostgreSQL folds "SELECT *" names to lower
// case), since report files name fields with their exact case.
//   qv::ReportConnection conn("RvDataSetConnectionLIQ", &liq);

#include "database/QueryObject.h"
#include "platform/ReportDataset.h"

#include <QHash>
#include <QPointer>

namespace qv {

class QueryReportDataset : public ReportDataset
{
public:
    explicit QueryReportDataset(db::QueryObject* query, QHash<QString, QString> labels = {},
                                const QString& table = QString());

    QList<ReportField> fields() const override;
    bool isOpen() const override;
    void open() override;
    void close() override;
    int rowCount() const override;
    int currentRow() const override;
    void setCurrentRow(int row) override;
    QString displayText(int row, int field) const override;
    // Amounts as their plain text ("1234,5", exact), whole numbers as numbers, dates as QDateTime, texts as texts.
    QVariant value(int row, int field) const override;

    // The same for rows read otherwise: the fields of these columns (labels by name, a table's declared names), and
    // a stored value as a report sees it.
    static QList<ReportField> fieldsOf(const QList<db::ColumnDef>& columns, const QHash<QString, QString>& labels,
                                       const QString& table);
    static QVariant reportValue(const db::ColumnDef& column, const QVariant& stored);

private:
    QPointer<db::QueryObject> m_query;
    QHash<QString, QString> m_labels; // by field name as reported
    QString m_table;
};

} // namespace qv
