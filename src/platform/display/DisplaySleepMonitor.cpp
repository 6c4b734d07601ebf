#include "platform/display/DisplaySleepMonitor.h"

#include "platform/core/Log.h"
#include "platform/display/X11Connection.h"

#include <xcb/dpms.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <memory>

namespace {
constexpr const char* logType = "DisplaySleepMonitor";

bool hasExtension(xcb_connection_t* connection, xcb_extension_t* extension)
{
    const xcb_query_extension_reply_t* reply = xcb_get_extension_data(connection, extension);
    return reply && reply->present;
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
    m_hasDpms = hasExtension(connection, &xcb_dpms_id);
    m_hasScreenSaver = hasExtension(connection, &xcb_screensaver_id);
    if (!m_hasDpms && !m_hasScreenSaver)
        Log::info(lcDisplay(), logType, QStringLiteral("X server has neither DPMS nor MIT-SCREEN-SAVER: display sleep is never reported"));
}

X11DisplayPowerProbe::~X11DisplayPowerProbe()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

std::optional<bool> X11DisplayPowerProbe::operator()()
{
    if (!m_connection || xcb_connection_has_error(m_connection))
        return std::nullopt;
    // Both questions go out before either answer is awaited: one wait on the server per poll, not two.
    const std::optional<xcb_dpms_info_cookie_t> dpmsCookie =
        m_hasDpms ? std::optional(xcb_dpms_info(m_connection)) : std::nullopt;
    const std::optional<xcb_screensaver_query_info_cookie_t> saverCookie =
        m_hasScreenSaver ? std::optional(xcb_screensaver_query_info(m_connection, m_root)) : std::nullopt;
    std::optional<bool> answer;
    if (dpmsCookie) {
        const X11Connection::Reply<xcb_dpms_info_reply_t> info(xcb_dpms_info_reply(m_connection, *dpmsCookie, nullptr));
        if (info)
            answer = info->state && info->power_level != XCB_DPMS_DPMS_MODE_ON;
    }
    if (saverCookie) {
        const X11Connection::Reply<xcb_screensaver_query_info_reply_t> info(
            xcb_screensaver_query_info_reply(m_connection, *saverCookie, nullptr));
        if (info && !(answer && *answer))
            answer = info->state == XCB_SCREENSAVER_STATE_ON;
    }
    return answer;
}

DisplaySleepMonitor::DisplaySleepMonitor(QObject* parent)
    : DisplaySleepMonitor(
          [probe = std::make_shared<X11DisplayPowerProbe>()] { return (*probe)(); }, defaultPollInterval, parent)
{
}

DisplaySleepMonitor::DisplaySleepMonitor(Probe probe, std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent)
    , m_probe(std::move(probe))
{
    m_asleep = m_probe().value_or(false);
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, &DisplaySleepMonitor::poll);
    m_timer.start();
}

DisplaySleepMonitor::~DisplaySleepMonitor() = default;

void DisplaySleepMonitor::poll()
{
    const std::optional<bool> asleep = m_probe();
    if (!asleep || *asleep == m_asleep)
        return;
    m_asleep = *asleep;
    if (m_asleep)
        emit screensDidSleep();
    else
        emit screensDidWake();
}

#include "moc_DisplaySleepMonitor.cpp"
