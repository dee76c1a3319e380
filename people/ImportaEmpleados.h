#pragma once
// Reading an employee CSV file and adding its rows to Empleados; no window here.
//
//   qv::people::Vista v = qv::people::leeArchivo(path);   // throws IoError / DatabaseError
//   // v.agregar: rows that will be added; v.omitidas: rows left out, each with its reason
//   v = qv::people::leeArchivo(path, [](qint64 hecho, qint64 total) { return !parar; });   // throws Cancelada
//   int n = qv::people::importa(v);                       // one unit under the write lock, all or none
//
// Two columns, name and document number, separated by ",", ";" or a tab (the one most lines use), optionally
// quoted with "; a first line naming the columns is skipped. UTF-8 (with or without BOM), UTF-16 (a spreadsheet's
// "Unicode text", with or without BOM) or Latin-1. Fields are trimmed and upper-cased as typed names are (a to z only).
// The file is read in blocks, twice (its separator is the one most lines use), never whole in memory; only its own
// document numbers are looked up in the register.

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

namespace qv::people {

struct FilaCsv
{
    int linea = 0; // 1-based line of the file
    QString nombre;
    QString dni;
    QString motivo; // why it is left out, or the warning of a row that is still added
};

// Rows of a preview, their texts kept together in UTF-8: a million of them take tens of megabytes, not hundreds.
class FilasCsv
{
public:
    qsizetype size() const { return m_linea.size(); }
    bool isEmpty() const { return m_linea.isEmpty(); }
    FilaCsv at(qsizetype i) const;
    FilaCsv operator[](qsizetype i) const { return at(i); }
    int linea(qsizetype i) const { return m_linea.at(i); }
    QString dni(qsizetype i) const;
    bool tieneMotivo(qsizetype i) const { return fin(i) > m_inicio.at(i) + m_nombre.at(i) + m_dni.at(i); }
    void append(const FilaCsv& f);
    FilasCsv& operator<<(const FilaCsv& f)
    {
        append(f);
        return *this;
    }

private:
    qint64 fin(qsizetype i) const { return i + 1 < m_inicio.size() ? m_inicio.at(i + 1) : m_texto.size(); }
    QList<int> m_linea;
    QList<qint64> m_inicio;     // where the row's name, number and reason start in m_texto, one after the other
    QList<int> m_nombre, m_dni; // their sizes in bytes
    QByteArray m_texto;
};

struct Vista
{
    FilasCsv agregar;  // motivo holds a warning, or is empty
    FilasCsv omitidas; // motivo says why
    QChar separador;
    QString codificacion; // "UTF-8", "UTF-16" or "Latin-1"
    bool encabezado = false;
};

// The whole check, given the file's bytes and the register's document numbers (as qv::db::claveDni gives them).
Vista preparaImportacion(const QByteArray& contenido, const QSet<QString>& registrados, int anchoNombre = 200,
                         int anchoDni = 50);

// What leeArchivo has read, in bytes of `total` (the file is read twice: total is twice its size); false stops it.
using Avance = std::function<bool(qint64 hecho, qint64 total)>;

// Thrown by leeArchivo when avance answered false.
struct Cancelada
{};

// Reads the file and looks its document numbers up in the register. Throws qv::IoError when the file cannot be
// read, DatabaseError, Cancelada.
Vista leeArchivo(const QString& path, const Avance& avance = {});

// Adds v.agregar as one unit under the same write lock as a settlement's save; when a row fails, or a document
// number was registered meanwhile (by this or another clerk), nothing is added and qv::DatabaseError is thrown.
// Returns the number of rows added.
int importa(const Vista& v);

} // namespace qv::people
