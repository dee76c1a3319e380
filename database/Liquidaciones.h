#pragma once
// The settlements (table liquidaciones) and their linked employees, as records.
//
//   qv::Liquidacion l;
//   if (qv::db::leeLiquidacion(id, &l)) use(l.totales);
//   const qint64 nuevo = qv::db::insertaLiquidacion(l); // inside qv::db::escrituraExclusiva with its numbering

#include "database/DataSource.h"
#include "database/Registros.h"
#include "database/Schema.h"

#include <QHash>
#include <QList>
#include <QVector>

namespace qv::db {

// The settlement stored under this key into *l; false (and *l untouched) when there is none. Throws DatabaseError.
bool leeLiquidacion(qint64 id, Liquidacion* l, const QString& dsn = kDataSourceName);

// Stores l as a new row (its id is left to the data source) and returns the new key. A value its column cannot take
// adds no row. Throws DatabaseError, ConversionError.
qint64 insertaLiquidacion(const Liquidacion& l, const QString& dsn = kDataSourceName);

// A settlement as the list of settlements (statements::settlements()) shows it, for its print: the row with the
// list's columns as that statement gives them, its place among all settlements in key order (as a list without a
// filter has it), and its record, read together in one statement.
struct LiquidacionListada
{
    Liquidacion registro;
    QList<ColumnDef> columnas; // the list's columns, described as a query object over that statement describes them
    QVector<QVariant> fila;    // stored form
    int posicion = -1;         // from 0
};
// False (and *l untouched) when no settlement has that key. Throws DatabaseError.
bool leeLiquidacionListada(qint64 id, LiquidacionListada* l, const QString& dsn = kDataSourceName);

// What the slip numbering reads, in one statement: the newest key and the first settlements whose Periodo the
// engine finds equal to `periodo`, in key order (id, Periodo and numero set; at most `hasta` of them). The
// engine's comparison may ignore letter case or trailing spaces: the caller compares again.
struct LecturaNumeracion
{
    qint64 ultimoId = 0; // 0 when the table has no row
    QList<Liquidacion> delPeriodo;
};
LecturaNumeracion leeNumeracion(const QString& periodo, int hasta, const QString& dsn = kDataSourceName);

// The first settlement in key order whose Periodo is exactly `periodo` (case and trailing spaces count), with id,
// Periodo, numeropref and numero set, into *l; false (and *l untouched) when the period has none. Throws
// DatabaseError.
bool leePrimeraDelPeriodo(const QString& periodo, Liquidacion* l, const QString& dsn = kDataSourceName);

// The links of a settlement as the list's employee grid reads them (statements::links(), only that settlement's rows,
// in the order the data source returns them), and the same employees as records (Nombre, Dni; no key).
struct VinculosListados
{
    QList<ColumnDef> columnas;
    QVector<QVector<QVariant>> filas; // stored form
    QList<Empleado> empleados;
};
VinculosListados leeVinculosListados(qint64 liquidacion, const QString& dsn = kDataSourceName);

// The annulment of a settlement: the row, its number and its links stay; it is marked with when, by which account
// and why. Two clerks annulling at once get one mark: the second is refused with kYaAnulada.
inline const QString kYaAnulada = QStringLiteral("LA LIQUIDACIÓN YA ESTÁ ANULADA");
inline const QString kMotivoObligatorio =
    QStringLiteral("DEBE INDICAR EL MOTIVO DE LA ANULACIÓN: LA LIQUIDACIÓN NO SE ANULÓ");

struct Anulacion
{
    QDateTime el;
    QString por;
    QString motivo;
};

// Marks the settlement annulled now, by `cuenta`, for `motivo` (trimmed), and returns the mark as stored. An empty
// motivo is refused with kMotivoObligatorio, a settlement already annulled with kYaAnulada (qv::Refusal); nothing
// is stored then. Throws DatabaseError, also when no settlement has that key.
Anulacion anulaLiquidacion(qint64 id, const QString& motivo, const QString& cuenta,
                           const QString& dsn = kDataSourceName);

// Every annulled settlement with its mark, by key (few: read through their own index). Throws DatabaseError.
QHash<qint64, Anulacion> leeAnuladas(const QString& dsn = kDataSourceName);

// The condition that keeps the settlements that count in totals, for a statement over liquidaciones (alias: the
// table's alias in it, if any): "l.AnuladaEl IS NULL".
QString condicionNoAnulada(const QString& alias = QString());

} // namespace qv::db
