/*
 * Hooks a callback to the system's reachability signal, loading the platform's network backend on
 * first use.
 */
#include "platform/net/NetworkReturn.h"

#include <QNetworkInformation>

void NetworkReturn::observe(QObject* context, std::function<void()> action)
{
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend())
        return;
    QNetworkInformation* information = QNetworkInformation::instance();
    if (!information || !information->supports(QNetworkInformation::Feature::Reachability))
        return;
    // Passing `context` as receiver ends the connection when it is destroyed. Changes to Local,
    // Site, Disconnected or Unknown are ignored.
    QObject::connect(information, &QNetworkInformation::reachabilityChanged, context,
                     [action = std::move(action)](QNetworkInformation::Reachability reachability) {
                         if (reachability == QNetworkInformation::Reachability::Online)
                             action();
                     });
}
