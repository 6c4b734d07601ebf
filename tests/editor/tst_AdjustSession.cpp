/*
 * Checks how an AdjustSession turns a speed, a look, a strength and a name into labels, a preview
 * speed and a save. Most tests get their session from session(), which sends saves to a SaveGate:
 * a save stays pending until the test opens the gate, so the state in between can be examined
 * without timing. The preview side runs on a FakeLoopPlayer, which records what it is told. A slot
 * ending in _data fills the rows that the slot of the same name fetches, one run per row.
 */
#include "catalog/Loop.h"
#include "catalog/CatalogText.h"
#include "editor/AdjustSession.h"
#include "editor/SaveGate.h"
#include "editor/ColorLook.h"
#include "platform/core/AppNotifications.h"
#include "platform/core/Error.h"
#include "support/FakeLoopPlayer.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <clocale>
#include <cstdio>
#include <memory>

class tst_AdjustSession : public QObject
{
    Q_OBJECT

    static Loop loop(const QString& id = QStringLiteral("aurora-drift"))
    {
        Loop result;
        result.id = id;
        result.title = QStringLiteral("Aurora");
        result.previewHdUrl = QStringLiteral("https://cdn.example.com/aurora.mp4");
        return result;
    }

    // The player is created only when the preview asks for one, so `made` is filled at that moment
    // and not on return; what it points to must still exist then.
    static EditorPreviewController::Dependencies fakePreview(std::shared_ptr<FakeLoopPlayer>* made = nullptr)
    {
        EditorPreviewController::Dependencies result;
        result.makePlayer = [made](const QUrl& url) -> std::shared_ptr<LoopPlayer> {
            auto player = FakeLoopPlayer::make(url.toString());
            if (made)
                *made = player;
            return player;
        };
        return result;
    }

    // The session holds on to the gate through createEdit and to `alerts` through the alert
    // function, so both must outlive it. Without a list, alerts are dropped.
    std::shared_ptr<AdjustSession> session(SaveGate& gate, QList<AdjustSession::FailureAlert>* alerts = nullptr,
                                           const Loop& adjusted = loop())
    {
        AdjustSession::Dependencies dependencies;
        dependencies.createEdit = gate.createEdit();
        dependencies.preview = fakePreview();
        dependencies.alert = [alerts](const AdjustSession::FailureAlert& alert) {
            if (alerts)
                *alerts << alert;
        };
        return std::make_shared<AdjustSession>(adjusted, std::move(dependencies));
    }

    // Kept apart from the slots so that the same cases run under the default locale and under one
    // with a decimal comma. The label and the name follow different rules: the label keeps two
    // decimals (0.50×) while the name trims them (0.5×). A speed of 0.98 shows in the label but
    // counts as normal in the name, and a look at strength 0 is left out of the name.
    void checkNames()
    {
        SaveGate gate;
        struct Case
        {
            double speed;
            const char* lookId;
            double strength;
            const char* label;
            const char* name;
        };
        const Case cases[] = {
            {1.0, "original", 1.0, "1.0\u00d7", "Aurora"},
            {0.5, "ash", 1.0, "0.50\u00d7", "Aurora \u00b7 0.5\u00d7 \u00b7 Ash"},
            {1.25, "original", 1.0, "1.25\u00d7", "Aurora \u00b7 1.25\u00d7"},
            {0.75, "original", 1.0, "0.75\u00d7", "Aurora \u00b7 0.75\u00d7"},
            {1.0, "ash", 0.6, "1.0\u00d7", "Aurora \u00b7 Ash"},
            {1.0005, "rosegold", 1.0, "1.0\u00d7", "Aurora \u00b7 Rose Gold"},
            {0.98, "original", 1.0, "0.98\u00d7", "Aurora"},
            {1.5, "solaris", 0.0, "1.50\u00d7", "Aurora \u00b7 1.5\u00d7"},
        };
        for (const Case& each : cases) {
            const auto adjusted = session(gate);
            adjusted->setSpeed(each.speed);
            adjusted->setLookId(QString::fromLatin1(each.lookId));
            adjusted->setStrength(each.strength);
            QCOMPARE(adjusted->speedLabel(), QString::fromUtf8(each.label));
            QCOMPARE(adjusted->defaultName(), QString::fromUtf8(each.name));
        }
    }

private slots:
    void editRules_data()
    {
        QTest::addColumn<QString>("loopId");
        QTest::addColumn<double>("speed");
        QTest::addColumn<QString>("lookId");
        QTest::addColumn<double>("strength");
        QTest::addColumn<bool>("hasColorChange");
        QTest::addColumn<bool>("hasEdit");
        // The columns after the inputs are the expected hasColorChange and hasEdit; a speed change
        // alone sets only the second.
        QTest::newRow("new session") << "aurora-drift" << 1.0 << "original" << 1.0 << false << false;
        QTest::newRow("0.98 snaps to 1") << "aurora-drift" << 0.98 << "original" << 1.0 << false << false;
        QTest::newRow("0.96 is slower") << "aurora-drift" << 0.96 << "original" << 1.0 << false << true;
        // The same 0.96 is an edit for one loop and not for another, so the loop's id has to reach
        // the session for this row to mean anything.
        QTest::newRow("0.96 on a 30 fps loop") << "amber-fields" << 0.96 << "original" << 1.0 << false << false;
        QTest::newRow("solaris at 0") << "aurora-drift" << 1.0 << "solaris" << 0.0 << false << false;
        QTest::newRow("ash at 0.6") << "aurora-drift" << 1.0 << "ash" << 0.6 << true << true;
        // An id that matches no known look still counts as a colour change, and is saved like one.
        QTest::newRow("unknown look") << "aurora-drift" << 1.0 << "sepia-x" << 1.0 << true << true;
    }

