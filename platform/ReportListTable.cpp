#include "platform/ReportListTable.h"

#include "platform/Barcode.h"
#include "platform/Calibracion.h"
#include "platform/Errors.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPagedPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <QVarLengthArray>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace qv {

namespace {

constexpr auto kOptions = QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption;

QString closed(const QString& bodyOpen, const QString& piece)
{
    return bodyOpen + piece + QStringLiteral("</body></html>");
}

struct Cell
{
    QString text;
    Qt::Alignment align = Qt::AlignLeft;
    int span = 1;
};

// A cell's content as plain text: tags dropped, white space folded, the escapes the template engine writes undone.
QString plainCellText(QString html)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    if (html.contains(u'<'))
        html.replace(tag, QStringLiteral(" "));
    html = html.simplified();
    if (!html.contains(u'&'))
        return html;
    html.replace(QStringLiteral("&nbsp;"), QStringLiteral("\u00a0"))
        .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&#39;"), QStringLiteral("'"))
        .replace(QStringLiteral("&#x2F;"), QStringLiteral("/"));
    static const QRegularExpression other(QStringLiteral("&(?!amp;)[#\\w]+;"));
    if (html.contains(other)) // rare: let the rich-text parser read the remaining entities
        return QTextDocumentFragment::fromHtml(
                   html.toHtmlEscaped().replace(QStringLiteral("&amp;"), QStringLiteral("&")))
            .toPlainText();
    return html.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

// What <t[dh]\b ... \s*> and the like mean by \w and \s (ASCII: the patterns take no Unicode classes).
bool isWordChar(QChar c)
{
    return c.unicode() < 128 && (c.isLetterOrNumber() || c == u'_');
}

bool isPatternSpace(QChar c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

bool isLetter(QChar c, char lower)
{
    return c.unicode() == uchar(lower) || c.unicode() == uchar(lower - 'a' + 'A');
}

// An element as <t[SECOND]\b([^>]*)>(.*?)</t[SECOND]\s*> matches it (letters in either case), looked for by hand:
// the rows of a long list are tens of thousands, and a regular expression costs several times as much per row.
struct Element
{
    qsizetype attributes = 0;
    qsizetype content = 0;
    qsizetype contentEnd = 0;
    qsizetype end = 0;
};

bool isTag(QStringView text, qsizetype i, const char* second)
{
    if (i + 1 >= text.size() || !isLetter(text[i], 't'))
        return false;
    for (const char* s = second; *s; ++s)
        if (isLetter(text[i + 1], *s))
            return true;
    return false;
}

std::optional<Element> nextElement(QStringView text, qsizetype from, const char* second)
{
    for (qsizetype i = text.indexOf(u'<', from); i >= 0; i = text.indexOf(u'<', i + 1)) {
        if (!isTag(text, i + 1, second) || (i + 3 < text.size() && isWordChar(text[i + 3])))
            continue;
        const qsizetype close = text.indexOf(u'>', i + 3);
        if (close < 0)
            return std::nullopt; // no later start has a '>' either
        for (qsizetype j = text.indexOf(QLatin1StringView("</"), close + 1); j >= 0;
             j = text.indexOf(QLatin1StringView("</"), j + 1)) {
            if (!isTag(text, j + 2, second))
                continue;
            qsizetype k = j + 4;
            while (k < text.size() && isPatternSpace(text[k]))
                ++k;
            if (k < text.size() && text[k] == u'>')
                return Element{i + 3, close + 1, j, k + 1};
        }
        return std::nullopt; // a later start would look for its end in less of the text
    }
    return std::nullopt;
}

std::vector<std::vector<Cell>> parseRows(const QString& rows)
{
    static const QRegularExpression alignRe(QStringLiteral(R"(\balign\s*=\s*"?(\w+))"), kOptions);
    static const QRegularExpression spanRe(QStringLiteral(R"(\bcolspan\s*=\s*"?(\d+))"), kOptions);
    QHash<QStringView, std::pair<Qt::Alignment, int>> byAttributes; // the rows repeat the same few
    std::vector<std::vector<Cell>> out;
    for (auto row = nextElement(rows, 0, "r"); row; row = nextElement(rows, row->end, "r")) {
        const QStringView content = QStringView(rows).mid(row->content, row->contentEnd - row->content);
        std::vector<Cell> cells;
        for (auto cell = nextElement(content, 0, "dh"); cell; cell = nextElement(content, cell->end, "dh")) {
            Cell c;
            const QStringView attributes = content.mid(cell->attributes, cell->content - 1 - cell->attributes);
            if (!attributes.isEmpty()) {
                auto known = byAttributes.constFind(attributes);
                if (known == byAttributes.cend()) {
                    Qt::Alignment align = Qt::AlignLeft;
                    const QString name = alignRe.match(attributes).captured(1).toLower();
                    if (name == QStringLiteral("right"))
                        align = Qt::AlignRight;
                    else if (name == QStringLiteral("center"))
                        align = Qt::AlignHCenter;
                    known = byAttributes.insert(attributes,
                                                {align, std::max(1, spanRe.match(attributes).captured(1).toInt())});
                }
                c.align = known->first;
                c.span = known->second;
            }
            c.text = plainCellText(content.mid(cell->content, cell->contentEnd - cell->content).toString());
            cells.push_back(std::move(c));
        }
        out.push_back(std::move(cells));
    }
    return out;
}

// One rich-text piece laid out on the device at the width of the page body.
struct Piece
{
    QTextDocument document;
    BarcodeTextObject barcodes;

    Piece(QPagedPaintDevice& device, const QString& html, const QSizeF& body)
    {
        document.documentLayout()->setPaintDevice(&device);
        document.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        document.setDocumentMargin(0);
        document.setHtml(html);
        barcodes.prepare(document);
        document.setPageSize(body);
        // A piece is drawn on every page: its lines keep their shaped glyphs instead of shaping them at each draw.
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            if (QTextLayout* layout = block.layout())
                layout->setCacheEnabled(true);
    }
    double height() const { return document.documentLayout()->documentSize().height(); }
    void draw(QPainter& painter, double y, int page = 0, double pageHeight = 0)
    {
        painter.save();
        painter.translate(0, y - page * pageHeight);
        QAbstractTextDocumentLayout::PaintContext context;
        if (pageHeight > 0)
            context.clip = QRectF(QPointF(0, page * pageHeight), QSizeF(document.pageSize().width(), pageHeight));
        context.palette.setColor(QPalette::Text, Qt::black);
        document.documentLayout()->draw(&painter, context);
        painter.restore();
    }
};

// Where the rows go: the columns of the heading's table, its padding, border and font.
struct Columns
{
    QList<double> edges; // column c spans edges[c] to edges[c + 1]
    double padding = 0;
    double border = 0;
    QColor borderColor = Qt::black;
    QFont font;
};

Columns columnsOf(QPagedPaintDevice& device, const Piece& head, double width, int cellsInARow)
{
    Columns out;
    const double scale = device.logicalDpiX() / 96.0;
    QTextTable* table = nullptr;
    const QList<QTextFrame*> frames = head.document.rootFrame()->childFrames();
    for (auto it = frames.crbegin(); it != frames.crend() && !table; ++it)
        table = qobject_cast<QTextTable*>(*it);
    out.font = head.document.defaultFont();
    if (table) {
        const QTextTableFormat format = table->format();
        out.padding = format.cellPadding() * scale;
        out.border = format.border() * scale;
        if (format.borderBrush().style() != Qt::NoBrush)
            out.borderColor = format.borderBrush().color();
        QList<double> lefts, rights;
        for (int c = 0; c < table->columns(); ++c) {
            for (int r = table->rows() - 1; r >= 0; --r) {
                const QTextTableCell cell = table->cellAt(r, c);
                if (cell.column() != c || cell.columnSpan() != 1)
                    continue;
                const QRectF rect =
                    head.document.documentLayout()->blockBoundingRect(cell.firstCursorPosition().block());
                lefts << rect.left() - out.padding - out.border / 2;
                rights << rect.right() + out.padding + out.border / 2;
                if (c == 0) {
                    out.font = cell.firstCursorPosition().block().charFormat().font();
                    out.font.setBold(false);
                }
                break;
            }
        }
        if (lefts.size() == table->columns() && !lefts.isEmpty()) {
            out.edges << lefts.first();
            for (int c = 1; c < lefts.size(); ++c)
                out.edges << (rights[c - 1] + lefts[c]) / 2;
            out.edges << rights.last();
            return out;
        }
    }
    // No usable heading: equal columns over the body.
    const int n = std::max(1, cellsInARow);
    for (int c = 0; c <= n; ++c)
        out.edges << width * c / n;
    return out;
}

// A cell's width from its characters' advances, without shaping it: the page breaks need every row's height
// before the first page (its footer counts the pages), and shaping each cell for that as well as to draw it was
// about a sixth of the list's time. Kerning and ligatures make the shaped text a little narrower or wider, so only a
// text well inside its column is taken as one line from this; the rest is measured shaped. Negative: a character the
// sum does not stand for (combining marks, other scripts, controls).
class AnchoEstimado
{
public:
    explicit AnchoEstimado(const QFontMetricsF& metrics)
        : m_metrics(metrics)
        , m_advance(kLimit, -1.0)
    {}
    double of(const QString& text)
    {
        double width = 0;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u < 0x20 || u >= kLimit)
                return -1;
            double& advance = m_advance[u];
            if (advance < 0)
                advance = m_metrics.horizontalAdvance(c);
            width += advance;
        }
        return width;
    }
    bool surelyFits(const QString& text, double width)
    {
        const double estimate = of(text);
        return estimate >= 0 && estimate <= width * kSafety;
    }

private:
    static constexpr char16_t kLimit = 0x300; // Latin, its extensions and the spacing modifiers
    static constexpr double kSafety = 0.9;
    const QFontMetricsF& m_metrics;
    std::vector<double> m_advance;
};

// QFixed::fromReal: the 1/64 steps text positions are kept in, cut toward zero.
double enPasosDeTexto(double v)
{
    return double(int(v * 64.0)) / 64.0;
}

// What the layout of every page reads; nothing in it changes while the pages are painted.
struct Geometria
{
    const std::vector<std::vector<Cell>>& rows;
    const std::vector<double>& heights;
    const std::vector<uint8_t>& simple;   // per cell, row by row: plainly one line (laid out, not painted as rich text)
    const std::vector<size_t>& firstCell; // index in simple of each row's first cell
    const QList<double>& edges;
    double inset;

    std::pair<double, double> cellRect(int column, int span) const
    {
        const int last = std::min<int>(column + span, edges.size() - 1);
        return {edges.value(std::min<int>(column, edges.size() - 1)), edges.value(last)};
    }
};

// One page's one-line cells laid out: their glyphs, all in the list's font, as one run (one text object on the
// page instead of one per cell), each where painting the cell as formatted text would put it; and the cells the
// painter paints as formatted text after all (they wrap, or need another font).
struct PaginaMaquetada
{
    QList<quint32> indices;
    QList<QPointF> posiciones;
    std::vector<std::pair<size_t, size_t>> aparte; // row, cell
};

class Maquetador
{
public:
    // One layout serves every cell. font: the list's, already for the output device.
    Maquetador(const QFont& font, Qt::LayoutDirection direction)
        : m_layout(QString(), font)
    {
        m_layout.setCacheEnabled(true); // otherwise the glyphs are shaped again for glyphRuns()
        QTextOption option;
        option.setTextDirection(direction);
        option.setAlignment(Qt::AlignLeft);
        m_layout.setTextOption(option);
        if (const std::optional<QTextLine> line = lineOf(QStringLiteral("A"), 1e9)) {
            const QList<QGlyphRun> runs = line->glyphRuns();
            if (!runs.isEmpty())
                m_fuente = runs.first().rawFont();
        }
    }
    // The font of the list's Latin text, which the glyphs of every page are in.
    const QRawFont& fuente() const { return m_fuente; }

    PaginaMaquetada pagina(const Geometria& g, size_t from, size_t to, double y)
    {
        PaginaMaquetada out;
        for (size_t r = from; r < to; ++r) {
            int column = 0;
            for (size_t i = 0; i < g.rows[r].size(); ++i) {
                const Cell& c = g.rows[r][i];
                const auto [left, right] = g.cellRect(column, c.span);
                column += c.span;
                const QRectF text =
                    QRectF(left, y, right - left, g.heights[r]).adjusted(g.inset, g.inset, -g.inset, -g.inset);
                if (!g.simple[g.firstCell[r] + i] || !celda(text, c.align, c.text, out))
                    out.aparte.emplace_back(r, i);
            }
            y += g.heights[r];
        }
        return out;
    }

private:
    std::optional<QTextLine> lineOf(const QString& text, double width)
    {
        m_layout.setText(text);
        m_layout.beginLayout();
        QTextLine line = m_layout.createLine();
        if (!line.isValid()) {
            m_layout.endLayout();
            return std::nullopt;
        }
        line.setLineWidth(std::max<qreal>(0, width));
        line.setPosition(QPointF(0, 0));
        const bool oneLine = !m_layout.createLine().isValid();
        m_layout.endLayout();
        if (!oneLine || line.naturalTextWidth() > width)
            return std::nullopt;
        return line;
    }

    // Lays out text in rect as drawText(rect, align | AlignTop | TextWordWrap, text) would; false when it takes
    // more than one line or another font.
    bool celda(const QRectF& rect, Qt::Alignment align, const QString& text, PaginaMaquetada& into)
    {
        if (text.isEmpty())
            return true; // nothing to draw
        const std::optional<QTextLine> line = lineOf(text, rect.width());
        if (!line)
            return false;
        const QList<QGlyphRun> runs = line->glyphRuns();
        for (const QGlyphRun& run : runs)
            if (run.rawFont() != m_fuente)
                return false;
        double xoff = 0;
        if (align & Qt::AlignRight)
            xoff = rect.width() - line->horizontalAdvance();
        else if (align & Qt::AlignHCenter)
            xoff = (rect.width() - line->horizontalAdvance()) / 2;
        const QPointF origin(enPasosDeTexto(rect.x() + xoff), enPasosDeTexto(rect.y()));
        for (const QGlyphRun& run : runs) {
            into.indices += run.glyphIndexes();
            for (const QPointF& p : run.positions())
                into.posiciones << p + origin;
        }
        return true;
    }

    QTextLayout m_layout;
    QRawFont m_fuente;
};

// Lays out the pages' cells on another thread, one or two pages ahead of the painter: shaping the cells is a quarter
// of a long list's time, and the painter's own quarter (writing and compressing each page) can go on meanwhile.
// The thread keeps its fonts to itself: it hands over glyph numbers and positions, and the painter draws them in
// its own copy of the list's font.
class Adelanto
{
public:
    // painter: the painter's layout, whose font the glyphs are drawn in.
    Adelanto(const Geometria& g, const std::vector<size_t>& pageStarts, const std::vector<double>& tops,
             const QFont& font, Qt::LayoutDirection direction, const Maquetador& painter)
        : m_fuente(claveDe(painter.fuente()))
        , m_hilo([this, &g, &pageStarts, &tops, font = copiaPropia(font), direction] {
            trabaja(g, pageStarts, tops, font, direction);
        })
    {}
    ~Adelanto()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_parar = true;
        }
        m_cambio.notify_all();
        m_hilo.join();
    }
    Adelanto(const Adelanto&) = delete;
    Adelanto& operator=(const Adelanto&) = delete;

