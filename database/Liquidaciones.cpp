/*
 * Reads, inserts and annuls rows of liquidaciones, and reads the employees linked to one. Full
 * records go through one mapper, whose order of columns serves both the SELECT list and the
 * decoding of the row; the narrower reads name their own columns and types. The reads use
 * detail::fetchAll with prepared statements kept, while the annulment runs its own UPDATE and then
 * reads the record back, to tell a missing key from a settlement already marked. An annulment
 * fills three columns and removes nothing, so a settlement counts as long as its AnuladaEl is
 * null.
 */
#include "database/Liquidaciones.h"

#include "database/ErrorCause.h"
#include "database/Fetch.h"
#include "database/Mapeo.h"
#include "database/RowWriter.h"
#include "database/Statements.h"
#include "database/Values.h"
#include "platform/Errors.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace qv::db {

namespace {

// Built on the first call and kept from then on. The order of the pairs is the order of
// columnas(), of definiciones() and of the values deFila expects, so a column added here enters
// the full reads and the insert together. Each name must be a column of the table's definition,
// because definiciones() looks it up there.
const detail::Mapeo<Liquidacion>& mapeo()
{
    static const detail::Mapeo<Liquidacion> m{QStringLiteral("liquidaciones"),
                                              {{"id", &Liquidacion::id},
                                               {"Periodo", &Liquidacion::Periodo},
                                               {"Cuota", &Liquidacion::Cuota},
                                               {"Otros", &Liquidacion::Otros},
                                               {"Otros2", &Liquidacion::Otros2},
                                               {"totaltrabajado", &Liquidacion::totaltrabajado},
                                               {"totalempleados", &Liquidacion::totalempleados},
                                               {"lugar", &Liquidacion::lugar},
                                               {"fecha", &Liquidacion::fecha},
                                               {"efectivo", &Liquidacion::efectivo},
                                               {"chequecasanum", &Liquidacion::chequecasanum},
                                               {"chequecasamonto", &Liquidacion::chequecasamonto},
                                               {"chequenum", &Liquidacion::chequenum},
                                               {"chequebco", &Liquidacion::chequebco},
                                               {"chequemonto", &Liquidacion::chequemonto},
                                               {"totales", &Liquidacion::totales},
                                               {"barCode", &Liquidacion::barCode},
                                               {"numero", &Liquidacion::numero},
                                               {"numeropref", &Liquidacion::numeropref},
                                               {"masasalarial", &Liquidacion::masasalarial},
                                               {"AnuladaEl", &Liquidacion::AnuladaEl},
                                               {"AnuladaPor", &Liquidacion::AnuladaPor},
                                               {"AnuladaMotivo", &Liquidacion::AnuladaMotivo}}};
    return m;
}

const QString kTabla = QStringLiteral("LA TABLA liquidaciones");

} // namespace

bool leeLiquidacion(qint64 id, Liquidacion* l, const QString& dsn)
{
    // In the order of columnas(), so the type at a position belongs to the value at that position
    // in the row.
    const QList<ColumnDef> defs = mapeo().definiciones();
    const detail::FetchResult r = detail::fetchAll(
        dataSource(dsn), QStringLiteral("SELECT %1 FROM liquidaciones WHERE id = ?").arg(mapeo().columnas()), {id},
        &defs, kTabla, detail::Reuse::KeepPrepared);
    if (r.rows.isEmpty())
        return false;
    *l = mapeo().deFila(r.rows.constFirst());
    return true;
}

