#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class SecretStore;

// The signed-in account's session as text items of the service "com.vxj.zizivezizodov" in the
// user's Secret Service. Each call waits for the keyring: the application makes them through
// KeychainQueue, off the GUI thread. Failures never throw: a failed read looks like a missing item, a failed
// write returns false and keeps the previous value; each failure is logged as a warning.
class KeychainHelper
{
public:
    KeychainHelper() = delete;

    static inline const QString service = QStringLiteral("com.vxj.zizivezizodov");
    static inline const QString idTokenKey = QStringLiteral("auth_idToken");
    static inline const QString refreshTokenKey = QStringLiteral("auth_refreshToken");
    static inline const QString uidKey = QStringLiteral("auth_uid");
    static inline const QString emailKey = QStringLiteral("auth_email");
    static inline const QString tokenExpiryKey = QStringLiteral("auth_tokenExpiry");
    // Every session item, in the order removeAllAuth() deletes them.
    static QStringList authKeys();

    // The item's text, or nothing when it is missing, unreadable or not UTF-8.
    static std::optional<QString> read(const QString& key);
    // The same, but a keyring that cannot be read throws SecretStoreError.
    static std::optional<QString> readOrThrow(const QString& key);
    // Replaces the key's item; true when the new value was stored.
    static bool write(const QString& key, const QString& value);
    // The same, but a refused write throws SecretStoreError (and is logged).
    static void writeOrThrow(const QString& key, const QString& value);
    // Removes the key's item if there is one.
    static void remove(const QString& key);
    // Removes every session item.
    static void removeAllAuth();

    // The store behind every call: the Secret Service unless a test installs another.
    static SecretStore& store();
    // Installs a store (not owned) in place of the Secret Service; nullptr restores it.
    static void setStore(SecretStore* store);
};
