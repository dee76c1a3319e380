/*
 * Copies, checks and sets aside SQLite database files through the sqlite3 C library, apart from
 * the program's ODBC connection. The daily copy and the one made before a schema update both go
 * through copia(), which fills a temporary file and renames it over the target only when complete.
 * verifica() judges a file offered for restore: it replays the migration scripts in memory, takes
 * the schema after each one and compares the file's schema with them. Failures leave as exceptions
 * with a message in Spanish. Between calls only constants built at first use are kept.
 */
#include "database/CopiaSeguridad.h"

#include "database/ErrorCause.h"
#include "database/Schema.h"
#include "platform/Errors.h"
#include "platform/Log.h"
#include "platform/Ubicaciones.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cstdio>
#include <odbcinst.h>
#include <sqlite3.h>

namespace qv::db::copia {

namespace {

// A sqlite3 connection closed on every path.
struct Conexion
{
    // Null until abre() fills it, and again once copia() has closed it early: sqlite3_close() does
    // nothing on null, so the destructor may run in either case.
    sqlite3* db = nullptr;
    ~Conexion() { sqlite3_close(db); }
    // SQLite keeps only the message of the latest call on the connection, so it has to be read
    // before the next call or the close. The handle is null when there was no memory for it.
    QString error() const { return QString::fromUtf8(db ? sqlite3_errmsg(db) : "sin memoria"); }
};

// A failed open usually still leaves a handle in c. That lets a caller's catch read the reason
// from c.error(), and the destructor releases it.
void abre(Conexion& c, const QString& archivo, int flags)
{
    if (sqlite3_open_v2(QFile::encodeName(archivo).constData(), &c.db, flags, nullptr) != SQLITE_OK)
        throw IoError(QStringLiteral("NO SE PUEDE ABRIR \"%1\": %2").arg(archivo, c.error()));
    sqlite3_busy_timeout(c.db, 5000);
}

// The text belongs to the statement and lasts only until its next step, so it is copied here. An
// SQL NULL, as sqlite_master holds for the statement of an automatic index, becomes a null
// QString.
QString texto(sqlite3_stmt* st, int columna)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, columna)));
}

// What a schema is made of, as "table empresa" -> its statement in a normal form (letter case, spaces).
using Huella = QMap<QString, QString>;

// Lets two statements that differ only in layout compare equal: "CREATE TABLE T ( id INTEGER,  n
// TEXT )" becomes "create table t(id integer,n text)". Both sides of a comparison must have passed
// through here, and columnasDe() relies on the form too.
QString normal(QString sql)
{
    sql = sql.toLower().simplified();
    static const QRegularExpression junto(QStringLiteral("\\s*([(),;])\\s*"));
    return sql.replace(junto, QStringLiteral("\\1"));
}

Huella huellaDe(sqlite3* db)
{
    Huella h;
    sqlite3_stmt* st = nullptr;
    // SQLite reads nothing of a file when it opens it, so one that is no database at all is first
    // found out here, at the first statement prepared.
    if (sqlite3_prepare_v2(db, "SELECT type, name, sql FROM sqlite_master", -1, &st, nullptr) != SQLITE_OK)
        throw Error(QString::fromUtf8(sqlite3_errmsg(db)));
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const QString nombre = texto(st, 1).toLower();
        if (nombre.startsWith(QLatin1String("sqlite_stat")))
            continue; // statistics an ANALYZE may leave; no part of the schema
        h.insert(texto(st, 0) + QLatin1Char(' ') + nombre, normal(texto(st, 2)));
    }
    // Finalizing a statement whose step failed reports that same error again, so the message read
    // below is still the one of the step.
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        throw Error(QString::fromUtf8(sqlite3_errmsg(db)));
    return h;
}

