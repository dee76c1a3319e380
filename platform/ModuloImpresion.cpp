// The print module's side: Qt's print support, zint and ZXing-cpp live here and nowhere else. Nothing here throws
// into the program (see ModuloImpresion.h).
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include "platform/Barcode.h"
#include "platform/ModuloImpresion.h"
#include "platform/ReportEngine.h"

#include <QApplication>
#include <QImage>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTimer>

#include <memory>
#include <zint.h>

namespace {

// Sets the print dialog's caption while a preview is open, and notes whether the user chose to print.
class DialogTitler : public QObject
{
public:
    explicit DialogTitler(const QString& title)
        : m_title(title)
    {
        // The preview creates its print dialog itself, so the filter sits on the application and
        // picks the dialog out when it is shown.
        qApp->installEventFilter(this);
    }
    ~DialogTitler() override { qApp->removeEventFilter(this); }
    // Set when the print dialog is accepted; the next paint request in vistaPrevia reads and
    // clears it.
    bool printing = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* dialog = qobject_cast<QPrintDialog*>(watched)) {
                dialog->setWindowTitle(m_title);
                // The preview keeps its print dialog and shows it again for every print: one connection each.
                // (Qt refuses Qt::UniqueConnection for a lambda, and without this the printer never saw its
                // calibration.)
                disconnect(dialog, &QDialog::accepted, this, nullptr);
                connect(dialog, &QDialog::accepted, this, [this] { printing = true; });
            }
        }
        // False lets the event go on to its object; true would keep the dialog from handling its
        // own show event.
        return false;
    }

private:
    QString m_title;
};

void preparaA4(QPrinter& printer, const QString& documento)
{
    printer.setDocName(documento);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    // Full page goes before the margins: in the standard layout mode Qt refuses margins below the
    // printer's minimum, so the zeros might not take.
    printer.setFullPage(true);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
}

class Impresion final : public qv::ModuloImpresion
{
public:
    bool codificaI2de5(const QByteArray& digitos, int& modulos, QList<qv::BarcodeBar>& barras, QString& error) override
    {
        try {
            // Frees the symbol on every way out, exceptions included; the error text lives inside
            // it and is therefore copied before returning.
            std::unique_ptr<zint_symbol, decltype(&ZBarcode_Delete)> zs(ZBarcode_Create(), &ZBarcode_Delete);
            if (!zs) {
                error = QStringLiteral("sin memoria");
                return false;
            }
            zs->symbology = BARCODE_C25INTER;
            zs->option_2 = 0; // no check digit added by zint
            zs->show_hrt = 0; // the report prints the digits itself
            int rc = ZBarcode_Encode(zs.get(), reinterpret_cast<const unsigned char*>(digitos.constData()),
                                     int(digitos.size()));
            // Codes below ZINT_ERROR are success or warnings, and both go on to build the vector
            // drawing. The test after it covers a failure of either step.
            if (rc < ZINT_ERROR)
                rc = ZBarcode_Buffer_Vector(zs.get(), 0);
            if (rc >= ZINT_ERROR || !zs->vector || zs->width <= 0) {
                error = QString::fromLatin1(zs->errtxt);
                return false;
            }
            // The outputs are first touched here, so a symbol zint rejects leaves modulos and
            // barras as the caller had them.
            modulos = zs->width;
            // Turns drawing units into modules: with 100 modules drawn 200 units wide, unit is 2,
            // and a bar at 10 that is 6 wide becomes start 5, width 3.
            const double unit = double(zs->vector->width) / zs->width; // vector units per module
            barras.clear();
            for (const zint_vector_rect* r = zs->vector->rectangles; r; r = r->next)
                barras.append({r->x / unit, r->width / unit});
            return true;
        } catch (const std::exception& e) {
            error = QString::fromLocal8Bit(e.what());
            return false;
        }
    }