    void editRules()
    {
        QFETCH(QString, loopId);
        QFETCH(double, speed);
        QFETCH(QString, lookId);
        QFETCH(double, strength);
        QFETCH(bool, hasColorChange);
        QFETCH(bool, hasEdit);
        SaveGate gate;
        const auto adjusted = session(gate, nullptr, loop(loopId));
        adjusted->setSpeed(speed);
        adjusted->setLookId(lookId);
        adjusted->setStrength(strength);
        QCOMPARE(adjusted->hasColorChange(), hasColorChange);
        QCOMPARE(adjusted->hasEdit(), hasEdit);
        int finished = 0;
        adjusted->save([&] { ++finished; });
        // The save begins inside save() itself, so no event loop is needed before this check.
        // Without an edit nothing starts, and the callback isn't called either.
        QCOMPARE(adjusted->isRendering(), hasEdit);
        QCOMPARE(gate.calls.size(), hasEdit ? 1 : 0);
        QCOMPARE(finished, 0);
    }

    void labelsAndDefaultNames() { checkNames(); }

    void labelsAndDefaultNamesUnderACommaLocale()
    {
        QTemporaryDir locales;
        QProcess make;
        // The locale is compiled into a temporary folder because a machine may not have a German
        // one installed; where localedef is missing or fails, the test is skipped.
        make.start(QStringLiteral("localedef"), {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                                 QStringLiteral("UTF-8"), locales.filePath(QStringLiteral("de_DE.UTF-8"))});
        if (!make.waitForFinished(60000) || make.exitCode() != 0)
            QSKIP("no German locale can be made here");
        // The C library looks for locales in LOCPATH, so it must be set before setlocale().
        qputenv("LOCPATH", locales.path().toLocal8Bit());
        QVERIFY(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"));
        char probe[16];
        // Proves that the comma is really in force; otherwise checkNames() could pass without
        // testing anything.
        std::snprintf(probe, sizeof probe, "%.2f", 1.25);
        QCOMPARE(QByteArray(probe), QByteArray("1,25"));
        checkNames();
        // The numeric locale belongs to the whole process, so it is put back for the tests that
        // follow. A failed comparison in checkNames() returns only from that method, so this line
        // still runs.
        std::setlocale(LC_NUMERIC, "C");
    }

    void aBlankNameSavesUnderTheDefaultName()
    {
        SaveGate gate;
        const auto adjusted = session(gate);
        adjusted->setLookId(QStringLiteral("ash"));
        adjusted->setStrength(0.6);
        // Spaces alone count as no name, so the save falls back to the name built from the loop
        // and the look.
        adjusted->setName(QStringLiteral("   "));
        adjusted->save({});
        QCOMPARE(gate.calls.size(), 1);
        QCOMPARE(gate.calls[0].name, QStringLiteral("Aurora \u00b7 Ash"));
        QCOMPARE(gate.calls[0].lookId, QStringLiteral("ash"));
        QCOMPARE(gate.calls[0].strength, 0.6);
        QCOMPARE(gate.calls[0].speed, 1.0);
    }

    // Wherever the slider lets go, the session keeps the step its label shows: the preview plays,
    // the label reads, the default name says and the save asks for the same speed.
    void sliderPositionsStopOnTheStepsTheLabelShows_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("speed");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("saved"); // 0: nothing to save
        const QString x = QStringLiteral("\u00d7");
        const QString aurora = QStringLiteral("Aurora \u00b7 ");
        QTest::newRow("1.252") << 1.252 << 1.25 << "1.25" + x << aurora + "1.25" + x << 1.25;
        // Rounds to the nearest hundredth: 1.2549 becomes 1.25, while 1.2951 below becomes 1.30.
        QTest::newRow("1.2549") << 1.2549 << 1.25 << "1.25" + x << aurora + "1.25" + x << 1.25;
        QTest::newRow("0.747") << 0.747 << 0.75 << "0.75" + x << aurora + "0.75" + x << 0.75;
        QTest::newRow("1.2951") << 1.2951 << 1.3 << "1.30" + x << aurora + "1.3" + x << 1.3;
        QTest::newRow("1.05") << 1.05 << 1.05 << "1.05" + x << aurora + "1.05" + x << 1.05;
        QTest::newRow("0.5049") << 0.5049 << 0.5 << "0.50" + x << aurora + "0.5" + x << 0.5;
        QTest::newRow("1.4999") << 1.4999 << 1.5 << "1.50" + x << aurora + "1.5" + x << 1.5;
        QTest::newRow("1.004 is normal speed") << 1.004 << 1.0 << "1.0" + x << QStringLiteral("Aurora") << 0.0;
        // Rounding comes first and gives 0.98, which the label shows; that is near enough to 1 to
        // leave nothing to save. At 0.969 the step is 0.97, which is an edit.
        QTest::newRow("0.981 plays as 1.0") << 0.981 << 0.98 << "0.98" + x << QStringLiteral("Aurora") << 0.0;
        QTest::newRow("0.969 is slower") << 0.969 << 0.97 << "0.97" + x << aurora + "0.97" + x << 0.97;
    }

