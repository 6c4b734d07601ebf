#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

// The running application on the session bus, under its application id: a later launch asks it to
// come forward through the standard org.freedesktop.Application interface (Activate) instead of
// running a copy of its own. It only brings a window forward, whoever asks.
class ActivationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    static const QString serviceName;
    static const QString objectPath;
    static const QString interfaceName;

    // `onActivate` runs on the main thread for each request.
    explicit ActivationService(std::function<void()> onActivate, QObject* parent = nullptr);
    ~ActivationService() override;

    // Claims the name on the session bus and serves it; false without a bus or when it is taken.
    bool registerOnSessionBus();

    // Asks the process that holds the name to come forward; false when none answered in time.
    static bool activateRunning(int timeoutMs = 5000);

public slots:
    Q_SCRIPTABLE void Activate(const QVariantMap& platformData);

private:
    std::function<void()> m_onActivate;
    bool m_registered = false;
};
