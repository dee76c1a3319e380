/*
 * Turns the schema scripts compiled in as resources into two things: the tables, column types and
 * text indexes the program works with, and the statements that create or upgrade a database. Both
 * start from sentenciasDe, which splits a script and attaches to each statement the marks in its
 * comment lines. An upgrade reads the recorded version, runs each missing script and records its
 * number in one exclusive write, and runs optional statements after that write. Guards that the
 * database still lacks are tried last, and the rows that break them are reported, not altered.
 */
#include "database/Schema.h"

#include "database/Empresas.h"
#include "database/ErrorCause.h"
#include "database/Escritura.h"
#include "platform/Errors.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

// Q_INIT_RESOURCE cannot be used inside a namespace, so it is wrapped here. It makes the resources
// available even when they come from a static library.
static void initSchemaResources()
{
    Q_INIT_RESOURCE(schema);
}

namespace qv::db {

namespace {

// A missing file and an empty one both give an empty string; schemaSql and migracionSql check for
// it and throw, so a missing script is not taken for one with nothing to do.
QString recurso(const QString& nombre)
{
    initSchemaResources();
    QFile f(QStringLiteral(":/quelvora/schema/") + nombre);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

QString motor(Engine engine)
{
    return engine == Engine::SQLite ? QStringLiteral("sqlite") : QStringLiteral("postgresql");
}

// A column's type as the schema file declares it.
ColumnDef columnaDeclarada(const QString& nombre, const QString& tipo)
{
    static const QRegularExpression varchar(QStringLiteral("^VARCHAR\\((\\d+)\\)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QString t = tipo.toUpper();
    // Tested first: INTEGER PRIMARY KEY would otherwise pass for a plain Integer, and the key
    // would be written like other columns.
    if (t.contains(QLatin1String("PRIMARY KEY")))
        return {nombre, ColumnType::AutoId, 0};
    if (const auto m = varchar.match(t); m.hasMatch())
        return {nombre, ColumnType::Text, m.captured(1).toInt()};
    // Goes before the general NUMERIC prefix, which matches it too: NUMERIC(19,4) gives Money,
    // NUMERIC(18) gives Decimal. The text must match exactly; with a space after the comma it
    // would be Decimal.
    if (t.startsWith(QLatin1String("NUMERIC(19,4)")))
        return {nombre, ColumnType::Money, 0};
    if (t.startsWith(QLatin1String("NUMERIC")))
        return {nombre, ColumnType::Decimal, 0};
    if (t.startsWith(QLatin1String("INTEGER")))
        return {nombre, ColumnType::Integer, 0};
    if (t.startsWith(QLatin1String("TIMESTAMP")))
        return {nombre, ColumnType::DateTime, 0};
    return {nombre, ColumnType::Text, 0};
}

// The four tables as the schema of today declares them (the SQLite file; both files declare the same columns).
QList<TableDef> buildTables()
{
    // The closing parenthesis must end the statement. CREATE VIRTUAL TABLE and CREATE TABLE IF NOT
    // EXISTS do not match, so a table declared in either way stays out of the list. Dots match
    // line breaks because a statement keeps its lines.
    static const QRegularExpression tabla(QStringLiteral("^CREATE\\s+TABLE\\s+(\\w+)\\s*\\((.*)\\)\\s*$"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    QList<TableDef> out;
    // The SQLite script is read whatever the engine in use, so a column added to the PostgreSQL
    // script alone would be unknown here.
    for (const Sentencia& s : sentenciasDe(schemaSql(Engine::SQLite))) {
        const auto m = tabla.match(s.sql);
        if (!m.hasMatch())
            continue;
        TableDef t{m.captured(1), {}};
        // Columns are parted by the commas outside parentheses (NUMERIC(19,4) holds one).
        int nivel = 0;
        QString columna;
        // The added comma makes the last column close in the loop like the others.
        const QString lista = m.captured(2) + QLatin1Char(',');
        for (const QChar ch : lista) {
            nivel += ch == QLatin1Char('(') ? 1 : ch == QLatin1Char(')') ? -1 : 0;
            // In "Cuota NUMERIC(19,4), Otros ..." the first comma stands at level 1 and is kept as
            // part of the type; the second stands at level 0 and closes the column.
            if (ch != QLatin1Char(',') || nivel > 0) {
                columna += ch;
                continue;
            }
            const QString c = columna.simplified();
            columna.clear();
            if (!c.isEmpty())
                t.columns << columnaDeclarada(c.section(QLatin1Char(' '), 0, 0), c.section(QLatin1Char(' '), 1));
        }
        out << t;
    }
    return out;
}

struct TextIndex
{
    QString table;
    QString column;
    QString index;
};

// The FTS5 tables of the SQLite schema that serve "contains" filters.
QList<TextIndex> buildTextIndexes()
{
    // The groups capture index, column and content table, and TextIndex takes them in reverse. An
    // index over several columns does not match, because content= must follow the first column.
    static const QRegularExpression fts(
        QStringLiteral(
            "^CREATE\\s+VIRTUAL\\s+TABLE\\s+(?:IF\\s+NOT\\s+EXISTS\\s+)?(\\w+)\\s+USING\\s+fts5\\((\\w+),\\s*"
            "content='(\\w+)'"),
        QRegularExpression::CaseInsensitiveOption);
    QList<TextIndex> out;
    for (const Sentencia& s : sentenciasDe(schemaSql(Engine::SQLite))) {
        if (const auto m = fts.match(s.sql); m.hasMatch())
            out << TextIndex{m.captured(3), m.captured(2), m.captured(1)};
    }
    return out;
}

const QList<TextIndex>& textIndexes()
{
    static const QList<TextIndex> t = buildTextIndexes();
    return t;
}

[[noreturn]] void falla(const QSqlQuery& q);

// From the catalogue: a failed statement inside a transaction would undo it on PostgreSQL.
bool tableExists(const QSqlDatabase& db, const QString& table)
{
    QSqlQuery q(db);
    q.prepare(engineOf(db) == Engine::SQLite
                  ? QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(?)")
                  : QStringLiteral("SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema() "
                                   "AND table_name = lower(?)"));
    q.addBindValue(table);
    if (!q.exec())
        falla(q);
    return q.next();
}

[[noreturn]] void falla(const QSqlQuery& q)
{
    throw DatabaseError(QStringLiteral("NO SE PUEDE PREPARAR LA BASE DE DATOS: %1").arg(q.lastError().text().trimmed()),
                        causeOf(q));
}

void exec(QSqlQuery& q, const QString& sql)
{
    if (!q.exec(sql))
        falla(q);
}

// The rows a guard's query finds, as "00000007 x2, ..."; empty when there are none.
QString filasQueLoRompen(const QSqlDatabase& db, const QString& consulta)
{
    // The last column of a guard's query must be the count and those before it the key: a row
    // (0001, 00000007, 2) gives "0001/00000007 x2".
    QSqlQuery q(db);
    exec(q, consulta);
    QStringList out;
    while (q.next()) {
        const QSqlRecord r = q.record();
        QStringList clave;
        for (int i = 0; i + 1 < r.count(); ++i)
            clave << q.value(i).toString();
        out << QStringLiteral("%1 x%2").arg(clave.join(QLatin1Char('/'))).arg(q.value(r.count() - 1).toLongLong());
    }
    return out.join(QStringLiteral(", "));
}

// Of "CREATE [UNIQUE] INDEX [IF NOT EXISTS] name ON table ...": part 1 the index, part 2 its table.
QString parteDelIndice(const QString& sql, int parte)
{
    // A guard has to be a CREATE INDEX: for another statement the name comes out empty, is not
    // found in the catalogue, and the guard would be tried again at every preparation.
    static const QRegularExpression re(QStringLiteral("INDEX\\s+(?:IF\\s+NOT\\s+EXISTS\\s+)?(\\w+)\\s+ON\\s+(\\w+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(sql).captured(parte);
}

QString nombreDelIndice(const QString& sql)
{
    return parteDelIndice(sql, 1);
}

QString descripcionDeGuarda(const Sentencia& s, const QString& filas)
{
    const QString indice = nombreDelIndice(s.sql);
    if (indice.compare(QLatin1String("liquidaciones_numero_unico"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("LA TABLA liquidaciones YA TIENE NÚMEROS DE BOLETA REPETIDOS CON PREFIJO 0001 (%1): NO "
                              "SE AGREGÓ LA PROTECCIÓN CONTRA NÚMEROS REPETIDOS NI SE MODIFICÓ NINGUNA FILA")
            .arg(filas);
    return QStringLiteral("LA TABLA %1 YA TIENE FILAS QUE ROMPEN LA REGLA %2 (%3): NO SE AGREGÓ ESA PROTECCIÓN NI SE "
                          "MODIFICÓ NINGUNA FILA")
        .arg(parteDelIndice(s.sql, 2), indice, filas);
}

bool indiceExiste(const QSqlDatabase& db, Engine engine, const QString& indice)
{
    QSqlQuery q(db);
    q.prepare(
        engine == Engine::SQLite
            ? QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND lower(name) = lower(?)")
            : QStringLiteral("SELECT 1 FROM pg_indexes WHERE schemaname = current_schema() AND indexname = lower(?)"));
    q.addBindValue(indice);
    if (!q.exec())
        falla(q);
    return q.next();
}

bool tieneColumna(const QSqlDatabase& db, const QString& table, const QString& column)
{
    QSqlQuery q(db);
    // Gives no rows, but the result still carries the column names. The table must exist, or the
    // statement fails and throws.
    exec(q, QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(table));
    return q.record().indexOf(column) >= 0; // letter case ignored
}

// Runs the statements of one script that are not optional; guards whose rows break them are left out and described
// in `rotas`. Optional ones are returned for a run outside the transaction (a failure inside one would undo it).
QList<Sentencia> ejecutaScript(const QSqlDatabase& db, const QString& script, QStringList* rotas)
{
    // A database of no recorded version goes through every step: a column a step adds that its table has already
    // is kept as it is (engines without ADD COLUMN IF NOT EXISTS).
    static const QRegularExpression agregaColumna(
        QStringLiteral("^\\s*ALTER\\s+TABLE\\s+(\\w+)\\s+ADD\\s+COLUMN\\s+(\\w+)\\s"),
        QRegularExpression::CaseInsensitiveOption);
    QList<Sentencia> opcionales;
    QSqlQuery q(db);
    for (const Sentencia& s : sentenciasDe(script)) {
        if (s.opcional) {
            opcionales << s;
            continue;
        }
        // Checked at each statement and not ahead of the loop, because an earlier statement of the
        // same script may have created the table or the column.
        if (const auto m = agregaColumna.match(s.sql); m.hasMatch() && tieneColumna(db, m.captured(1), m.captured(2)))
            continue;
        // The query runs after the statements before it, so it judges the rows as this script has
        // left them. Creating a unique index over repeated rows would fail and take the whole step
        // with it.
        if (!s.invariante.isEmpty()) {
            const QString filas = filasQueLoRompen(db, s.invariante);
            if (!filas.isEmpty()) {
                *rotas << descripcionDeGuarda(s, filas);
                continue;
            }
        }
        exec(q, s.sql);
    }
    return opcionales;
}

// To be called once the exclusive write has ended: each statement then stands alone, and a failure
// is only logged.
void ejecutaOpcionales(const QSqlDatabase& db, const QList<Sentencia>& opcionales)
{
    for (const Sentencia& s : opcionales) {
        QSqlQuery q(db);
        if (!q.exec(s.sql))
            qCWarning(lcDatabase).noquote()
                << "optional schema statement left out:" << s.sql.section(QLatin1Char(' '), 0, 5)
                << q.lastError().text();
    }
}

void registraVersion(const QSqlDatabase& db, Engine engine, int version)
{
    QSqlQuery q(db);
    if (engine == Engine::SQLite) {
        exec(q, QStringLiteral("PRAGMA user_version = %1").arg(version));
        return;
    }
    // Deleting before inserting keeps the table at one row. This runs in the same exclusive write
    // as the script, so a script that fails leaves the old number in place.
    exec(q, QStringLiteral("CREATE TABLE IF NOT EXISTS quelvora_version (version INTEGER NOT NULL)"));
    exec(q, QStringLiteral("DELETE FROM quelvora_version"));
    exec(q, QStringLiteral("INSERT INTO quelvora_version (version) VALUES (%1)").arg(version));
}

// "odbc:Quelvora@3" gives "Quelvora"; a name without the prefix comes back whole.
QString dsnDe(const QSqlDatabase& db)
{
    const QString nombre = db.connectionName();
    return nombre.startsWith(QLatin1String("odbc:")) ? nombre.mid(5).section(QLatin1Char('@'), 0, 0) : nombre;
}

// The highest number in the three folders: 003.sql in sqlite and 005.sql in comun give 5. Gaps are
// not looked for; migracionSql throws when it is asked for a step that has no file.
int ultimoPaso()
{
    initSchemaResources();
    static const QRegularExpression paso(QStringLiteral("^(\\d{3})\\.sql$"));
    int ultimo = 0;
    for (const char* carpeta : {"sqlite", "postgresql", "comun"}) {
        const QDir d(QStringLiteral(":/quelvora/schema/") + QLatin1String(carpeta));
        for (const QString& nombre : d.entryList(QDir::Files)) {
            if (const auto m = paso.match(nombre); m.hasMatch())
                ultimo = std::max(ultimo, m.captured(1).toInt());
        }
    }
    return ultimo;
}

} // namespace

// Adding a script with the next number raises the version by itself. The schema of today must
// change along with it, since a new database is made from that alone and recorded at this number.
// Static initializers in other source files may run earlier and read 0.
const int kVersionEsquema = ultimoPaso();

// A statement ends only where a line ends in a semicolon: two statements on one line stay
// together, and a comment after the semicolon keeps the statement open. Comment lines are read for
// marks only between statements; within one they remain part of its text.
QList<Sentencia> sentenciasDe(const QString& script)
{
    QList<Sentencia> out;
    Sentencia actual;
    QString texto;
    for (const QString& linea : script.split(QLatin1Char('\n'))) {
        const QString l = linea.trimmed();
        if (texto.isEmpty() && l.startsWith(QLatin1String("--"))) {
            // Marks gather until the next statement is complete, then start afresh. A guard's
            // query must fit on its comment line: it is what follows the 11 characters of
            // "invariante:".
            const QString comentario = l.mid(2).trimmed();
            if (comentario == QLatin1String("opcional"))
                actual.opcional = true;
            else if (comentario.startsWith(QLatin1String("invariante:")))
                actual.invariante = comentario.mid(11).trimmed();
            continue;
        }
        if (l.isEmpty())
            continue;
        texto += (texto.isEmpty() ? QString() : QStringLiteral("\n")) + linea;
        // A trigger's body holds statements of its own: it ends at its END.
        const bool disparador = texto.trimmed().startsWith(QLatin1String("CREATE TRIGGER"), Qt::CaseInsensitive);
        // In a trigger, inner lines such as "INSERT ...;" do not close the statement. The first
        // line ending in END; does, so a CASE in the body must not end a line that way.
        if (l.endsWith(QLatin1Char(';')) && (!disparador || l.endsWith(QLatin1String("END;"), Qt::CaseInsensitive))) {
            texto.chop(1);
            actual.sql = texto.trimmed();
            out << actual;
            actual = Sentencia();
            texto.clear();
        }
    }
    if (!texto.trimmed().isEmpty()) {
        actual.sql = texto.trimmed();
        out << actual;
    }
    return out;
}

QStringList guardasDelEsquema(Engine engine)
{
    QStringList out;
    for (const Sentencia& s : sentenciasDe(schemaSql(engine))) {
        if (!s.invariante.isEmpty())
            out << nombreDelIndice(s.sql);
    }
    return out;
}

QString textIndexOf(const QString& table, const QString& column)
{
    for (const TextIndex& t : textIndexes()) {
        if (table.compare(t.table, Qt::CaseInsensitive) == 0 && column.compare(t.column, Qt::CaseInsensitive) == 0)
            return t.index;
    }
    return {};
}

int TableDef::indexOf(const QString& column) const
{
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].name.compare(column, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// If reading the schema throws, the list stays unbuilt and the next call tries again. Once built
// it does not change, so the references that tableDef returns stay valid.
const QList<TableDef>& allTables()
{
    static const QList<TableDef> tables = buildTables();
    return tables;
}

const TableDef& tableDef(const QString& table)
{
    for (const TableDef& t : allTables()) {
        if (t.name.compare(table, Qt::CaseInsensitive) == 0)
            return t;
    }
    throw DatabaseError(QStringLiteral("LA TABLA \"%1\" NO EXISTE").arg(table));
}

// When several tables have the column, the first in script order decides the type. *out is left as
// it was when the result is false.
bool findColumnType(const QString& column, ColumnDef* out)
{
    for (const TableDef& t : allTables()) {
        const int i = t.indexOf(column);
        if (i >= 0) {
            *out = t.columns[i];
            return true;
        }
    }
    return false;
}

QString schemaSql(Engine engine)
{
    const QString texto = recurso(motor(engine) + QStringLiteral(".sql"));
    if (texto.isEmpty())
        throw DatabaseError(QStringLiteral("FALTA EL ESQUEMA DE LA BASE DE DATOS"));
    return texto;
}

QString migracionSql(Engine engine, int version)
{
    // Step 7 becomes 007.sql. The engine's own folder is tried first and comun second, so a step
    // needs one file per engine only where the SQL differs.
    const QString numero = QStringLiteral("%1.sql").arg(version, 3, 10, QLatin1Char('0'));
    QString texto = recurso(motor(engine) + QLatin1Char('/') + numero);
    if (texto.isEmpty())
        texto = recurso(QStringLiteral("comun/") + numero);
    if (texto.isEmpty())
        throw DatabaseError(QStringLiteral("FALTA EL PASO %1 DEL ESQUEMA DE LA BASE DE DATOS").arg(version));
    return texto;
}

int versionDeLaBase(const QSqlDatabase& db)
{
    const Engine engine = engineOf(db);
    QSqlQuery q(db);
    int v = 0;
    if (engine == Engine::SQLite) {
        exec(q, QStringLiteral("PRAGMA user_version"));
        v = q.next() ? q.value(0).toInt() : 0;
    } else if (tableExists(db, QStringLiteral("quelvora_version"))) {
        // MAX over an empty table still gives one row, holding NULL, which reads as 0: no version
        // recorded.
        exec(q, QStringLiteral("SELECT MAX(version) FROM quelvora_version"));
        v = q.next() ? q.value(0).toInt() : 0;
    }
    if (v > 0)
        return v;
    for (const TableDef& t : allTables()) {
        if (tableExists(db, t.name))
            return 1;
    }
    return 0;
}

QStringList actualizaEsquema(const QSqlDatabase& db, const std::function<void(int version)>& antesDeActualizar)
{
    const Engine engine = engineOf(db);
    const QString dsn = dsnDe(db);
    QStringList rotas;
    const int antes = versionDeLaBase(db);
    if (antes > kVersionEsquema)
        throw DatabaseError(QStringLiteral("LA BASE DE DATOS ES DE UNA VERSIÓN MÁS NUEVA DE QUELVORA (ESQUEMA %1; ESTE "
                                           "PROGRAMA CONOCE HASTA EL %2). NO SE MODIFICÓ NADA: INSTALE LA VERSIÓN "
                                           "ACTUAL DE QUELVORA")
                                .arg(antes)
                                .arg(kVersionEsquema));
    if (antes == 0) {
        qCInfo(lcDatabase) << "schema: new database, version" << kVersionEsquema;
        QList<Sentencia> opcionales;
        escrituraExclusiva(
            [&] {
                rotas.clear();
                // Another program may have made it meanwhile: then it is only brought up to date below.
                if (versionDeLaBase(db) != 0)
                    return;
                opcionales = ejecutaScript(db, schemaSql(engine), &rotas);
                registraVersion(db, engine, kVersionEsquema);
            },
            dsn);
        ejecutaOpcionales(db, opcionales);
    } else if (antes < kVersionEsquema) {
        qCInfo(lcDatabase) << "schema: version" << antes << "to" << kVersionEsquema;
        // Called once, before the first step and outside the writes, while the database is still
        // as it was; an exception from it stops the upgrade with no step run.
        if (antesDeActualizar)
            antesDeActualizar(antes);
        // A database from before versions were recorded may stand at any of the first steps: they are all made so
        // that what is there already is kept, so it goes through every one of them.
        for (int v = antes == 1 ? 1 : antes + 1; v <= kVersionEsquema; ++v) {
            QList<Sentencia> opcionales;
            escrituraExclusiva(
                [&] {
                    // Step 1 is exempt because a database with tables but no recorded number also
                    // answers 1 and would be passed over. For a step that is passed over,
                    // opcionales stays empty, so nothing runs after it either.
                    if (v > 1 && versionDeLaBase(db) >= v)
                        return; // made meanwhile by another program
                    opcionales = ejecutaScript(db, migracionSql(engine, v), &rotas);
                    // Recorded with the script it belongs to: if step 6 fails, step 5 keeps its
                    // number and the next preparation goes on from 6.
                    registraVersion(db, engine, v);
                },
                dsn);
            ejecutaOpcionales(db, opcionales);
        }
    }
    // Guards left out before (their rows broke them) are tried again; their rows are read only while one is missing.
    QStringList faltan;
    QList<Sentencia> guardas;
    for (const Sentencia& s : sentenciasDe(schemaSql(engine))) {
        if (!s.invariante.isEmpty() && !indiceExiste(db, engine, nombreDelIndice(s.sql)))
            guardas << s;
    }
    if (!guardas.isEmpty()) {
        // Each missing guard is judged anew below; keeping what the scripts found would report the
        // same guard twice.
        rotas.clear();
        QSqlQuery q(db);
        for (const Sentencia& s : std::as_const(guardas)) {
            const QString filas = filasQueLoRompen(db, s.invariante);
            if (filas.isEmpty())
                exec(q, s.sql);
            else
                rotas << descripcionDeGuarda(s, filas);
        }
    }
    for (const QString& rota : std::as_const(rotas))
        qCWarning(lcDatabase).noquote() << "schema guard left out:" << rota;
    return rotas;
}

void prepareDatabase(const QSqlDatabase& db, const QString& convenio, bool overwriteConvenio,
                     const QString& razonSocial, const std::function<void(int version)>& antesDeActualizar)
{
    const QStringList rotas = actualizaEsquema(db, antesDeActualizar);
    // With an agreement code this is called last, so offending rows do not keep the Empresa row
    // from being written. The exception does not mean that the preparation was undone.
    const auto informaRotas = [&] {
        if (!rotas.isEmpty())
            throw DatabaseError(rotas.join(QStringLiteral(". ")) +
                                QStringLiteral(". CORRIJA ESAS FILAS Y PREPARE LA BASE DE NUEVO"));
    };
    // isNull and not isEmpty: QString() stops here, while an empty but non-null text goes on to
    // the Empresa row.
    if (convenio.isNull()) {
        informaRotas();
        return;
    }
    const QString dsn = dsnDe(db);
    Empresa e;
    const bool hay = leeEmpresa(&e, dsn);
    bool cambia = false;
    if (!hay || overwriteConvenio) {
        e.convenio = convenio;
        cambia = true;
    }
    // An empty name is filled in whatever overwriteConvenio says; a name already stored is not
    // replaced.
    if (e.RazonSocial.isEmpty() && !razonSocial.trimmed().isEmpty()) {
        e.RazonSocial = razonSocial.trimmed();
        cambia = true;
    }
    if (cambia) {
        try {
            guardaEmpresa(e, dsn);
        } catch (const DatabaseError& error) {
            throw DatabaseError(QStringLiteral("NO SE PUEDE GUARDAR EL CONVENIO: %1").arg(error.message()));
        }
    }
    informaRotas();
}

} // namespace qv::db
