/*
 * Checks that the playlist library stores its list in the settings, rotates through the active
 * playlist and downloads its loops ahead of time. A test prepares the shared members, builds a
 * library with makeLibrary() and drives it through upsert, activate, start or a fired timer.
 * Results are read from the fake player's lists, the timer's periods, the recorded downloads and
 * the stored settings. Plays and downloads are coroutines that may finish later, so tests wait
 * with the QTRY macros, often for isAdvancing() to turn false before the next tick. A restart is
 * played out by building another library over the same settings.
 */
#include "playlists/PlaylistLibrary.h"
#include "support/LogCapture.h"
#include "support/TestMedia.h"
#include "support/WallpaperEngineTestAccess.h"
#include "PlaylistRig.h"

#include <QSignalSpy>
#include <QtTest>

using Reason = WallpaperEngine::SystemPauseReason;

namespace {

constexpr quint32 left = 1;
constexpr quint32 right = 2;

// The title is the refId in capitals, so a test can tell which of two equal items was kept: x has
// the title X.
PlaylistItem loopItem(const QString& refId)
{
    return PlaylistItem{PlaylistItemKind::loop, refId, refId.toUpper()};
}

// The parameters put shuffle before minutes, while Playlist takes the minutes first. Mind the
// order when changing either, since bool and qint64 convert into each other without an error in a
// call.
Playlist playlistOf(const QString& id, const QStringList& refIds, bool shuffle = false, qint64 minutes = 5, bool crossfade = false)
{
    Playlist playlist{id, QStringLiteral("Playlist ") + id, {}, minutes, shuffle, crossfade};
    for (const QString& refId : refIds)
        playlist.items.append(loopItem(refId));
    return playlist;
}

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

} // namespace

// The playlists and their rotation, on an engine with fake displays and players, a fake play path,
// scripted random draws and a timer the test fires.
class tst_PlaylistLibrary : public QObject
{
    Q_OBJECT

    std::unique_ptr<EngineFixture> m_fixture;
    std::unique_ptr<WallpaperEngine> m_engine;
    std::unique_ptr<FakePlaylistPlayer> m_player;
    FakeRotationTimers m_timers;
    // Results for the coming random draws, taken from the front. Once the list is used up, each
    // further draw gives 0.
    QList<qint64> m_draws;
    // Counts each draw, including those answered with 0 after the script has run out.
    int m_drawCalls = 0;
    // Prefetch seams.
    QHash<QString, Loop> m_catalog;
    // Read at the moment the library asks, so a test may change it after the library has been
    // built.
    bool m_catalogListed = true;
    // Ids of loops that need no download; any other id is reported as needing one.
    QSet<QString> m_fitting;
    // One line for each download started, as id, filename, version, direct address and variant,
    // with a dash for either of the last two when it is absent.
    QStringList m_downloads;
    // Ids whose download stays suspended until m_downloadGate emits released().
    QSet<QString> m_heldDownloads;
    // Used only for its released() signal. Being a separate object from m_player, it lets a test
    // release held downloads without releasing held plays.
    std::unique_ptr<FakePlaylistPlayer> m_downloadGate;

    // The lambdas capture this and look at the members when called, not when built. That lets a
    // test change the catalog, the script or the held ids while a library is running.
    PlaylistLibrary::Dependencies dependencies()
    {
        PlaylistLibrary::Dependencies deps;
        deps.defaults = m_fixture->defaults.get();
        deps.player = [this]() -> PlaylistItemPlayer* { return m_player.get(); };
        deps.makeTimer = m_timers.factory();
        deps.draw = [this](qint64 count) {
            ++m_drawCalls;
            const qint64 drawn = m_draws.isEmpty() ? 0 : m_draws.takeFirst();
            // A scripted value must be a valid index for the playlist at hand; this catches a
            // script that does not match its item count.
            Q_ASSERT(drawn < count);
            return drawn;
        };
        deps.catalogHasListed = [this] { return m_catalogListed; };
        deps.loopById = [this](const QString& id) {
            return m_catalog.contains(id) ? std::optional<Loop>(m_catalog.value(id)) : std::nullopt;
        };
        // The loop's own addresses are ignored. The prefetch rows expect the variant 1080, which
        // means the library asks there without the cap to 30.
        deps.variantFor = [](const QMap<QString, QString>& videoUrls, bool capTo30) {
            return std::optional<QString>(capTo30 ? QStringLiteral("1080-30") : QStringLiteral("1080"));
        };
        deps.needsDownload = [this](const QString& id, const std::optional<QString>&) { return !m_fitting.contains(id); };
        // The parameters are taken by value so that they live in the coroutine's frame. A held
        // download resumes after its caller has moved on, and loopId is read again then.
        deps.download = [this](QString loopId, QString filename, qint64 version, std::optional<QUrl> directURL,
                               std::optional<QString> variant) -> QCoro::Task<> {
            // Recorded before any wait, so a held download shows up as soon as it starts. The
            // two-string arg() fills %1 and %2 in one pass, the version takes %3, and the last
            // pair fills %4 and %5, as in "paid paid.mp4 3 - 1080".
            m_downloads.append(QStringLiteral("%1 %2 %3 %4 %5")
                                   .arg(loopId, filename)
                                   .arg(version)
                                   .arg(directURL ? directURL->toString() : QStringLiteral("-"), variant.value_or(QStringLiteral("-"))));
            if (m_heldDownloads.contains(loopId))
                co_await qCoro(m_downloadGate.get(), &FakePlaylistPlayer::released);
            // The exception leaves through the task, so the library meets it when it awaits the
            // download.
            if (loopId.startsWith(QLatin1String("broken")))
                throw std::runtime_error("download failed");
        };
        return deps;
    }

