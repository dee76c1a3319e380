#pragma once

#include <QString>

namespace qv {

// A key of the current user's branch (HKEY_CURRENT_USER). On Windows the real registry; elsewhere a store file under
// the user's configuration folder (QStandardPaths, so it follows HOME / XDG_CONFIG_HOME), written in the layout of a
// ".reg" file so that people can read it.
class Registry
{
public:
    // Opens a key such as "\\Control Panel\\International"; false when it can be neither opened nor created.
    bool openKey(const QString& path, bool canCreate = true);
    // A missing or empty value reads as empty text; a value of another type throws qv::Error.
    QString readString(const QString& name) const;
    // Both throw qv::Error when the value cannot be written.
    void writeString(const QString& name, const QString& value);
    void writeInteger(const QString& name, quint32 value); // a 32-bit number value (DWORD)

    const QString& currentPath() const { return m_path; }

    // Where the store file lives outside Windows.
    static QString storePath();

private:
    QString m_path; // without leading or trailing backslashes
    bool m_open = false;
};

} // namespace qv