    QString leeI2de5(const QImage& gris) override
    {
        try {
            ZXing::DecodeHints hints;
            hints.setFormats(ZXing::BarcodeFormat::ITF);
            hints.setTryHarder(false);
            // The view borrows the pixels without copying, one byte each, so gris must be 8-bit.
            // The row length is passed because QImage pads its rows: 101 pixels usually take 104
            // bytes.
            const ZXing::ImageView vista(gris.constBits(), gris.width(), gris.height(), ZXing::ImageFormat::Lum,
                                         int(gris.bytesPerLine()));
            const ZXing::Result r = ZXing::ReadBarcode(vista, hints);
            return r.isValid() ? QString::fromStdString(r.text()) : QString();
        } catch (const std::exception&) {
            return {}; // read as nothing: the caller refuses the page
        }
    }

    std::exception_ptr vistaPrevia(QWidget* owner, const qv::ReportSettings& settings, const PintaVista& pinta) override
    {
        // Filled from inside the paint slot and returned after the preview closes; a later failure
        // replaces an earlier one.
        std::exception_ptr failure;
        try {
            QPrinter printer(QPrinter::HighResolution);
            preparaA4(printer, settings.jobTitle);
            QPrintPreviewDialog preview(&printer, owner);
            preview.setWindowTitle(settings.previewTitle);
            DialogTitler titler(settings.outputOptionsTitle);
            QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&](QPrinter* target) {
                // The same signal asks for the on-screen pages and for the print. The flag is
                // cleared before painting, so a later screen repaint is not taken for a print even
                // when pinta throws.
                const bool printing = titler.printing;
                titler.printing = false;
                try {
                    // Accepting the dialog with PDF output gives printing true but real false, so
                    // pinta gets an empty printer name.
                    const bool real = printing && target->outputFormat() == QPrinter::NativeFormat;
                    pinta(*target, real, real ? target->printerName() : QString(), &preview);
                } catch (...) {
                    // An exception must not travel through Qt's signal delivery, so it is kept
                    // here while the preview stays open.
                    failure = std::current_exception();
                }
            });
            // The setting is a percentage: 125 gives a factor of 1.25.
            const double zoom = settings.previewZoom / 100.0;
            // Waits for the event loop that exec() starts, so the zoom is set on a preview already
            // being shown. With the preview as context, the call is dropped if the preview is
            // destroyed first.
            QTimer::singleShot(0, &preview, [&preview, zoom] {
                if (auto* widget = preview.findChild<QPrintPreviewWidget*>()) {
                    widget->setZoomMode(QPrintPreviewWidget::CustomZoom);
                    widget->setZoomFactor(zoom);
                }
            });
            preview.exec();
        } catch (...) {
            failure = std::current_exception();
        }
        return failure;
    }

    QStringList impresoras(QString& porDefecto) override
    {
        porDefecto = QPrinterInfo::defaultPrinterName();
        return QPrinterInfo::availablePrinterNames();
    }

    std::exception_ptr imprime(const QString& impresora, const QString& documento,
                               const std::function<void(QPagedPaintDevice& device)>& pinta, bool& encontrada) override
    {
        try {
            QPrinter printer(QPrinter::HighResolution);
            printer.setPrinterName(impresora);
            // Set before any painting, because a null return alone does not tell a finished job
            // from a printer that was not found.
            encontrada = printer.isValid();
            if (!encontrada)
                return {};
            preparaA4(printer, documento);
            pinta(printer);
            return {};
        } catch (...) {
            return std::current_exception();
        }
    }
};

} // namespace

// C linkage keeps the plain name that dlsym looks up, and default visibility exports it even when
// the build hides symbols.
extern "C" __attribute__((visibility("default"))) qv::ModuloImpresion* quelvora_impresion_v1()
{
    // The loader casts a bare pointer to this type with no check of its own, so a changed
    // signature must fail to compile here.
    static_assert(std::is_same_v<decltype(&quelvora_impresion_v1), QvImpresionEntrada>);
    // One object for the life of the process; callers share it and never delete it.
    static Impresion impresion;
    return &impresion;
}
