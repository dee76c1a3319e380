#include "people/ImportaEmpleados.h"

#include "database/Empleados.h"
#include "platform/Errors.h"
#include "platform/Log.h"
#include "platform/Texto.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <QVariant>

namespace qv::people {

namespace {

// A spreadsheet's "Unicode text" is UTF-16; without its mark, text of Latin letters shows a zero in every other byte
// (no UTF-8 or Latin-1 text holds any).
QStringConverter::Encoding utf16SinMarca(const QByteArray& bytes)
{
    if (bytes.size() < 2 || bytes.size() % 2 != 0)
        return QStringConverter::System;
    qsizetype pares = 0, impares = 0;
    const qsizetype n = std::min<qsizetype>(bytes.size(), 4096);
    for (qsizetype i = 0; i < n; ++i)
        if (bytes[i] == '\0')
            ++(i % 2 ? impares : pares);
    if (impares > n / 8 && pares == 0)
        return QStringConverter::Utf16LE;
    if (pares > n / 8 && impares == 0)
        return QStringConverter::Utf16BE;
    return QStringConverter::System;
}

QString decodifica(const QByteArray& bytes, QString* codificacion)
{
    const bool le = bytes.startsWith("\xFF\xFE"), be = bytes.startsWith("\xFE\xFF");
    QStringConverter::Encoding utf16 = le   ? QStringConverter::Utf16LE
                                       : be ? QStringConverter::Utf16BE
                                            : utf16SinMarca(bytes);
    if (utf16 != QStringConverter::System) {
        *codificacion = QStringLiteral("UTF-16");
        QStringDecoder decoder(utf16);
        return decoder.decode(le || be ? bytes.mid(2) : bytes);
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        *codificacion = QStringLiteral("UTF-8");
        return QString::fromUtf8(bytes.mid(3));
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString texto = utf8.decode(bytes);
    if (!utf8.hasError()) {
        *codificacion = QStringLiteral("UTF-8");
        return texto;
    }
    *codificacion = QStringLiteral("Latin-1");
    return QString::fromLatin1(bytes);
}

// Splits one line at sep outside double quotes; "" inside quotes is one quote. *otro tells whether one of the other
// separators appears outside quotes.
QStringList campos(const QString& linea, QChar sep, const QString& otros, bool* otro)
{
    QStringList out;
    QString actual;
    bool comillas = false;
    *otro = false;
    for (int i = 0; i < linea.size(); ++i) {
        const QChar c = linea[i];
        if (comillas) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < linea.size() && linea[i + 1] == QLatin1Char('"')) {
                    actual += c;
                    ++i;
                } else {
                    comillas = false;
                }
            } else {
                actual += c;
            }
        } else if (c == QLatin1Char('"')) {
            comillas = true;
        } else if (c == sep) {
            out << actual;
            actual.clear();
        } else {
            if (otros.contains(c))
                *otro = true;
            actual += c;
        }
    }
    out << actual;
    return out;
}

// Separators a field may hold without the line being suspect: a comma inside a name is normal with ";" or tab.
QString otrosSeparadores(QChar sep)
{
    if (sep == QLatin1Char(','))
        return QStringLiteral(";\t");
    return sep == QLatin1Char(';') ? QStringLiteral("\t") : QStringLiteral(";");
}

bool esEncabezado(const QStringList& f)
{
    if (f.size() != 2)
        return false;
    const QString a = MayusculasAscii(f[0].trimmed());
    const QString b = MayusculasAscii(f[1].trimmed());
    return a.contains(QLatin1String("NOMBRE")) || a.contains(QLatin1String("APELLIDO")) ||
           b.contains(QLatin1String("DNI")) || b.contains(QLatin1String("D.N.I")) ||
           b.contains(QLatin1String("DOCUMENTO"));
}

