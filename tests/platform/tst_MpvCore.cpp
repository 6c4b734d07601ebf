#include "platform/media/MpvCore.h"

#include <QtTest>

// The bookkeeping that lets a video item stop retrying when no render context can be made.
class tst_MpvCore : public QObject
{
    Q_OBJECT

private slots:
    void givesUpOnceAfterTheAllowedAttempts()
    {
        QString error;
        auto core = MpvCore::create({{"vo", QStringLiteral("libmpv")}, {"audio", QStringLiteral("no")}}, &error);
        QVERIFY2(core, qPrintable(error));
        QObject owner;
        core->setOwner(&owner);
        int gaveUp = 0;
        core->setRenderFailureHandler([&gaveUp] { ++gaveUp; });

        const quint64 ticket = core->claimRenderSlot();
        for (int attempt = 1; attempt < MpvCore::maxRenderContextAttempts; ++attempt)
            QVERIFY(core->renderContextFailed(ticket));
        QVERIFY(!core->renderContextFailed(ticket));
        QVERIFY(!core->renderContextFailed(ticket));
        QTRY_COMPARE(gaveUp, 1);

        // A newer item starts with a clean count; an item that lost the slot does not count.
        const quint64 newer = core->claimRenderSlot();
        QVERIFY(!core->renderContextFailed(ticket));
        QVERIFY(core->renderContextFailed(newer));
        core->setOwner(nullptr);
    }
};

QTEST_GUILESS_MAIN(tst_MpvCore)
#include "tst_MpvCore.moc"
