#pragma once

#include "platform/display/ScreenSource.h"

#include <QTimer>

struct RandrMonitor;
struct xcb_connection_t;

// The application's screens as the X server names them: RandR monitor atoms as display ids, EDID-based
// names and UUIDs, RandR geometry as bounds. On a platform without X11 (offscreen) every screen gets
// a stable id and UUID made from its name, and no window-server bounds.
class X11ScreenSource : public ScreenSource
{
    Q_OBJECT
public:
    // Needs the QGuiApplication; watches its screens from now on.
    explicit X11ScreenSource(QObject* parent = nullptr);
    ~X11ScreenSource() override;

    // The application-wide instance.
    static X11ScreenSource& shared();

    // Queried afresh from the window server on every call.
    QList<ScreenDescriptor> screens() const override;
    quint32 mainDisplayId() const override;

private:
    ScreenDescriptor describe(QScreen* screen, const QList<RandrMonitor>& monitors) const;
    void fillFromMonitor(ScreenDescriptor& descriptor, const RandrMonitor& monitor) const;
    void fillWithoutXServer(ScreenDescriptor& descriptor) const;
    QList<RandrMonitor> queryMonitors() const;
    void watchScreen(QScreen* screen);
    void scheduleParametersChanged();

    xcb_connection_t* m_connection = nullptr;
    // One emission for a burst of screen signals from the same event batch.
    QTimer m_changeCoalescer;
};
