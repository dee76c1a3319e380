#include "database/QueryObject.h"

#include "database/DataSource.h"
#include "database/Fetch.h"
#include "database/RowWriter.h"
#include "database/Schema.h"
#include "database/Values.h"
#include "platform/Errors.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <limits>
#include <vector>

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

constexpr int kWindow = 200;   // rows per read: a few screens
constexpr int kKeepRows = 600; // rows kept around the last read, so a screen across two windows reads neither again

bool isPlainName(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^\\w+$"));
    return plain.match(name).hasMatch();
}

// Every character that letter case makes equal to c as QString's case-insensitive comparison sees it: those with
// the same case folding (so 's' also finds the long s, whose upper case is 'S').
QList<char32_t> caseVariants(char32_t c)
{
    static const QHash<char32_t, QList<char32_t>> byFolding = [] {
        QHash<char32_t, QList<char32_t>> out;
        // No letter with case lies past the second plane: a one-time scan of 128 K code points.
        for (char32_t u = 0; u <= 0x1FFFF; ++u) {
            const char32_t f = QChar::toCaseFolded(u);
            if (f != u) {
                QList<char32_t>& same = out[f];
                if (same.isEmpty())
                    same << f;
                same << u;
            }
        }
        return out;
    }();
    const auto found = byFolding.constFind(QChar::toCaseFolded(c));
    return found == byFolding.cend() ? QList<char32_t>{c} : *found;
}

// A pattern that matches the texts containing `text` with letter case ignored and every other character literal:
// a GLOB for SQLite, a regular expression for PostgreSQL.
QString containsPattern(const QString& text, Engine engine)
{
    QString out = engine == Engine::SQLite ? QStringLiteral("*") : QString();
    for (char32_t c : text.toUcs4()) {
        const QList<char32_t> variants = caseVariants(c);
        if (variants.size() > 1) {
            out += QLatin1Char('[');
            for (char32_t v : variants)
                out += QString::fromUcs4(&v, 1);
            out += QLatin1Char(']');
            continue;
        }
        const QString one = QString::fromUcs4(&c, 1);
        if (engine == Engine::SQLite) {
            out += (c == U'*' || c == U'?' || c == U'[') ? QLatin1Char('[') + one + QLatin1Char(']') : one;
        } else {
            // In these expressions a backslash before anything but a letter or digit stands for that character.
            out += QChar::isLetterOrNumber(c) ? one : QLatin1Char('\\') + one;
        }
    }
    if (engine == Engine::SQLite)
        out += QLatin1Char('*');
    return out;
}

// Whether LIKE compares c as the exact pattern does: a character without case, or an ASCII letter whose only case
// variants are its ASCII ones.
bool caseWithinAscii(char32_t c)
{
    const QList<char32_t> variants = caseVariants(c);
    if (variants.size() <= 1)
        return true;
    return std::all_of(variants.begin(), variants.end(), [](char32_t v) { return v < 0x80; }) && c < 0x80;
}

