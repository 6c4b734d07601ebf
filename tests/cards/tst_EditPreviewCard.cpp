// The saved-version card's rules: the main button's text per render state, its media, a play of
// the stored file on every display (or only a log line), and a confirmed delete that stops exactly
// the displays showing the version before the library lets it go, even once the card is gone.
// Versions come from a library over temporary stores and a stub of the cloud functions.
#include "cards/EditPreviewCardModel.h"

#include "support/EditLibraryFixture.h"
#include "support/LogCapture.h"
#include "support/PlayPathsRig.h"
#include "support/RecordingCardHost.h"
#include "support/RecordingPlayPaths.h"
#include "support/StubCloudFunctions.h"

#include <QSignalSpy>
#include <QtTest>

#include <clocale>

namespace {

constexpr int eventDeadline = 60000;

const QList<CatalogStub::Entry> oceanCatalog{{"ocean", "Ocean Drift", false, {{"1080", "https://example.com/1080.mp4"}}}};

LoopEdit versionOf(const QString& id, const QString& sourceLoopId)
{
    LoopEdit edit;
    edit.id = id;
    edit.sourceLoopId = sourceLoopId;
    edit.name = QStringLiteral("Version ") + id;
    return edit;
}

} // namespace

class tst_EditPreviewCard : public QObject
{
    Q_OBJECT

    std::unique_ptr<StubCloudFunctions> m_functions;

    // A library whose account lists V1 with its stored video, ready.
    void startLibrary(LibraryFixture& f)
    {
        m_functions->startWithStoredVersions(f, {StubCloudFunctions::version(QStringLiteral("V1"), QStringLiteral("Version V1"))});
    }

    LoopEdit listed(const LibraryFixture& f, const QString& id)
    {
        for (const LoopEdit& edit : f.library->edits())
            if (edit.id == id)
                return edit;
        return {};
    }

private slots:
    void initTestCase()
    {
        // The percentage must not follow the user's locale.
        std::setlocale(LC_ALL, "de_DE.UTF-8");
    }

    void init() { m_functions = std::make_unique<StubCloudFunctions>(); }
    void cleanup() { m_functions.reset(); }

    void label_data()
    {
        QTest::addColumn<EditState>("state");
        QTest::addColumn<QString>("label");

        QTest::newRow("pending") << EditState::makePending() << "Preparing…";
        QTest::newRow("needs its source") << EditState::makeNeedsSource() << "Preparing…";
        QTest::newRow("rendering 0") << EditState::makeRendering(0) << "Rendering 0%";
        QTest::newRow("rendering 0.005") << EditState::makeRendering(0.005) << "Rendering 1%";
        QTest::newRow("rendering 0.125") << EditState::makeRendering(0.125) << "Rendering 13%";
        QTest::newRow("rendering 1") << EditState::makeRendering(1) << "Rendering 100%";
        QTest::newRow("failed") << EditState::makeFailed(QStringLiteral("disk full")) << "Render failed";
        QTest::newRow("ready") << EditState::makeReady() << "Set as wallpaper";
    }

    void label()
    {
        QFETCH(EditState, state);
        QFETCH(QString, label);
        QCOMPARE(EditPreviewCardModel::label(state), label);
    }

    // A listed, stored version is ready with its arrow; one the library has no entry for reads
    // as pending and stays disabled.
    void stateFromTheLibrary()
    {
        LibraryFixture f;
        startLibrary(f);
        if (QTest::currentTestFailed())
            return;
        EditPreviewCardModel model;
        model.setEditLibrary(f.library.get());
        model.setEdit(listed(f, "V1"));
        QCOMPARE(model.stateName(), QStringLiteral("ready"));
        QVERIFY(model.ready());
        QCOMPARE(model.primaryLabel(), QStringLiteral("Set as wallpaper"));
        QCOMPARE(model.title(), QStringLiteral("Version V1"));

        model.setEdit(versionOf("UNLISTED", "ocean"));
        QCOMPARE(model.stateName(), QStringLiteral("pending"));
        QVERIFY(!model.ready());
        QCOMPARE(model.primaryLabel(), QStringLiteral("Preparing…"));
    }

