#include "database/Empleados.h"

#include "database/Escritura.h"
#include "database/Fetch.h"
#include "database/Mapeo.h"

#include <QHash>
#include <algorithm>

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

// claveDni's form of a number written in ASCII, as the engine computes it: the expression of the index of step 9,
// written the same here so that the engine uses that index. A number with other characters is not ASCII in storage
// and is read through the index of those rows instead, and claveDni decides on it.
QString claveEnElMotor(Engine engine)
{
    const QString car = engine == Engine::PostgreSQL ? QStringLiteral("chr") : QStringLiteral("char");
    return QStringLiteral("replace(replace(replace(replace(replace(replace(replace(replace(upper(Dni), ' ', ''), '.', "
                          "''), '-', ''), %1(9), ''), %1(10), ''), %1(11), ''), %1(12), ''), %1(13), '')")
        .arg(car);
}

QString noAscii(Engine engine)
{
    return engine == Engine::PostgreSQL ? QStringLiteral("octet_length(Dni) <> length(Dni)")
                                        : QStringLiteral("length(CAST(Dni AS BLOB)) <> length(Dni)");
}

bool esAscii(const QString& s)
{
    for (const QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// The positions i of [0, n) whose key clave(i) (claveDni's form) the register holds, in order. Keys are asked for in
// groups of a fixed size, so that only one statement is prepared, and none is held beyond its group.
QList<qsizetype> registradasEntre(const QSqlDatabase& db, qsizetype n, const std::function<QString(qsizetype)>& clave)
{
    const QList<ColumnDef> columnas{tableDef(QStringLiteral("Empleados")).columns.at(2)};
    const QString fuente = QStringLiteral("EL REGISTRO DE EMPLEADOS");
    const Engine engine = engineOf(db);
    QSet<QString> noAsciis;
    for (const auto& fila :
         detail::fetchAll(db, QStringLiteral("SELECT Dni FROM Empleados WHERE %1").arg(noAscii(engine)), {}, &columnas,
                          fuente, detail::Reuse::KeepPrepared)
             .rows)
        if (fila.value(0).isValid())
            noAsciis.insert(claveDni(fila.value(0).toString()));
    constexpr int kGrupo = 500;
    static const QString marcas = [] {
        QStringList m;
        for (int i = 0; i < kGrupo; ++i)
            m << QStringLiteral("?");
        return m.join(QLatin1Char(','));
    }();
    const QString sql =
        QStringLiteral("SELECT Dni FROM Empleados WHERE %1 IN (%2)").arg(claveEnElMotor(engine), marcas);
    QList<qsizetype> out;
    QHash<QString, QList<qsizetype>> grupo; // key -> its positions
    QVariantList valores;
    const auto consulta = [&] {
        QList<qsizetype> halladas;
        while (valores.size() < kGrupo)
            valores << valores.constLast(); // the last key again
        for (const auto& fila :
             detail::fetchAll(db, sql, valores, &columnas, fuente, detail::Reuse::KeepPrepared).rows) {
            if (fila.value(0).isValid())
                halladas << grupo.take(claveDni(fila.value(0).toString())); // a key found twice counts once
        }
        out << halladas;
        grupo.clear();
        valores.clear();
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QString k = clave(i);
        if (noAsciis.contains(k)) {
            out << i;
        } else if (esAscii(k)) { // a key of other characters only a number stored with them has: read above
            auto& posiciones = grupo[k];
            if (posiciones.isEmpty())
                valores << k;
            posiciones << i;
            if (valores.size() == kGrupo)
                consulta();
        }
    }
    if (!valores.isEmpty())
        consulta();
    std::sort(out.begin(), out.end());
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

QSet<QString> dnisRegistradosEntre(const QList<QString>& claves, const QString& dsn)
{
    QSet<QString> out;
    for (const qsizetype i : registradasEntre(dataSource(dsn), claves.size(), [&](qsizetype i) { return claves[i]; }))
        out.insert(claves[i]);
    return out;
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
    return agregaEmpleados(
        nuevos.size(), [&](qsizetype i) { return nuevos[i]; }, dsn);
}

int agregaEmpleados(qsizetype n, const std::function<Empleado(qsizetype)>& nuevo, const QString& dsn)
{
    int registrado = -1;
    escrituraExclusiva(
        [&] {
            registrado = -1;
            const QSqlDatabase db = dataSource(dsn);
            // Read under the lock: another clerk may have registered one of them since the caller looked.
            const QList<qsizetype> registradas =
                registradasEntre(db, n, [&](qsizetype i) { return claveDni(nuevo(i).Dni); });
            if (!registradas.isEmpty()) {
                registrado = int(registradas.first());
                return;
            }
            for (qsizetype i = 0; i < n; ++i)
                mapeo().inserta(db, nuevo(i), false);
        },
        dsn);
    return registrado;
}

} // namespace qv::db
