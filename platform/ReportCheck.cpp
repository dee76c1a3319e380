/*
 * Refuses a report template whose tags would print unescaped values or whose sections do not nest,
 * before it is rendered. readReportFile reads a limited number of bytes, decodes them and hands
 * the text to checkReportTemplate, which runs a Checker over it once from start to end. There, run
 * finds the tags and tag judges them, keeping the open sections on a stack that must be empty at
 * the end. The first fault stops the check with a ReportError naming the line; the text itself is
 * not changed.
 */
#include "platform/ReportCheck.h"

#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QList>

namespace qv {

namespace {

// The tag reader below follows mstch's own: "{{" then the first "}}" after it, one more "}" for a triple
// brace, and only spaces trimmed around a section name. Anything it does not follow the same way is refused.

bool isMustacheSpace(QChar c)
{
    return c == u' ';
}

QStringView trimmedLikeMustache(QStringView text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && isMustacheSpace(text[b]))
        ++b;
    while (e > b && isMustacheSpace(text[e - 1]))
        --e;
    return text.mid(b, e - b);
}

// Past the end this gives a null character, which equals no brace, so run can look beyond a tag
// that ends the text.
QChar at(const QString& text, qsizetype pos)
{
    return pos < text.size() ? text[pos] : QChar();
}

class Checker
{
public:
    Checker(const QString& text, const QString& fileName)
        : m_text(text)
        , m_file(fileName)
    {}

    void run()
    {
        // Checked here as well because this check can be called without readReportFile. The size
        // counts UTF-16 units, of which there are no more than UTF-8 bytes, so a file within the
        // byte limit passes.
        if (m_text.size() > kMaxReportBytes)
            fail(0, QStringLiteral("ES DEMASIADO GRANDE (MÁS DE %1 KB)").arg(kMaxReportBytes / 1024));
        qsizetype cur = 0;
        while (cur < m_text.size()) {
            const qsizetype open = m_text.indexOf(QLatin1String("{{"), cur);
            if (open < 0)
                break;
            qsizetype close = m_text.indexOf(QLatin1String("}}"), open + 1);
            if (close < 0)
                fail(open, QStringLiteral("LA ETIQUETA %1 NO SE CIERRA CON }}").arg(shown(open, m_text.size())));
            // In {{{x}}} the first }} is at 4; moving to 5 takes in the third brace, so the inner
            // text is {x} and its first character gives the raw tag away.
            if (at(m_text, open + 2) == u'{' && at(m_text, close + 2) == u'}')
                ++close;
            cur = close + 2;
            tag(open, QStringView(m_text).mid(open + 2, close - open - 2));
        }
        if (!m_open.isEmpty()) {
            // The last entry is the innermost open section. Its stored line is used because lineOf
            // cannot go back to an earlier position.
            const Section& s = m_open.last();
            failAtLine(s.line, QStringLiteral("LA SECCIÓN {{%1%2}} NO SE CIERRA").arg(QString(s.kind), s.name));
        }
    }

private:
    struct Section
    {
        QChar kind;
        QString name;
        int line;
    };