// A LIKE pattern (ILIKE on PostgreSQL) that keeps every text the exact pattern above keeps and is far cheaper
// to test, so the exact one runs on few rows. Such patterns ignore case for ASCII letters only: any other
// character that has case variants (accented letters, but also 's' and 'k', which the long s and the Kelvin sign
// fold to) stands as "any one character".
QString cheapContainsPattern(const QString& text)
{
    QString out = QStringLiteral("%");
    for (char32_t c : text.toUcs4()) {
        if (!caseWithinAscii(c))
            out += QLatin1Char('_');
        else if (c == U'%' || c == U'_' || c == U'\\')
            out += QLatin1Char('\\') + QString::fromUcs4(&c, 1);
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out + QLatin1Char('%');
}

// The same test for a trigram index: every character that the cheap pattern compares as it stands, the rest
// (and % and _, as no escape reaches the index) "any one character". Empty when no three characters in a row stand as
// they are, which an index of three-letter pieces cannot use.
QString textIndexPattern(const QString& text)
{
    QString out = QStringLiteral("%");
    int run = 0;
    int longest = 0;
    for (char32_t c : text.toUcs4()) {
        if (!caseWithinAscii(c) || c == U'%' || c == U'_') {
            out += QLatin1Char('_');
            run = 0;
        } else {
            out += QString::fromUcs4(&c, 1);
            longest = std::max(longest, ++run);
        }
    }
    return longest >= 3 ? out + QLatin1Char('%') : QString();
}

// The three-letter pieces of the typed text that such an index holds as they stand (those of textIndexPattern),
// each once.
QStringList indexPieces(const QString& text)
{
    QStringList pieces;
    std::vector<char32_t> run;
    for (char32_t c : text.toUcs4()) {
        if (!caseWithinAscii(c) || c == U'%' || c == U'_') {
            run.clear();
            continue;
        }
        run.push_back(c);
        if (run.size() >= 3) {
            const QString piece = QString::fromUcs4(run.data() + run.size() - 3, 3);
            if (!pieces.contains(piece, Qt::CaseInsensitive))
                pieces << piece;
        }
    }
    return pieces;
}

// An index query of the pieces that are rare in `sample` (at most one text in ten holds them), the rarest two:
// every row holding the typed text holds them, and the index reads only their short lists. A common piece (the
// "EMP" of a table of "EMPLEADO ...") has an entry for nearly every row, which the whole pattern reads through.
// Empty when no piece is rare there.
QString rarePiecesQuery(const QStringList& pieces, const QStringList& sample)
{
    struct Piece
    {
        qsizetype holders;
        qsizetype at;
        QString text;
    };
    QList<Piece> rare;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const qsizetype holders = std::count_if(
            sample.begin(), sample.end(), [&](const QString& s) { return s.contains(pieces[i], Qt::CaseInsensitive); });
        if (holders * 10 <= sample.size())
            rare.append({holders, i, pieces[i]});
    }
    // The rarest first; among equals the later ones, the last typed.
    std::sort(rare.begin(), rare.end(), [](const Piece& a, const Piece& b) {
        return a.holders != b.holders ? a.holders < b.holders : a.at > b.at;
    });
    QStringList terms;
    for (qsizetype i = 0; i < std::min<qsizetype>(2, rare.size()); ++i)
        terms << QLatin1Char('"') + QString(rare[i].text).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                     QLatin1Char('"');
    return terms.join(QStringLiteral(" AND "));
}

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
    m_described.clear();
}

void QueryObject::doOpen()
{
    run();
    m_pos = 0;
    m_eof = !rowExists(0);
}

void QueryObject::doClose()
{
    m_rows.clear();
    m_order.clear();
    m_window.clear();
    m_appended.clear();
    m_count = 0;
    m_counted = true;
    m_countedTo.reset();
    m_countedSoFar = 0;
    m_known = 0;
    m_windowed = false;
    m_pos = -1;
    m_textIndexColumn = -1;
    m_textIndex.clear();
    m_textIndexed.clear();
}

int QueryObject::rowCountNow() const
{
    if (!m_windowed)
        return static_cast<int>(m_order.size());
    ensureCounted();
    return m_count + static_cast<int>(m_appended.size());
}

int QueryObject::currentRow() const
{
    return rowExists(0) ? m_pos : -1;
}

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

QString QueryObject::filterCondition(QVariantList* binds) const
{
    // Every text contains the empty one; no other text is contained in a missing value, so the column is
    // compared bare, which lets an index on it serve.
    if (m_filterColumn < 0 || m_filterText.isEmpty())
        return QStringLiteral("1 = 1");
    const Engine engine = engineOf(dataSource(m_dsn));
    *binds << cheapContainsPattern(m_filterText) << containsPattern(m_filterText, engine);
    return QStringLiteral("q.\"%1\" %2 ? ESCAPE '\\' AND q.\"%1\" %3 ?")
        .arg(m_columns[m_filterColumn].name,
             engine == Engine::SQLite ? QStringLiteral("LIKE") : QStringLiteral("ILIKE"),
             engine == Engine::SQLite ? QStringLiteral("GLOB") : QStringLiteral("~"));
}