    void sliderPositionsStopOnTheStepsTheLabelShows()
    {
        QFETCH(double, position);
        QFETCH(double, speed);
        QFETCH(QString, label);
        QFETCH(QString, name);
        QFETCH(double, saved);
        SaveGate gate;
        const auto adjusted = session(gate);
        adjusted->setSpeed(position);
        // The controller learns of a new speed only through this call, so it must come before
        // desiredSpeed() is read.
        adjusted->pushToController();
        QCOMPARE(adjusted->speed(), speed);
        QCOMPARE(adjusted->speedLabel(), label);
        QCOMPARE(adjusted->defaultName(), name);
        QCOMPARE(adjusted->controller().desiredSpeed(), speed);
        adjusted->save({});
        QCOMPARE(gate.calls.size(), saved == 0 ? 0 : 1);
        if (saved != 0) {
            QCOMPARE(gate.calls[0].speed, saved);
            QCOMPARE(gate.calls[0].name, name);
        }
    }

    void theEffectiveSpeedIsSaved()
    {
        SaveGate gate;
        const auto adjusted = session(gate);
        adjusted->setSpeed(0.3);
        adjusted->setName(QStringLiteral("Slow"));
        adjusted->save({});
        // The request for 0.3 is raised to 0.5 before it reaches the save.
        QCOMPARE(gate.calls[0].speed, 0.5);
        QCOMPARE(gate.calls[0].name, QStringLiteral("Slow"));
    }

    void progressMovesOncePerWholePercent()
    {
        SaveGate gate;
        const auto adjusted = session(gate);
        adjusted->setSpeed(0.5);
        QList<std::optional<double>> published;
        connect(adjusted.get(), &AdjustSession::renderProgressChanged, this,
                [&] { published << adjusted->renderProgress(); });
        adjusted->save({});
        // Until the first report there is no progress value at all, which differs from a progress
        // of 0.
        QVERIFY(!adjusted->renderProgress());
        for (double fraction : {0.001, 0.004, 0.006, 0.5, 1.7})
            gate.progress(fraction);
        // 0.004 is dropped because it rounds to 0 percent like 0.001 before it; 0.006 rounds to 1
        // percent and is published with its own value. 1.7 is capped at 1.0.
        QCOMPARE(published, (QList<std::optional<double>>{0.001, 0.006, 0.5, 1.0}));
    }

    void success_data()
    {
        QTest::addColumn<bool>("stopFirst");
        QTest::newRow("panel open") << false;
        QTest::newRow("stopped meanwhile") << true;
    }

