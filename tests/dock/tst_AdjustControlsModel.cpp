// The quick-adjust panel's rules over a real session whose preview player and saves are fakes.
#include "catalog/RemoteImageStore.h"
#include "dock/AdjustControlsModel.h"
#include "dock/AdjustLooksModel.h"
#include "editor/AdjustSession.h"
#include "editor/LookSwatchStore.h"
#include "editor/SaveGate.h"
#include "support/FakeLoopPlayer.h"

#include <QAbstractItemModelTester>
#include <QMutex>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Each case builds its own session and model, with the session declared first so that it outlives
// the model pointing at it. The save gate, the thumbnail file and the list of renders belong to
// the test object and carry over from case to case, which is why cases clear the failure text or
// the list themselves.
class tst_AdjustControlsModel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    // The path of the picture that initTestCase() writes. It lies in m_folder, so it goes when the
    // test object does.
    QString m_thumbnail;
    SaveGate m_gate;
    // Guards m_rendered, which the renderer appends to and the cases read through rendered().
    QMutex m_mutex;
    QList<int> m_rendered;

    // Builds a session for one loop. The loop id and the thumbnail are the inputs that vary: the
    // id decides the slowest speed allowed, and an empty thumbnail leaves the swatches without a
    // base picture.
    std::unique_ptr<AdjustSession> session(const QString& loopId = QStringLiteral("aurora-drift"),
                                           const QString& thumbnail = QString())
    {
        Loop loop;
        loop.id = loopId;
        loop.title = QStringLiteral("Aurora");
        loop.thumbnailUrl = thumbnail;
        loop.previewHdUrl = QStringLiteral("https://cdn.example.com/aurora.mp4");
        AdjustSession::Dependencies dependencies;
        dependencies.createEdit = m_gate.createEdit();
        // The preview gets a fake player for any address, so the cdn address above is just text
        // and no video is opened.
        dependencies.preview.makePlayer = [](const QUrl& url) -> std::shared_ptr<LoopPlayer> {
            return FakeLoopPlayer::make(url.toString());
        };
        return std::make_unique<AdjustSession>(loop, std::move(dependencies));
    }

    // Records the percent of every swatch render and grades only "ash" (the base as it is).
    LookSwatchStore::Renderer recordingRenderer()
    {
        // The renderer keeps a pointer to this test object, and the stores using it are locals of
        // the cases, so they are gone before the object is.
        return [this](const QImage& base, int percent) {
            QMutexLocker locked(&m_mutex);
            m_rendered << percent;
            return QHash<QString, QImage>{{QStringLiteral("ash"), base.copy()}};
        };
    }

    QList<int> rendered()
    {
        // Returns a copy made under the lock, so a comparison never reads the list while a render
        // is being added.
        QMutexLocker locked(&m_mutex);
        return m_rendered;
    }

    // Boils the rows down to those that show a name tag: the selected look ends in a star and a
    // look that is merely hovered has none. With Original selected and Ash hovered, the result is
    // "original*" and "ash".
    static QStringList selectedAndTagged(AdjustLooksModel& looks)
    {
        QStringList result;
        for (const AdjustLooksModel::Row& row : looks.rows())
            if (row.selected || row.hovered)
                result << row.lookId + (row.selected ? QStringLiteral("*") : QString());
        return result;
    }

