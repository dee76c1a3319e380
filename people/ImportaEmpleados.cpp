/*
 * Turns a text file of names and D.N.I. numbers into a preview of rows to add and rows left out,
 * and then adds the first kind to the register. leeArchivo and preparaImportacion both lead to
 * prepara and differ in where the bytes come from and how registered numbers are looked up.
 * prepara reads the input to its end to settle the encoding and the separator, then again to split
 * and check the rows; Lineas supplies the decoded lines each time. Accepted rows are packed by
 * FilasCsv into one UTF-8 buffer. importa takes the finished Vista, so it must follow a preview
 * and does not open the file again.
 */
#include "people/ImportaEmpleados.h"

#include "database/Empleados.h"
#include "platform/Errors.h"
#include "platform/Log.h"
#include "platform/Texto.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <QVariant>

namespace qv::people {

namespace {

// A spreadsheet's "Unicode text" is UTF-16; without its mark, text of Latin letters shows a zero in every other byte
// (no UTF-8 or Latin-1 text holds any).
QStringConverter::Encoding utf16SinMarca(const QByteArray& inicio, qint64 tamano)
{
    // The length of the whole file is tested, not of the sample: UTF-16 text has an even number of
    // bytes. System stands for "not UTF-16" in every return here.
    if (tamano < 2 || tamano % 2 != 0)
        return QStringConverter::System;
    const QByteArray& bytes = inicio;
    qsizetype pares = 0, impares = 0;
    const qsizetype n = std::min<qsizetype>(bytes.size(), 4096);
    for (qsizetype i = 0; i < n; ++i)
        if (bytes[i] == '\0')
            ++(i % 2 ? impares : pares);
    // "A;" in little endian is 41 00 3B 00: two zeros at odd offsets, none at even ones, so
    // impares is 2 against a limit of 4 / 8 = 0. A zero on both sides matches neither order and
    // the file is treated as bytes.
    if (impares > n / 8 && pares == 0)
        return QStringConverter::Utf16LE;
    if (pares > n / 8 && impares == 0)
        return QStringConverter::Utf16BE;
    return QStringConverter::System;
}

// Splits one line at sep outside double quotes; "" inside quotes is one quote. *otro tells whether one of the other
// separators appears outside quotes.
QStringList campos(const QString& linea, QChar sep, const QString& otros, bool* otro)
{
    // Quotes are dropped and may open anywhere in a field. With ";" as sep, "Perez; Ana";123 in
    // quotes as shown gives two fields, Perez; Ana and 123. A quote left open takes the rest of
    // the line into its field, separators included; an empty line gives one empty field.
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
                    // Steps over the second quote of the pair, which would otherwise close the
                    // quoted part.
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

// campos' count of fields and its *otro, without building the fields: the separator is chosen by counting every
// line three times.
qsizetype cuentaCampos(QStringView linea, QChar sep, QStringView otros, bool* otro)
{
    // Starts at one because n separators make n + 1 fields. The tests must keep the order they
    // have in campos: if the two disagreed, the separator would be chosen by a count that the
    // later split does not give.
    qsizetype n = 1;
    bool comillas = false;
    *otro = false;
    for (qsizetype i = 0; i < linea.size(); ++i) {
        const QChar c = linea[i];
        if (comillas) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < linea.size() && linea[i + 1] == QLatin1Char('"'))
                    ++i;
                else
                    comillas = false;
            }
        } else if (c == QLatin1Char('"')) {
            comillas = true;
        } else if (c == sep) {
            ++n;
        } else if (otros.contains(c)) {
            *otro = true;
        }
    }
    return n;
}

// An empty line is blank, and so is one of tabs alone, even when the tab is the separator; ";"
// alone is not, and is reported as a row.
bool enBlanco(QStringView linea)
{
    for (const QChar c : linea)
        if (!c.isSpace())
            return false;
    return true;
}

