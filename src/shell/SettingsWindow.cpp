#include "shell/SettingsWindow.h"

#include "platform/core/Log.h"
#include "platform/display/X11Connection.h"
#include "platform/window/DockPanel.h"
#include "platform/window/XShape.h"
#include "theme/Theme.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlEngine>
#include <QScreen>

#include <utility>

#include <xcb/xcb.h>

SettingsWindow::SettingsWindow(const QUrl& content, const QVariantMap& initialProperties)
    : QQuickView(&Theme::sharedEngine(), nullptr)
{
    setTitle(QLatin1String(titleText));
    setFlags(Qt::Window | Qt::FramelessWindowHint);
    QSurfaceFormat surface = format();
    surface.setAlphaBufferSize(8);
    setFormat(surface);
    setColor(Qt::transparent);
    setResizeMode(QQuickView::SizeRootObjectToView);
    connect(this, &QQuickWindow::afterAnimating, this, [this] { followContent(); });
    setInitialProperties(initialProperties);
    setSource(content);
    for (const QQmlError& error : errors())
        Log::warning(lcShell(), "AppDelegate", QStringLiteral("the settings view failed: %1").arg(error.toString()));

    fitToMainDisplay();
}

QRect SettingsWindow::frameWithin(const QRect& workArea)
{
    // Larger than the work area (a small display, a large scale), it takes the work area and its
    // content scrolls.
    QRect frame(QPoint(0, 0), contentSize.boundedTo(workArea.size()));
    frame.moveCenter(workArea.center());
    return frame;
}

void SettingsWindow::fitToMainDisplay()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(frameWithin(screen->availableGeometry()));
    else
        resize(contentSize);
}

void SettingsWindow::present()
{
    // Reopened where it was left, unless that no longer fits (its display changed meanwhile).
    if (!isVisible() && !(screen() && screen()->availableGeometry().contains(geometry())))
        fitToMainDisplay();
    show();
    raise();
    requestActivate();
}

bool SettingsWindow::event(QEvent* event)
{
    if (event->type() == QEvent::Close) {
        // Kept for the next opening, with everything the view holds.
        event->ignore();
        hide();
        return true;
    }
    return QQuickView::event(event);
}

void SettingsWindow::keyPressEvent(QKeyEvent* event)
{
    QQuickView::keyPressEvent(event);
    // Escape closes the window unless the view used it (a field or a sheet of its own).
    if (!event->isAccepted() && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        close();
    }
}

void SettingsWindow::mousePressEvent(QMouseEvent* event)
{
    QQuickView::mousePressEvent(event);
    if (!event->isAccepted() && event->button() == Qt::LeftButton)
        startSystemMove();
}

void SettingsWindow::addShapePart(QQuickItem* item, qreal radius)
{
    m_content.add(item, radius);
    update();
}

void SettingsWindow::removeShapePart(QQuickItem* item)
{
    m_content.remove(item);
    update();
}

void SettingsWindow::exposeEvent(QExposeEvent* event)
{
    QQuickView::exposeEvent(event);
    // Each showing asks again whether a compositing manager runs, and gives the shape again for the
    // window manager's new frame.
    if (!std::exchange(m_exposed, isExposed()) && m_exposed) {
        m_compositing = DockPanel::compositingActive();
        followContent(true);
    }
}

void SettingsWindow::resizeEvent(QResizeEvent* event)
{
    QQuickView::resizeEvent(event);
    followContent();
}

void SettingsWindow::followContent(bool force)
{
    const QRegion whole(QRect(QPoint(0, 0), size() * devicePixelRatio()));
    std::optional<QRegion> drawn;
    if (!m_compositing && !m_content.isEmpty())
        drawn = m_content.region(devicePixelRatio()) & whole;
    if (drawn == whole)
        drawn.reset();
    if (!force && drawn == m_drawn)
        return;
    m_drawn = drawn;
    xcb_connection_t* connection = X11Connection::current();
    if (!connection || !handle())
        return;
    XShape::give(connection, quint32(winId()), XShape::Kind::drawn, m_drawn);
    xcb_flush(connection);
}

#include "moc_SettingsWindow.cpp"
