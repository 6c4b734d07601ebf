#pragma once

#include "catalog/CacheManager.h"
#include "editor/EditStillStore.h"
#include "editor/EditStore.h"
#include "editor/LoopEditLibrary.h"
#include "editor/LoopRetimer.h"
#include "editor/ColorGrader.h"
#include "editor/RenderThreads.h"
#include "support/CacheFixture.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QMap>
#include <QMutex>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <memory>

// Renderers that stand in for the grader and the retimer, or pass through to them: they record
// each call, may wait on a gate the test opens, and report progress from their own thread.
struct RecordingRenderers
{
    enum class Mode { fake, real };

    Mode mode = Mode::fake;
    // Fake renders wait here, one release per render, while holding is set.
    std::atomic<bool> holding{false};
    QSemaphore gate;
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    // Fake renders report these fractions, then write their output.
    QList<double> reports{0.25, 0.5, 0.75, 1.0};
    // "grade <look> <strength> <speed>" or "retime <speed>", on the main thread, in call order.
    QStringList calls;
    // Destinations whose render the test wants to fail (set before the render passes the gate).
    QStringList failing;

    LoopEditLibrary::Renderers renderers()
    {
        LoopEditLibrary::Renderers result;
        result.grade = [this](QString source, ColorLook look, double strength, double speed, QString destination,
                              LoopEditLibrary::Progress progress) -> QCoro::Task<void> {
            calls << QStringLiteral("grade %1 %2 %3").arg(look.id).arg(strength).arg(speed);
            if (mode == Mode::real)
                co_await ColorGrader::grade(source, look, strength, speed, destination, progress);
            else
                co_await fake(destination, progress);
        };
        result.retime = [this](QString source, double speed, QString destination,
                               LoopEditLibrary::Progress progress) -> QCoro::Task<void> {
            calls << QStringLiteral("retime %1").arg(speed);
            if (mode == Mode::real)
                co_await LoopRetimer::retime(source, speed, destination, progress);
            else
                co_await fake(destination, progress);
        };
        return result;
    }

    QCoro::Task<void> fake(QString destination, LoopEditLibrary::Progress progress)
    {
        std::function<void()> job = [this, destination, progress] {
            const int now = ++running;
            int seen = mostAtOnce.load();
            while (now > seen && !mostAtOnce.compare_exchange_weak(seen, now)) {
            }
            if (holding)
                gate.acquire();
            for (double fraction : std::as_const(reports))
                if (progress)
                    progress(fraction);
            --running;
            // Looked at after the gate: a test may name a held render's file meanwhile.
            const bool fails = failing.contains(QFileInfo(destination).fileName());
            QFile output(destination);
            if (output.open(QIODevice::WriteOnly))
                output.write(fails ? "half a video" : "rendered video");
            // A render that fails partway has written some of its file.
            if (fails)
                throw LoopRetimer::RetimeError::failed(QStringLiteral("the fake render failed"));
        };
        const QString label = QStringLiteral("fake-render");
        co_await RenderThreads::shared().run(label, job);
    }

    void releaseAll(int count = 16) { gate.release(count); }
};

// A library over stores, a download cache and a catalog in temporary folders. The catalog is a
// map the test fills; cached loops are stored with `cacheLoop` before `make`.
struct LibraryFixture
{
    CacheFixture cacheFixture;
    CacheManifest manifest;
    std::unique_ptr<CacheManager> cache;
    std::unique_ptr<EditStore> store;
    std::unique_ptr<EditStillStore> stills;
    std::unique_ptr<LoopEditLibrary> library;
    QMap<QString, Loop> catalog;
    RecordingRenderers renderers;
    std::optional<QString> variant; // what the displays ask for
    bool fakeStills = true;

    QString root() const { return cacheFixture.root.path(); }
    QString editsDir() const { return cacheFixture.root.filePath(QStringLiteral("data/edits")); }
    QString stillsDir() const { return cacheFixture.root.filePath(QStringLiteral("stills")); }
    QString tmpDir() const { return cacheFixture.tmpDir(); }

    // A catalog loop, free unless said, without a permanent address.
    Loop& addLoop(const QString& id, bool free = true)
    {
        Loop loop;
        loop.id = id;
        loop.title = id;
        loop.filename = id + QStringLiteral(".mp4");
        loop.free = free;
        catalog.insert(id, loop);
        return catalog[id];
    }

    // A catalog loop whose file is already in the cache: a real clip when given, else stand-in bytes.
    Loop& addCachedLoop(const QString& id, const QString& clip = {})
    {
        cacheFixture.storeLoop(manifest, id, QDateTime(QDate(2026, 11, 1), QTime(9, 0), QTimeZone::utc()));
        if (!clip.isEmpty()) {
            const QString path = QDir(cacheFixture.cacheDir()).filePath(id + QStringLiteral(".mp4"));
            QFile::remove(path);
            QFile::copy(clip, path);
        }
        return addLoop(id);
    }

    void make()
    {
        cacheFixture.writeManifest(manifest.toJson());
        cache = cacheFixture.make();
        store = std::make_unique<EditStore>(EditStore::Dependencies{editsDir()});
        EditStillStore::Dependencies stillDependencies;
        stillDependencies.stillsDir = stillsDir();
        EditStore* videos = store.get();
        stillDependencies.storedVideoPath = [videos](const QString& id) { return videos->storedFilePath(id); };
        if (fakeStills) {
            stillDependencies.extract = [](const QString& video, const QString& still) {
                if (!QFileInfo::exists(video))
                    return false;
                QFile file(still);
                return file.open(QIODevice::WriteOnly) && file.write("jpeg") == 4;
            };
        }
        stills = std::make_unique<EditStillStore>(stillDependencies);

        LoopEditLibrary::Dependencies dependencies;
        dependencies.store = store.get();
        dependencies.stills = stills.get();
        dependencies.cache = cache.get();
        dependencies.loopById = [this](const QString& id) -> std::optional<Loop> {
            const auto found = catalog.constFind(id);
            return found == catalog.constEnd() ? std::nullopt : std::optional(*found);
        };
        dependencies.variantForDisplays = [this](const QMap<QString, QString>&) { return variant; };
        dependencies.tmpDir = tmpDir();
        dependencies.renderers = renderers.renderers();
        library = std::make_unique<LoopEditLibrary>(dependencies);
    }

    // Waits for a version's state to settle (neither pending nor rendering).
    bool settled(const QString& id) const
    {
        const auto found = library->state().constFind(id);
        return found != library->state().constEnd() && !found->isInFlight();
    }

    EditState stateOf(const QString& id) const { return library->state().value(id, EditState::makeFailed("no entry")); }

    QStringList ids() const
    {
        QStringList result;
        for (const LoopEdit& edit : library->edits())
            result << edit.id;
        return result;
    }

    QStringList files(const QString& dir) const
    {
        return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
};

// Text of an EditState for failure messages.
inline QString describe(const EditState& state)
{
    static const char* names[] = {"pending", "rendering", "ready", "failed", "needsSource"};
    return QStringLiteral("%1 %2 %3").arg(QLatin1String(names[state.state])).arg(state.fraction).arg(state.errorText);
}
