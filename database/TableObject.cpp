/*
 * Walks one table by ascending id, holding one block of stored rows at a time, with the rows not
 * yet stored placed after them. The cursor is a pair of positions: m_insertPos, when not negative,
 * points into the pending inserts and wins over m_bufferPos, which points into the block. A cap on
 * the id keeps rows stored later out of sight until it is renewed. Post only gathers edits in
 * memory, and they are laid over rows read again; ApplyUpdates writes them and the pending
 * inserts. Moves call Post first, because they may replace the block.
 */
#include "database/TableObject.h"

#include "database/DataSource.h"
#include "database/Fetch.h"
#include "database/RowWriter.h"
#include "database/Values.h"
#include "platform/Errors.h"

#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

namespace qv::db {

namespace {

constexpr int kBlock = 64;

} // namespace

TableObject::TableObject(const QString& tableName, const QStringList& columns, const QString& dsn, QObject* parent)
    : Dataset(parent)
    , m_dsn(dsn)
{
    const TableDef& def = tableDef(tableName);
    m_table.name = def.name;
    if (columns.isEmpty()) {
        m_table.columns = def.columns;
    } else {
        for (const QString& c : columns) {
            const int i = def.indexOf(c);
            if (i < 0)
                throw DatabaseError(QStringLiteral("LA TABLA %1 NO TIENE LA COLUMNA \"%2\"").arg(def.name, c));
            m_table.columns << def.columns[i];
        }
        // The added id comes first and shifts the others: if only Periodo is asked for, the
        // columns are id and Periodo, and the values given to AppendRecord or InsertRecord must
        // follow that order.
        if (m_table.indexOf(QStringLiteral("id")) < 0)
            m_table.columns.prepend(def.columns[def.indexOf(QStringLiteral("id"))]); // the cursor walks by id
    }
    m_columns = m_table.columns;
    m_idColumn = m_table.indexOf(QStringLiteral("id"));
    m_objectLabel = QStringLiteral("TABLA %1").arg(def.name);
}

TableObject::~TableObject() = default;

void TableObject::doOpen()
{
    dataSource(m_dsn); // says in plain words when the data source is not there
    // The cap must be read before First, whose query is limited by it, and m_active set before it
    // too, since First requires an active object.
    readCap();
    m_active = true;
    First();
}

void TableObject::doClose()
{
    // Pending edits and inserts are dropped here without being written.
    m_buffer.clear();
    m_bufferPos = -1;
    m_inserts.clear();
    m_insertPos = -1;
    m_edits.clear();
    m_state = State::Browse;
}

void TableObject::readCap()
{
    QSqlQuery q = leeConsulta(m_dsn, QStringLiteral("SELECT MAX(id) FROM %1").arg(m_table.name), {},
                              QStringLiteral("LA TABLA ") + m_table.name);
    // MAX over an empty table is NULL and gives 0, so rows numbered from 1 stay out of sight until
    // the cap is renewed.
    m_cap = q.next() ? q.value(0).toLongLong() : 0;
}

QList<TableObject::Row> TableObject::fetch(const QString& where, const QVariantList& binds, bool descending,
                                           int limit) const
{
    QStringList names;
    for (const ColumnDef& c : m_table.columns)
        names << c.name;
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 AND id <= ? ORDER BY id %4 LIMIT %5")
                            .arg(names.join(QLatin1String(", ")), m_table.name, where,
                                 descending ? QStringLiteral("DESC") : QStringLiteral("ASC"))
                            .arg(limit);
    QVariantList all = binds;
    all << m_cap;
    // The texts come from this file only, with every value bound: few, and read again and again.
    detail::FetchResult result =
        detail::fetchAll(dataSource(m_dsn), sql, all, &m_table.columns, QStringLiteral("LA TABLA %1").arg(m_table.name),
                         detail::Reuse::KeepPrepared);
    QList<Row> rows(result.rows.begin(), result.rows.end());
    // Descending order serves to reach the end of the table: of ids 1 to 200, a limit of 64 reads
    // 200 down to 137, and reversing puts them back in the ascending order that the cursor moves
    // rely on.
    if (descending)
        std::reverse(rows.begin(), rows.end());
    overlayEdits(rows);
    return rows;
}

// The whole row is replaced, not just the changed columns, so a row with a pending edit keeps the
// values it had when edited, even where the table has newer ones.
void TableObject::overlayEdits(QList<Row>& rows) const
{
    for (const PendingEdit& e : m_edits) {
        for (Row& r : rows) {
            if (r[m_idColumn].toLongLong() == e.id)
                r = e.values;
        }
    }
}

void TableObject::changed()
{
    emit currentChanged();
}

qint64 TableObject::currentStoredId() const
{
    return m_bufferPos >= 0 ? m_buffer[m_bufferPos][m_idColumn].toLongLong() : -1;
}

bool TableObject::HasCurrentRow() const
{
    return m_active && (m_insertPos >= 0 || m_bufferPos >= 0);
}

QVariant TableObject::currentValue(int column) const
{
    if (m_insertPos >= 0)
        return m_inserts[m_insertPos].value(column);
    if (m_bufferPos >= 0)
        return m_buffer[m_bufferPos].value(column);
    return {};
}

void TableObject::First()
{
    requireActive();
    Post();
    m_insertPos = -1;
    m_buffer = fetch(QStringLiteral("1 = 1"), {}, false, kBlock);
    m_bufferPos = m_buffer.isEmpty() ? -1 : 0;
    // Pending inserts follow the stored rows, so one of them can be the first row only when no
    // stored row is in sight.
    if (m_bufferPos < 0 && !m_inserts.isEmpty())
        m_insertPos = 0;
    m_eof = !HasCurrentRow();
    changed();
}

void TableObject::Next()
{
    requireActive();
    Post();
    if (m_insertPos >= 0) {
        if (m_insertPos + 1 < m_inserts.size())
            ++m_insertPos;
        else
            m_eof = true;
    } else if (m_bufferPos < 0) {
        m_eof = true;
    } else if (m_bufferPos + 1 < m_buffer.size()) {
        ++m_bufferPos;
    } else {
        // At the end of a block with ids 1 to 64, asks for id > 64. An empty answer leaves the old
        // block in place, so at the end of the table the last stored row stays current.
        const QList<Row> more = fetch(QStringLiteral("id > ?"), {static_cast<int>(currentStoredId())}, false, kBlock);
        if (!more.isEmpty()) {
            m_buffer = more;
            m_bufferPos = 0;
        } else if (!m_inserts.isEmpty()) {
            m_insertPos = 0;
        } else {
            m_eof = true;
        }
    }
    changed();
}

void TableObject::Last()
{
    requireActive();
    Post();
    if (!m_inserts.isEmpty()) {
        m_insertPos = static_cast<int>(m_inserts.size()) - 1;
    } else {
        m_insertPos = -1;
        m_buffer = fetch(QStringLiteral("1 = 1"), {}, true, kBlock);
        m_bufferPos = static_cast<int>(m_buffer.size()) - 1;
    }
    m_eof = !HasCurrentRow();
    changed();
}

// With stored ids 3, 5 and 9, seek(4) lands on 5; seek(12) finds nothing at or above it, reads the
// last block and lands on 9. The block is replaced, so callers run Post first, and they also emit
// the signals.
void TableObject::seek(qint64 id)
{
    m_insertPos = -1;
    m_buffer = fetch(QStringLiteral("id >= ?"), {static_cast<int>(id)}, false, kBlock);
    if (m_buffer.isEmpty())
        m_buffer = fetch(QStringLiteral("1 = 1"), {}, true, kBlock);
    m_bufferPos = m_buffer.isEmpty()
                      ? -1
                      : (m_buffer.first()[m_idColumn].toLongLong() >= id ? 0 : static_cast<int>(m_buffer.size()) - 1);
    if (m_bufferPos < 0 && !m_inserts.isEmpty())
        m_insertPos = 0;
    m_eof = !HasCurrentRow();
}

// Only the cap is renewed; the block is not read again, and Next meets the new rows when it reads
// beyond the block.
void TableObject::SeeRowsStoredSince()
{
    requireActive();
    readCap();
}

void TableObject::SeeRowsStoredUpTo(qint64 id)
{
    requireActive();
    m_cap = std::max(m_cap, id);
}

void TableObject::Refresh()
{
    requireActive();
    Post();
    readCap();
    if (m_insertPos < 0) {
        if (m_bufferPos >= 0)
            seek(currentStoredId());
        else
            seek(0);
    }
    emit rowsChanged();
    changed();
}

int TableObject::RecordCount() const
{
    requireActive();
    QSqlQuery q = leeConsulta(m_dsn, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE id <= ?").arg(m_table.name),
                              {static_cast<int>(m_cap)}, QStringLiteral("LA TABLA ") + m_table.name);
    if (!q.next())
        throw DatabaseError(QStringLiteral("NO SE PUEDE LEER LA TABLA %1").arg(m_table.name));
    return q.value(0).toInt() + static_cast<int>(m_inserts.size());
}

void TableObject::setCurrentValue(int column, const QVariant& stored)
{
    if (m_state == State::Browse)
        throw DatabaseError(QStringLiteral("%1: NO ESTÁ EN EDICIÓN").arg(m_objectLabel));
    if (m_table.columns[column].type == ColumnType::AutoId)
        throw DatabaseError(
            QStringLiteral("%1: EL CAMPO %2 NO SE PUEDE MODIFICAR").arg(m_objectLabel, m_table.columns[column].name));
    if (m_insertPos >= 0) {
        m_inserts[m_insertPos][column] = stored;
    } else {
        m_buffer[m_bufferPos][column] = stored;
        // Only the columns listed here are handed to updateRow, so the other columns of the row
        // are not written back with values read earlier.
        if (!m_editChanged.contains(column))
            m_editChanged << column;
    }
    changed();
}

void TableObject::Edit()
{
    requireActive();
    if (m_state != State::Browse)
        return;
    // With no row to stand on, editing starts a new one whose columns have no value yet.
    if (!HasCurrentRow()) {
        m_inserts << Row(m_table.columns.size());
        m_insertPos = static_cast<int>(m_inserts.size()) - 1;
        m_eof = false;
        m_state = State::Insert;
        changed();
        return;
    }
    // A pending insert is edited in place with no backup, so Cancel removes the whole row and not
    // just the last change.
    if (m_insertPos >= 0) {
        m_state = State::Insert;
        return;
    }
    m_state = State::Edit;
    m_editBackup = m_buffer[m_bufferPos];
    m_editChanged.clear();
}

void TableObject::Post()
{
    if (m_state == State::Edit && !m_editChanged.isEmpty()) {
        const qint64 id = currentStoredId();
        // One entry per id: an edit of column 2 and a later one of column 5 end as a single entry
        // with the newest values and both columns, and so as one update. An Edit that changed
        // nothing leaves no entry.
        auto it = std::find_if(m_edits.begin(), m_edits.end(), [id](const PendingEdit& e) { return e.id == id; });
        if (it == m_edits.end()) {
            m_edits << PendingEdit{id, m_buffer[m_bufferPos], m_editChanged};
        } else {
            it->values = m_buffer[m_bufferPos];
            for (int c : m_editChanged) {
                if (!it->changed.contains(c))
                    it->changed << c;
            }
        }
    }
    m_state = State::Browse;
    m_editChanged.clear();
}

void TableObject::Cancel()
{
    if (m_state == State::Edit) {
        m_buffer[m_bufferPos] = m_editBackup;
    } else if (m_state == State::Insert && m_insertPos >= 0) {
        m_inserts.removeAt(m_insertPos);
        m_insertPos = -1;
        m_state = State::Browse;
        if (m_buffer.isEmpty() && !m_inserts.isEmpty())
            m_insertPos = 0;
        m_eof = !HasCurrentRow();
    }
    m_state = State::Browse;
    m_editChanged.clear();
    changed();
}

void TableObject::AppendRecord(const QVariantList& values)
{
    requireActive();
    Post();
    if (values.size() > m_table.columns.size())
        throw DatabaseError(QStringLiteral("%1: SE DIERON %2 VALORES PARA %3 COLUMNAS")
                                .arg(m_objectLabel)
                                .arg(values.size())
                                .arg(m_table.columns.size()));
    // There may be fewer values than columns; the rest stay invalid, which means no value. A value
    // given for the key is ignored, as the data source numbers the row.
    Row row(m_table.columns.size());
    for (int i = 0; i < values.size(); ++i)
        row[i] = m_table.columns[i].type == ColumnType::AutoId ? QVariant() : toStored(m_table.columns[i], values[i]);
    m_inserts << row;
    m_insertPos = static_cast<int>(m_inserts.size()) - 1;
    m_eof = false;
    emit rowsChanged();
    changed();
}

qint64 TableObject::InsertRecord(const QVariantList& values)
{
    const qint64 id = insertNow(values, true);
    m_cap = std::max(m_cap, id);
    return id;
}

void TableObject::WriteRecord(const QVariantList& values)
{
    // The row is past the cap, as one stored by another workstation: SeeRowsStoredSince takes it in.
    insertNow(values, false);
}

qint64 TableObject::insertNow(const QVariantList& values, bool wantKey)
{
    requireActive();
    if (values.size() > m_table.columns.size())
        throw DatabaseError(QStringLiteral("%1: SE DIERON %2 VALORES PARA %3 COLUMNAS")
                                .arg(m_objectLabel)
                                .arg(values.size())
                                .arg(m_table.columns.size()));
    QList<detail::ColumnValue> row;
    for (int i = 0; i < values.size(); ++i) {
        if (m_table.columns[i].type != ColumnType::AutoId)
            row << detail::ColumnValue{m_table.columns[i], toStored(m_table.columns[i], values[i])};
    }
    return detail::insertRow(dataSource(m_dsn), m_table, row, wantKey);
}

bool TableObject::HasPendingChanges() const
{
    return !m_inserts.isEmpty() || !m_edits.isEmpty() || (m_state == State::Edit && !m_editChanged.isEmpty());
}

void TableObject::ApplyUpdates()
{
    requireActive();
    Post();
    const int onInsert = m_insertPos;
    const qint64 onStored = currentStoredId();
    const QList<PendingEdit> edits = m_edits;
    const QList<Row> inserts = m_inserts;
    // Whatever happens below, nothing stays pending: a failed row must not be written again by the next call.
    m_edits.clear();
    m_inserts.clear();
    m_insertPos = -1;
    QList<qint64> newIds;
    try {
        const QSqlDatabase db = dataSource(m_dsn);
        // Edits go first, then inserts in their order, one call per row. No transaction is opened
        // here, so this method does not take back rows written before a failure.
        for (const PendingEdit& e : edits) {
            QList<detail::ColumnValue> values;
            for (int c : e.changed)
                values << detail::ColumnValue{m_table.columns[c], e.values[c]};
            detail::updateRow(db, m_table, e.id, values);
        }
        for (const Row& r : inserts) {
            QList<detail::ColumnValue> values;
            for (int c = 0; c < r.size(); ++c)
                values << detail::ColumnValue{m_table.columns[c], r[c]};
            newIds << detail::insertRow(db, m_table, values);
        }
    } catch (const Error&) {
        for (qint64 id : newIds)
            m_cap = std::max(m_cap, id);
        // Returns to the stored row, or else to the last row inserted before the failure. With
        // neither, m_cap + 1 lies beyond what fetch may return, so seek ends on the last row in
        // sight.
        seek(onStored >= 0 ? onStored : (newIds.isEmpty() ? m_cap + 1 : newIds.last()));
        emit rowsChanged();
        changed();
        throw;
    }
    // The cap must rise before the seek, or the new rows would be out of its reach. newIds holds
    // one id per insert in the same order, so a cursor on insert 2 moves to newIds[2].
    for (qint64 id : newIds)
        m_cap = std::max(m_cap, id);
    // Read back what the data source stored (new ids, cut texts).
    if (onInsert >= 0 && onInsert < newIds.size())
        seek(newIds[onInsert]);
    else if (onStored >= 0)
        seek(onStored);
    emit rowsChanged();
    changed();
}

bool TableObject::LocateKey(qint64 id)
{
    requireActive();
    Post();
    seek(id);
    changed();
    // On false the cursor has moved all the same, to the next higher id or to the last row. An id
    // beyond the cap is not found.
    return currentStoredId() == id;
}

bool TableObject::LocateExact(const QString& column, const QString& text)
{
    requireActive();
    Post();
    const int c = columnIndex(column);
    if (c < 0)
        throw DatabaseError(QStringLiteral("%1: NO EXISTE EL CAMPO \"%2\"").arg(m_objectLabel, column));
    const ColumnDef& def = m_table.columns[c];
    if (def.type != ColumnType::Text)
        throw DatabaseError(QStringLiteral("%1: %2 NO ES UNA COLUMNA DE TEXTO").arg(m_objectLabel, def.name));
    // Empty text also finds NULL and has nothing to bind. Otherwise the placeholders are filled in
    // the order text, after, cap, the last one added by fetch.
    const QString cond = text.isEmpty() ? QStringLiteral("(%1 = '' OR %1 IS NULL)").arg(def.name)
                                        : QStringLiteral("%1 = ?").arg(def.name);
    qint64 after = -1;
    for (;;) {
        QVariantList binds;
        if (!text.isEmpty())
            binds << text;
        binds << static_cast<int>(after);
        const QList<Row> rows = fetch(cond + QStringLiteral(" AND id > ?"), binds, false, 16);
        for (const Row& r : rows) {
            // The engine's comparison may ignore case or trailing spaces; the walk does not.
            if (plainText(def, r[c]) == text) {
                // The row is read already; moving on from it reads the rows after it.
                m_buffer = {r};
                m_bufferPos = 0;
                m_insertPos = -1;
                m_eof = false;
                changed();
                return true;
            }
        }
        // Fewer than 16 rows means the end was reached. A full block without an exact match goes
        // on from its last id, since the engine may have offered rows that the comparison above
        // refused.
        if (rows.size() < 16)
            break;
        after = rows.last()[m_idColumn].toLongLong();
    }
    for (int i = 0; i < m_inserts.size(); ++i) {
        if (plainText(def, m_inserts[i][c]) == text) {
            m_insertPos = i;
            m_eof = false;
            changed();
            return true;
        }
    }
    // A failed search leaves the cursor on the last row with the end mark set; the mark comes
    // after Last, which sets it anew.
    Last();
    m_eof = true;
    return false;
}

} // namespace qv::db
