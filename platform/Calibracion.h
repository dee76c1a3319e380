#pragma once
// Printer calibration: a printer that shifts or stretches the page is corrected by an offset in millimetres and a
// scale in per cent, kept per printer name in the user's settings. The window layer applies it only while a report
// goes to a real printer; PDF files (the archive, the test destination) stay true to size.
//
//   qv::CalibracionAplicada scope(printer, qv::leeCalibracion(printer.printerName()));
//   paint(printer); // paintReport asks transformacionDe(device)

#include <QString>
#include <QTransform>

class QPaintDevice;
class QPainter;

namespace qv {

struct CalibracionImpresora
{
    static constexpr double kDesplazamientoMaximoMm = 20;
    static constexpr double kEscalaMinima = 90;
    static constexpr double kEscalaMaxima = 110;

    double horizontalMm = 0; // positive: to the right
    double verticalMm = 0;   // positive: downwards
    double escala = 100;     // per cent, around the page's top left corner

    bool neutra() const { return horizontalMm == 0 && verticalMm == 0 && escala == 100; }
    // Values out of range are brought back to the nearest limit.
    CalibracionImpresora acotada() const;
    // The painter transform for a device of this resolution (dots per inch).
    QTransform transformacion(double dpiX, double dpiY) const;
    bool operator==(const CalibracionImpresora&) const = default;
};

// Stored under "calibracion/<printer name>" in the user's settings (QSettings of the application). A stored value
// that is not a number reads as no correction (0 mm, 100 %); numbers out of range come back to the nearest limit.
CalibracionImpresora leeCalibracion(const QString& impresora);
void guardaCalibracion(const QString& impresora, const CalibracionImpresora& calibracion);

// While it lives, transformacionDe(device) answers the calibration for that device. The report painter calls it
// right after it begins painting, so nothing else needs to know whether the device is a printer.
class CalibracionAplicada
{
public:
    CalibracionAplicada(const QPaintDevice* device, const CalibracionImpresora& calibracion);
    ~CalibracionAplicada();
    CalibracionAplicada(const CalibracionAplicada&) = delete;
    CalibracionAplicada& operator=(const CalibracionAplicada&) = delete;

private:
    const QPaintDevice* m_device;
};

// Identity unless a CalibracionAplicada covers this device.
QTransform transformacionDe(const QPaintDevice& device);

// The sample digits of the test page's barcode (a real slip's layout, not a real slip).
inline const QString kCodigoDePrueba = QStringLiteral("302120240500010000012300000012345202405319");

// The calibration test page on an A4 device: millimetre rulers along the top and left edges, a 100 mm square and
// a sample barcode. The painter is active on the device and already carries any calibration.
void dibujaPaginaDePrueba(QPainter& painter, const QPaintDevice& device);

} // namespace qv
