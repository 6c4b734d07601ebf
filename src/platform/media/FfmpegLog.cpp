#include "platform/media/FfmpegLog.h"

#include "platform/core/Log.h"

#include <QByteArray>
#include <QHash>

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

std::mutex pendingMutex;
// Each context's line so far.
QHash<const void*, Line> pending;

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

void write(const Line& line)
{
    const QString text = QStringLiteral("[%1] %2").arg(QString::fromUtf8(line.item), QString::fromUtf8(line.text).trimmed());
    if (line.level <= AV_LOG_WARNING)
        qCWarning(lcMedia).noquote() << text;
    else if (line.level <= AV_LOG_INFO)
        qCInfo(lcMedia).noquote() << text;
    else
        qCDebug(lcMedia).noquote() << text;
}

// Adds a piece to its context's line; returns the lines it completed.
QList<Line> collect(void* context, int level, QByteArray piece)
{
    QList<Line> complete;
    std::lock_guard lock(pendingMutex);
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
    if (level < 0 || level > av_log_get_level() || !format)
        return;
    for (const Line& line : collect(context, level, formatted(format, arguments)))
        if (!line.text.trimmed().isEmpty())
            write(line);
}

} // namespace

void FfmpegLog::install()
{
    av_log_set_callback(&receive);
}
