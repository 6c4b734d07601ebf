/*
 * Checks how playlists are written to JSON and read back, which fields count towards equality, and
 * how a rotation frequency in minutes becomes a timer period. Everything here is a plain value
 * check: nothing is played, and no state passes from one test to another. A test with a _data
 * partner runs once for each row added there and fetches the columns by the names declared there.
 * The id, the stored kind names and the rule that titles do not count are shared ground, since the
 * library's tests rely on them too.
 */
#include "playlists/Playlist.h"
#include "playlists/PlaylistRotator.h"
#include "playlists/PlaylistsEncoder.h"

#include <QJsonDocument>
#include <functional>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// The title defaults to T for tests in which it does not matter, as titles take no part in item
// equality.
PlaylistItem item(PlaylistItemKind kind, const QString& refId, const QString& title = QStringLiteral("T"))
{
    return PlaylistItem{kind, refId, title};
}

} // namespace

// The playlist values and their stored form.
class tst_Playlist : public QObject
{
    Q_OBJECT

private slots:
    void roundTripWritesEveryKey()
    {
        // The first playlist uses each item kind; the second covers the empty cases, with a null
        // name and no items. Its frequency is 2^53 + 1, the first whole number a double cannot
        // hold: a codec that went through double would give back 9007199254740992.
        const QList<Playlist> playlists{
            {QStringLiteral("P-1"), QStringLiteral("Evening"),
             {item(PlaylistItemKind::loop, QStringLiteral("ocean-calm"), QStringLiteral("Ocean")),
              item(PlaylistItemKind::userVideo, QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E")),
              item(PlaylistItemKind::edit, QStringLiteral("e1"), QStringLiteral("Mine"))},
             30, true, false},
            {QStringLiteral("P-2"), QString(), {}, 9'007'199'254'740'993, false, true},
        };
        const QByteArray bytes = Playlist::encodeAll(playlists);
        // The stored form is compact. The check for spaces works only while no value in the list
        // above contains one.
        QVERIFY(!bytes.contains('\n') && !bytes.contains(' '));
        QCOMPARE(QString::fromUtf8(bytes).count(QStringLiteral("\"title\"")), 3);
        QVERIFY(bytes.contains("\"items\":[]"));
        QVERIFY(bytes.contains("\"kind\":\"userVideo\""));
        QVERIFY(bytes.contains("\"frequencyMinutes\":9007199254740993"));
        const auto decoded = Playlist::decodeAll(bytes);
        QVERIFY(decoded);
        QCOMPARE(*decoded, playlists);
        // Item equality ignores titles, so the list comparison above would pass even with a title
        // lost. This reads one back directly.
        QCOMPARE(decoded->at(0).items.at(0).title, QStringLiteral("Ocean"));
        QCOMPARE(decoded->at(1).frequencyMinutes, 9'007'199'254'740'993);
    }

    // One encoder through a run of edits: each result is byte for byte what encodeAll makes.
    void encoderKeepsTheStoredFormThroughEdits()
    {
        QList<Playlist> playlists{
            {QStringLiteral("a"), QStringLiteral("Evening"), {item(PlaylistItemKind::loop, QStringLiteral("x"))}, 5, false, false},
            {QStringLiteral("b"), QStringLiteral("Morning \"quoted\" é"), {}, 30, true, true},
            {QStringLiteral("c"), QString(), {item(PlaylistItemKind::edit, QStringLiteral("e"))}, 5, false, false},
        };
        // Each edit works on what the earlier ones left, so the order matters. From a, b, c, the
        // removal leaves a, c; the new b makes it a, c, b; the swap gives b, c, a; and the
        // repeated id ends with two playlists called b that differ in name. An encoder that kept
        // anything by id or by position would have to notice each of these.
        const QList<std::pair<const char*, std::function<void()>>> edits{
            {"nothing", [] {}},
            {"an item added", [&] { playlists[1].items.append(item(PlaylistItemKind::loop, QStringLiteral("y"))); }},
            {"an item's title", [&] { playlists[1].items[0].title = QStringLiteral("Other"); }},
            {"a name", [&] { playlists[0].name = QStringLiteral("Night"); }},
            {"shuffle", [&] { playlists[2].shuffle = true; }},
            {"a playlist removed", [&] { playlists.removeAt(1); }},
            {"one added under a kept id", [&] { playlists.append({QStringLiteral("b"), QStringLiteral("New"), {}, 5, false, false}); }},
            {"reordered", [&] { std::swap(playlists[0], playlists[2]); }},
            {"a repeated id", [&] { playlists.append(playlists.first()); playlists.last().name = QStringLiteral("Twin"); }},
            {"none", [&] { playlists.clear(); }},
        };
        PlaylistsEncoder encoder;
        for (const auto& [name, edit] : edits) {
            edit();
            QVERIFY2(encoder.encode(playlists) == Playlist::encodeAll(playlists), name);
        }
    }

    void decoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("readable");
        const QByteArray good = R"({"id":"a","name":"A","frequencyMinutes":5,"shuffle":false,"crossfade":true,"items":[ITEM]})";
        // QByteArray::replace changes the array it is called on, so each row fills in a copy and
        // the template keeps its ITEM marker. The brackets make the single playlist a list, which
        // is the only top level accepted.
        auto with = [&](const QByteArray& itemJson) { return "[" + QByteArray(good).replace("ITEM", itemJson) + "]"; };
        QTest::newRow("unknown keys ignored") << with(R"({"kind":"loop","refId":"x","title":"X","color":"red"})") << true;
        QTest::newRow("keys in any order") << with(R"({"title":"X","refId":"x","kind":"edit"})") << true;
        QTest::newRow("no title") << with(R"({"kind":"loop","refId":"x"})") << false;
        // Kind names are matched by exact case.
        QTest::newRow("kind Loop") << with(R"({"kind":"Loop","refId":"x","title":"X"})") << false;
        QTest::newRow("kind video") << with(R"({"kind":"video","refId":"x","title":"X"})") << false;
        QTest::newRow("refId a number") << with(R"({"kind":"loop","refId":7,"title":"X"})") << false;
        QTest::newRow("frequency as text")
            << QByteArray(R"([{"id":"a","name":"A","frequencyMinutes":"5","shuffle":false,"crossfade":true,"items":[]}])") << false;
        QTest::newRow("frequency a fraction")
            << QByteArray(R"([{"id":"a","name":"A","frequencyMinutes":5.5,"shuffle":false,"crossfade":true,"items":[]}])") << false;
        QTest::newRow("shuffle as 0")
            << QByteArray(R"([{"id":"a","name":"A","frequencyMinutes":5,"shuffle":0,"crossfade":true,"items":[]}])") << false;
        QTest::newRow("no crossfade") << QByteArray(R"([{"id":"a","name":"A","frequencyMinutes":5,"shuffle":false,"items":[]}])")
                                      << false;
        QTest::newRow("items null") << QByteArray(R"([{"id":"a","name":"A","frequencyMinutes":5,"shuffle":false,"crossfade":true,"items":null}])")
                                    << false;
        // One unreadable playlist makes the whole list unreadable; the good one is not returned by
        // itself. Otherwise the next save would quietly drop the bad one.
        QTest::newRow("one bad playlist of two")
            << QByteArray(R"([{"id":"a","name":"A","frequencyMinutes":5,"shuffle":false,"crossfade":true,"items":[]},{"id":"b"}])") << false;
        QTest::newRow("an object, not an array") << QByteArray(R"({"id":"a"})") << false;
        QTest::newRow("not JSON") << QByteArray("[{\"id\":") << false;
        // An empty list is a readable value, distinct from the nullopt that stands for unreadable
        // input.
        QTest::newRow("empty list") << QByteArray("[]") << true;
    }
    void decoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, readable);
        QCOMPARE(Playlist::decodeAll(json).has_value(), readable);
    }

