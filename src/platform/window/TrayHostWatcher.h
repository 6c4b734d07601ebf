#pragma once

#include <QByteArray>
#include <QObject>

class QDBusServiceWatcher;
class QSocketNotifier;
struct xcb_connection_t;

// Waits for a tray host that was not there at launch, as with a panel that autostarts after the
// application: a StatusNotifier host on the session bus, or an XEmbed tray on the X screen.
// Emits appeared() once, when either is there. Qt settles with the first tray icon whether it speaks
// to a StatusNotifier host, so the icon is made only once a host is known.
// It listens and never polls, so a session without any tray costs no wake-ups: the bus announces a
// StatusNotifierWatcher's name and its host's registration, and the X server (XFixes) each new owner
// of the tray's selection, on a connection of the watcher's own.
class TrayHostWatcher : public QObject
{
    Q_OBJECT

public:
    // Whether any tray host can show an icon now.
    static bool anyHostPresent();
    // Whether the X screen has an XEmbed system tray (its selection is owned).
    static bool xembedTrayPresent();
    // The selection an XEmbed tray owns on the default screen: _NET_SYSTEM_TRAY_S<screen>.
    static QByteArray xembedTraySelection();

    explicit TrayHostWatcher(QObject* parent = nullptr);
    ~TrayHostWatcher() override;

    // Whether the X server tells the watcher of new tray owners (false without X or XFixes).
    bool hearsXembedTrays() const { return m_xNotifier != nullptr; }

signals:
    void appeared();

private slots:
    void check();

private:
    void listenOnSessionBus();
    void listenOnXServer();
    bool selectTrayOwnerChanges();
    void readXEvents();

    QDBusServiceWatcher* m_busWatcher = nullptr;
    xcb_connection_t* m_xConnection = nullptr;
    QSocketNotifier* m_xNotifier = nullptr;
    quint8 m_xfixesFirstEvent = 0;
    bool m_announced = false;
};
