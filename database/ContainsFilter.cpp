#include "database/ContainsFilter.h"

#include "database/Fetch.h"
#include "database/Schema.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <iterator>
#include <vector>

namespace qv::db {

namespace {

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

// The accented letters and the plain ones they fold to, in the order of the schemas' folding (006.sql).
constexpr char16_t kAccented[] = u"ÀÁÂÃÄÅÇÈÉÊËÌÍÎÏÑÒÓÔÕÖÙÚÛÜÝàáâãäåçèéêëìíîïñòóôõöùúûüýÿŸ";
constexpr char16_t kPlain[] = u"AAAAAACEEEEIIIINOOOOOUUUUYaaaaaaceeeeiiiinooooouuuuyyY";
static_assert(std::size(kAccented) == std::size(kPlain));

char32_t plainLetter(char32_t c)
{
    for (std::size_t i = 0; i + 1 < std::size(kAccented); ++i) {
        if (kAccented[i] == c)
            return kPlain[i];
    }
    return c;
}

// Every character the filter takes for c: its case variants, and with accents ignored those of its plain letter
// and every accented letter that folds to one of them.
QList<char32_t> variantsOf(char32_t c, bool ignoreAccents)
{
    if (!ignoreAccents)
        return caseVariants(c);
    QList<char32_t> out;
    for (char32_t v : caseVariants(plainLetter(c))) {
        out << v;
        for (std::size_t i = 0; i + 1 < std::size(kAccented); ++i) {
            if (kPlain[i] == v)
                out << kAccented[i];
        }
    }
    return out;
}

// Whether LIKE compares c as the exact pattern does: a character without case (nor accents, when they are ignored),
// or an ASCII letter whose only variants are its ASCII ones.
bool caseWithinAscii(char32_t c, bool ignoreAccents = false)
{
    const QList<char32_t> variants = variantsOf(c, ignoreAccents);
    if (variants.size() <= 1)
        return true;
    return std::all_of(variants.begin(), variants.end(), [](char32_t v) { return v < 0x80; }) && c < 0x80;
}

// The index of folded texts that serves a column, as the schemas name it; empty for the others.
QString foldedIndexOf(const QString& table, const QString& column)
{
    return table.compare(QLatin1String("Empleados"), Qt::CaseInsensitive) == 0 &&
                   column.compare(QLatin1String("Nombre"), Qt::CaseInsensitive) == 0
               ? QStringLiteral("empleados_plegado")
               : QString();
}

// A table's column in a statement: quoted on SQLite, bare on PostgreSQL, whose schema folds names to lower case.
QString tableColumn(const QString& column, Engine engine)
{
    return engine == Engine::SQLite ? QLatin1Char('"') + column + QLatin1Char('"') : column;
}

} // namespace

QString foldAccents(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        c = QChar(char16_t(plainLetter(c.unicode())));
    return out;
}

// A pattern that matches the texts containing `text` with letter case (and accents) ignored and every other
// character literal: a GLOB for SQLite, a regular expression for PostgreSQL.

QString containsPattern(const QString& text, Engine engine, bool ignoreAccents)
{
    QString out = engine == Engine::SQLite ? QStringLiteral("*") : QString();
    for (char32_t c : text.toUcs4()) {
        const QList<char32_t> variants = variantsOf(c, ignoreAccents);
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

// A LIKE pattern (ILIKE on PostgreSQL) that keeps every text the exact pattern above keeps and is far cheaper
// to test, so the exact one runs on few rows. Such patterns ignore case for ASCII letters only: any other
// character that has case variants (accented letters, but also 's' and 'k', which the long s and the Kelvin sign
// fold to) stands as "any one character".
QString cheapContainsPattern(const QString& text, bool ignoreAccents)
{
    QString out = QStringLiteral("%");
    for (char32_t c : text.toUcs4()) {
        if (!caseWithinAscii(c, ignoreAccents))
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

bool shortTextServed(const QString& text)
{
    const auto chars = text.toUcs4();
    return !chars.isEmpty() && chars.size() < 3 &&
           std::all_of(chars.begin(), chars.end(), [](auto c) { return caseWithinAscii(c) && c != U'%' && c != U'_'; });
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

QString containsCondition(const QString& columnRef, const QString& text, Engine engine, QVariantList* binds,
                          bool ignoreAccents)
{
    // Every text contains the empty one; no other text is contained in a missing value, so the column is
    // compared bare, which lets an index on it serve.
    if (text.isEmpty())
        return QStringLiteral("1 = 1");
    if (ignoreAccents && engine == Engine::PostgreSQL) {
        // The folded column keeps the letters a plain LIKE compares; its trigram index serves it as it stands.
        *binds << cheapContainsPattern(foldAccents(text)) << containsPattern(text, engine, true);
        return QStringLiteral("quelvora_pliega(%1) ILIKE ? ESCAPE '\\' AND %1 ~ ?").arg(columnRef);
    }
    *binds << cheapContainsPattern(text, ignoreAccents) << containsPattern(text, engine, ignoreAccents);
    return QStringLiteral("%1 %2 ? ESCAPE '\\' AND %1 %3 ?")
        .arg(columnRef, engine == Engine::SQLite ? QStringLiteral("LIKE") : QStringLiteral("ILIKE"),
             engine == Engine::SQLite ? QStringLiteral("GLOB") : QStringLiteral("~"));
}

TextIndex findTextIndex(const QSqlDatabase& db, const QString& base, const QString& keyName, const QString& filterName,
                        bool ignoreAccents)
{
    const Engine engine = engineOf(db);
    // PostgreSQL's trigram indexes serve the statement as it stands; only the pieces of short texts are looked for.
    if (engine != Engine::SQLite && ignoreAccents)
        return {};
    static const QRegularExpression oneTable(QStringLiteral("^\\s*SELECT\\s+(.+)\\s+FROM\\s+(\\w+)\\s*$"),
                                             QRegularExpression::CaseInsensitiveOption |
                                                 QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression item(QStringLiteral("^(\\w+|\\*)(?:\\s+AS\\s+\"?(\\w+)\"?)?$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = oneTable.match(base);
    if (!m.hasMatch())
        return {};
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
        // A column read under another column's name is left to the statement: each index serves its own column.
        if (all || (alias.compare(filterName, Qt::CaseInsensitive) == 0 &&
                    im.captured(1).compare(alias, Qt::CaseInsensitive) == 0))
            filterSource = all ? filterName : im.captured(1);
    }
    const QString index =
        ignoreAccents ? foldedIndexOf(m.captured(2), filterSource) : textIndexOf(m.captured(2), filterSource);
    if (index.isEmpty() || keySource.compare(QLatin1String("id"), Qt::CaseInsensitive) != 0)
        return {};
    // A database prepared before the index existed goes without it until it is prepared again.
    const QString pieces = index + QStringLiteral("_piezas");
    const QList<ColumnDef> one{{QStringLiteral("n"), ColumnType::Text}};
    const detail::FetchResult r = detail::fetchAll(
        db,
        engine == Engine::SQLite
            ? QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name IN (?, ?)")
            : QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema() "
                             "AND table_name IN (lower(?), lower(?))"),
        {index, pieces}, &one);
    QStringList found;
    for (const auto& row : r.rows)
        found << row[0].toString();
    if (engine != Engine::SQLite)
        return found.contains(pieces) ? TextIndex{QString(), filterSource, m.captured(2), false, pieces} : TextIndex();
    if (!found.contains(index))
        return {};
    return {index, filterSource, m.captured(2), ignoreAccents, found.contains(pieces) ? pieces : QString()};
}

QStringList readTextSample(const QSqlDatabase& db, const TextIndex& index, qint64 highestKey)
{
    // Four runs of keys spread over the table, read once through its primary key.
    constexpr int kParts = 4;
    constexpr int kPerPart = 50;
    QStringList parts;
    QVariantList binds;
    for (int i = 0; i < kParts; ++i) {
        parts << QStringLiteral("SELECT * FROM (SELECT %1 FROM %2 WHERE id >= ? ORDER BY id LIMIT %3) s%4")
                     .arg(tableColumn(index.column, engineOf(db)), index.table)
                     .arg(kPerPart)
                     .arg(i);
        binds << highestKey / kParts * i;
    }
    const QList<ColumnDef> one{{index.column, ColumnType::Text}};
    const detail::FetchResult r = detail::fetchAll(db, parts.join(QStringLiteral(" UNION ALL ")), binds, &one);
    QStringList sample;
    for (const auto& row : r.rows)
        sample << row[0].toString();
    return sample;
}

QStringList readPiecesHolding(const QSqlDatabase& db, const TextIndex& index, const QString& text, int most)
{
    const QList<ColumnDef> one{{QStringLiteral("pieza"), ColumnType::Text}};
    const detail::FetchResult r = detail::fetchAll(
        db,
        QStringLiteral("SELECT pieza FROM %1 WHERE pieza %2 ? ESCAPE '\\' LIMIT %3")
            .arg(index.pieces, engineOf(db) == Engine::SQLite ? QStringLiteral("LIKE") : QStringLiteral("ILIKE"))
            .arg(most + 1),
        {cheapContainsPattern(text)}, &one);
    QStringList out;
    for (const auto& row : r.rows)
        out << row[0].toString();
    return out;
}

ContainsSource containsSource(const QString& base, const QString& keyName, const QString& column, const QString& text,
                              Engine engine, const TextIndex& index, const QStringList& sample, QVariantList* binds,
                              bool ignoreAccents, const QStringList* holding)
{
    ContainsSource out{QStringLiteral("(%1) q").arg(base), QStringLiteral("q.\"%1\"").arg(keyName), QString()};
    // An index of the texts as they stand cannot tell which of its rows hold the accented letters.
    const bool serves = !index.isEmpty() && index.folded == ignoreAccents;
    const bool fts = serves && !index.name.isEmpty();
    const QString indexed = ignoreAccents ? foldAccents(text) : text;
    const QString pattern = text.isEmpty() ? QString() : textIndexPattern(indexed);
    if (fts && !pattern.isEmpty()) {
        // The index lists the candidates in key order and the reading stops at a window's worth: rare texts cost
        // their few rows, common ones the first window, whatever the size of the table.
        out.from = QStringLiteral("%1 f CROSS JOIN (%2) q ON q.\"%3\" = f.rowid").arg(index.name, base, keyName);
        out.keyRef = QStringLiteral("f.rowid");
        QStringList folded;
        if (ignoreAccents) {
            for (const QString& s : sample)
                folded << foldAccents(s);
        }
        const QString rare = rarePiecesQuery(indexPieces(indexed), ignoreAccents ? folded : sample);
        if (rare.isEmpty()) {
            out.condition = QStringLiteral("f.\"%1\" LIKE ? AND ").arg(index.column);
            *binds << pattern;
        } else {
            out.condition = QStringLiteral("f.\"%1\" MATCH ? AND ").arg(index.column);
            *binds << rare;
        }
    }
    if (serves && !ignoreAccents && !index.pieces.isEmpty() && holding && shortTextServed(text) &&
        engine != Engine::SQLite) {
        // The rows holding one of the pieces as it stands (through the trigram index where the server has one) and
        // the short texts.
        QStringList likes;
        for (const QString& piece : *holding) {
            likes << QStringLiteral("%1 LIKE ? ESCAPE '\\'").arg(index.column);
            QString literal = piece;
            literal.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                .replace(QLatin1Char('%'), QStringLiteral("\\%"))
                .replace(QLatin1Char('_'), QStringLiteral("\\_"));
            *binds << QLatin1Char('%') + literal + QLatin1Char('%');
        }
        // Without pieces, a part the planner drops unread.
        const QString pieceRows = likes.isEmpty() ? QStringLiteral("1 = 0") : likes.join(QStringLiteral(" OR "));
        const QString candidates = QStringLiteral("SELECT id AS k FROM %1 WHERE %2 UNION SELECT id FROM %1 WHERE "
                                                  "length(%3) < 3")
                                       .arg(index.table, pieceRows, index.column);
        // Each candidate's row is read by its key, the candidates first: the planner, which cannot tell how few
        // numbers are short, would otherwise test every row of the table.
        out.from = QStringLiteral("(%1) f CROSS JOIN LATERAL (SELECT * FROM (%2) b WHERE b.\"%3\" = f.k OFFSET 0) q")
                       .arg(candidates, base, keyName);
        out.keyRef = QStringLiteral("f.k");
    } else if (serves && !ignoreAccents && !index.pieces.isEmpty() && holding && shortTextServed(text)) {
        // The rows holding one of the pieces (a query that finds nothing when none does) and the short texts.
        QStringList terms;
        for (const QString& piece : *holding)
            terms << QLatin1Char('"') + QString(piece).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                         QLatin1Char('"');
        out.from = QStringLiteral("(SELECT rowid AS k FROM %1 WHERE %1 MATCH ? UNION SELECT id FROM %2 WHERE "
                                  "length(\"%3\") < 3) f CROSS JOIN (%4) q ON q.\"%5\" = f.k")
                       .arg(index.name, index.table, index.column, base, keyName);
        out.keyRef = QStringLiteral("f.k");
        *binds << (terms.isEmpty() ? QStringLiteral("\"\x01\x01\x01\"") : terms.join(QStringLiteral(" OR ")));
    }
    out.condition += containsCondition(QStringLiteral("q.\"%1\"").arg(column), text, engine, binds, ignoreAccents);
    return out;
}

} // namespace qv::db
