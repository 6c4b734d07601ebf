// Importing a video of the user's own: real files made by ffmpeg go through the chooser (answered
// by the test), the checks, the alert card of a refusal, the library and the analytics event.
#include "catalog/UserVideoLibrary.h"
#include "modals/CustomWallpaperImporter.h"
#include "modals/ModalPresenter.h"
#include "platform/core/AppPaths.h"
#include "platform/window/DialogFileChooser.h"
#include "platform/window/FileChooser.h"
#include "support/AwaitTask.h"
#include "support/FakeFloatingPanel.h"
#include "support/FakeScreenSource.h"
#include "support/RecordingAnalyticsClient.h"
#include "support/SpecialFiles.h"
#include "support/TestFiles.h"
#include "support/FileSizeLimit.h"
#include "support/TestMedia.h"
#include "platform/backend/TavroAnalytics.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <QTest>

namespace {

// Answers the chooser with the file the test set, and keeps what it was asked.
class ScriptedFileChooser final : public FileChooser
{
public:
    // Answers at once, without a dialog or an event loop. An empty answer stands for a cancelled
    // chooser.
    std::optional<QUrl> chooseFile(const Request& request) override
    {
        asked.append(request);
        return answer;
    }

    // Stays in force from one pick to the next, and init() does not clear it, so each test sets or
    // resets it before picking.
    std::optional<QUrl> answer;
    QList<Request> asked;
};

// The test sources run without end, so "-t 1.5" is what stops ffmpeg: at 30 frames a second that
// makes 45 frames. The codec options follow the input and so apply to the output.
QStringList tinyClip(const QString& source, const QStringList& codec)
{
    return QStringList { "-f", "lavfi", "-i", source, "-t", "1.5" } + codec;
}

// The fixture named in a data row: a path to choose.
QString fixture(const QString& kind, const QDir& scratch)
{
    const QString pattern = "testsrc2=size=160x90:rate=30";
    // Made for whichever kind is asked, since several kinds below are plain copies of it under
    // another name.
    const QString h264 = TestMedia::testPattern(160, 90, 30, 1.5);
    if (kind == "h264.mp4")
        return h264;
    if (kind == "hvc1.mov")
        return TestMedia::generate("import-hevc-hvc1.mov",
                                   tinyClip(pattern, { "-c:v", "libx265", "-x265-params", "log-level=error", "-tag:v", "hvc1", "-pix_fmt", "yuv420p" }));
    // Same stream as hvc1.mov; only the sample entry's tag differs, so the two rows show that both
    // HEVC tags are accepted.
    if (kind == "hev1.mov")
        return TestMedia::generate("import-hevc-hev1.mov",
                                   tinyClip(pattern, { "-c:v", "libx265", "-x265-params", "log-level=error", "-tag:v", "hev1", "-pix_fmt", "yuv420p" }));
    // The bytes are those of the accepted mp4, so the outcome of this row and of the next two
    // depends on the file name alone.
    if (kind == "h264.m4v") {
        QFile::copy(h264, scratch.filePath("clip.m4v"));
        return scratch.filePath("clip.m4v");
    }
    if (kind == "movie.MP4") {
        QFile::copy(h264, scratch.filePath("movie.MP4"));
        return scratch.filePath("movie.MP4");
    }
    if (kind == "clip.qt") {
        QFile::copy(h264, scratch.filePath("clip.qt"));
        return scratch.filePath("clip.qt");
    }
    if (kind == "audio-only.mp4")
        return TestMedia::generate("import-audio-only.mp4",
                                   { "-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "aac" });
    if (kind == "prores.mov")
        return TestMedia::generate("import-prores.mov", tinyClip(pattern, { "-c:v", "prores_ks", "-profile:v", "0" }));
    // ffmpeg picks the container from the output's extension, so the clip is first made as .mkv
    // and only then copied to a name ending in .mp4.
    if (kind == "h264-in-matroska.mp4") {
        const QString mkv = TestMedia::generate("import-h264.mkv", tinyClip(pattern, { "-c:v", "libx264", "-pix_fmt", "yuv420p" }));
        QFile::copy(mkv, scratch.filePath("matroska.mp4"));
        return scratch.filePath("matroska.mp4");
    }
    if (kind == "text.mp4")
        return TestFiles::write(scratch, "notes.mp4", "These are notes, not a video.\n");
    // Typed into the chooser: never waited on, never read without end.
    for (const auto& [name, special] : SpecialFiles::all()) {
        // A special file that cannot be created gives an empty path, which checksAndImports()
        // reports as a missing fixture and not as a refusal.
        if (kind == QLatin1String(name) + QStringLiteral(" named .mp4"))
            return SpecialFiles::put(special, scratch.filePath("special.mp4")) ? scratch.filePath("special.mp4") : QString();
    }
    if (kind == "avc3.mp4")
        return TestMedia::uprightQuadrants(0, false, "avc3");
    // Differs from truncated.mp4 below: here the index is present and only the media data is
    // short, so reading the headers alone would not reveal the damage.
    if (kind == "cut-short.mp4")
        return TestMedia::cutAfterIndex(TestMedia::uprightQuadrants(0), "import-cut-short.mp4");
    if (kind == "truncated.mp4") {
        // Without fast start the index comes last: the first half holds no index at all.
        const QString whole = TestMedia::generate("import-moov-last.mp4", tinyClip(pattern, { "-c:v", "libx264", "-pix_fmt", "yuv420p" }));
        QFile in(whole);
        if (!in.open(QIODevice::ReadOnly))
            return {};
        // Half of the file is enough to lose the index, which sits at the end, while the beginning
        // still looks like an mp4.
        return TestFiles::write(scratch, "truncated.mp4", in.read(in.size() / 2));
    }
    // A kind misspelt in a data row ends here, and the caller's check for an empty path fails the
    // row.
    return {};
}

} // namespace

class TestCustomWallpaperImporter : public QObject
{
    Q_OBJECT

    FakeScreenSource m_screens;
    // Never handed to the importer, whose alerts reach it all the same; so it has to exist before
    // a pick can be refused.
    std::unique_ptr<ModalPresenter> m_presenter;
    ScriptedFileChooser m_chooser;
    RecordingAnalyticsClient m_analytics;
    std::unique_ptr<UserVideoLibrary> m_library;
    QList<UserVideo> m_imported;

    // Counts the card on show and those waiting behind it. A second refusal raises the sum from 1
    // to 2 although the visible card stays the same.
    qsizetype alertsRaised() const { return (m_presenter->alert() ? 1 : 0) + m_presenter->queuedAlerts().size(); }

    // Picks `path` and waits until the import has ended one way or another: the import count
    // reaches `expectedImports`, or one more alert is up. A refusal expected (0) waits for its alert.
    void pickAndSettle(const QString& path, int expectedImports)
    {
        // Both counts are taken before the pick, so that imports and cards left by an earlier pick
        // in the same test do not end the wait. `expectedImports` is a total, not an increase:
        // after one import, a call with 2 waits for the second. With 0 the first half of the
        // condition is false, because otherwise "0 >= 0" would end the wait before the import had
        // begun.
        const qsizetype importsBefore = m_imported.size();
        const qsizetype alertsBefore = alertsRaised();
        m_chooser.answer = QUrl::fromLocalFile(path);
        CustomWallpaperImporter::pick(*m_library, [this](const UserVideo& video) { m_imported.append(video); });
        QTRY_VERIFY_WITH_TIMEOUT((expectedImports > importsBefore && m_imported.size() >= expectedImports)
                                     || alertsRaised() > alertsBefore,
                                 30000);
        // Anything more (a second alert, a late callback) would have come by now.
        QTest::qWait(100);
    }

private slots:
    void initTestCase()
    {
        // Comes before anything asks for a path: init() deletes the user-videos folder, and with
        // test mode on the standard data locations lead away from the user's own.
        QStandardPaths::setTestModeEnabled(true);
        m_screens.setScreens({ FakeScreenSource::display(1, QRect(0, 0, 1920, 1080)) }, 1);
        CustomWallpaperImporter::setFileChooser(&m_chooser);
        TavroAnalytics::setClient(&m_analytics);
    }

    // The chooser and the analytics client are members of this object, so their pointers are
    // withdrawn before it is destroyed.
    void cleanupTestCase()
    {
        CustomWallpaperImporter::setFileChooser(nullptr);
        TavroAnalytics::setClient(nullptr);
    }

    void init()
    {
        // Emptied before the library below is constructed, so that it finds no videos from an
        // earlier test or run.
        QDir(AppPaths::subdirectory("user-videos")).removeRecursively();
        ModalPresenter::Dependencies deps;
        deps.screens = &m_screens;
        // Cards are examined through the presenter's state, so a fake panel will do and no window
        // has to appear.
        deps.makePanel = [](ModalPresenter&, const QRect&) { return std::make_unique<FakeFloatingPanel>(); };
        m_presenter = std::make_unique<ModalPresenter>(deps);
        m_library = std::make_unique<UserVideoLibrary>();
        m_imported.clear();
        m_analytics.events.clear();
        m_chooser.asked.clear();
    }

    // Qt Test calls this after a failed test too. Without the reset, init() would construct the
    // new presenter while the old one still lived, because an assignment from make_unique releases
    // the old object last.
    void cleanup()
    {
        m_library.reset();
        m_presenter.reset();
    }

    void choosesOneVideoWithTheDesktopChooser()
    {
        m_chooser.answer.reset();
        CustomWallpaperImporter::pick(*m_library, [this](const UserVideo& video) { m_imported.append(video); });
        // Checked right after pick() returns: the chooser is asked within the call, not on a later
        // turn of the event loop.
        QCOMPARE(m_chooser.asked.size(), 1);
        const FileChooser::Request request = m_chooser.asked.first();
        QCOMPARE(request.title, QString("Choose a Video"));
        QCOMPARE(request.acceptLabel, QString("Add"));
        QCOMPARE(request.filterName, QString("MP4 or MOV · H.264 or HEVC · seamless loop, up to 4K. Audio is ignored."));
        QCOMPARE(request.mimeTypes, QStringList({ "video/mp4", "video/quicktime" }));
        // A cancelled chooser does nothing.
        QTest::qWait(100);
        // Cancelling is not a refusal: there is neither an import nor a card.
        QVERIFY(m_imported.isEmpty());
        QVERIFY(!m_presenter->alert());
        QVERIFY(m_library->videos().isEmpty());

        // The filter offers both types, in either case, and its name stays one name.
        const QString filter = DialogFileChooser::nameFilter(request.filterName, request.mimeTypes);
        // In a Qt name filter the patterns stand in parentheses after the name, so the name has to
        // come through whole, directly followed by " (".
        QVERIFY2(filter.startsWith(request.filterName + " ("), qPrintable(filter));
        // "*.qt" belongs to the QuickTime type and is offered here, yet a file with that ending is
        // refused after the choice, as the "clip.qt" row below shows.
        for (const char* pattern : { "*.mp4", "*.MP4", "*.mov", "*.MOV", "*.qt" })
            QVERIFY2(filter.contains(pattern), qPrintable(filter));
    }

    // The chooser opens in the user's videos folder (by XDG's default, ~/Videos), else at home.
    void chooserOpensInTheVideosFolder_data()
    {
        QTest::addColumn<QString>("videos");
        QTest::addColumn<bool>("opensThere");
        QTest::newRow("videos folder") << "folder" << true;
        QTest::newRow("no videos folder") << "missing" << false;
        QTest::newRow("a file where the folder goes") << "file" << false;
    }

    void chooserOpensInTheVideosFolder()
    {
        QFETCH(QString, videos);
        QFETCH(bool, opensThere);
        QTemporaryDir home;
        const QByteArray realHome = qgetenv("HOME");
        qputenv("HOME", home.path().toUtf8());
        // Runs on an early return from a failed check as well, so later tests get the real home
        // back. Being declared after `home`, it restores the variable before the temporary folder
        // is deleted.
        const auto restore = qScopeGuard([&] { qputenv("HOME", realHome); });
        const QString clips = QDir(home.path()).filePath(QStringLiteral("Videos"));
        // Makes sure that the changed HOME took effect and that the videos folder is the default
        // one. Otherwise the three rows would prepare one folder and the importer would look at
        // another.
        QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation), clips);
        // The "missing" row matches neither branch and leaves the home empty. The "file" row puts
        // something of the right name there that is not a folder, so a test for mere existence
        // would not be enough.
        if (videos == "folder")
            QVERIFY(QDir().mkpath(clips));
        else if (videos == "file")
            TestFiles::write(QDir(home.path()), "Videos", "x");

        // A cancelled choice: only the request matters here, and no import is started.
        m_chooser.answer.reset();
        CustomWallpaperImporter::pick(*m_library, [](const UserVideo&) {});
        QCOMPARE(m_chooser.asked.size(), 1);
        QCOMPARE(m_chooser.asked.first().folder, opensThere ? clips : home.path());
    }