    // Page p laid out, waiting for it; nothing when the thread could not (the painter lays it out itself).
    std::optional<PaginaMaquetada> toma(size_t p)
    {
        std::unique_lock lock(m_mutex);
        m_cambio.wait(lock, [&] { return m_listas.count(p) > 0 || m_fin; });
        const auto it = m_listas.find(p);
        if (it == m_listas.end())
            return std::nullopt;
        PaginaMaquetada out = std::move(it->second);
        m_listas.erase(it);
        lock.unlock();
        m_cambio.notify_all();
        return out;
    }

private:
    // What tells one font from another; the thread's and the painter's copies must agree on it.
    static QString claveDe(const QRawFont& font)
    {
        if (!font.isValid())
            return {};
        return QStringLiteral("%1|%2|%3|%4|%5")
            .arg(font.familyName(), font.styleName())
            .arg(font.pixelSize())
            .arg(font.weight())
            .arg(int(font.style()));
    }
    // A copy that shares nothing with the painter's: a font shared between threads has its loaded engines thrown
    // out by each thread that uses it.
    static QFont copiaPropia(const QFont& font)
    {
        QFont copia(font);
        copia.setWordSpacing(font.wordSpacing() + 1);
        copia.setWordSpacing(font.wordSpacing());
        return copia;
    }

