#pragma once

#include "platform/media/PreviewLayerView.h"

#include <QUrl>
#include <QtQml/qqmlregistration.h>

// Plays one address muted and endlessly looping in a preview layer, while its window is shown,
// and says once when each new player can play. Another address makes another player. The address
// goes through the player's own check (web addresses the application may contact, files of its own
// folders); a refused one shows nothing and never reports ready.
class LoopPreviewPlayer : public PreviewLayerView
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl url READ url WRITE setUrl NOTIFY urlChanged FINAL)
    // The current player has its first frame to show; false again for each new player.
    Q_PROPERTY(bool readyForDisplay READ isReadyForDisplay NOTIFY readyForDisplayChanged FINAL)

public:
    explicit LoopPreviewPlayer(QQuickItem* parent = nullptr);
    ~LoopPreviewPlayer() override;

    QUrl url() const { return m_url; }
    void setUrl(const QUrl& url);
    bool isReadyForDisplay() const;

signals:
    void urlChanged();
    void readyForDisplayChanged();
    // The player of `url` can play; queued, once per player.
    void ready(const QUrl& url);

protected:
    void componentComplete() override;

private:
    void makePlayer();
    void dismantle();

    QUrl m_url;
    QMetaObject::Connection m_readyConnection;
};
