#include "shell/SettingsWindow.h"

#include "platform/core/Log.h"
#include "theme/Theme.h"

#include <QGuiApplication>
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

    QRect frame(QPoint(0, 0), contentSize);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        frame.moveCenter(screen->availableGeometry().center());
    setGeometry(frame);
}

void SettingsWindow::present()
{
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

void SettingsWindow::mousePressEvent(QMouseEvent* event)
{
    QQuickView::mousePressEvent(event);
    if (!event->isAccepted() && event->button() == Qt::LeftButton)
        startSystemMove();
}

#include "moc_SettingsWindow.cpp"
