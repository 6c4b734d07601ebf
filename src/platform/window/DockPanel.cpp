/*
 * Runs a translucent Quick view as a floating panel and tells the X server which pixels it draws
 * and which take clicks. Setters record the wanted areas, and applyShapes() turns them into two
 * device-pixel regions, remembers them and sends those that changed. Resizing, showing, the first
 * exposure after mapping and, for content-shaped panels without a compositor, each animation step
 * lead back to it. The click tests answer from the remembered regions without asking the server,
 * so they are only as fresh as the last applyShapes().
 */
#include "platform/window/DockPanel.h"

#include "platform/display/X11Connection.h"
#include "platform/window/DesktopWindow.h"
#include "platform/window/X11WindowHints.h"
#include "platform/window/XShape.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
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

// The frame's centre decides, so a panel straddling two screens belongs to the one holding its
// middle; a centre off every screen falls back to the primary one.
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
    // The alpha channel has to be requested before create() below, as the native window's visual
    // is chosen from this format.
    surface.setAlphaBufferSize(8);
    setFormat(surface);
    setColor(Qt::transparent);
    if (QScreen* screen = screenHolding(frame))
        setScreen(screen);
    setGeometry(frame);
    m_compositing = compositingActive();
    if (xcb_connection_t* connection = X11Connection::current()) {
        // The hints are written to the native window, so it must exist before the panel is first
        // shown.
        create();
        X11WindowHints::stickOutOfTaskbar(connection, quint32(winId()));
    }
    // Emitted on the GUI thread once animations have advanced and before the scene is synchronised
    // for rendering, so item positions can be read here.
    connect(this, &QQuickWindow::afterAnimating, this, &DockPanel::followContent);
}

DockPanel::~DockPanel() = default;

void DockPanel::setFrame(const QRect& frame)
{
    // A change of size also comes back through resizeEvent(), which fits the shapes to the new
    // bounds.
    DesktopWindow::placeOn(this, screenHolding(frame), frame);
    update();
}

void DockPanel::show()
{
    if (!isVisible()) {
        // A compositing manager may have started or stopped while the panel was hidden, and the
        // shapes below depend on it.
        m_compositing = compositingActive();
        applyShapes();
        QQuickView::show();
    }
    QQuickView::raise();
}

void DockPanel::raise()
{
    QQuickView::raise();
}

void DockPanel::requestKeyboard()
{
    // Without allowsKey the window carries the flag that refuses focus, so no activation is
    // requested.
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
    // The flag is the inverse of m_allowsKey. Both start out refusing focus, which keeps the early
    // return above correct from the first call.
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
    // The list runs bottom to top and the index counts from the front: in a list of three,
    // position 2 gives 0 and position 0 gives 2.
    return int(bottomToTop.size() - 1 - position);
}

void DockPanel::reloadContent()
{
    const QUrl current = source();
    if (current.isEmpty())
        return;
    // The empty source drops the present root object, so the second call builds the content
    // afresh.
    setSource(QUrl());
    setSource(current);
}

void DockPanel::setClickThrough(bool clickThrough)
{
    setFlag(Qt::WindowTransparentForInput, clickThrough);
    applyShapes();
}

void DockPanel::setInputArea(const QRect& area)
{
    m_inputArea = area;
    // Read again here because the input area limits drawing only when nothing composites the
    // screen.
    m_compositing = compositingActive();
    applyShapes();
}

void DockPanel::setShapedToContent(bool shaped)
{
    m_shapedToContent = shaped;
    applyShapes();
}

void DockPanel::addShapePart(QQuickItem* item, qreal radius)
{
    m_content.add(item, radius);
    // The new frame ends in followContent(), which reads the part's position after animations have
    // advanced.
    update();
}

void DockPanel::removeShapePart(QQuickItem* item)
{
    m_content.remove(item);
    update();
}

void DockPanel::setKeptClear(const QRect& area)
{
    if (area == m_keptClear)
        return;
    m_keptClear = area;
    applyShapes();
}

bool DockPanel::takesClickAt(const QPoint& global) const
{
    if (!isVisible() || isClickThrough() || !geometry().contains(global))
        return false;
    const QPoint device = devicePoint(global);
    // An unset region means the whole window, so only a set one can exclude the point.
    return (!m_drawn || m_drawn->contains(device)) && (!m_input || m_input->contains(device));
}

bool DockPanel::leavesPressBesidePartsAt(const QPoint& global) const
{
    if (!isVisible() || isClickThrough() || !geometry().contains(global) || !m_drawn)
        return false;
    const QPoint device = devicePoint(global);
    // The input region already lacks the area kept clear, so a point there fails the second test.
    return !m_drawn->contains(device) && (!m_input || m_input->contains(device));
}

void DockPanel::clickContentAt(const QPoint& global, Qt::MouseButton button, ulong timestamp)
{
    // Scene positions count from the panel's top-left corner: for a panel at (100, 50), global
    // (110, 60) becomes (10, 10).
    const QPointF local = QPointF(global - geometry().topLeft());
    QMouseEvent press(QEvent::MouseButtonPress, local, local, QPointF(global), button, button, Qt::NoModifier);
    press.setTimestamp(timestamp);
    QCoreApplication::sendEvent(this, &press);
    // The held buttons are empty here, as the button is already up when a release is delivered.
    QMouseEvent release(QEvent::MouseButtonRelease, local, local, QPointF(global), button, Qt::NoButton, Qt::NoModifier);
    release.setTimestamp(timestamp);
    QCoreApplication::sendEvent(this, &release);
}

