/*
 * Reduces the X server's power level and screen-saver state to one asleep flag and signals its
 * changes. The default constructor shares one X11DisplayPowerProbe between m_probe and the
 * notifier's handler, so both use the same private connection. The first reading is stored without
 * a signal before listen() starts; from then on the socket notifier and the timer both lead to
 * recheck(), which compares a fresh answer with m_asleep. Replies and events share one socket, so
 * a reading also has to drain events that xcb queued while it waited.
 */
#include "platform/display/DisplaySleepMonitor.h"

#include "platform/core/Log.h"
#include "platform/display/X11Connection.h"

#include <QSocketNotifier>
#include <QTimer>

#include <xcb/dpms.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace {
constexpr const char* logType = "DisplaySleepMonitor";

// The reply belongs to xcb's own cache for the connection, so callers must not free it.
const xcb_query_extension_reply_t* presentExtension(xcb_connection_t* connection, xcb_extension_t* extension)
{
    const xcb_query_extension_reply_t* reply = xcb_get_extension_data(connection, extension);
    return reply && reply->present ? reply : nullptr;
}
} // namespace

X11DisplayPowerProbe::X11DisplayPowerProbe()
{
    xcb_connection_t* connection = X11Connection::openPrivate();
    if (!connection) {
        Log::info(lcDisplay(), logType, QStringLiteral("no X server: display sleep is never reported"));
        return;
    }
    m_connection = connection;
    m_root = X11Connection::rootWindow(connection);
    m_hasDpms = presentExtension(connection, &xcb_dpms_id) != nullptr;
    if (const xcb_query_extension_reply_t* saver = presentExtension(connection, &xcb_screensaver_id)) {
        m_hasScreenSaver = true;
        // The server assigns extension event numbers at run time, so notifications can only be
        // recognised relative to this base.
        m_screenSaverFirstEvent = saver->first_event;
    }
    if (!m_hasDpms && !m_hasScreenSaver)
        Log::info(lcDisplay(), logType, QStringLiteral("X server has neither DPMS nor MIT-SCREEN-SAVER: display sleep is never reported"));
}

X11DisplayPowerProbe::~X11DisplayPowerProbe()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

int X11DisplayPowerProbe::descriptor() const
{
    return m_connection ? xcb_get_file_descriptor(m_connection) : -1;
}

bool X11DisplayPowerProbe::selectScreenSaverNotifications()
{
    if (!m_connection || !m_hasScreenSaver)
        return false;
    xcb_screensaver_select_input(m_connection, m_root, XCB_SCREENSAVER_EVENT_NOTIFY_MASK);
    // xcb only buffers requests: unflushed, the selection could sit unsent while the notifier
    // waits on a silent descriptor.
    xcb_flush(m_connection);
    return true;
}

bool X11DisplayPowerProbe::hasFailed() const
{
    return m_connection && xcb_connection_has_error(m_connection);
}

// With a first event of 92, response types 92 and 220 (92 with the top bit set) both match.
bool X11DisplayPowerProbe::isScreenSaverNotification(unsigned char responseType) const
{
    // The top bit marks an event sent by another client; the server's own notifications lack it.
    return m_hasScreenSaver && (responseType & 0x7f) == m_screenSaverFirstEvent + XCB_SCREENSAVER_NOTIFY;
}

bool X11DisplayPowerProbe::takeNotifications()
{
    if (!m_connection)
        return false;
    bool notified = false;
    // Drains everything instead of stopping at the first match: events xcb has already read into
    // its queue no longer make the descriptor readable.
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        notified = notified || isScreenSaverNotification(event->response_type);
        std::free(event);
    }
    return notified;
}

// Looks only at events already in memory and never reads the socket. It does not check
// m_connection; operator() does so first.
bool X11DisplayPowerProbe::takeQueuedNotifications()
{
    bool notified = false;
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(m_connection)) {
        notified = notified || isScreenSaverNotification(event->response_type);
        std::free(event);
    }
    return notified;
}

std::optional<bool> X11DisplayPowerProbe::operator()()
{
    if (!m_connection)
        return std::nullopt;
    std::optional<bool> answer;
    // A notification queued during the wait may announce a change newer than the answer, so the
    // state is read again until none is queued or no answer comes.
    do {
        answer = readState();
    } while (answer && takeQueuedNotifications());
    return answer;
}

