/*
 * Runs one SQL statement and keeps a cursor over its rows as a grid shows them, filtered and
 * sorted. Reading goes through run(), which either leaves the rows to m_reader or loads them all
 * into m_rows, with m_order listing the visible ones; m_windowed tells the other methods which of
 * the two holds them. Row numbers are places in the visible order, not indexes into m_rows. Edits
 * reach the data source first and the held rows afterwards, so a failed write leaves the held row
 * unchanged. currentChanged also drives detail objects, which read again when their master emits
 * it.
 */
#include "database/QueryObject.h"

#include "database/DataSource.h"
#include "database/Fetch.h"
#include "database/RowWriter.h"
#include "database/Schema.h"
#include "database/Values.h"
#include "platform/Errors.h"

#include <QRegularExpression>
#include <algorithm>

namespace qv::db {

namespace {

// Three-way comparison by the column's type, because stored amounts compared as text would sort
// wrongly: "12.5" comes before "3" as text but after it as a number. Text goes by character code,
// so capitals precede small letters and accented letters follow "z".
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

// True for ASCII letters, digits and underscores alone, since \w takes no accented letters without
// the Unicode option. A column called "Período" therefore fails here, and canWindow() then refuses
// to filter on it in windows.
bool isPlainName(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^\\w+$"));
    return plain.match(name).hasMatch();
}

// Cuts a final ORDER BY so that the statement can be wrapped as a subquery. "SELECT id FROM t
// ORDER BY id" becomes "SELECT id FROM t". The tail may hold no parenthesis or quote, so an ORDER
// BY inside a subquery, which has a ")" after it, is left in place.
QString withoutClosingOrder(const QString& statement)
{
    static const QRegularExpression order(QStringLiteral("\\s+ORDER\\s+BY\\s+[^()']*$"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString out = statement;
    return out.remove(order);
}

} // namespace

QueryObject::QueryObject(const QString& statement, const QString& indexFieldNames, const QString& dsn, QObject* parent)
    : Dataset(parent)
    , m_statement(statement)
    , m_dsn(dsn)
    , m_reader(dsn)
{
    // "Periodo; id" gives two sort keys, the second deciding between rows equal in the first.
    for (const QString& f : indexFieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        m_indexFields << f.trimmed();
    m_objectLabel = QStringLiteral("CONSULTA");
    m_reader.setOnCounted([this] { emit rowsKnown(); });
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
    // run() describes a statement only while this list is empty, so the old columns must go or the
    // new statement would be judged and shown by them.
    m_described.clear();
}

void QueryObject::doOpen()
{
    run();
    m_pos = 0;
    m_eof = !rowExists(0);
}

// The filter's name and text survive closing, and run() applies them again at the next opening.
void QueryObject::doClose()
{
    m_rows.clear();
    m_order.clear();
    m_reader.close();
    m_windowed = false;
    m_pos = -1;
}

int QueryObject::rowCountNow() const
{
    return m_windowed ? m_reader.rowCount() : static_cast<int>(m_order.size());
}

// m_pos stays at 0 when an open object has no rows, so the existence of row 0 decides, not m_pos
// itself.
int QueryObject::currentRow() const
{
    return rowExists(0) ? m_pos : -1;
}

// Decides whether the current statement, sort and filter allow reading in windows. It judges by
// m_described and m_base, so run() must fill both before asking.
bool QueryObject::canWindow() const
{
    if (m_master || m_described.isEmpty())
        return false;
    int key = -1;
    for (int i = 0; i < m_described.size(); ++i) {
        if (m_described[i].name.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0)
            key = i;
    }
    if (key < 0 || !isPlainName(m_described[key].name))
        return false;
    if (m_indexFields.isEmpty() && m_base != m_statement)
        return false; // the statement's own order is kept, and only a whole read knows it
    for (const QString& f : m_indexFields) {
        if (f.compare(QLatin1String("id"), Qt::CaseInsensitive) != 0)
            return false;
    }
    if (!m_filterName.isEmpty()) {
        for (const ColumnDef& c : m_described) {
            if (c.name.compare(m_filterName, Qt::CaseInsensitive) == 0)
                return c.type == ColumnType::Text && isPlainName(c.name);
        }
        return false;
    }
    return true;
}

void QueryObject::setFirstWindow(int rows)
{
    m_reader.setFirstWindow(rows);
}

bool QueryObject::countSomeRows(int atMost)
{
    // Answers true when there is nothing to count, so a caller that repeats until true also stops
    // on a closed object or one read whole.
    if (!m_active || !m_windowed)
        return true;
    return m_reader.countSome(atMost);
}

bool QueryObject::rowExists(int row) const
{
    if (!m_windowed)
        return row >= 0 && row < m_order.size();
    return m_reader.rowExists(row);
}

int QueryObject::knownRows() const
{
    if (!m_active)
        return 0;
    return m_windowed ? m_reader.knownRows() : rowCountNow();
}

void QueryObject::readFurther()
{
    if (m_active && m_windowed)
        m_reader.readFurther();
}

// For rows read whole the lookup has two steps: with m_order {2, 0}, row 0 is m_rows[2]. The
// pointer leads into the held rows, so use it before anything reads, adds or removes rows.
const QueryObject::Row* QueryObject::rowAt(int row) const
{
    if (m_windowed)
        return m_reader.rowAt(row);
    if (row < 0 || row >= m_order.size())
        return nullptr;
    return &m_rows[m_order[row]];
}

// Writing through this pointer changes the held copy alone; neither the data source nor the sort
// and filter order follows.
QueryObject::Row* QueryObject::mutableRowAt(int row)
{
    return const_cast<Row*>(rowAt(row));
}

int QueryObject::rowOfKey(qint64 id) const
{
    requireActive();
    const int key = keyColumn();
    if (key < 0)
        return -1;
    if (!m_windowed) {
        for (int i = 0; i < m_order.size(); ++i) {
            // A missing key converts to 0, so without the validity test a search for id 0 would
            // find a row that has no key. Rows hidden by the filter are not in m_order and give
            // -1.
            if (m_rows[m_order[i]][key].toLongLong() == id && m_rows[m_order[i]][key].isValid())
                return i;
        }
        return -1;
    }
    return m_reader.rowOfKey(id);
}

// Reads the rows anew, choosing between windows and a whole read each time, since the filter or
// master may have changed. It leaves m_pos, m_eof and the signals to its callers, which must set
// them afterwards.
void QueryObject::run()
{
    m_reader.clearRows();
    m_windowed = false;
    if (!m_master) {
        m_base = withoutClosingOrder(m_statement);
        // The condition 1 = 0 returns the columns without any row, which is all canWindow() needs.
        // The result is kept until setStatement() clears it.
        if (m_described.isEmpty())
            m_described =
                detail::fetchAll(dataSource(m_dsn), QStringLiteral("SELECT * FROM (%1) q WHERE 1 = 0").arg(m_base))
                    .columns;
        if (canWindow()) {
            m_windowed = true;
            m_columns = m_described;
            m_rows.clear();
            m_order.clear();
            // The filter is kept by name and its index looked up again here, because the index is
            // valid only for the columns just set.
            m_filterColumn = m_filterName.isEmpty() ? -1 : columnIndex(m_filterName);
            m_reader.setSource(m_base, m_described, keyColumn());
            m_reader.setFilter(m_filterColumn, m_filterText, m_ignoreAccents);
            m_reader.start();
            return;
        }
    }
    // A whole read uses the statement with its own ORDER BY, not m_base; rebuildOrder() keeps that
    // order where the index fields do not decide.
    QString sql = m_statement;
    QVariantList binds;
    if (m_master) {
        static const QRegularExpression name(QStringLiteral("^\\w+$"));
        // A field name cannot be a bound parameter and goes into the SQL text between quotes, so
        // anything beyond a plain word is refused first.
        if (!name.match(m_detailField).hasMatch())
            throw DatabaseError(QStringLiteral("CAMPO DE DETALLE INVÁLIDO \"%1\"").arg(m_detailField));
        // With the master on id 42 and detail field "liquidacion", the statement is wrapped with
        // detail."liquidacion" = ? and 42 is bound. An inactive or empty master gives no valid key
        // and leads to the branch without rows.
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

// Rebuilds m_order from m_rows in memory, without the database: first the filter, then the sort.
// An empty filter text is contained in every value and so hides nothing.
void QueryObject::rebuildOrder()
{
    m_order.clear();
    m_order.reserve(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_filterColumn >= 0) {
            const QString value = plainText(m_columns[m_filterColumn], m_rows[i][m_filterColumn]);
            if (m_ignoreAccents ? !foldAccents(value).contains(foldAccents(m_filterText), Qt::CaseInsensitive)
                                : !value.contains(m_filterText, Qt::CaseInsensitive))
                continue;
        }
        m_order << i;
    }
    QList<int> keys;
    for (const QString& f : m_indexFields) {
        // An index field that the statement lacks is passed over, and the remaining ones still
        // sort.
        const int c = columnIndex(f);
        if (c >= 0)
            keys << c;
    }
    if (!keys.isEmpty()) {
        // The sort must be stable: rows equal in all keys keep the order in which the database
        // returned them.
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
    return m_active && rowExists(m_pos);
}

QVariant QueryObject::currentValue(int column) const
{
    return HasCurrentRow() ? valueAt(m_pos, column) : QVariant();
}

QVariant QueryObject::valueAt(int row, int column) const
{
    const Row* r = rowAt(row);
    // value() gives an invalid QVariant for a column out of range, so a column of -1 is harmless
    // here, as is a row that does not exist.
    return r ? r->value(column) : QVariant();
}

void QueryObject::setCurrentRow(int row)
{
    requireActive();
    // Choosing the same row again emits nothing, which spares the detail objects a new query.
    if (row == m_pos || !rowExists(row))
        return;
    m_pos = row;
    m_eof = false;
    emit currentChanged();
}

void QueryObject::First()
{
    requireActive();
    m_pos = 0;
    m_eof = !rowExists(0);
    emit currentChanged();
}

// At the last row the position stays and only m_eof changes, with no signal. With three rows, the
// third Next() after First() leaves m_pos at 2 and sets m_eof, which ends a reading loop.
void QueryObject::Next()
{
    requireActive();
    if (rowExists(m_pos + 1)) {
        ++m_pos;
        emit currentChanged();
    } else {
        m_eof = true;
    }
}

void QueryObject::Last()
{
    requireActive();
    // The last place is known only from the full number of rows, so in windows this is one of the
    // calls that counts them.
    m_pos = std::max(0, rowCountNow() - 1);
    m_eof = rowCountNow() == 0;
    emit currentChanged();
}

int QueryObject::RecordCount() const
{
    requireActive();
    return rowCountNow();
}

int QueryObject::keyColumn() const
{
    return columnIndex(QStringLiteral("id"));
}

void QueryObject::Refresh()
{
    requireActive();
    const int key = keyColumn();
    // The key must be taken before run() replaces the rows.
    const QVariant keep = key >= 0 ? currentValue(key) : QVariant();
    const int keepPos = m_pos;
    run();
    // Falls back to the same place, or to the last row if the list became shorter: from place 9
    // with five rows left it goes to 4. A row found by its key then takes precedence.
    m_pos = rowExists(keepPos) ? keepPos : std::max(0, rowCountNow() - 1);
    if (keep.isValid()) {
        const int found = rowOfKey(keep.toLongLong());
        if (found >= 0)
            m_pos = found;
    }
    m_eof = !rowExists(0);
    emit rowsChanged();
    emit currentChanged();
}

// On a closed object the filter is just remembered, and run() looks up its column at opening.
void QueryObject::setFilter(const QString& column, const QString& text)
{
    m_filterName = column;
    m_filterText = text;
    if (m_active) {
        m_filterColumn = columnIndex(column);
        m_reader.setFilter(m_filterColumn, m_filterText, m_ignoreAccents);
        if (m_filterColumn < 0)
            throw DatabaseError(QStringLiteral("%1: NO EXISTE EL CAMPO \"%2\"").arg(m_objectLabel, column));
        refilter();
    }
}

// m_windowed tells how the rows are held now, canWindow() whether the new filter still allows it.
// After a change to a whole read, later filters work in memory until run() is called again, for
// instance by Refresh().
void QueryObject::refilter()
{
    if (m_windowed && canWindow()) {
        // The rows read at opening and those added here, no others: rows stored since by others wait for Refresh.
        m_reader.restart();
    } else if (m_windowed) {
        run(); // a column the database cannot filter as the client does: read whole
    } else {
        rebuildOrder();
    }
    m_pos = 0;
    m_eof = !rowExists(0);
    emit rowsChanged();
    emit currentChanged();
}

void QueryObject::clearFilter()
{
    // The name goes before refilter(), because canWindow() judges the filter by it.
    m_filterName.clear();
    m_filterText.clear();
    m_filterColumn = -1;
    m_reader.setFilter(-1, QString());
    if (m_active)
        refilter();
}

// The old connection is dropped first, or moves of the former master would still cause reads.
// Nothing is read here: an open object follows the new master from its next move or a Refresh().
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
    // The shortcut needs known columns; without them run() asks for the columns even though no row
    // will come.
    if (!m_columns.isEmpty() && !(m_master->Active() && m_master->HasCurrentRow())) {
        // No master row, no detail rows: nothing to ask the database.
        m_rows.clear();
        rebuildOrder();
    } else {
        run();
    }
    m_pos = 0;
    m_eof = !rowExists(0);
    emit rowsChanged();
    emit currentChanged();
}

void QueryObject::setUpdateTable(const QString& table)
{
    // Keeps the name as the schema writes it, not as the caller typed it. A nonempty name is what
    // makes the object writable.
    m_updateTable = tableDef(table).name;
}

// Converts, writes to the data source and then updates the held row, in that order, so a refused
// value or failed write leaves the old one showing. The row is neither sorted nor filtered again:
// one that no longer matches the filter stays visible until the order is rebuilt.
void QueryObject::writeValue(int row, int column, const QVariant& value)
{
    requireActive();
    Row* r = isWritable() ? mutableRowAt(row) : nullptr;
    if (!r)
        throw DatabaseError(QStringLiteral("%1: NO SE PUEDE MODIFICAR").arg(m_objectLabel));
    const TableDef& table = tableDef(m_updateTable);
    // The statement's column is matched by name with the table's; a column the table lacks, such
    // as a computed one, cannot be written.
    const int tc = table.indexOf(m_columns[column].name);
    const int key = keyColumn();
    if (tc < 0 || key < 0 || table.columns[tc].type == ColumnType::AutoId)
        throw DatabaseError(
            QStringLiteral("%1: EL CAMPO %2 NO SE PUEDE MODIFICAR").arg(m_objectLabel, m_columns[column].name));
    const QVariant stored = toStored(table.columns[tc], value);
    detail::updateRow(dataSource(m_dsn), table, (*r)[key].toLongLong(),
                      {detail::ColumnValue{table.columns[tc], stored}});
    (*r)[column] = stored;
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
    // No values are passed, so the database fills the row by its defaults. The held row knows just
    // the new key; its other cells stay empty until written or read again.
    const qint64 id = detail::insertRow(dataSource(m_dsn), tableDef(m_updateTable), {});
    QVector<QVariant> row(m_columns.size());
    row[key] = id;
    // At the end until the next sort, as a grid appends.
    if (m_windowed) {
        m_reader.addOwnRow(row, id);
    } else {
        m_rows << row;
        m_order << static_cast<int>(m_rows.size()) - 1;
    }
    m_pos = rowCountNow() - 1;
    m_eof = false;
    emit rowsChanged();
    emit currentChanged();
    return m_pos;
}

void QueryObject::deleteRow(int row)
{
    requireActive();
    const int key = keyColumn();
    if (m_windowed)
        m_reader.ensureCounted(); // the row's place among the counted and the added ones
    const Row* r = (isWritable() && key >= 0) ? rowAt(row) : nullptr;
    if (!r)
        throw DatabaseError(QStringLiteral("%1: NO SE PUEDE BORRAR").arg(m_objectLabel));
    if (m_windowed) {
        detail::deleteRow(dataSource(m_dsn), tableDef(m_updateTable), (*r)[key].toLongLong());
        m_reader.forgetRow(row, (*r)[key].toLongLong());
        m_pos = std::clamp(m_pos, 0, std::max(0, rowCountNow() - 1));
        m_eof = rowCountNow() == 0;
        emit rowsChanged();
        emit currentChanged();
        return;
    }
    // m_order holds indexes into m_rows, so removing a row shifts those above it. With m_order {2,
    // 0, 1}, deleting row 1 removes m_rows[0] and leaves {2, 1}, which the loop turns into {1, 0}.
    const int index = m_order[row];
    detail::deleteRow(dataSource(m_dsn), tableDef(m_updateTable), m_rows[index][key].toLongLong());
    m_rows.remove(index);
    m_order.remove(row);
    for (int& i : m_order) {
        if (i > index)
            --i;
    }
    // After deleting the last row the position falls back to the one before; with no rows left it
    // is 0 and m_eof is set.
    m_pos = std::clamp(m_pos, 0, std::max(0, static_cast<int>(m_order.size()) - 1));
    m_eof = m_order.isEmpty();
    emit rowsChanged();
    emit currentChanged();
}

} // namespace qv::db