bool leeLiquidacionListada(qint64 id, LiquidacionListada* l, const QString& dsn)
{
    // The record's columns first, typed by the mapper; then the list's statement as it is, inside, so that its
    // columns are described as the list's query object describes them; then the place.
    static const QRegularExpression orden(QStringLiteral("\\s+ORDER\\s+BY\\s+[^()']*$"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString lista = statements::settlements();
    // Takes off only an ORDER BY with no parenthesis or quote between it and the end of the text:
    // "... ORDER BY l.id" loses it, while the one in "(SELECT ... ORDER BY x) t" stays, since a
    // parenthesis follows.
    lista.remove(orden);
    QStringList propias;
    for (const QString& c : mapeo().columnas().split(QStringLiteral(", ")))
        propias << QStringLiteral("l.") + c;
    // Types for the leading columns alone. Those of q.* and qv_posicion come after them, and
    // r.columns describes them. The record's columns carry the prefix "l." because a name such as
    // id is in both l and q.
    const QList<ColumnDef> defs = mapeo().definiciones();
    // The inner join needs the settlement in the list's statement as well: a key that statement
    // leaves out gives no row, and the answer is false.
    const detail::FetchResult r = detail::fetchAll(
        dataSource(dsn),
        QStringLiteral("SELECT %1, q.*, (SELECT COUNT(*) FROM liquidaciones c WHERE c.id < l.id) AS qv_posicion "
                       "FROM liquidaciones l INNER JOIN (%2) q ON q.\"id\" = l.id WHERE l.id = ?")
            .arg(propias.join(QStringLiteral(", ")), lista),
        {id}, &defs, kTabla, detail::Reuse::KeepPrepared);
    if (r.rows.isEmpty())
        return false;
    const QVector<QVariant>& fila = r.rows.constFirst();
    const qsizetype propiasN = defs.size();
    // The row is the record's columns, then the list's, then the position. With the mapper's 23
    // columns and a list of 10, r.columns has 34: 34 - 23 - 1 = 10, so the list takes places 23 to
    // 32 and the position is at 33.
    const qsizetype deLista = r.columns.size() - propiasN - 1;
    l->registro = mapeo().deFila(fila.mid(0, propiasN));
    l->columnas = r.columns.mid(propiasN, deLista);
    l->fila = fila.mid(propiasN, deLista);
    // The count of smaller keys, annulled settlements included: with keys 3, 7 and 9, settlement 9
    // gets 2.
    l->posicion = fila.value(r.columns.size() - 1).toInt();
    return true;
}

qint64 insertaLiquidacion(const Liquidacion& l, const QString& dsn)
{
    // The mapper converts the values before the row is written, so a value that does not fit
    // throws with nothing stored. An invalid date is handed on as null, and so is an id of 0.
    return mapeo().inserta(dataSource(dsn), l);
}

// MAX without a GROUP BY gives one row even on an empty table, and the LEFT JOIN keeps it when the
// period has none, so the newest key arrives either way. With newest key 41 and the period's keys
// 12 and 15, the rows start (41, 12) and (41, 15); with none in the period, a single row holds 41
// and nulls. The limit is a number written into the text; the period is bound.
LecturaNumeracion leeNumeracion(const QString& periodo, int hasta, const QString& dsn)
{
    const QList<ColumnDef> columnas{{QStringLiteral("m"), ColumnType::Integer},
                                    {QStringLiteral("id"), ColumnType::Integer},
                                    {QStringLiteral("Periodo"), ColumnType::Text},
                                    {QStringLiteral("numero"), ColumnType::Text}};
    // The newest key and the period's first rows together: on a server every statement is a wait on the network.
    const detail::FetchResult leido = detail::fetchAll(
        dataSource(dsn),
        QStringLiteral("SELECT c.m, l.id, l.Periodo, l.numero FROM (SELECT MAX(id) AS m FROM liquidaciones) c "
                       "LEFT JOIN (SELECT id, Periodo, numero FROM liquidaciones WHERE Periodo = ? ORDER BY id "
                       "LIMIT %1) l ON 1 = 1 ORDER BY l.id")
            .arg(hasta),
        {periodo}, &columnas, kTabla, detail::Reuse::KeepPrepared);
    LecturaNumeracion out;
    // Each row repeats the newest key, so the first is enough. On an empty table the maximum is
    // null, which toLongLong() turns into 0.
    out.ultimoId = leido.rows.isEmpty() ? 0 : leido.rows.constFirst().value(0).toLongLong();
    for (const auto& fila : leido.rows) {
        if (!fila.value(1).isValid())
            continue; // the newest key alone: no row of the period
        Liquidacion l;
        l.id = fila.value(1).toLongLong();
        l.Periodo = fila.value(2).toString();
        l.numero = fila.value(3).toString();
        out.delPeriodo << l;
    }
    return out;
}

bool leePrimeraDelPeriodo(const QString& periodo, Liquidacion* l, const QString& dsn)
{
    const QList<ColumnDef> columnas{{QStringLiteral("id"), ColumnType::Integer},
                                    {QStringLiteral("Periodo"), ColumnType::Text},
                                    {QStringLiteral("numeropref"), ColumnType::Text},
                                    {QStringLiteral("numero"), ColumnType::Text}};
    // The engine's comparison may ignore case or trailing spaces, so its equals are compared again here; a period
    // holds few settlements, so reading them all costs little.
    const detail::FetchResult leido = detail::fetchAll(
        dataSource(dsn),
        QStringLiteral("SELECT id, Periodo, numeropref, numero FROM liquidaciones WHERE Periodo = ? ORDER BY id"),
        {periodo}, &columnas, kTabla, detail::Reuse::KeepPrepared);
    // Rows come in key order, so the first exact match has the lowest key. Asked for "2012-03", a
    // lower key holding "2012-03 " is passed over; a LIMIT 1 in the statement could have returned
    // that row alone.
    for (const auto& fila : leido.rows) {
        if (fila.value(1).toString() != periodo)
            continue;
        l->id = fila.value(0).toLongLong();
        l->Periodo = fila.value(1).toString();
        l->numeropref = fila.value(2).toString();
        l->numero = fila.value(3).toString();
        return true;
    }
    return false;
}

VinculosListados leeVinculosListados(qint64 liquidacion, const QString& dsn)
{
    // As a detail query object reads them: the statement as it is, inside.
    detail::FetchResult r = detail::fetchAll(
        dataSource(dsn),
        QStringLiteral("SELECT * FROM (%1) detail WHERE detail.\"liquidacion\" = ?").arg(statements::links()),
        {liquidacion}, nullptr, QStringLiteral("LA TABLA liquidacionesEmp"), detail::Reuse::KeepPrepared);
    VinculosListados out;
    out.columnas = r.columns;
    // The columns are whatever statements::links() gives, so these two are found by name, in any
    // letter case. One that is not there stays at -1 and leaves its field empty in the records.
    int nombre = -1, dni = -1;
    for (int c = 0; c < out.columnas.size(); ++c) {
        if (out.columnas[c].name.compare(QLatin1String("nombre"), Qt::CaseInsensitive) == 0)
            nombre = c;
        else if (out.columnas[c].name.compare(QLatin1String("dni"), Qt::CaseInsensitive) == 0)
            dni = c;
    }
    for (const auto& fila : r.rows) {
        Empleado e;
        if (nombre >= 0)
            e.Nombre = plainText(out.columnas[nombre], fila[nombre]);
        if (dni >= 0)
            e.Dni = plainText(out.columnas[dni], fila[dni]);
        out.empleados << e;
    }
    // Moved only after the loop, which still reads r.rows. Both lists keep the same order:
    // empleados[i] is the employee of filas[i].
    out.filas = std::move(r.rows);
    return out;
}

namespace {

// desde is the place of AnuladaEl in both defs and fila; the account and the reason must follow it
// directly, in that order.
Anulacion deFilaAnulada(const QList<ColumnDef>& defs, const QVector<QVariant>& fila, int desde)
{
    Anulacion a;
    a.el = fila.value(desde).toDateTime();
    a.por = plainText(defs[desde + 1], fila.value(desde + 1));
    a.motivo = plainText(defs[desde + 2], fila.value(desde + 2));
    return a;
}

// The order here must match the SELECT of leeAnuladas, which has the id first, and the values and
// placeholders of anulaLiquidacion, which has no id among them.
QList<ColumnDef> columnasAnulacion(bool conId)
{
    const TableDef& t = tableDef(QStringLiteral("liquidaciones"));
    QList<ColumnDef> out;
    if (conId)
        out << ColumnDef{QStringLiteral("id"), ColumnType::Integer};
    for (const char* c : {"AnuladaEl", "AnuladaPor", "AnuladaMotivo"})
        out << t.columns.at(t.indexOf(QLatin1String(c)));
    return out;
}

} // namespace

Anulacion anulaLiquidacion(qint64 id, const QString& motivo, const QString& cuenta, const QString& dsn)
{
    // Checked before the data source is touched; a reason made of spaces alone counts as empty.
    const QString razon = motivo.trimmed();
    if (razon.isEmpty())
        throw Refusal(kMotivoObligatorio);
    const QList<ColumnDef> defs = columnasAnulacion(false);
    QDateTime ahora = QDateTime::currentDateTime();
    // Cuts the milliseconds, so the mark is in whole seconds: 10:15:42.870 becomes 10:15:42.
    ahora.setTime(QTime(ahora.time().hour(), ahora.time().minute(), ahora.time().second()));
    const QVariantList valores{ahora, cuenta, razon};

    const QSqlDatabase db = dataSource(dsn);
    QSqlQuery q(db);
    // Only a settlement without the mark takes it: of two clerks at once, the second changes no row.
    const QString sql =
        QStringLiteral("UPDATE liquidaciones SET AnuladaEl = %1, AnuladaPor = %2, AnuladaMotivo = %3 "
                       "WHERE id = ? AND AnuladaEl IS NULL")
            .arg(detail::placeholderFor(defs[0]), detail::placeholderFor(defs[1]), detail::placeholderFor(defs[2]));
    if (!q.prepare(sql))
        throw DatabaseError(QStringLiteral("NO SE PUDO ANULAR LA LIQUIDACIÓN: ") + q.lastError().text().trimmed(),
                            causeOf(q));
    // The placeholders go by position: the three marks in the order of defs, then the key of the
    // WHERE. Each placeholder and its value are made from the same definition, so the two must
    // change together.
    for (int i = 0; i < defs.size(); ++i)
        q.addBindValue(detail::bindValueFor(defs[i], toStored(defs[i], valores[i])));
    q.addBindValue(static_cast<int>(id));
    if (!q.exec())
        throw DatabaseError(QStringLiteral("NO SE PUDO ANULAR LA LIQUIDACIÓN: ") + q.lastError().text().trimmed(),
                            causeOf(q));
    // Read before finish(): a finished query is no longer active and would report -1, which the
    // test below takes for a refusal.
    const int cambiadas = q.numRowsAffected();
    q.finish();

    Liquidacion guardada;
    // No row changed can mean two things, so the record is read back first: a missing key throws
    // here, and only a settlement that exists can be refused as already annulled.
    if (!leeLiquidacion(id, &guardada, dsn))
        throw DatabaseError(
            QStringLiteral("LA LIQUIDACIÓN (NÚMERO INTERNO %1) YA NO ESTÁ EN LA BASE DE DATOS").arg(id));
    if (cambiadas < 1)
        throw Refusal(kYaAnulada);
    // The values as read back, not as sent, so the caller shows the same mark that later reads
    // will give.
    return {guardada.AnuladaEl, guardada.AnuladaPor, guardada.AnuladaMotivo};
}

QHash<qint64, Anulacion> leeAnuladas(const QString& dsn)
{
    // With the id at place 0, the mark starts at place 1, which is the position given to
    // deFilaAnulada below.
    const QList<ColumnDef> defs = columnasAnulacion(true);
    const detail::FetchResult r = detail::fetchAll(
        dataSource(dsn),
        QStringLiteral(
            "SELECT id, AnuladaEl, AnuladaPor, AnuladaMotivo FROM liquidaciones WHERE AnuladaEl IS NOT NULL"),
        {}, &defs, kTabla, detail::Reuse::KeepPrepared);
    QHash<qint64, Anulacion> out;
    for (const auto& fila : r.rows)
        out.insert(fila.value(0).toLongLong(), deFilaAnulada(defs, fila, 1));
    return out;
}

QString condicionNoAnulada(const QString& alias)
{
    // The exact opposite of the condition in leeAnuladas, so a settlement falls under one or the
    // other and not both. Without an alias the column stands alone, with no dot.
    return (alias.isEmpty() ? QString() : alias + QLatin1Char('.')) + QStringLiteral("AnuladaEl IS NULL");
}

} // namespace qv::db
