#pragma once

#include "platform/core/JoinAtQuit.h"

#include <QHash>
#include <QObject>
#include <QQueue>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QThreadPool>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class StillBackfill;

// Keeps one JPEG still per saved version ("<version id>.jpg" in the "edit-stills" cache folder)
// and publishes the ids that have one. Stills of fresh renders are made at once; missing stills
// are made from the stored videos one at a time, in the order asked for. Signing out
// (removeAll) starts a new generation: work begun before it publishes nothing and deletes what
// it wrote. Main thread; frame grabs run on worker threads of lowered priority.
class EditStillStore : public QObject
{
    Q_OBJECT
    // Known to QML as a property type of the views that are handed one.
    QML_ANONYMOUS
    Q_PROPERTY(QStringList available READ availableList NOTIFY availableChanged FINAL)

public:
    // Makes the still of `videoPath` at `stillPath` on a worker thread; true when written.
    using Extractor = std::function<bool(const QString& videoPath, const QString& stillPath)>;

    struct Dependencies
    {
        QString stillsDir;
        // Where a version's stored video lies (the backfill's source).
        std::function<QString(const QString& editId)> storedVideoPath;
        Extractor extract = &EditStillStore::extract;
    };

    static constexpr int maximumWidth = 1920;
    static constexpr int maximumHeight = 1080;
    static constexpr int jpegQuality = 85;

    // The application's store under $XDG_CACHE_HOME/tavro/edit-stills, beside EditStore::shared().
    static EditStillStore& shared();

    // Creates the folder and takes every "*.jpg" in it as available.
    explicit EditStillStore(Dependencies dependencies, QObject* parent = nullptr);
    ~EditStillStore() override;

    const QSet<QString>& available() const { return m_available; }
    QStringList availableList() const;
    const QString& stillsDir() const { return m_dependencies.stillsDir; }
    // Ids whose backfill found no still in this run; not tried again.
    const QSet<QString>& failed() const { return m_failed; }
    // Raised by every removeAll().
    int epoch() const { return m_epoch; }
    // Backfills asked for and not yet finished (queued or running).
    int backfillsInFlight() const { return int(m_inFlight.size()); }

    // The still when its id is available; the disk is not consulted.
    std::optional<QUrl> url(const QString& editId) const;
    // Makes and publishes the still of a fresh render; a failure leaves everything as it was.
    QCoro::Task<void> store(QString editId, QString videoPath);
    // The version's still, made from its stored video when missing. Concurrent calls for one id
    // share one backfill.
    QCoro::Task<std::optional<QUrl>> ensureStill(QString editId);
    // Deletes one still and forgets the id (also its failed backfill).
    void remove(const QString& editId);
    // Deletes every still and starts a new generation.
    void removeAll();
    // Deletes the stills of every id not kept, on disk or published.
    void prune(const QSet<QString>& keeping);

    // The frame grab: the frame at half the duration (time zero without a usable duration),
    // upright, fitted in 1920 × 1080, as JPEG of quality 85 written through a temporary file.
    static bool extract(const QString& videoPath, const QString& stillPath);

signals:
    void availableChanged();

private:
    QString stillPath(const QString& editId) const;
    QSet<QString> idsOnDisk() const;
    void setAvailable(QSet<QString> available);
    void runNextBackfill();
    QCoro::Task<void> runBackfill(std::shared_ptr<StillBackfill> backfill);
    QCoro::Task<bool> grab(QString videoPath, QString stillPath);
    static bool extractAtLowPriority(const Extractor& extract, const QString& videoPath, const QString& stillPath);

    Dependencies m_dependencies;
    QSet<QString> m_available;
    QHash<QString, std::shared_ptr<StillBackfill>> m_inFlight;
    // Backfills waiting their turn, first asked first; one runs at a time.
    QQueue<std::shared_ptr<StillBackfill>> m_backfillChain;
    bool m_backfillRunning = false;
    QSet<QString> m_failed;
    int m_epoch = 0;
    QThreadPool m_pool;
    JoinAtQuit m_joinAtQuit{QStringLiteral("EditStillStore"), m_pool};
};
