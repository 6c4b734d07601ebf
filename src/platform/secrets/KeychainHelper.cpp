/*
 * Reads and writes the session's text items through one replaceable SecretStore, converting
 * between QString and UTF-8 bytes. readOrThrow() and writeOrThrow() do the work, log a refusal and
 * pass it on; read() and write() wrap them and turn the exception into an empty result or false.
 */
#include "platform/secrets/KeychainHelper.h"

#include "platform/core/Log.h"
#include "platform/secrets/SecretServiceStore.h"

#include <QStringDecoder>

#include <atomic>

namespace {

// Set from the GUI thread, read by KeychainQueue's worker.
std::atomic<SecretStore*> installedStore = nullptr;

// Logs the item's key and the reason, not its value.
void warnAbout(const SecretStoreError& error, const QString& key)
{
    Log::warning(lcAccount(), "KeychainHelper", QStringLiteral("%1 (item %2)").arg(error.message(), key));
}

std::optional<QString> decodeUtf8(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end count as an error, so a damaged item is
    // rejected whole.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

QStringList KeychainHelper::authKeys()
{
    return { idTokenKey, refreshTokenKey, uidKey, emailKey, tokenExpiryKey };
}

SecretStore& KeychainHelper::store()
{
    static SecretServiceStore secretService;
    // Loaded once, so the null check and the use see the same pointer even if setStore() runs in
    // between.
    SecretStore* const installed = installedStore.load();
    return installed ? *installed : secretService;
}

void KeychainHelper::setStore(SecretStore* store)
{
    installedStore = store;
}

std::optional<QString> KeychainHelper::readOrThrow(const QString& key)
{
    try {
        const std::optional<QByteArray> bytes = store().lookup(service, key);
        if (!bytes)
            return std::nullopt;
        // Bytes that are not UTF-8 give nothing rather than an exception, and no warning is
        // logged.
        return decodeUtf8(*bytes);
    } catch (const SecretStoreError& error) {
        warnAbout(error, key);
        throw;
    }
}

std::optional<QString> KeychainHelper::read(const QString& key)
{
    try {
        return readOrThrow(key);
    } catch (const SecretStoreError&) {
        return std::nullopt;
    }
}

void KeychainHelper::writeOrThrow(const QString& key, const QString& value)
{
    try {
        store().store(service, key, value.toUtf8());
    } catch (const SecretStoreError& error) {
        warnAbout(error, key);
        throw;
    }
}

bool KeychainHelper::write(const QString& key, const QString& value)
{
    try {
        writeOrThrow(key, value);
        return true;
    } catch (const SecretStoreError&) {
        return false;
    }
}

void KeychainHelper::remove(const QString& key)
{
    try {
        store().clear(service, key);
    } catch (const SecretStoreError& error) {
        warnAbout(error, key);
    }
}

void KeychainHelper::removeAllAuth()
{
    // remove() swallows a store's refusal, so one failing item does not keep the rest from being
    // tried.
    for (const QString& key : authKeys())
        remove(key);
}
