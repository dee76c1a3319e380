#pragma once
// Backups of the embedded SQLite database, made with SQLite's online backup so that the copy is consistent while
// the program (or another connection) has the database open; no window here.
//
//   QString base = qv::db::copia::archivoDeLaBase(qv::db::dataSource());   // the file behind the data source
//   qv::db::copia::copia(base, "/media/usb/quelvora-2024-05-31.db");       // throws qv::IoError
//   int version = qv::db::copia::verifica(elegido);                        // throws qv::Error: not ours
//   qv::db::copia::copia(elegido, base);                                   // restore (connection closed first)
//   qv::db::copia::copiaDiaria(base, carpeta, QDate::currentDate());       // one a day, the last ten kept

#include "database/Registros.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include "platform/Errors.h"

#include <functional>

namespace qv::db::copia {

// Makes the database file and its journal or WAL files the user's alone (0600); a database made before the
// programs kept their files private. Fails silently on a file of another account.
void hazPrivada(const QString& base);

// The four tables every Quelvora database holds.
const QStringList& tablas();

// The main database file of an open SQLite connection (PRAGMA database_list). Throws DatabaseError.
QString archivoDeLaBase(QSqlDatabase db);

// How a copy goes: how long it waits for another connection's write lock before it gives up, and a report of its
// pages (done, of all) after each step, whose false answer stops it.
struct Opciones
{
    int esperaMs = 5000;
    std::function<bool(int hechas, int total)> avance;
};

// A copy stopped through Opciones::avance; nothing of it is left.
class Cancelada : public Error
{
public:
    Cancelada()
        : Error(QStringLiteral("COPIA CANCELADA"))
    {}
};

// Copies the database in origen page by page into destino. The copy is written next to destino ("<destino>.parcial",
// private from creation, no journal) and renamed over it at the end, so a failed copy never leaves a half-written
// destino nor a partial file. Throws IoError; DatabaseError (LockTimeout) when another connection holds the
// database longer than opciones.esperaMs; Cancelada.
void copia(const QString& origen, const QString& destino, const Opciones& opciones = {});

// The lock time-out of the data source ("Timeout", in milliseconds; 5000 when it names none).
int esperaDelOrigen(const QString& dsn = QStringLiteral("quelvora"));

// Removes the partial files a copy or a restore killed half-way left in each folder, those not written to for a
// minute (a copy running elsewhere writes to its own all the time). Returns their names.
QStringList limpiaParciales(const QStringList& carpetas);

// The schema version of a copy offered for restore. Throws qv::Error naming what is wrong when the file is not a
// SQLite database, its schema is not exactly that of a version this program knows (tables, columns, types, indexes;
// no trigger or view of its own), it is newer than the program, or its pages fail SQLite's quick check.
int verifica(const QString& archivo);

// Before a database is brought to a newer schema: a copy of it in carpeta, "antes-de-actualizar-esquema-<version it
// has>-<date and time>.db". Returns its path. Throws IoError.
QString copiaAntesDeActualizar(const QString& base, const QString& carpeta, int version);

// "quelvora-2024-05-31.db"
QString nombreSugerido(const QDate& dia);

// Writes today's copy into carpeta (replacing an earlier one of the same day) and deletes the oldest daily copies
// beyond `conservar`, by their date; copies named after a later day than hoy (a clock set wrong) are never counted
// nor deleted. Returns the copy's path.
QString copiaDiaria(const QString& base, const QString& carpeta, const QDate& hoy, int conservar = 10,
                    const Opciones& opciones = {});

// True when carpeta already holds the daily copy of dia.
bool hayCopiaDelDia(const QString& carpeta, const QDate& dia);

// What to do before the database behind db is brought to a newer schema: on SQLite, copiaAntesDeActualizar into the
// data folder's copies (qv::carpetaCopias()); nothing on a server, whose copies are the server's own.
std::function<void(int version)> copiaAntesDeActualizarEn(const QSqlDatabase& db);

// The employer's row of an embedded database file, read without opening it as the data source: false when the
// table has no row. Throws qv::Error when the file is not a Quelvora database.
bool leeEmpresaDeArchivo(const QString& archivo, Empresa* empresa);

// Sets a database file aside in its folder, with its journal or WAL files, as nombreApartado(cuando). Returns the
// new path. Throws IoError.
QString nombreApartado(const QDateTime& cuando); // "quelvora-apartada-2024-05-31-142501.db"
QString apartaBase(const QString& archivo, const QDateTime& cuando);

} // namespace qv::db::copia
