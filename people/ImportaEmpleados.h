#pragma once
// Reading an employee CSV file and adding its rows to Empleados; no window here.
//
//   qv::people::Vista v = qv::people::leeArchivo(path);   // throws IoError / DatabaseError
//   // v.agregar: rows that will be added; v.omitidas: rows left out, each with its reason
//   int n = qv::people::importa(v);                       // one unit under the write lock, all or none
//
// Two columns, name and document number, separated by ",", ";" or a tab (the one most lines use), optionally
// quoted with "; a first line naming the columns is skipped. UTF-8 (with or without BOM), UTF-16 (a spreadsheet's
// "Unicode text", with or without BOM) or Latin-1. Fields are trimmed and upper-cased as typed names are (a to z only).

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

namespace qv::people {

struct FilaCsv
{
    int linea = 0; // 1-based line of the file
    QString nombre;
    QString dni;
    QString motivo; // why it is left out, or the warning of a row that is still added
};

struct Vista
{
    QList<FilaCsv> agregar;  // motivo holds a warning, or is empty
    QList<FilaCsv> omitidas; // motivo says why
    QChar separador;
    QString codificacion; // "UTF-8", "UTF-16" or "Latin-1"
    bool encabezado = false;
};

// The whole check, given the file's bytes and the register's document numbers (as qv::db::claveDni gives them).
Vista preparaImportacion(const QByteArray& contenido, const QSet<QString>& registrados, int anchoNombre = 200,
                         int anchoDni = 50);

// Reads the file and the register. Throws qv::IoError when the file cannot be read.
Vista leeArchivo(const QString& path);

// Adds v.agregar as one unit under the same write lock as a settlement's save; when a row fails, or a document
// number was registered meanwhile (by this or another clerk), nothing is added and qv::DatabaseError is thrown.
// Returns the number of rows added.
int importa(const Vista& v);

} // namespace qv::people
