/*
 * Sorts mouse presses into the application's own and those outside it by matching two sources: raw
 * presses read from a private X connection, and the presses Qt delivers to the application's
 * windows. A raw press that hits none of those windows waits in a pending list for a short grace
 * time. It is then dropped if a window reported a press with the same server time, handed to the
 * panel whose empty area it hit, or reported as an outside click. The server time is the only link
 * between the two sources.
 */
#include "platform/window/XInputClickMonitor.h"

#include "platform/core/Log.h"
#include "platform/display/X11Connection.h"
#include "platform/window/DockPanel.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <utility>

namespace {

constexpr const char* logType = "XInputClickMonitor";
constexpr quint32 leftButton = 1;
constexpr quint32 rightButton = 3;
// How long a press that seemed outside waits for the application's own windows to report it.
constexpr int ownPressGraceMs = 150;
// Nothing else removes old times, so without this limit the list would grow with every click on an
// own window.
constexpr qsizetype ownPressesKept = 16;

} // namespace

XInputClickMonitor::XInputClickMonitor(QObject* parent)
    : OutsideClickMonitor(parent)
{
    // Each early return below leaves m_notifier null, which is what isAvailable() tests.
    m_connection = X11Connection::openPrivate();
    if (!m_connection)
        return;
    if (!selectRawButtonPresses()) {
        Log::info(lcDisplay(), logType, QStringLiteral("the X server has no XInput 2: outside clicks go unnoticed"));
        return;
    }
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &XInputClickMonitor::drainEvents);
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installEventFilter(this);
}

XInputClickMonitor::~XInputClickMonitor()
{
    // The notifier watches the connection's descriptor, so it goes before the disconnect closes
    // it. Left to the parent, it would be deleted only after this body has run.
    delete m_notifier;
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool XInputClickMonitor::selectRawButtonPresses()
{
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(m_connection, &xcb_input_id);
    if (!extension || !extension->present)
        return false;
    m_inputOpcode = extension->major_opcode;
    // XInput wants a client to announce the version it speaks before it selects events.
    const X11Connection::Reply<xcb_input_xi_query_version_reply_t> version(xcb_input_xi_query_version_reply(
        m_connection, xcb_input_xi_query_version(m_connection, 2, 2), nullptr));
    if (!version || version->major_version < 2)
        return false;

    // The request reads the mask words straight behind the header, so both sit in one struct. The
    // 1 in the header counts those 32-bit words.
    struct
    {
        xcb_input_event_mask_t head;
        quint32 mask;
    } rawPresses{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
    const xcb_void_cookie_t cookie = xcb_input_xi_select_events_checked(
        m_connection, X11Connection::rootWindow(m_connection), 1, &rawPresses.head);
    // Waits for the server's verdict, so a refused selection shows up here and not as a stray
    // error among the events.
    if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
        std::free(error);
        return false;
    }
    return true;
}

bool XInputClickMonitor::eventFilter(QObject* watched, QEvent* event)
{
    // Only the delivery to a window counts; the filter on the application also sees the events
    // sent on to other objects.
    if (event->type() == QEvent::MouseButtonPress && watched->isWindowType()) {
        m_ownPressTimes.append(quint32(static_cast<QMouseEvent*>(event)->timestamp()));
        if (m_ownPressTimes.size() > ownPressesKept)
            m_ownPressTimes.removeFirst();
    }
    return false;
}

void XInputClickMonitor::decidePending()
{
    bool outside = false;
    // The list is emptied before the loop, so the next press finds it empty and starts a timer of
    // its own.
    for (const PendingPress& press : std::exchange(m_pending, {})) {
        if (m_ownPressTimes.contains(press.time))
            continue;
        DockPanel* panel = press.besideParts.data();
        if (!panel || !panel->isVisible()) {
            outside = true;
            continue;
        }
        // On a later turn: what the click does may end the dock, and this monitor with it.
        QTimer::singleShot(0, panel, [panel, press] { panel->clickContentAt(press.position, press.button, press.time); });
    }
    // Two outside presses decided in the same pass give one signal.
    if (outside)
        emit outsideClick();
}

void XInputClickMonitor::drainEvents()
{
    // Reads until the queue is empty: xcb may take several events off the socket at once, and the
    // notifier would not fire again for those left in memory.
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        // The top bit only marks events sent by another client. All extensions share the generic
        // type, hence the opcode test that follows.
        if ((event->response_type & 0x7f) == XCB_GE_GENERIC) {
            const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
            if (generic->extension == m_inputOpcode && generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
                const auto* press = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event);
                if (press->detail == leftButton || press->detail == rightButton)
                    notePress(press->time, press->detail == leftButton ? Qt::LeftButton : Qt::RightButton);
            }
        }
        std::free(event);
    }
    // A broken connection can keep its descriptor readable, which would call this method without
    // end.
    if (xcb_connection_has_error(m_connection))
        m_notifier->setEnabled(false);
}

void XInputClickMonitor::notePress(quint32 time, Qt::MouseButton button)
{
    // The raw event names no window and no screen position, so the cursor's place at reading time
    // is used.
    const QPoint position = QCursor::pos();
    if (!isOutsideOwnWindows(position))
        return;
    if (m_pending.isEmpty())
        QTimer::singleShot(ownPressGraceMs, this, &XInputClickMonitor::decidePending);
    m_pending.append({time, position, button, panelBesidePartsAt(position)});
}

DockPanel* XInputClickMonitor::panelBesidePartsAt(const QPoint& globalPosition)
{
    DockPanel* frontmost = nullptr;
    int frontmostIndex = -1;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        auto* panel = qobject_cast<DockPanel*>(window);
        if (!panel || !panel->leavesPressBesidePartsAt(globalPosition))
            continue;
        // Without the window manager's stacking order the first one found counts.
        const int index = panel->orderedIndex();
        // A lower index is nearer the front, a negative one is unknown. With -1, 4 and 2 in turn,
        // 4 replaces -1 and 2 replaces 4; a later -1 changes nothing.
        if (!frontmost || (index >= 0 && (frontmostIndex < 0 || index < frontmostIndex))) {
            frontmost = panel;
            frontmostIndex = index;
        }
    }
    return frontmost;
}

bool XInputClickMonitor::isOutsideOwnWindows(const QPoint& globalPosition)
{
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible() || window->flags().testFlag(Qt::WindowTransparentForInput))
            continue;
        // A shaped panel takes clicks only where it draws and takes input.
        if (const auto* panel = qobject_cast<const DockPanel*>(window)) {
            if (panel->takesClickAt(globalPosition))
                return false;
            continue;
        }
        // The frame includes the window manager's decorations, so a press on a title bar counts as
        // inside.
        if (window->frameGeometry().contains(globalPosition))
            return false;
    }
    return true;
}

#include "moc_XInputClickMonitor.cpp"
