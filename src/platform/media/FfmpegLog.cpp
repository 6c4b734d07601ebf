#include "platform/media/FfmpegLog.h"

#include "platform/core/Log.h"
#include "platform/media/RepeatLimiter.h"

#include <QByteArray>
#include <QHash>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace {

// A context that never ends its line (or was freed before it did) must not grow without bound.
constexpr qsizetype longestLine = 4096;
constexpr qsizetype mostPendingContexts = 64;

struct Line
{
    QByteArray item;
    QByteArray text;
    int level = AV_LOG_INFO;
};

void receive(void* context, int level, const char* format, va_list arguments);

// Set once the state below is gone: FFmpeg's own printer has the log back, and install() leaves it.
// Trivially destructible, so it outlives every other static of the process.
std::atomic<bool> closed{false};

// What the log keeps between FFmpeg's calls, on any thread.
struct State
{
    State()
    {
        // Made before the state, so torn down after it: no line is written to a category that is gone.
        lcMedia();
    }
    // At exit FFmpeg may still log (a decoder that outlives main): its own printer takes over before
    // anything here is freed, and a line being written is waited for.
    ~State()
    {
        av_log_set_callback(&av_log_default_callback);
        std::lock_guard lock(mutex);
        closed = true;
    }

    std::mutex mutex;
    // Each context's line so far.
    QHash<const void*, Line> pending;
    // Warnings said again at most once a minute, with their count.
    RepeatLimiter repeats;
};

State& state()
{
    static State instance;
    return instance;
}

QByteArray formatted(const char* format, va_list arguments)
{
    va_list measure;
    va_copy(measure, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0)
        return {};
    QByteArray text(length, Qt::Uninitialized);
    std::vsnprintf(text.data(), size_t(length) + 1, format, arguments);
    return text;
}

QByteArray itemName(void* context)
{
    if (!context)
        return QByteArrayLiteral("ffmpeg");
    const AVClass* avClass = *static_cast<AVClass**>(context);
    const char* name = avClass && avClass->item_name ? avClass->item_name(context) : nullptr;
    return name && *name ? QByteArray(name) : QByteArrayLiteral("ffmpeg");
}

// Under the state's mutex. Warnings and errors as warnings, unless the same one was said within the
// last minute; everything else (information included: a file's encoder name, stream details) as debug.
void write(const Line& line, RepeatLimiter& repeats)
{
    QString text = QStringLiteral("[%1] %2").arg(QString::fromUtf8(line.item), QString::fromUtf8(line.text).trimmed());
    if (line.level > AV_LOG_WARNING) {
        qCDebug(lcMedia).noquote() << text;
        return;
    }
    const RepeatLimiter::Verdict verdict = repeats.pass(text.toUtf8(), RepeatLimiter::Clock::now());
    if (!verdict.say)
        return;
    if (verdict.heldBack > 0) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(verdict.sinceSaid).count();
        text += QStringLiteral(" (%1 more times in the last %2 s)").arg(verdict.heldBack).arg(seconds);
    }
    qCWarning(lcMedia).noquote() << text;
}

// Under the state's mutex: adds a piece to its context's line; returns the lines it completed.
QList<Line> collect(QHash<const void*, Line>& pending, void* context, int level, QByteArray piece)
{
    QList<Line> complete;
    if (!pending.contains(context) && pending.size() >= mostPendingContexts) {
        complete = pending.values();
        pending.clear();
    }
    Line& line = pending[context];
    if (line.text.isEmpty())
        line = {itemName(context), {}, level};
    line.level = std::min(line.level, level); // the gravest piece sets the line's level
    qsizetype lineEnd;
    while ((lineEnd = piece.indexOf('\n')) >= 0) {
        line.text += piece.left(lineEnd);
        complete.append(line);
        line.text.clear();
        line.level = level;
        piece.remove(0, lineEnd + 1);
    }
    line.text += piece;
    if (line.text.size() >= longestLine) {
        complete.append({line.item, line.text, line.level});
        line.text.clear();
    }
    if (line.text.isEmpty())
        pending.remove(context);
    return complete;
}

void receive(void* context, int level, const char* format, va_list arguments)
{
    level &= 0xff; // the upper bits may carry a colour hint
    if (level < 0 || level > av_log_get_level() || !format || closed)
        return;
    const QByteArray piece = formatted(format, arguments);
    State& shared = state();
    std::lock_guard lock(shared.mutex);
    if (closed)
        return;
    // Written under the lock, so that a repeat is counted in order and the state's end waits for it.
    for (const Line& line : collect(shared.pending, context, level, piece))
        if (!line.text.trimmed().isEmpty())
            write(line, shared.repeats);
}

} // namespace

void FfmpegLog::install()
{
    // The state exists before FFmpeg can call in, so its end (which gives the log back) comes later.
    state();
    if (!closed)
        av_log_set_callback(&receive);
}
