/*
 * Plays no video: it stores the settings its owner writes, for the test to read back, and counts
 * calls. The test drives the other direction by setting the time, announcing readiness or failure
 * and handing out first frames. Those frames reach the items through the list that
 * createVideoItem() fills, so itemsWaitForPicture has to be set before the items are created.
 */
#pragma once

#include "platform/media/LoopPlayer.h"

#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <memory>
#include <vector>

// A video item that, like the software renderer's, draws nothing until its first frame arrives,
// which the test decides.
class FakeVideoItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY pictureArrived FINAL)
public:
    bool hasPicture() const { return m_hasPicture; }
    void showPicture()
    {
        // Set before the signal, so that a handler or binding reading hasPicture already sees
        // true.
        m_hasPicture = true;
        emit pictureArrived();
    }

signals:
    void pictureArrived();

private:
    bool m_hasPicture = false;
};

// A player that only records what it was told; the test decides when its first frame is ready.
class FakeLoopPlayer : public LoopPlayer
{
    Q_OBJECT
public:
    explicit FakeLoopPlayer(const QString& path)
        : m_path(path)
    {
    }

    static std::shared_ptr<FakeLoopPlayer> make(const QString& path = QStringLiteral("/videos/a.mp4"))
    {
        return std::make_shared<FakeLoopPlayer>(path);
    }

    QString filePath() const override { return m_path; }
    // Counts calls, not changes: two plays in a row give playCalls 2 while the player simply stays
    // unpaused.
    void play() override { m_paused = false; ++playCalls; }
    void pause() override { m_paused = true; ++pauseCalls; }
    bool isPaused() const override { return m_paused; }
    void disableLooping() override { looping = false; }
    void setFrameRateCap(bool capped) override
    {
        m_capped = capped;
        ++capCalls;
    }
    bool isFrameRateCapped() const override { return m_capped; }
    void setSpeed(double value) override
    {
        m_speed = value;
        speeds.push_back(value);
    }
    double speed() const override { return m_speed; }
    void setColorCubeSource(ColorCubeSource source) override { cubeSource = std::move(source); }
    void colorCubeChanged() override { ++cubeChanges; }
    void setFitMode(FitMode mode) override { m_fitMode = mode; }
    FitMode fitMode() const override { return m_fitMode; }
    double currentTime() const override { return time; }
    bool isReadyForDisplay() const override { return m_ready; }
    QQuickItem* createVideoItem() override
    {
        // Plain items are not entered in videoItems, so showPicture() has no effect on them.
        if (!itemsWaitForPicture)
            return new QQuickItem;
        auto* item = new FakeVideoItem;
        videoItems.append(item);
        return item;
    }

    void setReady(bool ready)
    {
        m_ready = ready;
        emit readyForDisplayChanged();
    }

    void fail()
    {
        // Stays set for good, and is set before the signal so that a handler asking hasFailed()
        // gets true.
        m_failed = true;
        emit failed(QStringLiteral("cannot play ") + m_path);
    }
    bool hasFailed() const override { return m_failed; }

    // Items made from now on draw nothing until showPicture() hands them their first frame.
    bool itemsWaitForPicture = false;
    // Whoever receives an item may delete it; its QPointer then turns null and showPicture() skips
    // the entry.
    QList<QPointer<FakeVideoItem>> videoItems;
    void showPicture()
    {
        for (FakeVideoItem* item : videoItems) {
            if (item)
                item->showPicture();
        }
    }

    double time = 0.0;
    int playCalls = 0;
    int pauseCalls = 0;
    int capCalls = 0;
    bool looping = true;
    // Every rate set, in order.
    std::vector<double> speeds;
    // Kept for the test to call; the player itself never does.
    ColorCubeSource cubeSource;
    int cubeChanges = 0;

private:
    QString m_path;
    bool m_paused = true;
    bool m_ready = false;
    bool m_failed = false;
    bool m_capped = false;
    double m_speed = 1.0;
    FitMode m_fitMode = FitMode::fill;
};
