#include "platform/RegImport.h"

#include "platform/Errors.h"
#include "platform/Log.h"
#include "platform/Registry.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <algorithm>
#include <odbcinst.h>

namespace qv {

namespace {

const QString kCurrentUser = QStringLiteral("HKEY_CURRENT_USER");
const QString kOdbcIni = QStringLiteral("HKEY_CURRENT_USER\\Software\\ODBC\\ODBC.INI\\");
const QString kSourcesKey = QStringLiteral("ODBC Data Sources");

struct RegValue
{
    QString name; // empty for the default value "@"
    enum Kind { String, Dword, Delete, Other } kind = String;
    QString text;
    quint32 number = 0;
};

struct RegKey
{
    QString path;
    bool remove = false;
    QList<RegValue> values;
};

QString decode(const QByteArray& bytes)
{
    if (bytes.startsWith("\xff\xfe") || bytes.startsWith("\xfe\xff"))
        return QStringDecoder(QStringDecoder::Utf16)(bytes);
    if (bytes.startsWith("\xef\xbb\xbf"))
        return QString::fromUtf8(bytes.mid(3));
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

// Reads a quoted text starting at text[pos] == '"'; returns the position after the closing quote, or -1.
int readQuoted(const QString& text, int pos, QString* out)
{
    out->clear();
    for (int i = pos + 1; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            *out += text[++i];
        } else if (c == QLatin1Char('"')) {
            return i + 1;
        } else {
            *out += c;
        }
    }
    return -1;
}

bool parseValue(const QString& line, RegValue* value)
{
    int pos = 0;
    if (line.startsWith(QLatin1Char('@'))) {
        pos = 1;
    } else {
        pos = readQuoted(line, 0, &value->name);
        if (pos < 0)
            return false;
    }
    const QString rest = line.mid(pos).trimmed();
    if (!rest.startsWith(QLatin1Char('=')))
        return false;
    const QString data = rest.mid(1).trimmed();
    if (data == QLatin1String("-")) {
        value->kind = RegValue::Delete;
    } else if (data.startsWith(QLatin1Char('"'))) {
        value->kind = RegValue::String;
        if (readQuoted(data, 0, &value->text) < 0)
            return false;
    } else if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        bool ok = false;
        value->kind = RegValue::Dword;
        value->number = data.mid(6).trimmed().toUInt(&ok, 16);
        return ok;
    } else {
        value->kind = RegValue::Other; // binary and multi-string values: nothing here reads them
    }
    return true;
}

QList<RegKey> parse(const QString& text)
{
    QList<RegKey> keys;
    QStringList lines;
    QString pending;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        // Long hexadecimal values continue on the next line after a backslash.
        if (line.endsWith(QLatin1Char('\\')) && !line.startsWith(QLatin1Char('['))) {
            pending += line.chopped(1);
            continue;
        }
        lines << pending + line;
        pending.clear();
    }
    for (const QString& line : lines) {
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            RegKey key;
            key.path = line.mid(1, line.size() - 2).trimmed();
            if (key.path.startsWith(QLatin1Char('-'))) {
                key.remove = true;
                key.path = key.path.mid(1);
            }
            keys << key;
            continue;
        }
        RegValue value;
        if (!keys.isEmpty() && parseValue(line, &value))
            keys.last().values << value;
    }
    return keys;
}

// unixODBC's own choice of the user data source file (ODBCINI, else the password database's home).
extern "C" BOOL _odbcinst_UserINI(char* pszFileName, BOOL bVerify);

QString userIniPath()
{
    char path[8192] = {};
    if (!_odbcinst_UserINI(path, 0) || !path[0])
        throw Error(QStringLiteral("NO SE ENCUENTRA EL ARCHIVO DE ORÍGENES DE DATOS DEL USUARIO"));
    return QString::fromLocal8Bit(path);
}

QString sectionName(const QString& line)
{
    const qsizetype end = line.indexOf(QLatin1Char(']'));
    return (end < 0 ? line.mid(1) : line.mid(1, end - 1)).trimmed();
}

// Rewrites the user data source file once: the sources named in `drop` and in `write` lose their old section,
// those in `write` get their new one; every other line stays as it was. unixODBC writes one key per call and
// rewrites the whole file each time, which made large imports take minutes.
void rewriteUserSources(const QStringList& drop, const QList<QPair<QString, QMap<QString, QString>>>& write)
{
    const QString path = userIniPath();
    auto replaced = [&](const QString& name) {
        for (const QString& d : drop)
            if (d.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        for (const auto& w : write)
            if (w.first.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };

    QByteArray out;
    QFile old(path);
    if (old.open(QIODevice::ReadOnly)) {
        bool skipping = false;
        for (const QByteArray& raw : old.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.startsWith(QLatin1Char('[')))
                skipping = replaced(sectionName(line));
            if (!skipping)
                out += raw + '\n';
        }
        old.close();
        while (out.endsWith("\n\n"))
            out.chop(1);
        if (!out.isEmpty() && !out.endsWith("\n\n"))
            out += '\n';
    } else if (old.exists()) {
        throw IoError(QStringLiteral("NO SE PUEDE LEER \"%1\"").arg(path));
    }
    for (const auto& [name, keys] : write) {
        out += '[' + name.toUtf8() + "]\n";
        for (auto it = keys.begin(); it != keys.end(); ++it)
            out += it.key().toUtf8() + '=' + it.value().toUtf8() + '\n';
        out += '\n';
    }

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit())
        throw Error(QStringLiteral("NO SE PUEDE ESCRIBIR EL ARCHIVO DE ORÍGENES DE DATOS \"%1\"").arg(path));

    // unixODBC keeps what it read of the file in a cache that only its own writes clear: a write to a scratch
    // file makes a later connection in this process read the new file.
    QTemporaryDir scratch;
    if (scratch.isValid())
        SQLWritePrivateProfileString("x", nullptr, nullptr, scratch.filePath(QStringLiteral("x.ini")).toLocal8Bit());
}

