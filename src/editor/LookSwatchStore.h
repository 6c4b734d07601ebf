#pragma once

#include "catalog/LoadedImage.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <utility>

// The pictures by which the user picks a look: a loop's thumbnail graded with every look at the
// chosen strength, made on a worker thread and published per loop as one set. Requests that come
// while a loop's set is being made fold into one follow-up of the latest request. Sets are kept
// for the life of the process. Main thread only; the grading runs on the global thread pool.
class LookSwatchStore : public QObject
{
    Q_OBJECT

public:
    // One published set: every look that graded, at one strength.
    struct Generation
    {
        int strengthPercent = 0;
        QHash<QString, QImage> images;
    };
    // Grades the base with every look at percent / 100; runs on a worker. Looks that fail are left out.
    using Renderer = std::function<QHash<QString, QImage>(const QImage& base, int percent)>;

    static LookSwatchStore& shared();
    // Grades with renderLooks().
    explicit LookSwatchStore(QObject* parent = nullptr);
    explicit LookSwatchStore(Renderer renderer, QObject* parent = nullptr);

    // 0 at or below 0, else min(strength, 1) × 100 rounded, halves away from zero.
    static int percent(double strength);
    // Every look of the table applied to the base, keyed by look id; empty when the base has no pixels.
    static QHash<QString, QImage> renderLooks(const QImage& base, int percent);

    // Asks for the loop's swatches at the strength; returns at once.
    void render(const LoadedImage& base, const QString& loopId, double strength);
    // The look's picture in the loop's published set (whatever its strength); null when none.
    QImage swatch(const QString& loopId, const QString& lookId) const;
    const QHash<QString, Generation>& generations() const { return m_generations; }
    // Whether the loop's set is being made.
    bool isRendering(const QString& loopId) const { return m_inFlight.contains(loopId); }

signals:
    // The loop's set was replaced.
    void generationChanged(const QString& loopId);

private:
    void start(const QString& loopId);
    void finish(const QString& loopId, int percent, const QHash<QString, QImage>& images);

    Renderer m_renderer;
    QHash<QString, Generation> m_generations;
    QHash<QString, std::pair<LoadedImage, int>> m_requested;
    QSet<QString> m_inFlight;
    QHash<QString, int> m_completed;
};
