// A locked keyring (using it would need a password prompt) fails every call softly and says why.
#include "platform/secrets/KeychainHelper.h"
#include "support/GnomeKeyring.h"
#include "support/LogCapture.h"

#include <QTest>

// Starts a keyring, stores a value while it is open, then locks it and checks that writing and
// reading both fail without a crash and that the log leaves out the secret.
class tst_KeychainLocked : public QObject
{
    Q_OBJECT

private slots:
    void lockedKeyringIsAClearErrorNotACrash()
    {
        GnomeKeyring keyring;
        const QString problem = keyring.start();
        if (!problem.isEmpty())
            QFAIL(qPrintable(problem));
        // Succeeds while the keyring is open, so the failures below come from the lock. The item
        // exists, yet read() reports it as absent.
        QVERIFY(KeychainHelper::write(KeychainHelper::idTokenKey, QStringLiteral("earlier")));
        QVERIFY(GnomeKeyring::lockLogin());

        LogCapture log;
        QVERIFY(!KeychainHelper::write(KeychainHelper::idTokenKey, QStringLiteral("secret-value")));
        QCOMPARE(KeychainHelper::read(KeychainHelper::idTokenKey), std::nullopt);
        QVERIFY(log.contains(QStringLiteral("[KeychainHelper] Secret Service store failed")));
        QVERIFY(!log.contains(QStringLiteral("secret-value")));
    }
};

QTEST_GUILESS_MAIN(tst_KeychainLocked)
#include "tst_KeychainLocked.moc"
