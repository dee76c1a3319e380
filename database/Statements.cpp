#include "database/Statements.h"

namespace qv::db::statements {

// Names are aliased in double quotes so that every engine returns them spelled as the application spells them
// (PostgreSQL would fold them to lower case). Table names stay unquoted.

QString employees(Engine)
{
    return QStringLiteral("SELECT Nombre AS \"Nombre\", Dni AS \"Dni\", id AS \"id\" FROM Empleados");
}

QString settlements(Engine)
{
    return QStringLiteral(
        "SELECT id AS \"id\", Periodo AS \"Periodo\", totales AS \"totales\", totalempleados AS \"totalempleados\", "
        "totaltrabajado AS \"totaltrabajado\", Cuota AS \"Cuota\", Otros AS \"Otros\", Otros2 AS \"Otros2\", "
        "chequecasanum AS \"chequecasanum\", chequecasamonto AS \"chequecasamonto\", chequenum AS \"chequenum\", "
        "chequebco AS \"chequebco\", chequemonto AS \"chequemonto\", efectivo AS \"efectivo\", lugar AS \"lugar\", "
        "fecha AS \"fecha\", barCode AS \"barCode\", numeropref || numero AS \"Expr1017\", "
        "masasalarial AS \"masasalarial\" FROM liquidaciones ORDER BY Periodo ASC");
}

QString links(Engine)
{
    return QStringLiteral("SELECT empleados.nombre AS \"nombre\", empleados.dni AS \"dni\", "
                          "liquidacionesemp.liquidacion AS \"liquidacion\" FROM empleados "
                          "INNER JOIN liquidacionesemp ON liquidacionesemp.empleado = empleados.id");
}

QString employer(Engine)
{
    return QStringLiteral("SELECT * FROM EMPRESA");
}

QString employees(const QString& dsn)
{
    return employees(engineOf(dataSource(dsn)));
}
QString settlements(const QString& dsn)
{
    return settlements(engineOf(dataSource(dsn)));
}
QString links(const QString& dsn)
{
    return links(engineOf(dataSource(dsn)));
}
QString employer(const QString& dsn)
{
    return employer(engineOf(dataSource(dsn)));
}

} // namespace qv::db::statements
