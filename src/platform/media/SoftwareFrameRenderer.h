#pragma once

#include <QImage>
#include <QSize>
#include <memory>

class ColorCubeFeed;
class MpvCore;
class VideoItemLink;

// Draws a player's frames with mpv's software renderer on a thread of its own, so neither the
// conversion of each frame nor mpv's wait for the frame's display time ever holds up Qt.
// The item picks up the newest finished frame when it syncs.
class SoftwareFrameRenderer
{
public:
    // `ticket` is the item's claim on the player's render slot; `link` is told of each new frame;
    // `cubes`, when given, is asked for the table that grades each frame.
    SoftwareFrameRenderer(std::shared_ptr<MpvCore> core, quint64 ticket, std::shared_ptr<VideoItemLink> link,
                          std::shared_ptr<ColorCubeFeed> cubes = {});
    // Returns at once; the thread frees the render context and ends by itself.
    ~SoftwareFrameRenderer();
    SoftwareFrameRenderer(const SoftwareFrameRenderer&) = delete;
    SoftwareFrameRenderer& operator=(const SoftwareFrameRenderer&) = delete;

    // The size in pixels to draw at; an empty size draws nothing.
    void setTargetSize(const QSize& size);
    // Rounds the frame's corners with this radius in target pixels; 0 draws square, opaque frames.
    void setCornerRadius(qreal pixels);
    // The newest frame finished since the last call, or a null image.
    QImage takeFrame();

private:
    struct State;
    static void run(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
};
