#pragma once

// The print module (quelvora-impresion.so): everything that needs Qt's print support, the barcode encoder (zint)
// or the barcode reader (ZXing). The program loads it the first time it draws a barcode, reads one back or goes
// to a printer, so that none of those libraries is loaded at start-up. Module and program are built together
// from these sources, so Qt types cross this line; exceptions do not: a failure comes back as text, and what a
// caller's own function throws comes back to it as an exception_ptr.
//
//   qv::ModuloImpresion& m = qv::moduloImpresion(); // ReportError when it cannot be loaded

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>

class QImage;
class QPagedPaintDevice;
class QWidget;

namespace qv {

struct BarcodeBar;
struct ReportSettings;

class ModuloImpresion
{
public:
    // The bars of Interleaved 2 of 5 for an even number of digits, no check digit added, in modules from the start
    // of the symbol; modules is the symbol's width. False with the encoder's reason in error.
    virtual bool codificaI2de5(const QByteArray& digitos, int& modulos, QList<BarcodeBar>& barras, QString& error) = 0;
    // The digits of the Interleaved 2 of 5 barcode a reader finds in an 8-bit grey image; empty when none.
    virtual QString leeI2de5(const QImage& gris) = 0;

    // Paints every page on target. aImpresora: the user chose to print and target is a real printer (not a PDF
    // file), named impresora; ventana: the preview window, for windows of its own.
    using PintaVista =
        std::function<void(QPagedPaintDevice& target, bool aImpresora, const QString& impresora, QWidget* ventana)>;
    // The modal preview of an A4 page set over owner (its title, the print dialog's, the job's name and the zoom
    // from settings), from which the user prints or saves a PDF. Returns, once it is closed, what pinta threw (null
    // when nothing).
    virtual std::exception_ptr vistaPrevia(QWidget* owner, const ReportSettings& settings, const PintaVista& pinta) = 0;

    // The printers installed now, and the default one's name.
    virtual QStringList impresoras(QString& porDefecto) = 0;
    // Paints on the named printer, A4 and full page, as one job. encontrada false: no such printer, nothing
    // painted. Returns what pinta threw.
    virtual std::exception_ptr imprime(const QString& impresora, const QString& documento,
                                       const std::function<void(QPagedPaintDevice& device)>& pinta,
                                       bool& encontrada) = 0;

protected:
    ~ModuloImpresion() = default; // the module's own, never deleted
};

// The module, loaded at the first call (from any thread) and kept. Throws ReportError when it cannot be loaded.
ModuloImpresion& moduloImpresion();

} // namespace qv

// The name carries the version of the interface above: a module of another build is not found instead of misused.
#define QV_IMPRESION_ENTRADA "quelvora_impresion_v1"
extern "C" {
typedef qv::ModuloImpresion* (*QvImpresionEntrada)();
}
