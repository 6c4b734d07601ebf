/*
 * Keeps the user's versions and brings each one's video into the local store. Versions enter
 * through refresh(), which reads the account's list, or createEdit(), which registers a new one;
 * both end in materialize(), which fetches the source, renders to a temporary file, stores video
 * and still, and records each stage in m_state. These are coroutines on the main thread, so
 * sign-out, deletion or destruction can happen at any co_await; m_session, m_deleted and the
 * QPointer guards are how the resumed code notices.
 */
#include "editor/LoopEditLibrary.h"

#include "catalog/CacheManager.h"
#include "catalog/LoopCatalog.h"
#include "editor/ColorGrader.h"
#include "editor/EditStillStore.h"
#include "editor/EditStore.h"
#include "editor/GradedRenderQueue.h"
#include "editor/LoopRetimer.h"
#include "editor/RenderThreads.h"
#include "engine/DisplayVariant.h"
#include "platform/display/X11ScreenSource.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSet>
#include <QTimeZone>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// An error's user-facing text.
QString describe(const std::exception& error)
{
    if (const auto* known = dynamic_cast<const Error*>(&error))
        return known->message();
    return QString::fromUtf8(error.what());
}

} // namespace

LoopEditLibrary::EditError::EditError(Kind kind, QString message)
    : Error(std::move(message))
    , m_kind(kind)
{
}

LoopEditLibrary::EditError LoopEditLibrary::EditError::notSignedIn()
{
    return EditError(Kind::notSignedIn, QStringLiteral("Sign in to save an adjusted version."));
}

LoopEditLibrary::EditError LoopEditLibrary::EditError::renderInFlight()
{
    return EditError(Kind::renderInFlight,
                     QStringLiteral("Your last version of this wallpaper is still rendering. Try again when it finishes."));
}

QString LoopEditLibrary::unstorableVersionText()
{
    return QStringLiteral("This version can't be stored on this computer.");
}

LoopEditLibrary::Renderers LoopEditLibrary::Renderers::real()
{
    return {&ColorGrader::grade, &LoopRetimer::retime};
}

LoopEditLibrary& LoopEditLibrary::shared()
{
    // Allocated once and never deleted, so no static destructor runs it down at exit while the
    // stores it points to are going away.
    static LoopEditLibrary* instance = new LoopEditLibrary({
        &EditStore::shared(),
        &EditStillStore::shared(),
        &CacheManager::shared(),
        [](const QString& loopId) { return LoopCatalog::shared().loop(loopId); },
        [](const QMap<QString, QString>& videoUrls) {
            return DisplayVariant::bestForConnectedDisplays(videoUrls, false, X11ScreenSource::shared());
        },
        CacheManager::shared().tmpDirectory(),
    });
    return *instance;
}

