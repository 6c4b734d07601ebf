#include "platform/window/DockPanel.h"

#include "platform/display/X11Connection.h"
#include "platform/window/DesktopWindow.h"
#include "platform/window/X11WindowHints.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSurfaceFormat>

#include <utility>

#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace {

constexpr Qt::WindowFlags panelFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
    | Qt::WindowDoesNotAcceptFocus;

// Qt's xcb backend maps a window with this property set without giving it the focus.
constexpr char showWithoutActivatingProperty[] = "_q_showWithoutActivating";

QScreen* screenHolding(const QRect& frame)
{
    if (QScreen* screen = QGuiApplication::screenAt(frame.center()))
        return screen;
    return QGuiApplication::primaryScreen();
}

} // namespace

DockPanel::DockPanel(const QRect& frame, QQmlEngine* engine)
    : QQuickView(engine, nullptr)
{
    setFlags(panelFlags);
    setProperty(showWithoutActivatingProperty, true);
    setResizeMode(QQuickView::SizeRootObjectToView);
    QSurfaceFormat surface = format();
    surface.setAlphaBufferSize(8);
    setFormat(surface);
    setColor(Qt::transparent);
    if (QScreen* screen = screenHolding(frame))
        setScreen(screen);
    setGeometry(frame);
    if (xcb_connection_t* connection = X11Connection::current()) {
        create();
        X11WindowHints::stickOutOfTaskbar(connection, quint32(winId()));
    }
}

DockPanel::~DockPanel() = default;

void DockPanel::setFrame(const QRect& frame)
{
    DesktopWindow::placeOn(this, screenHolding(frame), frame);
    update();
}

void DockPanel::show()
{
    if (!isVisible())
        QQuickView::show();
    QQuickView::raise();
}

void DockPanel::raise()
{
    QQuickView::raise();
}

void DockPanel::requestKeyboard()
{
    if (m_allowsKey && isVisible())
        requestActivate();
}

void DockPanel::hide()
{
    QQuickView::hide();
}

void DockPanel::setAllowsKey(bool allows)
{
    if (m_allowsKey == allows)
        return;
    m_allowsKey = allows;
    setFlag(Qt::WindowDoesNotAcceptFocus, !allows);
}

bool DockPanel::hasKeyboard() const
{
    return isActive();
}

void DockPanel::releaseKeyboard()
{
    if (!isActive())
        return;
    // The X server takes the keyboard back to the window under the pointer; the window manager
    // then gives it to the window it thinks right.
    if (xcb_connection_t* connection = X11Connection::current()) {
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME);
        xcb_flush(connection);
    }
}

int DockPanel::orderedIndex() const
{
    if (!isVisible() || !handle())
        return -1;
    const QList<quint32> bottomToTop = stackingOrder();
    const qsizetype position = bottomToTop.indexOf(quint32(winId()));
    if (position < 0)
        return -1;
    return int(bottomToTop.size() - 1 - position);
}

void DockPanel::reloadContent()
{
    const QUrl current = source();
    if (current.isEmpty())
        return;
    setSource(QUrl());
    setSource(current);
}

void DockPanel::setClickThrough(bool clickThrough)
{
    setFlag(Qt::WindowTransparentForInput, clickThrough);
    applyInputShape();
}

void DockPanel::setInputArea(const QRect& area)
{
    m_inputArea = area;
    setMask(area.isEmpty() || compositingActive() ? QRegion() : QRegion(area));
    applyInputShape();
}

void DockPanel::exposeEvent(QExposeEvent* event)
{
    QQuickView::exposeEvent(event);
    const bool wasExposed = std::exchange(m_exposed, isExposed());
    // The window manager reparents the panel into a frame of its own each time it maps. openbox
    // copies the input shape to that frame only when the shape changes while it manages the window,
    // not the one the window came with, so the frame would take every click beside the shape. The
    // panel is exposed only once managed: setting the shape again then makes openbox copy it.
    if (m_exposed && !wasExposed && (isClickThrough() || !m_inputArea.isEmpty()))
        applyInputShape();
}

void DockPanel::applyInputShape()
{
    xcb_connection_t* connection = X11Connection::current();
    if (!connection)
        return;
    create();
    const auto window = xcb_window_t(winId());
    if (isClickThrough()) {
        xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, window, 0, 0,
                             0, nullptr);
    } else if (m_inputArea.isEmpty()) {
        xcb_shape_mask(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, window, 0, 0, XCB_NONE);
    } else {
        const qreal ratio = devicePixelRatio();
        const QRect device(m_inputArea.topLeft() * ratio, m_inputArea.size() * ratio);
        const xcb_rectangle_t rectangle{qint16(device.x()), qint16(device.y()), quint16(device.width()),
                                        quint16(device.height())};
        xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, window, 0, 0,
                             1, &rectangle);
    }
    xcb_flush(connection);
}

QList<QRect> DockPanel::inputShape() const
{
    QList<QRect> shape;
    xcb_connection_t* connection = X11Connection::current();
    if (!connection || !handle())
        return shape;
    xcb_shape_get_rectangles_reply_t* reply = xcb_shape_get_rectangles_reply(
        connection, xcb_shape_get_rectangles(connection, xcb_window_t(winId()), XCB_SHAPE_SK_INPUT), nullptr);
    if (!reply)
        return shape;
    const xcb_rectangle_t* rectangles = xcb_shape_get_rectangles_rectangles(reply);
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply); ++i)
        shape << QRect(rectangles[i].x, rectangles[i].y, rectangles[i].width, rectangles[i].height);
    free(reply);
    return shape;
}

QList<quint32> DockPanel::stackingOrder()
{
    QList<quint32> windows;
    xcb_connection_t* connection = X11Connection::current();
    if (!connection)
        return windows;
    const quint32 atom = X11Connection::atom(connection, "_NET_CLIENT_LIST_STACKING", X11Connection::AtomLookup::OnlyIfExists);
    if (!atom)
        return windows;
    const X11Connection::Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, X11Connection::rootWindow(connection), atom, XCB_ATOM_WINDOW, 0, 4096),
        nullptr));
    if (!reply || reply->format != 32)
        return windows;
    const auto* ids = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i)
        windows.append(ids[i]);
    return windows;
}

bool DockPanel::compositingActive()
{
    // The compositing manager of screen 0 owns the selection _NET_WM_CM_S0.
    xcb_connection_t* connection = X11Connection::current();
    return connection && X11Connection::selectionOwned(connection, "_NET_WM_CM_S0");
}

#include "moc_DockPanel.cpp"
