#pragma once
// The import of a registry file (".reg", REGEDIT4 or version 5.00, UTF-16 or 8-bit) outside Windows: what the
// shell's "open" of such a file does here.
//
//   qv::importRegFile("01.reg");
//
// Keys under HKEY_CURRENT_USER\Software\ODBC\ODBC.INI\<name> become the unixODBC user data source <name>
// (~/.odbc.ini, written through odbcinst); the "ODBC Data Sources" key names each source's driver, used when the
// source's own key gives none. Every other HKEY_CURRENT_USER key goes to the registry store (qv::Registry).
// "[-KEY]" removes a data source; keys of other branches are skipped. A source is imported only when its "Driver"
// is a driver unixODBC lists as installed (odbcinst.ini), by name or by the library path registered there, and
// every key fits odbc.ini; any other source is left as it was and logged, and its reason returned. The user data
// source file is written once per import. Throws qv::IoError when the file cannot be read and qv::Error when a
// value cannot be written.

#include <QMap>
#include <QString>
#include <QStringList>

namespace qv {

QStringList importRegFile(const QString& path);

// Writes (or replaces) the user data source `name` of unixODBC with these keys ("Driver", "Database", ...).
void writeUserDataSource(const QString& name, const QMap<QString, QString>& keys);
void removeUserDataSource(const QString& name);

} // namespace qv