// Names and library paths of the drivers unixODBC lists as installed (odbcinst.ini).
struct InstalledDrivers
{
    QStringList names;
    QList<QPair<QString, QString>> libraries; // library as listed, the driver that lists it

    InstalledDrivers()
    {
        QByteArray buffer(64 * 1024, '\0');
        WORD used = 0;
        if (!SQLGetInstalledDrivers(buffer.data(), WORD(buffer.size() - 1), &used))
            return;
        for (const char* p = buffer.constData(); *p; p += qstrlen(p) + 1) {
            names << QString::fromUtf8(p);
            for (const char* entry : {"Driver", "Driver64"}) {
                char library[4096] = {};
                if (SQLGetPrivateProfileString(p, entry, "", library, sizeof library, "odbcinst.ini") > 0 && library[0])
                    libraries.append({QString::fromUtf8(library), names.last()});
            }
        }
    }
    // What to write as the source's driver so that unixODBC loads a listed driver, or "" when it is not listed.
    // Names are compared exactly: a name unixODBC does not find is taken by it as a library to load. A value
    // starting with "/" is loaded by unixODBC as it stands; any other value is looked up as a driver name, so a
    // library listed without its folder is written as the name of the driver that lists it.
    QString driverToWrite(const QString& driver) const
    {
        if (driver.isEmpty())
            return {};
        if (names.contains(driver))
            return driver;
        for (const auto& [library, name] : libraries) {
            if (library == driver)
                return driver.startsWith(QLatin1Char('/')) ? driver : name;
        }
        return {};
    }
};

// A name or value that would read back as another section or key (odbc.ini has no quoting), or "" when all fit.
QString unwritableLine(const QString& source, const QMap<QString, QString>& keys)
{
    auto control = [](const QString& t) {
        return std::any_of(t.begin(), t.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
    };
    if (source.trimmed() != source || source.contains(QLatin1Char('[')) || source.contains(QLatin1Char(']')) ||
        control(source))
        return source;
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        const QString& k = it.key();
        if (k.trimmed() != k || k.isEmpty() || k.contains(QLatin1Char('=')) || k.startsWith(QLatin1Char('[')) ||
            k.startsWith(QLatin1Char(';')) || k.startsWith(QLatin1Char('#')) || control(k))
            return k;
        if (control(it.value()))
            return it.value();
    }
    return {};
}

} // namespace

void writeUserDataSource(const QString& name, const QMap<QString, QString>& keys)
{
    rewriteUserSources({}, {{name, keys}});
}

void removeUserDataSource(const QString& name)
{
    rewriteUserSources({name}, {});
}