LoopEditLibrary::LoopEditLibrary(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_dependencies(std::move(dependencies))
    , m_gradeQueue(std::make_unique<GradedRenderQueue>())
    , m_joinAtQuit(QStringLiteral("LoopEditLibrary"), [this](QDeadlineTimer deadline) { return stopAndJoin(deadline); })
{
}

// Defined here because destroying the unique_ptr needs the complete GradedRenderQueue type, which
// the header only forward-declares.
LoopEditLibrary::~LoopEditLibrary() = default;

void LoopEditLibrary::start(const QString& uid)
{
    m_uid = uid;
    ++m_session;
    // refresh() reads the account and session when it runs, not now: if stop() comes first, it
    // finds no account and returns without a request.
    QTimer::singleShot(0, this, [this] { refresh(); });
}

void LoopEditLibrary::stop()
{
    m_uid.reset();
    ++m_session;
    setEdits({});
    m_state.clear();
    emit stateChanged();
    m_dependencies.stills->removeAll();
}

QCoro::Task<void> LoopEditLibrary::refresh()
{
    if (!m_uid)
        co_return;
    // Remembered before the request so the answer can be matched to the sign-in that asked for it.
    // With session 3 here and a stop() and start() during the wait, m_session is 5 and the list is
    // dropped.
    const int session = m_session;
    QPointer<LoopEditLibrary> self(this);
    QList<CloudFunctions::LoopEditWire> wires;
    try {
        wires = co_await CloudFunctions::listLoopEdits();
    } catch (const std::exception& error) {
        std::fprintf(stdout, "[LoopEditLibrary] refresh failed: %s\n", qPrintable(describe(error)));
        std::fflush(stdout);
        co_return;
    }
    // Signed out, or signed in again, while the list was on its way: it is no longer wanted.
    if (!self || session != m_session)
        co_return;

    QList<LoopEdit> loaded;
    loaded.reserve(wires.size());
    QSet<QString> ids;
    for (const CloudFunctions::LoopEditWire& wire : std::as_const(wires)) {
        loaded.append(fromWire(wire));
        ids.insert(wire.id);
    }
    setEdits(loaded);
    m_dependencies.stills->prune(ids);
    for (const LoopEdit& edit : std::as_const(loaded))
        ensureMaterialized(edit);
}

// Registers with the account first, then lists the version, then renders it. If registering
// throws, nothing was added here. If rendering throws, the version stays registered and listed in
// its failed state, and the exception still reaches the caller.
QCoro::Task<LoopEdit> LoopEditLibrary::createEdit(QString sourceLoopId, double speed, QString lookId, double strength,
                                                  QString name, Progress progress)
{
    if (!m_uid)
        throw EditError::notSignedIn();
    if (isRenderInFlight(sourceLoopId))
        throw EditError::renderInFlight();

    LoopEdit edit{QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
                  sourceLoopId,
                  LoopEditKind(lookId, strength, speed),
                  speed,
                  lookId,
                  strength,
                  name,
                  QDateTime::currentDateTimeUtc()};
    QPointer<LoopEditLibrary> self(this);
    co_await CloudFunctions::saveLoopEdit(edit.id, edit.sourceLoopId, speed, lookId, strength, edit.name);
    if (!self)
        co_return edit;
    // A refresh() that finished while the save was under way may already have listed this id;
    // prepending it again would show it twice.
    const bool listed = std::any_of(m_edits.cbegin(), m_edits.cend(), [&](const LoopEdit& e) { return e.id == edit.id; });
    if (!listed) {
        QList<LoopEdit> edits = m_edits;
        edits.prepend(edit);
        setEdits(std::move(edits));
    }
    const Priority priority = Priority::saved;
    co_await materialize(edit, progress, priority);
    co_return edit;
}

bool LoopEditLibrary::isRenderInFlight(const QString& sourceLoopId) const
{
    // States are keyed by version, not by loop, so the list supplies the link. A version without a
    // state entry does not count as in flight.
    for (const LoopEdit& edit : m_edits) {
        const auto found = m_state.constFind(edit.id);
        if (edit.sourceLoopId == sourceLoopId && found != m_state.constEnd() && found->isInFlight())
            return true;
    }
    return false;
}

void LoopEditLibrary::deleteEdit(const QString& editId)
{
    deleteOnServer(editId);
    // A running materialize() cannot be cancelled from here. It looks for this mark when its
    // render ends, when its store ends and when either fails, and then discards its result.
    m_deleted.insert(editId);
    m_dependencies.store->remove(editId);
    m_dependencies.stills->remove(editId);
    QList<LoopEdit> edits = m_edits;
    edits.removeIf([&](const LoopEdit& edit) { return edit.id == editId; });
    setEdits(std::move(edits));
    m_state.remove(editId);
    emit stateChanged();
}

bool LoopEditLibrary::stopAndJoin(QDeadlineTimer deadline)
{
    // The renders first: one that ends meanwhile must not leave its file for the store to take.
    const bool rendersEnded = RenderThreads::shared().stopAndJoin(deadline);
    // Kept in a variable of its own so the store is joined even when the renders missed the
    // deadline; joining both inside one && would skip it.
    const bool storesEnded = m_dependencies.store->stopAndJoin(deadline);
    for (auto state = m_state.cbegin(); state != m_state.cend(); ++state) {
        if (state->isInFlight())
            QFile::remove(renderPath(state.key()));
    }
    return rendersEnded && storesEnded;
}

LoopEdit LoopEditLibrary::fromWire(const CloudFunctions::LoopEditWire& wire)
{
    // A known id wins; an unknown one falls through to hue and temperature, and to the original
    // look if either is absent. An unknown id with both values present therefore still gets the
    // nearest look.
    QString lookId = ColorLook::original().id;
    if (wire.lookId && ColorLook::look(*wire.lookId))
        lookId = *wire.lookId;
    else if (wire.hue && wire.temperature)
        lookId = ColorLook::nearest(*wire.hue, *wire.temperature).id;
    const double strength = wire.strength.value_or(1.0);
    // The kind is derived from the resolved look, so a version that fell back to the original
    // becomes speed. The wire time is already in milliseconds, unlike the seconds in LoopEdit's
    // JSON, hence no factor of 1000.
    return {wire.id,
            wire.sourceLoopId,
            LoopEditKind(lookId, strength, wire.speed),
            wire.speed,
            lookId,
            strength,
            wire.name,
            QDateTime::fromMSecsSinceEpoch(qint64(std::llround(wire.createdAt)), QTimeZone::utc())};
}

void LoopEditLibrary::ensureMaterialized(const LoopEdit& edit)
{
    if (!EditStore::isStorableId(edit.id)) {
        setState(edit.id, EditState::makeFailed(unstorableVersionText()));
        return;
    }
    // stop() deletes the stills but leaves the videos, so after the next sign-in a version can be
    // ready with only its still to make again.
    if (m_dependencies.store->isStored(edit.id)) {
        setState(edit.id, EditState::makeReady());
        if (!m_dependencies.stills->url(edit.id) && m_uid)
            backfillStill(edit.id);
        return;
    }
    // A refresh during a render must not start a second one, which would write to the same
    // renderPath(). Failed versions and those waiting for their source are not in flight, so each
    // refresh tries them again.
    const auto found = m_state.constFind(edit.id);
    if (found != m_state.constEnd() && found->isInFlight())
        return;
    materializeIgnoringOutcome(edit);
}

// Nobody awaits this task, so the exception materialize() rethrows has to end here. The version is
// taken by value because the coroutine outlives the caller's list, where a reference would dangle
// after the first suspension.
QCoro::Task<void> LoopEditLibrary::materializeIgnoringOutcome(LoopEdit edit)
{
    try {
        const Progress noProgress;
        const Priority priority = Priority::reloaded;
        co_await materialize(edit, noProgress, priority);
    } catch (const std::exception&) {
        // The outcome is in the version's state.
    }
}

QCoro::Task<void> LoopEditLibrary::backfillStill(QString editId)
{
    co_await m_dependencies.stills->ensureStill(editId);
}

QCoro::Task<void> LoopEditLibrary::deleteOnServer(QString editId)
{
    try {
        co_await CloudFunctions::deleteLoopEdit(editId);
    } catch (const std::exception&) {
        // The version is gone here already; the server keeps it until a later attempt.
    }
}

// Moves a version from pending through rendering to ready, or to failed or needsSource. Failures
// are recorded and also thrown, so createEdit() can report them. A loop absent from the catalog is
// not an error: the method returns normally and a later refresh tries again.
QCoro::Task<void> LoopEditLibrary::materialize(LoopEdit edit, Progress progress, Priority priority)
{
    if (!m_uid)
        throw EditError::notSignedIn();
    if (!EditStore::isStorableId(edit.id)) {
        setState(edit.id, EditState::makeFailed(unstorableVersionText()));
        throw EditStore::StoreError::unstorableId();
    }
    if (m_dependencies.store->isStored(edit.id)) {
        setState(edit.id, EditState::makeReady());
        co_return;
    }
    const std::optional<Loop> loop = m_dependencies.loopById(edit.sourceLoopId);
    if (!loop) {
        setState(edit.id, EditState::makeNeedsSource());
        co_return;
    }
    // Set before the first suspension, so isRenderInFlight() sees a listed version even while its
    // source is downloading. Clearing the mark matters as well: one left from an earlier deletion
    // of this id would discard the new render.
    setState(edit.id, EditState::makePending());
    m_deleted.remove(edit.id);

    QPointer<LoopEditLibrary> self(this);
    // Held in a local because the catch block needs the path even when the library no longer
    // exists.
    const QString output = renderPath(edit.id);
    bool wroteOutput = false;
    try {
        const QString source = co_await sourceFile(*loop);
        if (!self)
            co_return;
        // Raised before the render rather than after, since a render that fails halfway may leave
        // a partial file. Until here a failure concerns only the source, and there is no output to
        // remove.
        wroteOutput = true;
        co_await render(edit, source, output, progress, priority);
        if (!self)
            co_return;
        if (m_deleted.contains(edit.id)) {
            // Deleted while it rendered: nothing of it is kept.
            QFile::remove(output);
            co_return;
        }
        co_await m_dependencies.store->store(edit.id, output);
    } catch (const std::exception& error) {
        // What a failed render or store wrote is of no use; it must not wait for the next start.
        if (wroteOutput)
            QFile::remove(output);
        // A deleted version gets no failed state, which would bring back the entry deleteEdit()
        // removed.
        if (self && !m_deleted.contains(edit.id))
            setState(edit.id, EditState::makeFailed(describe(error)));
        throw;
    }
    if (!self)
        co_return;
    // Checked a second time because storing suspends too: deleteEdit() may have removed the id
    // from the store before the video arrived there.
    if (m_deleted.contains(edit.id)) {
        m_dependencies.store->remove(edit.id);
        QFile::remove(output);
        co_return;
    }
    // The still is made from the render file, so that file may go only afterwards. Ready comes
    // last, when both video and still have been handled.
    co_await m_dependencies.stills->store(edit.id, output);
    QFile::remove(output);
    if (self)
        setState(edit.id, EditState::makeReady());
}

// Free loops are fetched by their permanent address, if it is valid, and never with a variant; the
// others use the variant for the connected displays. The download is skipped when the cache
// already has what is needed, and the result is a local path for the renderers.
QCoro::Task<QString> LoopEditLibrary::sourceFile(Loop loop)
{
    std::optional<QUrl> directURL;
    std::optional<QString> variant;
    if (loop.free) {
        if (loop.permanentVideoUrl) {
            const QUrl permanent(*loop.permanentVideoUrl);
            if (permanent.isValid())
                directURL = permanent;
        }
    } else {
        variant = m_dependencies.variantForDisplays(loop.videoUrls);
    }
    CacheManager* cache = m_dependencies.cache;
    if (cache->needsDownload(loop.id, variant))
        co_await cache->download(loop.id, loop.filename, loop.version, directURL, variant);
    const QUrl file = co_await cache->playbackURL(loop.id);
    co_return file.toLocalFile();
}

QCoro::Task<void> LoopEditLibrary::render(LoopEdit edit, QString source, QString output, Progress progress,
                                          Priority priority)
{
    const std::optional<ColorLook> look = edit.lookId ? ColorLook::look(*edit.lookId) : std::nullopt;
    const double speed = edit.speed.value_or(1.0);
    // An id that names no known look is treated as no colour change, so the version is only
    // retimed. Otherwise the grader applies look and speed together: strength 0.5 at speed 1.25 is
    // one grade, strength 0 at 1.25 one retime.
    const bool graded = look && look->id != ColorLook::original().id && edit.strength > 0;

    // Reports come from the renderer's thread; each reaches this thread as one queued call, in
    // order. They go through the application object, which outlives the library; the library
    // itself is looked at only here on the main thread.
    QPointer<LoopEditLibrary> self(this);
    const QString editId = edit.id;
    Progress report = [self, editId, progress](double fraction) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, editId, progress, fraction] {
                if (self)
                    self->reportProgress(editId, fraction, progress);
            },
            Qt::QueuedConnection);
    };

    if (graded) {
        const GradedRenderQueue::Urgency urgency
            = priority == Priority::saved ? GradedRenderQueue::Urgency::urgent : GradedRenderQueue::Urgency::background;
        // Waiting for its turn, the version stays pending.
        GradedRenderQueue::Slot slot = co_await m_gradeQueue->acquire(urgency);
        if (!self)
            co_return;
        // Must precede the grader: reportProgress() updates only a version already in the
        // rendering state, so fractions arriving while it was pending would not show.
        setState(editId, EditState::makeRendering(0));
        co_await m_dependencies.renderers.grade(source, *look, edit.strength, speed, output, report);
    } else {
        setState(editId, EditState::makeRendering(0));
        co_await m_dependencies.renderers.retime(source, speed, output, report);
    }
}

void LoopEditLibrary::reportProgress(const QString& editId, double fraction, const Progress& progress)
{
    const auto found = m_state.constFind(editId);
    // A late report never takes a finished version back to rendering.
    if (found != m_state.constEnd() && found->state == EditState::rendering)
        setState(editId, EditState::makeRendering(fraction));
    // The caller's callback gets the fraction whatever the state, even when the version has
    // finished or been deleted meanwhile.
    if (progress)
        progress(fraction);
}

// The path depends on the id alone, which lets stopAndJoin() find leftover files from the keys of
// m_state.
QString LoopEditLibrary::renderPath(const QString& editId) const
{
    return QDir(m_dependencies.tmpDir).filePath(QStringLiteral("edit-render-") + editId + QStringLiteral(".mp4"));
}

void LoopEditLibrary::setEdits(QList<LoopEdit> edits)
{
    // Assigned before the signal so that a listener reading edits() sees the new list; setState()
    // keeps the same order.
    m_edits = std::move(edits);
    emit editsChanged();
}

void LoopEditLibrary::setState(const QString& editId, const EditState& state)
{
    m_state.insert(editId, state);
    emit stateChanged();
}

#include "moc_LoopEditLibrary.cpp"
