#include "database/QueryObject.h"

#include "database/DataSource.h"
#include "database/Fetch.h"
#include "database/RowWriter.h"
#include "database/Values.h"
#include "platform/Errors.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

namespace qv::db {

namespace {

int compareStored(const ColumnDef& def, const QVariant& a, const QVariant& b)
{
    if (!a.isValid() || !b.isValid())
        return int(a.isValid()) - int(b.isValid()); // no value sorts first
    switch (def.type) {
    case ColumnType::AutoId:
    case ColumnType::Integer: {
        const qint64 x = a.toLongLong(), y = b.toLongLong();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case ColumnType::Money:
    case ColumnType::Decimal: {
        const double x = a.toString().toDouble(), y = b.toString().toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case ColumnType::DateTime: {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case ColumnType::Text:
        return a.toString().compare(b.toString());
    }
    return 0;
}

} // namespace

QueryObject::QueryObject(const QString& statement, const QString& indexFieldNames, const QString& dsn, QObject* parent)
    : Dataset(parent)
    , m_statement(statement)
    , m_dsn(dsn)
{
    for (const QString& f : indexFieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        m_indexFields << f.trimmed();
    m_objectLabel = QStringLiteral("CONSULTA");
}

QueryObject::~QueryObject()
{
    if (m_masterConnection)
        disconnect(m_masterConnection);
}

void QueryObject::setStatement(const QString& statement)
{
    Close();
    m_statement = statement;
}

void QueryObject::doOpen()
{
    run();
    m_pos = 0;
    m_eof = m_order.isEmpty();
}

void QueryObject::doClose()
{
    m_rows.clear();
    m_order.clear();
    m_pos = -1;
}

void QueryObject::run()
{
    QString sql = m_statement;
    QVariantList binds;
    if (m_master) {
        static const QRegularExpression name(QStringLiteral("^\\w+$"));
        if (!name.match(m_detailField).hasMatch())
            throw DatabaseError(QStringLiteral("CAMPO DE DETALLE INVÁLIDO \"%1\"").arg(m_detailField));
        const QVariant key =
            m_master->Active() && m_master->HasCurrentRow() ? m_master->FieldByName(m_masterField).Value() : QVariant();
        if (key.isValid()) {
            // Only the rows of the master's current row are read; the statement stays as it is, inside.
            sql = QStringLiteral("SELECT * FROM (%1) detail WHERE detail.\"%2\" = ?").arg(m_statement, m_detailField);
            binds << key.toLongLong();
        } else {
            // No master row: no detail rows, but the columns are known.
            sql = QStringLiteral("SELECT * FROM (%1) detail WHERE 1 = 0").arg(m_statement);
        }
    }
    detail::FetchResult result = detail::fetchAll(dataSource(m_dsn), sql, binds);
    m_columns = result.columns;
    m_rows = std::move(result.rows);
    if (!m_filterName.isEmpty())
        m_filterColumn = columnIndex(m_filterName);
    rebuildOrder();
}

void QueryObject::rebuildOrder()
{
    m_order.clear();
    m_order.reserve(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_filterColumn >= 0) {
            const QString value = plainText(m_columns[m_filterColumn], m_rows[i][m_filterColumn]);
            if (!value.contains(m_filterText, Qt::CaseInsensitive))
                continue;
        }
        m_order << i;
    }
    QList<int> keys;
    for (const QString& f : m_indexFields) {
        const int c = columnIndex(f);
        if (c >= 0)
            keys << c;
    }
    if (!keys.isEmpty()) {
        std::stable_sort(m_order.begin(), m_order.end(), [&](int a, int b) {
            for (int c : keys) {
                const int r = compareStored(m_columns[c], m_rows[a][c], m_rows[b][c]);
                if (r != 0)
                    return r < 0;
            }
            return false;
        });
    }
}

bool QueryObject::HasCurrentRow() const
{
    return m_active && m_pos >= 0 && m_pos < m_order.size();
}

QVariant QueryObject::currentValue(int column) const
{
    return HasCurrentRow() ? m_rows[m_order[m_pos]].value(column) : QVariant();
}

QVariant QueryObject::valueAt(int row, int column) const
{
    if (row < 0 || row >= m_order.size())
        return {};
    return m_rows[m_order[row]].value(column);
}

void QueryObject::setCurrentRow(int row)
{
    requireActive();
    if (row < 0 || row >= m_order.size() || row == m_pos)
        return;
    m_pos = row;
    m_eof = false;
    emit currentChanged();
}

void QueryObject::First()
{
    requireActive();
    m_pos = 0;
    m_eof = m_order.isEmpty();
    emit currentChanged();
}

void QueryObject::Next()
{
    requireActive();
    if (m_pos + 1 < m_order.size()) {
        ++m_pos;
        emit currentChanged();
    } else {
        m_eof = true;
    }
}

void QueryObject::Last()
{
    requireActive();
    m_pos = m_order.isEmpty() ? 0 : static_cast<int>(m_order.size()) - 1;
    m_eof = m_order.isEmpty();
    emit currentChanged();
}

int QueryObject::RecordCount() const
{
    requireActive();
    return static_cast<int>(m_order.size());
}

int QueryObject::keyColumn() const
{
    return columnIndex(QStringLiteral("id"));
}

void QueryObject::Refresh()
{
    requireActive();
    const int key = keyColumn();
    const QVariant keep = key >= 0 ? currentValue(key) : QVariant();
    const int keepPos = m_pos;
    run();
    m_pos = std::clamp(keepPos, 0, std::max(0, static_cast<int>(m_order.size()) - 1));
    if (keep.isValid()) {
        for (int i = 0; i < m_order.size(); ++i) {
            if (m_rows[m_order[i]][key] == keep) {
                m_pos = i;
                break;
            }
        }
    }
    m_eof = m_order.isEmpty();
    emit rowsChanged();
    emit currentChanged();
}

void QueryObject::setFilter(const QString& column, const QString& text)
{
    m_filterName = column;
    m_filterText = text;
    if (m_active) {
        m_filterColumn = columnIndex(column);
        if (m_filterColumn < 0)
            throw DatabaseError(QStringLiteral("%1: NO EXISTE EL CAMPO \"%2\"").arg(m_objectLabel, column));
        rebuildOrder();
        m_pos = 0;
        m_eof = m_order.isEmpty();
        emit rowsChanged();
        emit currentChanged();
    }
}

void QueryObject::clearFilter()
{
    m_filterName.clear();
    m_filterText.clear();
    m_filterColumn = -1;
    if (m_active) {
        rebuildOrder();
        m_pos = 0;
        m_eof = m_order.isEmpty();
        emit rowsChanged();
        emit currentChanged();
    }
}

void QueryObject::setMaster(QueryObject* master, const QString& masterField, const QString& detailField)
{
    if (m_masterConnection)
        disconnect(m_masterConnection);
    m_master = master;
    m_masterField = masterField;
    m_detailField = detailField;
    if (master)
        m_masterConnection = connect(master, &Dataset::currentChanged, this, &QueryObject::masterMoved);
}

void QueryObject::masterMoved()
{
    if (!m_active)
        return;
    run();
    m_pos = 0;
    m_eof = m_order.isEmpty();
    emit rowsChanged();
    emit currentChanged();
}

void QueryObject::setUpdateTable(const QString& table)
{
    m_updateTable = tableDef(table).name;
}

void QueryObject::writeValue(int row, int column, const QVariant& value)
{
    requireActive();
    if (!isWritable() || row < 0 || row >= m_order.size())
        throw DatabaseError(QStringLiteral("%1: NO SE PUEDE MODIFICAR").arg(m_objectLabel));
    const TableDef& table = tableDef(m_updateTable);
    const int tc = table.indexOf(m_columns[column].name);
    const int key = keyColumn();
    if (tc < 0 || key < 0 || table.columns[tc].type == ColumnType::AutoId)
        throw DatabaseError(
            QStringLiteral("%1: EL CAMPO %2 NO SE PUEDE MODIFICAR").arg(m_objectLabel, m_columns[column].name));
    const QVariant stored = toStored(table.columns[tc], value);
    QVector<QVariant>& r = m_rows[m_order[row]];
    detail::updateRow(dataSource(m_dsn), table, r[key].toLongLong(), {detail::ColumnValue{table.columns[tc], stored}});
    r[column] = stored;
    emit rowsChanged();
    if (row == m_pos)
        emit currentChanged();
}

int QueryObject::appendRow()
{
    requireActive();
    const int key = keyColumn();
    if (!isWritable() || key < 0)
        throw DatabaseError(QStringLiteral("%1: NO SE PUEDE AGREGAR").arg(m_objectLabel));
    const qint64 id = detail::insertRow(dataSource(m_dsn), tableDef(m_updateTable), {});
    QVector<QVariant> row(m_columns.size());
    row[key] = id;
    m_rows << row;
    m_order << static_cast<int>(m_rows.size()) - 1; // at the end until the next sort, as a grid appends
    m_pos = static_cast<int>(m_order.size()) - 1;
    m_eof = false;
    emit rowsChanged();
    emit currentChanged();
    return m_pos;
}

void QueryObject::deleteRow(int row)
{
    requireActive();
    const int key = keyColumn();
    if (!isWritable() || key < 0 || row < 0 || row >= m_order.size())
        throw DatabaseError(QStringLiteral("%1: NO SE PUEDE BORRAR").arg(m_objectLabel));
    const int index = m_order[row];
    detail::deleteRow(dataSource(m_dsn), tableDef(m_updateTable), m_rows[index][key].toLongLong());
    m_rows.remove(index);
    m_order.remove(row);
    for (int& i : m_order) {
        if (i > index)
            --i;
    }
    m_pos = std::clamp(m_pos, 0, std::max(0, static_cast<int>(m_order.size()) - 1));
    m_eof = m_order.isEmpty();
    emit rowsChanged();
    emit currentChanged();
}

} // namespace qv::db
