#pragma once
// The import of a registry file (".reg", REGEDIT4 or version 5.00, UTF-16 or 8-bit) outside Windows: what the
// shell's "open" of such a file does here.
//
//   qv::importRegFile("01.reg");
//
// Keys under HKEY_CURRENT_USER\Software\ODBC\ODBC.INI\<name> become the unixODBC user data source <name>
// (~/.odbc.ini, written through odbcinst); the "ODBC Data Sources" key names each source's driver, used when the
// source's own key gives none. Every other HKEY_CURRENT_USER key goes to the registry store (qv::Registry).
// "[-KEY]" removes a data source; keys of other branches are skipped. Names of sources and keys are read without
// regard to case, as unixODBC reads them; a source that names a key twice in two spellings ("Driver", "DRIVER") is
// refused. A source is imported only when its driver is one unixODBC lists as installed (odbcinst.ini), by name or
// by a library registered there (one listed without its folder is written as the name of the driver listing it,
// which is how unixODBC finds it), and every key fits odbc.ini; any other source is left as it was and logged, and
// its reason returned. The user data source file is written once per import. Throws qv::IoError when the file
// cannot be read and qv::Error when a value cannot be written.

#include <QMap>
#include <QString>
#include <QStringList>

namespace qv {

QStringList importRegFile(const QString& path);

// Writes (or replaces) the user data source `name` of unixODBC with these keys ("Driver", "Database", ...).
void writeUserDataSource(const QString& name, const QMap<QString, QString>& keys);
void removeUserDataSource(const QString& name);

} // namespace qv
