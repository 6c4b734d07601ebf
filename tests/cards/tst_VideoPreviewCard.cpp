// The imported-video card's rules over a delegate with fake players: whether the video shows on
// every display, what its primary button does at the press, the order of a removal, and the
// playlists that count as holding the video.
#include "cards/VideoPreviewCardModel.h"
#include "catalog/UserVideoLibrary.h"
#include "platform/core/AppPaths.h"
#include "support/PlayPathsRig.h"
#include "support/RecordingCardHost.h"
#include "support/RecordingPlayPaths.h"
#include "support/TestFiles.h"

#include <QSignalSpy>
#include <QtTest>

#include <clocale>

namespace {

// Milliseconds, an upper bound for the play paths to record what the displays show; the waits end
// as soon as their condition holds.
constexpr int eventDeadline = 60000;

// Builds the record from the path alone, so no file needs to exist. The id is computed from the
// file name, not the folder: two paths that both end in clip.mp4 give the same id.
UserVideo videoAt(const QString& path)
{
    UserVideo video;
    video.filename = QFileInfo(path).fileName();
    video.id = UserVideoLibrary::stableID(video.filename);
    video.fileURL = QUrl::fromLocalFile(path);
    return video;
}

QList<ScreenDescriptor> displays(int count)
{
    // mid() gives an empty list for 0 and stops at the end of the list, so a count above three
    // still yields three displays.
    return PlayPathsRig::threeDisplays().mid(0, count);
}

// The card's model on the rig's delegate, through a coordinator of its own.
struct Card
{
    // Members are destroyed in reverse order, so the model goes before the coordinator it holds a
    // pointer to.
    PlaybackCoordinator coordinator;
    VideoPreviewCardModel model;

    Card(PlayPathsRig& rig, const UserVideo& video, std::function<PlayPaths*()> paths = {})
        : coordinator(PlaybackCoordinator::Dependencies{&rig.cache(), rig.engine.screens.get(), rig.engine.defaults.get(),
                                                        paths ? paths : std::function<PlayPaths*()>([&rig] { return rig.playPaths(); })})
    {
        // The default getter and the dependencies refer to the rig, so the rig has to be declared
        // before the card and outlive it. A test can pass its own getter to put a recorder between
        // the card and the rig's play paths. Library and host are left unset; the removal test
        // sets them itself.
        model.setEngine(&rig.eng());
        model.setCoordinator(&coordinator);
        model.setPlaylists(rig.playlists.get());
        model.setVideo(video);
    }
};

} // namespace

