#pragma once

#include "catalog/CacheManager.h"
#include "catalog/Loop.h"
#include "engine/DisplayInfo.h"
#include "engine/WallpaperEngine.h"
#include "playback/PlaybackCoordinator.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>


// What the loop card shows and does: the eyebrow, the still, the preview video (high definition,
// then the standard one when the first is not ready within fallbackDelay), the pill naming the
// displays that show the loop, the primary button that sets the loop on every display or removes
// it, the coordinator's work, download progress and last error. Every derived value is read afresh
// from the engine, the coordinator and the cache whenever one of them announces a change.
// Main thread only.
class PreviewCardModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(WallpaperEngine* engine READ engine WRITE setEngine NOTIFY inputsChanged FINAL)
    Q_PROPERTY(PlaybackCoordinator* coordinator READ coordinator WRITE setCoordinator NOTIFY inputsChanged FINAL)
    Q_PROPERTY(CacheManager* cache READ cache WRITE setCache NOTIFY inputsChanged FINAL)
    // A Loop value; the chooser hands it over.
    Q_PROPERTY(QVariant loop READ loopValue WRITE setLoopValue NOTIFY loopChanged FINAL)
    Q_PROPERTY(QString loopId READ loopId NOTIFY loopChanged FINAL)
    Q_PROPERTY(QString title READ title NOTIFY loopChanged FINAL)
    Q_PROPERTY(QString eyebrowText READ eyebrowText NOTIFY loopChanged FINAL)
    Q_PROPERTY(QUrl heroStillUrl READ heroStillUrl NOTIFY loopChanged FINAL)
    // The preview to play now; empty when its address is not one a player may open.
    Q_PROPERTY(QUrl previewUrl READ previewUrl NOTIFY previewChanged FINAL)
    // Whether there is a preview to play: the card makes a player only then.
    Q_PROPERTY(bool hasPreview READ hasPreview NOTIFY previewChanged FINAL)
    Q_PROPERTY(bool previewReady READ previewReady NOTIFY previewChanged FINAL)
    Q_PROPERTY(bool useSdPreview READ useSdPreview NOTIFY previewChanged FINAL)
    Q_PROPERTY(bool showsPill READ showsPill NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString pillText READ pillText NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool allActive READ allActive NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool perDisplayLayout READ perDisplayLayout NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString primaryLabel READ primaryLabel NOTIFY stateChanged FINAL)
    // The HeroCTAStyle kind of the primary button: "destructive" while it removes, else "primary".
    Q_PROPERTY(QString primaryKind READ primaryKind NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool showsArrow READ showsArrow NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool working READ working NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool hasProgress READ hasProgress NOTIFY stateChanged FINAL)
    Q_PROPERTY(double progress READ progress NOTIFY stateChanged FINAL)
    // Empty while there is none.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged FINAL)

public:
    static constexpr std::chrono::milliseconds fallbackDelay{3500};

    // Calls `fire` once after `delay` unless the returned cancel function runs first.
    using Scheduler = std::function<std::function<void()>(std::chrono::milliseconds delay, std::function<void()> fire)>;

    explicit PreviewCardModel(QObject* parent = nullptr);
    ~PreviewCardModel() override;

    // Timers on the main thread unless set (tests move a clock of their own).
    void setScheduler(Scheduler scheduler);

    WallpaperEngine* engine() const { return m_engine; }
    void setEngine(WallpaperEngine* engine);
    PlaybackCoordinator* coordinator() const { return m_coordinator; }
    void setCoordinator(PlaybackCoordinator* coordinator);
    CacheManager* cache() const { return m_cache; }
    void setCache(CacheManager* cache);

    const Loop& loop() const { return m_loop; }
    // A loop with another id starts over: preview not ready, high definition, fallback armed.
    void setLoop(const Loop& loop);
    QVariant loopValue() const { return QVariant::fromValue(m_loop); }
    void setLoopValue(const QVariant& value);

    QString loopId() const { return m_loop.id; }
    QString title() const { return m_loop.title; }
    QString eyebrowText() const { return eyebrowText(m_loop); }
    QUrl heroStillUrl() const;
    QUrl previewUrl() const;
    bool hasPreview() const { return !previewUrl().isEmpty(); }
    bool previewReady() const { return m_previewReady; }
    bool useSdPreview() const { return m_useSdPreview; }

    QList<DisplayInfo> assignedDisplays() const;
    bool showsPill() const { return !assignedDisplays().isEmpty(); }
    QString pillText() const { return onDesktopPill(assignedDisplays()); }
    bool allActive() const;
    bool perDisplayLayout() const;
    QString primaryLabel() const { return primaryLabel(connectedDisplays().size(), allActive()); }
    QString primaryKind() const;
    bool showsArrow() const { return !allActive(); }
    bool working() const;
    bool hasProgress() const;
    double progress() const;
    QString errorMessage() const;

    // The player of previewUrl reported that it can play; a report for another address is stale.
    Q_INVOKABLE void previewBecameReady(const QUrl& url);
    // The primary button, with the allActive value the button was drawn with.
    Q_INVOKABLE void pressPrimary(bool allActiveAsDrawn);
    // Cancels a pending switch to the standard-definition preview and, when the two addresses
    // differ, schedules a new one.
    Q_INVOKABLE void armFallback();
    Q_INVOKABLE void cancelFallback();
    bool isFallbackPending() const { return bool(m_cancelFallback); }

    // The rules, over plain values.
    static QList<DisplayInfo> assignedDisplays(const QList<DisplayInfo>& displays,
                                               const QHash<quint32, QString>& loopIdsPerDisplay, const QString& loopId);
    static QString eyebrowText(const Loop& loop);
    // "On <first name>", then " +<n - 1>" for n > 1 displays; empty for none.
    static QString onDesktopPill(const QList<DisplayInfo>& assigned);
    static QString primaryLabel(qsizetype connectedDisplays, bool allActive);

signals:
    void inputsChanged();
    void loopChanged();
    void previewChanged();
    void stateChanged();

private:
    QList<DisplayInfo> connectedDisplays() const;
    QHash<quint32, QString> loopIdsPerDisplay() const;
    void watch(QObject* source);
    void fallBackToSd();

    QPointer<WallpaperEngine> m_engine;
    QPointer<PlaybackCoordinator> m_coordinator;
    QPointer<CacheManager> m_cache;
    Loop m_loop;
    bool m_hasLoop = false;
    bool m_previewReady = false;
    bool m_useSdPreview = false;
    Scheduler m_scheduler;
    std::function<void()> m_cancelFallback;
};
