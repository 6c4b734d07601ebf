#pragma once

#include <QImage>

// One decoded catalog image handed out by RemoteImageStore; never null. QImage shares its pixels
// implicitly, so copies are cheap and may cross threads.
struct LoadedImage
{
    QImage image;
};
