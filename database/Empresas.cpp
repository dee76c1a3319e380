/*
 * Reads and saves the employer's record through a single column mapping, which supplies the select
 * list, the column definitions and the conversion between row and Empresa. Keeping these together
 * means the values of a row arrive in the order deFila reads them.
 */
#include "database/Empresas.h"

#include "database/Fetch.h"
#include "database/Mapeo.h"

namespace qv::db {

namespace {

const detail::Mapeo<Empresa>& mapeo()
{
    static const detail::Mapeo<Empresa> m{QStringLiteral("Empresa"),
                                          {{"id", &Empresa::id},
                                           {"RazonSocial", &Empresa::RazonSocial},
                                           {"Pais", &Empresa::Pais},
                                           {"Provincia", &Empresa::Provincia},
                                           {"Ciudad", &Empresa::Ciudad},
                                           {"Calle", &Empresa::Calle},
                                           {"Altura", &Empresa::Altura},
                                           {"Telefono", &Empresa::Telefono},
                                           {"Estabelcimiento", &Empresa::Estabelcimiento},
                                           {"convenio", &Empresa::convenio}}};
    return m;
}

} // namespace

bool leeEmpresa(Empresa* e, const QString& dsn)
{
    const QList<ColumnDef> defs = mapeo().definiciones();
    const detail::FetchResult r = detail::fetchAll(
        dataSource(dsn), QStringLiteral("SELECT %1 FROM Empresa ORDER BY id LIMIT 1").arg(mapeo().columnas()), {},
        &defs, QStringLiteral("LA TABLA Empresa"));
    // Checked before *e is assigned, so the caller's record survives an empty table.
    if (r.rows.isEmpty())
        return false;
    *e = mapeo().deFila(r.rows.constFirst());
    return true;
}

qint64 guardaEmpresa(const Empresa& e, const QString& dsn)
{
    if (e.id) {
        mapeo().actualiza(dataSource(dsn), e.id, e);
        return e.id;
    }
    // e is const and does not receive the new key: a caller that saves again without storing the
    // returned key in id inserts a second row.
    return mapeo().inserta(dataSource(dsn), e);
}

} // namespace qv::db
