#pragma once
// The "contains" filter of the query objects, as SQL: the rows whose column contains the typed text as plain
// characters (quotes, % and _ included), letter case ignored as QString's case-insensitive comparison ignores it.
// The typed text only ever reaches the database as bound values, never as part of a statement.
//
//   QVariantList binds;
//   QString cond = qv::db::containsCondition(QStringLiteral("q.\"Nombre\""), typed, engine, &binds);
//   // "q."Nombre" LIKE ? ESCAPE '\' AND q."Nombre" GLOB ?" (ILIKE and ~ on PostgreSQL), or "1 = 1" for ""
//
// A cheap LIKE keeps a superset of the rows and the exact pattern (GLOB, or a regular expression) runs on those
// only. On PostgreSQL a pg_trgm index on the column serves the LIKE as it stands. SQLite has no such index: an FTS5
// table of three-letter pieces (TextIndex) lists the candidates instead, joined in front of the statement
// (containsSource).

#include "database/DataSource.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace qv::db {

// The text with the accented letters of Latin-1 (and Ÿ) read as their plain ones: what the filter compares when it
// ignores accents as well. The schemas' folded name index (database/schema/*/006.sql) folds the same letters.
QString foldAccents(const QString& text);

// The patterns, bound as they are; each keeps every text QString::contains(text, Qt::CaseInsensitive) keeps (with
// ignoreAccents, every text whose foldAccents contains the text's so).
// The exact one: a GLOB for SQLite, a regular expression for PostgreSQL.
QString containsPattern(const QString& text, Engine engine, bool ignoreAccents = false);
// A LIKE pattern (ILIKE on PostgreSQL, escape '\') that keeps at least those texts and is far cheaper to test.
QString cheapContainsPattern(const QString& text, bool ignoreAccents = false);
// The LIKE pattern a trigram index can serve; empty when no three characters in a row stand as typed.
QString textIndexPattern(const QString& text);
// Whether a text of one or two characters compares as it stands (no case variant beyond ASCII, no % or _): what
// the distinct pieces of an index can find.
bool shortTextServed(const QString& text);
// The three-letter pieces of the text that such an index holds as they stand, each once.
QStringList indexPieces(const QString& text);
// An FTS5 query of the rarest two of those pieces among the `sample` texts (at most one in ten holds them);
// empty when none is rare there.
QString rarePiecesQuery(const QStringList& pieces, const QStringList& sample);

// The condition on `columnRef` (a quoted column reference) keeping the rows that contain `text`; its values are
// appended to binds. "1 = 1" without values for an empty text, which every text contains. Ignoring accents on
// PostgreSQL the cheap test runs on the folded column (quelvora_pliega), which its trigram index serves.
QString containsCondition(const QString& columnRef, const QString& text, Engine engine, QVariantList* binds,
                          bool ignoreAccents = false);

// An SQLite FTS5 trigram table that holds one table's text column, keyed by the table's id. On PostgreSQL, whose
// trigram indexes serve the statement as it stands, the table of the column's distinct pieces alone.
struct TextIndex
{
    QString name;   // the index table; empty when no index serves (always on PostgreSQL)
    QString column; // the table's column it holds
    QString table;
    bool folded = false; // it holds the texts as foldAccents reads them
    QString pieces;      // the table of the distinct pieces it holds, where the schema keeps one
    bool isEmpty() const { return name.isEmpty() && pieces.isEmpty(); }
};

// The index that serves the filter on `filterName` of the statement `base`: only a one-table statement whose key
// `keyName` is the table's id and whose filter column is the indexed one, each under its own name or an alias, and
// only once the database has it. Asks the database whether it has the index. With ignoreAccents, the index of the
// folded texts (the employees' names only, on SQLite).
TextIndex findTextIndex(const QSqlDatabase& db, const QString& base, const QString& keyName, const QString& filterName,
                        bool ignoreAccents = false);

// Some of the indexed column's texts, from four runs of keys spread up to `highestKey`: what tells a rare piece
// from a common one.
QStringList readTextSample(const QSqlDatabase& db, const TextIndex& index, qint64 highestKey);

// The pieces in the table of `index`'s distinct pieces that hold a short text (shortTextServed), at most most + 1
// of them: a text few pieces hold is rare, one that many hold fills a window from the first rows.
QStringList readPiecesHolding(const QSqlDatabase& db, const TextIndex& index, const QString& text, int most);

// Where the rows containing a text are read from, in the form "SELECT q.* FROM <from> WHERE <condition>".
struct ContainsSource
{
    QString from;      // "(base) q", or the index joined in front of it
    QString keyRef;    // the key to order and bound the rows by: q."key", or the index's rowid
    QString condition; // without the index: containsCondition's; its values were appended to the binds
};

// Without an index (an empty one, or a text that textIndexPattern cannot serve) the statement is read as it is;
// with one, the index lists the candidates in key order, narrowed by its rare pieces in `sample` (a MATCH) or else
// by the whole pattern (a LIKE), and the exact condition runs on those only. A text of one or two characters with
// `holding`, the index's pieces that hold it (readPiecesHolding), is looked for in the rows holding one of those
// and the rows too short to hold any, on either engine. Ignoring accents, only a folded index
// serves, with the folded text.
ContainsSource containsSource(const QString& base, const QString& keyName, const QString& column, const QString& text,
                              Engine engine, const TextIndex& index, const QStringList& sample, QVariantList* binds,
                              bool ignoreAccents = false, const QStringList* holding = nullptr);

} // namespace qv::db
