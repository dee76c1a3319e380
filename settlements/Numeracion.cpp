#include "settlements/Numeracion.h"

#include "database/Fetch.h"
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
    using qv::db::ColumnDef;
    using qv::db::ColumnType;
    const QList<ColumnDef> columnas{{QStringLiteral("m"), ColumnType::Integer},
                                    {QStringLiteral("id"), ColumnType::Integer},
                                    {QStringLiteral("Periodo"), ColumnType::Text},
                                    {QStringLiteral("numero"), ColumnType::Text}};
    const auto leido = qv::db::detail::fetchAll(
        qv::db::dataSource(dsn),
        QStringLiteral("SELECT c.m, l.id, l.Periodo, l.numero FROM (SELECT MAX(id) AS m FROM liquidaciones) c "
                       "LEFT JOIN (SELECT id, Periodo, numero FROM liquidaciones WHERE Periodo = ? ORDER BY id "
                       "LIMIT %1) l ON 1 = 1 ORDER BY l.id")
            .arg(kIguales),
        {periodo}, &columnas, QStringLiteral("LA TABLA liquidaciones"), qv::db::detail::Reuse::KeepPrepared);
    const qint64 ultimoId = leido.rows.isEmpty() ? 0 : leido.rows.first().value(0).toLongLong();
    for (const auto& fila : leido.rows) {
        // The engine's comparison may ignore case or trailing spaces; the numbering does not.
        if (fila.value(1).isValid() && fila.value(2).toString() == periodo) {
            FilaNumeracion primera;
            primera.id = fila.value(1).toLongLong();
            primera.periodo = fila.value(2).toString();
            primera.numero = fila.value(3).toString();
            return NumeroDeBoleta(&primera, ultimoId);
        }
    }
    if (leido.rows.size() >= kIguales)
        return NumeraBoleta(periodo, liquidaciones);
    return NumeroDeBoleta(nullptr, ultimoId);
}
