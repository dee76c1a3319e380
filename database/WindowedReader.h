#pragma once
// Reads a statement's rows in windows by key, so that the cost follows the screen, not the table: the first window
// at the start, then the rows around whatever is asked for, keeping a few windows around the last read. The rows
// are numbered in key order up to the highest key seen at the start (rows stored by others after it wait for the
// next start, as in a snapshot), and counted only when their number is needed or the reading reaches their end;
// until then knownRows() grows as the reading goes on.
//
//   WindowedReader reader(dsn);
//   reader.setSource(base, columns, key);   // the statement without its ORDER BY, its columns, the key's column
//   reader.setFilter(column, typed);        // rows whose column contains the typed text (ContainsFilter.h)
//   reader.start();                         // the first window and the highest key
//   const WindowedReader::Row* r = reader.rowAt(1234);   // nullptr past the end
//   while (!reader.countSome()) {}          // counts in steps of about a millisecond each
//
// Rows added through the owner (addOwnRow) are numbered after the counted ones until the next start.
//
// A count in steps also notes the key of every window's-worth of rows it passes: a far jump seeks from the nearest
// noted key before the row and skips at most that many, wherever the row lies in the table.

#include "database/ContainsFilter.h"
#include "database/Fetch.h"
#include "database/Schema.h"

#include <QList>
#include <QMap>
#include <QVector>
#include <functional>
#include <optional>

namespace qv::db {

class WindowedReader
{
public:
    using Row = QVector<QVariant>;
    static constexpr int kWindow = 200; // rows per read: a few screens

    // `window` rows per read; three windows are kept around the last read, so a screen across two windows reads
    // neither again.
    explicit WindowedReader(const QString& dsn, int window = kWindow);

    void setSource(const QString& base, const QList<ColumnDef>& columns, int keyColumn);
    // column -1: no filter; read from the next read on. With ignoreAccents the accented letters of Latin-1 find
    // their plain ones and back (foldAccents).
    void setFilter(int column, const QString& text, bool ignoreAccents = false);
    // Rows read when the rows start again: what the first screen shows. Later reads are whole windows.
    void setFirstWindow(int rows);
    // Called when a count finds the number of rows (knownRows may have grown).
    void setOnCounted(std::function<void()> onCounted) { m_onCounted = std::move(onCounted); }

    // Reads the first window with the highest key, forgetting every row read or added before.
    void start();
    // Reads the first window again up to the same highest key (after a change of filter), with the rows added
    // here that the filter keeps.
    void restart();
    // Forgets the rows read and added; the counts stay until the next start.
    void clearRows();
    // Forgets everything read, the counts and the text index found.
    void close();

    const Row* rowAt(int row) const; // reads the window around the row when it is not in memory
    Row* mutableRowAt(int row) { return const_cast<Row*>(rowAt(row)); }
    bool rowExists(int row) const;
    int rowCount() const; // counts the rows when they are not counted yet
    int knownRows() const;
    bool counted() const { return m_counted; }
    void ensureCounted() const;
    // Counts up to `atMost` more of the rows (a timed step without a number); true once all are counted.
    bool countSome(int atMost = 0);
    void readFurther(); // reads the next window after the known rows
    // The row of the row with this key, or -1 when it is not among them; reads the rows around it.
    int rowOfKey(qint64 key) const;
    qint64 highestKey() const { return m_cap; }

    // A row written through the owner, numbered after the counted ones.
    void addOwnRow(const Row& row, qint64 key);
    // The row was deleted from the database: its number goes to the rows after it.
    void forgetRow(int row, qint64 key);

private:
    QString filterText() const { return m_filterColumn < 0 ? QString() : m_filterText; }
    QString filterCondition(QVariantList* binds) const;
    // Runs a read of the rows; a filtered one on PostgreSQL without parallel workers (setting them up costs more
    // than a filter's index or a window's scan saves).
    detail::FetchResult fetch(const QString& sql, const QVariantList& binds, const QList<ColumnDef>* columns,
                              detail::Reuse reuse = detail::Reuse::Once) const;
    // Counts up to `atMost` rows from where the count stands by probes of `gap` rows, noting their keys; false
    // when fewer rows were left (m_countedSoFar and m_countedTo stand at the last probe that found its row).
    bool countByProbes(int atMost) const;
    const TextIndex& textIndex() const;
    const QStringList& textSample() const;
    // The index's pieces that hold a short filter text, when it is rare enough for them to find its rows first.
    const QStringList* piecesHolding(const TextIndex& index, const QString& text) const;
    void startRows(bool readCap);
    void readOwnRows();
    void countFrom(int atMost) const;
    void foundEnd(int rows) const;
    void loadAround(int row) const;
    // The window of rows whose key stands in `keyOp` (">", "<", "<=" or nothing) to `key`, in key order from
    // `offset` on, or backwards from the highest.
    QList<Row> readWindow(const char* keyOp, qint64 key, bool descending, int offset, int limit = 0) const;
    // The first window from the first key, reading the highest key with it.
    QList<Row> readFirstWindow(int limit);
    QString windowStatement(const char* keyOp, qint64 key, bool descending, int offset, int limit, bool upToCap,
                            QVariantList* binds) const;

    QString m_dsn;
    int m_windowRows;
    int m_keepRows;
    QString m_base;
    QList<ColumnDef> m_columns;
    int m_key = -1;
    int m_filterColumn = -1;
    QString m_filterText;
    bool m_ignoreAccents = false;
    std::function<void()> m_onCounted;

    qint64 m_cap = 0;        // highest key seen when the rows were last read from the start
    int m_firstWindow = 0;   // rows of the first read; 0: a whole window
    mutable int m_count = 0; // rows up to m_cap that pass the filter, once counted
    mutable bool m_counted = true;
    mutable int m_known = 0;                   // rows known to exist before they are counted
    mutable std::optional<qint64> m_countedTo; // a count in steps has counted the rows up to this key
    mutable int m_countedSoFar = 0;            // and found this many
    int m_countStep = 2000;                    // rows of the next timed count step
    mutable QMap<int, qint64> m_marks;         // row -> its key, noted by the count
    mutable QList<Row> m_window;               // rows m_winStart .. m_winStart + size - 1
    mutable int m_winStart = 0;
    QList<Row> m_appended;                           // rows added through the owner since, shown after the others
    QList<qint64> m_ownKeys;                         // their keys, filtered or not
    mutable int m_textIndexColumn = -1;              // the filter column m_textIndex was looked up for
    mutable bool m_textIndexFolded = false;          // and whether accents were ignored
    mutable TextIndex m_textIndex;                   // the trigram index that serves it, if any
    mutable std::optional<QStringList> m_textSample; // some of that column's texts, to tell rare pieces from common
    mutable qint64 m_textSampleCap = 0;              // the highest key when they were read
    mutable QString m_piecesText;                    // the short text m_pieces were read for
    mutable std::optional<QStringList> m_pieces;     // the index's pieces holding it, when few do
};

} // namespace qv::db
