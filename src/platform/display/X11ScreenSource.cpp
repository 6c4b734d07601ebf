/*
 * Joins Qt's list of screens with the X server's monitors to describe each display, matching the
 * two by name. Each query starts from the toolkit's values, then takes id, UUID and possibly
 * bounds and a better name from one of three routes: a matching monitor, the name's atom, or a
 * hash of the name when there is no X connection. Separately, screen signals from Qt are gathered
 * by a zero-length timer into one change signal, while work area changes are passed on directly.
 */
#include "platform/display/X11ScreenSource.h"

#include "platform/display/DisplayUuid.h"
#include "platform/display/EdidInfo.h"
#include "platform/display/NativeGeometry.h"
#include "platform/display/RandrMonitor.h"
#include "platform/display/X11Connection.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

// FNV-1a: unlike qHash it is not seeded per process, so the id survives restarts.
quint32 stableNameHash(const QString& name)
{
    quint32 hash = 2166136261u;
    for (const char byte : name.toUtf8()) {
        hash ^= quint8(byte);
        hash *= 16777619u;
    }
    // 0 is reserved for a display without a usable id, so a hash that lands on it becomes 1. An
    // empty name skips the loop and yields the starting value, which is not 0.
    return hash != 0 ? hash : 1;
}

// The result points into the caller's list and is valid only while that list lives unchanged.
const RandrMonitor* findMonitor(const QList<RandrMonitor>& monitors, const QString& name)
{
    for (const RandrMonitor& monitor : monitors) {
        if (monitor.name == name)
            return &monitor;
    }
    return nullptr;
}

} // namespace

X11ScreenSource::X11ScreenSource(QObject* parent)
    : ScreenSource(parent)
    , m_connection(X11Connection::current())
{
    m_changeCoalescer.setSingleShot(true);
    // A zero interval fires once control returns to the event loop, so listeners run after the
    // signal handlers that started the timer have finished.
    m_changeCoalescer.setInterval(0);
    connect(&m_changeCoalescer, &QTimer::timeout, this, &ScreenSource::screenParametersChanged);

    for (QScreen* screen : QGuiApplication::screens())
        watchScreen(screen);
    // Screens that appear later need their own connections; those of a removed screen end when its
    // QScreen is destroyed.
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watchScreen(screen);
        scheduleParametersChanged();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &X11ScreenSource::scheduleParametersChanged);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &X11ScreenSource::scheduleParametersChanged);
}

X11ScreenSource::~X11ScreenSource() = default;

X11ScreenSource& X11ScreenSource::shared()
{
    // Built on the first call, which must come after the QGuiApplication exists: the constructor
    // reads the connection once and never looks again.
    static X11ScreenSource instance;
    return instance;
}

QList<ScreenDescriptor> X11ScreenSource::screens() const
{
    // One query serves all screens, so every descriptor in the list comes from the same snapshot.
    const QList<RandrMonitor> monitors = queryMonitors();
    QList<ScreenDescriptor> descriptors;
    for (QScreen* screen : QGuiApplication::screens())
        descriptors.append(describe(screen, monitors));
    return descriptors;
}

quint32 X11ScreenSource::mainDisplayId() const
{
    QScreen* primary = QGuiApplication::primaryScreen();
    // Going through describe() keeps this id equal to the one screens() reports for the same
    // display, at the cost of a fresh monitor query.
    return primary ? describe(primary, queryMonitors()).displayId : 0;
}

ScreenDescriptor X11ScreenSource::describe(QScreen* screen, const QList<RandrMonitor>& monitors) const
{
    ScreenDescriptor descriptor;
    descriptor.screen = screen;
    descriptor.frame = screen->geometry();
    descriptor.workArea = screen->availableGeometry();
    descriptor.backingScale = screen->devicePixelRatio();
    descriptor.name = screen->name();
    if (!m_connection) {
        fillWithoutXServer(descriptor);
    } else if (const RandrMonitor* monitor = findMonitor(monitors, screen->name())) {
        fillFromMonitor(descriptor, *monitor);
    } else {
        // Without RandR 1.5 monitors the screen's name is still an atom the server keeps stable.
        descriptor.displayId = X11Connection::atom(m_connection, screen->name().toUtf8());
        // bounds stays empty on this route, since no monitor rectangle is known.
        descriptor.uuid = DisplayUuid::fromName(screen->name());
    }
    return descriptor;
}

void X11ScreenSource::fillFromMonitor(ScreenDescriptor& descriptor, const RandrMonitor& monitor) const
{
    descriptor.displayId = monitor.nameAtom;
    descriptor.bounds = NativeGeometry::toGlobal(monitor.geometry, descriptor.screen);
    // A fallback that stands unless an output below has a readable EDID.
    descriptor.uuid = DisplayUuid::fromName(monitor.name);
    // The first output whose EDID parses decides name and UUID. If output 1 fails to parse and
    // output 2 succeeds, output 2 is used and later ones are ignored.
    for (const RandrMonitor::Output& output : monitor.outputs) {
        const std::optional<EdidInfo> edid = EdidInfo::parse(output.edid);
        if (!edid)
            continue;
        // An EDID without a display name leaves the toolkit's screen name in place but still
        // supplies the UUID.
        if (const QString edidName = edid->displayName(); !edidName.isEmpty())
            descriptor.name = edidName;
        const QString connector = output.connectorName.isEmpty() ? monitor.name : output.connectorName;
        descriptor.uuid = DisplayUuid::fromEdid(*edid, connector);
        return;
    }
}

void X11ScreenSource::fillWithoutXServer(ScreenDescriptor& descriptor) const
{
    // An unnamed screen still gets an id, but no UUID: nothing can be stored for it.
    const QString name = descriptor.screen->name();
    descriptor.displayId = stableNameHash(name);
    descriptor.uuid = DisplayUuid::fromName(name);
}

QList<RandrMonitor> X11ScreenSource::queryMonitors() const
{
    return m_connection ? RandrMonitor::queryAll(m_connection) : QList<RandrMonitor>{};
}

void X11ScreenSource::watchScreen(QScreen* screen)
{
    connect(screen, &QScreen::geometryChanged, this, &X11ScreenSource::scheduleParametersChanged);
    // A change of the device pixel ratio arrives as a change of the logical or physical DPI.
    connect(screen, &QScreen::logicalDotsPerInchChanged, this, &X11ScreenSource::scheduleParametersChanged);
    connect(screen, &QScreen::physicalDotsPerInchChanged, this, &X11ScreenSource::scheduleParametersChanged);
    connect(screen, &QScreen::availableGeometryChanged, this, &ScreenSource::workAreaChanged);
}

void X11ScreenSource::scheduleParametersChanged()
{
    // A pending timer is left running, so three signals before it fires give one emission, and a
    // steady stream of signals cannot keep postponing it.
    if (!m_changeCoalescer.isActive())
        m_changeCoalescer.start();
}

#include "moc_X11ScreenSource.cpp"