    void trabaja(const Geometria& g, const std::vector<size_t>& pageStarts, const std::vector<double>& tops,
                 const QFont& font, Qt::LayoutDirection direction)
    {
        try {
            Maquetador maquetador(font, direction);
            if (m_fuente.isEmpty() || claveDe(maquetador.fuente()) != m_fuente)
                throw std::runtime_error("another font");
            for (size_t p = 0; p < pageStarts.size(); ++p) {
                const size_t end = p + 1 < pageStarts.size() ? pageStarts[p + 1] : g.rows.size();
                PaginaMaquetada pagina = maquetador.pagina(g, pageStarts[p], end, tops[p]);
                std::unique_lock lock(m_mutex);
                m_cambio.wait(lock, [&] { return m_parar || m_listas.size() < 2; });
                if (m_parar)
                    break;
                m_listas.emplace(p, std::move(pagina));
                lock.unlock();
                m_cambio.notify_all();
            }
        } catch (...) {
            // The painter lays out what is missing.
        }
        {
            const std::lock_guard lock(m_mutex);
            m_fin = true;
        }
        m_cambio.notify_all();
    }

    const QString m_fuente;
    std::mutex m_mutex;
    std::condition_variable m_cambio;
    std::map<size_t, PaginaMaquetada> m_listas;
    bool m_parar = false;
    bool m_fin = false;
    std::thread m_hilo; // last: it starts once the rest is built
};

} // namespace