    // A render reports every frame; the card announces only what changes its drawing: the
    // percentage as it counts up, then ready.
    void announcesWhatItDraws()
    {
        StubCloudFunctions& functions = *m_functions;
        LibraryFixture f;
        f.addCachedLoop(QStringLiteral("ocean"));
        f.renderers.holding = true;
        f.renderers.reports = {0.001, 0.002, 0.004, 0.5, 0.501, 1.0};
        f.make();
        functions.server.enqueue(200, QJsonDocument(QJsonObject{{"edits", QJsonArray{StubCloudFunctions::version("HELD", "Held")}}})
                                          .toJson(QJsonDocument::Compact));
        f.library->start(QStringLiteral("user-1"));
        QTRY_COMPARE_WITH_TIMEOUT(f.library->state().value("HELD"), EditState::makeRendering(0), eventDeadline);

        EditPreviewCardModel model;
        model.setEditLibrary(f.library.get());
        model.setEdit(f.library->edits().first());
        QStringList labels{model.primaryLabel()};
        QSignalSpy libraryChanges(f.library.get(), &LoopEditLibrary::stateChanged);
        connect(&model, &EditPreviewCardModel::stateChanged, this, [&] { labels << model.primaryLabel(); });
        f.renderers.releaseAll();
        QTRY_VERIFY_WITH_TIMEOUT(model.ready(), eventDeadline);
        QVERIFY(libraryChanges.size() >= 7);
        QCOMPARE(labels, (QStringList{"Rendering 0%", "Rendering 50%", "Rendering 100%", "Set as wallpaper"}));
    }

    // The version's own still, else its source loop's hero still, else nothing.
    void media()
    {
        LibraryFixture f;
        startLibrary(f);
        if (QTest::currentTestFailed())
            return;
        PlayPathsRig rig(oceanCatalog);
        EditPreviewCardModel model;
        model.setStills(f.stills.get());
        model.setCatalog(rig.catalog.catalog.get());

        model.setEdit(listed(f, "V1"));
        QTRY_VERIFY_WITH_TIMEOUT(f.stills->url("V1"), eventDeadline);
        QCOMPARE(model.mediaKind(), QStringLiteral("still"));
        QCOMPARE(model.mediaUrl(), *f.stills->url("V1"));

        model.setEdit(versionOf("NOSTILL", "ocean"));
        QCOMPARE(model.mediaKind(), QStringLiteral("hero"));
        QCOMPARE(model.mediaUrl(), QUrl(rig.catalog.catalog->loop("ocean")->heroStillUrl, QUrl::StrictMode));

        model.setEdit(versionOf("NOSTILL", "gone"));
        QCOMPARE(model.mediaKind(), QStringLiteral("none"));
        QCOMPARE(model.mediaUrl(), QUrl());
    }

    // Ready: one play of the stored file on every display. Without the file: only the log line,
    // and the button stays as it was.
    void play()
    {
        LibraryFixture f;
        startLibrary(f);
        if (QTest::currentTestFailed())
            return;
        PlayPathsRig rig(oceanCatalog);
        QStringList journal;
        RecordingPlayPaths recording([&rig] { return rig.playPaths(); }, journal);
        PlaybackCoordinator coordinator({&rig.cache(), rig.engine.screens.get(), rig.engine.defaults.get(), [&recording] { return &recording; }});
        EditPreviewCardModel model;
        model.setEditLibrary(f.library.get());
        model.setCoordinator(&coordinator);
        model.setEditPlayback(&rig.editPlayback);
        model.setEngine(&rig.eng());
        model.setEditStore(f.store.get());
        model.setEdit(listed(f, "V1"));
        QCOMPARE(model.pillText(), QString());
        QStringList pills;
        connect(&model, &EditPreviewCardModel::stateChanged, this, [&] { pills << model.pillText(); });

        model.pressPrimary(false);
        QCOMPARE(journal, QStringList());
        model.pressPrimary(true);
        QCOMPARE(journal, QStringList{"playEdit V1 V1.mp4 on all"});
        const QString stored = f.store->storedFilePath("V1");
        for (quint32 display : {1u, 2u, 3u})
            QCOMPARE(rig.playing(display), stored);
        QCOMPARE(rig.editPlayback.editIdsPerDisplay(), (EditPlaybackState::EditIdsPerDisplay{{1, "V1"}, {2, "V1"}, {3, "V1"}}));
        // The pill follows the displays that show the version, and redraws only when its text changes.
        QCOMPARE(model.pillText(), QStringLiteral("On Display 1 +2"));
        QCOMPARE(pills.last(), QStringLiteral("On Display 1 +2"));
        rig.playPaths()->stopLoop(1, QStringLiteral("test"));
        QCOMPARE(model.pillText(), QStringLiteral("On Display 2 +1"));
        rig.editPlayback.setEditIdsPerDisplay({{3, "OTHER"}});
        QCOMPARE(model.pillText(), QString());
        QCOMPARE(pills.count(QString()), 1);
        rig.editPlayback.setEditIdsPerDisplay(rig.editPlayback.editIdsPerDisplay());
        QCOMPARE(pills.count(QString()), 1);

        journal.clear();
        QVERIFY(QFile::remove(stored));
        QString reason;
        try {
            f.store->playbackURL("V1");
        } catch (const Error& error) {
            reason = error.message();
        }
        QVERIFY(!reason.isEmpty());
        LogCapture log;
        model.pressPrimary(true);
        QCOMPARE(journal, QStringList());
        QCOMPARE(log.count(QStringLiteral("[EditPreviewCard] edit play failed: ") + reason), 1);
        QVERIFY(model.ready());
    }

