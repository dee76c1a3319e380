#include "database/CopiaSeguridad.h"

#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cstdio>
#include <sqlite3.h>

namespace qv::db::copia {

namespace {

// A sqlite3 connection closed on every path.
struct Conexion
{
    sqlite3* db = nullptr;
    ~Conexion() { sqlite3_close(db); }
    QString error() const { return QString::fromUtf8(db ? sqlite3_errmsg(db) : "sin memoria"); }
};

void abre(Conexion& c, const QString& archivo, int flags)
{
    if (sqlite3_open_v2(QFile::encodeName(archivo).constData(), &c.db, flags, nullptr) != SQLITE_OK)
        throw IoError(QStringLiteral("NO SE PUEDE ABRIR \"%1\": %2").arg(archivo, c.error()));
    sqlite3_busy_timeout(c.db, 5000);
}

} // namespace

const QStringList& tablas()
{
    static const QStringList t = {QStringLiteral("Empresa"), QStringLiteral("Empleados"),
                                  QStringLiteral("liquidaciones"), QStringLiteral("liquidacionesEmp")};
    return t;
}

QString archivoDeLaBase(QSqlDatabase db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA database_list")))
        throw DatabaseError(QStringLiteral("NO SE PUEDE SABER QUÉ ARCHIVO ES LA BASE DE DATOS: ") +
                            q.lastError().text());
    while (q.next())
        if (q.value(1).toString() == QLatin1String("main") && !q.value(2).toString().isEmpty())
            return q.value(2).toString();
    throw DatabaseError(QStringLiteral("LA BASE DE DATOS NO ESTÁ EN UN ARCHIVO"));
}

void copia(const QString& origen, const QString& destino)
{
    const QString temporal = destino + QStringLiteral(".parcial");
    QFile::remove(temporal);
    {
        Conexion de, a;
        abre(de, origen, SQLITE_OPEN_READONLY);
        try {
            abre(a, temporal, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        } catch (const IoError&) {
            throw IoError(QStringLiteral("NO SE PUEDE ESCRIBIR LA COPIA EN \"%1\": %2").arg(destino, a.error()));
        }
        sqlite3_backup* b = sqlite3_backup_init(a.db, "main", de.db, "main");
        if (!b)
            throw IoError(QStringLiteral("NO SE PUEDE COPIAR \"%1\": %2").arg(origen, a.error()));
        int rc;
        // Retry while another connection holds a write lock; each step restarts from a consistent state.
        while ((rc = sqlite3_backup_step(b, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED)
            sqlite3_sleep(50);
        sqlite3_backup_finish(b);
        if (rc != SQLITE_DONE) {
            const QString motivo = a.error();
            sqlite3_close(a.db); // the temporary file is removed only once closed
            a.db = nullptr;
            QFile::remove(temporal);
            throw IoError(QStringLiteral("NO SE PUEDE ESCRIBIR LA COPIA EN \"%1\": %2").arg(destino, motivo));
        }
    }
    // rename() replaces the target at once; QFile::rename would refuse an existing one.
    if (std::rename(QFile::encodeName(temporal).constData(), QFile::encodeName(destino).constData()) != 0) {
        QFile::remove(temporal);
        throw IoError(QStringLiteral("NO SE PUEDE ESCRIBIR LA COPIA EN \"%1\"").arg(destino));
    }
}

void verifica(const QString& archivo)
{
    const QString noEs = QStringLiteral("EL ARCHIVO \"%1\" NO ES UNA BASE DE DATOS DE QUELVORA: %2");
    if (!QFileInfo(archivo).isFile())
        throw Error(noEs.arg(archivo, QStringLiteral("NO EXISTE")));
    Conexion c;
    try {
        abre(c, archivo, SQLITE_OPEN_READONLY);
    } catch (const IoError& e) {
        throw Error(noEs.arg(archivo, c.error()));
    }
    QStringList faltan = tablas();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(c.db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &st, nullptr) != SQLITE_OK)
        throw Error(noEs.arg(archivo, c.error()));
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const QString nombre = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        faltan.removeIf([&](const QString& t) { return t.compare(nombre, Qt::CaseInsensitive) == 0; });
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        throw Error(noEs.arg(archivo, c.error()));
    if (!faltan.isEmpty())
        throw Error(noEs.arg(archivo, QStringLiteral("LE FALTA LA TABLA ") + faltan.join(QStringLiteral(", "))));
    if (sqlite3_prepare_v2(c.db, "PRAGMA integrity_check", -1, &st, nullptr) != SQLITE_OK)
        throw Error(noEs.arg(archivo, c.error()));
    QStringList problemas;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        problemas << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        throw Error(noEs.arg(archivo, c.error()));
    if (problemas != QStringList{QStringLiteral("ok")})
        throw Error(noEs.arg(archivo, QStringLiteral("ESTÁ DAÑADO (") + problemas.value(0) + QStringLiteral(")")));
}

QString nombreSugerido(const QDate& dia)
{
    return QStringLiteral("quelvora-%1.db").arg(dia.toString(QStringLiteral("yyyy-MM-dd")));
}

QString copiaDiaria(const QString& base, const QString& carpeta, const QDate& hoy, int conservar)
{
    if (!QDir().mkpath(carpeta))
        throw IoError(QStringLiteral("NO SE PUEDE CREAR LA CARPETA \"%1\"").arg(carpeta));
    const QString destino = QDir(carpeta).filePath(nombreSugerido(hoy));
    copia(base, destino);
    // Names sort by date; only files named like a daily copy are ever deleted.
    static const QRegularExpression diaria(QStringLiteral("^quelvora-\\d{4}-\\d{2}-\\d{2}\\.db$"));
    QStringList copias;
    for (const QString& f : QDir(carpeta).entryList(QDir::Files, QDir::Name))
        if (diaria.match(f).hasMatch())
            copias << f;
    while (copias.size() > conservar)
        QFile::remove(QDir(carpeta).filePath(copias.takeFirst()));
    return destino;
}

} // namespace qv::db::copia
