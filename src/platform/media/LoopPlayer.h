#pragma once

#include "platform/media/ColorCube.h"

#include <QObject>
#include <QString>
#include <memory>

class QQuickItem;

// A muted player that loops one video without a gap: a local file, or a preview address.
// It starts paused; whoever owns it decides when it plays.
class LoopPlayer : public QObject
{
    Q_OBJECT
public:
    // How the picture meets the item it is drawn in.
    enum class FitMode {
        // Covers the item, cropping what overflows (wallpapers, cards).
        fill,
        // Shows the whole picture, with bands where the aspect ratios differ (the adjust preview).
        fit,
    };

    using QObject::QObject;
    ~LoopPlayer() override = default;

    // The local file played; for a remote address, that address's text.
    virtual QString filePath() const = 0;

    virtual void play() = 0;
    virtual void pause() = 0;
    // What the player was last told: true until play() and after pause().
    virtual bool isPaused() const = 0;

    // Lets the current pass run out instead of starting over.
    virtual void disableLooping() = 0;

    // Renders at most 30 frames per second while on; off renders at the file's own rate.
    virtual void setFrameRateCap(bool capped) = 0;
    virtual bool isFrameRateCapped() const = 0;

    // Position within the file in seconds.
    virtual double currentTime() const = 0;

    // True once the first frame can be shown.
    virtual bool isReadyForDisplay() const = 0;
    // True once the file turned out not to play (failed() was or is about to be emitted).
    virtual bool hasFailed() const { return false; }

    // Playback rate, 1 the file's own; kept while paused and applied when playing. A player that
    // cannot change its rate keeps 1.
    virtual void setSpeed(double) {}
    virtual double speed() const { return 1.0; }

    // Where every video item of this player, present and future, gets the table it grades each
    // frame with (see ColorCubeSource); an empty source grades nothing. A player that cannot
    // grade ignores it.
    virtual void setColorCubeSource(ColorCubeSource) {}
    // The source's table is no longer the one the shown frame was graded with: a paused player
    // draws its frame again.
    virtual void colorCubeChanged() {}

    virtual void setFitMode(FitMode mode) = 0;
    virtual FitMode fitMode() const = 0;

    // A new item that draws this player's video over the item in the fit mode (fill unless set).
    // The caller owns the item; it may outlive the player.
    virtual QQuickItem* createVideoItem() = 0;

    // Another paused player of the same file that shows this one's decoded frames, so that several
    // windows cost one decode; it keeps its own pause, looping and cap. Null where the player cannot
    // share its decode: each caller then makes its own player.
    virtual std::shared_ptr<LoopPlayer> shareDecode() { return nullptr; }

signals:
    void readyForDisplayChanged();
    // The file could not be opened or decoded; the player then shows nothing.
    void failed(const QString& message);
};
