#pragma once
// The links of employees to settlements (table liquidacionesEmp): one per settlement and employee.
//
//   qv::db::vinculaEmpleado(idLiquidacion, idEmpleado);     // a second link of the same throws qv::Refusal
//   qv::db::AvanceVinculos a = qv::db::avanceVinculos(idLiquidacion);
//   qv::db::Mismos m = qv::db::vinculaLosMismos(idLiquidacion);

#include "database/DataSource.h"

#include <QHash>
#include <QList>
#include <QString>

namespace qv::db {

inline const QString kYaVinculado = QStringLiteral("EL EMPLEADO YA ESTÁ VINCULADO A ESTA LIQUIDACIÓN");

// Links the employee to the settlement. A link that is there already is refused with kYaVinculado (qv::Refusal) and
// nothing is stored. Throws DatabaseError.
void vinculaEmpleado(qint64 liquidacion, qint64 empleado, const QString& dsn = kDataSourceName);

struct AvanceVinculos
{
    int vinculados = 0;
    int declarados = 0; // the settlement's totalempleados
};
// Throws DatabaseError when the settlement is not stored.
AvanceVinculos avanceVinculos(qint64 liquidacion, const QString& dsn = kDataSourceName);

// How many employees are linked to each of these settlements, in one statement (through the index on the links'
// settlement); a settlement without links is absent from the answer. Throws DatabaseError.
QHash<qint64, int> cuentaVinculos(const QList<qint64>& liquidaciones, const QString& dsn = kDataSourceName);

// "Los mismos": the employees linked to the settlement of the latest earlier period (of two of that period, the one
// stored last) that the settlement lacks, in the order they were linked there, up to the number it declares; linked
// as one unit.
struct Mismos
{
    bool hayAnterior = false;
    QString periodo;         // the settlement's own
    QString periodoAnterior; // when hayAnterior
    int yaEstaban = 0;       // linked before
    int vinculados = 0;      // linked now
    int declarados = 0;
};
// Throws DatabaseError when the settlement is not stored.
Mismos vinculaLosMismos(qint64 liquidacion, const QString& dsn = kDataSourceName);

} // namespace qv::db
