#include "platform/RegImport.h"

#include "platform/Errors.h"
#include "platform/Registry.h"

#include <QFile>
#include <QList>
#include <QStringDecoder>

#include <odbcinst.h>
#include <pwd.h>
#include <unistd.h>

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

void setUserMode()
{
    SQLSetConfigMode(ODBC_USER_DSN);
}

void writeKey(const QString& section, const QString& key, const QString& value)
{
    const QByteArray s = section.toUtf8(), k = key.toUtf8(), v = value.toUtf8();
    setUserMode();
    if (!SQLWritePrivateProfileString(s.constData(), k.constData(), v.constData(), "odbc.ini"))
        throw Error(QStringLiteral("NO SE PUEDE ESCRIBIR EL ORIGEN DE DATOS \"%1\"").arg(section));
}

} // namespace

void writeUserDataSource(const QString& name, const QMap<QString, QString>& keys)
{
    removeUserDataSource(name);
    for (auto it = keys.begin(); it != keys.end(); ++it)
        writeKey(name, it.key(), it.value());
}

void removeUserDataSource(const QString& name)
{
    const QByteArray s = name.toUtf8();
    setUserMode();
    SQLWritePrivateProfileString(s.constData(), nullptr, nullptr, "odbc.ini");
}

void importRegFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(QStringLiteral("NO SE PUEDE LEER EL ARCHIVO \"%1\"").arg(path));
    const QList<RegKey> keys = parse(decode(file.readAll()));

    QMap<QString, QString> driverOf; // from "ODBC Data Sources"
    QList<QString> sourceOrder;
    QMap<QString, QMap<QString, QString>> sources;
    QList<QString> removed;
    for (const RegKey& key : keys) {
        if (!key.path.startsWith(kOdbcIni, Qt::CaseInsensitive))
            continue;
        const QString name = key.path.mid(kOdbcIni.size());
        if (name.isEmpty() || name.contains(QLatin1Char('\\')))
            continue;
        if (name.compare(kSourcesKey, Qt::CaseInsensitive) == 0) {
            for (const RegValue& v : key.values) {
                if (v.kind == RegValue::String && !v.name.isEmpty())
                    driverOf[v.name] = v.text;
            }
            continue;
        }
        if (key.remove) {
            removed << name;
            sources.remove(name);
            sourceOrder.removeAll(name);
            continue;
        }
        if (!sources.contains(name))
            sourceOrder << name;
        QMap<QString, QString>& entries = sources[name];
        for (const RegValue& v : key.values) {
            if (v.name.isEmpty())
                continue;
            if (v.kind == RegValue::String)
                entries[v.name] = v.text;
            else if (v.kind == RegValue::Dword)
                entries[v.name] = QString::number(v.number);
            else if (v.kind == RegValue::Delete)
                entries.remove(v.name);
        }
    }
    for (const QString& name : removed)
        removeUserDataSource(name);
    for (const QString& name : sourceOrder) {
        QMap<QString, QString> entries = sources[name];
        if (!entries.contains(QStringLiteral("Driver")) && driverOf.contains(name))
            entries[QStringLiteral("Driver")] = driverOf[name];
        writeUserDataSource(name, entries);
    }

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
}

} // namespace qv
