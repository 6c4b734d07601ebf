// KeychainHelper against gnome-keyring's Secret Service on a private session bus.
#include "platform/secrets/KeychainHelper.h"
#include "platform/secrets/SecretServiceStore.h"
#include "support/GnomeKeyring.h"

#include <QTest>

// Sends KeychainHelper's calls to a real keyring that is started once and shared by all tests.
// Values therefore outlast the test that wrote them, and init() clears the auth keys before each
// one. A second store object on the same keyring plants and checks an item of another service.
class tst_KeychainSecretService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString problem = m_keyring.start();
        // A failure in initTestCase() keeps the other tests from running, so none of them works
        // without the keyring.
        if (!problem.isEmpty())
            QFAIL(qPrintable(problem));
    }

    // Also runs before each data row, which is why roundTrip() can expect the key to be absent at
    // its start.
    void init() { KeychainHelper::removeAllAuth(); }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("ascii") << QStringLiteral("eyJhbGciOi.token");
        QTest::newRow("non-ascii") << QStringLiteral("zoë@exämple.com ✓");
        // An empty value must come back as a stored item. The has_value() check tells it apart
        // from a missing one.
        QTest::newRow("empty") << QString();
    }
    void roundTrip()
    {
        QFETCH(QString, value);
        QCOMPARE(KeychainHelper::read(KeychainHelper::emailKey), std::nullopt);
        QVERIFY(KeychainHelper::write(KeychainHelper::emailKey, value));
        const std::optional<QString> stored = KeychainHelper::read(KeychainHelper::emailKey);
        QVERIFY(stored.has_value());
        QCOMPARE(*stored, value);
    }

    void overwriteLeavesOneItemWithTheNewValue()
    {
        QVERIFY(KeychainHelper::write(KeychainHelper::idTokenKey, QStringLiteral("first")));
        QVERIFY(KeychainHelper::write(KeychainHelper::idTokenKey, QStringLiteral("second")));
        QCOMPARE(KeychainHelper::read(KeychainHelper::idTokenKey), QStringLiteral("second"));
        KeychainHelper::remove(KeychainHelper::idTokenKey);
        // Had the first write survived as a second item, it would show up now.
        QCOMPARE(KeychainHelper::read(KeychainHelper::idTokenKey), std::nullopt);
    }

    void deleteAndRemoveAllAuth()
    {
        for (const QString& key : KeychainHelper::authKeys())
            QVERIFY(KeychainHelper::write(key, key + QStringLiteral("-value")));
        // Writes past KeychainHelper, to place the same key under another service.
        SecretServiceStore secretService;
        secretService.store(QStringLiteral("other.service"), KeychainHelper::uidKey, "kept");

        KeychainHelper::remove(KeychainHelper::uidKey);
        QCOMPARE(KeychainHelper::read(KeychainHelper::uidKey), std::nullopt);
        // Each value is its key plus "-value", so this also pins the key's text to auth_email.
        QCOMPARE(KeychainHelper::read(KeychainHelper::emailKey), QStringLiteral("auth_email-value"));

        KeychainHelper::removeAllAuth();
        for (const QString& key : KeychainHelper::authKeys())
            QCOMPARE(KeychainHelper::read(key), std::nullopt);
        QCOMPARE(secretService.lookup(QStringLiteral("other.service"), KeychainHelper::uidKey), QByteArray("kept"));
        KeychainHelper::remove(KeychainHelper::uidKey); // a missing item is fine
    }

private:
    // A member, so that the keyring lives until the last test is done.
    GnomeKeyring m_keyring;
};

QTEST_GUILESS_MAIN(tst_KeychainSecretService)
#include "tst_KeychainSecretService.moc"
