// The builder card's bindings over the dock's builder state, and Save and Cancel over a real
// playlist library.
#include "dock/DockUIState.h"
#include "dock/PlaylistBuilderModel.h"
#include "dock/PlaylistLibraryRig.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Builder state as it stands when an existing playlist is opened for editing. The editingId is
// what makes a save replace that playlist instead of adding one. Shuffle and crossfade are not
// copied, so they keep the state's defaults.
PlaylistBuilderState editing(const Playlist& playlist)
{
    PlaylistBuilderState state;
    state.editingId = playlist.id;
    state.name = playlist.name;
    state.frequencyMinutes = int(playlist.frequencyMinutes);
    state.items = playlist.items;
    return state;
}

const PlaylistItem ocean{PlaylistItemKind::loop, QStringLiteral("ocean"), QStringLiteral("Ocean")};

} // namespace

Q_DECLARE_METATYPE(PlaylistBuilderState)

class tst_PlaylistBuilderModel : public QObject
{
    Q_OBJECT

    std::unique_ptr<PlaylistLibraryRig> m_rig;
    std::unique_ptr<DockUIState> m_state;
    std::unique_ptr<PlaylistBuilderModel> m_model;

    // Returns a copy of the current builder. Call it only while a builder is set, as the optional
    // is dereferenced unchecked.
    PlaylistBuilderState builder() const { return *m_state->builder(); }

private slots:
    void init()
    {
        m_rig = std::make_unique<PlaylistLibraryRig>();
        m_state = std::make_unique<DockUIState>(DockEdge::bottom);
        m_model = std::make_unique<PlaylistBuilderModel>();
        // The model is given plain pointers to the state and the library, so both have to exist
        // first and outlive it.
        m_model->setUiState(m_state.get());
        m_model->setLibrary(m_rig->library.get());
    }

    void cleanup()
    {
        // Reverse order of init(): the model goes before the state and the library it points to.
        m_model.reset();
        m_state.reset();
        m_rig.reset();
    }

    void whatTheCardShows_data()
    {
        QTest::addColumn<PlaylistBuilderState>("state");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("countLine");
        QTest::addColumn<double>("index");
        QTest::addColumn<QString>("interval");
        QTest::addColumn<bool>("canSave");
        const QString tail = QStringLiteral(" picked \u00B7 click tiles in the dock to add or remove");
        // Without a seed the list is empty, and that alone blocks saving; the name is already
        // filled in. The default of 5 minutes sits at index 1.
        QTest::newRow("new") << PlaylistBuilderState::newPlaylist(std::nullopt) << "NEW PLAYLIST" << "New Playlist"
                             << "0 wallpapers" + tail << 1.0 << "5 min" << false;
        // A seeded builder keeps the name "New Playlist", not the seed's title.
        QTest::newRow("seeded") << PlaylistBuilderState::newPlaylist(ocean) << "NEW PLAYLIST" << "New Playlist"
                                << "1 wallpaper" + tail << 1.0 << "5 min" << true;
        // The slider's stops are 1, 5, 10, 30 and 60 minutes, so 60 is index 4, and the label
        // turns into hours.
        QTest::newRow("editing an hourly one") << editing(PlaylistLibraryRig::playlist("p", 3, 60)) << "EDIT PLAYLIST" << "Name of p"
                                               << "3 wallpapers" + tail << 4.0 << "1 hr" << true;
        // An interval that is not a stop puts the slider at index 1, not at the nearest stop,
        // which for 2 minutes would be index 0. The label still tells the real interval.
        QTest::newRow("2 min, off the stops") << editing(PlaylistLibraryRig::playlist("p", 1, 2)) << "EDIT PLAYLIST" << "Name of p"
                                              << "1 wallpaper" + tail << 1.0 << "2 min" << true;
        QTest::newRow("45 min, off the stops") << editing(PlaylistLibraryRig::playlist("p", 1, 45)) << "EDIT PLAYLIST" << "Name of p"
                                               << "1 wallpaper" + tail << 1.0 << "45 min" << true;
        // A name of blanks is shown just as typed, but it blocks saving even though the builder
        // has an item.
        PlaylistBuilderState spaces = PlaylistBuilderState::newPlaylist(ocean);
        spaces.name = QStringLiteral("   ");
        QTest::newRow("spaces only") << spaces << "NEW PLAYLIST" << "   " << "1 wallpaper" + tail << 1.0 << "5 min" << false;
        PlaylistBuilderState ideographic = spaces;
        ideographic.name = QStringLiteral("\u3000\t");
        QTest::newRow("ideographic space and a tab") << ideographic << "NEW PLAYLIST" << "\u3000\t" << "1 wallpaper" + tail << 1.0
                                                     << "5 min" << false;
    }

