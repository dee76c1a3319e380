#include "platform/ImageList.h"

#include "resources/Resources.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QPixmapCache>
#include <cmath>

namespace qv {
namespace {

// Every picture is stored at its logical size and at two and three times it; the icon engine picks by screen.
QIcon scaledIcon(const QString& stem)
{
    QIcon icon;
    icon.addFile(stem + QStringLiteral(".png"));
    icon.addFile(stem + QStringLiteral("@2x.png"));
    icon.addFile(stem + QStringLiteral("@3x.png"));
    return icon;
}

// The copy that best fits the screen, marked with its scale so that it keeps its logical size.
// Decoded once: the pixmap cache keeps it for later windows (and is emptied by Qt itself at exit).
QPixmap scaledPicture(const QString& stem, const QString& extension)
{
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    const int scale = qBound(1, int(std::ceil(ratio - 0.01)), 3);
    const QString file = scale == 1 ? stem + extension : stem + QStringLiteral("@%1x").arg(scale) + extension;
    QPixmap picture;
    if (QPixmapCache::find(file, &picture))
        return picture;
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
        QIcon made;
        for (int size : {16, 24, 32, 48, 64, 128, 256})
            made.addFile(QStringLiteral(":/images/appicon-%1.png").arg(size), QSize(size, size));
        return made;
    }();
    return icon;
}

QPixmap bannerPicture()
{
    initResources();
    return scaledPicture(QStringLiteral(":/images/banner"), QStringLiteral(".jpg"));
}

QPixmap splashPicture()
{
    initResources();
    return scaledPicture(QStringLiteral(":/images/splash"), QStringLiteral(".jpg"));
}

} // namespace qv
