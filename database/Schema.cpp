#include "database/Schema.h"

#include "platform/Errors.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

static void initSchemaResources()
{
    Q_INIT_RESOURCE(schema);
}

namespace qv::db {

namespace {

ColumnDef text(const char* name, int width = 0)
{
    return {QString::fromLatin1(name), ColumnType::Text, width};
}
ColumnDef col(const char* name, ColumnType type)
{
    return {QString::fromLatin1(name), type, 0};
}

QList<TableDef> buildTables()
{
    using T = ColumnType;
    return {
        {QStringLiteral("Empresa"),
         {col("id", T::AutoId), text("RazonSocial", 200), text("Pais", 200), text("Provincia", 200),
          text("Ciudad", 200), text("Calle", 200), text("Altura", 200), text("Telefono", 50),
          text("Estabelcimiento", 200), text("convenio", 50)}},
        {QStringLiteral("Empleados"), {col("id", T::AutoId), text("Nombre", 200), text("Dni", 50)}},
        {QStringLiteral("liquidaciones"),
         {col("id", T::AutoId),
          text("Periodo", 50),
          col("Cuota", T::Money),
          col("Otros", T::Money),
          col("Otros2", T::Money),
          col("totaltrabajado", T::Decimal),
          col("totalempleados", T::Integer),
          text("lugar", 50),
          col("fecha", T::DateTime),
          col("efectivo", T::Money),
          text("chequecasanum", 50),
          col("chequecasamonto", T::Money),
          text("chequenum", 50),
          text("chequebco", 50),
          col("chequemonto", T::Money),
          col("totales", T::Money),
          text("barCode", 50),
          text("numero", 8),
          text("numeropref", 4),
          col("masasalarial", T::Money)}},
        {QStringLiteral("liquidacionesEmp"),
         {col("id", T::AutoId), col("liquidacion", T::Integer), col("empleado", T::Integer)}},
    };
}

QStringList statementsOf(const QString& script)
{
    QStringList out;
    QString cleaned;
    for (const QString& line : script.split(QLatin1Char('\n'))) {
        if (!line.trimmed().startsWith(QLatin1String("--")))
            cleaned += line + QLatin1Char('\n');
    }
    for (const QString& part : cleaned.split(QLatin1Char(';'))) {
        if (!part.trimmed().isEmpty())
            out << part.trimmed();
    }
    return out;
}

QString tableOfStatement(const QString& statement)
{
    static const QRegularExpression re(
        QStringLiteral("^CREATE\\s+(?:TABLE|INDEX\\s+(?:IF\\s+NOT\\s+EXISTS\\s+)?\\w+\\s+ON)\\s+(\\w+)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(statement);
    return m.hasMatch() ? m.captured(1) : QString();
}

bool tableExists(const QSqlDatabase& db, const QString& table)
{
    // Asking the table itself works the same on every engine and driver.
    QSqlQuery q(db);
    return q.exec(QStringLiteral("SELECT 1 FROM %1 WHERE 1 = 0").arg(table));
}

void exec(QSqlQuery& q, const QString& sql)
{
    if (!q.exec(sql))
        throw DatabaseError(
            QStringLiteral("NO SE PUEDE PREPARAR LA BASE DE DATOS: %1").arg(q.lastError().text().trimmed()));
}

// The new slip numbers (prefix 0001) stored more than once, as "00000007 x2, ..."; empty when there are none.
QString numerosRepetidos(QSqlQuery& q)
{
    exec(q, QStringLiteral("SELECT numero, COUNT(*) FROM liquidaciones WHERE numeropref = '0001' "
                           "GROUP BY numero HAVING COUNT(*) > 1 ORDER BY numero"));
    QStringList out;
    while (q.next())
        out << QStringLiteral("%1 x%2").arg(q.value(0).toString()).arg(q.value(1).toLongLong());
    q.finish();
    return out.join(QStringLiteral(", "));
}

struct TextIndex
{
    const char* table;
    const char* column;
    const char* index;
};

// SQLite cannot serve "contains" from an ordinary index: without these a rare name costs a scan of every row.
constexpr TextIndex kTextIndexes[] = {{"Empleados", "Nombre", "empleados_texto"},
                                      {"liquidaciones", "Periodo", "liquidaciones_texto"}};

// The index holds no copy of the texts (it reads them from the table) and follows every change of the table
// through its triggers, whoever writes. A new index is filled from the rows already there.
void prepareTextIndex(const QSqlDatabase& db, const TextIndex& t)
{
    const QString table = QString::fromLatin1(t.table);
    const QString column = QString::fromLatin1(t.column);
    const QString index = QString::fromLatin1(t.index);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
    q.addBindValue(index);
    const bool exists = q.exec() && q.next();
    q.finish();
    const QString add = QStringLiteral("INSERT INTO %1 (rowid, %2) VALUES (new.id, new.%2);").arg(index, column);
    const QString remove =
        QStringLiteral("INSERT INTO %1 (%1, rowid, %2) VALUES ('delete', old.id, old.%2);").arg(index, column);
    QStringList statements;
    if (!exists)
        statements << QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(%2, content='%3', content_rowid='id', "
                                     "tokenize='trigram')")
                          .arg(index, column, table);
    statements
        << QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_alta AFTER INSERT ON %2 BEGIN %3 END").arg(index, table, add)
        << QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_baja AFTER DELETE ON %2 BEGIN %3 END")
               .arg(index, table, remove)
        << QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_cambio AFTER UPDATE OF id, %3 ON %2 BEGIN %4 %5 END")
               .arg(index, table, column, remove, add);
    if (!exists)
        statements << QStringLiteral("INSERT INTO %1 (%1) VALUES ('rebuild')").arg(index);
    QSqlDatabase conn = db;
    if (!conn.transaction()) {
        qWarning("qv.db: %s: %s", qPrintable(index), qPrintable(conn.lastError().text()));
        return;
    }
    for (const QString& statement : std::as_const(statements)) {
        if (!q.exec(statement)) {
            // Speed only: an SQLite built without FTS5 keeps working without it.
            qWarning("qv.db: %s: %s", qPrintable(index), qPrintable(q.lastError().text()));
            q.finish();
            conn.rollback();
            return;
        }
    }
    q.finish();
    if (!conn.commit())
        throw DatabaseError(
            QStringLiteral("NO SE PUEDE PREPARAR LA BASE DE DATOS: %1").arg(conn.lastError().text().trimmed()));
}

} // namespace

QString textIndexOf(const QString& table, const QString& column)
{
    for (const TextIndex& t : kTextIndexes) {
        if (table.compare(QLatin1String(t.table), Qt::CaseInsensitive) == 0 &&
            column.compare(QLatin1String(t.column), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(t.index);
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
    initSchemaResources();
    QFile f(engine == Engine::SQLite ? QStringLiteral(":/quelvora/schema/sqlite.sql")
                                     : QStringLiteral(":/quelvora/schema/postgresql.sql"));
    if (!f.open(QIODevice::ReadOnly))
        throw DatabaseError(QStringLiteral("FALTA EL ESQUEMA DE LA BASE DE DATOS"));
    return QString::fromUtf8(f.readAll());
}

void prepareDatabase(const QSqlDatabase& db, const QString& convenio, bool overwriteConvenio)
{
    const Engine engine = engineOf(db);
    QStringList existing;
    for (const TableDef& t : allTables()) {
        if (tableExists(db, t.name))
            existing << t.name.toLower();
    }
    QSqlQuery q(db);
    QString repetidos;
    for (const QString& statement : statementsOf(schemaSql(engine))) {
        if (statement.contains(QLatin1String("liquidaciones_numero_unico"))) {
            // The guard is added to existing databases too, unless their rows already break it.
            repetidos = numerosRepetidos(q);
            if (repetidos.isEmpty())
                exec(q, statement);
            continue;
        }
        if (statement.contains(QLatin1String("trgm"))) {
            // Speed only: a server without the trigram extension keeps working without these.
            QSqlQuery optional(db);
            if (!optional.exec(statement))
                qWarning("qv.db: %s: %s", qPrintable(statement.section(QLatin1Char(' '), 0, 5)),
                         qPrintable(optional.lastError().text()));
            continue;
        }
        // A table that is already there keeps its rows and its indexes; indexes added since are made if missing.
        static const QRegularExpression addedIndex(QStringLiteral("^CREATE\\s+INDEX\\s+IF\\s+NOT\\s+EXISTS\\b"),
                                                   QRegularExpression::CaseInsensitiveOption);
        if (!existing.contains(tableOfStatement(statement).toLower()) || addedIndex.match(statement).hasMatch())
            exec(q, statement);
    }
    if (engine == Engine::SQLite) {
        for (const TextIndex& t : kTextIndexes)
            prepareTextIndex(db, t);
    }
    const auto informaRepetidos = [&] {
        if (!repetidos.isEmpty())
            throw DatabaseError(QStringLiteral("LA TABLA liquidaciones YA TIENE NÚMEROS DE BOLETA REPETIDOS CON "
                                               "PREFIJO 0001 (%1): NO SE AGREGÓ LA PROTECCIÓN CONTRA NÚMEROS "
                                               "REPETIDOS NI SE MODIFICÓ NINGUNA FILA. CORRIJA ESAS FILAS Y PREPARE "
                                               "LA BASE DE NUEVO")
                                    .arg(repetidos));
    };
    if (convenio.isNull()) {
        informaRepetidos();
        return;
    }
    exec(q, QStringLiteral("SELECT id FROM Empresa ORDER BY id"));
    const bool hasRow = q.next();
    const QVariant firstId = hasRow ? q.value(0) : QVariant();
    q.finish();
    if (!hasRow) {
        q.prepare(QStringLiteral("INSERT INTO Empresa (convenio) VALUES (?)"));
        q.addBindValue(convenio);
    } else if (overwriteConvenio) {
        q.prepare(QStringLiteral("UPDATE Empresa SET convenio = ? WHERE id = ?"));
        q.addBindValue(convenio);
        q.addBindValue(firstId.toInt());
    } else {
        informaRepetidos();
        return;
    }
    if (!q.exec())
        throw DatabaseError(QStringLiteral("NO SE PUEDE GUARDAR EL CONVENIO: %1").arg(q.lastError().text().trimmed()));
    informaRepetidos();
}

} // namespace qv::db
