/*
 * Keeps a shift and a scale for each printer in the user's settings and turns them into a painter
 * transform. Values pass through acotada on reading, on saving, on registering and on building the
 * transform, so none of these steps lets an out-of-range number through. A CalibracionAplicada
 * puts the calibration of one device in a table shared under g_mutex, and transformacionDe looks
 * it up there while the scope lives. The test page is drawn in the device's own millimetres, for
 * measuring what correction a printer needs.
 */
#include "platform/Calibracion.h"

#include "platform/Barcode.h"

#include <QFont>
#include <QHash>
#include <QMutex>
#include <QPaintDevice>
#include <QPainter>
#include <QSettings>

#include <algorithm>
#include <cmath>

namespace qv {
namespace {

QMutex g_mutex;
QHash<const QPaintDevice*, CalibracionImpresora>& aplicadas()
{
    static QHash<const QPaintDevice*, CalibracionImpresora> h;
    return h;
}

// Two names that differ only in these characters share one key: "Sala/1" and "Sala_1" both give
// calibracion/Sala_1. An empty name gets "_", so the key never ends in a bare slash.
QString clave(const QString& impresora)
{
    // Printer names may hold "/" and "\", which QSettings takes as groups.
    QString nombre = impresora;
    nombre.replace(u'/', u'_').replace(u'\\', u'_');
    return QStringLiteral("calibracion/") + (nombre.isEmpty() ? QStringLiteral("_") : nombre);
}

} // namespace

CalibracionImpresora CalibracionImpresora::acotada() const
{
    // The finite test comes first because std::clamp would hand a NaN back unchanged. With it, 35
    // mm becomes 20, a scale of 80 becomes 90, and a NaN scale becomes 100.
    auto fija = [](double v, double lo, double hi, double porDefecto) {
        return std::isfinite(v) ? std::clamp(v, lo, hi) : porDefecto;
    };
    CalibracionImpresora c;
    c.horizontalMm = fija(horizontalMm, -kDesplazamientoMaximoMm, kDesplazamientoMaximoMm, 0);
    c.verticalMm = fija(verticalMm, -kDesplazamientoMaximoMm, kDesplazamientoMaximoMm, 0);
    c.escala = fija(escala, kEscalaMinima, kEscalaMaxima, 100);
    return c;
}

QTransform CalibracionImpresora::transformacion(double dpiX, double dpiY) const
{
    const CalibracionImpresora c = acotada();
    QTransform t;
    // QTransform applies the later call first to a point, so the page is scaled about its corner
    // and then shifted by an unscaled offset. At 600 dpi, with 2 mm and 98 per cent, x = 1000 goes
    // to 1000 * 0.98 + 47.24 = 1027.24.
    t.translate(c.horizontalMm * dpiX / 25.4, c.verticalMm * dpiY / 25.4);
    t.scale(c.escala / 100.0, c.escala / 100.0);
    return t;
}

CalibracionImpresora leeCalibracion(const QString& impresora)
{
    QSettings s;
    s.beginGroup(clave(impresora));
    // A value that does not read as a number is no correction at all, not the nearest limit.
    const auto numero = [&s](const QString& nombre, double neutro) {
        bool ok = false;
        const double v = s.value(nombre).toDouble(&ok);
        return ok ? v : neutro;
    };
    CalibracionImpresora c;
    c.horizontalMm = numero(QStringLiteral("horizontalMm"), 0);
    c.verticalMm = numero(QStringLiteral("verticalMm"), 0);
    c.escala = numero(QStringLiteral("escala"), 100);
    // A hand-edited settings file must not throw the page off the sheet.
    return c.acotada();
}

void guardaCalibracion(const QString& impresora, const CalibracionImpresora& calibracion)
{
    const CalibracionImpresora c = calibracion.acotada();
    QSettings s;
    s.beginGroup(clave(impresora));
    s.setValue(QStringLiteral("horizontalMm"), c.horizontalMm);
    s.setValue(QStringLiteral("verticalMm"), c.verticalMm);
    s.setValue(QStringLiteral("escala"), c.escala);
    s.endGroup();
    s.sync();
}

CalibracionAplicada::CalibracionAplicada(const QPaintDevice* device, const CalibracionImpresora& calibracion)
    : m_device(device)
{
    QMutexLocker lock(&g_mutex);
    // The table holds one entry per device address: a second scope on the same device would
    // replace the first, and the end of either removes the entry.
    aplicadas().insert(device, calibracion.acotada());
}

CalibracionAplicada::~CalibracionAplicada()
{
    QMutexLocker lock(&g_mutex);
    aplicadas().remove(m_device);
}

QTransform transformacionDe(const QPaintDevice& device)
{
    QMutexLocker lock(&g_mutex);
    const auto it = aplicadas().constFind(&device);
    if (it == aplicadas().constEnd())
        return {};
    // Computed under the lock, since another thread's insert or remove could invalidate the
    // iterator.
    return it->transformacion(device.logicalDpiX(), device.logicalDpiY());
}

void dibujaPaginaDePrueba(QPainter& painter, const QPaintDevice& device)
{
    const double mmX = device.logicalDpiX() / 25.4;
    const double mmY = device.logicalDpiY() / 25.4;
    const double anchoMm = device.width() / mmX;
    const double altoMm = device.height() / mmY;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen fina(Qt::black);
    fina.setWidthF(0.15 * mmX);
    painter.setPen(fina);
    QFont letra(QStringLiteral("DejaVu Sans"));
    letra.setPointSizeF(6);
    painter.setFont(QFont(letra, &device));

    // Rulers from the sheet's edges: a tick every millimetre, longer every 5, numbered every 10.
    for (int mm = 0; mm <= int(anchoMm); ++mm) {
        const double largo = mm % 10 == 0 ? 6 : mm % 5 == 0 ? 4 : 2;
        painter.drawLine(QPointF(mm * mmX, 0), QPointF(mm * mmX, largo * mmY));
        if (mm % 10 == 0 && mm > 0)
            painter.drawText(QPointF(mm * mmX + 0.5 * mmX, 8.5 * mmY), QString::number(mm));
    }
    for (int mm = 0; mm <= int(altoMm); ++mm) {
        const double largo = mm % 10 == 0 ? 6 : mm % 5 == 0 ? 4 : 2;
        painter.drawLine(QPointF(0, mm * mmY), QPointF(largo * mmX, mm * mmY));
        if (mm % 10 == 0 && mm > 0)
            painter.drawText(QPointF(7 * mmX, mm * mmY + 2.5 * mmY), QString::number(mm));
    }

    // The square starts 40 mm from both edges: read its sides on the rulers to find offset and scale.
    const QRectF cuadrado(40 * mmX, 40 * mmY, 100 * mmX, 100 * mmY);
    // The far sides fall at 140 mm. If, printed without correction, a side measures 98 mm on
    // paper, the scale to set is 100 * 100 / 98 = 102.04 per cent.
    painter.drawRect(cuadrado);
    letra.setPointSizeF(10);
    painter.setFont(QFont(letra, &device));
    painter.drawText(
        cuadrado, Qt::AlignCenter,
        QStringLiteral("CUADRADO DE 100 mm\nsus lados deben medir 100 mm\ny empezar a 40 mm de los bordes"));
    painter.drawText(QPointF(40 * mmX, 30 * mmY), QStringLiteral("Quelvora - página de prueba de la impresora"));

    // A sample barcode drawn with the slip's bar sizes, 160 mm from the top.
    const BarcodeSymbol simbolo = encodeInterleaved2of5(kCodigoDePrueba);
    const double modulo = kBarcodeModuleMm * mmX;
    // Leaves the quiet zone of 10 * 0.27 = 2.7 mm free, so bar positions count from 42.7 mm.
    const double izquierda = 40 * mmX + kBarcodeQuietModules * modulo;
    const double arriba = 160 * mmY;
    for (const BarcodeBar& barra : simbolo.bars)
        painter.fillRect(QRectF(izquierda + barra.x * modulo, arriba, barra.width * modulo, kBarcodeHeightMm * mmY),
                         Qt::black);
    letra.setPointSizeF(9);
    painter.setFont(QFont(letra, &device));
    painter.drawText(QPointF(40 * mmX, arriba + (kBarcodeHeightMm + 5) * mmY), kCodigoDePrueba);
    painter.restore();
}

} // namespace qv
