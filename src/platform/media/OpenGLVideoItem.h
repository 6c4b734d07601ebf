#pragma once

#include <QQuickFramebufferObject>
#include <memory>

class ColorCubeFeed;
class MpvCore;
class VideoItemLink;

// Draws a player with mpv's OpenGL renderer into a framebuffer object. Needs the OpenGL scene
// graph (QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL) before the first window).
// The render context lives on the scene graph's render thread, where it is made and freed.
class OpenGLVideoItem : public QQuickFramebufferObject
{
    Q_OBJECT
public:
    // `ticket` is this item's claim on the player's render slot (MpvCore::claimRenderSlot);
    // `cubes` the player's colour tables, or null to draw frames as they are.
    OpenGLVideoItem(std::shared_ptr<MpvCore> core, quint64 ticket, std::shared_ptr<ColorCubeFeed> cubes = {},
                    QQuickItem* parent = nullptr);
    ~OpenGLVideoItem() override;

    Renderer* createRenderer() const override;

private:
    std::shared_ptr<MpvCore> m_core;
    const quint64 m_ticket;
    std::shared_ptr<VideoItemLink> m_link;
    std::shared_ptr<ColorCubeFeed> m_cubes;
};
