/*
 * Keeps the lists of the look grid in step with one chosen look and requests swatch images for
 * them. The constructor sets up the lists and then starts the thumbnail load; strength changes
 * before its end are just stored. Once the image is there, it and later strength changes go
 * through askForSwatches(), which drops repeated requests for the same percent. A click travels
 * outward as lookChosen, and the selection moves when setLookId() is called.
 */
#include "shell/LookSwatchRowModel.h"

#include "catalog/RemoteImageStore.h"
#include "dock/AdjustLooksModel.h"
#include "editor/ColorLook.h"
#include "editor/LookSwatchStore.h"
#include "shell/LookGroupsModel.h"

LookSwatchRowModel::LookSwatchRowModel(const Loop& loop, Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_loop(loop)
    , m_dependencies(dependencies)
    , m_original(new AdjustLooksModel(this))
    , m_groups(new LookGroupsModel(this))
    , m_lookId(ColorLook::original().id)
{
    // Filled in before the lists are set up, since they and askForSwatches() use this pointer
    // without a null check. The image store stays null here and is resolved in loadThumbnail().
    if (!m_dependencies.swatches)
        m_dependencies.swatches = &LookSwatchStore::shared();
    m_original->setFilter([](const ColorLook& look) { return look.id == ColorLook::original().id; });
    forEachList([this](AdjustLooksModel& looks) {
        looks.setLoopId(m_loop.id);
        looks.setStore(m_dependencies.swatches);
        looks.setSelectedLookId(m_lookId);
    });
    // Comes last because the coroutine starts running at once, inside this call, up to its first
    // suspension.
    loadThumbnail();
}

LookSwatchRowModel::~LookSwatchRowModel() = default;

QString LookSwatchRowModel::lookName() const
{
    return ColorLook::look(m_lookId).value_or(ColorLook::original()).name;
}

void LookSwatchRowModel::setLookId(const QString& lookId)
{
    if (lookId == m_lookId)
        return;
    m_lookId = lookId;
    forEachList([&lookId](AdjustLooksModel& looks) { looks.setSelectedLookId(lookId); });
    emit lookIdChanged();
}

void LookSwatchRowModel::setStrength(double strength)
{
    m_strength = strength;
    askForSwatches();
}

void LookSwatchRowModel::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    emit enabledChanged();
}

// Leaves m_lookId alone: the receiver of lookChosen decides whether the selection follows.
void LookSwatchRowModel::choose(const QString& lookId)
{
    if (m_enabled)
        emit lookChosen(lookId);
}

// An address that does not parse, or no image behind it, leaves the grid without swatches.
QCoro::Task<void> LookSwatchRowModel::loadThumbnail()
{
    const QUrl url(m_loop.thumbnailUrl, QUrl::StrictMode);
    if (m_loop.thumbnailUrl.isEmpty() || !url.isValid() || url.isRelative())
        co_return;
    // The model may be destroyed while the image loads, so members are touched after the await
    // only if this pointer is still set.
    QPointer<LookSwatchRowModel> self(this);
    RemoteImageStore& images = m_dependencies.images ? *m_dependencies.images : RemoteImageStore::shared();
    std::optional<LoadedImage> loaded = co_await images.image(url);
    if (!self)
        co_return;
    m_base = loaded;
    // Forgetting the last percent lets the new base be rendered even at an unchanged strength.
    // Without an image m_base stays empty, the request returns early, and baseChanged is emitted
    // all the same.
    m_askedPercent = -1;
    askForSwatches();
    emit baseChanged();
}

// Once per whole percent, and only with a thumbnail to grade.
void LookSwatchRowModel::askForSwatches()
{
    if (!m_base)
        return;
    const int wanted = LookSwatchStore::percent(m_strength);
    if (wanted == m_askedPercent)
        return;
    m_askedPercent = wanted;
    // The exact strength is passed on, not the percent; the percent serves just to detect a
    // repeat.
    m_dependencies.swatches->render(*m_base, m_loop.id, m_strength);
}

void LookSwatchRowModel::forEachList(const std::function<void(AdjustLooksModel&)>& apply)
{
    apply(*m_original);
    m_groups->forEachLooks(apply);
}

#include "moc_LookSwatchRowModel.cpp"
