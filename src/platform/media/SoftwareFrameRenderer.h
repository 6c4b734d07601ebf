#pragma once

#include <QImage>
#include <QSize>
#include <memory>

class ColorCubeFeed;
class MpvCore;
class VideoItemLink;

// Draws a player's frames with mpv's software renderer on a thread of its own, so neither the
// conversion of each frame nor mpv's wait for the frame's display time ever holds up Qt.
// One renderer serves every item that shows the player (mpv has one render context per instance):
// each frame is drawn once and handed to all of them; each item picks up the newest finished frame
// when it syncs.
// A lone sink that may draw in place (an opaque picture straight into its window's image, at its own
// size, ungraded, square) is instead told that a frame is due and has mpv draw it there while the
// window paints: the frame then reaches the X server without a copy of 33 MB at 3840×2160.
class SoftwareFrameRenderer
{
public:
    using SinkId = quint64;

    // `ticket` is the renderer's claim on the player's render slot; `cubes`, when given, is asked
    // for the table that grades each frame (once per frame drawn, whatever the number of items).
    SoftwareFrameRenderer(std::shared_ptr<MpvCore> core, quint64 ticket, std::shared_ptr<ColorCubeFeed> cubes = {});
    // Returns at once; the thread frees the render context and ends by itself.
    ~SoftwareFrameRenderer();
    SoftwareFrameRenderer(const SoftwareFrameRenderer&) = delete;
    SoftwareFrameRenderer& operator=(const SoftwareFrameRenderer&) = delete;

    // An item that shows the frames; `link` is told of each new frame.
    SinkId addSink(std::shared_ptr<VideoItemLink> link);
    void removeSink(SinkId sink);
    // The size in pixels the sink shows the frame at; an empty size needs no frame. Frames are drawn
    // for the largest sink; the others scale them.
    void setTargetSize(SinkId sink, const QSize& size);
    // Rounds the frame's corners with this radius in target pixels; 0 draws square, opaque frames.
    void setCornerRadius(SinkId sink, qreal pixels);
    // The sink's window has no alpha: its frames may leave the fourth byte of each pixel undefined
    // (no pass over the frame to set it) as long as no other sink needs it set.
    void setOpaqueWindow(SinkId sink, bool opaque);
    // A held sink keeps the frame it has and is not told of new ones.
    void setHeld(SinkId sink, bool held);
    // The sink can have frames drawn in place (drawInPlace()) rather than handed over as images.
    void setDrawsInPlace(SinkId sink, bool inPlace);
    // The newest frame finished for the sink since its last call, or a null image.
    QImage takeFrame(SinkId sink);
    // True once since a frame became due for the sink to draw in place: its item should paint.
    bool takeDueInPlace(SinkId sink);
    // Has mpv draw its current picture into `target` (32-bit pixels, fourth byte left undefined), at
    // `target`'s size; on the caller's thread, between the renderer's own calls into mpv. True when
    // that picture is a new frame rather than the one drawn before.
    bool drawInPlace(QImage& target);
    // Draws the current frame again and hands it on, as if it were new: a paused player's picture
    // after its colour table changed (nothing else wakes the sleeping thread).
    void redrawCurrentFrame();

private:
    struct State;
    static void run(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
};
