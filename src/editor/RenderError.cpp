/*
 * Builds the user-facing message of a render error while keeping its kind and detail for callers.
 * Only `failed` shows the detail as it is; the other kinds have fixed sentences, and two of them
 * also write a log line.
 */
#include "editor/RenderError.h"

#include "platform/core/Log.h"

namespace {

// What the user reads for each case; the error's type and case number go to the log only.
QString messageFor(RenderError::Kind kind, const QString& detail, const char* typeName)
{
    switch (kind) {
    case RenderError::Kind::failed:
        return detail;
    case RenderError::Kind::noVideoTrack:
        Log::warning(lcEditor(), typeName, QStringLiteral("error %1: no video track").arg(int(kind)));
        return QStringLiteral("The file has no video to work with.");
    case RenderError::Kind::cannotConfigure:
        Log::warning(lcEditor(), typeName, QStringLiteral("error %1: the encoder or filters cannot be set up").arg(int(kind)));
        return QStringLiteral("The video could not be prepared for saving.");
    case RenderError::Kind::stopped:
        return QStringLiteral("Saving stopped before the video was complete.");
    }
    return detail;
}

} // namespace

// The base is constructed first, so messageFor() reads `detail` before the last initializer moves
// it away.
RenderError::RenderError(Kind kind, QString detail, const char* typeName)
    : Error(messageFor(kind, detail, typeName))
    , m_kind(kind)
    , m_detail(std::move(detail))
{
}
