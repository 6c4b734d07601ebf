#include "shell/SettingsWindow.h"

#include "platform/core/Log.h"
#include "theme/Theme.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlEngine>
#include <QScreen>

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

#include "moc_SettingsWindow.cpp"