bool dniHabitual(const QString& dni)
{
    QString digitos = dni;
    digitos.remove(QLatin1Char('.'));
    if (digitos.size() < 7 || digitos.size() > 8)
        return false;
    for (QChar c : digitos)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

Vista preparaImportacion(const QByteArray& contenido, const QSet<QString>& registrados, int anchoNombre, int anchoDni)
{
    Vista v;
    const QString texto = decodifica(contenido, &v.codificacion);
    QStringList lineas = texto.split(QLatin1Char('\n'));
    for (QString& l : lineas)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);

    // The separator most lines split into exactly two columns with; ties go to tab, then ";", then ",".
    int mejor = -1;
    for (QChar sep : {QChar(QLatin1Char('\t')), QChar(QLatin1Char(';')), QChar(QLatin1Char(','))}) {
        int n = 0;
        for (const QString& l : lineas) {
            bool otro = false;
            if (!l.trimmed().isEmpty() && campos(l, sep, otrosSeparadores(sep), &otro).size() == 2 && !otro)
                ++n;
        }
        if (n > mejor) {
            mejor = n;
            v.separador = sep;
        }
    }
    const QString otros = otrosSeparadores(v.separador);
    const QString nombreSep =
        v.separador == QLatin1Char('\t') ? QStringLiteral("TABULACIÓN") : QStringLiteral("\"%1\"").arg(v.separador);

    QHash<QString, int> enArchivo; // document number -> first line holding it
    bool primera = true;
    for (int i = 0; i < lineas.size(); ++i) {
        const QString& l = lineas[i];
        if (l.trimmed().isEmpty())
            continue;
        bool otro = false;
        const QStringList f = campos(l, v.separador, otros, &otro);
        if (primera) {
            primera = false;
            if (esEncabezado(f)) {
                v.encabezado = true;
                continue;
            }
        }
        FilaCsv fila;
        fila.linea = i + 1;
        if (f.size() != 2 || otro) {
            fila.nombre = l;
            fila.motivo = otro ? QStringLiteral("SEPARADORES MEZCLADOS: EL ARCHIVO USA %1").arg(nombreSep)
                               : QStringLiteral("NO TIENE DOS COLUMNAS SEPARADAS POR %1").arg(nombreSep);
            v.omitidas << fila;
            continue;
        }
        fila.nombre = MayusculasAscii(f[0].trimmed());
        fila.dni = MayusculasAscii(f[1].trimmed());
        const QString clave = db::claveDni(fila.dni);
        if (fila.nombre.isEmpty())
            fila.motivo = QStringLiteral("NOMBRE VACÍO");
        else if (fila.dni.isEmpty())
            fila.motivo = QStringLiteral("D.N.I. VACÍO");
        else if (fila.nombre.size() > anchoNombre)
            fila.motivo = QStringLiteral("NOMBRE DE MÁS DE %1 CARACTERES").arg(anchoNombre);
        else if (fila.dni.size() > anchoDni)
            fila.motivo = QStringLiteral("D.N.I. DE MÁS DE %1 CARACTERES").arg(anchoDni);
        else if (registrados.contains(clave))
            fila.motivo = QStringLiteral("D.N.I. YA REGISTRADO");
        else if (enArchivo.contains(clave))
            fila.motivo = QStringLiteral("D.N.I. REPETIDO EN EL ARCHIVO (LÍNEA %1)").arg(enArchivo.value(clave));
        if (!fila.motivo.isEmpty()) {
            v.omitidas << fila;
            continue;
        }
        enArchivo.insert(clave, fila.linea);
        if (!dniHabitual(fila.dni))
            fila.motivo = QStringLiteral("ADVERTENCIA: EL D.N.I. NO TIENE 7 U 8 DÍGITOS; SE IMPORTA COMO ESTÁ");
        v.agregar << fila;
    }
    return v;
}

Vista leeArchivo(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw IoError(QStringLiteral("NO SE PUEDE LEER EL ARCHIVO \"%1\": %2").arg(path, f.errorString()));
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw IoError(QStringLiteral("NO SE PUEDE LEER EL ARCHIVO \"%1\": %2").arg(path, f.errorString()));
    return preparaImportacion(bytes, db::dnisRegistrados());
}

int importa(const Vista& v)
{
    QList<Empleado> nuevos;
    for (const FilaCsv& f : v.agregar)
        nuevos << Empleado{0, f.nombre, f.dni};
    const int registrado = db::agregaEmpleados(nuevos);
    if (registrado >= 0) {
        qCWarning(lcPeople) << "import refused: line" << v.agregar[registrado].linea
                            << "holds a number registered after the preview";
        throw DatabaseError(QStringLiteral("EL D.N.I. %1 (LÍNEA %2) SE REGISTRÓ DESPUÉS DE LA VISTA PREVIA; VUELVA A "
                                           "ABRIR EL ARCHIVO")
                                .arg(v.agregar[registrado].dni)
                                .arg(v.agregar[registrado].linea));
    }
    qCInfo(lcPeople) << "import:" << v.agregar.size() << "employees added," << v.omitidas.size() << "rows left out";
    return int(v.agregar.size());
}

} // namespace qv::people
