#include "platform/window/DesktopWindow.h"

#include <QScreen>
#include <QVariant>
#include <QWindow>

namespace DesktopWindow {

namespace {
// Qt's xcb plugin reads this property to pick _NET_WM_WINDOW_TYPE_DESKTOP.
constexpr int kX11DesktopWindowType = 0x000002;
} // namespace

void configure(QWindow* window)
{
    window->setProperty("_q_xcb_wm_window_type", QVariant(kX11DesktopWindowType));
    window->setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint
                     | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput);
}

void place(QWindow* window, const QRect& frame, QScreen* screen)
{
    if (screen && window->screen() != screen)
        window->setScreen(screen);
    window->setGeometry(frame);
}

} // namespace DesktopWindow
