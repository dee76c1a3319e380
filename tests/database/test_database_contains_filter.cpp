// The "contains" filter's patterns and statements: for each typed text, the condition and the values bound with
// it, and the rows they find on the engine, read as they stand and through SQLite's trigram index (with its rare
// pieces or with the whole pattern). The typed text never reaches the SQL. Registered once per engine.

#include "database/ContainsFilter.h"
#include "database/Fetch.h"
#include "database/Statements.h"
#include "database/WindowedReader.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestMain.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

using namespace qv::db;

namespace {

// The quoted aliases fix the spelling of the output columns, so the outer statement can write
// q."Nombre" and q."id" on PostgreSQL too, which folds unquoted names to lower case. Nombre comes
// first because namesFound() reads column 0.
const QString kBase = QStringLiteral("SELECT Nombre AS \"Nombre\", id AS \"id\" FROM Empleados");

// Most names carry a character that SQL, LIKE, GLOB, a regular expression or FTS5 treats
// specially. The tests refer to them by position and expect rows in the order of insertion, so new
// names belong at the end and have to be checked against every expected list.
const QStringList kNames{
    QStringLiteral("O'NEIL, ANA"),      QStringLiteral("100% PEREZ"),          QStringLiteral("GOMEZ_EVA"),
    QStringLiteral("BARRA\\INVERTIDA"), QString::fromUtf8("MUÑOZ, JOSÉ"),      QStringLiteral("PEREYRA, ANA"),
    QStringLiteral("LUNA [*?] KOCH"),   QStringLiteral("DIAZ \"TOTO\", LUIS"),
};

// Binds the names as values, so their quotes and backslashes are stored exactly as written. They
// get the numbers 30000000 to 30000007, which the document-number tests also find in the table.
void storeNames()
{
    QSqlDatabase db = dataSource();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO Empleados (Nombre, Dni) VALUES (?, ?)"));
    for (int i = 0; i < kNames.size(); ++i) {
        q.addBindValue(kNames[i]);
        q.addBindValue(QString::number(30000000 + i));
        if (!q.exec())
            qFatal("insert failed");
    }
}

// Runs a condition the way a reader would and returns the names in key order. `from` must expose
// the alias q, and `binds` must follow the order of the placeholders in the text: those in `from`,
// if any, come before those in `condition`.
QStringList namesFound(const QString& from, const QString& condition, const QString& keyRef, const QVariantList& binds)
{
    const detail::FetchResult r = detail::fetchAll(
        dataSource(), QStringLiteral("SELECT q.* FROM %1 WHERE %2 ORDER BY %3").arg(from, condition, keyRef), binds);
    QStringList out;
    for (const auto& row : r.rows)
        out << row[0].toString();
    return out;
}

} // namespace

