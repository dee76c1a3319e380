#include "settlements/Numeracion.h"

#include "database/Liquidaciones.h"
#include "database/TableObject.h"

NumeroBoleta NumeraBoleta(const QString& periodo, qv::db::TableObject& liquidaciones)
{
    if (!liquidaciones.Active())
        liquidaciones.Open();
    liquidaciones.Refresh();
    if (liquidaciones.LocateExact(QStringLiteral("Periodo"), periodo)) {
        FilaNumeracion primera;
        primera.id = liquidaciones.FieldByName(QStringLiteral("id")).Value().toLongLong();
        primera.periodo = liquidaciones.FieldByName(QStringLiteral("Periodo")).AsString();
        primera.numero = liquidaciones.FieldByName(QStringLiteral("numero")).AsString();
        return NumeroDeBoleta(&primera, 0);
    }
    // Like the walk, LocateExact ends on the newest settlement; an empty table reads as id 0.
    const qint64 ultimoId =
        liquidaciones.HasCurrentRow() ? liquidaciones.FieldByName(QStringLiteral("id")).Value().toLongLong() : 0;
    return NumeroDeBoleta(nullptr, ultimoId);
}

NumeroBoleta NumeraBoletaEnUnaLectura(const QString& periodo, qv::db::TableObject& liquidaciones, const QString& dsn)
{
    constexpr int kIguales = 16;
    if (periodo.isEmpty())
        return NumeraBoleta(periodo, liquidaciones); // an empty period also matches rows without one
    const qv::db::LecturaNumeracion leido = qv::db::leeNumeracion(periodo, kIguales, dsn);
    for (const qv::Liquidacion& fila : leido.delPeriodo) {
        // The engine's comparison may ignore case or trailing spaces; the numbering does not.
        if (fila.Periodo == periodo) {
            FilaNumeracion primera;
            primera.id = fila.id;
            primera.periodo = fila.Periodo;
            primera.numero = fila.numero;
            return NumeroDeBoleta(&primera, leido.ultimoId);
        }
    }
    if (leido.delPeriodo.size() >= kIguales)
        return NumeraBoleta(periodo, liquidaciones);
    return NumeroDeBoleta(nullptr, leido.ultimoId);
}