std::optional<bool> X11DisplayPowerProbe::readState()
{
    if (xcb_connection_has_error(m_connection))
        return std::nullopt;
    // Both questions go out before either answer is awaited: one wait on the server, not two.
    const std::optional<xcb_dpms_info_cookie_t> dpmsCookie =
        m_hasDpms ? std::optional(xcb_dpms_info(m_connection)) : std::nullopt;
    const std::optional<xcb_screensaver_query_info_cookie_t> saverCookie =
        m_hasScreenSaver ? std::optional(xcb_screensaver_query_info(m_connection, m_root)) : std::nullopt;
    std::optional<bool> answer;
    if (dpmsCookie) {
        const X11Connection::Reply<xcb_dpms_info_reply_t> info(xcb_dpms_info_reply(m_connection, *dpmsCookie, nullptr));
        // The level counts only while DPMS is enabled: enabled and off gives asleep, disabled
        // gives awake whatever the level.
        if (info)
            answer = info->state && info->power_level != XCB_DPMS_DPMS_MODE_ON;
    }
    if (saverCookie) {
        const X11Connection::Reply<xcb_screensaver_query_info_reply_t> info(
            xcb_screensaver_query_info_reply(m_connection, *saverCookie, nullptr));
        // The screen saver can turn awake or unknown into asleep, but never overrules an asleep
        // from DPMS. DPMS awake with the saver on gives true; if both replies fail, the answer
        // stays empty.
        if (info && !(answer && *answer))
            answer = info->state == XCB_SCREENSAVER_STATE_ON;
    }
    return answer;
}

DisplaySleepMonitor::DisplaySleepMonitor(QObject* parent)
    : QObject(parent)
{
    // Shared because std::function needs a copyable callable and the probe cannot be copied; the
    // notifier's handler holds it too.
    auto probe = std::make_shared<X11DisplayPowerProbe>();
    m_probe = [probe] { return (*probe)(); };
    m_asleep = m_probe().value_or(false);
    listen(probe);
}

// The probe must be callable, since it is run here at once; an empty std::function would throw.
DisplaySleepMonitor::DisplaySleepMonitor(Probe probe, QObject* parent)
    : QObject(parent)
    , m_probe(std::move(probe))
{
    m_asleep = m_probe().value_or(false);
}

DisplaySleepMonitor::~DisplaySleepMonitor() = default;

void DisplaySleepMonitor::listen(const std::shared_ptr<X11DisplayPowerProbe>& probe)
{
    if (!probe->isConnected())
        return;
    if (probe->selectScreenSaverNotifications()) {
        m_notifier = new QSocketNotifier(probe->descriptor(), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this, probe] {
            // Read first, then test for failure: it is the read that lets xcb notice a closed
            // connection.
            if (probe->takeNotifications())
                recheck();
            // A closed connection stays readable: stop watching it rather than spin.
            if (probe->hasFailed()) {
                Log::warning(lcDisplay(), logType, QStringLiteral("lost the X server: display sleep is no longer reported"));
                m_notifier->setEnabled(false);
            }
        });
    }
    // DPMS as xcb speaks it announces no change of level: where the server has it, a slow re-read
    // catches a level set without the screen saver, at a cost of one round trip per interval.
    if (probe->hasDpms()) {
        m_dpmsReread = new QTimer(this);
        m_dpmsReread->setTimerType(Qt::VeryCoarseTimer);
        m_dpmsReread->setInterval(dpmsRereadInterval);
        connect(m_dpmsReread, &QTimer::timeout, this, &DisplaySleepMonitor::recheck);
        m_dpmsReread->start();
    }
}

bool DisplaySleepMonitor::isRereadingOnATimer() const
{
    return m_dpmsReread && m_dpmsReread->isActive();
}

void DisplaySleepMonitor::recheck()
{
    const std::optional<bool> asleep = m_probe();
    if (!asleep || *asleep == m_asleep)
        return;
    // Stored before the signal goes out, so a slot that asks areScreensAsleep() gets the new
    // state.
    m_asleep = *asleep;
    if (m_asleep)
        emit screensDidSleep();
    else
        emit screensDidWake();
}

#include "moc_DisplaySleepMonitor.cpp"
