#pragma once

#include "catalog/Loop.h"
#include "editor/ColorLook.h"
#include "platform/media/ColorCube.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class CubeCache;
class LoopPlayer;

// The live preview of an adjustment: the loop's preview video, muted and looping, graded with the
// chosen look and strength on every frame and played at the chosen speed, all changed live on the
// one player. The drawing thread asks for each frame's table; it shares only the look and strength
// (under their lock) and the cache of tables with this object. Main thread only otherwise.
class EditorPreviewController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Each adjust session has its own")
    // "Preview unavailable" when the preview cannot play; empty while it can.
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY failureMessageChanged FINAL)
    Q_PROPERTY(bool hasPlayer READ hasPlayer NOTIFY playerChanged FINAL)

public:
    // The player of a preview address.
    struct Dependencies
    {
        std::function<std::shared_ptr<LoopPlayer>(const QUrl& url)> makePlayer;

        // mpv, drawn by the renderer that suits this machine.
        static Dependencies real();
    };

    static inline const QString unavailableMessage = QStringLiteral("Preview unavailable");

    explicit EditorPreviewController(const Loop& loop, QObject* parent = nullptr);
    EditorPreviewController(const Loop& loop, Dependencies dependencies, QObject* parent = nullptr);
    ~EditorPreviewController() override;

    // The HD preview when it is playable, else the standard one; none when neither is. Catalog text
    // passes only as CatalogMediaUrl::playable allows.
    static std::optional<QUrl> previewUrl(const Loop& loop);

    // The player the views show; null when the loop has no playable preview.
    const std::shared_ptr<LoopPlayer>& player() const { return m_player; }
    bool hasPlayer() const { return m_player != nullptr; }
    const QString& failureMessage() const { return m_failureMessage; }
    bool isStopped() const { return m_stopped; }
    double desiredSpeed() const { return m_desiredSpeed; }

    // Stores what the next frame shows and the speed wanted, then applies the rate rule.
    void update(double speed, const ColorLook& look, double strength);
    // Without a player nothing happens; otherwise plays and applies the rate rule.
    void play();
    // Ends the preview for good: paused, no looping, no grading, no further play.
    void stop();

    // What the drawing thread is handed for the next frame: the current look's table, or null when
    // the look at that strength leaves colours as they are.
    std::shared_ptr<const ColorCube> currentCube() const;

signals:
    void failureMessageChanged();
    void playerChanged();

private:
    struct Values;

    void applyRateRule();
    void playerFailed(const QString& message);
    void setFailureMessage(const QString& message);

    Dependencies m_dependencies;
    std::shared_ptr<LoopPlayer> m_player;
    QString m_failureMessage;
    // Shared with the drawing thread through the cube source.
    std::shared_ptr<Values> m_values;
    double m_desiredSpeed = 1.0;
    bool m_stopped = false;
    bool m_wantsToPlay = false;
};
