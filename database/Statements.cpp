#include "database/Statements.h"

namespace qv::db::statements {

// Names are aliased in double quotes so that every engine returns them spelled as the application spells them
// (PostgreSQL would fold them to lower case). Table names stay unquoted.

QString employees()
{
    return QStringLiteral("SELECT Nombre AS \"Nombre\", Dni AS \"Dni\", id AS \"id\" FROM Empleados");
}

QString settlements()
{
    return QStringLiteral(
        "SELECT id AS \"id\", Periodo AS \"Periodo\", totales AS \"totales\", totalempleados AS \"totalempleados\", "
        "totaltrabajado AS \"totaltrabajado\", Cuota AS \"Cuota\", Otros AS \"Otros\", Otros2 AS \"Otros2\", "
        "chequecasanum AS \"chequecasanum\", chequecasamonto AS \"chequecasamonto\", chequenum AS \"chequenum\", "
        "chequebco AS \"chequebco\", chequemonto AS \"chequemonto\", efectivo AS \"efectivo\", lugar AS \"lugar\", "
        "fecha AS \"fecha\", barCode AS \"barCode\", numeropref || numero AS \"Expr1017\", "
        "masasalarial AS \"masasalarial\" FROM liquidaciones ORDER BY Periodo ASC");
}

QString links()
{
    return QStringLiteral("SELECT empleados.nombre AS \"nombre\", empleados.dni AS \"dni\", "
                          "liquidacionesemp.liquidacion AS \"liquidacion\" FROM empleados "
                          "INNER JOIN liquidacionesemp ON liquidacionesemp.empleado = empleados.id");
}

QString employeeNames()
{
    return QStringLiteral("SELECT Nombre AS \"Nombre\", Dni AS \"Dni\", id AS \"id\" FROM Empleados");
}

QString employer()
{
    return QStringLiteral("SELECT * FROM EMPRESA");
}

} // namespace qv::db::statements
