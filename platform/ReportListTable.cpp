#include "platform/ReportListTable.h"

#include "platform/Barcode.h"
#include "platform/Calibracion.h"
#include "platform/Errors.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <map>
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
// before the first page (its footer counts the pages), and shaping each cell for that and again to draw it was a
// third of the list's time. Kerning and ligatures make the shaped text a little narrower or wider, so only a text
// well inside its column is taken as one line from this; the rest is measured shaped. Negative: a character the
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

// The one-line cells of a page, gathered into one run of glyphs per font: one text object on the page instead of
// one per cell, each glyph where painting the cell as formatted text would put it.
class GlifosDeLaPagina
{
public:
    // Lays out text in rect as drawText(rect, align | AlignTop | TextWordWrap, text) would; false when it takes
    // more than one line (the caller paints it that way instead).
    bool add(QPagedPaintDevice& device, const QFont& font, const QRectF& rect, Qt::Alignment align, const QString& text,
             Qt::LayoutDirection direction)
    {
        QTextLayout layout(text, font, &device);
        layout.setCacheEnabled(true); // otherwise the glyphs are shaped again for glyphRuns()
        QTextOption option;
        option.setTextDirection(direction);
        option.setAlignment(Qt::AlignLeft);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            layout.endLayout();
            return true; // nothing to draw
        }
        line.setLineWidth(std::max<qreal>(0, rect.width()));
        line.setPosition(QPointF(0, 0));
        const bool oneLine = !layout.createLine().isValid();
        layout.endLayout();
        if (!oneLine || line.naturalTextWidth() > rect.width())
            return false;
        double xoff = 0;
        if (align & Qt::AlignRight)
            xoff = rect.width() - line.horizontalAdvance();
        else if (align & Qt::AlignHCenter)
            xoff = (rect.width() - line.horizontalAdvance()) / 2;
        const QPointF origin(enPasosDeTexto(rect.x() + xoff), enPasosDeTexto(rect.y()));
        for (const QGlyphRun& run : line.glyphRuns()) {
            Run& into = runFor(run);
            const QList<quint32> indexes = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            into.indexes += indexes;
            for (const QPointF& p : positions)
                into.positions << p + origin;
        }
        return true;
    }
    void draw(QPainter& painter)
    {
        for (Run& run : m_runs) {
            if (run.indexes.isEmpty())
                continue;
            QGlyphRun glyphs;
            glyphs.setRawFont(run.font);
            glyphs.setGlyphIndexes(run.indexes);
            glyphs.setPositions(run.positions);
            painter.drawGlyphRun(QPointF(0, 0), glyphs);
            run.indexes.clear();
            run.positions.clear();
        }
    }

private:
    struct Run
    {
        QRawFont font;
        QList<quint32> indexes;
        QList<QPointF> positions;
    };
    Run& runFor(const QGlyphRun& glyphs)
    {
        const QRawFont font = glyphs.rawFont();
        for (Run& run : m_runs)
            if (run.font == font)
                return run;
        m_runs.push_back(Run{font, {}, {}});
        return m_runs.back();
    }
    std::vector<Run> m_runs;
};

} // namespace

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
    auto cellRect = [&](int column, int span) {
        const int last = std::min<int>(column + span, columns.edges.size() - 1);
        return std::pair{columns.edges.value(std::min<int>(column, columns.edges.size() - 1)),
                         columns.edges.value(last)};
    };

    // First pass: each row's height and the page it starts.
    std::vector<double> heights(rows.size());
    std::vector<size_t> pageStarts{0}; // first row of each page
    double y = first.height();
    for (size_t r = 0; r < rows.size(); ++r) {
        double tallest = metrics.height();
        int column = 0;
        for (const Cell& c : rows[r]) {
            const auto [left, right] = cellRect(column, c.span);
            column += c.span;
            const double width = std::max(1.0, right - left - 2 * inset);
            if (!estimado.surelyFits(c.text, width) && metrics.horizontalAdvance(c.text) > width)
                tallest = std::max(tallest,
                                   metrics.boundingRect(QRectF(0, 0, width, 1e9), Qt::TextWordWrap, c.text).height());
        }
        heights[r] = tallest + 2 * inset;
        if (y + heights[r] > body.height() && r > pageStarts.back()) {
            pageStarts.push_back(r);
            y = next.height();
        }
        y += heights[r];
    }
    // What follows the table goes on the last page when it fits there, otherwise from a page of its own.
    const bool afterFits = y + after.height() <= body.height();
    const int afterPages = after.height() <= 0 || afterFits ? 0 : std::max(1, after.document.pageCount());
    const int pages = int(pageStarts.size()) + afterPages;

    QPainter propio;
    QPainter& painter = compartido ? *compartido->painter : propio;
    if (!compartido) {
        if (!propio.begin(&device))
            throw ReportError(QStringLiteral("NO SE PUDO ABRIR LA SALIDA DEL REPORTE"));
        propio.setTransform(transformacionDe(device)); // a calibrated printer only; identity elsewhere
    }
    QPen pen(columns.borderColor, columns.border);
    // Text takes only the pen's colour: with black borders one pen serves both, and the page does not switch pens
    // twice a cell (each switch writes the graphics state again).
    const bool onePen = columns.border <= 0 || pen.color() == QColor(Qt::black);
    if (columns.border <= 0)
        pen = QPen(Qt::black);
    GlifosDeLaPagina glifos;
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
            for (size_t r = pageStarts[page]; r < end; ++r) {
                int column = 0;
                for (const Cell& c : rows[r]) {
                    const auto [left, right] = cellRect(column, c.span);
                    column += c.span;
                    const QRectF cell(left, y, right - left, heights[r]);
                    if (columns.border > 0) {
                        if (!onePen)
                            painter.setPen(pen);
                        painter.drawRect(cell);
                    }
                    const QRectF text = cell.adjusted(inset, inset, -inset, -inset);
                    if (estimado.surelyFits(c.text, std::max(1.0, text.width())) &&
                        glifos.add(device, font, text, c.align, c.text, painter.layoutDirection()))
                        continue;
                    if (!onePen)
                        painter.setPen(Qt::black);
                    painter.drawText(text, int(c.align | Qt::AlignTop | Qt::TextWordWrap), c.text);
                }
                y += heights[r];
            }
            if (!onePen)
                painter.setPen(Qt::black);
            glifos.draw(painter);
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
    if (compartido)
        compartido->empezado = true;
    else
        painter.end();
}

} // namespace qv