void QueryObject::startRows(bool readCap)
{
    // Only the first window: counting would read the whole table (or every row the filter keeps).
    m_counted = false;
    m_count = 0;
    m_countedTo.reset();
    m_countedSoFar = 0;
    const int first = m_firstWindow > 0 ? std::min(m_firstWindow, kWindow) : kWindow;
    // Rows stored after the cap (by others) wait for Refresh, as they would in a snapshot.
    m_window = readCap ? readFirstWindow(first) : readWindow(nullptr, 0, false, 0, first);
    m_winStart = 0;
    m_known = static_cast<int>(m_window.size());
    if (m_window.size() < first)
        foundEnd(m_known);
}

void QueryObject::foundEnd(int rows) const
{
    m_count = rows;
    m_counted = true;
    m_known = rows;
}

void QueryObject::ensureCounted() const
{
    if (!m_windowed || m_counted)
        return;
    countFrom(std::numeric_limits<int>::max());
}

void QueryObject::setFirstWindow(int rows)
{
    m_firstWindow = std::max(0, rows);
}

bool QueryObject::countSomeRows(int atMost)
{
    if (!m_active || !m_windowed || m_counted)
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

void QueryObject::countFrom(int atMost) const
{
    // Rows are counted in key order after those a step counted before; at most `atMost` of them now.
    QVariantList binds;
    const QString cond = filterCondition(&binds);
    const QString key = QStringLiteral("q.\"%1\"").arg(m_columns[keyColumn()].name);
    QString range = QStringLiteral("%1 <= ?").arg(key);
    binds << m_cap;
    if (m_countedTo) {
        range += QStringLiteral(" AND %1 > ?").arg(key);
        binds << *m_countedTo;
    }
    if (atMost < std::numeric_limits<int>::max()) {
        // The key of the atMost-th row: up to it there are exactly that many (keys are unique), and finding it
        // costs less than counting them.
        const QList<ColumnDef> one{{QStringLiteral("k"), ColumnType::Integer}};
        const detail::FetchResult edge =
            detail::fetchAll(dataSource(m_dsn),
                             QStringLiteral("SELECT %3 FROM (%1) q WHERE %2 AND %4 ORDER BY %3 LIMIT 1 OFFSET %5")
                                 .arg(m_base, cond, key, range)
                                 .arg(atMost - 1),
                             binds, &one);
        if (!edge.rows.isEmpty()) {
            m_countedSoFar += atMost;
            m_countedTo = edge.rows[0][0].toLongLong();
            return;
        }
    }
    // Fewer than atMost rows are left, or all are wanted at once.
    const QList<ColumnDef> one{{QStringLiteral("n"), ColumnType::Integer}};
    const detail::FetchResult r = detail::fetchAll(
        dataSource(m_dsn), QStringLiteral("SELECT COUNT(*) FROM (%1) q WHERE %2 AND %3").arg(m_base, cond, range),
        binds, &one);
    m_countedSoFar += r.rows.isEmpty() ? 0 : static_cast<int>(r.rows[0][0].toLongLong());
    foundEnd(m_countedSoFar);
    // Rows read before the count, deleted by others since, drop out of the window.
    if (m_winStart + m_window.size() > m_count) {
        m_window.clear();
        m_winStart = 0;
    }
    emit const_cast<QueryObject*>(this)->rowsKnown();
}

bool QueryObject::rowExists(int row) const
{
    if (row < 0)
        return false;
    if (!m_windowed)
        return row < m_order.size();
    if (!m_counted && (row < m_known || rowAt(row)))
        return true;
    return row < rowCountNow();
}

int QueryObject::knownRows() const
{
    if (!m_active)
        return 0;
    return (m_windowed && !m_counted) ? m_known : rowCountNow();
}

void QueryObject::readFurther()
{
    if (m_active && m_windowed && !m_counted)
        rowAt(m_known);
}

QString QueryObject::textIndex() const
{
    if (m_filterColumn < 0)
        return {};
    if (m_textIndexColumn == m_filterColumn)
        return m_textIndex;
    m_textIndexColumn = m_filterColumn;
    m_textIndex.clear();
    m_textIndexed.clear();
    m_textIndexTable.clear();
    m_textSample.reset();
    const QSqlDatabase db = dataSource(m_dsn);
    if (engineOf(db) != Engine::SQLite)
        return {};
    // Only a one-table statement whose key is the table's id and whose filter column is the indexed one, each
    // under its own name or an alias.
    static const QRegularExpression oneTable(QStringLiteral("^\\s*SELECT\\s+(.+)\\s+FROM\\s+(\\w+)\\s*$"),
                                             QRegularExpression::CaseInsensitiveOption |
                                                 QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression item(QStringLiteral("^(\\w+|\\*)(?:\\s+AS\\s+\"?(\\w+)\"?)?$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = oneTable.match(m_base);
    if (!m.hasMatch())
        return {};
    const QString keyName = m_columns[keyColumn()].name;
    const QString filterName = m_columns[m_filterColumn].name;
    QString keySource;
    QString filterSource;
    for (const QString& part : m.captured(1).split(QLatin1Char(','))) {
        const QRegularExpressionMatch im = item.match(part.trimmed());
        if (!im.hasMatch())
            continue;
        const bool all = im.captured(1) == QLatin1String("*");
        const QString alias = im.captured(2).isEmpty() ? im.captured(1) : im.captured(2);
        if (all || alias.compare(keyName, Qt::CaseInsensitive) == 0)
            keySource = all ? keyName : im.captured(1);
        if (all || alias.compare(filterName, Qt::CaseInsensitive) == 0)
            filterSource = all ? filterName : im.captured(1);
    }
    const QString index = textIndexOf(m.captured(2), filterSource);
    if (index.isEmpty() || keySource.compare(QLatin1String("id"), Qt::CaseInsensitive) != 0)
        return {};
    // A database prepared before the index existed goes without it until it is prepared again.
    const QList<ColumnDef> one{{QStringLiteral("n"), ColumnType::Integer}};
    const detail::FetchResult r = detail::fetchAll(
        db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?"), {index}, &one);
    if (!r.rows.isEmpty() && r.rows[0][0].toLongLong() > 0) {
        m_textIndex = index;
        m_textIndexed = filterSource;
        m_textIndexTable = m.captured(2);
    }
    return m_textIndex;
}

const QStringList& QueryObject::textSample() const
{
    // Read again once the table has grown well past the rows it was taken from (an import into a new register).
    if (m_textSample && m_cap <= 2 * m_textSampleCap + 100)
        return *m_textSample;
    // Four runs of keys spread over the table, read once through its primary key.
    constexpr int kParts = 4;
    constexpr int kPerPart = 50;
    QStringList parts;
    QVariantList binds;
    for (int i = 0; i < kParts; ++i) {
        parts << QStringLiteral("SELECT * FROM (SELECT \"%1\" FROM %2 WHERE id >= ? ORDER BY id LIMIT %3)")
                     .arg(m_textIndexed, m_textIndexTable)
                     .arg(kPerPart);
        binds << m_cap / kParts * i;
    }
    const QList<ColumnDef> one{{m_textIndexed, ColumnType::Text}};
    const detail::FetchResult r =
        detail::fetchAll(dataSource(m_dsn), parts.join(QStringLiteral(" UNION ALL ")), binds, &one);
    QStringList sample;
    for (const auto& row : r.rows)
        sample << row[0].toString();
    m_textSample = sample;
    m_textSampleCap = m_cap;
    return *m_textSample;
}

QString QueryObject::windowStatement(const char* keyOp, qint64 key, bool descending, int offset, int limit,
                                     bool upToCap, QVariantList* binds) const
{
    const QString keyName = m_columns[keyColumn()].name;
    QString from = QStringLiteral("(%1) q").arg(m_base);
    QString keyRef = QStringLiteral("q.\"%1\"").arg(keyName);
    QString cond;
    const QString pattern = m_filterText.isEmpty() ? QString() : textIndexPattern(m_filterText);
    const QString index = pattern.isEmpty() ? QString() : textIndex();
    if (!index.isEmpty()) {
        // The index lists the candidates in key order and the reading stops at a window's worth: rare texts cost
        // their few rows, common ones the first window, whatever the size of the table.
        from = QStringLiteral("%1 f CROSS JOIN (%2) q ON q.\"%3\" = f.rowid").arg(index, m_base, keyName);
        keyRef = QStringLiteral("f.rowid");
        const QString rare = rarePiecesQuery(indexPieces(m_filterText), textSample());
        if (rare.isEmpty()) {
            cond = QStringLiteral("f.\"%1\" LIKE ? AND ").arg(m_textIndexed);
            *binds << pattern;
        } else {
            cond = QStringLiteral("f.\"%1\" MATCH ? AND ").arg(m_textIndexed);
            *binds << rare;
        }
    }
    cond += filterCondition(binds);
    if (upToCap) {
        *binds << m_cap;
        cond += QStringLiteral(" AND %1 <= ?").arg(keyRef);
    }
    if (keyOp) {
        cond += QStringLiteral(" AND %1 %2 ?").arg(keyRef, QLatin1String(keyOp));
        *binds << key;
    }
    QString sql = QStringLiteral("SELECT q.* FROM %1 WHERE %2 ORDER BY %3 %4 LIMIT %5")
                      .arg(from, cond, keyRef, descending ? QStringLiteral("DESC") : QStringLiteral("ASC"))
                      .arg(limit > 0 ? limit : kWindow);
    if (offset > 0)
        sql += QStringLiteral(" OFFSET %1").arg(offset);
    return sql;
}

QList<QueryObject::Row> QueryObject::readWindow(const char* keyOp, qint64 key, bool descending, int offset,
                                                int limit) const
{
    QVariantList binds;
    const QString sql = windowStatement(keyOp, key, descending, offset, limit, true, &binds);
    detail::FetchResult r = detail::fetchAll(dataSource(m_dsn), sql, binds, &m_described);
    QList<Row> rows(r.rows.begin(), r.rows.end());
    if (descending)
        std::reverse(rows.begin(), rows.end());
    return rows;
}

QList<QueryObject::Row> QueryObject::readFirstWindow(int limit)
{
    // The highest key comes with the first rows, in one statement and so from one state of the table; a row
    // stands for it alone when no row passes.
    QVariantList binds;
    const int key = keyColumn();
    const QString keyName = m_columns[key].name;
    const QString sql = QStringLiteral("SELECT w.*, m.qv_tope FROM (SELECT MAX(c.\"%1\") AS qv_tope FROM (%2) c) m "
                                       "LEFT JOIN (%3) w ON 1 = 1 ORDER BY w.\"%1\"")
                            .arg(keyName, m_base, windowStatement(nullptr, 0, false, 0, limit, false, &binds));
    QList<ColumnDef> columns = m_described;
    columns << ColumnDef{QStringLiteral("qv_tope"), ColumnType::Integer};
    // Unfiltered, the text is fixed for the object and its plan is kept; a filtered one is planned for its pattern.
    detail::FetchResult r =
        detail::fetchAll(dataSource(m_dsn), sql, binds, &columns, QStringLiteral("LA CONSULTA"),
                         m_filterText.isEmpty() ? detail::Reuse::KeepPrepared : detail::Reuse::Once);
    m_cap = 0;
    QList<Row> rows;
    for (Row& row : r.rows) {
        m_cap = row.takeLast().toLongLong();
        if (!row[key].isNull())
            rows << std::move(row);
    }
    return rows;
}

void QueryObject::readOwnRows()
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
        detail::fetchAll(dataSource(m_dsn),
                         QStringLiteral("SELECT * FROM (%1) q WHERE %2 AND q.\"%3\" IN (%4) ORDER BY q.\"%3\"")
                             .arg(m_base, cond, m_columns[keyColumn()].name, marks.join(QLatin1Char(','))),
                         binds, &m_described);
    m_appended = QList<Row>(r.rows.begin(), r.rows.end());
}

void QueryObject::loadAround(int row) const
{
    const int key = keyColumn();
    const int size = static_cast<int>(m_window.size());
    const int end = m_winStart + size;
    if (size > 0 && row >= end && row < end + kWindow) {
        // Scrolling on: the rows after the last one read, by key.
        const QList<Row> after = readWindow(">", m_window.last()[key].toLongLong(), false, 0);
        m_window << after;
        if (!m_counted && after.size() < kWindow)
            foundEnd(end + static_cast<int>(after.size()));
        const int drop = std::max(0, static_cast<int>(m_window.size()) - kKeepRows);
        m_window.erase(m_window.begin(), m_window.begin() + drop);
        m_winStart += drop;
    } else if (size > 0 && row < m_winStart && row >= m_winStart - kWindow) {
        const QList<Row> before = readWindow("<", m_window.first()[key].toLongLong(), true, 0);
        m_window = before + m_window;
        m_winStart = std::max(0, m_winStart - static_cast<int>(before.size()));
        if (m_window.size() > kKeepRows)
            m_window.resize(kKeepRows);
    } else if (m_counted && row >= m_count - kWindow) {
        // The end of the rows, read backwards from the highest key: Last costs the same as First.
        m_window = readWindow(nullptr, 0, true, 0);
        m_winStart = std::max(0, m_count - static_cast<int>(m_window.size()));
    } else {
        const int start = std::max(0, row - kWindow / 4);
        m_window = readWindow(nullptr, 0, false, start);
        m_winStart = start;
        if (!m_counted && m_window.size() < kWindow) {
            if (m_window.isEmpty() && start > 0)
                ensureCounted(); // past the end, by how much only a count tells
            else
                foundEnd(start + static_cast<int>(m_window.size()));
        }
    }
    if (!m_counted)
        m_known = std::max(m_known, m_winStart + static_cast<int>(m_window.size()));
}

const QueryObject::Row* QueryObject::rowAt(int row) const
{
    if (!m_windowed) {
        if (row < 0 || row >= m_order.size())
            return nullptr;
        return &m_rows[m_order[row]];
    }
    if (row < 0)
        return nullptr;
    if (m_counted || !m_appended.isEmpty()) {
        // Rows added here follow the counted ones.
        if (row >= rowCountNow())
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
            if (m_rows[m_order[i]][key].toLongLong() == id && m_rows[m_order[i]][key].isValid())
                return i;
        }
        return -1;
    }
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
    // Its place is the number of rows up to it.
    QVariantList binds{id};
    const QString cond = filterCondition(&binds);
    binds << id;
    const QString name = m_columns[key].name;
    const QList<ColumnDef> two{{QStringLiteral("n"), ColumnType::Integer}, {QStringLiteral("e"), ColumnType::Integer}};
    const detail::FetchResult r = detail::fetchAll(
        dataSource(m_dsn),
        QStringLiteral("SELECT COUNT(*), SUM(CASE WHEN q.\"%3\" = ? THEN 1 ELSE 0 END) FROM (%1) q WHERE %2 AND "
                       "q.\"%3\" <= ?")
            .arg(m_base, cond, name),
        binds, &two);
    if (r.rows.isEmpty() || r.rows[0][1].toLongLong() <= 0)
        return -1;
    const int place = static_cast<int>(r.rows[0][0].toLongLong()) - 1;
    // The row is usually wanted next: its neighbours are read by key now, which costs the same anywhere in the
    // table, where reading them by position later would skip every row before them.
    const QList<Row> upTo = readWindow("<=", id, true, 0);
    const QList<Row> after = readWindow(">", id, false, 0);
    const int start = place - static_cast<int>(upTo.size()) + 1;
    if (!upTo.isEmpty() && upTo.last()[key].toLongLong() == id && start >= 0) {
        m_window = upTo + after;
        m_winStart = start;
        if (!m_counted) {
            if (after.size() < kWindow)
                foundEnd(start + static_cast<int>(m_window.size()));
            else
                m_known = std::max(m_known, start + static_cast<int>(m_window.size()));
        }
    }
    return place;
}

void QueryObject::run()
{
    m_window.clear();
    m_appended.clear();
    m_ownKeys.clear();
    m_winStart = 0;
    m_windowed = false;
    if (!m_master) {
        m_base = withoutClosingOrder(m_statement);
        if (m_described.isEmpty())
            m_described =
                detail::fetchAll(dataSource(m_dsn), QStringLiteral("SELECT * FROM (%1) q WHERE 1 = 0").arg(m_base))
                    .columns;
        if (canWindow()) {
            m_windowed = true;
            m_columns = m_described;
            m_rows.clear();
            m_order.clear();
            m_filterColumn = m_filterName.isEmpty() ? -1 : columnIndex(m_filterName);
            startRows(true);
            return;
        }
    }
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
    return m_active && rowExists(m_pos);
}

QVariant QueryObject::currentValue(int column) const
{
    return HasCurrentRow() ? valueAt(m_pos, column) : QVariant();
}

QVariant QueryObject::valueAt(int row, int column) const
{
    const Row* r = rowAt(row);
    return r ? r->value(column) : QVariant();
}

void QueryObject::setCurrentRow(int row)
{
    requireActive();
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
    const QVariant keep = key >= 0 ? currentValue(key) : QVariant();
    const int keepPos = m_pos;
    run();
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

void QueryObject::setFilter(const QString& column, const QString& text)
{
    m_filterName = column;
    m_filterText = text;
    if (m_active) {
        m_filterColumn = columnIndex(column);
        if (m_filterColumn < 0)
            throw DatabaseError(QStringLiteral("%1: NO EXISTE EL CAMPO \"%2\"").arg(m_objectLabel, column));
        refilter();
    }
}

void QueryObject::refilter()
{
    if (m_windowed && canWindow()) {
        // The rows read at opening and those added here, no others: rows stored since by others wait for Refresh,
        // as they would in a snapshot.
        startRows(false);
        readOwnRows();
        if (!m_appended.isEmpty())
            ensureCounted(); // they are numbered after the others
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
    m_filterName.clear();
    m_filterText.clear();
    m_filterColumn = -1;
    if (m_active)
        refilter();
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
    m_updateTable = tableDef(table).name;
}

void QueryObject::writeValue(int row, int column, const QVariant& value)
{
    requireActive();
    Row* r = isWritable() ? mutableRowAt(row) : nullptr;
    if (!r)
        throw DatabaseError(QStringLiteral("%1: NO SE PUEDE MODIFICAR").arg(m_objectLabel));
    const TableDef& table = tableDef(m_updateTable);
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
    const qint64 id = detail::insertRow(dataSource(m_dsn), tableDef(m_updateTable), {});
    QVector<QVariant> row(m_columns.size());
    row[key] = id;
    // At the end until the next sort, as a grid appends.
    if (m_windowed) {
        m_appended << row;
        m_ownKeys << id;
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
    ensureCounted(); // the row's place among the counted and the added ones
    const Row* r = (isWritable() && key >= 0) ? rowAt(row) : nullptr;
    if (!r)
        throw DatabaseError(QStringLiteral("%1: NO SE PUEDE BORRAR").arg(m_objectLabel));
    if (m_windowed) {
        detail::deleteRow(dataSource(m_dsn), tableDef(m_updateTable), (*r)[key].toLongLong());
        if (row >= m_count) {
            m_ownKeys.removeOne((*r)[key].toLongLong());
            m_appended.removeAt(row - m_count);
        } else {
            --m_count;
            m_window.clear();
        }
        m_pos = std::clamp(m_pos, 0, std::max(0, rowCountNow() - 1));
        m_eof = rowCountNow() == 0;
        emit rowsChanged();
        emit currentChanged();
        return;
    }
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