    void unusualFrequenciesReadBackUnchanged_data()
    {
        // Out of range frequencies are kept as they are. Limits are applied only when a period is
        // worked out, see periods().
        QTest::addColumn<qint64>("minutes");
        QTest::newRow("0") << qint64(0);
        QTest::newRow("-3") << qint64(-3);
        QTest::newRow("largest") << std::numeric_limits<qint64>::max();
        QTest::newRow("smallest") << std::numeric_limits<qint64>::min();
    }
    void unusualFrequenciesReadBackUnchanged()
    {
        QFETCH(qint64, minutes);
        // The digits go into hand-made JSON, so the decoder is tested without the encoder; the
        // last line of the test then adds the encoder's leg.
        const QByteArray json = QStringLiteral(R"([{"id":"a","name":"A","frequencyMinutes":%1,"shuffle":false,"crossfade":false,"items":[]}])")
                                    .arg(minutes)
                                    .toUtf8();
        const auto decoded = Playlist::decodeAll(json);
        QVERIFY(decoded);
        QCOMPARE(decoded->at(0).frequencyMinutes, minutes);
        QCOMPARE(Playlist::decodeAll(Playlist::encodeAll(*decoded))->at(0).frequencyMinutes, minutes);
    }

    void itemIdentity_data()
    {
        QTest::addColumn<PlaylistItem>("a");
        QTest::addColumn<PlaylistItem>("b");
        QTest::addColumn<bool>("equal");
        QTest::newRow("same loop, other title") << item(PlaylistItemKind::loop, "x", "One") << item(PlaylistItemKind::loop, "x", "Two") << true;
        QTest::newRow("same refId, other kind") << item(PlaylistItemKind::loop, "x") << item(PlaylistItemKind::edit, "x") << false;
        QTest::newRow("refId differs in case") << item(PlaylistItemKind::userVideo, "ABC") << item(PlaylistItemKind::userVideo, "abc") << false;
    }
    void itemIdentity()
    {
        QFETCH(PlaylistItem, a);
        QFETCH(PlaylistItem, b);
        QFETCH(bool, equal);
        QCOMPARE(a == b, equal);
        // Equality and id() have to agree, or code that finds an item by its id would pick a
        // different one from code that compares items.
        QCOMPARE(a.id() == b.id(), equal);
    }

