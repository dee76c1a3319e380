/*
 * Shows the rows of a QueryObject to Qt's views and passes edits, appends and deletions back to
 * it. m_rows is the number of rows the views have been told about; the query may know more, and
 * catchUp() announces the difference. Rows not yet counted are counted in steps from the event
 * loop. While the model itself writes, m_writing holds back the answers to the query's signals,
 * because the writing method sends its own notices.
 */
#include "database/QueryModel.h"

#include "database/Values.h"
#include "platform/Messages.h"

#include <QTimer>

namespace qv::db {

QueryModel::QueryModel(QueryObject* query, QObject* parent)
    : QAbstractTableModel(parent)
    , m_query(query)
{
    connect(query, &Dataset::rowsChanged, this, [this] {
        // A reset in the middle of the model's own write would fall between its begin and end
        // notices.
        if (!m_writing)
            rebuild();
    });
    // A move may have read or counted further rows: they are shown before the grid follows the move. A count
    // made while the grid paints waits for the event loop.
    connect(query, &Dataset::currentChanged, this, &QueryModel::catchUp);
    connect(query, &QueryObject::rowsKnown, this, &QueryModel::catchUp, Qt::QueuedConnection);
    rebuild();
}

void QueryModel::setColumns(const QList<GridColumn>& columns)
{
    m_wanted = columns;
    rebuild();
}

void QueryModel::rebuild()
{
    beginResetModel();
    m_shown.clear();
    m_map.clear();
    // m_shown and m_map grow together, so a model column has the same place in both. With no
    // columns asked for, the query's own are shown under their names; without a query, an asked
    // column maps to -1 and its cells stay empty.
    if (m_wanted.isEmpty()) {
        for (int i = 0; m_query && i < m_query->FieldCount(); ++i) {
            m_shown << GridColumn{m_query->columnDef(i).name, m_query->columnDef(i).name, 0, true};
            m_map << i;
        }
    } else {
        for (const GridColumn& c : m_wanted) {
            m_shown << c;
            m_map << (m_query ? m_query->columnIndex(c.field) : -1);
        }
    }
    m_rows = (m_query && m_query->Active()) ? m_query->knownRows() : 0;
    endResetModel();
    countWhenIdle();
}

bool QueryModel::rowsLeftToCount() const
{
    return m_query && m_query->Active() && !m_query->allRowsKnown() && (!m_countWanted || m_countWanted());
}

void QueryModel::countWhenIdle()
{
    // One timer at a time, however often a rebuild asks for the count.
    if (m_countPending || !rowsLeftToCount())
        return;
    m_countPending = true;
    // One step per turn of the event loop: a key pressed meanwhile waits for one step at most.
    QTimer::singleShot(0, this, [this] {
        m_countPending = false;
        // Asked again, as the query may have been closed or fully counted since the timer was set.
        if (!rowsLeftToCount())
            return;
        // Starts as true so that a step that fails before answering ends the counting, instead of
        // being tried again on every turn.
        bool done = true;
        runHandler([&] { done = m_query->countSomeRows(); });
        if (done)
            catchUp();
        else
            countWhenIdle();
    });
}

void QueryModel::catchUp()
{
    if (m_writing)
        return;
    const int now = (m_query && m_query->Active()) ? m_query->knownRows() : 0;
    if (now > m_rows) {
        // With 100 rows shown and 150 known, rows 100 to 149 are announced. m_rows changes between
        // the two calls, as Qt expects.
        beginInsertRows({}, m_rows, now - 1);
        m_rows = now;
        endInsertRows();
    } else if (now < m_rows) {
        // A smaller number does not tell which rows went, so the views start afresh.
        rebuild();
    }
}

bool QueryModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_query && m_query->Active() && !m_query->allRowsKnown();
}

void QueryModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || !m_query)
        return;
    runHandler([this] { m_query->readFurther(); });
    catchUp();
}

int QueryModel::queryColumn(int modelColumn) const
{
    // A column outside the map, such as the -1 of an invalid index, also gives -1, so callers need
    // only test for a negative.
    return m_map.value(modelColumn, -1);
}

int QueryModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_query || !m_query->Active())
        return 0;
    // Not knownRows(): the views must not see a count that has not been announced to them.
    return m_rows;
}

int QueryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
}

QVariant QueryModel::data(const QModelIndex& index, int role) const
{
    const int c = queryColumn(index.column());
    if (!index.isValid() || c < 0 || !m_query)
        return {};
    const ColumnDef& def = m_query->columnDef(c);
    const QVariant stored = m_query->valueAt(index.row(), c);
    switch (role) {
    case Qt::DisplayRole:
        return displayText(def, stored);
    case Qt::EditRole:
        return plainText(def, stored);
    case Qt::TextAlignmentRole:
        if (def.type == ColumnType::Money || def.type == ColumnType::Decimal || def.type == ColumnType::Integer ||
            def.type == ColumnType::AutoId)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::BackgroundRole:
    case Qt::ForegroundRole:
    case Qt::FontRole:
    case Qt::ToolTipRole:
        return m_decoration ? m_decoration(index.row(), role) : QVariant();
    default:
        return {};
    }
}

QVariant QueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_shown.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return m_shown[section].title;
    return {};
}

Qt::ItemFlags QueryModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    const int c = queryColumn(index.column());
    if (m_query && m_query->isWritable() && c >= 0 && m_query->columnDef(c).type != ColumnType::AutoId)
        f |= Qt::ItemIsEditable;
    return f;
}

bool QueryModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const int c = queryColumn(index.column());
    if (role != Qt::EditRole || c < 0 || !m_query)
        return false;
    // The query's signals are ignored during the write; the one cell is announced below, and only
    // if it was stored.
    m_writing = true;
    const bool ok = runHandler([&] { m_query->writeValue(index.row(), c, value); });
    m_writing = false;
    if (ok)
        emit dataChanged(index, index);
    return ok;
}

// The place asked for is ignored: a new row goes at the end, one at a time.
bool QueryModel::insertRows(int, int count, const QModelIndex& parent)
{
    if (parent.isValid() || count != 1 || !m_query)
        return false;
    // An append counts the rows first: the new one goes after all of them.
    if (!runHandler([&] { m_query->RecordCount(); }))
        return false;
    // The rows just counted are announced first. With 100 shown and 240 counted, rows 100 to 239
    // appear here and the new one is row 240.
    catchUp();
    const int row = rowCount();
    beginInsertRows({}, row, row);
    m_writing = true;
    const bool ok = runHandler([&] { m_query->appendRow(); });
    m_writing = false;
    // Taken from the query rather than added up, so it is right for a failed append too.
    m_rows = m_query->knownRows();
    endInsertRows();
    // The views were told of a row that was not added; the reset takes it back.
    if (!ok)
        rebuild();
    return ok;
}

bool QueryModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || count != 1 || !m_query)
        return false;
    beginRemoveRows({}, row, row);
    m_writing = true;
    const bool ok = runHandler([&] { m_query->deleteRow(row); });
    m_writing = false;
    m_rows = m_query->knownRows();
    endRemoveRows();
    // The row was announced as gone but is still in the query, so a reset shows it again.
    if (!ok)
        rebuild();
    return ok;
}

} // namespace qv::db
