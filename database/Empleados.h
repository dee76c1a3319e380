#pragma once
// The employee register (table Empleados): its record's mapper and the writes that must see the whole register
// at once.
//
//   QString k = qv::db::claveDni("20.123.456");                    // "20123456"
//   int clash = qv::db::agregaEmpleados(nuevos);                     // -1: all added; else the first registered

#include "database/DataSource.h"
#include "database/Registros.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace qv::db {

// A document number as duplicates are told: points, hyphens, spaces of any kind (no-break and zero-width ones too)
// removed, digits of any script read as digits, letters upper-cased (a to z). What is stored stays as typed.
QString claveDni(const QString& dni);

// The document numbers of the register, as claveDni gives them. Throws DatabaseError.
QSet<QString> dnisRegistrados(const QString& dsn = kDataSourceName);

// Those of `claves` (as claveDni gives them) that the register holds, looked up through the index on that form: only
// the rows that can match travel, whatever the register's size. Throws DatabaseError.
QSet<QString> dnisRegistradosEntre(const QList<QString>& claves, const QString& dsn = kDataSourceName);

// The employees (key, Nombre, Dni as stored) whose claveDni equals that of `dni`, in key order; none for a number
// whose claveDni is empty. Only rows that can match travel from the data source. Throws DatabaseError.
QList<Empleado> empleadosConDni(const QString& dni, const QString& dsn = kDataSourceName);

// Every employee's name in key order.
QStringList nombresDeEmpleados(const QString& dsn = kDataSourceName);

// Adds the employees as one unit under the same write lock as a settlement's save, so that two clerks importing at
// once never register a number twice: when one of them is registered already (by its claveDni), nothing is added and
// its position in nuevos is returned; -1 when all were added. Throws DatabaseError, ConversionError.
int agregaEmpleados(const QList<Empleado>& nuevos, const QString& dsn = kDataSourceName);

// The same for n employees given one by one by `nuevo` (0 to n - 1), called twice per employee: a million of them
// need not be held as Empleado records at once.
int agregaEmpleados(qsizetype n, const std::function<Empleado(qsizetype)>& nuevo, const QString& dsn = kDataSourceName);

} // namespace qv::db
