/*
 * Turns strings of digits into Interleaved 2 of 5 bars and draws them as filled rectangles inside
 * a Qt text document. prepare must run first: it swaps the barcode images for inline objects and
 * encodes their digits into the handler's cache. Qt's layout then calls intrinsicSize and
 * drawObject, which look the digits up in that cache and do not encode, so an unprepared object
 * has no size and no bars. Sizes are fixed in millimetres and become pixels through the resolution
 * of the layout's paint device.
 */
#include "platform/Barcode.h"

#include "platform/Errors.h"
#include "platform/ModuloImpresion.h"

#include <QAbstractTextDocumentLayout>
#include <QPaintDevice>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace qv {

static std::function<void(QList<BarcodeBar>&)>& barLayoutFault()
{
    static std::function<void(QList<BarcodeBar>&)> fault;
    return fault;
}

void setBarLayoutFaultForTests(std::function<void(QList<BarcodeBar>& bars)> fault)
{
    barLayoutFault() = std::move(fault);
}

BarcodeSymbol encodeInterleaved2of5(const QString& digits)
{
    // An empty text must be refused here, since the loop would let it through. Comparing with '0'
    // to '9' also refuses other Unicode digits, which toLatin1 below could not carry.
    bool onlyDigits = !digits.isEmpty();
    for (const QChar c : digits)
        onlyDigits = onlyDigits && c >= u'0' && c <= u'9';
    // An odd count would make zint put a 0 in front: the bars would no longer say what the slip says.
    if (!onlyDigits || digits.size() % 2 != 0)
        throw ReportError(QStringLiteral("CÓDIGO DE BARRAS INVÁLIDO (SE ESPERA UNA CANTIDAD PAR DE DÍGITOS): ") +
                          digits);

    BarcodeSymbol symbol;
    symbol.digits = digits;
    QString error;
    if (!moduloImpresion().codificaI2de5(digits.toLatin1(), symbol.modules, symbol.bars, error))
        throw ReportError(QStringLiteral("NO SE PUDO ARMAR EL CÓDIGO DE BARRAS: ") + error);
    if (barLayoutFault())
        barLayoutFault()(symbol.bars);
    return symbol;
}

BarcodeTextObject::BarcodeTextObject(QObject* parent)
    : QObject(parent)
{}

void BarcodeTextObject::prepare(QTextDocument& document)
{
    struct Found
    {
        int position;
        int length;
        QString digits;
        QTextCharFormat format;
    };
    // Matches are gathered first and replaced afterwards, because editing the text while walking
    // its blocks and fragments would upset the iterators.
    QList<Found> found;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.isImageFormat())
                continue;
            const QString name = format.toImageFormat().name();
            if (name.startsWith(kImagePrefix))
                found.append({fragment.position(), fragment.length(), name.mid(kImagePrefix.size()).trimmed(), format});
        }
    }
    // From the end, so the positions still to replace stay valid; as one edit, and before the document has a
    // layout, which would otherwise lay the whole document out again after every replacement.
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (auto it = found.crbegin(); it != found.crend(); ++it) {
        cursor.setPosition(it->position);
        cursor.setPosition(it->position + it->length, QTextCursor::KeepAnchor);
        if (it->digits.isEmpty()) {
            cursor.removeSelectedText();
            continue;
        }
        symbol(it->digits); // encodes now, so a bad barcode fails before any page is drawn
        QTextCharFormat format;
        format.setObjectType(kObjectType);
        format.setProperty(kDigitsProperty, it->digits);
        format.setVerticalAlignment(QTextCharFormat::AlignBottom);
        // Replaces the selected image with one U+FFFC character, the placeholder whose object type
        // makes the layout ask this handler for its size and drawing.
        cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
    }
    cursor.endEditBlock();
    document.documentLayout()->registerHandler(kObjectType, this);
}

// Encodes on first use and then answers from the cache. The reference points into the hash, so do
// not keep it across a later call that may insert.
const BarcodeSymbol& BarcodeTextObject::symbol(const QString& digits)
{
    auto it = m_symbols.find(digits);
    if (it == m_symbols.end())
        it = m_symbols.insert(digits, encodeInterleaved2of5(digits));
    return *it;
}

static double pixelsPerMm(QTextDocument* doc)
{
    // At 600 dpi a millimetre is 600 / 25.4 = 23.62 pixels; with no device, 96 dpi is assumed.
    const QPaintDevice* device = doc ? doc->documentLayout()->paintDevice() : nullptr;
    return (device ? device->logicalDpiX() : 96) / 25.4;
}

QSizeF BarcodeTextObject::intrinsicSize(QTextDocument* doc, int, const QTextFormat& format)
{
    const auto it = m_symbols.constFind(format.property(kDigitsProperty).toString());
    if (it == m_symbols.constEnd())
        return {};
    const double px = pixelsPerMm(doc);
    // A symbol of 400 modules takes (400 + 20) * 0.27 = 113.4 mm in width, quiet zones included.
    return {(it->modules + 2 * kBarcodeQuietModules) * kBarcodeModuleMm * px, kBarcodeHeightMm * px};
}

void BarcodeTextObject::drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int,
                                   const QTextFormat& format)
{
    const auto it = m_symbols.constFind(format.property(kDigitsProperty).toString());
    if (it == m_symbols.constEnd())
        return;
    const double module = kBarcodeModuleMm * pixelsPerMm(doc);
    const double left = rect.left() + kBarcodeQuietModules * module;
    painter->save();
    painter->setPen(Qt::NoPen);
    // Smoothing would leave grey edges and blur the narrow bars.
    painter->setRenderHint(QPainter::Antialiasing, false);
    for (const BarcodeBar& bar : it->bars)
        painter->fillRect(QRectF(left + bar.x * module, rect.top(), bar.width * module, rect.height()), Qt::black);
    painter->restore();
}

} // namespace qv
