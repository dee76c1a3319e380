#include "settlements/Numeracion.h"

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
