#include "platform/window/DesktopWindow.h"

#include "platform/display/NativeGeometry.h"
#include "platform/display/X11Connection.h"

#include <QScreen>
#include <QSurfaceFormat>
#include <QVariant>
#include <QWindow>

#include <xcb/xcb.h>

#include <optional>

namespace {

// Qt's xcb backend reads this window property when it creates the native window; 0x000002 asks for
// _NET_WM_WINDOW_TYPE_DESKTOP.
constexpr char windowTypeProperty[] = "_q_xcb_wm_window_type";
constexpr int desktopWindowType = 0x000002;
// _NET_WM_DESKTOP value that puts a window on every desktop.
constexpr quint32 allDesktops = 0xFFFFFFFF;

constexpr Qt::WindowFlags desktopFlags = Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint
    | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput;

// Qt writes _NET_WM_STATE when it maps the window and keeps what is already there, so the states it
// has no window flag for are written onto the unmapped window first.
void addWindowManagerHints(xcb_connection_t* connection, xcb_window_t window)
{
    QList<xcb_atom_t> states;
    for (const char* state : {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        if (const xcb_atom_t atom = X11Connection::atom(connection, state))
            states.append(atom);
    }
    if (const xcb_atom_t netWmState = X11Connection::atom(connection, "_NET_WM_STATE")) {
        xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, netWmState, XCB_ATOM_ATOM, 32,
                            quint32(states.size()), states.constData());
    }
    if (const xcb_atom_t netWmDesktop = X11Connection::atom(connection, "_NET_WM_DESKTOP")) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, netWmDesktop, XCB_ATOM_CARDINAL, 32, 1,
                            &allDesktops);
    }
    xcb_flush(connection);
}

std::optional<QRect> serverGeometry(xcb_connection_t* connection, xcb_window_t window)
{
    const X11Connection::Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    if (!geometry)
        return std::nullopt;
    const X11Connection::Reply<xcb_translate_coordinates_reply_t> position(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, geometry->root, 0, 0), nullptr));
    if (!position)
        return std::nullopt;
    return QRect(position->dst_x, position->dst_y, geometry->width, geometry->height);
}

void configureNativeGeometry(xcb_connection_t* connection, xcb_window_t window, const QRect& rect)
{
    const quint32 values[] = {quint32(rect.x()), quint32(rect.y()), quint32(rect.width()), quint32(rect.height())};
    xcb_configure_window(connection, window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH
                             | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(connection);
}

} // namespace

void DesktopWindow::configure(QWindow* window)
{
    window->setProperty(windowTypeProperty, QVariant(desktopWindowType));
    window->setFlags(window->flags() | desktopFlags);

    QSurfaceFormat format = window->format();
    format.setAlphaBufferSize(0);
    window->setFormat(format);

    if (xcb_connection_t* connection = X11Connection::current()) {
        window->create();
        addWindowManagerHints(connection, xcb_window_t(window->winId()));
    }
}

void DesktopWindow::placeOn(QWindow* window, QScreen* screen, const QRect& globalRect)
{
    if (screen && window->screen() != screen)
        window->setScreen(screen);
    window->setGeometry(globalRect);

    // Qt skips a geometry it believes the window already has, and that belief can lag behind moves
    // made by the window manager: the native window is told again.
    xcb_connection_t* connection = X11Connection::current();
    if (connection && window->handle() && window->screen())
        configureNativeGeometry(connection, xcb_window_t(window->winId()), NativeGeometry::toNative(globalRect, window->screen()));
}

QRect DesktopWindow::actualGeometry(QWindow* window)
{
    xcb_connection_t* connection = X11Connection::current();
    if (!connection || !window->handle() || !window->screen())
        return window->geometry();
    const std::optional<QRect> native = serverGeometry(connection, xcb_window_t(window->winId()));
    return native ? NativeGeometry::toGlobalOnItsScreen(*native, window->screen()) : window->geometry();
}