    void tag(qsizetype pos, QStringView inner)
    {
        // Raw output and its disguises: judged on the first character that is not white space of any kind.
        qsizetype visible = 0;
        // This skips tabs and line breaks too, so a raw mark behind a tab is still refused. The
        // section marks further down are looked for after spaces alone.
        while (visible < inner.size() && inner[visible].isSpace())
            ++visible;
        const QChar first = visible < inner.size() ? inner[visible] : QChar();
        const QString text = shown(pos, pos + inner.size() + 4);
        if (first == u'{' || first == u'&')
            fail(pos, QStringLiteral("%1 PIDE UN VALOR SIN ESCAPAR").arg(text));
        if (first == u'=')
            fail(pos, QStringLiteral("%1 CAMBIA LOS DELIMITADORES, QUE NO SE ADMITEN").arg(text));
        if (first == u'>')
            fail(pos, QStringLiteral("%1 INCLUYE OTRO REPORTE, QUE NO SE ADMITE").arg(text));

        qsizetype k = 0;
        while (k < inner.size() && isMustacheSpace(inner[k]))
            ++k;
        if (k == inner.size()) // mstch misreads a tag of spaces alone
            fail(pos, QStringLiteral("%1 ES UNA ETIQUETA VACÍA").arg(text));
        const QChar kind = inner[k];
        if (kind != u'#' && kind != u'^' && kind != u'/' && kind != u'!')
            return;
        const QString name = trimmedLikeMustache(inner.mid(k + 1)).toString();
        // mstch misreads a section or comment mark followed by spaces alone.
        if (name.isEmpty())
            fail(pos, QStringLiteral("%1 NO TIENE NOMBRE").arg(text));
        // A comment needs some text but leaves the stack as it is.
        if (kind == u'!')
            return;
        if (kind == u'/') {
            if (m_open.isEmpty())
                fail(pos, QStringLiteral("%1 CIERRA UNA SECCIÓN QUE NO ESTÁ ABIERTA").arg(text));
            const Section& s = m_open.last();
            // Names must match exactly, case and inner spaces included. Both # and ^ sections are
            // closed by the same / mark.
            if (s.name != name)
                fail(pos, QStringLiteral("%1 NO CIERRA LA SECCIÓN {{%2%3}} ABIERTA EN LA LÍNEA %4")
                              .arg(text, QString(s.kind), s.name, QString::number(s.line)));
            m_open.removeLast();
            return;
        }
        // Tested before the section is added, so 16 may be open at once and the 17th is refused.
        if (m_open.size() >= kMaxReportDepth)
            fail(pos, QStringLiteral("MÁS DE %1 SECCIONES ANIDADAS").arg(kMaxReportDepth));
        m_open.append({kind, name, lineOf(pos)});
    }

    // Positions only grow while reading, so lines are counted once.
    int lineOf(qsizetype pos)
    {
        // Only the stretch since the last call is searched. For a tag at position 2 after "a" and
        // a line break, one break is counted and the line is 2.
        if (pos > m_counted) {
            m_line += QStringView(m_text).mid(m_counted, pos - m_counted).count(u'\n');
            m_counted = pos;
        }
        return m_line;
    }

    QString shown(qsizetype from, qsizetype to) const
    {
        // The cut at 80 comes first, then simplified() turns line breaks into spaces, so the
        // quoted tag stays on one line of the message.
        QString s = m_text.mid(from, qMin<qsizetype>(to - from, 80)).simplified();
        if (to - from > 80)
            s += QStringLiteral("…");
        return s;
    }

    [[noreturn]] void fail(qsizetype pos, const QString& what) { failAtLine(lineOf(pos), what); }
    [[noreturn]] void failAtLine(int line, const QString& what)
    {
        // The texts go in with one arg() call, so a %1 inside a quoted tag is not taken for a
        // placeholder.
        throw ReportError(
            QStringLiteral("ERROR EN EL ARCHIVO DE REPORTE %1, LÍNEA %2: %3").arg(m_file, QString::number(line), what));
    }

    // Both are references, so the caller's strings must outlive the Checker.
    const QString& m_text;
    const QString& m_file;
    QList<Section> m_open;
    int m_line = 1;
    qsizetype m_counted = 0;
};

} // namespace

void checkReportTemplate(const QString& text, const QString& fileName)
{
    Checker(text, fileName).run();
}

QString readReportFile(const QString& path, const QString& fileName)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ReportError(QStringLiteral("NO SE PUEDE LEER EL ARCHIVO DE REPORTE: ") + QDir::toNativeSeparators(path));
    // Read one byte past the limit at most, also from files that do not tell their size.
    const QByteArray bytes = file.read(kMaxReportBytes + 1);
    // The extra byte tells a file of exactly 524288 bytes, which is accepted, from a longer one.
    if (bytes.size() > kMaxReportBytes)
        throw ReportError(QStringLiteral("EL ARCHIVO DE REPORTE %1 ES DEMASIADO GRANDE (MÁS DE %2 KB)")
                              .arg(fileName)
                              .arg(kMaxReportBytes / 1024));
    const QString text = QString::fromUtf8(bytes);
    // Throws on a fault, so the text is returned only after it has passed.
    checkReportTemplate(text, fileName);
    return text;
}

} // namespace qv
