// A listener's query runs again as soon as the machine wakes (logind from python3-dbusmock on a
// private system bus), without waiting for the next poll.
#include "platform/backend/DocumentStore.h"
#include "platform/system/SystemEvents.h"
#include "support/DBusMockBus.h"
#include "support/LogindMock.h"
#include "support/StubHttpServer.h"

#include <QTest>

class tst_DocumentStoreWake : public QObject
{
    Q_OBJECT

private slots:
    void wakePollsAtOnce()
    {
        DBusMockBus system(DBusMockBus::Kind::System);
        QVERIFY2(system.error().isEmpty(), qPrintable(system.error()));
        DBusMockBus session(DBusMockBus::Kind::Session);
        qputenv("XDG_SESSION_ID", "c1");
        QVERIFY(LogindMock::start(system));
        SystemEvents events(system.connection(), session.connection());

        StubHttpServer server;
        server.enqueue(200, "[]");
        // Differs from the empty first reply, since the listener is called only when the result
        // changes.
        server.enqueue(200, "[{\"document\":{\"name\":\"p/loops/a\",\"fields\":{}}}]");
        DocumentStore::Configuration configuration;
        configuration.baseURL = QUrl(server.baseUrl());
        configuration.projectId = QStringLiteral("demo-tavro");
        // Far longer than the 20 s timeouts below, so a second delivery within the test can only
        // come from the wake.
        configuration.pollInterval = std::chrono::hours(1);
        HttpClient http;
        DocumentStore store(configuration, http);
        store.pollAfterWake(events);
        int deliveries = 0;
        auto registration = store.addSnapshotListener({ "loops", "active", true, "sortOrder" },
                                                      [&](const auto&, const auto&) { ++deliveries; });
        // The opening poll has to finish before the sleep begins; otherwise its delivery could be
        // mistaken for the one after waking.
        QTRY_COMPARE_WITH_TIMEOUT(deliveries, 1, 20000);

        // logind announces sleep with true and the wake with false, so the pair plays one full
        // suspend and resume.
        QVERIFY(LogindMock::prepareForSleep(system, true));
        QVERIFY(LogindMock::prepareForSleep(system, false));
        QTRY_COMPARE_WITH_TIMEOUT(deliveries, 2, 20000);
        // Two requests in total: the first poll and one for the wake. The announcement of sleep
        // must not cause a poll of its own.
        QCOMPARE(server.requests.size(), 2);
    }
};

QTEST_GUILESS_MAIN(tst_DocumentStoreWake)
#include "tst_DocumentStoreWake.moc"
