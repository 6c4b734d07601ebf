#pragma once

#include "platform/secrets/SecretStore.h"

// SecretStore over the freedesktop Secret Service (gnome-keyring, KWallet) through libsecret.
// libsecret's synchronous calls iterate a private GLib context, never the Qt event loop, so
// nothing else of the application runs while a call waits.
class SecretServiceStore final : public SecretStore
{
public:
    std::optional<QByteArray> lookup(const QString& service, const QString& account) override;
    void store(const QString& service, const QString& account, const QByteArray& value) override;
    void clear(const QString& service, const QString& account) override;
};