    void checksAndImports_data()
    {
        QTest::addColumn<QString>("kind");
        // Empty: imported.
        QTest::addColumn<QString>("reason");

        // The rows below expect these texts word for word, and the same text must open the alert's
        // message.
        const QString type = "That file type isn’t supported.";
        const QString noVideo = "That file doesn’t contain playable video.";
        const QString format = "Couldn’t read the video format.";
        const QString codec = "That video uses a codec TAVRO can’t play.";
        QTest::newRow("H.264 mp4") << "h264.mp4" << QString();
        QTest::newRow("HEVC mov tagged hvc1") << "hvc1.mov" << QString();
        QTest::newRow("HEVC mov tagged hev1") << "hev1.mov" << QString();
        QTest::newRow("H.264 m4v") << "h264.m4v" << QString();
        QTest::newRow("upper-case extension") << "movie.MP4" << QString();
        // Holds the same H.264 video as the accepted rows and is refused for its extension, before
        // its contents could count in its favour.
        QTest::newRow("QuickTime movie named .qt") << "clip.qt" << type;
        QTest::newRow("audio only") << "audio-only.mp4" << noVideo;
        // A readable video track with the wrong codec gets its own reason, apart from the files in
        // which no playable video is found.
        QTest::newRow("ProRes mov") << "prores.mov" << codec;
        QTest::newRow("text file named .mp4") << "text.mp4" << noVideo;
        QTest::newRow("truncated mp4") << "truncated.mp4" << noVideo;
        QTest::newRow("H.264 tagged avc3") << "avc3.mp4" << QString();
        // An interrupted download: every header whole, the media data 300 bytes long.
        QTest::newRow("media data cut short after the index") << "cut-short.mp4" << noVideo;
        for (const auto& [name, special] : SpecialFiles::all()) {
            const QString specialKind = QLatin1String(name) + QStringLiteral(" named .mp4");
            // Adds one row for each kind of special file, under the same name that fixture() looks
            // for.
            QTest::newRow(qPrintable(specialKind)) << specialKind << noVideo;
        }
        QTest::newRow("Matroska named .mp4: no sample format") << "h264-in-matroska.mp4" << format;
    }