class tst_VideoPreviewCard : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Counts must not follow the user's locale.
        std::setlocale(LC_ALL, "de_DE.UTF-8");
    }

    void allActive_data()
    {
        QTest::addColumn<int>("displayCount");
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<bool>("allActive");

        // With no display there is nothing that fails to show the video, yet the answer must be
        // false, so the card does not offer to remove a wallpaper that is nowhere.
        QTest::newRow("no display") << 0 << "playEverywhere" << false;
        QTest::newRow("every display") << 3 << "playEverywhere" << true;
        QTest::newRow("one of two") << 2 << "stopSecond" << false;
        // This row and the last one split the rule in two. Here the records name the video on each
        // display but one of them plays something else; there the displays play it but no record
        // names it. Neither half is enough alone.
        QTest::newRow("every path, one display also a catalog loop") << 3 << "loopOnSecond" << false;
        QTest::newRow("a display without UUID") << 2 << "secondWithoutUuid" << false;
        QTest::newRow("only the inherited default") << 2 << "defaultOnly" << false;
    }

    void allActive()
    {
        QFETCH(int, displayCount);
        QFETCH(QString, setUp);
        QFETCH(bool, allActive);

        QList<ScreenDescriptor> screens = displays(displayCount);
        // The identifier is cleared before the rig is built, since the rig takes its displays from
        // this list.
        if (setUp == "secondWithoutUuid")
            screens[1].uuid.clear();
        PlayPathsRig rig(QList<CatalogStub::Entry>{}, screens);
        const UserVideo video = videoAt("/videos/clip.mp4");
        Card card(rig, video);
        QSignalSpy changed(&card.model, &VideoPreviewCardModel::allActiveChanged);

        if (setUp == "defaultOnly") {
            // Shown everywhere without being recorded for any display.
            rig.engine.assignments->setForAll(DisplayAssignments::Assignment::custom(video.fileURL.toLocalFile()), {});
            rig.eng().playOnAllTransient(video.fileURL, std::nullopt, false);
            // Guards the setup: were a record present, the row would test the ordinary case and
            // its expected answer would be wrong.
            QCOMPARE(rig.stored(1), std::nullopt);
        } else {
            rig.playPaths()->playCustomWallpaper(video.fileURL);
        }
        if (setUp == "stopSecond")
            rig.playPaths()->stopLoop(2, QStringLiteral("user"));
        if (setUp == "loopOnSecond") {
            // The loop plays there while the display's record still names the video.
            rig.eng().playTransient(PlayPathsRig::file("ocean.mp4"), QStringLiteral("ocean"), 2, false);
            // A transient play changes what the display shows and leaves its record alone. These
            // two checks confirm the mismatch the row depends on.
            QCOMPARE(rig.loopOn(2), QStringLiteral("ocean"));
            QCOMPARE(rig.stored(2), std::optional(DisplayAssignments::Assignment::custom(video.fileURL.toLocalFile())));
        }

        // Read again once the play paths have recorded what each display shows.
        if (allActive)
            QTRY_VERIFY_WITH_TIMEOUT(card.model.allActive(), eventDeadline);
        // readAllActive() works the answer out now, allActive() is the value the card holds, and
        // both must agree. Just the true case waits above, because the held value starts out false
        // and waiting for false would end at once. Label, kind and arrow below all turn on this
        // same answer.
        QCOMPARE(card.model.readAllActive(), allActive);
        QCOMPARE(card.model.allActive(), allActive);
        QCOMPARE(card.model.primaryLabel(), allActive ? QStringLiteral("Remove wallpaper") : QStringLiteral("Set as wallpaper"));
        QCOMPARE(card.model.primaryKind(), allActive ? QStringLiteral("destructive") : QStringLiteral("primary"));
        QCOMPARE(card.model.showsArrow(), !allActive);
    }

    // The primary button decides at the press; a stop elsewhere turns the card back.
    void primaryFollowsThePlayPaths()
    {
        PlayPathsRig rig(QList<CatalogStub::Entry>{}, displays(2));
        const UserVideo video = videoAt("/videos/clip.mp4");
        const QString path = video.fileURL.toLocalFile();
        Card card(rig, video);
        QVERIFY(!card.model.allActive());

        // The card is not active on both displays, so this press plays the video everywhere.
        card.model.pressPrimary();
        QTRY_VERIFY_WITH_TIMEOUT(card.model.allActive(), eventDeadline);
        QCOMPARE(rig.playing(1), path);
        QCOMPARE(rig.playing(2), path);

        // The stop goes to the play paths directly, not through the card, so the card can learn of
        // it just by following them.
        rig.playPaths()->stopLoop(2, QStringLiteral("user"));
        QTRY_VERIFY_WITH_TIMEOUT(!card.model.allActive(), eventDeadline);
        // Nothing else changed: display 1 still shows the video and keeps its entry.
        QCOMPARE(rig.playing(1), path);
        QCOMPARE(rig.stored(1), std::optional(DisplayAssignments::Assignment::custom(path)));
        // An empty string means the display plays nothing.
        QCOMPARE(rig.playing(2), QString());

        // Not on every display: the press plays it everywhere again, then removes it everywhere.
        card.model.pressPrimary();
        // The wait keeps the two presses apart. The first must have taken effect on both displays
        // before the second can count as a removal; pressed too early, it would ask to play the
        // video again.
        QTRY_VERIFY_WITH_TIMEOUT(card.model.allActive(), eventDeadline);
        card.model.pressPrimary();
        QTRY_VERIFY_WITH_TIMEOUT(!card.model.allActive(), eventDeadline);
        QCOMPARE(rig.playing(1), QString());
        QCOMPARE(rig.playing(2), QString());
    }

    // The displays showing the video stop before its file goes; the others keep what they show.
    void removalStopsItsDisplaysFirst()
    {
        const QDir videos(AppPaths::subdirectory(QStringLiteral("user-videos")));
        // The file is written before the library is constructed, which then lists it at once. The
        // content is not a playable video, and the library takes it all the same.
        TestFiles::write(videos, QStringLiteral("clip.mp4"), "stand-in video");
        UserVideoLibrary library;
        QCOMPARE(library.videos().size(), 1);
        const UserVideo video = library.videos().first();

        PlayPathsRig rig(QList<CatalogStub::Entry>{}, displays(3));
        // The recorder, the host and the lambda below append to this one list, which is what makes
        // the order across the three visible.
        QStringList journal;
        RecordingPlayPaths recording([&rig] { return rig.playPaths(); }, journal);
        RecordingCardHost host(journal);
        // The card reaches the play paths through the recorder, while the test's own calls below
        // use the rig's directly. The journal therefore holds what the card did and none of the
        // preparation.
        Card card(rig, video, [&recording] { return &recording; });
        card.model.setUserVideoLibrary(&library);
        card.model.setHost(&host);
        connect(&library, &UserVideoLibrary::videosChanged, this, [&] { journal << QStringLiteral("library changed"); });

        rig.playPaths()->playCustomWallpaper(video.fileURL);
        const QUrl other = PlayPathsRig::file("other.mp4");
        // Display 3 gets both a new record and a new video, so by either measure it no longer
        // shows the one being removed.
        rig.engine.assignments->set(DisplayAssignments::Assignment::custom(other.toLocalFile()), 3);
        rig.eng().play(other, std::nullopt, 3);

        card.model.removeVideo();
        QCOMPARE(journal.size(), 4);
        // The two stops may come in either order, so they are compared as a set; what follows them
        // is compared in sequence. Four entries in total also means no stop was sent to display 3.
        // The journal is read straight after the call, so the whole removal has to finish inside
        // removeVideo().
        QCOMPARE((QSet<QString>{journal[0], journal[1]}), (QSet<QString>{"stop 1 removed", "stop 2 removed"}));
        QCOMPARE(journal.mid(2), (QStringList{"library changed", "removed userVideo " + video.idText()}));
        QVERIFY(!QFile::exists(video.fileURL.toLocalFile()));
        QVERIFY(library.videos().isEmpty());
        QCOMPARE(rig.playing(3), other.toLocalFile());
        QCOMPARE(rig.stored(3), std::optional(DisplayAssignments::Assignment::custom(other.toLocalFile())));
    }

    // An entry is written "kind:reference", and playlistCount() replaces the reference ID with the
    // video's own id. Kind and id must both match, and playlists are counted, not items: the video
    // twice in one playlist gives 1.
    void playlistCount_data()
    {
        QTest::addColumn<QList<QStringList>>("playlists");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("tooltip");

        QTest::newRow("none") << QList<QStringList>{} << 0 << "text.badge.plus" << "Add to a playlist";
        QTest::newRow("a loop and a version of the same id") << QList<QStringList>{{"loop:ID"}, {"edit:ID"}} << 0
                                                              << "text.badge.plus" << "Add to a playlist";
        QTest::newRow("twice in one playlist") << QList<QStringList>{{"userVideo:ID", "loop:ocean", "userVideo:ID"}} << 1
                                               << "text.badge.checkmark" << "In 1 playlist";
        QTest::newRow("in two of three") << QList<QStringList>{{"userVideo:ID"}, {"loop:ocean"}, {"userVideo:ID"}} << 2
                                         << "text.badge.checkmark" << "In 2 playlists";
    }

    void playlistCount()
    {
        QFETCH(QList<QStringList>, playlists);
        QFETCH(int, count);
        QFETCH(QString, symbol);
        QFETCH(QString, tooltip);

        PlayPathsRig rig(QList<CatalogStub::Entry>{}, displays(1));
        const UserVideo video = videoAt("/videos/clip.mp4");
        Card card(rig, video);
        for (qsizetype index = 0; index < playlists.size(); ++index) {
            Playlist playlist;
            // Distinct ids P0, P1 and so on keep upsert() from replacing an earlier playlist with
            // the next one.
            playlist.id = QStringLiteral("P%1").arg(index);
            playlist.name = playlist.id;
            for (const QString& entry : playlists[index]) {
                const QStringList parts = entry.split(QLatin1Char(':'));
                const QString refId = parts[1] == "ID" ? video.idText() : parts[1];
                // The optional is dereferenced without a check, so the kinds in the table have to
                // be valid raw values.
                playlist.items.append({*PlaylistItemKinds::fromRawValue(parts[0]), refId, QStringLiteral("Title")});
            }
            rig.playlists->upsert(playlist);
        }
        QCOMPARE(card.model.playlistCount(), count);
        QCOMPARE(card.model.playlistLook().symbol, symbol);
        QCOMPARE(card.model.playlistLook().tooltip, tooltip);
    }

    // The picker's item, and "New playlist…" closing the picker before it asks for the playlist.
    void newPlaylistClosesThePickerFirst()
    {
        PlayPathsRig rig(QList<CatalogStub::Entry>{}, displays(1));
        // Two dots in the name tell the two titles apart: title() drops just the last extension
        // and gives "Beach Day.final", while itemTitle() keeps the whole file name.
        const UserVideo video = videoAt("/videos/Beach Day.final.mov");
        Card card(rig, video);
        QCOMPARE(card.model.title(), QStringLiteral("Beach Day.final"));
        QCOMPARE(card.model.itemKind(), QStringLiteral("userVideo"));
        QCOMPARE(card.model.itemRefId(), video.id.toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(card.model.itemTitle(), QStringLiteral("Beach Day.final.mov"));

        card.model.togglePlaylistPopover();
        QVERIFY(card.model.showPlaylistPopover());
        QCOMPARE(card.model.playlistLook().outlineWidth, 1.5);
        bool closedFirst = false;
        QSignalSpy asked(&card.model, &VideoPreviewCardModel::newPlaylistRequested);
        // The lambda runs inside the emit and so sees the picker as it is at that moment. Looking
        // after chooseNewPlaylist() has returned could not tell whether the picker closed before
        // the signal or after it.
        connect(&card.model, &VideoPreviewCardModel::newPlaylistRequested, this,
                [&] { closedFirst = !card.model.showPlaylistPopover(); });
        card.model.chooseNewPlaylist();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0], (QList<QVariant>{"userVideo", card.model.itemRefId(), "Beach Day.final.mov"}));
        QVERIFY(closedFirst);
    }
};

QTEST_MAIN(tst_VideoPreviewCard)
#include "tst_VideoPreviewCard.moc"