// Each test asks the filter functions for a condition or a source, runs it on the engine and
// compares the rows with a known list. init() prepares the data source anew before every test and
// every data row, so a test may drop tables, triggers or extensions without putting them back, and
// none may count on rows stored by another.
class TestContainsFilter : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        QV_SKIP_UNLESS_ENGINE(qvtest::testEngine());
        qvtest::makeDataSource(qvtest::testEngine());
        storeNames();
    }

    void patternsAndRowsFound_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("cheap");        // the LIKE / ILIKE pattern
        QTest::addColumn<QString>("glob");         // SQLite's exact pattern
        QTest::addColumn<QString>("regex");        // PostgreSQL's exact pattern
        QTest::addColumn<QString>("indexPattern"); // what a trigram index serves; empty: it cannot
        // The expected names in key order. Comparing whole lists catches a row too many as well as
        // one missing.
        QTest::addColumn<QStringList>("kept");
        const auto u = [](const char* s) { return QString::fromUtf8(s); };
        // The letters s and k have case variants beyond ASCII (the long s, the Kelvin sign): LIKE stands them as
        // any one character, the exact pattern lists them.
        QTest::newRow("percent") << "%"
                                 << "%\\%%"
                                 << "*%*"
                                 << "\\%"
                                 << "" << QStringList{kNames[1]};
        // LIKE reads an underscore as any one character, so it is escaped there; GLOB gives it no
        // meaning and takes it bare.
        QTest::newRow("underscore") << "_"
                                    << "%\\_%"
                                    << "*_*"
                                    << "\\_"
                                    << "" << QStringList{kNames[2]};
        // Four characters, yet no index pattern: around the underscore are left "ez" and "e",
        // neither of them three long. In this table a text has an index pattern just when it holds
        // at least three plain characters in a row.
        QTest::newRow("underscore among letters") << "ez_e"
                                                  << "%ez\\_e%"
                                                  << "*[eE][zZ]_[eE]*"
                                                  << "[eE][zZ]\\_[eE]"
                                                  << "" << QStringList{kNames[2]};
        QTest::newRow("single quote") << "'"
                                      << "%'%"
                                      << "*'*"
                                      << "\\'"
                                      << "" << QStringList{kNames[0]};
        // Punctuation counts towards a trigram: the quote, t and o make one, so this text can go
        // through the index although it has two letters.
        QTest::newRow("double quote, trigram") << "\"to"
                                               << "%\"to%"
                                               << "*\"[tT][oO]*"
                                               << "\\\"[tT][oO]"
                                               << "%\"to%" << QStringList{kNames[7]};
        // The backslash is the escape character of the LIKE condition and of regular expressions,
        // so both double it. GLOB has no escape character and takes it once.
        QTest::newRow("backslash") << "\\"
                                   << "%\\\\%"
                                   << "*\\*"
                                   << "\\\\"
                                   << "" << QStringList{kNames[3]};
        // Lacking an escape, GLOB gets each special character as a set of one: [ becomes [[], *
        // becomes [*] and ? becomes [?]. A closing bracket outside a set stands for itself. LIKE
        // gives none of the four a meaning and takes the text as typed.
        QTest::newRow("glob characters") << "[*?]"
                                         << "%[*?]%"
                                         << "*[[][*][?]]*"
                                         << "\\[\\*\\?\\]"
                                         << "%[*?]%" << QStringList{kNames[6]};
        // Pasted into the statement this would make the condition true for all eight names; as a
        // bound value it is plain text that no name holds, so the list is empty.
        QTest::newRow("sql-looking text") << "' OR '1'='1"
                                          << "%' OR '1'='1%"
                                          << "*' [oO][rR] '1'='1*"
                                          << "\\'\\ [oO][rR]\\ \\'1\\'\\=\\'1"
                                          << "%' OR '1'='1%" << QStringList{};
        // SQLite's LIKE ignores case for ASCII letters alone, so the ñ becomes "any one character"
        // in the cheap pattern, and the exact pattern lists ñ and Ñ. What is left for a trigram,
        // "mu" and "oz", is too short.
        QTest::newRow("accented") << u("muñoz") << "%mu_oz%" << u("*[mM][uU][ñÑ][oO][zZ]*") << u("[mM][uU][ñÑ][oO][zZ]")
                                  << "" << QStringList{kNames[4]};
        QTest::newRow("long s and accent") << u("josé") << "%jo__%" << u("*[jJ][oO][sSſ][éÉ]*")
                                           << u("[jJ][oO][sSſ][éÉ]") << "" << QStringList{kNames[4]};
        // The cheap pattern lets every name that is not empty through, so here the exact pattern
        // does all the work and keeps the one name with a K.
        QTest::newRow("kelvin sign") << "k"
                                     << "%_%" << u("*[kK\u212A]*") << u("[kK\u212A]") << "" << QStringList{kNames[6]};
        QTest::newRow("one letter") << "p"
                                    << "%p%"
                                    << "*[pP]*"
                                    << "[pP]"
                                    << "" << QStringList{kNames[1], kNames[5]};
        QTest::newRow("two letters") << "pe"
                                     << "%pe%"
                                     << "*[pP][eE]*"
                                     << "[pP][eE]"
                                     << "" << QStringList{kNames[1], kNames[5]};
        QTest::newRow("three letters") << "per"
                                       << "%per%"
                                       << "*[pP][eE][rR]*"
                                       << "[pP][eE][rR]"
                                       << "%per%" << QStringList{kNames[1], kNames[5]};
        QTest::newRow("three with a quote") << "o'n"
                                            << "%o'n%"
                                            << "*[oO]'[nN]*"
                                            << "[oO]\\'[nN]"
                                            << "%o'n%" << QStringList{kNames[0]};
        // The cheap and the index pattern keep the case as typed; the exact ones list both cases,
        // lower first, and so come out the same for "ana" and "ANA".
        QTest::newRow("upper case typed") << "ANA"
                                          << "%ANA%"
                                          << "*[aA][nN][aA]*"
                                          << "[aA][nN][aA]"
                                          << "%ANA%" << QStringList{kNames[0], kNames[5]};
        QTest::newRow("many pieces") << "pereyra"
                                     << "%pereyra%"
                                     << "*[pP][eE][rR][eE][yY][rR][aA]*"
                                     << "[pP][eE][rR][eE][yY][rR][aA]"
                                     << "%pereyra%" << QStringList{kNames[5]};
        // An empty text filters nothing: all eight names are kept, and the test below expects a
        // condition with no values bound.
        QTest::newRow("empty") << ""
                               << "%%"
                               << "**"
                               << ""
                               << "" << kNames;
    }
    void patternsAndRowsFound()
    {
        QFETCH(QString, typed);
        QFETCH(QString, cheap);
        QFETCH(QString, glob);
        QFETCH(QString, regex);
        QFETCH(QString, indexPattern);
        QFETCH(QStringList, kept);
        const Engine engine = qvtest::testEngine();
        // The pattern functions get the engine as an argument and touch no database, so both
        // engines' patterns are checked on whichever one is running.
        QCOMPARE(cheapContainsPattern(typed), cheap);
        QCOMPARE(containsPattern(typed, Engine::SQLite), glob);
        QCOMPARE(containsPattern(typed, Engine::PostgreSQL), regex);
        QCOMPARE(textIndexPattern(typed), indexPattern);

        // The statement holds the column and placeholders only; the text goes in the bound values.
        QVariantList binds{QStringLiteral("before")};
        // The value already in the list shows that containsCondition() appends and leaves earlier
        // values alone, as a caller with values of its own needs.
        const QString condition = containsCondition(QStringLiteral("q.\"Nombre\""), typed, engine, &binds);
        if (typed.isEmpty()) {
            QCOMPARE(condition, QStringLiteral("1 = 1"));
            QCOMPARE(binds, QVariantList{QStringLiteral("before")});
        } else {
            // LIKE or ILIKE lets through a superset and GLOB or the regular expression decides, so
            // both must hold. The values are bound in that order, the cheap pattern first.
            QCOMPARE(condition, engine == Engine::SQLite
                                    ? QStringLiteral("q.\"Nombre\" LIKE ? ESCAPE '\\' AND q.\"Nombre\" GLOB ?")
                                    : QStringLiteral("q.\"Nombre\" ILIKE ? ESCAPE '\\' AND q.\"Nombre\" ~ ?"));
            QCOMPARE(binds, (QVariantList{QStringLiteral("before"), cheap, engine == Engine::SQLite ? glob : regex}));
        }
        // The marker has no placeholder in the statement, so it goes before the values are used to
        // run it.
        binds.removeFirst();
        QCOMPARE(namesFound(QStringLiteral("(%1) q").arg(kBase), condition, QStringLiteral("q.\"id\""), binds), kept);

        // Through the trigram index (SQLite only; PostgreSQL's serves the LIKE above as it stands): narrowed by the
        // rare pieces (none of them is in an empty sample) or, when every piece is common, by the whole pattern.
        const TextIndex index = findTextIndex(dataSource(), kBase, QStringLiteral("id"), QStringLiteral("Nombre"));
        QCOMPARE(index.isEmpty(), engine != Engine::SQLite);
        // Ten copies of the typed text make each of its pieces common in the sample, which forces
        // the way through the whole pattern; the empty sample forces the one through the rare
        // pieces.
        const QStringList common(10, typed);
        for (const QStringList& sample : {QStringList(), common}) {
            QVariantList sourceBinds;
            const ContainsSource source = containsSource(kBase, QStringLiteral("id"), QStringLiteral("Nombre"), typed,
                                                         engine, index, sample, &sourceBinds);
            // Without an index, or with a text it cannot serve, the source has to be exactly the
            // plain statement with the plain condition and values.
            if (index.isEmpty() || indexPattern.isEmpty()) {
                QCOMPARE(source.from, QStringLiteral("(%1) q").arg(kBase));
                QCOMPARE(source.keyRef, QStringLiteral("q.\"id\""));
                QCOMPARE(source.condition, condition);
                QCOMPARE(sourceBinds, binds);
            } else {
                // SQLite does not reorder the tables of a CROSS JOIN, so the index table is read
                // first and the base statement is looked up by id for its hits. The key is then
                // f.rowid, which equals q."id" through the join.
                QCOMPARE(source.from,
                         QStringLiteral("empleados_texto f CROSS JOIN (%1) q ON q.\"id\" = f.rowid").arg(kBase));
                QCOMPARE(source.keyRef, QStringLiteral("f.rowid"));
                const bool rare = sample.isEmpty();
                // The index gives candidates, so the full condition still follows the MATCH or
                // LIKE on f; pieces found apart from each other do not prove that the text stands
                // in one stretch.
                QCOMPARE(source.condition, QStringLiteral("f.\"Nombre\" %1 ? AND ")
                                                   .arg(rare ? QStringLiteral("MATCH") : QStringLiteral("LIKE")) +
                                               condition);
                // The placeholder on f comes first in the text, so its value has to come first
                // too; the values of the plain condition follow unchanged.
                QCOMPARE(sourceBinds.first(),
                         QVariant(rare ? rarePiecesQuery(indexPieces(typed), sample) : indexPattern));
                QCOMPARE(sourceBinds.mid(1), binds);
            }
            QCOMPARE(namesFound(source.from, source.condition, source.keyRef, sourceBinds), kept);
        }
    }

    // The rarest two pieces in the sample, the later typed first among equals, quoted for FTS5.
    void rarePiecesOfTheTypedText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<QStringList>("sample");
        QTest::addColumn<QString>("query");
        // Twenty names, EMPLEADO 0 to EMPLEADO 19, in which the pieces of "empleado" occur every
        // time and those with a given digit seldom.
        QStringList employees;
        for (int i = 0; i < 20; ++i)
            employees << QStringLiteral("EMPLEADO %1").arg(i);
        // With nothing to count, all five pieces tie, and the tie goes to the later typed: "yra"
        // first, then "eyr".
        QTest::newRow("none rare in an empty sample: the last two")
            << "pereyra" << QStringList{"per", "ere", "rey", "eyr", "yra"} << QStringList{} << "\"yra\" AND \"eyr\"";
        // " 7x" is in none of the twenty names and "o 7" in one, EMPLEADO 7, while "do " is in all
        // of them, so the two rare pieces win in that order. The sample is in upper case and the
        // pieces in lower, so the count has to ignore case.
        QTest::newRow("the rarest among common ones")
            << "empleado 7x" << QStringList{"emp", "mpl", "ple", "lea", "ead", "ado", "do ", "o 7", " 7x"} << employees
            << "\" 7x\" AND \"o 7\"";
        // Each piece is in all twenty names, so none is worth a lookup and the query is empty; the
        // source then uses the whole pattern.
        QTest::newRow("all common") << "emple" << QStringList{"emp", "mpl", "ple"} << employees << "";
        // Inside an FTS5 string a double quote is written twice, so the piece a"b is sent as
        // "a""b".
        QTest::newRow("a quote doubled") << "a\"b" << QStringList{"a\"b"} << QStringList{} << "\"a\"\"b\"";
        // Six letters give four pieces, abc, bcA, cAB and ABC; the last equals the first when case
        // is ignored and is dropped.
        QTest::newRow("repeats once, case ignored")
            << "abcABC" << QStringList{"abc", "bcA", "cAB"} << QStringList{} << "\"cAB\" AND \"bcA\"";
        // The s, the é and the % cut the text into abc, d, f and ghmn. Runs under three characters
        // give no piece, and ghmn gives two, ghm and hmn.
        QTest::newRow("runs broken by s, % and accents")
            << QString::fromUtf8("abcsdéf%ghmn") << QStringList{"abc", "ghm", "hmn"} << QStringList{}
            << "\"hmn\" AND \"ghm\"";
        QTest::newRow("short") << "ab" << QStringList{} << QStringList{} << "";
    }
    void rarePiecesOfTheTypedText()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, pieces);
        QFETCH(QStringList, sample);
        QFETCH(QString, query);
        QCOMPARE(indexPieces(typed), pieces);
        QCOMPARE(rarePiecesQuery(pieces, sample), query);
    }

    // Only a one-table statement whose key is the table's id and whose filter column is the indexed one finds the
    // index, under its own names or aliases.
    void textIndexServesOnlyItsColumn_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("column");
        QTest::addColumn<bool>("found");
        QTest::newRow("aliases") << kBase << "id"
                                 << "Nombre" << true;
        // The star has to be resolved to the table's own columns, and the column name is matched
        // without regard to case.
        QTest::newRow("all columns") << "SELECT * FROM Empleados"
                                     << "id"
                                     << "nombre" << true;
        // The output is called Nombre but its values come from Dni; going by the alias alone would
        // search the index of another column and lose rows.
        QTest::newRow("other column") << "SELECT Dni AS \"Nombre\", id AS \"id\" FROM Empleados"
                                      << "id"
                                      << "Nombre" << false;
        // Here "id" is an alias of Dni. The index is joined by rowid, so a key that is not the
        // table's id would pair its hits with the wrong rows.
        QTest::newRow("key not the id") << "SELECT Nombre, Dni AS \"id\" FROM Empleados"
                                        << "id"
                                        << "Nombre" << false;
        QTest::newRow("a join") << "SELECT e.Nombre, e.id FROM Empleados e JOIN liquidaciones l ON 1 = 1"
                                << "id"
                                << "Nombre" << false;
        QTest::newRow("settlements") << "SELECT id, Periodo FROM liquidaciones"
                                     << "id"
                                     << "Periodo" << true;
    }
    void textIndexServesOnlyItsColumn()
    {
        QFETCH(QString, base);
        QFETCH(QString, key);
        QFETCH(QString, column);
        QFETCH(bool, found);
        const TextIndex index = findTextIndex(dataSource(), base, key, column);
        QCOMPARE(!index.isEmpty(), found && qvtest::testEngine() == Engine::SQLite);
        if (!index.isEmpty()) {
            QCOMPARE(index.column.compare(column, Qt::CaseInsensitive), 0);
            // init() stores names but no settlements, so the sample is empty for liquidaciones and
            // has texts for the employees.
            QCOMPARE(readTextSample(dataSource(), index, 100).isEmpty(), index.table == QLatin1String("liquidaciones"));
        }
    }

    // On a table of some size PostgreSQL serves the condition of a rare text from the column's trigram index, which
    // it can as the column stands bare. The plan is asked for with the values written in, as it would see them bound.
    void postgresqlServesTheConditionFromItsIndex()
    {
        if (qvtest::testEngine() != Engine::PostgreSQL)
            QSKIP("pg_trgm is PostgreSQL's");
        // The planner reads a small table straight through even when an index would serve, so
        // 20,000 rows are stored to make the index the cheaper way.
        QSqlQuery q(dataSource());
        QVERIFY(q.exec(QStringLiteral("INSERT INTO Empleados (Nombre, Dni) SELECT 'EMPLEADO ' || g, g::text FROM "
                                      "generate_series(1, 20000) g")));
        // A bulk insert waits in the index's pending list, which the planner counts against the index until vacuumed.
        QVERIFY2(q.exec(QStringLiteral("VACUUM ANALYZE Empleados")), qPrintable(q.lastError().text()));
        QVariantList binds;
        QString condition =
            containsCondition(QStringLiteral("q.\"Nombre\""), QStringLiteral("pereyra"), Engine::PostgreSQL, &binds);
        // Each pass replaces the first question mark left, so the values must come in placeholder
        // order. No quoting is done, which works because neither value for "pereyra" holds a quote
        // or a question mark.
        for (const QVariant& v : std::as_const(binds))
            condition.replace(condition.indexOf(QLatin1Char('?')), 1,
                              QLatin1Char('\'') + v.toString() + QLatin1Char('\''));
        QVERIFY(q.exec(QStringLiteral("EXPLAIN SELECT q.* FROM (%1) q WHERE %2").arg(kBase, condition)));
        QString plan;
        while (q.next())
            plan += q.value(0).toString() + QLatin1Char('\n');
        // EXPLAIN plans without running, and the plan names the index it would use, so finding the
        // name is enough.
        QVERIFY2(plan.contains(QLatin1String("empleados_nombre_trigramas")), qPrintable(plan));
    }

    // Ignoring accents: the same rows read as they stand, through SQLite's folded index (rare pieces or the whole
    // pattern) and on PostgreSQL through the folded column, and only those whose folded text holds the folded text.
    void accentsIgnored_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("kept");
        const auto u = [](const char* s) { return QString::fromUtf8(s); };
        QTest::newRow("plain") << "perez" << QStringList{kNames[1], u("PÉREZ, LUIS"), u("pérez ana")};
        // Folded to PERE this also finds PEREYRA, which "perez" above does not; the accent typed
        // by the user narrows nothing.
        QTest::newRow("accented") << u("PÉRE") << QStringList{kNames[1], kNames[5], u("PÉREZ, LUIS"), u("pérez ana")};
        QTest::newRow("eñe and the y with diaeresis") << u("munoz, jose") << QStringList{kNames[4]};
        // The capital Ÿ lies outside Latin-1, unlike its small form, and still has to fold to a
        // plain Y to be found in LAYE.
        QTest::newRow("upper diaeresis") << u("AŸE") << QStringList{u("LAYE ÿ")};
        // Two letters make no trigram, so this row checks the way without the index: folded to NO,
        // it finds MUÑOZ.
        QTest::newRow("two letters") << u("ÑO") << QStringList{kNames[4]};
        // The Ē is not folded, so the text keeps its own letter and finds nothing, although names
        // with PEREZ and PÉREZ are stored.
        QTest::newRow("not a letter of Latin-1") << u("PĒREZ") << QStringList{};
    }
    void accentsIgnored()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, kept);
        const auto u = [](const char* s) { return QString::fromUtf8(s); };
        QSqlQuery q(dataSource());
        // These rows come after the ones stored by init(), so they get higher ids and stand last
        // in the expected lists.
        for (const QString& n : {u("PÉREZ, LUIS"), u("pérez ana"), u("LAYE ÿ")}) {
            q.prepare(QStringLiteral("INSERT INTO Empleados (Nombre, Dni) VALUES (?, '1')"));
            q.addBindValue(n);
            QVERIFY(q.exec());
        }
        const Engine engine = qvtest::testEngine();
        QVariantList binds;
        const QString condition = containsCondition(QStringLiteral("q.\"Nombre\""), typed, engine, &binds, true);
        QCOMPARE(namesFound(QStringLiteral("(%1) q").arg(kBase), condition, QStringLiteral("q.\"id\""), binds), kept);

        const TextIndex index =
            findTextIndex(dataSource(), kBase, QStringLiteral("id"), QStringLiteral("Nombre"), true);
        QCOMPARE(index.isEmpty(), engine != Engine::SQLite);
        if (!index.isEmpty()) {
            QCOMPARE(index.name, QStringLiteral("empleados_plegado"));
            QVERIFY(index.folded);
        }
        // The folded index holds folded texts, so its sample has to be folded as well; with the
        // accents left in, the pieces would not be counted as common.
        const QStringList common(10, foldAccents(typed));
        for (const QStringList& sample : {QStringList(), common}) {
            QVariantList sourceBinds;
            const ContainsSource source = containsSource(kBase, QStringLiteral("id"), QStringLiteral("Nombre"), typed,
                                                         engine, index, sample, &sourceBinds, true);
            // The index is used when there is one and the folded text is long enough for it.
            // Folding comes first in this check, as it can turn a text with no pattern of its own
            // into one that has it: "PÉRE" has no three plain characters in a row, PERE does.
            QCOMPARE(source.from.startsWith(QLatin1String("empleados_plegado")),
                     !index.isEmpty() && !textIndexPattern(foldAccents(typed)).isEmpty());
            QCOMPARE(namesFound(source.from, source.condition, source.keyRef, sourceBinds), kept);
        }
        // An index of the texts as they stand does not serve.
        const TextIndex plain = findTextIndex(dataSource(), kBase, QStringLiteral("id"), QStringLiteral("Nombre"));
        QVariantList plainBinds;
        const ContainsSource source = containsSource(kBase, QStringLiteral("id"), QStringLiteral("Nombre"), typed,
                                                     engine, plain, {}, &plainBinds, true);
        QCOMPARE(source.from, QStringLiteral("(%1) q").arg(kBase));
        QCOMPARE(namesFound(source.from, source.condition, source.keyRef, plainBinds), kept);
    }

    // The folded index follows every change of the names.
    void foldedIndexFollowsChanges()
    {
        if (qvtest::testEngine() != Engine::SQLite)
            QSKIP("the folded trigram table is SQLite's");
        QSqlQuery q(dataSource());
        // The new name needs folding, so the test sees both that the update arrives in the index
        // table and that it arrives folded, as ALVAREZ CEN.
        QVERIFY(q.exec(QString::fromUtf8("UPDATE Empleados SET Nombre = 'ÁLVAREZ ÇÉÑ' WHERE Nombre = 'PEREYRA, ANA'")));
        QVERIFY(q.exec(QStringLiteral("DELETE FROM Empleados WHERE Nombre = '100% PEREZ'")));
        // Reads the index table itself, not the employees, so the texts come back folded: MUNOZ,
        // JOSE for MUÑOZ, JOSÉ. The updated row keeps its id and is therefore last, and the names
        // without an E do not appear.
        const detail::FetchResult r = detail::fetchAll(
            dataSource(),
            QStringLiteral("SELECT Nombre FROM empleados_plegado WHERE Nombre LIKE '%e%' ORDER BY rowid"));
        QStringList names;
        for (const auto& row : r.rows)
            names << row[0].toString();
        QCOMPARE(names, (QStringList{QStringLiteral("O'NEIL, ANA"), QStringLiteral("GOMEZ_EVA"),
                                     QStringLiteral("BARRA\\INVERTIDA"), QStringLiteral("MUNOZ, JOSE"),
                                     QStringLiteral("ALVAREZ CEN")}));
    }

    // PostgreSQL serves the accent-blind condition from the trigram index of the folded names.
    void postgresqlServesTheFoldedConditionFromItsIndex()
    {
        if (qvtest::testEngine() != Engine::PostgreSQL)
            QSKIP("pg_trgm is PostgreSQL's");
        QSqlQuery q(dataSource());
        QVERIFY(q.exec(QStringLiteral("INSERT INTO Empleados (Nombre, Dni) SELECT 'EMPLEADO ' || g, g::text FROM "
                                      "generate_series(1, 20000) g")));
        QVERIFY2(q.exec(QStringLiteral("VACUUM ANALYZE Empleados")), qPrintable(q.lastError().text()));
        QVariantList binds;
        QString condition = containsCondition(QStringLiteral("q.\"Nombre\""), QString::fromUtf8("pérèyra"),
                                              Engine::PostgreSQL, &binds, true);
        // Values are written in as in the plain test above; the folded patterns of "pérèyra" hold
        // no quote or question mark either.
        for (const QVariant& v : std::as_const(binds))
            condition.replace(condition.indexOf(QLatin1Char('?')), 1,
                              QLatin1Char('\'') + v.toString() + QLatin1Char('\''));
        QVERIFY(q.exec(QStringLiteral("EXPLAIN SELECT q.* FROM (%1) q WHERE %2").arg(kBase, condition)));
        QString plan;
        while (q.next())
            plan += q.value(0).toString() + QLatin1Char('\n');
        QVERIFY2(plan.contains(QLatin1String("empleados_nombre_plegado_trigramas")), qPrintable(plan));
        // The same condition is also run, with no values to bind since they are already written
        // in. None of the 20,000 added names holds the text, so PEREYRA, ANA is the one row.
        QCOMPARE(namesFound(QStringLiteral("(%1) q").arg(kBase), condition, QStringLiteral("q.\"id\""), {}),
                 QStringList{kNames[5]});
    }

    // The employee list's document-number filter: the same rows as the plain comparison on the client, read in
    // windows through the number's own trigram index on SQLite (short texts read as they stand), which follows
    // every change of the numbers; on PostgreSQL a rare number is served by its trigram index. On both engines a
    // short text is looked for through the numbers' pieces, also where the server lacks pg_trgm.
    void documentNumbersThroughTheirIndex_data()
    {
        QTest::addColumn<QString>("typed");
        // States on its own whether some row must match. The expected ids are computed from the
        // stored rows, so without it a mistake in those rows could leave both lists empty and the
        // test would pass.
        QTest::addColumn<bool>("any");
        QTest::addColumn<bool>("trigrams");
        QTest::newRow("one digit") << "1" << true << true;
        QTest::newRow("two digits") << "45" << true << true;
        QTest::newRow("a number") << "2000" << true << true;
        QTest::newRow("with dots") << "0.1" << true << true; // not the deleted "X-70.1"
        QTest::newRow("whole, dotted") << "20.123.456" << true << true;
        QTest::newRow("letters, case ignored") << "X-7" << true << true;
        QTest::newRow("one letter") << "X" << true << true;
        // Both characters are wildcards to LIKE; taken literally they match a_%b alone.
        QTest::newRow("like's own characters") << "_%" << true << true;
        QTest::newRow("a changed number") << "2-04" << true << true;
        // The number 20123456 is changed before the search, and 20.123.456 has a dot in between,
        // so a hit here would mean the index kept the old text.
        QTest::newRow("the number it had") << "20123" << false << true;
        // The stored number is a single Q, too short to have a piece of three characters, so it
        // has to be found by some other way than the pieces.
        QTest::newRow("a whole short number") << "q" << true << true;
        QTest::newRow("absent, short") << "zq" << false << true;
        QTest::newRow("absent") << "99999" << false << true;
        // Only PostgreSQL has an extension to take away, so these rows repeat some of the searches
        // there with pg_trgm dropped.
        if (qvtest::testEngine() == Engine::PostgreSQL) {
            QTest::newRow("no pg_trgm, one letter") << "X" << true << false;
            QTest::newRow("no pg_trgm, like's own characters") << "_%" << true << false;
            QTest::newRow("no pg_trgm, two digits") << "45" << true << false;
            QTest::newRow("no pg_trgm, absent, short") << "zq" << false << false;
            QTest::newRow("no pg_trgm, a number") << "2000" << true << false;
        }
    }
    void documentNumbersThroughTheirIndex()
    {
        QFETCH(QString, typed);
        QFETCH(bool, any);
        QFETCH(bool, trigrams);
        QSqlQuery q(dataSource());
        // CASCADE also removes the indexes built on the extension. The pieces table must not
        // depend on it, as the check of index.pieces further down applies to these rows too.
        if (!trigrams)
            QVERIFY2(q.exec(QStringLiteral("DROP EXTENSION IF EXISTS pg_trgm CASCADE")),
                     qPrintable(q.lastError().text()));
        q.prepare(QStringLiteral("INSERT INTO Empleados (Nombre, Dni) VALUES ('X', ?)"));
        const QStringList numbers{QStringLiteral("20.123.456"), QStringLiteral("20123456"), QStringLiteral("x-7"),
                                  QStringLiteral("07"),         QStringLiteral("1"),        QStringLiteral("a_%b"),
                                  QStringLiteral("45"),         QStringLiteral("X-70.1"),   QString(),
                                  QStringLiteral("Q")};
        // The first ten rows take the chosen numbers, with the null QString stored as NULL; the
        // other fifty get 20000000 + i * 337, from 20003370 for i = 10 to 20019883 for i = 59.
        for (int i = 0; i < 60; ++i) {
            q.addBindValue(i < numbers.size() ? numbers[i] : QString::number(20000000 + i * 337));
            QVERIFY(q.exec());
        }
        // The index follows a changed and a deleted number.
        QVERIFY(q.exec(QStringLiteral("UPDATE Empleados SET Dni = '2-045' WHERE Dni = '20123456'")));
        QVERIFY(q.exec(QStringLiteral("DELETE FROM Empleados WHERE Dni = 'X-70.1'")));

        const QString base = statements::employees();
        // Works out the right answer on the client, with a plain search that ignores case and no
        // LIKE. It runs after the update and the delete, leaves out NULL numbers and sorts by id,
        // the order in which the reader must deliver.
        const auto expected = [&] {
            QList<qint64> out;
            q.exec(QStringLiteral("SELECT id, Dni FROM Empleados ORDER BY id"));
            while (q.next()) {
                if (!q.value(1).isNull() && q.value(1).toString().contains(typed, Qt::CaseInsensitive))
                    out << q.value(0).toLongLong();
            }
            return out;
        }();
        // The condition 1 = 0 brings no rows but still describes the columns, which setSource()
        // needs.
        const QList<ColumnDef> columns =
            detail::fetchAll(dataSource(), QStringLiteral("SELECT * FROM (%1) q WHERE 1 = 0").arg(base)).columns;
        const TextIndex index = findTextIndex(dataSource(), base, QStringLiteral("id"), QStringLiteral("Dni"));
        // On PostgreSQL the index has a pieces table but no name, so later code cannot take an
        // empty name to mean that nothing was found.
        QCOMPARE(index.name,
                 qvtest::testEngine() == Engine::SQLite ? QStringLiteral("empleados_dni_texto") : QString());
        QCOMPARE(index.pieces, QStringLiteral("empleados_dni_texto_piezas"));
        // A short text few pieces hold is looked for through them, with the same rows.
        if (!index.isEmpty() && shortTextServed(typed)) {
            const QStringList holding = readPiecesHolding(dataSource(), index, typed, 8);
            // One digit is held by more pieces than the reader would ask for; the others by few.
            QCOMPARE(holding.size() > 8, typed == QLatin1String("1"));
            if (holding.size() <= 8) { // else the reader reads the text as it stands
                QVariantList binds;
                // The list is passed by pointer and apart from the sample, which stays empty: a
                // short text has no trigram of its own, so the pieces that hold it stand in for
                // it.
                const ContainsSource source = containsSource(base, QStringLiteral("id"), QStringLiteral("Dni"), typed,
                                                             qvtest::testEngine(), index, {}, &binds, false, &holding);
                QVERIFY(source.from.contains(QLatin1String("UNION")));
                QList<qint64> through;
                for (const auto& row : detail::fetchAll(dataSource(),
                                                        QStringLiteral("SELECT q.id FROM %1 WHERE %2 ORDER BY %3")
                                                            .arg(source.from, source.condition, source.keyRef),
                                                        binds)
                                           .rows)
                    through << row[0].toLongLong();
                // The rows must be the same as those of the plain search, including numbers too
                // short to have any piece, such as the Q.
                QCOMPARE(through, expected);
            }
        }
        WindowedReader reader(kDataSourceName, 4);
        // Column 1 of the base statement is the document number, which the filter applies to, and
        // column 2 the id, which is read back from each row below.
        reader.setSource(base, columns, 2);
        reader.setFilter(1, typed);
        reader.start();
        QList<qint64> found;
        // Walks row by row until the reader says there is no more, so all its windows are read
        // before rowCount() is compared with the full number of matches.
        for (int row = 0; reader.rowExists(row); ++row)
            found << reader.rowAt(row)->at(2).toLongLong();
        QCOMPARE(!expected.isEmpty(), any);
        QCOMPARE(found, expected);
        QCOMPARE(reader.rowCount(), expected.size());
    }

    void postgresqlServesADocumentNumberFromItsIndex()
    {
        if (qvtest::testEngine() != Engine::PostgreSQL)
            QSKIP("pg_trgm is PostgreSQL's");
        QSqlQuery q(dataSource());
        QVERIFY(
            q.exec(QStringLiteral("INSERT INTO Empleados (Nombre, Dni) SELECT 'EMPLEADO ' || g, (20000000 + g)::text "
                                  "FROM generate_series(1, 20000) g")));
        QVERIFY2(q.exec(QStringLiteral("VACUUM ANALYZE Empleados")), qPrintable(q.lastError().text()));
        QVariantList binds;
        // The added numbers run from 20000001 to 20020000, and "2001234" is in ten of them,
        // 20012340 to 20012349. So few among 20,000 make the index the cheaper way.
        QString condition =
            containsCondition(QStringLiteral("q.\"Dni\""), QStringLiteral("2001234"), Engine::PostgreSQL, &binds);
        for (const QVariant& v : std::as_const(binds))
            condition.replace(condition.indexOf(QLatin1Char('?')), 1,
                              QLatin1Char('\'') + v.toString() + QLatin1Char('\''));
        QVERIFY(
            q.exec(QStringLiteral("EXPLAIN SELECT q.* FROM (%1) q WHERE %2").arg(statements::employees(), condition)));
        QString plan;
        while (q.next())
            plan += q.value(0).toString() + QLatin1Char('\n');
        QVERIFY2(plan.contains(QLatin1String("empleados_dni_trigramas")), qPrintable(plan));
    }

    // On PostgreSQL a short text no number holds reads only the numbers too short to have pieces, through their
    // index, with or without pg_trgm; and the pieces follow numbers stored in bulk.
    void postgresqlServesAShortDocumentNumberFromItsPieces_data()
    {
        QTest::addColumn<bool>("trigrams");
        QTest::newRow("with pg_trgm") << true;
        QTest::newRow("without pg_trgm") << false;
    }
    void postgresqlServesAShortDocumentNumberFromItsPieces()
    {
        QFETCH(bool, trigrams);
        if (qvtest::testEngine() != Engine::PostgreSQL)
            QSKIP("SQLite's short texts are checked with its trigram table");
        QSqlQuery q(dataSource());
        // The short search has to work from the pieces table alone, so the second data row removes
        // pg_trgm and every index that depends on it before the numbers are stored.
        if (!trigrams)
            QVERIFY2(q.exec(QStringLiteral("DROP EXTENSION IF EXISTS pg_trgm CASCADE")),
                     qPrintable(q.lastError().text()));
        QVERIFY(
            q.exec(QStringLiteral("INSERT INTO Empleados (Nombre, Dni) SELECT 'EMPLEADO ' || g, (20000000 + g)::text "
                                  "FROM generate_series(1, 20000) g")));
        QVERIFY2(q.exec(QStringLiteral("VACUUM ANALYZE Empleados")), qPrintable(q.lastError().text()));
        const QString base = statements::employees();
        const TextIndex index = findTextIndex(dataSource(), base, QStringLiteral("id"), QStringLiteral("Dni"));
        QCOMPARE(index.pieces, QStringLiteral("empleados_dni_texto_piezas"));
        // Every three digits occur in 20000001 to 20020000: "99" lies in "99d" and "d99", "999" once.
        QCOMPARE(readPiecesHolding(dataSource(), index, QStringLiteral("99"), 100).size(), 19);
        for (const QString& typed : {QStringLiteral("x"), QStringLiteral("-"), QStringLiteral("0.")}) {
            const QStringList holding = readPiecesHolding(dataSource(), index, typed, 8);
            // No piece holds any of these three texts, so the candidates left are numbers of fewer
            // than three characters, which have no pieces.
            QVERIFY(holding.isEmpty());
            QVariantList binds;
            // The empty list is still passed: it says that the pieces were searched and none holds
            // the text, which differs from giving no list at all.
            const ContainsSource source = containsSource(base, QStringLiteral("id"), QStringLiteral("Dni"), typed,
                                                         Engine::PostgreSQL, index, {}, &binds, false, &holding);
            QString condition = source.condition;
            for (const QVariant& v : std::as_const(binds))
                condition.replace(condition.indexOf(QLatin1Char('?')), 1,
                                  QLatin1Char('\'') + v.toString() + QLatin1Char('\''));
            QVERIFY(q.exec(QStringLiteral("EXPLAIN SELECT q.* FROM %1 WHERE %2 ORDER BY %3 LIMIT 50")
                               .arg(source.from, condition, source.keyRef)));
            QString plan;
            while (q.next())
                plan += q.value(0).toString() + QLatin1Char('\n');
            QVERIFY2(plan.contains(QLatin1String("empleados_dni_corto")), qPrintable(plan));
            // Naming the index of short numbers is not enough, as another part of the same plan
            // could still read a whole table; no sequential scan may appear anywhere.
            QVERIFY2(!plan.contains(QLatin1String("Seq Scan")), qPrintable(plan));
        }
    }

    // A PostgreSQL database without the pieces reads short texts as they stand, with the same rows.
    void postgresqlWithoutThePiecesReadsAsBefore()
    {
        if (qvtest::testEngine() != Engine::PostgreSQL)
            QSKIP("the pieces of SQLite come with its trigram table");
        QSqlQuery q(dataSource());
        // The triggers sit on Empleados and would outlive the pieces table; left in place, they
        // would fire on the INSERT below with their table gone.
        for (const char* trigger : {"alta", "cambio"})
            QVERIFY(q.exec(
                QStringLiteral("DROP TRIGGER empleados_dni_texto_piezas_%1 ON Empleados").arg(QLatin1String(trigger))));
        QVERIFY(q.exec(QStringLiteral("DROP TABLE empleados_dni_texto_piezas")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO Empleados (Nombre, Dni) VALUES ('A', 'x-7'), ('B', '20.1'), "
                                      "('C', 'X'), ('D', NULL)")));
        const QString base = statements::employees();
        // The missing pieces table has to give an empty index and not an error, so that the reader
        // falls back to the plain condition.
        QVERIFY(findTextIndex(dataSource(), base, QStringLiteral("id"), QStringLiteral("Dni")).isEmpty());
        const QList<ColumnDef> columns =
            detail::fetchAll(dataSource(), QStringLiteral("SELECT * FROM (%1) q WHERE 1 = 0").arg(base)).columns;
        WindowedReader reader(kDataSourceName, 4);
        reader.setSource(base, columns, 2);
        reader.setFilter(1, QStringLiteral("x"));
        reader.start();
        QStringList found;
        for (int row = 0; reader.rowExists(row); ++row)
            found << reader.rowAt(row)->at(0).toString();
        // The filter ignores case, so "x" finds x-7 and X. B has no x, D has no number at all, and
        // the names stored by init() have digits alone.
        QCOMPARE(found, (QStringList{QStringLiteral("A"), QStringLiteral("C")}));
    }

    // A database prepared before the index existed goes without it.
    void noIndexWithoutItsTable()
    {
        if (qvtest::testEngine() != Engine::SQLite)
            QSKIP("the trigram table is SQLite's");
        QSqlQuery q(dataSource());
        // Drops the index table but leaves the employees as they are, so the lookup has to notice
        // that the table is missing and not take it for granted from the column.
        QVERIFY(q.exec(QStringLiteral("DROP TABLE empleados_texto")));
        QVERIFY(findTextIndex(dataSource(), kBase, QStringLiteral("id"), QStringLiteral("Nombre")).isEmpty());
    }
};

QV_TEST_MAIN(TestContainsFilter)
#include "test_database_contains_filter.moc"
