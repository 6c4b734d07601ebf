#pragma once

#include <QImage>
#include <QSize>

// One decoded catalog image handed out by RemoteImageStore; never null. QImage shares its pixels
// implicitly, so copies are cheap and may cross threads.
struct LoadedImage
{
    QImage image;
    // The size the file declares. A large image is decoded scaled down to where it is drawn, so
    // `image` may be smaller; invalid when unknown (the image is then taken as whole).
    QSize fullSize = {};

    bool isReduced() const { return fullSize.isValid() && fullSize != image.size(); }
};
