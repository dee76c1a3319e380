#include "database/WindowedReader.h"

#include "database/DataSource.h"
#include "database/Fetch.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <algorithm>
#include <limits>

namespace qv::db {

WindowedReader::WindowedReader(const QString& dsn, int window)
    : m_dsn(dsn)
    , m_windowRows(window)
    , m_keepRows(3 * window)
{}

void WindowedReader::setSource(const QString& base, const QList<ColumnDef>& columns, int keyColumn)
{
    m_base = base;
    m_columns = columns;
    m_key = keyColumn;
}

void WindowedReader::setFilter(int column, const QString& text, bool ignoreAccents)
{
    m_filterColumn = column;
    m_filterText = text;
    m_ignoreAccents = ignoreAccents;
}

void WindowedReader::setFirstWindow(int rows)
{
    m_firstWindow = std::max(0, rows);
}

void WindowedReader::start()
{
    startRows(true);
}

void WindowedReader::restart()
{
    // The rows read at the start and those added here, no others: rows stored since by others wait for the next
    // start, as they would in a snapshot.
    startRows(false);
    readOwnRows();
    if (!m_appended.isEmpty())
        ensureCounted(); // they are numbered after the others
}

void WindowedReader::clearRows()
{
    m_window.clear();
    m_appended.clear();
    m_ownKeys.clear();
    m_winStart = 0;
}

void WindowedReader::close()
{
    m_window.clear();
    m_appended.clear();
    m_count = 0;
    m_counted = true;
    m_countedTo.reset();
    m_countedSoFar = 0;
    m_marks.clear();
    m_known = 0;
    m_textIndexColumn = -1;
    m_textIndex = TextIndex();
    m_piecesText.clear();
    m_pieces.reset();
}

QString WindowedReader::filterCondition(QVariantList* binds) const
{
    const QString text = filterText();
    if (text.isEmpty())
        return containsCondition(QString(), text, Engine::SQLite, binds);
    return containsCondition(QStringLiteral("q.\"%1\"").arg(m_columns[m_filterColumn].name), text,
                             engineOf(dataSource(m_dsn)), binds, m_ignoreAccents);
}

detail::FetchResult WindowedReader::fetch(const QString& sql, const QVariantList& binds,
                                          const QList<ColumnDef>* columns, detail::Reuse reuse) const
{
    const QSqlDatabase db = dataSource(m_dsn);
    if (filterText().isEmpty() || engineOf(db) != Engine::PostgreSQL)
        return detail::fetchAll(db, sql, binds, columns, QStringLiteral("LA CONSULTA"), reuse);
    // For a few letters the planner expects a parallel scan to pay and it costs ten times the plain one; nor can
    // it tell how few numbers are short, and compiling the read of those few (JIT) costs a hundred times reading
    // them. The settings are this read's alone, every other statement on the connection keeps its plans.
    QSqlQuery q(db);
    q.exec(QStringLiteral("SET max_parallel_workers_per_gather = 0"));
    q.exec(QStringLiteral("SET jit = off"));
    struct Reset
    {
        QSqlQuery& q;
        ~Reset()
        {
            q.exec(QStringLiteral("RESET max_parallel_workers_per_gather"));
            q.exec(QStringLiteral("RESET jit"));
        }
    } reset{q};
    return detail::fetchAll(db, sql, binds, columns, QStringLiteral("LA CONSULTA"), reuse);
}

void WindowedReader::startRows(bool readCap)
{
    // Only the first window: counting would read the whole table (or every row the filter keeps).
    m_counted = false;
    m_count = 0;
    m_countedTo.reset();
    m_countedSoFar = 0;
    m_marks.clear();
    const int first = m_firstWindow > 0 ? std::min(m_firstWindow, m_windowRows) : m_windowRows;
    // Rows stored after the cap (by others) wait for the next start, as they would in a snapshot.
    m_window = readCap ? readFirstWindow(first) : readWindow(nullptr, 0, false, 0, first);
    m_winStart = 0;
    m_known = static_cast<int>(m_window.size());
    if (m_window.size() < first)
        foundEnd(m_known);
}

void WindowedReader::foundEnd(int rows) const
{
    m_count = rows;
    m_counted = true;
    m_known = rows;
}

void WindowedReader::ensureCounted() const
{
    if (m_counted)
        return;
    countFrom(std::numeric_limits<int>::max());
}

bool WindowedReader::countSome(int atMost)
{
    if (m_counted)
        return true;
    if (atMost > 0) {
        countFrom(atMost);
        return m_counted;
    }
    // A step's cost grows with the pages it reads that are not in memory, and those grow with the table; its
    // size follows its time instead, within bounds that keep the statements few.
    constexpr int kLeast = 250, kMost = 50000;
    QElapsedTimer clock;
    clock.start();
    countFrom(m_countStep);
    const qint64 us = clock.nsecsElapsed() / 1000;
    if (us > 1200)
        m_countStep = std::max(kLeast, m_countStep / 2);
    else if (us < 400)
        m_countStep = std::min(kMost, m_countStep * 2);
    return m_counted;
}

bool WindowedReader::countByProbes(int atMost) const
{
    // A recursive statement whose every step finds the key `gap` rows after the previous one, through the key's
    // index, as a single probe of atMost rows would find its one: the same reading, and a key every `gap` rows.
    // The first probe takes the rows that do not fill a gap, so that exactly atMost are counted.
    const int gap = std::max(1, std::min(atMost, m_windowRows));
    const qint64 probes = atMost / gap;
    const int first = atMost % gap;
    const QString key = QStringLiteral("q.\"%1\"").arg(m_columns[m_key].name);
    const QString from =
        QString::number(m_countedTo ? *m_countedTo : std::numeric_limits<qint64>::min() + 1); // a number, never text
    QVariantList binds;
    const auto probe = [&](const QString& after, int offset) {
        const QString cond = filterCondition(&binds);
        binds << m_cap;
        return QStringLiteral("CAST((SELECT %1 FROM (%2) q WHERE %3 AND %1 <= ? AND %1 > %4 ORDER BY %1 LIMIT 1 "
                              "OFFSET %5) AS BIGINT)")
            .arg(key, m_base, cond, after)
            .arg(offset - 1);
    };
    const QString seed = first > 0 ? probe(from, first) : QStringLiteral("CAST(%1 AS BIGINT)").arg(from);
    const QString step = probe(QStringLiteral("m.k"), gap);
    const QString sql = QStringLiteral("WITH RECURSIVE m(i, k) AS (SELECT 0, %1 UNION ALL SELECT i + 1, %2 FROM m "
                                       "WHERE i < %3 AND k IS NOT NULL) SELECT i, k FROM m WHERE k IS NOT NULL "
                                       "ORDER BY i")
                            .arg(seed, step)
                            .arg(probes);
    const QList<ColumnDef> two{{QStringLiteral("i"), ColumnType::Integer}, {QStringLiteral("k"), ColumnType::Integer}};
    const detail::FetchResult r = fetch(sql, binds, &two);
    qint64 reached = -1; // the probes that found their row; -1: not even the first
    for (const auto& row : r.rows) {
        const qint64 i = row[0].toLongLong();
        const qint64 passed = first + i * gap; // rows counted up to this key
        if (passed <= 0)
            continue; // the seed without a probe: where the count stood
        m_marks.insert(m_countedSoFar + static_cast<int>(passed) - 1, row[1].toLongLong());
        m_countedTo = row[1].toLongLong();
        reached = i;
    }
    const qint64 passed = reached < 0 ? 0 : first + reached * gap;
    m_countedSoFar += static_cast<int>(passed);
    return reached == probes && passed == atMost;
}

void WindowedReader::countFrom(int atMost) const
{
    // Rows are counted in key order after those a step counted before; at most `atMost` of them now. All of them
    // at once are probed as well, for the keys a jump seeks from.
    if (countByProbes(std::min(atMost, std::numeric_limits<int>::max() - m_countedSoFar)))
        return;
    // Fewer than atMost rows were left: those after the last probe's key are counted.
    QVariantList binds;
    const QString cond = filterCondition(&binds);
    const QString key = QStringLiteral("q.\"%1\"").arg(m_columns[m_key].name);
    QString range = QStringLiteral("%1 <= ?").arg(key);
    binds << m_cap;
    if (m_countedTo) {
        range += QStringLiteral(" AND %1 > ?").arg(key);
        binds << *m_countedTo;
    }
    const QList<ColumnDef> one{{QStringLiteral("n"), ColumnType::Integer}};
    const detail::FetchResult r =
        fetch(QStringLiteral("SELECT COUNT(*) FROM (%1) q WHERE %2 AND %3").arg(m_base, cond, range), binds, &one);
    m_countedSoFar += r.rows.isEmpty() ? 0 : static_cast<int>(r.rows[0][0].toLongLong());
    foundEnd(m_countedSoFar);
    // Rows read before the count, deleted by others since, drop out of the window.
    if (m_winStart + m_window.size() > m_count) {
        m_window.clear();
        m_winStart = 0;
    }
    if (m_onCounted)
        m_onCounted();
}

int WindowedReader::rowCount() const
{
    ensureCounted();
    return m_count + static_cast<int>(m_appended.size());
}

bool WindowedReader::rowExists(int row) const
{
    if (row < 0)
        return false;
    if (!m_counted && (row < m_known || rowAt(row)))
        return true;
    return row < rowCount();
}

int WindowedReader::knownRows() const
{
    return m_counted ? rowCount() : m_known;
}

void WindowedReader::readFurther()
{
    if (!m_counted)
        rowAt(m_known);
}

const TextIndex& WindowedReader::textIndex() const
{
    static const TextIndex none;
    if (m_filterColumn < 0)
        return none;
    if (m_textIndexColumn == m_filterColumn && m_textIndexFolded == m_ignoreAccents)
        return m_textIndex;
    m_textIndexColumn = m_filterColumn;
    m_textIndexFolded = m_ignoreAccents;
    m_textIndex = TextIndex();
    m_textSample.reset();
    m_textIndex = findTextIndex(dataSource(m_dsn), m_base, m_columns[m_key].name, m_columns[m_filterColumn].name,
                                m_ignoreAccents);
    return m_textIndex;
}

const QStringList& WindowedReader::textSample() const
{
    // Read again once the table has grown well past the rows it was taken from (an import into a new register).
    if (m_textSample && m_cap <= 2 * m_textSampleCap + 100)
        return *m_textSample;
    m_textSample = readTextSample(dataSource(m_dsn), m_textIndex, m_cap);
    m_textSampleCap = m_cap;
    return *m_textSample;
}

const QStringList* WindowedReader::piecesHolding(const TextIndex& index, const QString& text) const
{
    constexpr int kFewPieces = 8;
    if (index.isEmpty() || index.pieces.isEmpty() || m_ignoreAccents || !shortTextServed(text))
        return nullptr;
    if (m_piecesText != text) {
        m_piecesText = text;
        m_pieces.reset();
        // A text that one in ten of the sample holds fills a window from the first rows; else the pieces tell.
        const QStringList& sample = textSample();
        const qsizetype holders = std::count_if(
            sample.begin(), sample.end(), [&](const QString& s) { return s.contains(text, Qt::CaseInsensitive); });
        if (holders * 10 <= sample.size()) {
            QStringList pieces = readPiecesHolding(dataSource(m_dsn), index, text, kFewPieces);
            if (pieces.size() <= kFewPieces)
                m_pieces = std::move(pieces);
        }
    }
    return m_pieces ? &*m_pieces : nullptr;
}

QString WindowedReader::windowStatement(const char* keyOp, qint64 key, bool descending, int offset, int limit,
                                        bool upToCap, QVariantList* binds) const
{
    static const TextIndex noIndex;
    static const QStringList noSample;
    const QString text = filterText();
    const TextIndex& index =
        text.isEmpty() ||
                (textIndexPattern(m_ignoreAccents ? foldAccents(text) : text).isEmpty() && !shortTextServed(text))
            ? noIndex
            : textIndex();
    const QStringList& sample = index.name.isEmpty() ? noSample : textSample();
    const Engine engine = text.isEmpty() ? Engine::SQLite : engineOf(dataSource(m_dsn));
    const QString column = m_filterColumn < 0 ? QString() : m_columns[m_filterColumn].name;
    const ContainsSource source = containsSource(m_base, m_columns[m_key].name, column, text, engine, index, sample,
                                                 binds, m_ignoreAccents, piecesHolding(index, text));
    QString cond = source.condition;
    if (upToCap) {
        *binds << m_cap;
        cond += QStringLiteral(" AND %1 <= ?").arg(source.keyRef);
    }
    if (keyOp) {
        cond += QStringLiteral(" AND %1 %2 ?").arg(source.keyRef, QLatin1String(keyOp));
        *binds << key;
    }
    QString sql =
        QStringLiteral("SELECT q.* FROM %1 WHERE %2 ORDER BY %3 %4 LIMIT %5")
            .arg(source.from, cond, source.keyRef, descending ? QStringLiteral("DESC") : QStringLiteral("ASC"))
            .arg(limit > 0 ? limit : m_windowRows);
    if (offset > 0)
        sql += QStringLiteral(" OFFSET %1").arg(offset);
    return sql;
}

QList<WindowedReader::Row> WindowedReader::readWindow(const char* keyOp, qint64 key, bool descending, int offset,
                                                      int limit) const
{
    QVariantList binds;
    const QString sql = windowStatement(keyOp, key, descending, offset, limit, true, &binds);
    detail::FetchResult r = fetch(sql, binds, &m_columns);
    QList<Row> rows(r.rows.begin(), r.rows.end());
    if (descending)
        std::reverse(rows.begin(), rows.end());
    return rows;
}

QList<WindowedReader::Row> WindowedReader::readFirstWindow(int limit)
{
    // The highest key comes with the first rows, in one statement and so from one state of the table; a row
    // stands for it alone when no row passes.
    QVariantList binds;
    const QString keyName = m_columns[m_key].name;
    const QString sql = QStringLiteral("SELECT w.*, m.qv_tope FROM (SELECT MAX(c.\"%1\") AS qv_tope FROM (%2) c) m "
                                       "LEFT JOIN (%3) w ON 1 = 1 ORDER BY w.\"%1\"")
                            .arg(keyName, m_base, windowStatement(nullptr, 0, false, 0, limit, false, &binds));
    QList<ColumnDef> columns = m_columns;
    columns << ColumnDef{QStringLiteral("qv_tope"), ColumnType::Integer};
    // Unfiltered, the text is fixed for the object and its plan is kept; a filtered one is planned for its pattern.
    detail::FetchResult r =
        fetch(sql, binds, &columns, m_filterText.isEmpty() ? detail::Reuse::KeepPrepared : detail::Reuse::Once);
    m_cap = 0;
    QList<Row> rows;
    for (Row& row : r.rows) {
        m_cap = row.takeLast().toLongLong();
        if (!row[m_key].isNull())
            rows << std::move(row);
    }
    return rows;
}

void WindowedReader::readOwnRows()
{
    m_appended.clear();
    if (m_ownKeys.isEmpty())
        return;
    QVariantList binds;
    const QString cond = filterCondition(&binds);
    QStringList marks;
    for (qint64 id : std::as_const(m_ownKeys)) {
        binds << id;
        marks << QStringLiteral("?");
    }
    const detail::FetchResult r =
        fetch(QStringLiteral("SELECT * FROM (%1) q WHERE %2 AND q.\"%3\" IN (%4) ORDER BY q.\"%3\"")
                  .arg(m_base, cond, m_columns[m_key].name, marks.join(QLatin1Char(','))),
              binds, &m_columns);
    m_appended = QList<Row>(r.rows.begin(), r.rows.end());
}

void WindowedReader::loadAround(int row) const
{
    const int key = m_key;
    const int size = static_cast<int>(m_window.size());
    const int end = m_winStart + size;
    if (size > 0 && row >= end && row < end + m_windowRows) {
        // Scrolling on: the rows after the last one read, by key.
        const QList<Row> after = readWindow(">", m_window.last()[key].toLongLong(), false, 0);
        m_window << after;
        if (!m_counted && after.size() < m_windowRows)
            foundEnd(end + static_cast<int>(after.size()));
        const int drop = std::max(0, static_cast<int>(m_window.size()) - m_keepRows);
        m_window.erase(m_window.begin(), m_window.begin() + drop);
        m_winStart += drop;
    } else if (size > 0 && row < m_winStart && row >= m_winStart - m_windowRows) {
        const QList<Row> before = readWindow("<", m_window.first()[key].toLongLong(), true, 0);
        m_window = before + m_window;
        m_winStart = std::max(0, m_winStart - static_cast<int>(before.size()));
        if (m_window.size() > m_keepRows)
            m_window.resize(m_keepRows);
    } else if (m_counted && row >= m_count - m_windowRows) {
        // The end of the rows, read backwards from the highest key: the last row costs the same as the first.
        m_window = readWindow(nullptr, 0, true, 0);
        m_winStart = std::max(0, m_count - static_cast<int>(m_window.size()));
    } else {
        const int start = std::max(0, row - m_windowRows / 4);
        // From the nearest key the count noted before the start: a jump skips at most a window's worth of rows,
        // to the end of the table as to its start.
        const auto mark = m_marks.lowerBound(start);
        if (mark != m_marks.cbegin())
            m_window = readWindow(">", std::prev(mark).value(), false, start - std::prev(mark).key() - 1);
        else
            m_window = readWindow(nullptr, 0, false, start);
        m_winStart = start;
        if (!m_counted && m_window.size() < m_windowRows) {
            if (m_window.isEmpty() && start > 0)
                ensureCounted(); // past the end, by how much only a count tells
            else
                foundEnd(start + static_cast<int>(m_window.size()));
        }
    }
    if (!m_counted)
        m_known = std::max(m_known, m_winStart + static_cast<int>(m_window.size()));
}

const WindowedReader::Row* WindowedReader::rowAt(int row) const
{
    if (row < 0)
        return nullptr;
    if (m_counted || !m_appended.isEmpty()) {
        // Rows added here follow the counted ones.
        if (row >= rowCount())
            return nullptr;
        if (row >= m_count)
            return &m_appended[row - m_count];
    }
    if (row < m_winStart || row >= m_winStart + m_window.size())
        loadAround(row);
    if (row < m_winStart || row >= m_winStart + m_window.size())
        return nullptr; // past the end, or the rows changed under the count (deleted by another clerk)
    return &m_window[row - m_winStart];
}

int WindowedReader::rowOfKey(qint64 id) const
{
    const int key = m_key;
    for (int i = 0; i < m_appended.size(); ++i) {
        if (m_appended[i][key].toLongLong() == id)
            return m_count + i;
    }
    for (int i = 0; i < m_window.size(); ++i) {
        if (m_window[i][key].toLongLong() == id)
            return m_winStart + i;
    }
    if (id > m_cap)
        return -1;
    // Its place is the number of rows up to it, counted from the nearest key the count noted before it.
    int before = 0;
    QString fromMark;
    for (auto it = m_marks.cbegin(); it != m_marks.cend() && it.value() < id; ++it) {
        before = it.key() + 1;
        fromMark = QStringLiteral(" AND q.\"%1\" > %2").arg(m_columns[key].name).arg(it.value()); // a number
    }
    QVariantList binds{id};
    const QString cond = filterCondition(&binds);
    binds << id;
    const QString name = m_columns[key].name;
    const QList<ColumnDef> two{{QStringLiteral("n"), ColumnType::Integer}, {QStringLiteral("e"), ColumnType::Integer}};
    const detail::FetchResult r =
        fetch(QStringLiteral("SELECT COUNT(*), SUM(CASE WHEN q.\"%3\" = ? THEN 1 ELSE 0 END) FROM (%1) q WHERE %2 AND "
                             "q.\"%3\" <= ?%4")
                  .arg(m_base, cond, name, fromMark),
              binds, &two);
    if (r.rows.isEmpty() || r.rows[0][1].toLongLong() <= 0)
        return -1;
    const int place = before + static_cast<int>(r.rows[0][0].toLongLong()) - 1;
    // The row is usually wanted next: its neighbours are read by key now, which costs the same anywhere in the
    // table, where reading them by position later would skip every row before them.
    const QList<Row> upTo = readWindow("<=", id, true, 0);
    const QList<Row> after = readWindow(">", id, false, 0);
    const int start = place - static_cast<int>(upTo.size()) + 1;
    if (!upTo.isEmpty() && upTo.last()[key].toLongLong() == id && start >= 0) {
        m_window = upTo + after;
        m_winStart = start;
        if (!m_counted) {
            if (after.size() < m_windowRows)
                foundEnd(start + static_cast<int>(m_window.size()));
            else
                m_known = std::max(m_known, start + static_cast<int>(m_window.size()));
        }
    }
    return place;
}

void WindowedReader::addOwnRow(const Row& row, qint64 key)
{
    m_appended << row;
    m_ownKeys << key;
}

void WindowedReader::forgetRow(int row, qint64 key)
{
    if (row >= m_count) {
        m_ownKeys.removeOne(key);
        m_appended.removeAt(row - m_count);
    } else {
        --m_count;
        m_window.clear();
        // The rows after it move up by one; a key noted for it is gone.
        QMap<int, qint64> marks;
        for (auto it = m_marks.cbegin(); it != m_marks.cend(); ++it) {
            if (it.value() < key)
                marks.insert(it.key(), it.value());
            else if (it.value() > key)
                marks.insert(it.key() - 1, it.value());
        }
        m_marks = marks;
    }
}

} // namespace qv::db
