// KeychainHelper's own rules, over an in-memory store that can fail, and without any Secret Service.
#include "platform/secrets/KeychainHelper.h"
#include "support/LogCapture.h"
#include "support/MemorySecretStore.h"

#include <QTest>

// Puts an in-memory store behind KeychainHelper and checks what its reads, writes and removals do
// when the store fails or holds odd content. Each store is a local of its test and is handed over
// by pointer, so it has to be unset again afterwards. The last test sets no store and so reaches
// for the Secret Service.
class tst_KeychainHelper : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test, failed ones included. Without it the next test could use a pointer to
    // a store that no longer exists.
    void cleanup() { KeychainHelper::setStore(nullptr); }

    void failedWriteKeepsThePreviousValue()
    {
        MemorySecretStore store;
        KeychainHelper::setStore(&store);
        QVERIFY(KeychainHelper::write(KeychainHelper::refreshTokenKey, QStringLiteral("old-refresh")));

        store.failStores = true;
        QVERIFY(!KeychainHelper::write(KeychainHelper::refreshTokenKey, QStringLiteral("new-refresh")));
        QCOMPARE(KeychainHelper::read(KeychainHelper::refreshTokenKey), QStringLiteral("old-refresh"));
    }

    void nonUtf8ValueReadsAsAbsent()
    {
        MemorySecretStore store;
        KeychainHelper::setStore(&store);
        // Inserted straight into the store, since write() takes a QString. The byte 0xff never
        // occurs in UTF-8.
        store.items.insert({ KeychainHelper::service, KeychainHelper::uidKey }, QByteArray("\xff\xfe\x80", 3));
        QCOMPARE(KeychainHelper::read(KeychainHelper::uidKey), std::nullopt);
    }

    void removeAllAuthLeavesOtherServicesAlone()
    {
        MemorySecretStore store;
        KeychainHelper::setStore(&store);
        for (const QString& key : KeychainHelper::authKeys())
            KeychainHelper::write(key, QStringLiteral("v"));
        store.items.insert({ QStringLiteral("other.service"), KeychainHelper::uidKey }, "kept");

        KeychainHelper::removeAllAuth();
        // The item left has the same key under another service, so removal must match the service
        // as well as the key.
        QCOMPARE(store.items.size(), 1);
        QCOMPARE(store.items.value({ QStringLiteral("other.service"), KeychainHelper::uidKey }), QByteArray("kept"));
    }

    // Without a session bus the Secret Service is unreachable: every call fails softly and says why.
    void missingSecretServiceIsAClearErrorNotACrash()
    {
        // A precondition on the environment the test is run in: with a working bus, the calls
        // below could reach a real keyring.
        QCOMPARE(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        LogCapture log;
        QVERIFY(!KeychainHelper::write(KeychainHelper::idTokenKey, QStringLiteral("secret-value")));
        QCOMPARE(KeychainHelper::read(KeychainHelper::idTokenKey), std::nullopt);
        KeychainHelper::removeAllAuth();
        QVERIFY(log.contains(QStringLiteral("[KeychainHelper] Secret Service store failed")));
        QVERIFY(!log.contains(QStringLiteral("secret-value")));
    }
};

QTEST_GUILESS_MAIN(tst_KeychainHelper)
#include "tst_KeychainHelper.moc"