    void checksAndImports()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir scratch;
        const QString path = fixture(kind, QDir(scratch.path()));
        // Keeps a missing tool apart from a wrong verdict: without this check a file that was
        // never made could pass as a refusal.
        QVERIFY2(!path.isEmpty() && QFile::exists(path), "ffmpeg (scripts/setup installs it) could not make the fixture");

        // Asks the check by itself first, where nullopt means accepted, so a wrong verdict shows
        // up before the chooser, the library and the cards come into play.
        QCOMPARE(awaitReason(path), reason.isEmpty() ? std::nullopt : std::optional<QString>(reason));

        // Passes 1 for refused files as well: the wait also ends when an alert appears, and the
        // branches below tell the outcomes apart.
        pickAndSettle(path, 1);
        if (reason.isEmpty()) {
            QVERIFY(!m_presenter->alert());
            QCOMPARE(m_imported.size(), 1);
            QCOMPARE(m_library->videos().size(), 1);
            // The video handed to the callback must equal the library's own entry, not merely
            // share its name.
            QCOMPARE(m_library->videos().first(), m_imported.first());
            QCOMPARE(m_imported.first().filename, QFileInfo(path).fileName());
            QCOMPARE(m_analytics.events.size(), 1);
            QCOMPARE(m_analytics.events.first().name, QString("tavro_user_video_imported"));
            QCOMPARE(m_analytics.events.first().parameters.value("platform"), QVariant("linux"));
            QCOMPARE(m_analytics.events.first().parameters.size(), 2);
        } else {
            // One card, with the reason, a blank line and the supported formats; nothing imported.
            QVERIFY(m_presenter->alert());
            QVERIFY(m_presenter->queuedAlerts().isEmpty());
            const TavroAlert alert = *m_presenter->alert();
            QCOMPARE(alert.icon, QString("exclamationmark.triangle"));
            QCOMPARE(alert.title, QString("Can’t add that video"));
            QCOMPARE(alert.message,
                     reason + "\n\nSupported: MP4 or MOV files using H.264 or HEVC. For best results use a seamless loop, "
                              "up to 4K. Audio isn’t needed; it’s ignored.");
            QCOMPARE(alert.detailed, false);
            QCOMPARE(alert.primaryLabel, QString("OK"));
            QVERIFY(!alert.secondaryLabel);
            QVERIFY(m_imported.isEmpty());
            QVERIFY(m_library->videos().isEmpty());
            // Hidden files are counted too, so a partial copy left under a dotted name would be
            // noticed.
            QCOMPARE(QDir(m_library->videosDir()).entryList(QDir::Files | QDir::Hidden).size(), 0);
            QVERIFY(m_analytics.events.isEmpty());
        }
    }

    void sameFileTwiceGivesTwoEntriesAndTwoEvents()
    {
        const QString clip = TestMedia::testPattern(160, 90, 30, 1.5);
        pickAndSettle(clip, 1);
        // The expected total is 2, because m_imported still holds the first import.
        pickAndSettle(clip, 2);
        QCOMPARE(m_imported.size(), 2);
        QCOMPARE(m_imported.at(0).filename, QFileInfo(clip).fileName());
        // The number goes before the extension: a second "clip.mp4" would be stored as
        // "clip-1.mp4". The first entry keeps its name.
        QCOMPARE(m_imported.at(1).filename, QFileInfo(clip).completeBaseName() + "-1.mp4");
        QCOMPARE(m_analytics.events.size(), 2);
    }

    // A copy that fails (here on a full disk) is explained where the user asked for it.
    void aFailedCopyIsExplained()
    {
        // Made before the limit is set, so that the 1024 bytes cap the library's copy and not the
        // making of the clip.
        const QString clip = TestMedia::testPattern(160, 90, 30, 1.5);
        {
            FileSizeLimit::Scoped full(1024);
            // Also a check: Qt Test fails the test if the announced warning does not come. The
            // brackets are escaped because the text is a regular expression.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("\\[UserVideoLibrary\\] copy failed: File too large")));
            pickAndSettle(clip, 0);
        }
        // Reached after the scope has lifted the limit, so it no longer affects the rest of the
        // test.
        QVERIFY(m_presenter->alert());
        QCOMPARE(m_presenter->alert()->title, QString("Can’t add that video"));
        QCOMPARE(m_presenter->alert()->message, "Couldn’t import " + QFileInfo(clip).fileName() + ": File too large.");
        QVERIFY(m_imported.isEmpty());
        QVERIFY(m_library->videos().isEmpty());
        QCOMPARE(QDir(m_library->videosDir()).entryList(QDir::Files | QDir::Hidden).size(), 0);
        QVERIFY(m_analytics.events.isEmpty());
    }

    // A refusal while a card is up waits its turn behind it.
    void secondRefusalQueuesBehindTheFirst()
    {
        QTemporaryDir scratch;
        const QString text = fixture("text.mp4", QDir(scratch.path()));
        pickAndSettle(text, 0);
        // The first card is still up, so this wait ends when the number of alerts goes from 1 to
        // 2.
        pickAndSettle(fixture("clip.qt", QDir(scratch.path())), 0);
        QTRY_COMPARE(m_presenter->queuedAlerts().size(), 1);
        QVERIFY(m_presenter->alert()->message.startsWith("That file doesn’t contain playable video."));
        QVERIFY(m_presenter->queuedAlerts().first().message.startsWith("That file type isn’t supported."));
        m_presenter->dismissAlert();
        // Read without waiting: dismissing a card puts the next one up within the same call.
        QVERIFY(m_presenter->alert()->message.startsWith("That file type isn’t supported."));
    }

    // The copy fails after the checks: no callback, no event, and a card that says why.
    void failedCopyIsExplainedWithoutImporting()
    {
        QTemporaryDir scratch;
        const QString clip = scratch.filePath("clip.mp4");
        QVERIFY(QFile::copy(TestMedia::testPattern(160, 90, 30, 1.5), clip));
        const QString videos = m_library->videosDir();
        QVERIFY(QDir(videos).removeRecursively());
        // A plain file now has the name of the library's folder. The clip itself is sound and
        // passes the checks, so the failure can only come from the copy.
        QVERIFY(!TestFiles::write(QDir(AppPaths::appSupportDirectory()), "user-videos", "in the way").isEmpty());
        bool ended = false;
        // Awaits importChosen() directly instead of calling pick(), so that `ended` marks the true
        // end of the import. The coroutine uses the lambda's captures after it is suspended, so
        // the lambda is kept in a variable that lives until the wait is over.
        auto run = [&]() -> QCoro::Task<> {
            co_await CustomWallpaperImporter::importChosen(*m_library, QUrl::fromLocalFile(clip),
                                                           [this](const UserVideo& video) { m_imported.append(video); });
            ended = true;
        };
        // A QCoro task starts when it is called and runs on although the returned object is
        // dropped here.
        run();
        QTRY_VERIFY_WITH_TIMEOUT(ended, 30000);
        QVERIFY(m_imported.isEmpty());
        QVERIFY(m_analytics.events.isEmpty());
        QVERIFY(m_presenter->alert());
        QCOMPARE(m_presenter->alert()->message, "Couldn’t import clip.mp4: " + videos + " is not a folder.");
        // Clears the way again: the library needs a folder of this name, which cannot be created
        // while the file is there.
        QVERIFY(QFile::remove(videos));
    }

private:
    // Runs the asynchronous check to its end and returns the reason, or nullopt for a file that
    // may be imported.
    static std::optional<QString> awaitReason(const QString& path)
    {
        return awaitTask(CustomWallpaperImporter::unsupportedImportReason(QUrl::fromLocalFile(path)));
    }
};

QTEST_MAIN(TestCustomWallpaperImporter)
#include "tst_CustomWallpaperImporter.moc"
