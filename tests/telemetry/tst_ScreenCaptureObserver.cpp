// Screen-capture telemetry over a fake probe and clock: sessions logged as they close, a session
// open at quit saved and logged at the next start, and the X11 probe that cannot tell.
#include "telemetry/ScreenCaptureObserver.h"

#include "platform/core/UserDefaults.h"
#include "platform/diagnostics/X11ScreenWatcherProbe.h"
#include "support/RecordingAnalyticsClient.h"
#include "platform/backend/TavroAnalytics.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// Feeds ScreenCaptureObserver samples from a fake probe and checks the sessions it logs or saves.
// Tests move the clock and call tick() directly, so the real timer never has to fire; the observer
// reads clock, content and probe from the fixture, which tests change between ticks. A session
// open at flushOnTerminate() goes to a list in the defaults, which the next start logs and
// removes. A new UserDefaults over the same file plays the part of a new launch.
struct ScreenCaptureObserverTestAccess
{
    static void tick(ScreenCaptureObserver& observer) { observer.tick(); }
    static QTimer* timer(ScreenCaptureObserver& observer) { return observer.m_timer; }
};

namespace {

class FakeProbe final : public ScreenWatcherProbe
{
public:
    // False makes open() fail, which is how a system without a usable probe looks to the observer.
    bool available = true;
    bool watcherPresent = false;
    QString version = QStringLiteral("14.2.1");

    bool open() override { return available; }
    bool isWatcherPresent() override { return watcherPresent; }
    QString systemVersion() const override { return version; }
};

using Content = ScreenCaptureObserver::CaptureContent;

} // namespace