void DockPanel::resizeEvent(QResizeEvent* event)
{
    QQuickView::resizeEvent(event);
    applyShapes();
}

void DockPanel::keyPressEvent(QKeyEvent* event)
{
    QQuickView::keyPressEvent(event);
    // The view's items get the key first; only an Escape without modifiers that they left
    // unaccepted is reported.
    if (!event->isAccepted() && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
        emit escapeUnused();
}

void DockPanel::followContent()
{
    if (m_shapedToContent && !m_compositing && !m_content.isEmpty())
        applyShapes();
}

void DockPanel::exposeEvent(QExposeEvent* event)
{
    QQuickView::exposeEvent(event);
    // Stores the new state and keeps the old one, so the shapes are resent only on the step from
    // hidden to exposed, not on every expose.
    const bool wasExposed = std::exchange(m_exposed, isExposed());
    // The window manager reparents the panel into a frame of its own each time it maps. openbox
    // copies the input shape to that frame only when the shape changes while it manages the window,
    // not the one the window came with, so the frame would take every click beside the shape. The
    // panel is exposed only once managed: setting the shape again then makes openbox copy it.
    if (m_exposed && !wasExposed) {
        // Forget what was given, so that all of it is given again.
        m_drawn.reset();
        m_input.reset();
        // After the reset, a region covering the whole window would compare equal to the unset
        // value and be skipped; force sends it as well.
        applyShapes(true);
    }
}

QPoint DockPanel::devicePoint(const QPoint& global) const
{
    return (QPointF(global - geometry().topLeft()) * devicePixelRatio()).toPoint();
}

QRect DockPanel::deviceBounds() const
{
    return QRect(QPoint(0, 0), size() * devicePixelRatio());
}

QRegion DockPanel::deviceRegion(const QRect& area) const
{
    const qreal ratio = devicePixelRatio();
    // Rounds outwards so no partly covered pixel is lost: at ratio 1.5, (1, 1) sized 3x3 scales to
    // 1.5 up to 6 and becomes (1, 1) sized 5x5.
    return QRegion(QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio).toAlignedRect());
}

void DockPanel::applyShapes(bool force)
{
    const QRegion whole(deviceBounds());
    const QRegion kept = m_keptClear.isEmpty() ? QRegion() : deviceRegion(m_keptClear);
    QRegion drawn = whole;
    // Marked parts take precedence over the input area, and are clipped to the window since an
    // item may reach past its edge.
    if (!m_compositing && m_shapedToContent && !m_content.isEmpty())
        drawn = m_content.region(devicePixelRatio()) & whole;
    else if (!m_compositing && !m_inputArea.isEmpty())
        drawn = deviceRegion(m_inputArea);
    // Taken away last, so it wins over parts and input area alike: at ratio 1, a 400x300 panel
    // with its top 40 rows kept clear draws (0, 40) sized 400x260.
    drawn -= kept;
    QRegion input = isClickThrough() ? QRegion() : m_inputArea.isEmpty() ? whole : deviceRegion(m_inputArea);
    input -= kept;
    // Unset stands for the whole window, while a set but empty region means nothing at all, as the
    // input of a click-through panel.
    const std::optional<QRegion> nextDrawn = drawn == whole ? std::nullopt : std::optional(drawn);
    const std::optional<QRegion> nextInput = input == whole ? std::nullopt : std::optional(input);
    const bool drawnChanged = force || nextDrawn != m_drawn;
    const bool inputChanged = force || nextInput != m_input;
    // Remembered even without an X connection, because the click tests and drawnRegion() read
    // these members.
    m_drawn = nextDrawn;
    m_input = nextInput;
    xcb_connection_t* connection = X11Connection::current();
    if (!connection || (!drawnChanged && !inputChanged))
        return;
    // Shapes can be asked for before the first show; an already created window is left as it is.
    create();
    const auto window = xcb_window_t(winId());
    if (drawnChanged)
        XShape::give(connection, window, XShape::Kind::drawn, m_drawn);
    if (inputChanged)
        XShape::give(connection, window, XShape::Kind::input, m_input);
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
    // The rectangles point into the reply, so it is freed only after they have been copied; xcb
    // leaves freeing it to the caller.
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
    // A property that does not exist comes back with format 0, so this also covers a window
    // manager that keeps no list.
    if (!reply || reply->format != 32)
        return windows;
    const auto* ids = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    // The length is in bytes and each window id takes four: 12 bytes are 3 windows.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i)
        windows.append(ids[i]);
    return windows;
}

bool DockPanel::compositingActive()
{
    // The compositing manager of screen 0 owns the selection _NET_WM_CM_S0.
    xcb_connection_t* connection = X11Connection::current();
    // No X connection counts as no compositing.
    return connection && X11Connection::selectionOwned(connection, "_NET_WM_CM_S0");
}

#include "moc_DockPanel.cpp"
