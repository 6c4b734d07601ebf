#pragma once

#include <QObject>
#include <QTimer>

class QDBusServiceWatcher;

// Waits for a tray host that was not there at launch, as with a panel that autostarts after the
// application: a StatusNotifier host on the session bus, or an XEmbed tray on the X screen.
// Emits appeared() once, when either is there. Qt settles with the first tray icon whether it speaks
// to a StatusNotifier host, so the icon is made only once a host is known.
class TrayHostWatcher : public QObject
{
    Q_OBJECT

public:
    // The poll starts quick (a panel autostarting beside the application) and slows down, so a
    // session without any tray costs one wake-up every half minute, not one a second.
    static constexpr int firstPollIntervalMs = 1000;
    static constexpr int longestPollIntervalMs = 32000;

    // Whether any tray host can show an icon now.
    static bool anyHostPresent();
    // Whether the X screen has an XEmbed system tray (_NET_SYSTEM_TRAY_S0 is owned).
    static bool xembedTrayPresent();

    explicit TrayHostWatcher(QObject* parent = nullptr);
    ~TrayHostWatcher() override;

signals:
    void appeared();

private slots:
    void check();

private:
    void pollAgain();

    QDBusServiceWatcher* m_watcher = nullptr;
    QTimer m_poll;
    bool m_announced = false;
};