    // Each library gets its own dependencies, but they all lead to the same settings, player and
    // timers. Two libraries in one test therefore see each other's stored data, which is how a
    // restart is imitated.
    std::unique_ptr<PlaylistLibrary> makeLibrary(bool observe = true)
    {
        auto library = std::make_unique<PlaylistLibrary>(dependencies());
        if (observe)
            library->observe(*m_engine);
        return library;
    }

    static QUrl clip() { return QUrl::fromLocalFile(TestMedia::solidColor(QStringLiteral("green"), 160, 90)); }

    // Puts raw bytes under the library's key, past its encoder, so a test can store a form the
    // library would not write itself.
    void setStored(const QByteArray& bytes) { m_fixture->defaults->setValue(key(PlaylistLibrary::playlistsKey), bytes); }
    QByteArray stored() const { return m_fixture->defaults->value(key(PlaylistLibrary::playlistsKey)).toByteArray(); }

private slots:
    // Runs before each test and each data row. The fixture comes first because the engine is built
    // from its dependencies, and the player needs the engine to put its file on. The timers are
    // replaced as well, so the recorded periods start out empty.
    void init()
    {
        m_fixture = std::make_unique<EngineFixture>();
        m_fixture->screens->setScreens(EngineFixture::twoDisplays(left, right), left);
        m_engine = std::make_unique<WallpaperEngine>(m_fixture->dependencies());
        m_player = std::make_unique<FakePlaylistPlayer>();
        m_player->engine = m_engine.get();
        m_player->file = clip();
        m_downloadGate = std::make_unique<FakePlaylistPlayer>();
        m_timers = {};
        m_draws.clear();
        m_drawCalls = 0;
        m_catalog.clear();
        m_catalogListed = true;
        m_fitting.clear();
        m_downloads.clear();
        m_heldDownloads.clear();
    }

    // A test's library is a local variable and has already gone by now, also after a failed check,
    // which returns early. The engine goes before the fixture whose parts it was built with.
    void cleanup()
    {
        m_engine.reset();
        m_player.reset();
        m_downloadGate.reset();
        m_fixture.reset();
    }

    // Stored form.

    void storedListRoundTripsAndDropsUnknownKeys()
    {
        // Unknown keys stand both in a playlist and in an item, and the frequencies lie below the
        // one-minute limit on purpose.
        setStored(R"([{"id":"a","name":"A","frequencyMinutes":0,"shuffle":false,"crossfade":true,"extra":1,)"
                  R"("items":[{"kind":"loop","refId":"x","title":"X","note":"n"}]},)"
                  R"({"id":"b","name":"B","frequencyMinutes":-3,"shuffle":true,"crossfade":false,"items":[]}])");
        auto library = makeLibrary();
        QCOMPARE(library->playlists().size(), 2);
        QCOMPARE(library->playlists().at(0).frequencyMinutes, 0);
        QCOMPARE(library->playlists().at(1).frequencyMinutes, -3);
        // Only b is edited, but the whole list is written again, so the unknown keys disappear
        // from a as well.
        library->addItem(loopItem(QStringLiteral("y")), QStringLiteral("b"));
        QVERIFY(!stored().contains("extra") && !stored().contains("note"));
        // Unknown keys do not make a list unreadable, so no copy was put aside.
        QVERIFY(!m_fixture->defaults->contains(key(PlaylistLibrary::unreadablePlaylistsKey)));
        auto reread = makeLibrary();
        QCOMPARE(reread->playlists(), library->playlists());
        // The 0 survives loading, saving and loading again; the limit applies to the timer and
        // never reaches the stored value.
        QCOMPARE(reread->playlists().at(0).frequencyMinutes, 0);
    }

