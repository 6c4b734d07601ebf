/*
 * Implements the store with libsecret's blocking calls, using one schema whose service and account
 * attributes identify an item. Each method passes the same attribute pairs, so what store() writes
 * is what lookup() and clear() find. Errors from libsecret come back as a GError, which
 * throwFrom() frees and turns into SecretStoreError.
 */
#include "platform/secrets/SecretServiceStore.h"

// GLib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

namespace {

// Generic-password items: one per (service, account) pair.
const SecretSchema* genericPasswordSchema()
{
    // The row with a null name ends the attribute list. The schema is static because libsecret is
    // handed a pointer to it.
    static const SecretSchema schema = {
        "org.freedesktop.Secret.Generic",
        SECRET_SCHEMA_NONE,
        {
            { "service", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { "account", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

[[noreturn]] void throwFrom(GError* error, const char* operation)
{
    // The message is copied before the GError that owns it is freed.
    const QString reason = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
    g_clear_error(&error);
    throw SecretStoreError(QStringLiteral("Secret Service %1 failed: %2").arg(QLatin1String(operation), reason));
}

} // namespace

std::optional<QByteArray> SecretServiceStore::lookup(const QString& service, const QString& account)
{
    GError* error = nullptr;
    // The attributes are name and value pairs ended by nullptr; the names must match the schema.
    // The toUtf8() temporaries live until the call returns, which is long enough because it is
    // synchronous.
    SecretValue* value = secret_password_lookup_binary_sync(
        genericPasswordSchema(), nullptr, &error,
        "service", service.toUtf8().constData(),
        "account", account.toUtf8().constData(),
        nullptr);
    if (error)
        throwFrom(error, "lookup");
    // No value and no error means that no item matched.
    if (!value)
        return std::nullopt;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    // Copies by length, so zero bytes inside the secret survive, and does so before the unref may
    // free the buffer.
    QByteArray result(bytes, qsizetype(length));
    secret_value_unref(value);
    return result;
}

void SecretServiceStore::store(const QString& service, const QString& account, const QByteArray& value)
{
    SecretValue* secret = secret_value_new(value.constData(), value.size(), "text/plain");
    const QByteArray label = QStringLiteral("%1 (%2)").arg(service, account).toUtf8();
    GError* error = nullptr;
    // Storing under the same attributes replaces the existing item in the collection atomically.
    const gboolean stored = secret_password_store_binary_sync(
        genericPasswordSchema(), SECRET_COLLECTION_DEFAULT, label.constData(), secret, nullptr, &error,
        "service", service.toUtf8().constData(),
        "account", account.toUtf8().constData(),
        nullptr);
    // Released before the check, because throwFrom() does not return.
    secret_value_unref(secret);
    if (error || !stored)
        throwFrom(error, "store");
}

void SecretServiceStore::clear(const QString& service, const QString& account)
{
    GError* error = nullptr;
    // The result is ignored: false without an error only means there was nothing to remove.
    secret_password_clear_sync(
        genericPasswordSchema(), nullptr, &error,
        "service", service.toUtf8().constData(),
        "account", account.toUtf8().constData(),
        nullptr);
    if (error)
        throwFrom(error, "delete");
}
