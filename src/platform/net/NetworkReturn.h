#pragma once

#include <QObject>

#include <functional>

// The system's report that the network is reachable again.
namespace NetworkReturn {

// Runs `action` each time reachability turns online, while `context` lives. Without a
// reachability backend (no NetworkManager) it never runs.
void observe(QObject* context, std::function<void()> action);

} // namespace NetworkReturn