class tst_ScreenCaptureObserver : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Observers hold a raw pointer to this object, so it may be replaced only once they are gone
    // or no longer used.
    std::unique_ptr<UserDefaults> m_defaults;
    RecordingAnalyticsClient m_analytics;
    FakeProbe m_probe;
    // Not reset by init(), so it runs on from one test to the next. Tests may rely on differences
    // only.
    CaptureSessionModel::Date m_now = CaptureSessionModel::Date() + std::chrono::hours(500000);
    QList<Content> m_content;
    // Counts how often the observer asks what is on screen, to show when it stays idle.
    int m_contentCalls = 0;

    std::unique_ptr<ScreenCaptureObserver> makeObserver(ScreenWatcherProbe* probe = nullptr)
    {
        // The clock is passed as a callback, so later changes of m_now reach an observer that
        // already exists.
        return std::make_unique<ScreenCaptureObserver>(ScreenCaptureObserver::Dependencies {
            probe ? probe : &m_probe, m_defaults.get(), [this] { return m_now; } });
    }

    ScreenCaptureObserver::ContentProvider provider()
    {
        // Reads m_content at each call, so a test can change what is shown after start().
        return [this] {
            ++m_contentCalls;
            return m_content;
        };
    }

    // Advances the clock by ten seconds and ticks, with or without a watcher.
    void tickAfterTenSeconds(ScreenCaptureObserver& observer, bool watcher)
    {
        // The clock moves before the sample is taken, so the first tick after start() happens at
        // 10 s and not at 0.
        m_now += std::chrono::seconds(10);
        m_probe.watcherPresent = watcher;
        ScreenCaptureObserverTestAccess::tick(observer);
    }

    QList<QVariantMap> sessionEvents() const
    {
        QList<QVariantMap> events;
        for (const RecordingAnalyticsClient::Event& event : m_analytics.events) {
            if (event.name != QStringLiteral("tavro_screen_capture_session"))
                continue;
            // Every event carries the running version and the platform, the saved ones too.
            QVariantMap parameters = event.parameters;
            // Takes the two common parameters out, so tests compare only what describes the
            // session. If either is wrong, the added "missing" key makes the map unequal to what
            // session() builds.
            if (parameters.take("app_version") != TavroAnalytics::appVersion()
                || parameters.take("platform") != QStringLiteral("linux"))
                parameters.insert("missing", "app_version or platform");
            events.append(parameters);
        }
        return events;
    }

    // Serves both as the expected event and as an entry of the saved list, since the two have the
    // same shape.
    static QVariantMap session(qint64 seconds, const char* isFree, qint64 loopsSeen, qint64 displays)
    {
        return { { "duration_s", seconds }, { "is_free", isFree }, { "loops_seen", loopsSeen }, { "displays", displays } };
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The client is global and belongs to this fixture, so cleanupTestCase() has to unset it
        // before the fixture goes away.
        TavroAnalytics::setClient(&m_analytics);
    }
    void cleanupTestCase() { TavroAnalytics::setClient(nullptr); }

    void init()
    {
        // Without this, a list or an inert flag saved by one test would change what the next start
        // logs.
        QFile::remove(m_dir.filePath("defaults.ini"));
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath("defaults.ini"));
        m_analytics.events.clear();
        m_probe = FakeProbe();
        m_content.clear();
        m_contentCalls = 0;
    }

    void sessionsAreLoggedWhenTheyClose_data()
    {
        QTest::addColumn<QList<Content>>("content");
        QTest::addColumn<QVariantMap>("event");
        // The session opens at the first sample with a watcher, 10 s, and ends at the first one
        // without, 100 s, which gives 90.
        QTest::newRow("a free loop on one display, watched 10 to 90 s")
            << QList<Content> { { "ocean", false } } << session(90, "true", 1, 1);
        // One paid loop is enough to make the session not free. Here the second field of Content
        // is true for the paid one.
        QTest::newRow("a paid loop and an import on two displays")
            << QList<Content> { { "aurora", true }, { "import", false } } << session(90, "false", 2, 2);
        // The saved version and its loop have different ids, so they count as two loops seen.
        QTest::newRow("a saved version of a free loop and the loop itself")
            << QList<Content> { { "edit:E1", false }, { "ocean", false } } << session(90, "true", 2, 2);
    }
    void sessionsAreLoggedWhenTheyClose()
    {
        QFETCH(QList<Content>, content);
        QFETCH(QVariantMap, event);
        m_content = content;
        auto observer = makeObserver();
        observer->start(provider());
        for (int tick = 1; tick <= 9; ++tick)
            tickAfterTenSeconds(*observer, true);
        // Nine samples with a watcher are one open session, and nothing is logged before it
        // closes.
        QVERIFY(sessionEvents().isEmpty());
        tickAfterTenSeconds(*observer, false);
        QCOMPARE(sessionEvents(), QList<QVariantMap> { event });
    }

    void nothingShownNothingLogged()
    {
        auto observer = makeObserver();
        observer->start(provider());
        for (int tick = 1; tick <= 5; ++tick)
            tickAfterTenSeconds(*observer, true);
        // Content was asked for at each of the five ticks, but an empty answer opens no session,
        // so there is nothing to log or save.
        QCOMPARE(m_contentCalls, 5);
        observer->flushOnTerminate();
        QVERIFY(m_analytics.events.isEmpty());
        QVERIFY(!m_defaults->contains(ScreenCaptureObserver::pendingKey));
    }

    void sleepLongerThanTheGapSplitsTheSession()
    {
        m_content = { { "ocean", false } };
        auto observer = makeObserver();
        observer->start(provider());
        tickAfterTenSeconds(*observer, true);
        tickAfterTenSeconds(*observer, true);
        m_now += std::chrono::seconds(60); // asleep
        // This sample comes 70 s after the last one. The old session ends at that last sample, 20
        // - 10 = 10 s, and the sleep is not counted.
        tickAfterTenSeconds(*observer, true);
        QCOMPARE(sessionEvents(), QList<QVariantMap> { session(10, "true", 1, 1) });
        tickAfterTenSeconds(*observer, true);
        tickAfterTenSeconds(*observer, false);
        // The new session starts at the sample after the sleep, 90 s, and closes at 110 s.
        QCOMPARE(sessionEvents(), (QList<QVariantMap> { session(10, "true", 1, 1), session(20, "true", 1, 1) }));
    }

    void sessionOpenAtQuitIsLoggedAtTheNextStart()
    {
        m_content = { { "aurora", true } };
        {
            auto observer = makeObserver();
            observer->start(provider());
            tickAfterTenSeconds(*observer, true);
            tickAfterTenSeconds(*observer, true);
            m_now += std::chrono::seconds(5);
            // The flush takes the time of quitting as the end and not the last tick: opened at 10
            // s, quit at 25 s, 15 s saved.
            observer->flushOnTerminate();
        }
        QVERIFY(m_analytics.events.isEmpty());
        // The inner scope has destroyed the observer by now, so the defaults it pointed to can be
        // replaced below.
        QCOMPARE(m_defaults->listValue(ScreenCaptureObserver::pendingKey).size(), 1);

        // The next launch, from the file alone.
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath("defaults.ini"));
        m_content.clear();
        m_contentCalls = 0;
        auto next = makeObserver();
        next->start(provider());
        QCOMPARE(sessionEvents(), QList<QVariantMap> { session(15, "false", 1, 1) });
        QVERIFY(!m_defaults->contains(ScreenCaptureObserver::pendingKey));
        // Logging the saved list needs no look at the screen; content is first asked for at a
        // tick.
        QCOMPARE(m_contentCalls, 0);
    }

    void quittingAppendsToTheSavedList()
    {
        m_content = { { "ocean", false } };
        auto observer = makeObserver();
        observer->start(provider());
        tickAfterTenSeconds(*observer, true);
        m_now += std::chrono::seconds(3);
        // A list that no start has logged yet stays in front of the new entry.
        m_defaults->setList(ScreenCaptureObserver::pendingKey, { session(40, "true", 1, 1) });
        observer->flushOnTerminate();
        QVERIFY(sessionEvents().isEmpty());
        QCOMPARE(m_defaults->listValue(ScreenCaptureObserver::pendingKey),
                 (QVariantList { session(40, "true", 1, 1), session(3, "true", 1, 1) }));
    }

    void savedValueOfAnotherShapeStays()
    {
        // One entry that is not a map holds back the whole list: the good entry is not logged
        // either, and both stay stored.
        m_defaults->setList(ScreenCaptureObserver::pendingKey, { session(40, "true", 1, 1), QStringLiteral("not a map") });
        auto observer = makeObserver();
        observer->start(provider());
        QVERIFY(sessionEvents().isEmpty());
        QCOMPARE(m_defaults->listValue(ScreenCaptureObserver::pendingKey).size(), 2);

        // Replaced by a new list at the next quit with an open session.
        m_content = { { "ocean", false } };
        tickAfterTenSeconds(*observer, true);
        observer->flushOnTerminate();
        // Opened and flushed at the same clock time, so the length is 0, and it is saved all the
        // same. The two old entries are gone, not added to.
        QCOMPARE(m_defaults->listValue(ScreenCaptureObserver::pendingKey), (QVariantList { session(0, "true", 1, 1) }));
    }

    void secondStartDoesNothing()
    {
        m_defaults->setList(ScreenCaptureObserver::pendingKey, { session(40, "true", 1, 1) });
        auto observer = makeObserver();
        observer->start(provider());
        QTimer* timer = ScreenCaptureObserverTestAccess::timer(*observer);
        QVERIFY(timer && timer->isActive());
        QCOMPARE(timer->interval(), 10000);
        // Left by a start that did its work again, this entry would show up as a second event of
        // 50 s.
        m_defaults->setList(ScreenCaptureObserver::pendingKey, { session(50, "true", 1, 1) });
        observer->start([] { return QList<Content> { { "other", true } }; });
        QCOMPARE(ScreenCaptureObserverTestAccess::timer(*observer), timer);
        QCOMPARE(sessionEvents(), QList<QVariantMap> { session(40, "true", 1, 1) });
        tickAfterTenSeconds(*observer, false);
        // The tick asked the first provider, so the second start did not replace it. Content is
        // asked for even when no watcher is present.
        QCOMPARE(m_contentCalls, 1);
    }

    void missingProbeIsReportedOncePerVersion()
    {
        m_probe.available = false;
        m_defaults->setList(ScreenCaptureObserver::pendingKey, { session(40, "true", 1, 1) });
        auto first = makeObserver();
        first->start(provider());
        // The saved sessions first, then the inert sensor; the observer stays idle.
        QCOMPARE(m_analytics.events.size(), 2);
        QCOMPARE(m_analytics.events[0].name, QStringLiteral("tavro_screen_capture_session"));
        QCOMPARE(m_analytics.events[1].name, QStringLiteral("tavro_screen_capture_sensor_inert"));
        QCOMPARE(m_analytics.events[1].parameters.value("os_version"), QVariant("14.2.1"));
        QVERIFY(!ScreenCaptureObserverTestAccess::timer(*first));
        // A tick on an observer without a timer must return before it asks for content.
        ScreenCaptureObserverTestAccess::tick(*first);
        QCOMPARE(m_contentCalls, 0);
    }

    void x11ProbeReportsInertOncePerSystemVersion()
    {
        const QString osRelease = m_dir.filePath("os-release");
        const auto writeRelease = [&](const QByteArray& text) {
            QFile file(osRelease);
            // Truncating replaces the whole text, so nothing of an earlier release remains. A
            // failed check leaves only this lambda.
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(text);
        };
        const auto launch = [&] {
            // The first path does not exist, so the version has to come from the second. The probe
            // is declared before the observer, which points to it, and so outlives it.
            X11ScreenWatcherProbe probe({ m_dir.filePath("missing"), osRelease }, QStringLiteral("6.1.0-18-amd64"));
            auto observer = makeObserver(&probe);
            observer->start(provider());
            QVERIFY(!ScreenCaptureObserverTestAccess::timer(*observer));
            ScreenCaptureObserverTestAccess::tick(*observer);
            observer->flushOnTerminate();
        };
        writeRelease("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=\"12\"\nID=debian\n");
        launch();
        // Reads the defaults back from the file, so the second launch stays silent only if the
        // first one's flag was really saved.
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath("defaults.ini"));
        launch();
        // 12.5 becomes 12.5.0, which has no flag yet, so the third launch reports again: three
        // launches, two events.
        writeRelease("VERSION_ID=\"12.5\"\n");
        launch();

        QStringList versions;
        for (const RecordingAnalyticsClient::Event& event : std::as_const(m_analytics.events)) {
            QCOMPARE(event.name, QStringLiteral("tavro_screen_capture_sensor_inert"));
            versions.append(event.parameters.value("os_version").toString());
        }
        QCOMPARE(versions, (QStringList { "12.0.0", "12.5.0" }));
        QVERIFY(m_defaults->boolValue("tavro.captureTelemetry.inertReported.12.0.0"));
        QCOMPARE(m_contentCalls, 0);
    }

    void systemVersionText_data()
    {
        QTest::addColumn<QString>("osRelease");
        QTest::addColumn<QString>("kernel");
        QTest::addColumn<QString>("version");
        // The result has three numbers, with zeros for those not given; the kernel's version is
        // ignored while VERSION_ID has a number.
        QTest::newRow("major only") << "ID=debian\nVERSION_ID=12\n" << "6.1.0-18-amd64" << "12.0.0";
        // Parts are read as numbers, so 04 becomes 4.
        QTest::newRow("quoted, leading zero") << "VERSION_ID=\"22.04\"" << "" << "22.4.0";
        QTest::newRow("three numbers, single quotes") << "VERSION_ID='3.19.1'" << "" << "3.19.1";
        QTest::newRow("more than three numbers") << "VERSION_ID=1.2.3.4" << "" << "1.2.3";
        QTest::newRow("no version id: the kernel's") << "ID=arch\nBUILD_ID=rolling\n" << "6.1.0-18-amd64" << "6.1.0";
        // The key has to match from its start; the 9 is skipped and the kernel's 5.10 is filled up
        // to 5.10.0.
        QTest::newRow("a similar key is not it") << "X_VERSION_ID=9\n" << "5.10" << "5.10.0";
        // A key without any number counts as absent, and the kernel's suffix after its three
        // numbers is dropped.
        QTest::newRow("a version id without numbers") << "VERSION_ID=rolling" << "6.6.7-arch1" << "6.6.7";
        // Even with no input the text keeps its form, so the inert flag still gets a usable key.
        QTest::newRow("nothing readable") << "" << "" << "0.0.0";
    }
    void systemVersionText()
    {
        QFETCH(QString, osRelease);
        QFETCH(QString, kernel);
        QFETCH(QString, version);
        QCOMPARE(X11ScreenWatcherProbe::versionFrom(osRelease, kernel), version);
    }
};

QTEST_GUILESS_MAIN(tst_ScreenCaptureObserver)
#include "tst_ScreenCaptureObserver.moc"
