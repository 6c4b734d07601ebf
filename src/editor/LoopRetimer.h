#pragma once

#include "editor/RenderError.h"

#include <QCoroTask>
#include <QString>

#include <functional>

// Renders a version that only changes the speed: the source's first video track copied into a
// new MPEG-4 file without decoding, every time stamp scaled by 1000 / den (see RenderTimeScale).
// Audio and other tracks are not carried over. Every call is independent and runs on a thread of
// RenderThreads::shared(), which stops it between frames at quit.
namespace LoopRetimer {

class RetimeError final : public RenderErrorCases<RetimeError>
{
public:
    RetimeError(Kind kind, QString detail)
        : RenderErrorCases(kind, std::move(detail), "LoopRetimer.RetimeError")
    {
    }
};

using Progress = std::function<void(double)>;

// Writes `destination` (replacing a file there) from the local video `source` and returns when it
// is complete, or throws RetimeError. The copying runs on a thread of its own; `progress`
// (fraction of the source's expected frames copied) is called there, never after the return.
// Stopped by its owner, it removes what it wrote and throws RetimeError::stopped().
QCoro::Task<void> retime(QString source, double speed, QString destination, Progress progress = {});

} // namespace LoopRetimer
