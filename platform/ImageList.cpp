#include "platform/ImageList.h"

#include "resources/Resources.h"

#include <QGuiApplication>
#include <QPixmap>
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
QPixmap scaledPicture(const QString& stem, const QString& extension)
{
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    const int scale = qBound(1, int(std::ceil(ratio - 0.01)), 3);
    if (scale == 1)
        return QPixmap(stem + extension);
    QPixmap picture(stem + QStringLiteral("@%1x").arg(scale) + extension);
    picture.setDevicePixelRatio(scale);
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

QIcon applicationIcon()
{
    initResources();
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/images/appicon-%1.png").arg(size), QSize(size, size));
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
