/*
 * Reads and writes the rows of liquidacionesEmp that tie an employee to a settlement. Queries go
 * through one small reader that hands back bare rows, whose values are taken by position, and new
 * links go through one shared mapping. Both linking functions look for existing links and insert
 * inside the same escrituraExclusiva block, so the check and the write belong together. The two
 * counting functions only read and take no such block.
 */
#include "database/Vinculos.h"

#include "database/Escritura.h"
#include "database/Fetch.h"
#include "database/Mapeo.h"
#include "database/Registros.h"
#include "platform/Errors.h"

namespace qv::db {

namespace {

// Built on the first call and shared by every insert here; it pairs each column name with the
// Vinculo member that holds it.
const detail::Mapeo<Vinculo>& mapeo()
{
    static const detail::Mapeo<Vinculo> m{
        QStringLiteral("liquidacionesEmp"),
        {{"id", &Vinculo::id}, {"liquidacion", &Vinculo::liquidacion}, {"empleado", &Vinculo::empleado}}};
    return m;
}

// Describes a result of n integer columns; n must be 1 to 3, as the list is indexed with n - 1.
// enteros(2) takes index 1, the columns a and b. The lists are static, so the pointers passed to
// lee stay valid.
const QList<ColumnDef>& enteros(int n)
{
    static const QList<ColumnDef> tres{{QStringLiteral("a"), ColumnType::Integer},
                                       {QStringLiteral("b"), ColumnType::Integer},
                                       {QStringLiteral("c"), ColumnType::Integer}};
    static QList<QList<ColumnDef>> porCantidad{tres.mid(0, 1), tres.mid(0, 2), tres};
    return porCantidad.at(n - 1);
}

QVector<QVector<QVariant>> lee(const QSqlDatabase& db, const QString& sql, const QVariantList& binds,
                               const QList<ColumnDef>* columnas = nullptr)
{
    return detail::fetchAll(db, sql, binds, columnas, QStringLiteral("LOS EMPLEADOS VINCULADOS")).rows;
}

// The SELECT yields a row only when the pair is stored, so an empty result means no link.
bool vinculado(const QSqlDatabase& db, qint64 liquidacion, qint64 empleado)
{
    return !lee(db, QStringLiteral("SELECT 1 FROM liquidacionesEmp WHERE liquidacion = ? AND empleado = ?"),
                {int(liquidacion), int(empleado)}, &enteros(1))
                .isEmpty();
}

} // namespace

void vinculaEmpleado(qint64 liquidacion, qint64 empleado, const QString& dsn)
{
    // Declared outside the block because both the lambda and the catch set it, and it is read
    // after them.
    bool repetido = false;
    try {
        escrituraExclusiva(
            [&] {
                const QSqlDatabase db = dataSource(dsn);
                // Asked first: a database whose old rows kept the guard out still refuses a second link.
                repetido = vinculado(db, liquidacion, empleado);
                if (!repetido)
                    mapeo().inserta(db, Vinculo{0, liquidacion, empleado}, false);
            },
            dsn);
    } catch (const DatabaseError& e) {
        // Lost a race against another clerk's identical link: the guard refused it.
        if (e.cause() != DatabaseError::Cause::Constraint)
            throw;
        repetido = true;
    }
    // Thrown only once the exclusive write is over, so a link found by the query and one refused
    // by the constraint end in the same Refusal.
    if (repetido)
        throw Refusal(kYaVinculado);
}

QHash<qint64, int> cuentaVinculos(const QList<qint64>& liquidaciones, const QString& dsn)
{
    QHash<qint64, int> out;
    // Without ids the statement would hold "IN ()", which standard SQL does not accept.
    if (liquidaciones.isEmpty())
        return out;
    QStringList marcas;
    QVariantList binds;
    // One marker per id, bound in the same order: three ids give "?, ?, ?". An id given twice
    // still yields one row, through the GROUP BY.
    for (const qint64 id : liquidaciones) {
        marcas << QStringLiteral("?");
        binds << int(id);
    }
    for (const auto& fila :
         lee(dataSource(dsn),
             QStringLiteral("SELECT liquidacion, COUNT(*) FROM liquidacionesEmp WHERE liquidacion IN "
                            "(%1) GROUP BY liquidacion")
                 .arg(marcas.join(QStringLiteral(", "))),
             binds, &enteros(2)))
        out.insert(fila.value(0).toLongLong(), fila.value(1).toInt());
    return out;
}

AvanceVinculos avanceVinculos(qint64 liquidacion, const QString& dsn)
{
    // Both numbers come from one statement. A settlement without links still gives a row, with 0;
    // only a settlement that is not stored gives none.
    const auto r = lee(dataSource(dsn),
                       QStringLiteral("SELECT (SELECT COUNT(*) FROM liquidacionesEmp WHERE liquidacion = l.id), "
                                      "l.totalempleados FROM liquidaciones l WHERE l.id = ?"),
                       {int(liquidacion)}, &enteros(2));
    if (r.isEmpty())
        throw DatabaseError(QStringLiteral("LA LIQUIDACIÓN %1 NO ESTÁ EN LA BASE DE DATOS").arg(liquidacion));
    return {int(r[0].value(0).toLongLong()), int(r[0].value(1).toLongLong())};
}

Mismos vinculaLosMismos(qint64 liquidacion, const QString& dsn)
{
    Mismos m;
    const QList<ColumnDef> periodoYCantidad{{QStringLiteral("Periodo"), ColumnType::Text},
                                            {QStringLiteral("totalempleados"), ColumnType::Integer}};
    const QList<ColumnDef> idYPeriodo{{QStringLiteral("id"), ColumnType::Integer},
                                      {QStringLiteral("Periodo"), ColumnType::Text}};
    escrituraExclusiva(
        [&] {
            // Cleared inside the block, so that a repeated run would not keep figures from an
            // earlier one.
            m = Mismos();
            const QSqlDatabase db = dataSource(dsn);
            const auto propia =
                lee(db, QStringLiteral("SELECT Periodo, totalempleados FROM liquidaciones WHERE id = ?"),
                    {int(liquidacion)}, &periodoYCantidad);
            if (propia.isEmpty())
                throw DatabaseError(QStringLiteral("LA LIQUIDACIÓN %1 NO ESTÁ EN LA BASE DE DATOS").arg(liquidacion));
            m.periodo = propia[0].value(0).toString();
            m.declarados = int(propia[0].value(1).toLongLong());
            // The latest earlier period; of two settlements of that period, the one stored last.
            const auto anterior = lee(db,
                                      QStringLiteral("SELECT id, Periodo FROM liquidaciones WHERE Periodo < ? "
                                                     "ORDER BY Periodo DESC, id DESC LIMIT 1"),
                                      {m.periodo}, &idYPeriodo);
            // Leaves the lambda only: the caller gets periodo and declarados, while yaEstaban
            // stays 0 because it has not been read yet.
            if (anterior.isEmpty())
                return;
            m.hayAnterior = true;
            m.periodoAnterior = anterior[0].value(1).toString();
            // value(0) gives a default on an empty result, so the count falls back to 0.
            m.yaEstaban = int(lee(db, QStringLiteral("SELECT COUNT(*) FROM liquidacionesEmp WHERE liquidacion = ?"),
                                  {int(liquidacion)}, &enteros(1))
                                  .value(0)
                                  .value(0)
                                  .toLongLong());
            QList<qint64> faltan;
            // The join leaves out links whose employee is no longer in Empleados.
            for (const auto& fila :
                 lee(db,
                     QStringLiteral("SELECT e.empleado FROM liquidacionesEmp e JOIN Empleados p ON p.id = e.empleado "
                                    "WHERE e.liquidacion = ? AND e.empleado NOT IN "
                                    "(SELECT empleado FROM liquidacionesEmp WHERE liquidacion = ?) ORDER BY e.id"),
                     {int(anterior[0].value(0).toLongLong()), int(liquidacion)}, &enteros(1))) {
                // With 10 declared and 7 already linked, it stops once 3 are gathered; when the
                // declared number is already reached, it stops at the first row and links nobody.
                if (m.yaEstaban + faltan.size() >= m.declarados)
                    break;
                // The NOT IN sees only links already stored, so an employee linked twice in the
                // earlier settlement would otherwise be gathered twice.
                if (!faltan.contains(fila.value(0).toLongLong()))
                    faltan << fila.value(0).toLongLong();
            }
            for (qint64 e : std::as_const(faltan))
                mapeo().inserta(db, Vinculo{0, liquidacion, e}, false);
            m.vinculados = int(faltan.size());
        },
        dsn);
    return m;
}

} // namespace qv::db