// The schema of each known version, made from its scripts in memory.
const QList<Huella>& huellasConocidas()
{
    // Built at the first call and kept. If a script fails, the exception leaves the list unbuilt
    // and the next call tries again. Position v - 1 holds version v.
    static const QList<Huella> huellas = [] {
        QList<Huella> out;
        Conexion c;
        abre(c, QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        // The scripts build on each other, so all run on the same connection and the schema is
        // taken after each: the first entry is the result of script 1, the second that of scripts
        // 1 and 2.
        for (int v = 1; v <= kVersionEsquema; ++v) {
            char* error = nullptr;
            const QByteArray script = migracionSql(Engine::SQLite, v).toUtf8();
            if (sqlite3_exec(c.db, script.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
                // sqlite3_exec() allocates this message and leaves it to the caller: it is copied
                // first, then freed, before the throw.
                const QString motivo = QString::fromUtf8(error ? error : "");
                sqlite3_free(error);
                throw Error(QStringLiteral("EL PASO %1 DEL ESQUEMA NO SE PUEDE APLICAR: %2").arg(v).arg(motivo));
            }
            out << huellaDe(c.db);
        }
        return out;
    }();
    return huellas;
}

// The guards a database may lack when its rows broke them at its preparation.
QStringList guardasOpcionales()
{
    QStringList out;
    // Written like the keys of a Huella, type and lower-case name, so that diferencias() can look
    // them up as they are.
    for (const QString& indice : guardasDelEsquema(Engine::SQLite))
        out << QStringLiteral("index ") + indice.toLower();
    return out;
}

// Turns a Huella key into words for a message: "table empresa" gives "LA TABLA empresa". Only the
// first space separates, so a name with spaces stays whole; a type not listed here comes back as
// its key.
QString queEs(const QString& clave)
{
    const QString tipo = clave.section(QLatin1Char(' '), 0, 0);
    const QString nombre = clave.section(QLatin1Char(' '), 1);
    if (tipo == QLatin1String("table"))
        return QStringLiteral("LA TABLA ") + nombre;
    if (tipo == QLatin1String("index"))
        return QStringLiteral("EL ÍNDICE ") + nombre;
    if (tipo == QLatin1String("trigger"))
        return QStringLiteral("EL DISPARADOR ") + nombre;
    if (tipo == QLatin1String("view"))
        return QStringLiteral("LA VISTA ") + nombre;
    return clave;
}

// The columns of a table's normal statement, "name type" each.
QStringList columnasDe(const QString& sql)
{
    const int desde = sql.indexOf(QLatin1Char('('));
    const int hasta = sql.lastIndexOf(QLatin1Char(')'));
    QStringList out;
    // An empty statement, or one without a parenthesised list, has no columns to tell apart.
    if (desde < 0 || hasta <= desde)
        return out;
    // Depth of parentheses inside the list; only a comma at depth 0 ends a column. "a integer,b
    // decimal(10,2)" gives "a integer" and "b decimal(10,2)", since the comma after 10 is met at
    // depth 1. Table constraints come out as entries of their own, like columns.
    int nivel = 0;
    QString actual;
    for (const QChar ch : sql.mid(desde + 1, hasta - desde - 1)) {
        if (ch == QLatin1Char('('))
            ++nivel;
        else if (ch == QLatin1Char(')'))
            --nivel;
        if (ch == QLatin1Char(',') && nivel == 0) {
            out << actual;
            actual.clear();
        } else {
            actual += ch;
        }
    }
    out << actual;
    return out;
}

// What tells the file's schema from a known one, in words; empty when it is that one.
QStringList diferencias(const Huella& archivo, const Huella& conocida)
{
    static const QStringList opcionales = guardasOpcionales();
    QStringList out;
    for (auto it = conocida.cbegin(); it != conocida.cend(); ++it) {
        if (!archivo.contains(it.key())) {
            // An optional guard may be absent, but one that is present is compared below like any
            // other index.
            if (!opcionales.contains(it.key()))
                out << QStringLiteral("FALTA ") + queEs(it.key());
            continue;
        }
        const QString suyo = archivo.value(it.key());
        if (suyo == it.value())
            continue;
        // Only tables are taken apart by column; for the other types the whole statement is equal
        // or it is not.
        if (!it.key().startsWith(QLatin1String("table "))) {
            out << queEs(it.key()) + QStringLiteral(" ES DISTINTO");
            continue;
        }
        const QStringList esperadas = columnasDe(it.value());
        const QStringList tiene = columnasDe(suyo);
        // Columns are compared by their whole text, so a changed one shows twice: with "importe
        // real" in the file and "importe text" expected, the first is reported as extra or
        // different and the second as missing. The detail stays empty when the columns are the
        // same but in another order, or when the difference lies outside the parentheses.
        QStringList detalle;
        for (const QString& c : tiene)
            if (!esperadas.contains(c))
                detalle << QStringLiteral("COLUMNA \"%1\" DE MÁS O DISTINTA").arg(c);
        for (const QString& c : esperadas)
            if (!tiene.contains(c))
                detalle << QStringLiteral("LE FALTA LA COLUMNA \"%1\"").arg(c);
        out << queEs(it.key()) + QStringLiteral(" ES DISTINTA") +
                   (detalle.isEmpty() ? QString()
                                      : QStringLiteral(" (") + detalle.join(QStringLiteral(", ")) + QLatin1Char(')'));
    }
    // The pass above sees only what the known schema has; this one finds what the file adds to it,
    // such as a trigger or a view.
    for (auto it = archivo.cbegin(); it != archivo.cend(); ++it)
        if (!conocida.contains(it.key()))
            out << QStringLiteral("SOBRA ") + queEs(it.key());
    return out;
}

constexpr QFileDevice::Permissions kSoloDelUsuario = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

void hazPrivada(const QString& base)
{
    // The journal and WAL files hold pages of the same database, so leaving them readable would
    // expose its rows as much as the main file does. Those that do not exist are skipped.
    for (const char* sufijo : {"", "-journal", "-wal", "-shm"}) {
        const QString archivo = base + QLatin1String(sufijo);
        if (QFileInfo(archivo).isFile())
            QFile::setPermissions(archivo, kSoloDelUsuario);
    }
}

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
        throw DatabaseError(
            QStringLiteral("NO SE PUEDE SABER QUÉ ARCHIVO ES LA BASE DE DATOS: ") + q.lastError().text(), causeOf(q));
    // Each row is number, name and file. Attached databases are passed over by name, and a main
    // database held in memory has an empty file, which leads to the throw below.
    while (q.next())
        if (q.value(1).toString() == QLatin1String("main") && !q.value(2).toString().isEmpty())
            return q.value(2).toString();
    throw DatabaseError(QStringLiteral("LA BASE DE DATOS NO ESTÁ EN UN ARCHIVO"));
}

void copia(const QString& origen, const QString& destino, const Opciones& opciones)
{
    // Beside destino, hence normally on the same file system, which rename() needs to replace a
    // file in one step. The block below closes both connections before that rename.
    const QString temporal = destino + QStringLiteral(".parcial");
    // What an interrupted copy left under this name would otherwise be opened as the target
    // instead of a new file.
    QFile::remove(temporal);
    {
        Conexion de, a;
        // Without the create flag a missing origen is an error; with it SQLite would make an empty
        // database and that would be copied.
        abre(de, origen, SQLITE_OPEN_READONLY);
        // The lock of another connection is waited for below, against the deadline.
        sqlite3_busy_timeout(de.db, 0);
        try {
            abre(a, temporal, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        } catch (const IoError&) {
            // Reworded because the message from abre() names the temporary file, which the user
            // never chose.
            throw IoError(QStringLiteral("NO SE PUEDE ESCRIBIR LA COPIA EN \"%1\": %2").arg(destino, a.error()));
        }
        // Private before the first page is written, whatever the caller's umask; no journal beside it, since a
        // failed copy is thrown away whole.
        QFile::setPermissions(temporal, kSoloDelUsuario);
        sqlite3_exec(a.db, "PRAGMA journal_mode=OFF", nullptr, nullptr, nullptr);
        // Call it only after sqlite3_backup_finish(), since a connection with an unfinished backup
        // does not close, and after reading a.error(), which has no handle to ask afterwards.
        // Setting a.db to null keeps the destructor from closing it a second time.
        const auto descarta = [&] {
            sqlite3_close(a.db); // the temporary file is removed only once closed
            a.db = nullptr;
            QFile::remove(temporal);
            QFile::remove(temporal + QStringLiteral("-journal"));
        };
        // Errors of a backup, from its start to its finish, are recorded on the target connection,
        // which is why the messages come from a and not from de.
        sqlite3_backup* b = sqlite3_backup_init(a.db, "main", de.db, "main");
        if (!b) {
            const QString motivo = a.error();
            descarta();
            throw IoError(QStringLiteral("NO SE PUEDE COPIAR \"%1\": %2").arg(origen, motivo));
        }
        int rc;
        bool cancelada = false;
        QElapsedTimer ocupada;
        // In steps, so that progress shows and a stop is heard; a write of another connection between steps makes
        // the copy start over from a consistent state.
        while ((rc = sqlite3_backup_step(b, 256)) == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            // The clock measures one unbroken run of refusals, and a step that gets through resets
            // it. With esperaMs at 5000, the first refusal starts the clock and retries at once,
            // later ones sleep 50 ms each, and the first refusal at 5000 ms or beyond ends the
            // loop with rc still busy or locked.
            if (rc == SQLITE_OK) {
                ocupada.invalidate();
            } else if (!ocupada.isValid()) {
                ocupada.start();
            } else if (ocupada.elapsed() >= opciones.esperaMs) {
                break;
            } else {
                sqlite3_sleep(50);
            }
            // Also called while waiting for a lock, so a stop is heard then too. If the very first
            // step is refused the total is still 0, so a report must not divide by it. The last
            // step ends the loop unreported: 600 pages give 256 and 512 of 600, then nothing.
            if (opciones.avance) {
                const int total = sqlite3_backup_pagecount(b);
                if (!opciones.avance(total - sqlite3_backup_remaining(b), total)) {
                    cancelada = true;
                    break;
                }
            }
        }
        // Needed on every way out of the loop, before descarta() can close the target. rc keeps
        // the result of the last step, which decides what follows.
        sqlite3_backup_finish(b);
        if (cancelada) {
            descarta();
            throw Cancelada();
        }
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            descarta();
            qCWarning(lcDatabase, "copy given up: another connection held the database for %d ms", opciones.esperaMs);
            throw DatabaseError(
                QStringLiteral("LA BASE DE DATOS ESTÁ OCUPADA POR OTRO PUESTO. NO SE HIZO LA COPIA: "
                               "INTENTE DE NUEVO EN UNOS SEGUNDOS"),
                DatabaseError::Cause::LockTimeout,
                QStringLiteral("SQLITE_BUSY: %1 ms sin poder leer \"%2\"").arg(opciones.esperaMs).arg(origen));
        }
        if (rc != SQLITE_DONE) {
            // Taken before descarta() closes the connection that holds it.
            const QString motivo = a.error();
            descarta();
            throw IoError(QStringLiteral("NO SE PUEDE ESCRIBIR LA COPIA EN \"%1\": %2").arg(destino, motivo));
        }
    }
    // rename() replaces the target at once; QFile::rename would refuse an existing one.
    if (std::rename(QFile::encodeName(temporal).constData(), QFile::encodeName(destino).constData()) != 0) {
        QFile::remove(temporal);
        throw IoError(QStringLiteral("NO SE PUEDE ESCRIBIR LA COPIA EN \"%1\"").arg(destino));
    }
}

int esperaDelOrigen(const QString& dsn)
{
    char valor[32] = {};
    // Looks in the user's data sources as well as the system's.
    SQLSetConfigMode(ODBC_BOTH_DSN);
    SQLGetPrivateProfileString(dsn.toUtf8().constData(), "Timeout", "", valor, sizeof valor, "odbc.ini");
    bool ok = false;
    const int ms = QByteArray(valor).trimmed().toInt(&ok);
    // A missing entry, text that is no number and a negative one all give 5000, while an explicit
    // 0 is kept as 0.
    return ok && ms >= 0 ? ms : 5000;
}

QStringList limpiaParciales(const QStringList& carpetas)
{
    QStringList quitados;
    // At 10:30:00 a file last written at 10:28:50 is removed and one written at 10:29:30 stays, as
    // its copy may still be running.
    const QDateTime antes = QDateTime::currentDateTime().addSecs(-60);
    for (const QString& carpeta : carpetas)
        for (const QFileInfo& f : QDir(carpeta).entryInfoList(
                 {QStringLiteral("*.parcial"), QStringLiteral("*.parcial-journal")}, QDir::Files | QDir::Hidden))
            if (f.lastModified() < antes && QFile::remove(f.filePath()))
                quitados << f.fileName();
    if (!quitados.isEmpty())
        qCInfo(lcDatabase).noquote() << "partial copies left by an interrupted copy removed:"
                                     << quitados.join(QStringLiteral(", "));
    return quitados;
}

// The checks go from cheap to costly: existence, schema, version, and only then the reading of all
// pages. A returned version is 1 or more.
int verifica(const QString& archivo)
{
    // Both places are filled in a single arg() call, so a "%2" within the path is not taken for
    // the place of the reason.
    const QString noEs = QStringLiteral("EL ARCHIVO \"%1\" NO ES UNA BASE DE DATOS DE QUELVORA: %2");
    if (!QFileInfo(archivo).isFile())
        throw Error(noEs.arg(archivo, QStringLiteral("NO EXISTE")));
    Conexion c;
    try {
        abre(c, archivo, SQLITE_OPEN_READONLY);
    } catch (const IoError& e) {
        // The bare SQLite reason, as the message of e already names the file and would repeat it.
        throw Error(noEs.arg(archivo, c.error()));
    }
    Huella huella;
    // SQLite gives 0 for a database whose user_version was never set, which here means that no
    // version is declared.
    int declarada = 0;
    try {
        huella = huellaDe(c.db);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(c.db, "PRAGMA user_version", -1, &st, nullptr) != SQLITE_OK)
            throw Error(c.error());
        if (sqlite3_step(st) == SQLITE_ROW)
            declarada = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    } catch (const Error& e) {
        throw Error(noEs.arg(archivo, e.message()));
    }
    QStringList faltan;
    for (const QString& t : tablas())
        if (!huella.contains(QStringLiteral("table ") + t.toLower()))
            faltan << t;
    if (!faltan.isEmpty())
        throw Error(noEs.arg(archivo, QStringLiteral("LE FALTA LA TABLA ") + faltan.join(QStringLiteral(", "))));
    // Must come before the search below: a declared version beyond the last known one would match
    // no turn of the loop and end in a message with no differences to show.
    if (declarada > kVersionEsquema)
        throw Error(noEs.arg(archivo, QStringLiteral("ES DE UNA VERSIÓN MÁS NUEVA DE QUELVORA (ESQUEMA %1; ESTE "
                                                     "PROGRAMA CONOCE HASTA EL %2)")
                                          .arg(declarada)
                                          .arg(kVersionEsquema)));
    // Its schema must be exactly that of a version this program knows: the one it declares, or for a copy made
    // before versions were recorded, any of them. Nothing more (a trigger, a view, a column) comes in with it.
    const QList<Huella>& conocidas = huellasConocidas();
    int version = 0;
    QStringList masCercana;
    // A declared version is compared with that one alone. Without one, versions are tried upwards
    // and the first that matches is the answer.
    for (int v = 1; v <= kVersionEsquema && !version; ++v) {
        if (declarada > 0 && v != declarada)
            continue;
        const QStringList d = diferencias(huella, conocidas[v - 1]);
        if (d.isEmpty())
            version = v;
        else if (masCercana.isEmpty() || d.size() <= masCercana.size())
            masCercana = d;
    }
    if (!version)
        throw Error(noEs.arg(archivo, QStringLiteral("SU ESQUEMA NO ES EL DE NINGUNA VERSIÓN DE QUELVORA (") +
                                          masCercana.join(QStringLiteral(", ")) + QLatin1Char(')')));
    // Every page of every table and index read and its structure checked, without the full check's matching of each
    // index entry to its row, which takes most of its time on a large file (a restored copy is judged on its pages).
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(c.db, "PRAGMA quick_check", -1, &st, nullptr) != SQLITE_OK)
        throw Error(noEs.arg(archivo, c.error()));
    QStringList problemas;
    int rc;
    // A sound file gives the single row "ok"; otherwise each row describes a problem.
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        problemas << texto(st, 0);
    // Saved before the statement goes. Below, the low byte of rc is the primary code: an extended
    // code such as 779 (3 * 256 + 11) still counts as SQLITE_CORRUPT, which is 11.
    const QString fallo = c.error();
    sqlite3_finalize(st);
    // A page too damaged to be walked stops the check itself: the file is damaged all the same.
    if ((rc & 0xFF) == SQLITE_CORRUPT)
        problemas = QStringList{fallo};
    else if (rc != SQLITE_DONE)
        throw Error(noEs.arg(archivo, fallo));
    // Anything but exactly one "ok" is refused, an empty result included; value(0) then gives an
    // empty text where an index would fail.
    if (problemas != QStringList{QStringLiteral("ok")})
        throw Error(noEs.arg(archivo, QStringLiteral("ESTÁ DAÑADO (") + problemas.value(0) + QStringLiteral(")")));
    return version;
}