// Separators a field may hold without the line being suspect: a comma inside a name is normal with ";" or tab.
QString otrosSeparadores(QChar sep)
{
    if (sep == QLatin1Char(','))
        return QStringLiteral(";\t");
    return sep == QLatin1Char(';') ? QStringLiteral("\t") : QStringLiteral(";");
}

// One matching word in its own column is enough, so "Apellido y nombre;Nro." passes on its first
// field. A title line with more or fewer than two columns is no heading and is reported like a bad
// row.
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

// Dots are ignored wherever they stand: "12.345.678" leaves 8 digits and passes. The answer
// decides a warning, not whether the row is imported.
bool dniHabitual(const QString& dni)
{
    QString digitos = dni;
    digitos.remove(QLatin1Char('.'));
    if (digitos.size() < 7 || digitos.size() > 8)
        return false;
    // Compares with the ASCII digits; QChar::isDigit would also accept the digits of other
    // scripts.
    for (QChar c : digitos)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// Utf8 is a guess that can still turn into Latin1 after a full reading; Utf8ConMarca is settled by
// its mark, so bad bytes there become replacement characters instead of changing the encoding.
enum class Codificacion { Utf8ConMarca, Utf8, Latin1, Utf16LE, Utf16BE };

// The file's lines, decoded a block at a time, as the whole text split at "\n" would give them (a "\r" before it
// dropped). UTF-8 and Latin-1 are decoded in pieces that end at a "\n", a byte no other character holds, so every
// piece decodes as it would within the whole.
class Lineas
{
public:
    // desde: the bytes of a mark, skipped.
    Lineas(QIODevice& d, Codificacion c, qint64 desde)
        : m_d(d)
        , m_c(c)
        , m_utf16(c == Codificacion::Utf16BE ? QStringConverter::Utf16BE : QStringConverter::Utf16LE)
    {
        // Placing the device here lets the same one be read again by a new Lineas. The device is
        // held by reference and must outlive this object.
        if (!m_d.seek(desde))
            throw IoError(m_d.errorString());
    }

    // False at the end; an unreadable file throws.
    bool siguiente(QString* linea)
    {
        // Reads more until a "\n" turns up, so a line longer than one block is gathered over
        // several calls to lee.
        for (;;) {
            const qsizetype nl = m_texto.indexOf(QLatin1Char('\n'), m_pos);
            if (nl >= 0) {
                *linea = m_texto.mid(m_pos, nl - m_pos);
                m_pos = nl + 1;
                break;
            }
            // The text after the last "\n" is given once, even when empty: "a\n" gives "a" and
            // then "", and an empty file gives one empty line. m_ultima makes the call after that
            // return false.
            if (m_fin) {
                if (m_ultima)
                    return false;
                m_ultima = true;
                *linea = m_texto.mid(m_pos);
                m_texto.clear();
                m_pos = 0;
                break;
            }
            lee();
        }
        if (linea->endsWith(QLatin1Char('\r')))
            linea->chop(1);
        return true;
    }
    // Complete only once siguiente has returned false, since the bad byte may be in the last
    // block. It stays false for the other encodings, which do not use m_utf8.
    bool errorUtf8() const { return m_utf8.hasError(); }
    // The device's position, not that of the last line given: it runs ahead by up to a block,
    // which is good enough for progress.
    qint64 leidos() const { return m_d.pos(); }

private:
    void lee()
    {
        // The unfinished line is kept, and the new text is joined to it below.
        QString resto = m_texto.mid(m_pos);
        const QByteArray bloque = m_d.read(1 << 20);
        // A failed read returns no bytes, just as the end does; without this test a file that
        // breaks off would pass for a short one. A QBuffer is no QFileDevice and skips it.
        const auto* archivo = qobject_cast<const QFileDevice*>(&m_d);
        if (archivo && archivo->error() != QFileDevice::NoError)
            throw IoError(m_d.errorString());
        m_fin = bloque.isEmpty() || m_d.atEnd();
        QString nuevo;
        if (m_c == Codificacion::Utf16LE || m_c == Codificacion::Utf16BE) {
            // The decoder keeps its state between calls, so a character split between two blocks
            // comes out whole.
            nuevo = m_utf16.decode(bloque);
        } else {
            m_bytes += bloque;
            // "ab\ncd" gives corte 3: "ab\n" is decoded and "cd" waits for the next block. Without
            // a "\n" corte is 0 and everything waits, until the end of the device releases what is
            // left.
            qsizetype corte = m_bytes.lastIndexOf('\n') + 1;
            if (m_fin)
                corte = m_bytes.size();
            const QByteArray pieza = m_bytes.left(corte);
            m_bytes.remove(0, corte);
            switch (m_c) {
            case Codificacion::Utf8ConMarca:
                nuevo = QString::fromUtf8(pieza);
                break;
            case Codificacion::Latin1:
                nuevo = QString::fromLatin1(pieza);
                break;
            default:
                // A last piece cut within a character: a "\n" after it makes the decoder say so, as the whole would.
                if (m_fin && !pieza.isEmpty() && !pieza.endsWith('\n')) {
                    nuevo = m_utf8.decode(pieza + '\n');
                    // Takes off the added "\n", which would otherwise show up as an extra empty
                    // line.
                    nuevo.chop(1);
                } else {
                    nuevo = m_utf8.decode(pieza);
                }
            }
        }
        m_texto = resto + nuevo;
        m_pos = 0;
    }

    QIODevice& m_d;
    Codificacion m_c;
    QStringDecoder m_utf8{QStringDecoder::Utf8};
    QStringDecoder m_utf16;
    QByteArray m_bytes; // read, not yet decoded: after the last "\n"
    QString m_texto;
    qsizetype m_pos = 0;
    // m_fin: the device has no more bytes, though m_texto may still hold lines. m_ultima: the last
    // of those lines has been given.
    bool m_fin = false;
    bool m_ultima = false;
};

using Registradas = std::function<QSet<QString>(const QList<QString>& claves)>;

// Rows are checked against the register in groups of this many: the look-up of their numbers is one round.
constexpr int kGrupo = 2000;

// Rows to add end in v.agregar, perhaps with a warning in motivo; the others in v.omitidas with
// the reason. Throws IoError when the device fails and Cancelada when avance returns false; either
// way no partial view is returned. An empty avance means no progress and no cancelling.
Vista prepara(QIODevice& d, const Registradas& registradas, int anchoNombre, int anchoDni, const Avance& avance)
{
    Vista v;
    const qint64 tamano = d.size();
    if (!d.seek(0))
        throw IoError(d.errorString());
    const QByteArray inicio = d.peek(4096);
    Codificacion c = Codificacion::Utf8;
    qint64 marca = 0;
    const QStringConverter::Encoding sinMarca = utf16SinMarca(inicio, tamano);
    // A mark outranks the guess from zero bytes, and its length goes to marca so that it does not
    // become part of the first name.
    if (inicio.startsWith("\xFF\xFE") || inicio.startsWith("\xFE\xFF")) {
        c = inicio.startsWith("\xFF\xFE") ? Codificacion::Utf16LE : Codificacion::Utf16BE;
        marca = 2;
    } else if (sinMarca != QStringConverter::System) {
        c = sinMarca == QStringConverter::Utf16LE ? Codificacion::Utf16LE : Codificacion::Utf16BE;
    } else if (inicio.startsWith("\xEF\xBB\xBF")) {
        c = Codificacion::Utf8ConMarca;
        marca = 3;
    }
    qint64 dicho = 0; // a Latin-1 file is read a first time again: its progress does not go back
    // The total is twice the size, one for each reading. For 1000 bytes, a repeated first reading
    // at byte 300 still reports 1000, and the second reading at byte 300 reports 1300 of 2000.
    const auto sigue = [&](qint64 hecho) {
        dicho = std::max(dicho, hecho);
        if (avance && !avance(dicho, 2 * tamano))
            throw Cancelada();
    };

    // First reading: the separator most lines split into exactly two columns with; ties go to tab, then ";", then
    // ",". Without a mark, a file that is not valid UTF-8 anywhere is Latin-1: read again as such.
    const QChar seps[] = {QLatin1Char('\t'), QLatin1Char(';'), QLatin1Char(',')};
    int cuenta[3] = {};
    // Runs twice at most: the second time c is Latin1, which cannot fail the test at the end.
    for (;;) {
        Lineas lineas(d, c, marca);
        // Counts from a reading dropped for bad UTF-8 must not add to those of the next one.
        cuenta[0] = cuenta[1] = cuenta[2] = 0;
        QString l;
        qint64 n = 0;
        while (lineas.siguiente(&l)) {
            if (++n % 4096 == 0)
                sigue(lineas.leidos());
            if (enBlanco(l))
                continue;
            // "Perez, Ana;123" counts for ";" (two fields, and a comma is allowed there). "," also
            // gives two fields, but the ";" sets otro and it does not count.
            for (int k = 0; k < 3; ++k) {
                bool otro = false;
                if (cuentaCampos(l, seps[k], otrosSeparadores(seps[k]), &otro) == 2 && !otro)
                    ++cuenta[k];
            }
        }
        if (c == Codificacion::Utf8 && lineas.errorUtf8()) {
            c = Codificacion::Latin1;
            continue;
        }
        break;
    }
    v.codificacion = c == Codificacion::Latin1                                  ? QStringLiteral("Latin-1")
                     : c == Codificacion::Utf16LE || c == Codificacion::Utf16BE ? QStringLiteral("UTF-16")
                                                                                : QStringLiteral("UTF-8");
    // Starting below zero makes the tab win when no line fits any separator; the rows are then all
    // left out, each with its reason. The strict comparison keeps the earlier separator on a tie.
    int mejor = -1;
    for (int k = 0; k < 3; ++k) {
        if (cuenta[k] > mejor) {
            mejor = cuenta[k];
            v.separador = seps[k];
        }
    }
    sigue(tamano);
    const QString otros = otrosSeparadores(v.separador);
    const QString nombreSep =
        v.separador == QLatin1Char('\t') ? QStringLiteral("TABULACIÓN") : QStringLiteral("\"%1\"").arg(v.separador);

    // A number already in the file: its first row among v.agregar, by the key's hash; keys whose hash another key
    // took first are kept whole beside it.
    QHash<size_t, qsizetype> porHuella;
    QHash<QString, int> aparte;
    // Gives the line of the accepted row with this key, or 0, which no row has since lines count
    // from 1. Equal hashes do not prove equal keys, so the stored row's key is worked out again
    // and compared. Rows left out are not searched: a row refused for its long name does not make
    // a later one with its number a repeat.
    const auto lineaPrevia = [&](const QString& clave) {
        const auto it = porHuella.constFind(qHash(clave));
        if (it != porHuella.cend() && db::claveDni(v.agregar.dni(*it)) == clave)
            return v.agregar.linea(*it);
        return aparte.value(clave, 0);
    };

    // A row already refused waits here too, with buscar false, so that both result lists keep the
    // order of the file.
    struct Pendiente
    {
        FilaCsv fila;
        QString clave;
        bool buscar = false; // its number is to be looked up
    };
    QList<Pendiente> grupo;
    // Settles the waiting rows in file order. Each accepted row is recorded before the next is
    // examined, so a repeat within the same group is found as well.
    const auto resuelve = [&] {
        QList<QString> claves;
        for (const Pendiente& p : std::as_const(grupo))
            if (p.buscar)
                claves << p.clave;
        const QSet<QString> ya = claves.isEmpty() ? QSet<QString>() : registradas(claves);
        for (Pendiente& p : grupo) {
            FilaCsv& fila = p.fila;
            if (p.buscar) {
                if (ya.contains(p.clave))
                    fila.motivo = QStringLiteral("D.N.I. YA REGISTRADO");
                else if (const int previa = lineaPrevia(p.clave))
                    fila.motivo = QStringLiteral("D.N.I. REPETIDO EN EL ARCHIVO (LÍNEA %1)").arg(previa);
            }
            // At this point any motivo is a refusal. The warning about unusual digits shares the
            // field and must be set after this test, or the row would be left out.
            if (!fila.motivo.isEmpty()) {
                v.omitidas << fila;
                continue;
            }
            const size_t h = qHash(p.clave);
            // The index is the one the row gets when it is appended below, so it must be taken
            // before that. A hash already present belongs to a different key, as a repeat has been
            // turned away above.
            if (!porHuella.contains(h))
                porHuella.insert(h, v.agregar.size());
            else
                aparte.insert(p.clave, fila.linea);
            if (!dniHabitual(fila.dni))
                fila.motivo = QStringLiteral("ADVERTENCIA: EL D.N.I. NO TIENE 7 U 8 DÍGITOS; SE IMPORTA COMO ESTÁ");
            v.agregar << fila;
        }
        grupo.clear();
    };

    // The same encoding and mark as in the last counting pass, so the lines are those that were
    // counted.
    Lineas lineas(d, c, marca);
    QString l;
    int numero = 0;
    bool primera = true;
    while (lineas.siguiente(&l)) {
        // Blank lines count too, so the numbers in the messages match what an editor shows.
        ++numero;
        if (enBlanco(l))
            continue;
        bool otro = false;
        const QStringList f = campos(l, v.separador, otros, &otro);
        // Just the first line that is not blank can be the heading; the same words further down
        // are an ordinary row.
        if (primera) {
            primera = false;
            if (esEncabezado(f)) {
                v.encabezado = true;
                continue;
            }
        }
        Pendiente p;
        FilaCsv& fila = p.fila;
        fila.linea = numero;
        // The columns cannot be told apart, so the whole line is shown as the name. A foreign
        // separator is named first as the reason: with ";" chosen, "ANA\t123" is a single field
        // but is reported as mixed.
        if (f.size() != 2 || otro) {
            fila.nombre = l;
            fila.motivo = otro ? QStringLiteral("SEPARADORES MEZCLADOS: EL ARCHIVO USA %1").arg(nombreSep)
                               : QStringLiteral("NO TIENE DOS COLUMNAS SEPARADAS POR %1").arg(nombreSep);
        } else {
            fila.nombre = MayusculasAscii(f[0].trimmed());
            fila.dni = MayusculasAscii(f[1].trimmed());
            // The first failing test gives the reason. Lengths are measured on the trimmed text,
            // and a row of exactly the maximum width passes.
            if (fila.nombre.isEmpty())
                fila.motivo = QStringLiteral("NOMBRE VACÍO");
            else if (fila.dni.isEmpty())
                fila.motivo = QStringLiteral("D.N.I. VACÍO");
            else if (fila.nombre.size() > anchoNombre)
                fila.motivo = QStringLiteral("NOMBRE DE MÁS DE %1 CARACTERES").arg(anchoNombre);
            else if (fila.dni.size() > anchoDni)
                fila.motivo = QStringLiteral("D.N.I. DE MÁS DE %1 CARACTERES").arg(anchoDni);
            else {
                // Repeats and registered numbers are judged by this key, not by the text as
                // written.
                p.clave = db::claveDni(fila.dni);
                p.buscar = true;
            }
        }
        grupo << std::move(p);
        if (grupo.size() == kGrupo) {
            resuelve();
            sigue(tamano + lineas.leidos());
        }
    }
    // The last group is rarely full; without this call its rows would be missing from both lists.
    // With no rows waiting it does nothing and asks for no look-up.
    resuelve();
    // Cancelling still works here: a false answer discards the finished view.
    sigue(2 * tamano);
    return v;
}

} // namespace