    void unreadableListIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("no title") << QByteArray(R"([{"id":"a","name":"A","frequencyMinutes":5,"shuffle":false,"crossfade":false,"items":[{"kind":"loop","refId":"x"}]}])");
        QTest::newRow("kind Loop") << QByteArray(R"([{"id":"a","name":"A","frequencyMinutes":5,"shuffle":false,"crossfade":false,"items":[{"kind":"Loop","refId":"x","title":"X"}]}])");
        QTest::newRow("frequency as text") << QByteArray(R"([{"id":"a","name":"A","frequencyMinutes":"5","shuffle":false,"crossfade":false,"items":[]}])");
        QTest::newRow("not JSON") << QByteArray("playlists!");
    }
    void unreadableListIsKeptAside()
    {
        QFETCH(QByteArray, bytes);
        setStored(bytes);
        // This has to be set up before the library is built, since the warning comes while it
        // loads. The test also fails if the warning does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("\\[PlaylistLibrary\\] stored playlists unreadable")));
        auto library = makeLibrary();
        QVERIFY(library->playlists().isEmpty());
        QCOMPARE(stored(), bytes); // nothing written before a change

        // The first change is the moment of danger, because saving replaces the stored bytes. The
        // unreadable ones must be under the second key by then.
        library->upsert(playlistOf(QStringLiteral("new"), {}));
        QCOMPARE(m_fixture->defaults->value(key(PlaylistLibrary::unreadablePlaylistsKey)).toByteArray(), bytes);
        QCOMPARE(Playlist::decodeAll(stored())->size(), 1);
        // A further save must leave the copy alone. Copying whatever is stored at each save would
        // replace it with the readable list just written.
        library->upsert(playlistOf(QStringLiteral("newer"), {}));
        QCOMPARE(m_fixture->defaults->value(key(PlaylistLibrary::unreadablePlaylistsKey)).toByteArray(), bytes);
        QCOMPARE(Playlist::decodeAll(stored())->size(), 2);

        // A list found unreadable later goes beside the first copy, never over it.
        library.reset();
        // The added text keeps every row unreadable and makes these bytes differ from the first
        // copy, so the checks below can tell the two apart.
        const QByteArray later = bytes + " (later)";
        setStored(later);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("unreadable .* goes to tavro.playlists.v1.unreadable.2 ")));
        library = makeLibrary();
        library->upsert(playlistOf(QStringLiteral("again"), {}));
        QCOMPARE(m_fixture->defaults->value(key(PlaylistLibrary::unreadablePlaylistsKey)).toByteArray(), bytes);
        // The first free name after the plain key ends in .2, and the first copy is still under
        // the plain key.
        QCOMPARE(m_fixture->defaults->value(key(PlaylistLibrary::unreadablePlaylistsKey) + QStringLiteral(".2")).toByteArray(), later);
    }

    void editingTheList()
    {
        auto library = makeLibrary();
        QSignalSpy changes(library.get(), &PlaylistLibrary::playlistsChanged);
        library->upsert(playlistOf(QStringLiteral("a"), {QStringLiteral("x")}));
        library->upsert(playlistOf(QStringLiteral("b"), {}));
        // This has the id of the first playlist, so upsert replaces that one and keeps its place
        // instead of adding a third.
        Playlist renamed = playlistOf(QStringLiteral("a"), {QStringLiteral("x"), QStringLiteral("z")});
        renamed.name = QStringLiteral("Renamed");
        library->upsert(renamed); // in place
        QCOMPARE(library->playlists().at(0).name, QStringLiteral("Renamed"));
        QCOMPARE(library->playlists().at(1).id, QStringLiteral("b"));

        PlaylistItem sameUnderAnotherTitle = loopItem(QStringLiteral("x"));
        sameUnderAnotherTitle.title = QStringLiteral("Other");
        const int before = changes.count();
        // The item equals one already there, so the list stays at two and the old title X stays,
        // but the change signal is still sent.
        library->addItem(sameUnderAnotherTitle, QStringLiteral("a"));
        QCOMPARE(library->playlist(QStringLiteral("a"))->items.size(), 2);
        QCOMPARE(library->playlist(QStringLiteral("a"))->items.at(0).title, QStringLiteral("X"));
        QCOMPARE(changes.count(), before + 1); // saved all the same
        // Adding to or removing from a playlist that does not exist changes nothing and sends no
        // signal.
        library->addItem(loopItem(QStringLiteral("x")), QStringLiteral("nobody"));
        library->removeItem(loopItem(QStringLiteral("x")), QStringLiteral("nobody"));
        QCOMPARE(changes.count(), before + 1);

        // Removal goes by kind and refId, so the item titled X is found although the one passed in
        // is titled Other.
        library->removeItem(sameUnderAnotherTitle, QStringLiteral("a"));
        QCOMPARE(library->playlist(QStringLiteral("a"))->items, QList<PlaylistItem>{loopItem(QStringLiteral("z"))});
        library->deletePlaylist(QStringLiteral("a"));
        QCOMPARE(library->playlists().size(), 1);
        QCOMPARE(Playlist::decodeAll(stored())->at(0).id, QStringLiteral("b"));
    }

    // Rotation.

    void inOrderRotation_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("failing");
        // Timer fires after the activation. The activation plays an item itself, so three ticks
        // make four plays.
        QTest::addColumn<int>("ticks");
        QTest::addColumn<QStringList>("attempts");
        QTest::addColumn<QStringList>("played");
        QTest::newRow("0, 1, 2, 0") << QStringList{"a", "b", "c"} << QStringList{} << 3 << QStringList{"a", "b", "c", "a"}
                                    << QStringList{"a", "b", "c", "a"};
        // The activation plays a. The first tick tries b, which fails, and goes straight on to c;
        // the second wraps round to a. That makes four attempts but three plays.
        QTest::newRow("a failing item is passed over in its tick")
            << QStringList{"a", "b", "c"} << QStringList{"b"} << 2 << QStringList{"a", "b", "c", "a"} << QStringList{"a", "c", "a"};
        // With a single item the next one is the same item, and it is played again instead of the
        // tick being skipped.
        QTest::newRow("one item plays again at every tick") << QStringList{"a"} << QStringList{} << 2 << QStringList{"a", "a", "a"}
                                                            << QStringList{"a", "a", "a"};
    }
    void inOrderRotation()
    {
        QFETCH(QStringList, items);
        QFETCH(QStringList, failing);
        QFETCH(int, ticks);
        QFETCH(QStringList, attempts);
        QFETCH(QStringList, played);
        m_player->failing = QSet<QString>(failing.cbegin(), failing.cend());
        auto library = makeLibrary();
        library->upsert(playlistOf(QStringLiteral("p"), items, false, 5, true));
        library->activate(QStringLiteral("p"), true);
        // Activating counts as explicit playback and clears a freeze once, before any tick has
        // fired.
        QCOMPARE(m_player->freezeClears, 1);
        QCOMPARE(m_fixture->defaults->stringValue(key(PlaylistLibrary::activePlaylistIdKey)), QStringLiteral("p"));
        for (int tick = 0; tick < ticks; ++tick) {
            // Fire only after the previous advance has finished. An advance asked for during
            // another one is dropped, and the wait for one more play would then time out.
            QTRY_VERIFY(!library->isAdvancing());
            const int before = m_player->played.size();
            m_timers.fire();
            // A tick ends with one play however many failing items it had to pass over.
            QTRY_COMPARE(m_player->played.size(), before + 1);
        }
        QTRY_VERIFY(!library->isAdvancing());
        QCOMPARE(m_player->attempts, attempts);
        QCOMPARE(m_player->played, played);
        QCOMPARE(m_player->crossfades, QList<bool>(played.size(), true));
        QCOMPARE(library->currentItemId(), std::optional(QStringLiteral("loop:") + played.last()));
        QCOMPARE(library->currentItem(), std::optional(loopItem(played.last())));
        // Five minutes are 300'000 ms. There is one entry only, because ordinary ticks leave the
        // timer running and do not start it again.
        QCOMPARE(m_timers.periods, QList<qint64>{300'000});
    }

    void everyItemFailingStopsTheRotation()
    {
        m_player->failing = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        auto library = makeLibrary();
        library->upsert(playlistOf(QStringLiteral("p"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
        library->activate(QStringLiteral("p"), true);
        QTRY_VERIFY(!library->isAdvancing());
        // Each item is tried once, then the rotation gives up. Without that bound a playlist of
        // missing files would be tried round and round.
        QCOMPARE(m_player->attempts, (QStringList{"a", "b", "c"}));
        QVERIFY(!library->activePlaylistId());
        QVERIFY(!library->currentItemId());
        // The stored id goes too, or the next start() would resume a playlist that cannot play.
        QVERIFY(!m_fixture->defaults->contains(key(PlaylistLibrary::activePlaylistIdKey)));
        QVERIFY(!m_timers.running);
    }

    // At launch the catalog may not have listed its loops yet when the stored playlist resumes:
    // its loops are not missing then, and the rotation goes on once the listing arrives.
    void resumeWaitsForTheCatalogsFirstListing()
    {
        m_catalogListed = false;
        m_player->failing = {QStringLiteral("a"), QStringLiteral("b")};
        {
            // This library exists only to write the list and is gone before the next one loads it.
            // The active id is then stored by hand, as an earlier session would have left it.
            auto earlier = makeLibrary();
            earlier->upsert(playlistOf(QStringLiteral("p"), {QStringLiteral("a"), QStringLiteral("b")}));
        }
        m_fixture->defaults->setValue(key(PlaylistLibrary::activePlaylistIdKey), QStringLiteral("p"));
        auto library = makeLibrary();
        library->start();
        QTRY_VERIFY(!library->isAdvancing());
        // Both items were tried and failed, just as in everyItemFailingStopsTheRotation(), but
        // here the playlist stays active and its id stays stored, because the catalog had not
        // listed yet.
        QCOMPARE(m_player->attempts, (QStringList{"a", "b"}));
        QVERIFY(library->isWaitingForCatalog());
        QCOMPARE(library->activePlaylistId(), std::optional(QStringLiteral("p")));
        QCOMPARE(m_fixture->defaults->stringValue(key(PlaylistLibrary::activePlaylistIdKey)), QStringLiteral("p"));

        // The loops become playable before the library is told of the listing, since
        // catalogListed() sets off the new attempt.
        m_player->failing.clear();
        m_catalogListed = true;
        library->catalogListed();
        QTRY_COMPARE(m_player->played, QStringList{"a"});
        QVERIFY(!library->isWaitingForCatalog());
        QCOMPARE(library->currentItemId(), std::optional(loopItem(QStringLiteral("a")).id()));

        // Once listed, loops it does not hold are missing: the rotation ends as before.
        QTRY_VERIFY(!m_engine->renderingDisplays().isEmpty());
        m_player->failing = {QStringLiteral("a"), QStringLiteral("b")};
        // A display had to be rendering before this tick, or it would be deferred and not try
        // anything. Both items now fail with the catalog listed, which ends the rotation.
        m_timers.fire();
        QTRY_VERIFY(!library->activePlaylistId());
        QVERIFY(!library->isWaitingForCatalog());
    }

    void shuffleDraws_data()
    {
        QTest::addColumn<QList<qint64>>("draws");
        QTest::addColumn<QStringList>("played");
        // The total over the activation and one tick: 1 + 3 in the first row, 1 + 9 in the second.
        QTest::addColumn<int>("drawCalls");
        // First activation: the first draw stands; then draws that hit the item just played are redrawn.
        QTest::newRow("first draw free, then the other item") << QList<qint64>{1, 1, 1, 0} << QStringList{"b", "a"} << 4;
        // The activation takes the first 1 and plays b. The tick draws 1 nine more times, and the
        // ninth is accepted although it repeats b, so the final 0 is left unread. The limit keeps
        // the redrawing from going on without end when the draws keep hitting the same item.
        QTest::newRow("nine repeats stand") << QList<qint64>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0} << QStringList{"b", "b"} << 10;
    }
    void shuffleDraws()
    {
        QFETCH(QList<qint64>, draws);
        QFETCH(QStringList, played);
        QFETCH(int, drawCalls);
        m_draws = draws;
        auto library = makeLibrary();
        library->upsert(playlistOf(QStringLiteral("p"), {QStringLiteral("a"), QStringLiteral("b")}, true));
        library->activate(QStringLiteral("p"), true);
        QTRY_COMPARE(m_player->played.size(), 1);
        // Nothing has been played before the first draw, so there is no repeat to avoid and one
        // draw is enough.
        QCOMPARE(m_drawCalls, 1);
        QTRY_VERIFY(!library->isAdvancing());
        m_timers.fire();
        QTRY_COMPARE(m_player->played.size(), 2);
        QCOMPARE(m_player->played, played);
        QCOMPARE(m_drawCalls, drawCalls);
    }

    void pausedDisplaysDeferTheTickUntilOneRenders()
    {
        auto library = makeLibrary();
        library->upsert(playlistOf(QStringLiteral("p"), {QStringLiteral("a"), QStringLiteral("b")}));
        library->activate(QStringLiteral("p"), true);
        QTRY_COMPARE(m_player->played, QStringList{"a"});
        QTRY_VERIFY(!m_engine->renderingDisplays().isEmpty());

        // Sets the pause reason directly on the engine, as if the screen had been locked.
        WallpaperEngineTestAccess::insertSystemPauseReason(*m_engine, Reason::screenLocked);
        QVERIFY(m_engine->renderingDisplays().isEmpty());
        m_timers.fire();
        QTRY_VERIFY(library->hasMissedTick());
        // A second tick during the pause neither plays nor piles up: the missed tick is a flag and
        // not a count.
        m_timers.fire();
        // Lets queued work run first; otherwise the check that nothing was played could pass
        // merely because it came too early.
        QCoreApplication::processEvents();
        QCOMPARE(m_player->attempts, QStringList{"a"});

        WallpaperEngineTestAccess::removeSystemPauseReason(*m_engine, Reason::screenLocked);
        // The made-up tick waits until the engine's reconcile has returned: nothing plays from
        // inside it, while a play or unfreeze may be half done.
        QCOMPARE(m_player->attempts, QStringList{"a"});
        // Two ticks were deferred, yet the rotation moves on by one item, from a to b.
        QTRY_COMPARE(m_player->played, (QStringList{"a", "b"}));
        QVERIFY(!library->hasMissedTick());
        QCOMPARE(m_timers.periods.size(), 2); // restarted at the made-up tick
    }

    void userActivationPlaysWhileDisplaysArePaused()
    {
        auto library = makeLibrary();
        // Puts a wallpaper on the displays before the pause, so the engine has players that the
        // screen lock holds still.
        m_engine->playOnAllTransient(clip(), std::nullopt, false);
        WallpaperEngineTestAccess::insertSystemPauseReason(*m_engine, Reason::screenLocked);
        library->upsert(playlistOf(QStringLiteral("p"), {QStringLiteral("a")}));
        library->activate(QStringLiteral("p"), true);
        // An activation by the user plays although no display renders, unlike a timer tick, which
        // would be deferred.
        QTRY_COMPARE(m_player->played, QStringList{"a"});

        // Resuming at sign-in is not forced: it waits for a display to render.
        auto resumed = makeLibrary();
        // Emptied so that the checks below see only what the resumed library plays.
        m_player->played.clear();
        // start() takes up the id that the first library stored when it was activated.
        resumed->start();
        QCOMPARE(resumed->activePlaylistId(), std::optional(QStringLiteral("p")));
        // The resumed playlist is active at once, but its first play becomes a missed tick, made
        // up when the lock is lifted.
        QTRY_VERIFY(resumed->hasMissedTick());
        QVERIFY(m_player->played.isEmpty());
        WallpaperEngineTestAccess::removeSystemPauseReason(*m_engine, Reason::screenLocked);
        QTRY_COMPARE(m_player->played, QStringList{"a"});
    }

    void everyDisplayFrozenDropsTheTick()
    {
        auto library = makeLibrary();
        library->upsert(playlistOf(QStringLiteral("p"), {QStringLiteral("a"), QStringLiteral("b")}));
        library->activate(QStringLiteral("p"), true);
        QTRY_COMPARE(m_player->played, QStringList{"a"});
        QTRY_VERIFY(!library->isAdvancing());
        m_engine->freezeAll(FreezeSource::manual);
        // Freezing takes a while, so the wait is longer than usual. Both conditions matter: a tick
        // fired while players are still there would not meet the fully frozen state this test is
        // about.
        QTRY_VERIFY_WITH_TIMEOUT(!m_engine->hasPlayers() && m_engine->frozenDisplays().size() == 2, 20000);

        m_timers.fire();
        QCoreApplication::processEvents();
        QCOMPARE(m_player->attempts, QStringList{"a"});
        // A frozen wallpaper was asked for, so the tick is dropped and not deferred. A missed tick
        // would change the wallpaper as soon as the freeze ended.
        QVERIFY(!library->hasMissedTick());

        // Nothing frozen and nothing playing: the tick goes on.
        m_engine->clearFreezeForExplicitPlayback();
        // With the freeze cleared and the players stopped, the displays are neither frozen nor
        // paused. The absence of players alone must not hold back a tick.
        m_engine->stop();
        QVERIFY(!m_engine->hasPlayers() && m_engine->frozenDisplays().isEmpty());
        m_timers.fire();
        // The next item is b, which shows that the dropped tick did not move the rotation on.
        QTRY_COMPARE(m_player->played, (QStringList{"a", "b"}));
    }

    void activationDuringAnotherPlaylistsDownload()
    {
        auto library = makeLibrary();
        library->upsert(playlistOf(QStringLiteral("A"), {QStringLiteral("a1"), QStringLiteral("a2")}));
        library->upsert(playlistOf(QStringLiteral("B"), {QStringLiteral("b1"), QStringLiteral("b2")}));
        library->activate(QStringLiteral("A"), true);
        QTRY_VERIFY(!library->isAdvancing());
        m_player->held = {QStringLiteral("a2")};
        m_timers.fire();
        // The fake notes an attempt before it waits, so a2 in this list means that its play is now
        // under way and held.
        QTRY_COMPARE(m_player->attempts, (QStringList{"a1", "a2"}));

        library->activate(QStringLiteral("B"), true); // its own advance is dropped
        QCOMPARE(m_player->attempts, (QStringList{"a1", "a2"}));
        // Once released, a2 asks stillValid, hears that its playlist is no longer the active one
        // and gives up without playing. The library then goes on with B from its start, which
        // makes up for the advance that was dropped.
        m_player->release();
        QTRY_COMPARE(m_player->played, (QStringList{"a1", "b1"}));
        QTRY_VERIFY(!library->isAdvancing());
        QCOMPARE(m_player->attempts, (QStringList{"a1", "a2", "b1"}));
        QCOMPARE(library->currentItemId(), std::optional(QStringLiteral("loop:b1")));
        // Confirms that the position now belongs to B: the tick after b1 leads to b2.
        m_timers.fire();
        QTRY_COMPARE(m_player->played.last(), QStringLiteral("b2"));
    }

    void stopDuringADownload()
    {
        auto library = makeLibrary();
        library->upsert(playlistOf(QStringLiteral("A"), {QStringLiteral("a1")}));
        m_player->held = {QStringLiteral("a1")};
        library->activate(QStringLiteral("A"), true);
        // The stop comes while a1 is suspended. The player cannot be interrupted, so the library
        // relies on stillValid being false when the download is done.
        library->stop(QStringLiteral("stopped on its card"));
        m_player->release();
        QTRY_VERIFY(!library->isAdvancing());
        QCoreApplication::processEvents();
        // The refused play must not count as a failing item, which would make the library try
        // another one after the stop.
        QCOMPARE(m_player->attempts, QStringList{"a1"});
        QVERIFY(m_player->played.isEmpty());
        QVERIFY(!library->currentItemId());
    }

    void periods_data()
    {
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<qint64>("period");
        QTest::newRow("0") << qint64(0) << qint64(60'000);
        QTest::newRow("60") << qint64(60) << qint64(3'600'000);
        QTest::newRow("huge") << std::numeric_limits<qint64>::max() << qint64(2'147'483'647);
    }
    void periods()
    {
        QFETCH(qint64, minutes);
        QFETCH(qint64, period);
        auto library = makeLibrary();
        library->upsert(playlistOf(QStringLiteral("p"), {QStringLiteral("a")}, false, minutes));
        library->activate(QStringLiteral("p"), true);
        // The timer is started within activate() itself, so no wait is needed here. The period is
        // the limited value, while the playlist keeps the minutes it was given, as the next check
        // shows.
        QCOMPARE(m_timers.periods, QList<qint64>{period});
        QCOMPARE(library->playlist(QStringLiteral("p"))->frequencyMinutes, minutes);

        // A new period for the active playlist restarts the timer; nothing plays.
        QTRY_VERIFY(!library->isAdvancing());
        library->upsert(playlistOf(QStringLiteral("p"), {QStringLiteral("a")}, false, 10));
        // Ten minutes are 600'000 ms. The new period is added behind the old one, and the number
        // of attempts stays at one.
        QCOMPARE(m_timers.periods, (QList<qint64>{period, 600'000}));
        QCOMPARE(m_player->attempts.size(), 1);
    }

    void startForgetsWhatCannotPlay_data()
    {
        QTest::addColumn<QString>("storedId");
        QTest::newRow("a deleted playlist") << QStringLiteral("gone");
        QTest::newRow("an empty playlist") << QStringLiteral("empty");
    }
    void startForgetsWhatCannotPlay()
    {
        QFETCH(QString, storedId);
        auto library = makeLibrary();
        // The only playlist in the library is the empty one, so the stored id gone names nothing
        // and the id empty names a playlist without items.
        library->upsert(playlistOf(QStringLiteral("empty"), {}));
        library->activate(QStringLiteral("empty"), true);
        QVERIFY(!library->activePlaylistId()); // an empty playlist cannot be activated
        // Written straight to the settings, because activate() refuses an empty playlist and would
        // not store its id.
        m_fixture->defaults->setValue(key(PlaylistLibrary::activePlaylistIdKey), storedId);
        library->start();
        QVERIFY(!library->activePlaylistId());
        // Forgetting the id keeps the next start from meeting the same dead end.
        QVERIFY(!m_fixture->defaults->contains(key(PlaylistLibrary::activePlaylistIdKey)));
        QVERIFY(m_player->attempts.isEmpty());
        QVERIFY(!m_timers.running);
    }

    // Whatever ends a rotation, or forgets a stored one, says so in one line with its reason;
    // a stop while nothing rotates and nothing is stored says nothing.
    void everyStopLogsOneLineWithItsReason_data()
    {
        // Chooses the branch in the test that ends the rotation. A null line stands for a stop
        // that must not log anything.
        QTest::addColumn<QString>("stopper");
        QTest::addColumn<QString>("line");
        QTest::newRow("its card") << "card" << "[PlaylistLibrary] rotation stopped: stopped on its card (playlist p)";
        QTest::newRow("deleted") << "delete" << "[PlaylistLibrary] rotation stopped: the playlist was deleted (playlist p)";
        QTest::newRow("nothing plays") << "failing" << "[PlaylistLibrary] rotation stopped: none of its 2 items could be played (playlist p)";
        // No playlist with that id is held, so the line takes the id from the settings.
        QTest::newRow("stored id names nothing")
            << "stale" << "[PlaylistLibrary] rotation stopped: the stored playlist gone is gone or has no items (playlist gone)";
        QTest::newRow("stored, not yet resumed") << "stored" << "[PlaylistLibrary] rotation stopped: signed out (playlist p)";
        QTest::newRow("nothing rotates") << "idle" << QString();
    }
    void everyStopLogsOneLineWithItsReason()
    {
        QFETCH(QString, stopper);
        QFETCH(QString, line);
        auto library = makeLibrary();
        library->upsert(playlistOf(QStringLiteral("p"), {QStringLiteral("a"), QStringLiteral("b")}));
        // Capturing starts after the playlist is saved and before anything rotates, so any stop
        // line found belongs to the chosen case.
        LogCapture log;
        if (stopper == "card" || stopper == "delete") {
            library->activate(QStringLiteral("p"), true);
            QTRY_VERIFY(!library->isAdvancing());
            if (stopper == "card")
                library->stop(QStringLiteral("stopped on its card"));
            else
                library->deletePlaylist(QStringLiteral("p"));
        } else if (stopper == "failing") {
            m_player->failing = {QStringLiteral("a"), QStringLiteral("b")};
            library->activate(QStringLiteral("p"), true);
            QTRY_VERIFY(!library->activePlaylistId());
        } else if (stopper == "stale") {
            m_fixture->defaults->setValue(key(PlaylistLibrary::activePlaylistIdKey), QStringLiteral("gone"));
            library->start();
        } else if (stopper == "stored") {
            // Only the id is stored and start() is not called. Stopping must still forget it, or a
            // later start() would resume the playlist.
            m_fixture->defaults->setValue(key(PlaylistLibrary::activePlaylistIdKey), QStringLiteral("p"));
            library->stop(QStringLiteral("signed out"));
        } else {
            library->stop(QStringLiteral("loop a chosen for every display"));
        }
        QVERIFY(!library->activePlaylistId());
        QVERIFY(!m_fixture->defaults->contains(key(PlaylistLibrary::activePlaylistIdKey)));
        const QString stopLine = QStringLiteral("[PlaylistLibrary] rotation stopped");
        // Counts the common beginning of the line, so a second stop line with another reason would
        // be noticed as well.
        QCOMPARE(log.count(stopLine), line.isEmpty() ? 0 : 1);
        if (!line.isEmpty())
            QVERIFY2(log.contains(line), qPrintable(log.lines().join('\n')));
        // Neither a rotation nor a stored id is left, so the same call that logged before has to
        // stay silent now.
        library->stop(QStringLiteral("again")); // already stopped: nothing more to say
        QCOMPARE(log.count(stopLine), line.isEmpty() ? 0 : 1);
    }

    void deletingTheActivePlaylistStops()
    {
        auto library = makeLibrary();
        library->upsert(playlistOf(QStringLiteral("p"), {QStringLiteral("a")}));
        library->activate(QStringLiteral("p"), true);
        QTRY_VERIFY(!library->isAdvancing());
        library->deletePlaylist(QStringLiteral("p"));
        QVERIFY(!library->activePlaylistId());
        // Checked at once, without waiting: deletePlaylist() has stopped the timer by the time it
        // returns.
        QVERIFY(!m_timers.running);
        QVERIFY(m_engine->hasPlayers()); // the wallpaper stays
    }

    // Prefetch.

    void prefetch_data()
    {
        QTest::addColumn<QList<PlaylistItem>>("items");
        // What prefetching() shows at each change signal, as name and done/total, with none once
        // it is over.
        QTest::addColumn<QStringList>("progress");
        QTest::addColumn<QStringList>("downloads");
        const PlaylistItem video{PlaylistItemKind::userVideo, QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"), QStringLiteral("V")};
        const PlaylistItem edit{PlaylistItemKind::edit, QStringLiteral("e1"), QStringLiteral("E")};
        // Of four items only paid is counted: cached already fits, gone is not in the catalog and
        // the video is not a loop. Hence a total of 1.
        QTest::newRow("cached, gone and one to fetch")
            << QList<PlaylistItem>{loopItem("cached"), loopItem("gone"), loopItem("paid"), video}
            << QStringList{"Mix 0/1", "Mix 1/1", "none"} << QStringList{"paid paid.mp4 3 - 1080"};
        // The free loop is fetched from its permanent address with no variant; the other has a
        // variant and no address. The broken download throws but still counts as done, so the
        // progress reaches 2/2 and ends.
        QTest::newRow("a free loop from its permanent address, a failure counted")
            << QList<PlaylistItem>{loopItem("free"), loopItem("broken")}
            << QStringList{"Mix 0/2", "Mix 1/2", "Mix 2/2", "none"}
            << QStringList{"free free.mp4 3 http://127.0.0.1:9/free.mp4 -", "broken broken.mp4 3 - 1080"};
        // With nothing to fetch no progress is published at all, not even 0/0.
        QTest::newRow("only videos and versions") << QList<PlaylistItem>{video, edit} << QStringList{} << QStringList{};
    }
    void prefetch()
    {
        QFETCH(QList<PlaylistItem>, items);
        QFETCH(QStringList, progress);
        QFETCH(QStringList, downloads);
        // The loop gone is left out of the catalog on purpose, for the first row.
        for (const char* id : {"cached", "paid", "free", "broken"}) {
            Loop loop;
            loop.id = id;
            loop.filename = loop.id + QStringLiteral(".mp4");
            loop.version = 3;
            loop.free = loop.id == QLatin1String("free");
            // All four loops have this address, but only the one marked free may use it, which is
            // why paid is expected with a dash. It is never contacted, since the fake download
            // only records it.
            loop.permanentVideoUrl = QStringLiteral("http://127.0.0.1:9/free.mp4");
            loop.videoUrls = {{QStringLiteral("1080"), QStringLiteral("x")}};
            m_catalog.insert(loop.id, loop);
        }
        m_fitting = {QStringLiteral("cached")};
        auto library = makeLibrary();
        QStringList seen;
        // Connected before upsert(), which publishes the first step, 0 of the total.
        connect(library.get(), &PlaylistLibrary::prefetchingChanged, this, [&] {
            const auto p = library->prefetching();
            // section(' ', 1) drops the first word of the name, so The Mix appears as Mix in the
            // expected rows.
            seen.append(p ? QStringLiteral("%1 %2/%3").arg(p->name.section(' ', 1)).arg(p->done).arg(p->total) : QStringLiteral("none"));
        });
        Playlist mix{QStringLiteral("m"), QStringLiteral("The Mix"), items, 5, false, false};
        library->upsert(mix);
        QTRY_COMPARE(seen, progress);
        QCOMPARE(m_downloads, downloads);
        QVERIFY(!library->prefetching());
    }

    void overlappingPrefetchesPublishTheLatest()
    {
        for (const char* id : {"one", "two", "three"}) {
            Loop loop;
            loop.id = id;
            loop.filename = id;
            m_catalog.insert(loop.id, loop);
        }
        // The first download of each playlist is held, so both prefetches are under way together;
        // two is not held and follows once one is done.
        m_heldDownloads = {QStringLiteral("one"), QStringLiteral("three")};
        auto library = makeLibrary();
        QStringList seen;
        connect(library.get(), &PlaylistLibrary::prefetchingChanged, this, [&] {
            const auto p = library->prefetching();
            seen.append(p ? QStringLiteral("%1 %2/%3").arg(p->name).arg(p->done).arg(p->total) : QStringLiteral("none"));
        });
        library->upsert(Playlist{QStringLiteral("a"), QStringLiteral("A"), {loopItem("one"), loopItem("two")}, 5, false, false});
        library->upsert(Playlist{QStringLiteral("b"), QStringLiteral("B"), {loopItem("three")}, 5, false, false});
        // Each upsert publishes its start before it returns, and the later playlist takes over the
        // display.
        QCOMPARE(seen, (QStringList{"A 0/2", "B 0/1"}));
        m_downloadGate->release(); // both held downloads finish
        // Only B reports from here on. A finishes one and goes on to two, but its progress no
        // longer counts because a newer prefetch has replaced it.
        QTRY_COMPARE(seen, (QStringList{"A 0/2", "B 0/1", "B 1/1", "none"}));
        // The replaced prefetch is not cancelled: one, three and then two are all downloaded.
        QTRY_COMPARE(m_downloads.size(), 3); // the older one goes on, silently
        QCoreApplication::processEvents();
        // After the last events there are still four entries, so the end of A's prefetch has
        // published neither its own progress nor a second none.
        QCOMPARE(seen.size(), 4);
        QVERIFY(!library->prefetching());
    }
};

QTEST_MAIN(tst_PlaylistLibrary)
#include "tst_PlaylistLibrary.moc"
