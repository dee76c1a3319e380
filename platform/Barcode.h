#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTextObjectInterface>
#include <functional>

class QTextDocument;

namespace qv {

// Interleaved 2 of 5 as drawn on the slip: a bank scanner wants 0.25 to 0.30 mm narrow bars, 3:1 wide bars,
// ten narrow bars of quiet zone each side and at least 13 mm of height.
inline constexpr double kBarcodeModuleMm = 0.27;
inline constexpr double kBarcodeHeightMm = 15.0;
inline constexpr int kBarcodeQuietModules = 10;

struct BarcodeBar
{
    double x = 0;     // in modules, from the start of the symbol (quiet zone not included)
    double width = 0; // in modules
};

struct BarcodeSymbol
{
    QString digits;
    int modules = 0; // width of the symbol without quiet zones
    QList<BarcodeBar> bars;
};

// Encodes an even number of digits as Interleaved 2 of 5 without a check digit of its own (the digits carry
// theirs). Throws ReportError for anything else.
BarcodeSymbol encodeInterleaved2of5(const QString& digits);

// Lets a test damage the bar layout every later encoding produces, to prove that the print checks catch it; null
// removes the fault. The program never sets it.
void setBarLayoutFaultForTests(std::function<void(QList<BarcodeBar>& bars)> fault);

// Draws barcodes inside a QTextDocument as vector bars. A report asks for one with <img src="qv-barcode:DIGITS">;
// prepare() turns every such image into a barcode object (an empty digit text leaves nothing).
class BarcodeTextObject : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    static constexpr int kObjectType = QTextFormat::UserObject + 42;
    static constexpr int kDigitsProperty = QTextFormat::UserProperty + 42;
    static inline const QString kImagePrefix = QStringLiteral("qv-barcode:");

    explicit BarcodeTextObject(QObject* parent = nullptr);

    // Registers this handler on the document's layout and replaces the barcode images. Throws ReportError.
    void prepare(QTextDocument& document);

    QSizeF intrinsicSize(QTextDocument* doc, int posInDocument, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int posInDocument,
                    const QTextFormat& format) override;

private:
    const BarcodeSymbol& symbol(const QString& digits);
    QHash<QString, BarcodeSymbol> m_symbols;
};

} // namespace qv