    void confirmation()
    {
        const CardConfirmation asked = EditPreviewCardModel::confirmation(versionOf("V1", "ocean"), [] {});
        QCOMPARE(asked.icon, QStringLiteral("trash"));
        QCOMPARE(asked.title, QStringLiteral("Delete this version?"));
        QCOMPARE(asked.message, QStringLiteral("Version V1 will be removed from every device. The original wallpaper stays in your library."));
        QCOMPARE(asked.primaryLabel, QStringLiteral("Delete"));
        QCOMPARE(asked.secondaryLabel, QStringLiteral("Cancel"));
    }

    void deleteAfterConfirming_data()
    {
        QTest::addColumn<QList<quint32>>("showing");
        QTest::newRow("on two of three displays") << QList<quint32>{1, 3};
        QTest::newRow("nowhere") << QList<quint32>{};
    }

    // The delete runs when the user confirms, for the card as it was when it asked, also once the
    // card is gone: the displays showing the version stop, then the library lets it go, then the
    // host hears of it. Nothing happens before the answer.
    void deleteAfterConfirming()
    {
        QFETCH(QList<quint32>, showing);
        LibraryFixture f;
        startLibrary(f);
        if (QTest::currentTestFailed())
            return;
        PlayPathsRig rig(oceanCatalog);
        QStringList journal;
        RecordingPlayPaths recording([&rig] { return rig.playPaths(); }, journal);
        RecordingCardHost host(journal);
        PlaybackCoordinator coordinator({&rig.cache(), rig.engine.screens.get(), rig.engine.defaults.get(), [&recording] { return &recording; }});
        auto model = std::make_unique<EditPreviewCardModel>();
        model->setEditLibrary(f.library.get());
        model->setEditPlayback(&rig.editPlayback);
        model->setCoordinator(&coordinator);
        model->setHost(&host);
        const LoopEdit edit = listed(f, "V1");
        model->setEdit(edit);

        const QUrl other = PlayPathsRig::file("other.mp4");
        rig.playPaths()->playCustomWallpaper(other);
        for (quint32 display : showing)
            rig.playPaths()->playEdit(edit, QUrl::fromLocalFile(f.store->storedFilePath("V1")), display);
        connect(f.library.get(), &LoopEditLibrary::editsChanged, this, [&] { journal << QStringLiteral("library changed"); });
        m_functions->server.enqueue(200, R"({"ok":true})");

        model->confirmDelete();
        QCOMPARE(host.questions.size(), 1);
        QCOMPARE(host.questions[0].title, QStringLiteral("Delete this version?"));
        QCOMPARE(journal, QStringList());
        model.reset();

        host.questions[0].confirm();
        QSet<QString> stops;
        for (quint32 display : showing)
            stops.insert(QStringLiteral("stop %1 removed").arg(display));
        QCOMPARE(QSet<QString>(journal.cbegin(), journal.cbegin() + showing.size()), stops);
        QCOMPARE(journal.mid(showing.size()), (QStringList{"library changed", "removed edit V1"}));
        QVERIFY(f.library->edits().isEmpty());
        QVERIFY(!f.library->state().contains("V1"));
        QCOMPARE(rig.playing(2), other.toLocalFile());
        for (quint32 display : showing)
            QCOMPARE(rig.playing(display), QString());
        QVERIFY(rig.editPlayback.editIdsPerDisplay().isEmpty());
    }
};

QTEST_MAIN(tst_EditPreviewCard)
#include "tst_EditPreviewCard.moc"
