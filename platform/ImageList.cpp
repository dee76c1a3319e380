#include "platform/ImageList.h"

#include "resources/Resources.h"

#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <algorithm>
#include <cmath>
#include <future>
#include <mutex>

namespace qv {
namespace {

// An icon kept as files of known square sizes, each decoded the first time a pixmap of about its size is asked
// for: a plain QIcon decodes every file it is given at once, which showed in the start-up (seven sizes of the
// application icon and three copies of each shared picture for one screen).
class IconoPorArchivos : public QIconEngine
{
public:
    struct Archivo
    {
        QString nombre;
        int lado; // pixels
    };

    explicit IconoPorArchivos(QList<Archivo> archivos)
        : m_archivos(std::move(archivos))
    {
        std::sort(m_archivos.begin(), m_archivos.end(),
                  [](const Archivo& a, const Archivo& b) { return a.lado < b.lado; });
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return decodificado(size).pixmap(size, mode, state);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        decodificado(rect.size() * ratio).paint(painter, rect, Qt::AlignCenter, mode, state);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int lado = elegido(size).lado;
        return {std::min(size.width(), lado), std::min(size.height(), lado)};
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> out;
        for (const Archivo& a : std::as_const(m_archivos))
            out << QSize(a.lado, a.lado);
        return out;
    }

    QIconEngine* clone() const override { return new IconoPorArchivos(*this); }
    QString key() const override { return QStringLiteral("qv-archivos"); }

private:
    // The smallest file that covers the size asked for, else the largest.
    const Archivo& elegido(const QSize& size) const
    {
        const int lado = std::max(size.width(), size.height());
        for (const Archivo& a : m_archivos) {
            if (a.lado >= lado)
                return a;
        }
        return m_archivos.constLast();
    }

    // A plain icon of the one decoded file: it draws the disabled and selected looks as the style wants them.
    QIcon decodificado(const QSize& size)
    {
        const Archivo& a = elegido(size);
        auto found = m_hechos.find(a.nombre);
        if (found == m_hechos.end())
            found = m_hechos.insert(a.nombre, QIcon(QPixmap(a.nombre)));
        return *found;
    }

    QList<Archivo> m_archivos;
    QHash<QString, QIcon> m_hechos;
};

// Every picture is stored at its logical size (16 pixels) and at two and three times it; the engine picks by screen.
QIcon scaledIcon(const QString& stem)
{
    return QIcon(new IconoPorArchivos({{stem + QStringLiteral(".png"), 16},
                                       {stem + QStringLiteral("@2x.png"), 32},
                                       {stem + QStringLiteral("@3x.png"), 48}}));
}

int screenScale()
{
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    return qBound(1, int(std::ceil(ratio - 0.01)), 3);
}

QString scaledFile(const QString& stem, const QString& extension, int scale)
{
    return scale == 1 ? stem + extension : stem + QStringLiteral("@%1x").arg(scale) + extension;
}

// A picture being decoded on a thread of its own, started before the window that shows it is built.
struct Anticipada
{
    QString file;
    std::future<QImage> image;
};
std::mutex g_anticipadaMutex;
Anticipada& anticipada()
{
    static Anticipada a;
    return a;
}

QImage decodifica(const QString& file)
{
    QImageReader reader(file);
    QImage image = reader.read();
    // The format a pixmap of this screen keeps, so the conversion is not left to the window's thread.
    if (!image.isNull() && !image.hasAlphaChannel())
        image.convertTo(QImage::Format_RGB32);
    return image;
}

// The copy that best fits the screen, marked with its scale so that it keeps its logical size.
// Decoded once: the pixmap cache keeps it for later windows (and is emptied by Qt itself at exit).
QPixmap scaledPicture(const QString& stem, const QString& extension)
{
    const int scale = screenScale();
    const QString file = scaledFile(stem, extension, scale);
    QPixmap picture;
    if (QPixmapCache::find(file, &picture))
        return picture;
    std::future<QImage> pendiente;
    {
        const std::lock_guard lock(g_anticipadaMutex);
        if (anticipada().file == file && anticipada().image.valid())
            pendiente = std::move(anticipada().image);
    }
    if (pendiente.valid())
        picture = QPixmap::fromImage(pendiente.get());
    else
        picture.load(file);
    picture.setDevicePixelRatio(scale);
    QPixmapCache::insert(file, picture);
    return picture;
}

} // namespace

const QList<QIcon>& sharedImages()
{
    static const QList<QIcon> images = [] {
        initResources();
        QList<QIcon> list;
        for (int i = 0; i < kSharedImageCount; ++i)
            list << scaledIcon(QStringLiteral(":/images/image%1").arg(i, 2, 10, QLatin1Char('0')));
        return list;
    }();
    return images;
}

QIcon sharedImage(int index)
{
    const QList<QIcon>& images = sharedImages();
    return index >= 0 && index < images.size() ? images.at(index) : QIcon();
}

// One icon for the application and its windows, so each size is decoded once.
QIcon applicationIcon()
{
    static const QIcon icon = [] {
        initResources();
        QList<IconoPorArchivos::Archivo> archivos;
        for (int size : {16, 24, 32, 48, 64, 128, 256})
            archivos.append({QStringLiteral(":/images/appicon-%1.png").arg(size), size});
        return QIcon(new IconoPorArchivos(archivos));
    }();
    return icon;
}

QPixmap bannerPicture()
{
    initResources();
    return scaledPicture(QStringLiteral(":/images/banner"), QStringLiteral(".jpg"));
}

void anticipaBanner()
{
    initResources();
    const QString file = scaledFile(QStringLiteral(":/images/banner"), QStringLiteral(".jpg"), screenScale());
    const std::lock_guard lock(g_anticipadaMutex);
    if (anticipada().image.valid() || QPixmapCache::find(file, nullptr))
        return;
    anticipada() = Anticipada{file, std::async(std::launch::async, decodifica, file)};
}

QPixmap splashPicture()
{
    initResources();
    return scaledPicture(QStringLiteral(":/images/splash"), QStringLiteral(".jpg"));
}

} // namespace qv
