#pragma once

// What the dock's view benchmarks share: local thumbnails as fetched ones would lie in the cache,
// and a clock of a window's presented frames.
#include "platform/core/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMutex>
#include <QQuickWindow>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <functional>

namespace DockBench {

// `count` flat thumbnails of different hues in the cache folder's `folderName`, as file URLs.
inline QStringList makeThumbnails(const QString& folderName, int count)
{
    const QString folder = QDir(AppPaths::cacheDirectory()).filePath(folderName);
    QDir().mkpath(folder);
    QStringList urls;
    for (int i = 0; i < count; ++i) {
        QImage image(460, 259, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 360 / count, 160, 200));
        const QString path = QDir(folder).filePath(QStringLiteral("thumb-%1.jpg").arg(i));
        image.save(path);
        urls.append(QUrl::fromLocalFile(path).toString());
    }
    return urls;
}

inline double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// Counts the window's presented frames and keeps their times; the render thread may emit them.
class FrameClock
{
public:
    explicit FrameClock(QQuickWindow& window)
        : m_window(window)
    {
        m_clock.start();
        QObject::connect(
            &window, &QQuickWindow::frameSwapped, &window,
            [this] {
                const qint64 now = m_clock.nsecsElapsed();
                m_lastNs = now;
                ++m_frames;
                QMutexLocker lock(&m_mutex);
                m_times.append(now);
            },
            Qt::DirectConnection);
    }
    int frames() const { return m_frames; }
    qint64 nowNs() const { return m_clock.nsecsElapsed(); }

    // The 95th percentile of the intervals between the frames presented since `sinceNs`, in ms.
    double p95IntervalMs(qint64 sinceNs) const
    {
        QMutexLocker lock(&m_mutex);
        QList<double> intervals;
        for (qsizetype i = 1; i < m_times.size(); ++i) {
            if (m_times.at(i - 1) >= sinceNs)
                intervals.append((m_times.at(i) - m_times.at(i - 1)) / 1e6);
        }
        std::sort(intervals.begin(), intervals.end());
        return intervals.isEmpty() ? 0 : intervals.at(qsizetype(0.95 * (intervals.size() - 1)));
    }

    // Milliseconds from `change` to the first frame presented once `settled` holds. A change that
    // leaves the visible tiles as they were draws nothing by itself: the window is asked for a
    // frame once the change has settled, which is then the frame that shows it.
    double timeToFrame(const std::function<void()>& change, const std::function<bool()>& settled)
    {
        const qint64 start = nowNs();
        change();
        while (!settled())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        // Frames before this could not show the change.
        const int before = m_frames;
        m_window.update();
        QElapsedTimer deadline;
        deadline.start();
        while (m_frames <= before && deadline.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        return (m_lastNs.load() - start) / 1e6;
    }

private:
    QQuickWindow& m_window;
    QElapsedTimer m_clock;
    std::atomic<qint64> m_lastNs{0};
    std::atomic<int> m_frames{0};
    mutable QMutex m_mutex;
    QList<qint64> m_times;
};

} // namespace DockBench
