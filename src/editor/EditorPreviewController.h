#pragma once

#include <QObject>
#include <QString>

// The live preview of a quick adjust: the loop played at the chosen speed with the chosen colour
// look. Until the editor's player exists it has no player, so play() does nothing; it keeps the
// values it was given and whether it was stopped for good. Main thread only.
class EditorPreviewController : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Sets what the preview shows.
    void setLook(double speed, const QString& lookId, double strength);
    double desiredSpeed() const { return m_speed; }
    const QString& lookId() const { return m_lookId; }
    double strength() const { return m_strength; }

    bool hasPlayer() const { return false; }
    // Without a player nothing happens.
    void play();
    // Stops the preview for good.
    void stop();
    bool isStopped() const { return m_stopped; }
    bool wantsToPlay() const { return m_wantsToPlay; }

private:
    double m_speed = 1.0;
    QString m_lookId = QStringLiteral("original");
    double m_strength = 1.0;
    bool m_stopped = false;
    bool m_wantsToPlay = false;
};