QPainter& abrePintor(QPainter& propio, QPagedPaintDevice& device, PintorCompartido* compartido)
{
    if (compartido)
        return *compartido->painter;
    if (!propio.begin(&device))
        throw ReportError(QStringLiteral("NO SE PUDO ABRIR LA SALIDA DEL REPORTE"));
    propio.setTransform(transformacionDe(device)); // a calibrated printer only; identity elsewhere
    return propio;
}

void cierraPintor(QPainter& painter, PintorCompartido* compartido)
{
    if (compartido)
        compartido->empezado = true;
    else
        painter.end();
}

std::optional<ListTable> findListTable(const QString& html)
{
    static const QRegularExpression marker(QStringLiteral(R"re(<tbody\s+class\s*=\s*"qv-filas"\s*>)re"), kOptions);
    static const QRegularExpression bodyTag(QStringLiteral(R"(<body\b[^>]*>)"), kOptions);
    const QRegularExpressionMatch m = marker.match(html);
    if (!m.hasMatch())
        return std::nullopt;
    const qsizetype tableStart = html.lastIndexOf(QStringLiteral("<table"), m.capturedStart(), Qt::CaseInsensitive);
    const qsizetype rowsEnd = html.indexOf(QStringLiteral("</tbody"), m.capturedEnd(), Qt::CaseInsensitive);
    const qsizetype tableEnd =
        rowsEnd < 0 ? -1 : html.indexOf(QStringLiteral("</table>"), rowsEnd, Qt::CaseInsensitive);
    if (tableStart < 0 || tableEnd < 0)
        return std::nullopt;
    ListTable t;
    t.rows = html.mid(m.capturedEnd(), rowsEnd - m.capturedEnd());
    // A table nested in a row needs the rich-text layout.
    if (t.rows.contains(QStringLiteral("<table"), Qt::CaseInsensitive))
        return std::nullopt;
    const QRegularExpressionMatch body = bodyTag.match(html);
    const qsizetype start = body.hasMatch() && body.capturedEnd() <= tableStart ? body.capturedEnd() : 0;
    t.bodyOpen = html.left(start);
    t.pageStart = html.mid(start, tableStart - start);
    t.repeated = html.mid(tableStart, m.capturedStart() - tableStart) + QStringLiteral("</table>");
    t.after = html.mid(tableEnd + 8);
    return t;
}

