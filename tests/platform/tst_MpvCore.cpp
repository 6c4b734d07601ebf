#include "platform/media/MpvCore.h"

#include <QtTest>
#include <mpv/client.h>

// How mpv's events reach the player, and the bookkeeping that lets a video item stop retrying
// when no render context can be made.
class tst_MpvCore : public QObject
{
    Q_OBJECT

private slots:
    void eventsQueuedBeforeTheHandlerStillArrive()
    {
        // Declared before the core, so that the core (and mpv's calls into it) goes first.
        QObject owner;
        int replies = 0;
        QString error;
        auto core = MpvCore::create({{"vo", QStringLiteral("libmpv")}, {"audio", QStringLiteral("no")}}, &error);
        QVERIFY2(core, qPrintable(error));
        // mpv wakes its client once and then not again until the queue has been drained: here
        // before anyone listens, as when mpv sends its first event while the player is being set up.
        mpv_wakeup(core->handle());

        constexpr uint64_t replyTag = 7;
        core->setOwner(&owner);
        core->setEventHandler([&] {
            core->eventsTaken();
            for (const mpv_event* event = mpv_wait_event(core->handle(), 0); event->event_id != MPV_EVENT_NONE;
                 event = mpv_wait_event(core->handle(), 0)) {
                if (event->event_id == MPV_EVENT_COMMAND_REPLY && event->reply_userdata == replyTag)
                    ++replies;
            }
        });
        const char* command[] = {"ignore", nullptr};
        QCOMPARE(mpv_command_async(core->handle(), replyTag, command), 0);
        QTRY_COMPARE_WITH_TIMEOUT(replies, 1, 60000);
    }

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
