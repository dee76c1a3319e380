#include "database/Empleados.h"

#include "database/Escritura.h"
#include "database/Fetch.h"
#include "database/Mapeo.h"

namespace qv::db {

namespace {

const detail::Mapeo<Empleado>& mapeo()
{
    static const detail::Mapeo<Empleado> m{
        QStringLiteral("Empleados"), {{"id", &Empleado::id}, {"Nombre", &Empleado::Nombre}, {"Dni", &Empleado::Dni}}};
    return m;
}

QSet<QString> leeClaves(const QSqlDatabase& db)
{
    const QList<ColumnDef> columnas{tableDef(QStringLiteral("Empleados")).columns.at(2)};
    QSet<QString> out;
    for (const auto& fila : detail::fetchAll(db, QStringLiteral("SELECT Dni FROM Empleados"), {}, &columnas,
                                             QStringLiteral("EL REGISTRO DE EMPLEADOS"))
                                .rows) {
        if (fila.value(0).isValid())
            out.insert(claveDni(fila.value(0).toString()));
    }
    return out;
}

} // namespace

QString claveDni(const QString& dni)
{
    QString k;
    k.reserve(dni.size());
    for (const QChar c : dni) {
        const char16_t u = c.unicode();
        if (c.isSpace() || u == u'.' || u == u'-' || (u >= 0x2010 && u <= 0x2015) || u == 0x2212 || u == 0xFE63 ||
            u == 0xFF0D || u == 0xFF0E || u == 0x200B || u == 0x200C || u == 0x200D || u == 0x2060 || u == 0xFEFF)
            continue;
        if (c.isDigit())
            k += QChar(u'0' + c.digitValue());
        else if (u >= u'a' && u <= u'z')
            k += QChar(u - u'a' + u'A');
        else
            k += c;
    }
    return k;
}

QSet<QString> dnisRegistrados(const QString& dsn)
{
    return leeClaves(dataSource(dsn));
}

QList<Empleado> empleadosConDni(const QString& dni, const QString& dsn)
{
    const QString clave = claveDni(dni);
    if (clave.isEmpty())
        return {};
    // The engine narrows the rows: an ASCII spelling of the number holds the key's ASCII characters in order (so
    // UPPER(Dni) LIKE "%2%0%1%..." finds it), and any other spelling has a character that takes more than one byte.
    // claveDni then decides on the few rows that come back.
    QString patron = QStringLiteral("%");
    for (const QChar c : clave) {
        if (c.unicode() >= 0x80)
            continue;
        if (c == u'%' || c == u'_' || c == u'\\')
            patron += u'\\';
        patron += c;
        patron += u'%';
    }
    const QSqlDatabase db = dataSource(dsn);
    const QString multibyte = engineOf(db) == Engine::PostgreSQL
                                  ? QStringLiteral("OCTET_LENGTH(Dni) <> LENGTH(Dni)")
                                  : QStringLiteral("LENGTH(CAST(Dni AS BLOB)) <> LENGTH(Dni)");
    const QList<ColumnDef> columnas = mapeo().definiciones();
    const detail::FetchResult leido = detail::fetchAll(
        db,
        QStringLiteral("SELECT %1 FROM Empleados WHERE UPPER(Dni) LIKE ? ESCAPE '\\' OR %2 ORDER BY id")
            .arg(mapeo().columnas(), multibyte),
        {patron}, &columnas, QStringLiteral("EL REGISTRO DE EMPLEADOS"), detail::Reuse::KeepPrepared);
    QList<Empleado> out;
    for (const auto& fila : leido.rows) {
        const Empleado e = mapeo().deFila(fila);
        if (claveDni(e.Dni) == clave)
            out << e;
    }
    return out;
}

QStringList nombresDeEmpleados(const QString& dsn)
{
    const QList<ColumnDef> columnas{tableDef(QStringLiteral("Empleados")).columns.at(1)};
    QStringList out;
    for (const auto& fila :
         detail::fetchAll(dataSource(dsn), QStringLiteral("SELECT Nombre FROM Empleados ORDER BY id"), {}, &columnas,
                          QStringLiteral("EL REGISTRO DE EMPLEADOS"))
             .rows)
        out << fila.value(0).toString();
    return out;
}

int agregaEmpleados(const QList<Empleado>& nuevos, const QString& dsn)
{
    int registrado = -1;
    escrituraExclusiva(
        [&] {
            registrado = -1;
            const QSqlDatabase db = dataSource(dsn);
            // Read under the lock: another clerk may have registered one of them since the caller looked.
            const QSet<QString> claves = leeClaves(db);
            for (int i = 0; i < nuevos.size(); ++i) {
                if (claves.contains(claveDni(nuevos[i].Dni))) {
                    registrado = i;
                    return;
                }
            }
            for (const Empleado& e : nuevos)
                mapeo().inserta(db, e, false);
        },
        dsn);
    return registrado;
}

} // namespace qv::db
