// Quick Test of the sign-in card against the auth emulator (scripts/peers start): the card's
// controls drive the application's account session, its session kept in an in-memory keychain.
#include "account/AuthManager.h"
#include "platform/secrets/KeychainHelper.h"
#include "support/MemorySecretStore.h"
#include "theme/Theme.h"

#include <QQmlEngine>
#include <QQuickWindow>
#include <QtQuickTest>

class Setup : public QObject
{
    Q_OBJECT
    MemorySecretStore m_keychain;

public slots:
    void applicationAvailable()
    {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        KeychainHelper::setStore(&m_keychain);
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        Theme::installInto(*engine);
        qmlRegisterSingletonInstance("TavroTest", 1, 0, "Auth", &AuthManager::shared());
    }

    void cleanupTestCase() { KeychainHelper::setStore(nullptr); }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_LoginViewQuick, Setup)
#include "tst_LoginViewQuick.moc"