    void whatTheCardShows()
    {
        QFETCH(PlaylistBuilderState, state);
        m_state->setBuilder(state);
        // QTEST compares with the column of that name in the current row, so the strings here must
        // match those in the data function.
        QTEST(m_model->heading(), "heading");
        QTEST(m_model->name(), "name");
        QTEST(m_model->countLine(), "countLine");
        QTEST(m_model->frequencyIndex(), "index");
        QTEST(m_model->intervalLabel(), "interval");
        QTEST(m_model->canSave(), "canSave");
        QVERIFY(!m_model->shuffle());
        QVERIFY(!m_model->crossfade());
    }

    void theSliderWritesTheNearestStop_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<int>("minutes");
        QTest::newRow("3") << 3.0 << 30;
        // A position is rounded to a whole index: 2.5 becomes 3, which is 30 minutes, while 2.49
        // becomes 2, which is 10.
        QTest::newRow("2.5 rounds away from zero") << 2.5 << 30;
        QTest::newRow("2.49") << 2.49 << 10;
        QTest::newRow("0") << 0.0 << 1;
        QTest::newRow("4") << 4.0 << 60;
        // Positions beyond the last stop are held at it: 7 becomes index 4, so 60 minutes.
        QTest::newRow("past the end") << 7.0 << 60;
    }

    void theSliderWritesTheNearestStop()
    {
        QFETCH(double, position);
        // Starts from 45 minutes, which no row expects, so a write that did not happen would show.
        m_state->setBuilder(editing(PlaylistLibraryRig::playlist("p", 1, 45)));
        m_model->setFrequencyIndex(position);
        QTEST(builder().frequencyMinutes, "minutes");
    }

    void controlsWriteTheStateAtOnceAndNothingWithoutABuilder()
    {
        // With no builder open the setters do nothing. They must not create one, and the getters
        // fall back to an empty name and index 1.
        m_model->setName("Ignored");
        m_model->setShuffle(true);
        m_model->setFrequencyIndex(3);
        QVERIFY(!m_state->builder());
        QCOMPARE(m_model->name(), QString());
        QCOMPARE(m_model->frequencyIndex(), 1.0);

        m_state->setBuilder(PlaylistBuilderState::newPlaylist(ocean));
        // Made after the builder is set, so it counts only the three setters that follow, one
        // signal each.
        QSignalSpy changes(m_model.get(), &PlaylistBuilderModel::changed);
        m_model->setName("Evenings");
        m_model->setShuffle(true);
        m_model->setCrossfade(true);
        QCOMPARE(builder().name, QStringLiteral("Evenings"));
        QVERIFY(builder().shuffle && builder().crossfade);
        QVERIFY(m_model->shuffle() && m_model->crossfade());
        QCOMPARE(changes.size(), 3);
        // Edits stay in the builder state; the library sees nothing until save().
        QVERIFY(m_rig->library->playlists().isEmpty());
    }

    void savingANewPlaylistAppendsItUnderANewIdAndOpensItsCard()
    {
        // A playlist already in the library shows that the new one goes to the end.
        m_rig->library->upsert(PlaylistLibraryRig::playlist("first", 1));
        m_state->setBuilder(PlaylistBuilderState::newPlaylist(ocean));
        m_model->setName(QStringLiteral("  Chill\t"));
        QStringList order;
        // Both handlers note whether the builder is still open at the moment of the signal, which
        // a check after save() could not tell.
        connect(m_model.get(), &PlaylistBuilderModel::keyboardActive, this,
                [&](bool active) { order << QStringLiteral("keyboard %1 builder %2").arg(active).arg(m_state->hasBuilder()); });
        connect(m_state.get(), &DockUIState::selectedPlaylistIdChanged, this,
                [&] { order << QStringLiteral("selected builder %1").arg(m_state->hasBuilder()); });
        m_model->save();

        // The keyboard is given back while the builder is still open. The builder is closed before
        // the selection is announced, so listeners that open the playlist's card no longer find a
        // builder in the way.
        QCOMPARE(order, (QStringList{"keyboard 0 builder 1", "selected builder 0"}));
        const QList<Playlist>& stored = m_rig->library->playlists();
        QCOMPARE(stored.size(), 2);
        const Playlist& saved = stored.last();
        // New ids are UUIDs in upper case without braces, while QUuid::toString() gives lower case
        // with braces by default.
        QVERIFY(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(saved.id).hasMatch());
        // The blanks around the typed name are dropped on saving, not while typing.
        QCOMPARE(saved.name, QStringLiteral("Chill"));
        QCOMPARE(saved.items, QList<PlaylistItem>{ocean});
        QCOMPARE(saved.frequencyMinutes, qint64(5));
        QVERIFY(!m_state->builder());
        QCOMPARE(m_state->selectedPlaylistId(), std::optional(saved.id));

        // Another new one gets another id.
        m_state->setBuilder(PlaylistBuilderState::newPlaylist(ocean));
        m_model->save();
        QCOMPARE(m_rig->library->playlists().size(), 3);
        QVERIFY(m_rig->library->playlists().last().id != saved.id);
    }

    void savingAnEditedPlaylistKeepsItsIdAndPlace()
    {
        for (const char* id : {"a", "b", "c"})
            m_rig->library->upsert(PlaylistLibraryRig::playlist(id, 2));
        // "b" stands in the middle, so a save that removed it and added it again at the end would
        // be noticed.
        m_state->setBuilder(editing(*m_rig->library->playlist("b")));
        m_model->setName("Renamed");
        m_model->setCrossfade(true);
        m_model->save();
        const QList<Playlist>& stored = m_rig->library->playlists();
        QCOMPARE(stored.size(), 3);
        QCOMPARE(stored.at(1).id, QStringLiteral("b"));
        QCOMPARE(stored.at(1).name, QStringLiteral("Renamed"));
        QVERIFY(stored.at(1).crossfade);
        QCOMPARE(m_state->selectedPlaylistId(), std::optional<QString>("b"));
    }

    void savingTheActivePlaylistWithANewIntervalRestartsItsTimer()
    {
        m_rig->library->upsert(PlaylistLibraryRig::playlist("p", 2, 5));
        m_rig->library->activate("p", true);
        // Activation takes effect with a delay, so the test waits for the first wallpaper before
        // it looks at the timer.
        QTRY_VERIFY_WITH_TIMEOUT(!m_rig->player.played.isEmpty(), 60000);
        QVERIFY(m_rig->timers.running);
        // Counted before the edit, because activating has already started a timer and only the
        // restart matters here.
        const qsizetype started = m_rig->timers.periods.size();
        m_state->setBuilder(editing(*m_rig->library->playlist("p")));
        m_model->setFrequencyIndex(3);
        m_model->save();
        QCOMPARE(m_rig->timers.periods.size(), started + 1);
        // Index 3 is 30 minutes, so the period is 30 * 60 * 1000 = 1,800,000 milliseconds.
        QCOMPARE(m_rig->timers.periods.last(), qint64(30 * 60 * 1000));
    }

    void blankNamesAndEmptyBuildersAreNotSaved()
    {
        // Two separate reasons to refuse: first a blank name with an item in the list, then a good
        // name with an empty list.
        PlaylistBuilderState blank = PlaylistBuilderState::newPlaylist(ocean);
        blank.name = QStringLiteral(" \u3000 ");
        m_state->setBuilder(blank);
        m_model->save();
        m_state->setBuilder(PlaylistBuilderState::newPlaylist(std::nullopt));
        m_model->save();
        QVERIFY(m_rig->library->playlists().isEmpty());
        // A refused save leaves the builder open, so the user's work is not lost.
        QVERIFY(m_state->builder());
    }

    void cancelLeavesTheLibraryAndGivesTheKeyboardBack()
    {
        m_rig->library->upsert(PlaylistLibraryRig::playlist("p", 2));
        // A copy and not a reference, as it has to keep the old content for the comparison after
        // cancel().
        const QList<Playlist> before = m_rig->library->playlists();
        m_state->setBuilder(editing(before.first()));
        m_model->setName("Changed");
        QSignalSpy keyboard(m_model.get(), &PlaylistBuilderModel::keyboardActive);
        m_model->cancel();
        QCOMPARE(keyboard.size(), 1);
        // The single signal carries false, meaning the card no longer needs the keyboard.
        QCOMPARE(keyboard.first().first().toBool(), false);
        QVERIFY(!m_state->builder());
        QCOMPARE(m_rig->library->playlists(), before);
        // Unlike save(), cancel() does not select the playlist that was being edited.
        QVERIFY(!m_state->selectedPlaylistId());
    }
};

QTEST_MAIN(tst_PlaylistBuilderModel)
#include "tst_PlaylistBuilderModel.moc"