    void itemIds()
    {
        // An id is the kind's stored name, a colon and the refId with its case kept. The kind
        // keeps a loop and an edit with the same refId apart.
        QCOMPARE(item(PlaylistItemKind::loop, "ocean-calm").id(), QStringLiteral("loop:ocean-calm"));
        QCOMPARE(item(PlaylistItemKind::userVideo, "0F8F").id(), QStringLiteral("userVideo:0F8F"));
        QCOMPARE(item(PlaylistItemKind::edit, "e1").id(), QStringLiteral("edit:e1"));
    }

    void playlistEquality_data()
    {
        QTest::addColumn<Playlist>("changed");
        QTest::addColumn<bool>("equal");
        // Keep this the same as the playlist built in playlistEquality(): a row carries only the
        // changed copy, and the test compares it with its own base.
        const Playlist base{"p", "P", {item(PlaylistItemKind::loop, "x", "X")}, 5, false, false};
        Playlist retitled = base;
        retitled.items[0].title = "Other";
        Playlist crossfading = base;
        crossfading.crossfade = true;
        Playlist renamed = base;
        renamed.name = "Q";
        Playlist slower = base;
        slower.frequencyMinutes = 10;
        Playlist longer = base;
        longer.items.append(item(PlaylistItemKind::edit, "e"));
        QTest::newRow("an item's title") << retitled << true;
        QTest::newRow("crossfade") << crossfading << false;
        QTest::newRow("name") << renamed << false;
        QTest::newRow("frequency") << slower << false;
        QTest::newRow("one more item") << longer << false;
    }
    void playlistEquality()
    {
        QFETCH(Playlist, changed);
        QFETCH(bool, equal);
        const Playlist base{"p", "P", {item(PlaylistItemKind::loop, "x", "X")}, 5, false, false};
        QCOMPARE(changed == base, equal);
    }

    void periods_data()
    {
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<qint64>("milliseconds");
        // Anything under one minute, zero and negatives included, is raised to one minute, so that
        // a rotation cannot fire without pause.
        QTest::newRow("0") << qint64(0) << qint64(60'000);
        QTest::newRow("-3") << qint64(-3) << qint64(60'000);
        QTest::newRow("1") << qint64(1) << qint64(60'000);
        QTest::newRow("30") << qint64(30) << qint64(1'800'000);
        QTest::newRow("60") << qint64(60) << qint64(3'600'000);
        // 35'791 minutes are 2'147'460'000 ms, which still fits a 32-bit signed integer. One
        // minute more would be 2'147'520'000 ms, so the next row expects the cap of 2'147'483'647.
        QTest::newRow("the longest whole minutes a timer takes") << qint64(35'791) << qint64(2'147'460'000);
        QTest::newRow("one more") << qint64(35'792) << qint64(2'147'483'647);
        // This many minutes times 60'000 overflows 64 bits, so the limit has to be applied before
        // multiplying.
        QTest::newRow("largest 64-bit") << std::numeric_limits<qint64>::max() << qint64(2'147'483'647);
    }
    void periods()
    {
        QFETCH(qint64, minutes);
        QFETCH(qint64, milliseconds);
        QCOMPARE(PlaylistRotator::period(minutes).count(), milliseconds);
    }

    void frequencyStops()
    {
        QCOMPARE(PlaylistRotator::frequencyStops, (std::array<qint64, 5>{1, 5, 10, 30, 60}));
    }
};

// These tests need no window system, so they run on a QCoreApplication.
QTEST_GUILESS_MAIN(tst_Playlist)
#include "tst_Playlist.moc"