// The three texts lie one after another from m_inicio. With a start of 10, a name of 3 bytes and a
// number of 8, the number begins at 13 and the reason at 21, running to fin(i). The row returned
// is a copy; changing it does not change the list.
FilaCsv FilasCsv::at(qsizetype i) const
{
    const qint64 a = m_inicio.at(i), n = m_nombre.at(i), k = m_dni.at(i);
    const char* t = m_texto.constData();
    return FilaCsv{m_linea.at(i), QString::fromUtf8(t + a, n), QString::fromUtf8(t + a + n, k),
                   QString::fromUtf8(t + a + n + k, fin(i) - a - n - k)};
}

// Decodes the number alone, sparing the repeat check the name and the reason.
QString FilasCsv::dni(qsizetype i) const
{
    return QString::fromUtf8(m_texto.constData() + m_inicio.at(i) + m_nombre.at(i), m_dni.at(i));
}

// Sizes are in UTF-8 bytes, not characters: "PEÑA" takes 5. The start is noted before the text
// grows, and the order name, number, reason is the one at() relies on.
void FilasCsv::append(const FilaCsv& f)
{
    const QByteArray nombre = f.nombre.toUtf8(), dni = f.dni.toUtf8();
    m_linea << f.linea;
    m_inicio << m_texto.size();
    m_nombre << int(nombre.size());
    m_dni << int(dni.size());
    m_texto += nombre;
    m_texto += dni;
    m_texto += f.motivo.toUtf8();
}

