#include "platform/media/MpvCore.h"

#include "platform/media/FfmpegLog.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <clocale>
#include <malloc.h>
#include <mpv/client.h>

namespace {

// libmpv sends FFmpeg's messages into its own log while its first instance lives, and back to
// stderr once that instance ends: the application's log takes them again after both.
void endMpv(mpv_handle* handle)
{
    mpv_terminate_destroy(handle);
    FfmpegLog::install();
}

} // namespace

std::shared_ptr<MpvCore> MpvCore::create(const std::vector<std::pair<const char*, QString>>& options,
                                         QString* error)
{
    // mpv parses numbers with the C library and refuses to start under a locale with a decimal comma.
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle* handle = mpv_create();
    if (!handle) {
        *error = QStringLiteral("mpv could not be created");
        return nullptr;
    }
    for (const auto& [name, value] : options) {
        const int status = mpv_set_option_string(handle, name, value.toUtf8().constData());
        if (status < 0) {
            *error = QStringLiteral("mpv option %1=%2: %3").arg(QLatin1String(name), value,
                                                                 QString::fromUtf8(mpv_error_string(status)));
            endMpv(handle);
            return nullptr;
        }
    }
    const int status = mpv_initialize(handle);
    FfmpegLog::install();
    if (status < 0) {
        *error = QStringLiteral("mpv could not start: %1").arg(QString::fromUtf8(mpv_error_string(status)));
        endMpv(handle);
        return nullptr;
    }
    std::shared_ptr<MpvCore> core(new MpvCore(handle));
    mpv_set_wakeup_callback(handle, &MpvCore::wakeup, core.get());
    return core;
}

MpvCore::MpvCore(mpv_handle* handle)
    : m_handle(handle)
{
}

MpvCore::~MpvCore()
{
    // After this returns mpv never calls wakeup() again.
    mpv_set_wakeup_callback(m_handle, nullptr, nullptr);
    // Shutting mpv down waits for its threads; keep that wait off whichever thread let go last.
    // (After the application object is gone there is no pool, and nothing left to hold up.)
    // The decoder's frames and buffers came from the heap in blocks the allocator keeps resident;
    // hand them back once mpv is gone.
    mpv_handle* handle = m_handle;
    const auto destroy = [handle] {
        endMpv(handle);
        malloc_trim(0);
    };
    if (QCoreApplication::instance())
        QThreadPool::globalInstance()->start(destroy);
    else
        destroy();
}

void MpvCore::setOwner(QObject* owner)
{
    std::lock_guard lock(m_ownerMutex);
    m_owner = owner;
    postHeldEvents();
}

void MpvCore::setEventHandler(std::function<void()> onEvents)
{
    std::lock_guard lock(m_ownerMutex);
    m_onEvents = std::move(onEvents);
    postHeldEvents();
}

void MpvCore::postHeldEvents()
{
    // mpv calls wakeup() once and then not again until the queue has been drained: a wake-up that
    // came before anyone listened (mpv starts sending events before create() returns) must still
    // reach the handler, or every later event waits unseen.
    if (m_owner && m_onEvents && m_eventsQueued.load())
        QMetaObject::invokeMethod(m_owner, m_onEvents, Qt::QueuedConnection);
}

void MpvCore::setRenderContextHandler(std::function<void(quint64)> onCreated)
{
    std::lock_guard lock(m_ownerMutex);
    m_onRenderContext = std::move(onCreated);
}

quint64 MpvCore::claimRenderSlot()
{
    m_failedRenderAttempts.store(0);
    return ++m_renderSlot;
}

void MpvCore::setRenderFailureHandler(std::function<void()> onGaveUp)
{
    std::lock_guard lock(m_ownerMutex);
    m_onRenderFailure = std::move(onGaveUp);
}

bool MpvCore::renderContextFailed(quint64 ticket)
{
    if (!holdsRenderSlot(ticket))
        return false;
    const int attempts = ++m_failedRenderAttempts;
    if (attempts < maxRenderContextAttempts)
        return true;
    if (attempts == maxRenderContextAttempts) {
        std::lock_guard lock(m_ownerMutex);
        if (m_owner && m_onRenderFailure)
            QMetaObject::invokeMethod(m_owner, m_onRenderFailure, Qt::QueuedConnection);
    }
    return false;
}

quint64 MpvCore::renderContextCreated()
{
    m_failedRenderAttempts.store(0);
    const quint64 context = ++m_contextsMade;
    m_liveContext.store(context);
    std::lock_guard lock(m_ownerMutex);
    if (m_owner && m_onRenderContext)
        QMetaObject::invokeMethod(m_owner, [onCreated = m_onRenderContext, context] { onCreated(context); }, Qt::QueuedConnection);
    return context;
}

void MpvCore::renderContextFreed(quint64 context)
{
    // mpv allows one render context at a time: a newer one is never cleared by an older one's end.
    m_liveContext.compare_exchange_strong(context, 0);
}

void MpvCore::wakeup(void* data)
{
    auto* core = static_cast<MpvCore*>(data);
    if (core->m_eventsQueued.exchange(true))
        return;
    std::lock_guard lock(core->m_ownerMutex);
    // Without a listener the wake-up stays pending, for postHeldEvents() to deliver.
    if (core->m_owner && core->m_onEvents)
        QMetaObject::invokeMethod(core->m_owner, core->m_onEvents, Qt::QueuedConnection);
}
