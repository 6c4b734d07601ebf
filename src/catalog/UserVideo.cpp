/*
 * Formats a video's id; QUuid writes lower-case hex, hence toUpper().
 */
#include "catalog/UserVideo.h"

QString UserVideo::idText() const
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}