QStringList importRegFile(const QString& path)
{
    QStringList refused;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(QStringLiteral("NO SE PUEDE LEER EL ARCHIVO \"%1\"").arg(path));
    const QList<RegKey> keys = parse(decode(file.readAll()));

    // unixODBC reads section and key names without regard to case, and the first of two wins: names are matched
    // here the same way, a source keeps the first spelling of its name, and a key named in two spellings refuses
    // its source (which of the two values unixODBC would take is not for the file to decide).
    const auto lower = [](const QString& n) { return n.toCaseFolded(); };
    QMap<QString, QString> driverOf; // from "ODBC Data Sources", by folded source name
    QList<QString> sourceOrder;
    QHash<QString, QString> spellingOf; // folded source name -> its first spelling
    QMap<QString, QMap<QString, QString>> sources;
    QHash<QString, QHash<QString, QString>> keySpelling; // source -> folded key name -> its spelling
    QHash<QString, QPair<QString, QString>> clash;       // source -> a key named in two spellings
    QList<QString> removed;
    for (const RegKey& key : keys) {
        if (!key.path.startsWith(kOdbcIni, Qt::CaseInsensitive))
            continue;
        QString name = key.path.mid(kOdbcIni.size());
        if (name.isEmpty() || name.contains(QLatin1Char('\\')))
            continue;
        if (name.compare(kSourcesKey, Qt::CaseInsensitive) == 0) {
            for (const RegValue& v : key.values) {
                if (v.kind == RegValue::String && !v.name.isEmpty())
                    driverOf[lower(v.name)] = v.text;
            }
            continue;
        }
        if (key.remove) {
            removed << name;
            const QString known = spellingOf.take(lower(name));
            sources.remove(known);
            sourceOrder.removeAll(known);
            keySpelling.remove(known);
            clash.remove(known);
            continue;
        }
        if (const auto it = spellingOf.constFind(lower(name)); it != spellingOf.constEnd()) {
            name = *it;
        } else {
            spellingOf.insert(lower(name), name);
            sourceOrder << name;
        }
        QMap<QString, QString>& entries = sources[name];
        QHash<QString, QString>& spelled = keySpelling[name];
        for (const RegValue& v : key.values) {
            if (v.name.isEmpty())
                continue;
            const QString first = spelled.value(lower(v.name), v.name);
            if (first != v.name) {
                if (!clash.contains(name))
                    clash.insert(name, {first, v.name});
                continue;
            }
            spelled.insert(lower(v.name), v.name);
            if (v.kind == RegValue::String)
                entries[v.name] = v.text;
            else if (v.kind == RegValue::Dword)
                entries[v.name] = QString::number(v.number);
            else if (v.kind == RegValue::Delete)
                entries.remove(v.name);
        }
    }
    const InstalledDrivers drivers;
    QList<QPair<QString, QMap<QString, QString>>> written;
    for (const QString& name : sourceOrder) {
        QMap<QString, QString> entries = sources[name];
        QString driverKey = QStringLiteral("Driver");
        for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
            if (it.key().compare(driverKey, Qt::CaseInsensitive) == 0)
                driverKey = it.key();
        }
        if (!entries.contains(driverKey) && driverOf.contains(lower(name)))
            entries[driverKey] = driverOf[lower(name)];
        const QString driver = entries.value(driverKey);
        if (const QString bad = unwritableLine(name, entries); !bad.isEmpty()) {
            const QString why =
                QStringLiteral("EL ORIGEN DE DATOS \"%1\" NO SE IMPORTA: \"%2\" NO CABE EN odbc.ini").arg(name, bad);
            // A value may be a password: the log shows names only.
            const bool esValor = bad != name && !entries.contains(bad);
            qCWarning(lcPlatform).noquote()
                << (esValor ? QStringLiteral("EL ORIGEN DE DATOS \"%1\" NO SE IMPORTA: UN VALOR NO CABE EN odbc.ini")
                                  .arg(name)
                            : why);
            refused << why;
            continue;
        }
        if (const auto it = clash.constFind(name); it != clash.constEnd()) {
            const QString why =
                QStringLiteral(
                    "EL ORIGEN DE DATOS \"%1\" NO SE IMPORTA: LA CLAVE \"%2\" FIGURA DOS VECES (\"%2\" Y \"%3\")")
                    .arg(name, it->first, it->second);
            qCWarning(lcPlatform).noquote() << why;
            refused << why;
            continue;
        }
        const QString toWrite = drivers.driverToWrite(driver);
        if (toWrite.isEmpty()) {
            const QString why = QStringLiteral("EL ORIGEN DE DATOS \"%1\" NO SE IMPORTA: EL CONTROLADOR \"%2\" NO ESTÁ "
                                               "INSTALADO EN unixODBC (odbcinst.ini)")
                                    .arg(name, driver);
            qCWarning(lcPlatform).noquote() << why;
            refused << why;
            continue;
        }
        entries[driverKey] = toWrite;
        written.append({name, entries});
    }
    if (!removed.isEmpty() || !written.isEmpty())
        rewriteUserSources(removed, written);

    // Everything else of the current user's branch goes to the registry store.
    for (const RegKey& key : keys) {
        if (key.remove ||
            key.path.startsWith(QStringLiteral("HKEY_CURRENT_USER\\Software\\ODBC\\"), Qt::CaseInsensitive))
            continue;
        QString sub;
        if (key.path.compare(kCurrentUser, Qt::CaseInsensitive) == 0)
            sub = QString();
        else if (key.path.startsWith(kCurrentUser + QLatin1Char('\\'), Qt::CaseInsensitive))
            sub = key.path.mid(kCurrentUser.size());
        else
            continue; // other branches are not ours to write
        Registry reg;
        if (!reg.openKey(sub, true))
            throw Error(QStringLiteral("NO SE PUEDE ABRIR LA CLAVE \"%1\"").arg(key.path));
        for (const RegValue& v : key.values) {
            if (v.kind == RegValue::String)
                reg.writeString(v.name, v.text);
            else if (v.kind == RegValue::Dword)
                reg.writeInteger(v.name, v.number);
        }
    }
    qCInfo(lcPlatform, "registry file \"%s\" imported: %lld data sources written, %lld removed, %lld refused",
           qPrintable(QFileInfo(path).fileName()), static_cast<long long>(written.size()),
           static_cast<long long>(removed.size()), static_cast<long long>(refused.size()));
    return refused;
}

} // namespace qv
