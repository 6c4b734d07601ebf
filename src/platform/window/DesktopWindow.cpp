/*
 * Turns an ordinary QWindow into one that stays below the others, and keeps its position exact on
 * X11. The property, flags and surface format are set before the native window is created, since
 * they take effect then; the taskbar hints follow, as they need its id. Placing and reading back
 * both talk to the X server beside Qt, converting between global coordinates and native pixels on
 * the way. Without an X connection Qt's own geometry is used.
 */
#include "platform/window/DesktopWindow.h"

#include "platform/display/NativeGeometry.h"
#include "platform/display/X11Connection.h"
#include "platform/window/X11WindowHints.h"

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
constexpr Qt::WindowFlags desktopFlags = Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint
    | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput;

std::optional<QRect> serverGeometry(xcb_connection_t* connection, xcb_window_t window)
{
    // Only the size and the root are used from this reply: its x and y are relative to the parent,
    // which may be a window manager's frame.
    const X11Connection::Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    if (!geometry)
        return std::nullopt;
    // Translating the window's own corner (0, 0) to the root gives its screen position however
    // deeply it is nested.
    const X11Connection::Reply<xcb_translate_coordinates_reply_t> position(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, geometry->root, 0, 0), nullptr));
    if (!position)
        return std::nullopt;
    return QRect(position->dst_x, position->dst_y, geometry->width, geometry->height);
}

void configureNativeGeometry(xcb_connection_t* connection, xcb_window_t window, const QRect& rect)
{
    // The values must follow the order of the mask bits. A negative coordinate wraps, -1920 to
    // 4294965376, and the server reads the same bits as signed again.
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
        X11WindowHints::stickOutOfTaskbar(connection, quint32(window->winId()));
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
    // If either server request fails, Qt's last known geometry stands in.
    return native ? NativeGeometry::toGlobal(*native, window->screen()) : window->geometry();
}