private slots:
    void initTestCase()
    {
        QImage thumbnail(64, 36, QImage::Format_RGB32);
        thumbnail.fill(QColor(90, 120, 160));
        m_thumbnail = m_folder.filePath(QStringLiteral("thumb.png"));
        QVERIFY(thumbnail.save(m_thumbnail));
    }

    // A fresh session is at normal speed with Original selected, so there is nothing to save and
    // no strength to set.
    void aNewSession()
    {
        const auto adjusted = session();
        AdjustControlsModel controls;
        // Checks the model's signals and indexes against Qt's rules from here on, through the
        // change of rows that setSession() brings.
        QAbstractItemModelTester tester(controls.looks());
        controls.setSession(adjusted.get());
        QCOMPARE(controls.speedLabel(), QStringLiteral("1.0\u00d7"));
        QVERIFY(!controls.speedChipActive());
        QVERIFY(!controls.showsStrengthChip());
        QVERIFY(!controls.saveEnabled());
        QCOMPARE(controls.mainArea(), QStringLiteral("editing"));
        QCOMPARE(controls.expanded(), QString());
        QCOMPARE(controls.looks()->rowCount(), 17);
        QCOMPARE(controls.looks()->rows().first().lookId, QStringLiteral("original"));
        QCOMPARE(selectedAndTagged(*controls.looks()), QStringList{QStringLiteral("original*")});
    }

    void derivedValues_data()
    {
        QTest::addColumn<QString>("loopId");
        QTest::addColumn<double>("speed");
        QTest::addColumn<QString>("lookId");
        QTest::addColumn<double>("strength");
        QTest::addColumn<QString>("speedLabel");
        QTest::addColumn<bool>("speedActive");
        QTest::addColumn<bool>("strengthChip");
        QTest::addColumn<QString>("strengthLabel");
        QTest::addColumn<bool>("strengthActive");
        QTest::addColumn<bool>("saveEnabled");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<double>("speedMinimum");
        const QString loop = QStringLiteral("aurora-drift");
        QTest::newRow("ash") << loop << 1.0 << "ash" << 1.0 << "1.0\u00d7" << false << true << "100%" << false << true
                             << "ash*" << 0.5;
        // The strength label cuts off and does not round: 0.755 is 75.5 percent and reads "75%".
        QTest::newRow("strength 0.755") << loop << 1.0 << "ash" << 0.755 << "1.0\u00d7" << false << true << "75%"
                                        << true << true << "ash*" << 0.5;
        // In floating point 0.29 * 100 comes out just under 29, so a plain cut would show "28%".
        // The label has to allow for that tiny error before it cuts.
        QTest::newRow("0.29 is not 28") << loop << 1.0 << "ash" << 0.29 << "1.0\u00d7" << false << true << "29%"
                                        << true << true << "ash*" << 0.5;
        // A speed this close to normal counts as unchanged. The label still tells the exact value,
        // but the chip stays inactive and there is nothing to save, whereas 0.75 below turns both
        // on.
        QTest::newRow("speed 0.98") << loop << 0.98 << "original" << 1.0 << "0.98\u00d7" << false << false << "100%"
                                    << false << false << "original*" << 0.5;
        QTest::newRow("speed 0.75") << loop << 0.75 << "original" << 1.0 << "0.75\u00d7" << true << false << "100%"
                                    << false << true << "original*" << 0.5;
        // An id missing from the look table still counts as a change, so the strength chip shows
        // and saving is possible. The strip has no row for it, so the selection falls on Original.
        QTest::newRow("unknown look") << loop << 1.0 << "sepia-x" << 1.0 << "1.0\u00d7" << false << true << "100%"
                                      << false << true << "original*" << 0.5;
        // A look at strength zero changes nothing in the picture, so saving is off and the
        // strength chip is hidden. Its row stays the selected one.
        QTest::newRow("solaris at 0") << loop << 1.0 << "solaris" << 0.0 << "1.0\u00d7" << false << false << "0%"
                                      << true << false << "solaris*" << 0.5;
        // This loop may not go below normal speed. The model does not clamp: 0.8 is still shown
        // and passed to the preview, but neither the chip nor Save takes it for a change.
        QTest::newRow("30 fps loop") << "amber-fields" << 0.8 << "original" << 1.0 << "0.80\u00d7" << false << false
                                     << "100%" << false << false << "original*" << 1.0;
    }

    void derivedValues()
    {
        QFETCH(QString, loopId);
        QFETCH(double, speed);
        QFETCH(QString, lookId);
        QFETCH(double, strength);
        QFETCH(QString, speedLabel);
        QFETCH(bool, speedActive);
        QFETCH(bool, strengthChip);
        QFETCH(QString, strengthLabel);
        QFETCH(bool, strengthActive);
        QFETCH(bool, saveEnabled);
        QFETCH(QString, selected);
        QFETCH(double, speedMinimum);
        const auto adjusted = session(loopId);
        AdjustControlsModel controls;
        controls.setSession(adjusted.get());
        // The three setters run in the order the rows list their values, and all expectations are
        // read after the last one, so they describe the combined state.
        controls.setSpeed(speed);
        controls.chooseLook(lookId);
        controls.setStrength(strength);
        QCOMPARE(controls.speedLabel(), speedLabel);
        QCOMPARE(controls.speedChipActive(), speedActive);
        QCOMPARE(controls.showsStrengthChip(), strengthChip);
        QCOMPARE(controls.strengthLabel(), strengthLabel);
        QCOMPARE(controls.strengthChipActive(), strengthActive);
        QCOMPARE(controls.saveEnabled(), saveEnabled);
        QCOMPARE(selectedAndTagged(*controls.looks()), QStringList{selected});
        QCOMPARE(controls.speedMinimum(), speedMinimum);
        // The raised minimum and the 30 fps flag go together: a minimum of 1.0 means the flag is
        // set, and 0.5 means it is not.
        QCOMPARE(controls.isThirtyFps(), speedMinimum == 1.0);
        // The preview follows each control at once.
        QCOMPARE(adjusted->controller().desiredSpeed(), speed);
    }

    void chipsOpenAndSwitchTheirRows()
    {
        const auto adjusted = session();
        AdjustControlsModel controls;
        controls.setSession(adjusted.get());
        QStringList seen;
        // At most one row is open. A second press on a chip closes its row, and a press on the
        // other chip swaps the rows. The presses run open, close, open speed, swap to strength,
        // close.
        for (const char* chip : {"speed", "speed", "speed", "strength", "strength"}) {
            controls.toggle(QString::fromLatin1(chip));
            seen << controls.expanded();
        }
        QCOMPARE(seen, (QStringList{"speed", "", "speed", "strength", ""}));
        controls.toggle(QStringLiteral("strength"));
        // The look is still Original at full strength here, so the open row alone is what makes
        // the chip active.
        QVERIFY(controls.strengthChipActive());
        // The open strength row stays when its chip goes.
        controls.chooseLook(QStringLiteral("original"));
        QCOMPARE(controls.expanded(), QStringLiteral("strength"));
        QVERIFY(controls.speedChipActive() == false);
    }

    void hoverTags_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("hovered");
        QTest::newRow("enter") << QStringList{"+ash"} << "ash";
        QTest::newRow("enter and leave") << QStringList{"+ash", "-ash"} << "";
        // Pointer events of neighbouring tiles can arrive with the enter before the leave. A leave
        // counts only for the look that is hovered now, so "-ash" must not wipe out "vivid".
        QTest::newRow("A leaves after B entered") << QStringList{"+ash", "+vivid", "-ash"} << "vivid";
        QTest::newRow("in order") << QStringList{"+ash", "-ash", "+vivid"} << "vivid";
    }

    void hoverTags()
    {
        QFETCH(QStringList, events);
        QFETCH(QString, hovered);
        const auto adjusted = session();
        AdjustControlsModel controls;
        controls.setSession(adjusted.get());
        // The first character of an event tells entering from leaving and the rest is the look id:
        // "+ash" becomes hoverLook("ash", true).
        for (const QString& event : events)
            controls.hoverLook(event.mid(1), event.startsWith(QLatin1Char('+')));
        QCOMPARE(controls.hoveredLookId(), hovered);
        QStringList expected{QStringLiteral("original*")};
        if (!hovered.isEmpty())
            expected.insert(hovered == QStringLiteral("vivid") ? 1 : 1, hovered);
        QStringList shown = selectedAndTagged(*controls.looks());
        // Both lists are sorted because the rows come in the strip's order while the expectation
        // is put together by hand. The comparison is about which looks are tagged, not where they
        // stand.
        std::sort(shown.begin(), shown.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(shown, expected);
    }

    // Follows naming from start to save. Each beginNaming() that takes effect asks for the
    // keyboard and the field's focus, and both cancelNaming() and commitSave() give the keyboard
    // back.
    void namingAsksForTheKeyboardAndGivesItBack()
    {
        const auto adjusted = session();
        AdjustControlsModel controls;
        controls.setSession(adjusted.get());
        QSignalSpy keyboard(&controls, &AdjustControlsModel::keyboardActiveRequested);
        QSignalSpy focus(&controls, &AdjustControlsModel::nameFocusRequested);
        controls.beginNaming(); // nothing to save yet
        QVERIFY(!controls.naming());
        QCOMPARE(keyboard.count(), 0);

        // Choosing Ash gives the session something to save, so the next beginNaming() goes
        // through.
        controls.chooseLook(QStringLiteral("ash"));
        // Opens a row on purpose, so the empty expanded() below shows that naming closes it.
        controls.toggle(QStringLiteral("strength"));
        controls.beginNaming();
        QVERIFY(controls.naming());
        QCOMPARE(controls.mainArea(), QStringLiteral("naming"));
        QCOMPARE(controls.expanded(), QString());
        QCOMPARE(controls.name(), QStringLiteral("Aurora \u00b7 Ash"));
        // takeFirst() also removes the signal from the spy, so the next check reads the following
        // one.
        QCOMPARE(keyboard.takeFirst().at(0).toBool(), true);
        QCOMPARE(focus.takeFirst().at(0).toBool(), true);

        controls.setName(QStringLiteral("Grey morning"));
        controls.cancelNaming();
        QCOMPARE(controls.mainArea(), QStringLiteral("editing"));
        QCOMPARE(keyboard.takeFirst().at(0).toBool(), false);
        QCOMPARE(focus.takeFirst().at(0).toBool(), false);
        // Cancelling leaves the typed name in the session and the look as it was. The next
        // beginNaming() then overwrites that name with the default one.
        QCOMPARE(adjusted->name(), QStringLiteral("Grey morning"));
        QCOMPARE(adjusted->lookId(), QStringLiteral("ash"));

        controls.beginNaming(); // pre-filled again
        QCOMPARE(controls.name(), QStringLiteral("Aurora \u00b7 Ash"));
        controls.setName(QStringLiteral("Grey morning"));
        controls.commitSave();
        // The spy now holds true from beginNaming() and false from commitSave(), so the last entry
        // is the one to look at.
        QCOMPARE(keyboard.takeLast().at(0).toBool(), false);
        QCOMPARE(controls.mainArea(), QStringLiteral("rendering"));
        QCOMPARE(m_gate.calls.last().name, QStringLiteral("Grey morning"));
        // The gate is shared by the cases, and a failure text left in it would make this save
        // fail.
        m_gate.failure.clear();
        QSignalSpy saved(&controls, &AdjustControlsModel::saved);
        m_gate.open();
        // QSignalSpy::wait() counts only signals that arrive while it runs, so saved() has to come
        // from the event loop after the gate opens.
        QVERIFY(saved.wait(60000));
        QCOMPARE(controls.mainArea(), QStringLiteral("rendering")); // until the panel goes
    }

    void progressAndFailure()
    {
        const auto adjusted = session();
        AdjustControlsModel controls;
        controls.setSession(adjusted.get());
        // Half speed is a change worth saving, without which beginNaming() and commitSave() would
        // do nothing.
        controls.setSpeed(0.5);
        controls.beginNaming();
        controls.commitSave();
        // Until the gate reports a first fraction there is a text but no measurable progress.
        QCOMPARE(controls.progressText(), QStringLiteral("Preparing\u2026"));
        QVERIFY(!controls.hasProgress());
        struct Step
        {
            double fraction;
            const char* text;
        };
        // Progress is rounded, unlike the strength label: 0.426 reads 43%. The second step is
        // lower than the first, so the text follows whatever was reported last, even backwards.
        for (const Step& step : {Step{0.5, "Rendering your version \u00b7 50%"}, Step{0.426, "Rendering your version \u00b7 43%"}}) {
            m_gate.progress(step.fraction);
            QCOMPARE(controls.progressText(), QString::fromUtf8(step.text));
        }
        m_gate.failure = QStringLiteral("Your last version of this wallpaper is still rendering. Try again when it finishes.");
        m_gate.open();
        // A failed save returns to the edit rows with the gate's text as the error. The chosen
        // speed survives, so a person can try again.
        QTRY_COMPARE_WITH_TIMEOUT(controls.mainArea(), QStringLiteral("editing"), 60000);
        QCOMPARE(controls.errorText(), m_gate.failure);
        QCOMPARE(controls.speedLabel(), QStringLiteral("0.50\u00d7"));
        QCOMPARE(controls.expanded(), QString());
        // Leaves the shared gate without a failure for the cases that follow.
        m_gate.failure.clear();
    }

    void swatchesAreAskedOncePerWholePercent()
    {
        m_rendered.clear();
        // The stores are declared before the model that points at them, so they are destroyed
        // after it.
        LookSwatchStore swatches(recordingRenderer());
        RemoteImageStore images(RemoteImageStore::Dependencies{nullptr, {m_folder.path()}});
        const auto adjusted = session(QStringLiteral("aurora-drift"), QUrl::fromLocalFile(m_thumbnail).toString());
        AdjustControlsModel controls;
        controls.setSwatchStore(&swatches);
        controls.setImageStore(&images);
        QAbstractItemModelTester tester(controls.looks());
        // Listens before the session is set, so no row change can slip by uncounted.
        QSignalSpy rowsChanged(controls.looks(), &QAbstractItemModel::dataChanged);
        controls.setSession(adjusted.get());
        QTRY_VERIFY_WITH_TIMEOUT(controls.hasBase(), 60000);
        // The base picture loads first, and the first render then uses the session's starting
        // strength of 100 percent.
        QTRY_COMPARE_WITH_TIMEOUT(rendered(), QList<int>{100}, 60000);
        // The new swatch changes its one row.
        QTRY_COMPARE_WITH_TIMEOUT(rowsChanged.count(), 1, 60000);
        // Ash's place among the 17 rows, counted from zero. The recording renderer returns a
        // picture for Ash alone, so no other row may report a change.
        const int ashRow = 13;
        QCOMPARE(controls.looks()->rows().at(ashRow).lookId, QStringLiteral("ash"));
        QCOMPARE(rowsChanged.at(0).at(0).toModelIndex().row(), ashRow);
        QCOMPARE(rowsChanged.at(0).at(1).toModelIndex().row(), ashRow);
        QVERIFY(controls.looks()->data(controls.looks()->index(ashRow), AdjustLooksModel::HasSwatchRole).toBool());

        controls.setStrength(0.755);
        // The swatch percent rounds while the shown strength cuts off, so 0.755 gives a render at
        // 76 beside a label of 75.
        QTRY_COMPARE_WITH_TIMEOUT(rendered(), (QList<int>{100, 76}), 60000);
        QCOMPARE(controls.swatchPercent(), 76);
        QCOMPARE(controls.shownStrength(), 75);
        controls.setStrength(0.757); // the same whole percent
        controls.setStrength(0.6);
        // 0.757 also rounds to 76 and adds no entry of its own, so 60 comes straight after the one
        // 76.
        QTRY_COMPARE_WITH_TIMEOUT(rendered(), (QList<int>{100, 76, 60}), 60000);
    }

    void noThumbnailAsksForNothing_data()
    {
        QTest::addColumn<QString>("thumbnail");
        // The space in the host and the broken percent escape keep this from parsing as a URL. It
        // has to be treated like an empty thumbnail.
        QTest::newRow("not a URL") << QStringLiteral("http://exa mple.com/%zz");
        QTest::newRow("empty") << QString();
    }

    void noThumbnailAsksForNothing()
    {
        QFETCH(QString, thumbnail);
        m_rendered.clear();
        LookSwatchStore swatches(recordingRenderer());
        const auto adjusted = session(QStringLiteral("aurora-drift"), thumbnail);
        AdjustControlsModel controls;
        controls.setSwatchStore(&swatches);
        controls.setSession(adjusted.get());
        // A change of strength normally asks for new swatches. Without a base picture it must not.
        controls.setStrength(0.3);
        QVERIFY(!controls.hasBase());
        QVERIFY(rendered().isEmpty());
    }
};

// Supplies main() with an application object. The moc include after it is needed because the
// Q_OBJECT class is defined in this .cpp file and not in a header.
QTEST_MAIN(tst_AdjustControlsModel)
#include "tst_AdjustControlsModel.moc"
