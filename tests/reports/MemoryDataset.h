#pragma once

#include "platform/Errors.h"
#include "platform/ReportDataset.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QSet>

namespace qvtest {

// A plain in-memory dataset. It stands in for the settlement list window's query objects, which the report
// engine is fed from in the application; each cell holds the list's display text and the stored value.
class MemoryDataset : public qv::ReportDataset
{
public:
    using Cell = QPair<QString, QVariant>; // display text, stored value

    explicit MemoryDataset(QList<qv::ReportField> fields, bool open = true)
        : m_fields(std::move(fields))
        , m_open(open)
    {}

    void addRow(const QList<Cell>& cells)
    {
        m_rows.append(cells);
        if (m_current < 0)
            m_current = 0;
    }

    QList<qv::ReportField> fields() const override { return m_fields; }
    bool isOpen() const override { return m_open; }
    void open() override
    {
        if (failOpen)
            throw qv::DatabaseError(QStringLiteral("EL ORIGEN DE DATOS NO RESPONDE"));
        m_open = true;
        ++opens;
    }
    void close() override
    {
        m_open = false;
        ++closes;
    }
    int rowCount() const override { return m_open ? int(m_rows.size()) : 0; }
    int currentRow() const override { return m_open ? m_current : -1; }
    void setCurrentRow(int row) override { m_current = row; }
    QString displayText(int row, int field) const override
    {
        readRows.insert(row);
        return m_rows.at(row).at(field).first;
    }
    QVariant value(int row, int field) const override
    {
        readRows.insert(row);
        return m_rows.at(row).at(field).second;
    }

    bool failOpen = false;
    int opens = 0;
    int closes = 0;
    mutable QSet<int> readRows; // rows a run has read a cell of

private:
    QList<qv::ReportField> m_fields;
    QList<QList<Cell>> m_rows;
    bool m_open;
    int m_current = -1;
};

// The three datasets the list window offers the reports, filled with a small settlement history.
struct ListDatasets
{
    struct Settlement
    {
        int id = 1;
        QString periodo = QStringLiteral("2012-04");
        QString slip = QStringLiteral("000100000001");
        QString barCode = QStringLiteral("302120120400010000004200000000907201206105");
        double masasalarial = 123450;
        double cuota = 1234.5;
        double otros = 12.34;
        double otros2 = 0.5;
        double efectivo = 1000;
        QString chequecasanum = QStringLiteral("CC-778");
        double chequecasamonto = 147.34;
        QString chequenum = QStringLiteral("OB-5521");
        QString chequebco = QStringLiteral("Banco del Interior");
        double chequemonto = 100;
        int totalempleados = 3;
        qlonglong totaltrabajado = 87;
        QString lugar = QStringLiteral("Córdoba");
        QDateTime fecha{QDate(2012, 6, 10), QTime(0, 0)};
    };

    ListDatasets();
    void addSettlement(const Settlement& s);
    void addEmployee(const QString& nombre, const QString& dni, int liquidacion);

    MemoryDataset liquidaciones;
    MemoryDataset empresa;
    MemoryDataset empleados;
};

// ",#.00" as the list shows amounts: 1234.5 -> 1.234,50, 0.5 -> ,50.
QString listAmount(double value);

} // namespace qvtest
