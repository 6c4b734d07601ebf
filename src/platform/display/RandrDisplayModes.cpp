/*
 * Lists the active monitors of every X screen with the size and refresh rate of the mode driving
 * them. After query() has checked the connection and the RandR version, modesOfRoot() fetches each
 * root's monitors, and readMode() goes from a monitor's first output to its CRTC and on to a mode
 * id, which ModeTable resolves. A break in that chain leaves size and rate unset but keeps the
 * monitor in the list.
 */
#include "platform/display/RandrDisplayModes.h"

#include "platform/display/RandrMonitor.h"
#include "platform/display/X11Connection.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

namespace {

using X11Connection::Reply;

// The modes the screen's outputs can be driven by, for looking a CRTC's mode up.
class ModeTable
{
public:
    // The "current" request returns the configuration the server already knows, without the slow
    // probing of outputs that the plain one may cause.
    ModeTable(xcb_connection_t* connection, xcb_window_t root)
        : m_reply(xcb_randr_get_screen_resources_current_reply(
              connection, xcb_randr_get_screen_resources_current(connection, root), nullptr))
    {
    }

    // The result points into m_reply, so it must not outlive the table. It is null for an unknown
    // id or when the request failed.
    const xcb_randr_mode_info_t* find(xcb_randr_mode_t id) const
    {
        if (!m_reply)
            return nullptr;
        const xcb_randr_mode_info_t* modes = xcb_randr_get_screen_resources_current_modes(m_reply.get());
        const int count = xcb_randr_get_screen_resources_current_modes_length(m_reply.get());
        for (int i = 0; i < count; ++i) {
            if (modes[i].id == id)
                return &modes[i];
        }
        return nullptr;
    }

private:
    Reply<xcb_randr_get_screen_resources_current_reply_t> m_reply;
};

std::optional<double> refreshRate(const xcb_randr_mode_info_t& mode)
{
    // Widened before multiplying, as two 16-bit totals can overflow an int. A 148500000 Hz clock
    // over 2200 x 1125 dots gives 60 Hz.
    const double dotsPerFrame = double(mode.htotal) * double(mode.vtotal);
    if (dotsPerFrame <= 0 || mode.dot_clock == 0)
        return std::nullopt;
    return double(mode.dot_clock) / dotsPerFrame;
}

void readMode(xcb_connection_t* connection, xcb_randr_output_t output, const ModeTable& modes,
              RandrDisplayMode& display)
{
    Reply<xcb_randr_get_output_info_reply_t> info(xcb_randr_get_output_info_reply(
        connection, xcb_randr_get_output_info(connection, output, XCB_CURRENT_TIME), nullptr));
    if (!info || info->crtc == XCB_NONE)
        return;
    Reply<xcb_randr_get_crtc_info_reply_t> crtc(xcb_randr_get_crtc_info_reply(
        connection, xcb_randr_get_crtc_info(connection, info->crtc, XCB_CURRENT_TIME), nullptr));
    if (!crtc || crtc->mode == XCB_NONE)
        return;
    const xcb_randr_mode_info_t* mode = modes.find(crtc->mode);
    if (!mode)
        return;
    display.pixelSize = QSize(mode->width, mode->height);
    display.refreshHz = refreshRate(*mode);
}

QList<RandrDisplayMode> modesOfRoot(xcb_connection_t* connection, xcb_window_t root)
{
    // The final 1 asks for active monitors only.
    Reply<xcb_randr_get_monitors_reply_t> reply(
        xcb_randr_get_monitors_reply(connection, xcb_randr_get_monitors(connection, root, 1), nullptr));
    if (!reply)
        return {};
    // Fetched once per root and shared by its monitors, which saves a round trip for each.
    const ModeTable modes(connection, root);
    QList<RandrDisplayMode> displays;
    // Entries vary in length because their outputs trail them, so only the xcb iterator can step
    // through them.
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem; xcb_randr_monitor_info_next(&it)) {
        RandrDisplayMode display;
        display.displayId = it.data->name;
        display.isPrimary = it.data->primary != 0;
        if (xcb_randr_monitor_info_outputs_length(it.data) > 0)
            readMode(connection, xcb_randr_monitor_info_outputs(it.data)[0], modes, display);
        displays.append(display);
    }
    return displays;
}

} // namespace

namespace RandrDisplayModes {

QList<RandrDisplayMode> query(xcb_connection_t* connection)
{
    if (!connection || xcb_connection_has_error(connection) || !RandrMonitor::hasMonitorsRequest(connection))
        return {};
    QList<RandrDisplayMode> displays;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem; xcb_screen_next(&it))
        displays += modesOfRoot(connection, it.data->root);
    return displays;
}

} // namespace RandrDisplayModes
