/*
 * Grades a loop's thumbnail with the looks and publishes the results as one set per loop. render()
 * records the newest request and, if nothing is running for that loop and its last completed
 * percentage differs, start() hands the grading to the thread pool. The worker posts its result
 * through the application object to finish(), which replaces the set and starts again if another
 * percentage was asked for meanwhile. The worker gets copies, so the hashes are touched only on
 * the main thread.
 */
#include "editor/LookSwatchStore.h"

#include "editor/ColorLook.h"
#include "editor/CubeCache.h"
#include "platform/media/ColorCubePass.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

LookSwatchStore& LookSwatchStore::shared()
{
    static LookSwatchStore* store = new LookSwatchStore; // lives as long as the process
    return *store;
}

LookSwatchStore::LookSwatchStore(QObject* parent)
    : LookSwatchStore(&LookSwatchStore::renderLooks, parent)
{
}

LookSwatchStore::LookSwatchStore(Renderer renderer, QObject* parent)
    : QObject(parent)
    , m_renderer(std::move(renderer))
{
}

int LookSwatchStore::percent(double strength)
{
    // Written as a negated test so that NaN, for which comparisons are false, also gives 0 instead
    // of reaching lround(). 0.426 gives 43 and 1.7 gives 100.
    if (!(strength > 0))
        return 0;
    return int(std::lround(std::min(strength, 1.0) * 100));
}

QHash<QString, QImage> LookSwatchStore::renderLooks(const QImage& base, int percent)
{
    QHash<QString, QImage> images;
    const QImage source = base.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (source.isNull())
        return images;
    for (const ColorLook& look : ColorLook::all()) {
        const std::shared_ptr<const ColorCube> cube = CubeCache::lookTable(look, percent / 100.0);
        if (!cube)
            continue;
        // Each look starts from its own deep copy, since apply() changes the image in place.
        QImage graded = source.copy();
        ColorCubePass::apply(graded, *cube);
        images.insert(look.id, graded);
    }
    return images;
}

void LookSwatchStore::render(const LoadedImage& base, const QString& loopId, double strength)
{
    const int wanted = percent(strength);
    // Recorded before the early returns: finish() compares this entry with what it rendered, which
    // is how a request made during a run is noticed.
    m_requested.insert(loopId, {base, wanted});
    if (m_inFlight.contains(loopId))
        return;
    // A new base alone does not make a new set.
    if (m_completed.contains(loopId) && m_completed.value(loopId) == wanted)
        return;
    start(loopId);
}

QImage LookSwatchStore::swatch(const QString& loopId, const QString& lookId) const
{
    const auto generation = m_generations.constFind(loopId);
    if (generation == m_generations.constEnd())
        return {};
    return generation->images.value(lookId);
}

void LookSwatchStore::start(const QString& loopId)
{
    const auto request = m_requested.constFind(loopId);
    if (request == m_requested.constEnd())
        return;
    m_inFlight.insert(loopId);
    const QImage base = request->first.image;
    const int wanted = request->second;
    QPointer<LookSwatchStore> store(this);
    Renderer renderer = m_renderer;
    QThreadPool::globalInstance()->start([store, renderer, base, wanted, loopId] {
        const QHash<QString, QImage> images = renderer ? renderer(base, wanted) : QHash<QString, QImage>();
        // The store may be gone by now; the queued call is then dropped with it.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [store, loopId, wanted, images] {
                if (store)
                    store->finish(loopId, wanted, images);
            },
            Qt::QueuedConnection);
    });
}

void LookSwatchStore::finish(const QString& loopId, int rendered, const QHash<QString, QImage>& images)
{
    m_inFlight.remove(loopId);
    // An empty result leaves the old set and m_completed alone, so a later render() at that
    // strength tries again.
    if (!images.isEmpty()) {
        m_completed.insert(loopId, rendered);
        m_generations.insert(loopId, Generation{rendered, images});
        emit generationChanged(loopId);
    }
    // With 40 running and 55 then 70 requested, only 70 is left here and gets started; 55 is never
    // graded.
    const auto request = m_requested.constFind(loopId);
    if (request != m_requested.constEnd() && request->second != rendered)
        start(loopId);
}

#include "moc_LookSwatchStore.cpp"
