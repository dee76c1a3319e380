/*
 * Draws the barcodes of a report's HTML into images of their own, reads them back and judges the
 * readings. leeCodigosDeBarras does the drawing and reading, and both checks build on it. One
 * wants every barcode to read as the stored digits; the other accepts no barcode that asks for
 * digits or can be read. Both refuse by throwing ReportError, which the caller must let stop the
 * print.
 */
#include "platform/VerificaCodigo.h"

#include "platform/Barcode.h"
#include "platform/Errors.h"
#include "platform/ModuloImpresion.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>

#include <cmath>

namespace qv {
namespace {

// A box blur of the given radius, along both axes.
QImage desenfoca(const QImage& in, int radio)
{
    // The image must have one byte per pixel, as the scan lines are indexed directly by x.
    if (radio <= 0)
        return in;
    QImage out = in;
    const int w = in.width();
    const int h = in.height();
    for (int y = 0; y < h; ++y) {
        const uchar* src = in.constScanLine(y);
        uchar* dst = out.scanLine(y);
        for (int x = 0; x < w; ++x) {
            int suma = 0, n = 0;
            // The window is cut at the borders and divided by the pixels it really holds: with
            // radio 2, x = 0 averages three pixels and an inner one five. A white margin therefore
            // stays white up to the border.
            for (int k = std::max(0, x - radio); k <= std::min(w - 1, x + radio); ++k, ++n)
                suma += src[k];
            dst[x] = uchar(suma / n);
        }
    }
    // The vertical pass reads out and writes fin; in a single image it would average rows it had
    // already blurred.
    QImage fin = out;
    for (int y = 0; y < h; ++y) {
        uchar* dst = fin.scanLine(y);
        for (int x = 0; x < w; ++x) {
            int suma = 0, n = 0;
            for (int k = std::max(0, y - radio); k <= std::min(h - 1, y + radio); ++k, ++n)
                suma += out.constScanLine(k)[x];
            dst[x] = uchar(suma / n);
        }
    }
    return fin;
}

} // namespace

QList<LecturaCodigo> leeCodigosDeBarras(const QString& html, int dpi, int desenfoque)
{
    // Only the barcodes matter here: a document of just the report's barcode images (in order) is neither laid
    // out nor parsed whole, and a device of the wanted resolution gives the objects the size they have on the
    // page. Values are escaped in the report, so no text can pose as an image source.
    static const QRegularExpression fuente(QStringLiteral(R"re(\bsrc\s*=\s*"%1([^"]*)")re")
                                               .arg(QRegularExpression::escape(BarcodeTextObject::kImagePrefix)),
                                           QRegularExpression::CaseInsensitiveOption);
    QString soloCodigos;
    // The captured text holds no double quote, so it goes back between quotes as it stands, still
    // escaped.
    for (const QRegularExpressionMatch& m : fuente.globalMatch(html))
        soloCodigos += QStringLiteral("<p><img src=\"%1%2\"></p>").arg(BarcodeTextObject::kImagePrefix, m.captured(1));
    // The layout keeps only a pointer to this device. Declared before documento, it is destroyed
    // after it.
    QImage resolucion(1, 1, QImage::Format_Grayscale8);
    // QImage counts dots per metre: 300 dpi gives 11811.
    resolucion.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    resolucion.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    QTextDocument documento;
    documento.documentLayout()->setPaintDevice(&resolucion);
    documento.setHtml(soloCodigos);
    BarcodeTextObject barras;
    barras.prepare(documento);

    QList<LecturaCodigo> lecturas;
    for (QTextBlock block = documento.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragmento = it.fragment();
            const QTextCharFormat formato = fragmento.charFormat();
            if (formato.objectType() != BarcodeTextObject::kObjectType)
                continue;
            // A fragment can join neighbouring objects of equal format, one character each, so
            // every position is drawn and read on its own.
            for (int i = 0; i < fragmento.length(); ++i) {
                const QSizeF tam = barras.intrinsicSize(&documento, fragmento.position() + i, formato);
                // Rounded up so that a fractional size loses no bar at the edge: 350.4 gives 351
                // pixels.
                QImage imagen(int(std::ceil(tam.width())), int(std::ceil(tam.height())), QImage::Format_Grayscale8);
                imagen.fill(Qt::white);
                {
                    // The inner block ends the painter before the image is read.
                    QPainter p(&imagen);
                    barras.drawObject(&p, QRectF(QPointF(0, 0), tam), &documento, fragmento.position() + i, formato);
                }
                lecturas.append({formato.property(BarcodeTextObject::kDigitsProperty).toString(),
                                 moduloImpresion().leeI2de5(desenfoca(imagen, desenfoque))});
            }
        }
    }
    return lecturas;
}

void verificaCodigosDeBarras(const QString& html, const QString& guardado, const QString& boleta, bool anulada)
{
    auto falla = [&boleta](const QString& motivo) {
        return ReportError(QStringLiteral("LA BOLETA %1 NO SE IMPRIME: %2").arg(boleta, motivo));
    };
    if (anulada)
        throw falla(QStringLiteral("ESTÁ ANULADA Y NO PUEDE LLEVAR UN CÓDIGO DE BARRAS VÁLIDO"));
    // The range test takes 0 to 9 only; QChar::isDigit would also accept the digits of other
    // scripts.
    bool soloDigitos = guardado.size() == kDigitosCodigoBoleta;
    for (const QChar c : guardado)
        soloDigitos = soloDigitos && c >= u'0' && c <= u'9';
    // This must come before the comparison below: an empty guardado would equal the empty text of
    // a barcode that could not be read.
    if (!soloDigitos)
        throw falla(QStringLiteral("SU CÓDIGO DE BARRAS GUARDADO NO TIENE %1 DÍGITOS ('%2')")
                        .arg(kDigitosCodigoBoleta)
                        .arg(guardado));
    const QList<LecturaCodigo> lecturas = leeCodigosDeBarras(html);
    // Without this test the loop would have nothing to compare and a page with no barcode would
    // pass.
    if (lecturas.isEmpty())
        throw falla(QStringLiteral("LA PÁGINA NO LLEVA CÓDIGO DE BARRAS"));
    // The first copy that differs stops the whole slip; lecturas[0] is named as copy 1 in the
    // message.
    for (int i = 0; i < lecturas.size(); ++i) {
        if (lecturas[i].leido == guardado)
            continue;
        throw falla(lecturas[i].leido.isEmpty()
                        ? QStringLiteral("EL CÓDIGO DE BARRAS DEL EJEMPLAR %1 NO SE PUEDE LEER").arg(i + 1)
                        : QStringLiteral("EL CÓDIGO DE BARRAS DEL EJEMPLAR %1 SE LEE %2 EN LUGAR DE %3")
                              .arg(i + 1)
                              .arg(lecturas[i].leido, guardado));
    }
}

void verificaSinCodigoDeBarras(const QString& html, const QString& boleta)
{
    for (const LecturaCodigo& l : leeCodigosDeBarras(html)) {
        // Either sign is enough to refuse: digits the page asks for, even if the bars cannot be
        // read, or bars that decode to something.
        if (!l.impreso.isEmpty() || !l.leido.isEmpty())
            throw ReportError(QStringLiteral("LA BOLETA %1 ESTÁ ANULADA Y EL REPORTE LE PONE CÓDIGO DE BARRAS: NO SE "
                                             "IMPRIME (EL ARCHIVO boleta.rav DEBE OMITIRLO EN LAS ANULADAS)")
                                  .arg(boleta));
    }
}

} // namespace qv
