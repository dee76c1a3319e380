#pragma once
// A year's settlements, month by month, for the history window and its printed statement.
//
//   const qv::db::Historial h = qv::db::leeHistorial(2012);
//   for (const qv::db::MesDelHistorial& m : h.meses) ...  // twelve months, January first
//   h.total.totales                                       // the year's total paid, annulled ones left out

#include "database/DataSource.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace qv::db {

// Amounts in ten-thousandths (the columns keep four decimals): sums stay exact.
using Importe = qint64;

// One settlement as the history shows it.
struct LiquidacionDelHistorial
{
    qint64 id = 0;
    QString Periodo;
    int mes = 0;    // 1 to 12
    QString boleta; // numeropref followed by numero
    Importe masasalarial = 0;
    Importe Cuota = 0;
    Importe Otros = 0;
    Importe totales = 0;
    QString totalempleados; // as stored; empty when there is none
    int vinculados = 0;     // the employees linked to it
    QDateTime fecha;        // due date
    bool anulada = false;   // annulled: kept apart, out of the totals
};

struct TotalesDelHistorial
{
    Importe masasalarial = 0;
    Importe Cuota = 0;
    Importe Otros = 0;
    Importe totales = 0;
    qint64 totalempleados = 0;
    qint64 vinculados = 0;
    int liquidaciones = 0;
};

struct MesDelHistorial
{
    int mes = 0;                                  // 1 to 12
    QList<LiquidacionDelHistorial> liquidaciones; // in key order, annulled ones left out
    Importe totalPagado = 0;                      // what its settlements paid
};

struct Historial
{
    int anio = 0;
    QList<MesDelHistorial> meses;            // always twelve
    QList<LiquidacionDelHistorial> anuladas; // shown apart, in period and key order
    TotalesDelHistorial total;               // of the settlements that count
};

// The year's settlements (periods "<year>-01" to "<year>-12", exactly so) in period and key order, with the count of
// each one's links, in one statement. Throws DatabaseError.
QList<LiquidacionDelHistorial> leeLiquidacionesDelAnio(int anio, const QString& dsn = kDataSourceName);

// The months, the annulled settlements apart and the totals of those settlements (any order).
Historial armaHistorial(int anio, const QList<LiquidacionDelHistorial>& liquidaciones);

inline Historial leeHistorial(int anio, const QString& dsn = kDataSourceName)
{
    return armaHistorial(anio, leeLiquidacionesDelAnio(anio, dsn));
}

// "1.234,50" (",50" for half a unit, ",00" for none), as the settlement list shows amounts.
QString textoImporte(Importe importe);
// An exact decimal text ("1234.5", "-0.07"; more than four decimals are rounded) as an amount.
Importe importeDeTexto(const QString& decimal);

} // namespace qv::db