QStringList listTablePieces(const ListTable& table)
{
    return {closed(table.bodyOpen, table.pageStart + table.repeated), table.bodyOpen + table.after};
}

void paintListTable(QPagedPaintDevice& device, const ListTable& table, const QRectF& body,
                    const std::function<void(QPainter&, int, int)>& bands, const std::function<void(int)>& progress,
                    PintorCompartido* compartido)
{
    Piece first(device, closed(table.bodyOpen, table.pageStart + table.repeated), body.size());
    Piece next(device, closed(table.bodyOpen, table.repeated), body.size());
    Piece after(device, table.bodyOpen + table.after, body.size());
    const std::vector<std::vector<Cell>> rows = parseRows(table.rows);
    int widest = 1;
    for (const auto& row : rows) {
        int n = 0;
        for (const Cell& c : row)
            n += c.span;
        widest = std::max(widest, n);
    }
    Columns columns = columnsOf(device, first, body.width(), widest);
    const QFont font(columns.font, &device);
    const QFontMetricsF metrics(font, &device);
    const double inset = columns.padding + columns.border / 2;
    AnchoEstimado estimado(metrics);
    std::vector<double> heights;
    std::vector<uint8_t> simple;
    std::vector<size_t> firstCell;
    const Geometria geometria{rows, heights, simple, firstCell, columns.edges, inset};

    // First pass: each row's height and the page it starts.
    heights.resize(rows.size());
    firstCell.resize(rows.size());
    std::vector<size_t> pageStarts{0};        // first row of each page
    std::vector<double> tops{first.height()}; // where each page's rows start
    double y = first.height();
    for (size_t r = 0; r < rows.size(); ++r) {
        double tallest = metrics.height();
        int column = 0;
        firstCell[r] = simple.size();
        for (const Cell& c : rows[r]) {
            const auto [left, right] = geometria.cellRect(column, c.span);
            column += c.span;
            const double width = std::max(1.0, right - left - 2 * inset);
            const bool surely = estimado.surelyFits(c.text, width);
            simple.push_back(surely);
            if (!surely && metrics.horizontalAdvance(c.text) > width)
                tallest = std::max(tallest,
                                   metrics.boundingRect(QRectF(0, 0, width, 1e9), Qt::TextWordWrap, c.text).height());
        }
        heights[r] = tallest + 2 * inset;
        if (y + heights[r] > body.height() && r > pageStarts.back()) {
            pageStarts.push_back(r);
            tops.push_back(next.height());
            y = next.height();
        }
        y += heights[r];
    }
    // What follows the table goes on the last page when it fits there, otherwise from a page of its own.
    const bool afterFits = y + after.height() <= body.height();
    const int afterPages = after.height() <= 0 || afterFits ? 0 : std::max(1, after.document.pageCount());
    const int pages = int(pageStarts.size()) + afterPages;

    QPainter propio;
    QPainter& painter = abrePintor(propio, device, compartido);
    QPen pen(columns.borderColor, columns.border);
    // Text takes only the pen's colour: with black borders one pen serves both, and the page does not switch pens
    // twice a cell (each switch writes the graphics state again).
    const bool onePen = columns.border <= 0 || pen.color() == QColor(Qt::black);
    if (columns.border <= 0)
        pen = QPen(Qt::black);
    // Glyph runs go into a PDF as text; a preview records them as outlines, so it gets each cell as formatted text.
    const bool porGlifos = painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Pdf;
    Maquetador maquetador(font, painter.layoutDirection());
    std::optional<Adelanto> adelanto; // for a list of a few pages, starting a thread costs more than it saves
    if (porGlifos && pageStarts.size() >= 4)
        adelanto.emplace(geometria, pageStarts, tops, font, painter.layoutDirection(), maquetador);
    for (int page = 0; page < pages; ++page) {
        progress(page + 1);
        if ((page > 0 || (compartido && compartido->empezado)) && !device.newPage())
            throw ReportError(QStringLiteral("NO SE PUDO AGREGAR UNA PÁGINA AL REPORTE"));
        painter.save();
        painter.translate(body.topLeft());
        if (page < int(pageStarts.size())) {
            Piece& head = page == 0 ? first : next;
            head.draw(painter, 0);
            y = head.height();
            const size_t end = page + 1 < int(pageStarts.size()) ? pageStarts[page + 1] : rows.size();
            painter.setFont(font);
            painter.setPen(pen);
            std::optional<PaginaMaquetada> maquetada;
            if (adelanto)
                maquetada = adelanto->toma(page);
            if (!maquetada && porGlifos)
                maquetada = maquetador.pagina(geometria, pageStarts[page], end, y);
            if (!maquetada) {
                maquetada.emplace();
                for (size_t r = pageStarts[page]; r < end; ++r)
                    for (size_t i = 0; i < rows[r].size(); ++i)
                        maquetada->aparte.emplace_back(r, i);
            }
            std::vector<std::vector<QRectF>> cellsOfRows(end - pageStarts[page]);
            for (size_t r = pageStarts[page]; r < end; ++r) {
                int column = 0;
                for (const Cell& c : rows[r]) {
                    const auto [left, right] = geometria.cellRect(column, c.span);
                    column += c.span;
                    const QRectF cell(left, y, right - left, heights[r]);
                    cellsOfRows[r - pageStarts[page]].push_back(cell);
                    if (columns.border > 0)
                        painter.drawRect(cell);
                }
                y += heights[r];
            }
            if (!onePen)
                painter.setPen(Qt::black);
            for (const auto& [r, i] : maquetada->aparte)
                painter.drawText(cellsOfRows[r - pageStarts[page]][i].adjusted(inset, inset, -inset, -inset),
                                 int(rows[r][i].align | Qt::AlignTop | Qt::TextWordWrap), rows[r][i].text);
            if (!maquetada->indices.isEmpty()) {
                QGlyphRun glyphs;
                glyphs.setRawFont(maquetador.fuente());
                glyphs.setGlyphIndexes(maquetada->indices);
                glyphs.setPositions(maquetada->posiciones);
                painter.drawGlyphRun(QPointF(0, 0), glyphs);
            }
            if (!onePen)
                painter.setPen(pen);
            if (afterFits && page + 1 == int(pageStarts.size()))
                after.draw(painter, y);
        } else {
            after.draw(painter, 0, page - int(pageStarts.size()), body.height());
        }
        painter.restore();
        bands(painter, page, pages);
    }
    cierraPintor(painter, compartido);
}

} // namespace qv
