#pragma once
// The slip reads its own barcodes back before it goes anywhere: every barcode of the expanded report is drawn as
// the page carries it (same drawing, same size in millimetres) at printer resolution and decoded with ZXing-cpp.
//
//   qv::verificaCodigosDeBarras(html, storedDigits, QStringLiteral("0001-00000123"));

#include <QList>
#include <QString>

namespace qv {

struct LecturaCodigo
{
    QString impreso; // the digits the page asks for
    QString leido;   // what the reader made of the drawn bars; empty when it read nothing
};

// How a reader sees the barcodes of a report page, in document order (one per copy of the slip). desenfoque
// smears the bars over that many pixels each side, as a worn printer does.
QList<LecturaCodigo> leeCodigosDeBarras(const QString& html, int dpi = 300, int desenfoque = 0);

// Throws ReportError naming the slip unless the report carries at least one barcode and every one reads back at
// 300 dpi as exactly the stored digits, which must be 42. An annulled slip never passes: anulada throws at once.
void verificaCodigosDeBarras(const QString& html, const QString& guardado, const QString& boleta, bool anulada = false);

// What an annulled slip must pass instead: the page carries no barcode at all (nothing a scanner could take for a
// payment). Throws ReportError naming the slip otherwise.
void verificaSinCodigoDeBarras(const QString& html, const QString& boleta);

inline constexpr int kDigitosCodigoBoleta = 42;

} // namespace qv
