#pragma once
// Backups of the embedded SQLite database, made with SQLite's online backup so that the copy is consistent while
// the program (or another connection) has the database open; no window here.
//
//   QString base = qv::db::copia::archivoDeLaBase(qv::db::dataSource());   // the file behind the data source
//   qv::db::copia::copia(base, "/media/usb/quelvora-2024-05-31.db");       // throws qv::IoError
//   qv::db::copia::verifica(elegido);                                      // throws qv::Error: not ours
//   qv::db::copia::copia(elegido, base);                                   // restore (connection closed first)
//   qv::db::copia::copiaDiaria(base, carpeta, QDate::currentDate());       // one a day, the last ten kept

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace qv::db::copia {

// The four tables every Quelvora database holds.
const QStringList& tablas();

// The main database file of an open SQLite connection (PRAGMA database_list). Throws DatabaseError.
QString archivoDeLaBase(QSqlDatabase db);

// Copies the database in origen page by page into destino. The copy is written next to destino and renamed over it
// at the end, so a failed copy never leaves a half-written destino. Throws IoError.
void copia(const QString& origen, const QString& destino);

// Throws qv::Error when the file is not a SQLite database, lacks one of the four tables or fails the integrity check.
void verifica(const QString& archivo);

// "quelvora-2024-05-31.db"
QString nombreSugerido(const QDate& dia);

// Writes today's copy into carpeta (replacing an earlier one of the same day) and deletes the oldest daily copies
// beyond `conservar`. Returns the copy's path.
QString copiaDiaria(const QString& base, const QString& carpeta, const QDate& hoy, int conservar = 10);

} // namespace qv::db::copia
