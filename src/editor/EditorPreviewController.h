#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class LoopPlayer;

// The live preview of a quick adjust: the loop played at the chosen speed with the chosen colour
// look. Until the editor's player exists it has no player, so play() does nothing; it keeps the
// values it was given and whether it was stopped for good. Main thread only.
class EditorPreviewController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Each adjust session has its own")
    // Why the preview cannot be shown, in words for the user; empty while it can.
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY failureMessageChanged FINAL)
    Q_PROPERTY(bool hasPlayer READ hasPlayer NOTIFY playerChanged FINAL)
public:
    using QObject::QObject;

    // Sets what the preview shows.
    void setLook(double speed, const QString& lookId, double strength);
    double desiredSpeed() const { return m_speed; }
    const QString& lookId() const { return m_lookId; }
    double strength() const { return m_strength; }

    // The player of the live preview, once the editor has made one; the views show it fitted.
    const std::shared_ptr<LoopPlayer>& player() const { return m_player; }
    bool hasPlayer() const { return m_player != nullptr; }
    void setPlayer(std::shared_ptr<LoopPlayer> player);

    const QString& failureMessage() const { return m_failureMessage; }
    void setFailureMessage(const QString& message);
    // Without a player nothing happens.
    void play();
    // Stops the preview for good.
    void stop();
    bool isStopped() const { return m_stopped; }
    bool wantsToPlay() const { return m_wantsToPlay; }

signals:
    void failureMessageChanged();
    void playerChanged();

private:
    std::shared_ptr<LoopPlayer> m_player;
    QString m_failureMessage;
    double m_speed = 1.0;
    QString m_lookId = QStringLiteral("original");
    double m_strength = 1.0;
    bool m_stopped = false;
    bool m_wantsToPlay = false;
};