QString copiaAntesDeActualizar(const QString& base, const QString& carpeta, int version)
{
    if (!QDir().mkpath(carpeta))
        throw IoError(QStringLiteral("NO SE PUEDE CREAR LA CARPETA \"%1\"").arg(carpeta));
    // The time in the name keeps updates on the same day apart, and as the name does not fit the
    // daily pattern, copiaDiaria() never deletes these copies.
    const QString destino =
        QDir(carpeta).filePath(QStringLiteral("antes-de-actualizar-esquema-%1-%2.db")
                                   .arg(version)
                                   .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"))));
    copia(base, destino);
    qCInfo(lcDatabase).noquote() << "copy before the schema update:" << QFileInfo(destino).fileName();
    return destino;
}

std::function<void(int version)> copiaAntesDeActualizarEn(const QSqlDatabase& db)
{
    // The function holds its own handle on the connection and queries it when called, so it has to
    // run on the connection's thread. A copy that fails throws through to the caller.
    return [db](int version) {
        if (engineOf(db) == Engine::SQLite)
            copiaAntesDeActualizar(archivoDeLaBase(db), carpetaCopias(), version);
    };
}

bool leeEmpresaDeArchivo(const QString& archivo, Empresa* empresa)
{
    const QString noEs = QStringLiteral("EL ARCHIVO \"%1\" NO ES UNA BASE DE DATOS DE QUELVORA: %2");
    Conexion c;
    try {
        abre(c, archivo, SQLITE_OPEN_READONLY);
    } catch (const IoError&) {
        throw Error(noEs.arg(archivo, c.error()));
    }
    sqlite3_stmt* st = nullptr;
    // A file that is no database, or has no such table or columns, already fails here. With
    // several rows, the one with the lowest id counts.
    if (sqlite3_prepare_v2(c.db, "SELECT convenio, RazonSocial FROM Empresa ORDER BY id LIMIT 1", -1, &st, nullptr) !=
        SQLITE_OK)
        throw Error(noEs.arg(archivo, c.error()));
    const int rc = sqlite3_step(st);
    // Without a row *empresa is left untouched, so the caller must look at the result before using
    // it.
    if (rc == SQLITE_ROW) {
        empresa->convenio = texto(st, 0);
        empresa->RazonSocial = texto(st, 1);
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw Error(noEs.arg(archivo, c.error()));
    return rc == SQLITE_ROW;
}

QString nombreApartado(const QDateTime& cuando)
{
    return QStringLiteral("quelvora-apartada-%1.db").arg(cuando.toString(QStringLiteral("yyyy-MM-dd-HHmmss")));
}

QString apartaBase(const QString& archivo, const QDateTime& cuando)
{
    const QString destino = QFileInfo(archivo).dir().filePath(nombreApartado(cuando));
    // rename() would silently replace an existing file, so a database already set aside within the
    // same second makes this fail instead.
    if (QFile::exists(destino) ||
        std::rename(QFile::encodeName(archivo).constData(), QFile::encodeName(destino).constData()) != 0)
        throw IoError(QStringLiteral("NO SE PUEDE APARTAR LA BASE DE DATOS \"%1\"").arg(archivo));
    // A journal left beside it belongs to it: it goes along, or SQLite would apply it to the new database.
    for (const char* resto : {"-journal", "-wal", "-shm"}) {
        // SQLite finds these files by the full database name plus the suffix, so the suffix is
        // added after the new ".db" name.
        const QString de = archivo + QLatin1String(resto);
        if (QFile::exists(de))
            std::rename(QFile::encodeName(de).constData(),
                        QFile::encodeName(destino + QLatin1String(resto)).constData());
    }
    qCInfo(lcDatabase).noquote() << "database set aside:" << QFileInfo(destino).fileName();
    return destino;
}

// With year, month and day in this order, sorting by name is sorting by date, which copiaDiaria()
// relies on.
QString nombreSugerido(const QDate& dia)
{
    return QStringLiteral("quelvora-%1.db").arg(dia.toString(QStringLiteral("yyyy-MM-dd")));
}

bool hayCopiaDelDia(const QString& carpeta, const QDate& dia)
{
    return QFileInfo(QDir(carpeta).filePath(nombreSugerido(dia))).isFile();
}

QString copiaDiaria(const QString& base, const QString& carpeta, const QDate& hoy, int conservar,
                    const Opciones& opciones)
{
    if (!QDir().mkpath(carpeta))
        throw IoError(QStringLiteral("NO SE PUEDE CREAR LA CARPETA \"%1\"").arg(carpeta));
    const QString destino = QDir(carpeta).filePath(nombreSugerido(hoy));
    // Comes before any deletion: if the copy fails or is cancelled, the exception leaves with all
    // the older copies still in place.
    copia(base, destino, opciones);
    qCInfo(lcDatabase).noquote() << "daily copy written:" << QFileInfo(destino).fileName();
    // Only files named like a daily copy are ever deleted, oldest first; one dated after today (a clock that was
    // wrong) would otherwise outlive, and push out, today's.
    static const QRegularExpression diaria(QStringLiteral("^quelvora-(\\d{4}-\\d{2}-\\d{2})\\.db$"));
    QStringList copias;
    for (const QString& f : QDir(carpeta).entryList(QDir::Files, QDir::Name)) {
        const QRegularExpressionMatch m = diaria.match(f);
        // The pattern alone admits impossible dates: "quelvora-2024-02-31.db" matches but gives no
        // valid date, so it is neither counted nor deleted.
        const QDate dia = QDate::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd"));
        if (m.hasMatch() && dia.isValid() && dia <= hoy)
            copias << f;
    }
    // Sorted by name, the oldest come first and today's is last: with 12 copies and conservar at
    // 10, the first two go. conservar must be at least 1 for today's copy to stay.
    while (copias.size() > conservar)
        QFile::remove(QDir(carpeta).filePath(copias.takeFirst()));
    return destino;
}

} // namespace qv::db::copia