    void success()
    {
        QFETCH(bool, stopFirst);
        SaveGate gate;
        std::shared_ptr<AdjustSession> adjusted = session(gate);
        adjusted->setLookId(QStringLiteral("ash"));
        QSignalSpy completed(&AppNotifications::shared(), &AppNotifications::editRenderCompleted);
        int finished = 0;
        adjusted->save([&] { ++finished; });
        // A QPointer doesn't keep the session alive, so it can show when the session is really
        // destroyed.
        QPointer<AdjustSession> watched(adjusted.get());
        if (stopFirst) {
            adjusted->stop();
            adjusted.reset(); // the dock lets go; the save keeps the session
            QVERIFY(watched);
        }
        gate.open();
        QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, 60000);
        QCOMPARE(completed.at(0).at(0).toString(), QStringLiteral("edit-7"));
        // The callback runs once in both rows, even when the session was stopped before the save
        // ended.
        QCOMPARE(finished, 1);
        if (!stopFirst)
            QVERIFY(adjusted->isRendering()); // the rendering row stays until the panel goes
        adjusted.reset();
        // With the save over and the last handle gone, nothing may still hold the session; a
        // leftover reference would make this time out.
        QTRY_VERIFY_WITH_TIMEOUT(!watched, 60000);
    }

    void failure_data()
    {
        QTest::addColumn<bool>("stopFirst");
        QTest::newRow("panel open: inline text") << false;
        QTest::newRow("stopped: alert") << true;
    }

    void failure()
    {
        QFETCH(bool, stopFirst);
        SaveGate gate;
        gate.failure = QStringLiteral("Sign in to save an adjusted version.");
        QList<AdjustSession::FailureAlert> alerts;
        const auto adjusted = session(gate, &alerts);
        adjusted->setSpeed(0.5);
        QSignalSpy completed(&AppNotifications::shared(), &AppNotifications::editRenderCompleted);
        int finished = 0;
        adjusted->save([&] { ++finished; });
        // Gives the session a progress value first, so that the later check for none shows that
        // the failure cleared it.
        gate.progress(0.4);
        if (stopFirst)
            adjusted->stop();
        gate.open();
        QTRY_VERIFY_WITH_TIMEOUT(!adjusted->isRendering(), 60000);
        QCOMPARE(finished, 0);
        QCOMPARE(completed.count(), 0);
        QVERIFY(!adjusted->renderProgress());
        QCOMPARE(adjusted->errorTextOrEmpty(), gate.failure);
        // The error text is set in both rows, but the alert is raised only for a stopped session,
        // whose panel can no longer show the text.
        QCOMPARE(alerts.size(), stopFirst ? 1 : 0);
        if (stopFirst) {
            QCOMPARE(alerts[0].icon, QStringLiteral("exclamationmark.triangle"));
            QCOMPARE(alerts[0].title, QStringLiteral("Adjust failed"));
            QCOMPARE(alerts[0].message, CatalogText::isolated("Aurora") + QStringLiteral(" could not be rendered. Sign in to save an adjusted version."));
            QCOMPARE(alerts[0].primaryLabel, QStringLiteral("OK"));
        }
        // Saving again clears the line at once.
        adjusted->save({});
        QVERIFY(adjusted->errorTextOrEmpty().isEmpty());
        // The gate's earlier signal has passed, so this second save waits again and the session
        // stays in its rendering state.
        QVERIFY(adjusted->isRendering());
    }

    void thePreviewGetsTheRequestedSpeedAndStopsOnce()
    {
        std::shared_ptr<FakeLoopPlayer> player;
        AdjustSession::Dependencies dependencies;
        // No createEdit is supplied, so this session must not be asked to save.
        dependencies.preview = fakePreview(&player);
        AdjustSession adjusted(loop(), std::move(dependencies));
        adjusted.setSpeed(0.98);
        adjusted.pushToController();
        adjusted.controller().play();
        // The player gets 0.98 as requested, although a save would treat that speed as normal.
        QCOMPARE(player->speeds, std::vector<double>{0.98});
        adjusted.stop();
        adjusted.stop();
        QVERIFY(adjusted.stopped());
        QVERIFY(adjusted.controller().isStopped());
        // The second stop() must do nothing, so the player is paused once.
        QCOMPARE(player->pauseCalls, 1);
    }
};

// Runs the slots under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_AdjustSession)
#include "tst_AdjustSession.moc"