// The keys in registrados must have the form db::claveDni gives, as they are compared directly.
Vista preparaImportacion(const QByteArray& contenido, const QSet<QString>& registrados, int anchoNombre, int anchoDni)
{
    // QBuffer wants a pointer to a modifiable array; the copy shares its bytes with contenido
    // until one of them is changed.
    QByteArray copia = contenido;
    QBuffer b(&copia);
    b.open(QIODevice::ReadOnly);
    return prepara(b,
                   [&](const QList<QString>& claves) {
                       QSet<QString> out;
                       for (const QString& k : claves)
                           if (registrados.contains(k))
                               out.insert(k);
                       return out;
                   },
                   anchoNombre, anchoDni, {});
}

Vista leeArchivo(const QString& path, const Avance& avance)
{
    QFile f(path);
    // Built at the moment of the throw, so that it carries the file's error as it then stands.
    const auto noSePuede = [&] {
        return IoError(QStringLiteral("NO SE PUEDE LEER EL ARCHIVO \"%1\": %2").arg(path, f.errorString()));
    };
    if (!f.open(QIODevice::ReadOnly))
        throw noSePuede();
    // A folder opens, and reads nothing but an error.
    if (f.read(1).isEmpty() && f.error() != QFileDevice::NoError)
        throw noSePuede();
    // Gives back the byte read as a test. An empty file gets this far too, having returned nothing
    // but no error, and ends as a view without rows.
    f.seek(0);
    // prepara's IoError holds just the device's words; it is replaced by the message that names
    // the file.
    try {
        return prepara(
            f, [](const QList<QString>& claves) { return db::dnisRegistradosEntre(claves); }, 200, 50, avance);
    } catch (const IoError&) {
        throw noSePuede();
    }
}

// Returns how many rows were added. Rows in v.omitidas are not written, and a warning in motivo is
// not stored with the employee.
int importa(const Vista& v)
{
    // Rows are unpacked one by one as they are asked for, without a second list of them all. A
    // result of 0 or more is the index in v.agregar of a row whose number is already registered; a
    // negative one means there was none.
    const int registrado = db::agregaEmpleados(v.agregar.size(), [&](qsizetype i) {
        const FilaCsv f = v.agregar.at(i);
        return Empleado{0, f.nombre, f.dni};
    });
    if (registrado >= 0) {
        // The log gets the line and not the number, which appears only in the message to the user.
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
