/*
 * Plays a loop's preview and has it graded with a colour table worked out on demand. update()
 * writes the look and strength under a lock and tells the player they changed; the player then
 * pulls the table through a callback that reads the pair back under the same lock. Speed travels
 * the other way: it is kept here and pushed to the player, but only while that is not paused.
 * After stop() the player is neither started nor told of a new grade again.
 */
#include "editor/EditorPreviewController.h"

#include "catalog/CatalogMediaUrl.h"
#include "editor/CubeCache.h"
#include "editor/LoopEditKind.h"
#include "platform/core/Log.h"
#include "platform/media/LoopPlayer.h"
#include "platform/media/MpvLoopPlayer.h"

#include <cmath>
#include <mutex>

// The look and strength the drawing thread reads, and the tables it has built.
struct EditorPreviewController::Values
{
    // Held only while the pair is written or copied, so building a table never makes update()
    // wait.
    mutable std::mutex lock;
    ColorLook look = ColorLook::original();
    double strength = 0;
    CubeCache cubes;

    std::shared_ptr<const ColorCube> cube()
    {
        // Copied together under one lock; read separately, a new look could be paired with the
        // previous strength.
        ColorLook current;
        double currentStrength = 0;
        {
            std::lock_guard held(lock);
            current = look;
            currentStrength = strength;
        }
        // Leaving the frame alone draws the same picture as an identity table, for nothing.
        if (!LoopEditKind::isColorChange(current.id, currentStrength))
            return nullptr;
        return cubes.cube(current, currentStrength);
    }
};

EditorPreviewController::Dependencies EditorPreviewController::Dependencies::real()
{
    Dependencies dependencies;
    dependencies.makePlayer = [](const QUrl& url) { return MpvLoopPlayer::createForUrl(url); };
    return dependencies;
}

EditorPreviewController::EditorPreviewController(const Loop& loop, QObject* parent)
    : EditorPreviewController(loop, Dependencies::real(), parent)
{
}

EditorPreviewController::EditorPreviewController(const Loop& loop, Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_dependencies(std::move(dependencies))
    , m_values(std::make_shared<Values>())
{
    const std::optional<QUrl> url = previewUrl(loop);
    if (!url || !m_dependencies.makePlayer) {
        // Set directly, without the change signal, since nothing can be connected to an object
        // still being constructed.
        m_failureMessage = unavailableMessage;
        return;
    }
    m_player = m_dependencies.makePlayer(*url);
    if (!m_player) {
        m_failureMessage = unavailableMessage;
        return;
    }
    connect(m_player.get(), &LoopPlayer::failed, this, &EditorPreviewController::playerFailed);
    connect(m_player.get(), &LoopPlayer::readyForDisplayChanged, this, &EditorPreviewController::applyRateRule);
    // Weak: a frame drawn after this controller is gone is simply not graded.
    std::weak_ptr<Values> values = m_values;
    m_player->setColorCubeSource([values]() -> std::shared_ptr<const ColorCube> {
        const std::shared_ptr<Values> held = values.lock();
        return held ? held->cube() : nullptr;
    });
    // A failure during makePlayer came before the connection above, so its signal was missed and
    // the state has to be asked for.
    if (m_player->hasFailed())
        playerFailed(QStringLiteral("the preview could not be opened"));
}

EditorPreviewController::~EditorPreviewController()
{
    // The player is shared and may outlive this object, so it must not keep the callback.
    if (m_player)
        m_player->setColorCubeSource({});
}

std::optional<QUrl> EditorPreviewController::previewUrl(const Loop& loop)
{
    if (std::optional<QUrl> hd = CatalogMediaUrl::playable(loop.previewHdUrl))
        return hd;
    return CatalogMediaUrl::playable(loop.previewUrl);
}

void EditorPreviewController::update(double speed, const ColorLook& look, double strength)
{
    bool gradeChanged = false;
    {
        std::lock_guard held(m_values->lock);
        // Looks count as equal when their ids match; the matrix and other numbers are not
        // compared.
        gradeChanged = m_values->look.id != look.id || m_values->strength != strength;
        m_values->look = look;
        m_values->strength = strength;
    }
    m_desiredSpeed = speed;
    // Called after the lock is released: a player that fetched the table at once would otherwise
    // block on the same mutex.
    if (gradeChanged && m_player && !m_stopped)
        m_player->colorCubeChanged();
    applyRateRule();
}

void EditorPreviewController::play()
{
    if (!m_player || m_stopped)
        return;
    m_wantsToPlay = true;
    // Playing comes first because the rate rule does nothing while the player is paused.
    m_player->play();
    applyRateRule();
}

void EditorPreviewController::stop()
{
    m_stopped = true;
    m_wantsToPlay = false;
    if (!m_player)
        return;
    // Disconnected before pausing, so that nothing the shutdown emits reaches the rate rule or the
    // failure handler.
    disconnect(m_player.get(), nullptr, this, nullptr);
    m_player->pause();
    m_player->disableLooping();
    m_player->setColorCubeSource({});
}

std::shared_ptr<const ColorCube> EditorPreviewController::currentCube() const
{
    return m_values->cube();
}

// While the player is paused nothing changes; the speed is handed over once it plays.
void EditorPreviewController::applyRateRule()
{
    if (!m_player || m_player->isPaused())
        return;
    // The wish is rounded to float first, to match a speed held in single precision. With 1.25
    // wanted, a player at 1.2505 is left alone and one at 1.26 is set.
    if (std::abs(m_player->speed() - double(float(m_desiredSpeed))) <= 0.001)
        return;
    m_player->setSpeed(m_desiredSpeed);
}

void EditorPreviewController::playerFailed(const QString& message)
{
    if (!message.isEmpty())
        Log::warning(lcEditor, "EditorPreviewController", QStringLiteral("looper failed: %1").arg(message));
    setFailureMessage(unavailableMessage);
}

void EditorPreviewController::setFailureMessage(const QString& message)
{
    if (message == m_failureMessage)
        return;
    m_failureMessage = message;
    emit failureMessageChanged();
}

#include "moc_EditorPreviewController.cpp"
