#include "platform/ImageList.h"

#include "resources/Resources.h"

#include <QPixmap>

namespace qv {

const QList<QIcon>& sharedImages()
{
    static const QList<QIcon> images = [] {
        initResources();
        QList<QIcon> list;
        for (int i = 0; i < kSharedImageCount; ++i)
            list << QIcon(QStringLiteral(":/images/image%1.png").arg(i, 2, 10, QLatin1Char('0')));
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
    return QIcon(QStringLiteral(":/images/appicon.png"));
}

QPixmap bannerPicture()
{
    initResources();
    return QPixmap(QStringLiteral(":/images/banner.jpg"));
}

QPixmap splashPicture()
{
    initResources();
    return QPixmap(QStringLiteral(":/images/splash.jpg"));
}

} // namespace qv
