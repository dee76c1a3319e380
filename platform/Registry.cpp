/*
 * Reads and writes text and number values below HKEY_CURRENT_USER, through QSettings on Windows
 * and elsewhere through one text file that Store parses and rewrites whole. openKey comes first:
 * it records the path the other calls work on, and until it has done so reads give empty text and
 * writes throw. Outside Windows no parsed copy is kept between calls; the file is loaded anew, so
 * a call sees what another object saved before it. Store holds values in their file encoding, and
 * quote and unquote convert them at the edges.
 */
#include "platform/Registry.h"

#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

#ifdef Q_OS_WIN
#include <QSettings>
#endif

namespace qv {
namespace {

// Brings a path to the one form the key lookup compares: /Control Panel/International/ and
// \Control Panel\International both give Control Panel\International. Separators alone give an
// empty path, which stands for the branch itself.
QString normalisedPath(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    while (p.startsWith(QLatin1Char('\\')))
        p.remove(0, 1);
    while (p.endsWith(QLatin1Char('\\')))
        p.chop(1);
    return p;
}

QString typeError(const QString& name)
{
    return QStringLiteral("EL VALOR \"%1\" DEL REGISTRO NO ES UN TEXTO").arg(name);
}

QString writeError(const QString& name)
{
    return QStringLiteral("NO SE PUEDE ESCRIBIR EL VALOR \"%1\" EN EL REGISTRO").arg(name);
}

#ifndef Q_OS_WIN

const QString kBranch = QStringLiteral("HKEY_CURRENT_USER");

// One value as it stands in the store: a quoted text, "dword:" and eight hex digits, or any other type kept as is.
struct Value
{
    QString name; // "@" is the key's default value
    QString data;
};

struct Key
{
    QString path;
    QList<Value> values;
};

// Escapes backslashes and quotes, so C:\a is stored as "C:\\a" and unquote gives C:\a back.
QString quote(const QString& s)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : s) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('"');
}

// Reads a quoted text starting at s[pos] == '"'; leaves pos after the closing quote. False when it is not closed.
bool unquote(const QString& s, qsizetype& pos, QString& out)
{
    out.clear();
    for (++pos; pos < s.size(); ++pos) {
        const QChar c = s.at(pos);
        // The character after a backslash is taken literally, so an escaped quote does not end the
        // text. A backslash in last place has nothing to escape and is copied; the loop then runs
        // out and the text counts as not closed.
        if (c == QLatin1Char('\\') && pos + 1 < s.size()) {
            out += s.at(++pos);
        } else if (c == QLatin1Char('"')) {
            ++pos;
            return true;
        } else {
            out += c;
        }
    }
    return false;
}

class Store
{
public:
    // A file that cannot be opened gives an empty store. Comments, and values that stand under no
    // key of this branch, are not kept, so they are gone from the file after the next save.
    static Store load()
    {
        Store store;
        QFile file(Registry::storePath());
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return store;
        const QStringList raw = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        QStringList lines;
        QString pending;
        for (QString line : raw) {
            line = line.trimmed();
            // Long hexadecimal values go on over several lines ending in a backslash.
            if (line.endsWith(QLatin1Char('\\')) && !line.startsWith(QLatin1Char('['))) {
                // The pieces are joined without the backslash and without the indent that trimming
                // removed: "hex:01,\" and "02" become "hex:01,02".
                line.chop(1);
                pending += line;
                continue;
            }
            lines << pending + line;
            pending.clear();
        }
        Key* current = nullptr;
        for (const QString& line : std::as_const(lines)) {
            if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
                QString path = line.mid(1, line.size() - 2);
                current = nullptr;
                if (path.startsWith(kBranch, Qt::CaseInsensitive)) {
                    store.m_keys.append(Key{normalisedPath(path.mid(kBranch.size())), {}});
                    // The pointer holds until m_keys grows again, which happens only at a later
                    // key line, and that line sets it anew.
                    current = &store.m_keys.last();
                }
                continue;
            }
            if (!current || line.isEmpty() || line.startsWith(QLatin1Char(';')))
                continue;
            QString name;
            qsizetype pos = 0;
            if (line.startsWith(QLatin1Char('@'))) {
                name = QStringLiteral("@");
                pos = 1;
            } else if (!line.startsWith(QLatin1Char('"')) || !unquote(line, pos, name)) {
                continue;
            }
            // The equals sign must follow the name directly. What comes after it is kept
            // undecoded, so values of types that readString refuses still survive a save.
            if (pos >= line.size() || line.at(pos) != QLatin1Char('='))
                continue;
            current->values.append(Value{name, line.mid(pos + 1)});
        }
        return store;
    }

    bool save() const
    {
        const QString path = Registry::storePath();
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return false;
        // QSaveFile writes to a temporary file and replaces the store only in commit(), which also
        // reports an earlier failed write. A save that fails halfway thus leaves the old store in
        // place.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
            return false;
        QString text = QStringLiteral("Windows Registry Editor Version 5.00\n");
        for (const Key& key : m_keys) {
            text += QStringLiteral("\n[%1\\%2]\n").arg(kBranch, key.path);
            for (const Value& v : key.values)
                text += (v.name == QLatin1String("@") ? v.name : quote(v.name)) + QLatin1Char('=') + v.data + '\n';
        }
        file.write(text.toUtf8());
        return file.commit();
    }

    Key* find(const QString& path)
    {
        for (Key& key : m_keys) {
            if (key.path.compare(path, Qt::CaseInsensitive) == 0)
                return &key;
        }
        return nullptr;
    }

    // The reference is good only until another key is added, since the list may then move its
    // elements. Pass a normalised path: it is compared whole and stored as given.
    Key& findOrAdd(const QString& path)
    {
        if (Key* key = find(path))
            return *key;
        m_keys.append(Key{path, {}});
        return m_keys.last();
    }

