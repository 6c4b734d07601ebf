#pragma once

#include "editor/ColorLook.h"
#include "editor/RenderError.h"

#include <QCoroTask>
#include <QSize>
#include <QString>

#include <functional>

// Renders a version that carries a colour look: every frame of the source's first video track
// decoded, passed through the look's table at the strength, re-timed by the speed (see
// RenderTimeScale) and encoded as HEVC Main10 into an MPEG-4 file with that one track.
// Every call is independent and several may run at once, each on a thread of
// RenderThreads::shared(), which stops it between frames at quit.
namespace ColorGrader {

class GradeError final : public RenderErrorCases<GradeError>
{
public:
    GradeError(Kind kind, QString detail)
        : RenderErrorCases(kind, std::move(detail), "ColorGrader.GradeError")
    {
    }
};

using Progress = std::function<void(double)>;

// Writes `destination` (replacing a file there) from the local video `source` and returns when it
// is complete, or throws GradeError. The work runs on a thread of its own; `progress` (fraction
// of the source's expected frames encoded) is called there, never after the return. Stopped by
// its owner, it removes what it wrote and throws GradeError::stopped().
QCoro::Task<void> grade(QString source, ColorLook look, double strength, double speed, QString destination,
                        Progress progress = {});

// Average bit rate of the encode: the larger of width × height × 4.8 and 1.25 × the source's
// data rate, each truncated to an integer.
qint64 bitRate(QSize size, float sourceRate);

} // namespace ColorGrader