private:
    QList<Key> m_keys;
};

// Takes data already encoded for the file. A value that exists under another case keeps its old
// spelling and place, so no second entry appears.
void setValue(Key& key, const QString& name, const QString& data)
{
    for (Value& v : key.values) {
        if (v.name.compare(name, Qt::CaseInsensitive) == 0) {
            v.data = data;
            return;
        }
    }
    key.values.append(Value{name, data});
}

#endif

} // namespace

QString Registry::storePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Quelvora/registry.reg");
}

#ifdef Q_OS_WIN

bool Registry::openKey(const QString& path, bool canCreate)
{
    const QString p = normalisedPath(path);
    // Existence is looked up in the parent's list of children. Control Panel\International is cut
    // at 13 into parent and child; a top-level key gives -1, so the parent becomes the branch and
    // mid(0) the whole name.
    const int cut = p.lastIndexOf(QLatin1Char('\\'));
    QSettings parent(QStringLiteral("HKEY_CURRENT_USER\\") + p.left(qMax(cut, 0)), QSettings::NativeFormat);
    const bool exists = p.isEmpty() || parent.childGroups().contains(p.mid(cut + 1), Qt::CaseInsensitive);
    if (!exists && !canCreate)
        return false;
    QSettings key(QStringLiteral("HKEY_CURRENT_USER\\") + p, QSettings::NativeFormat);
    if (key.status() != QSettings::NoError || !key.isWritable())
        return exists;
    m_path = p;
    m_open = true;
    return true;
}

QString Registry::readString(const QString& name) const
{
    if (!m_open)
        return {};
    QSettings key(QStringLiteral("HKEY_CURRENT_USER\\") + m_path, QSettings::NativeFormat);
    const QVariant v = key.value(name);
    if (!v.isValid())
        return {};
    // Numbers and other types are refused here rather than turned into text, as the file store
    // does too.
    if (v.typeId() != QMetaType::QString)
        throw Error(typeError(name));
    return v.toString();
}

void Registry::writeString(const QString& name, const QString& value)
{
    QSettings key(QStringLiteral("HKEY_CURRENT_USER\\") + m_path, QSettings::NativeFormat);
    key.setValue(name, value);
    key.sync();
    if (!m_open || key.status() != QSettings::NoError)
        throw Error(writeError(name));
}

void Registry::writeInteger(const QString& name, quint32 value)
{
    QSettings key(QStringLiteral("HKEY_CURRENT_USER\\") + m_path, QSettings::NativeFormat);
    // The cast keeps all 32 bits: 4294967295 is passed as -1, which has the same bit pattern.
    key.setValue(name, static_cast<int>(value));
    key.sync();
    if (!m_open || key.status() != QSettings::NoError)
        throw Error(writeError(name));
}

#else

bool Registry::openKey(const QString& path, bool canCreate)
{
    const QString p = normalisedPath(path);
    Store store = Store::load();
    // A new key is saved at once, so a store that cannot be written shows up here and not at the
    // first value. On failure the object keeps the key it had open before.
    if (!store.find(p)) {
        if (!canCreate)
            return false;
        store.findOrAdd(p);
        if (!store.save())
            return false;
    }
    m_path = p;
    m_open = true;
    return true;
}

QString Registry::readString(const QString& name) const
{
    if (!m_open)
        return {};
    Store store = Store::load();
    const Key* key = store.find(m_path);
    if (!key)
        return {};
    for (const Value& v : key->values) {
        if (v.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        QString text;
        qsizetype pos = 0;
        // The closing quote must also be the end of the data. dword:000000ff fails at the first
        // test, while "" passes and reads as empty text.
        if (!v.data.startsWith(QLatin1Char('"')) || !unquote(v.data, pos, text) || pos != v.data.size())
            throw Error(typeError(name));
        return text;
    }
    return {};
}

void Registry::writeString(const QString& name, const QString& value)
{
    Store store = Store::load();
    if (!m_open)
        throw Error(writeError(name));
    // findOrAdd puts the key back if it has left the file since openKey.
    setValue(store.findOrAdd(m_path), name, quote(value));
    if (!store.save())
        throw Error(writeError(name));
}

void Registry::writeInteger(const QString& name, quint32 value)
{
    Store store = Store::load();
    if (!m_open)
        throw Error(writeError(name));
    // Eight hex digits padded with zeros: 255 becomes dword:000000ff.
    setValue(store.findOrAdd(m_path), name, QStringLiteral("dword:%1").arg(value, 8, 16, QLatin1Char('0')));
    if (!store.save())
        throw Error(writeError(name));
}

#endif

} // namespace qv
