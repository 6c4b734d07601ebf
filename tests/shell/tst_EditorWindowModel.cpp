// The editor window's state and rules: labels, snapping, saving with its progress and both ways a
// save can fail, and the answers to Escape.
#include "catalog/Loop.h"
#include "catalog/CatalogText.h"
#include "editor/EditorPreviewController.h"
#include "editor/LookSwatchStore.h"
#include "editor/SaveGate.h"
#include "modals/TavroAlert.h"
#include "platform/core/AppNotifications.h"
#include "shell/EditorWindowModel.h"
#include "shell/LookSwatchRowModel.h"
#include "support/FakeLoopPlayer.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <clocale>
#include <functional>
#include <memory>

namespace {

// Runs a table of named cases against an EditorWindowModel whose preview player is a fake and
// whose save stays pending until a case opens the gate. rules_data() turns the table into rows
// that carry an index, and rules() builds a fresh Rig for the row and hands it to that case's
// check. A check drives the model through the Rig's helpers or directly, then compares the model's
// properties, the calls the gate recorded, and the Rig's list of events. Order matters around a
// save: an edit must exist before it starts, and a wanted failure is set before the gate opens.
constexpr int deadline = 60000;
// The sign that follows a speed in labels and in default names, as in "0.75×".
const QString times = QStringLiteral("\u00d7");

// Without a preview the address stays empty, which is what makes the controller report "Preview
// unavailable". The title is the first part of each default name the cases expect.
Loop loopWith(const QString& id, bool hasPreview = true)
{
    Loop loop;
    loop.id = id;
    loop.title = QStringLiteral("Aurora");
    if (hasPreview)
        loop.previewHdUrl = QStringLiteral("https://cdn.example.com/aurora.mp4");
    return loop;
}

// One editor window over a fake preview, a save the test ends, and a record of what it closed,
// posted and raised, in order.
struct Rig
{
    // The swatch renderer returns no images, so no case depends on rendered swatches. The
    // callbacks set up here capture this, so a Rig must stay where it was built.
    explicit Rig(const Loop& loop = loopWith(QStringLiteral("aurora-drift")))
        : swatches([](const QImage&, int) { return QHash<QString, QImage>(); })
    {
        EditorPreviewController::Dependencies preview;
        // The last case casts the controller's player to FakeLoopPlayer, which holds only as long
        // as this factory makes nothing else.
        preview.makePlayer = [](const QUrl& url) -> std::shared_ptr<LoopPlayer> {
            return FakeLoopPlayer::make(url.toString());
        };
        controller = std::make_unique<EditorPreviewController>(loop, preview);
        EditorWindowModel::Dependencies deps;
        // Each save lands in gate.calls and then waits, so a case can look at the model mid-render
        // before it calls gate.open().
        deps.createEdit = gate.createEdit();
        // The alert is kept for its texts and actions, and also logged, so its place among closes
        // and completions can be checked.
        deps.alert = [this](const TavroAlert& alert) {
            alerts << alert;
            events << QStringLiteral("alert");
        };
        deps.swatches = &swatches;
        // Closing is only logged here and does not release the model, so a case can still inspect
        // the model after "close" was asked.
        model = std::make_shared<EditorWindowModel>(loop, controller.get(), [this] { events << QStringLiteral("close"); },
                                                    deps);
        // The notifications object is shared by all rows. With the gate as context the connection
        // ends with this Rig, and a later row's post cannot reach a destroyed one.
        QObject::connect(&AppNotifications::shared(), &AppNotifications::editRenderCompleted, &gate,
                         [this](const QString& id) { events << QStringLiteral("completed ") + id; });
    }

    // A save still running ends here, so no model outlives its rig.
    ~Rig()
    {
        // A running save holds its own reference to the model, so the reset below may not delete
        // it. This pointer turns null once the model is really gone.
        QPointer<EditorWindowModel> left(model.get());
        model.reset();
        if (!left)
            return;
        // Ending the save as a failure may raise an alert, which writes to alerts and events. That
        // is why it happens in the destructor's body, while the members still exist.
        gate.failure = QStringLiteral("The test ended.");
        gate.open();
        QTest::qWaitFor([&left] { return !left; }, deadline);
    }

    // A drag of the speed slider that ends at `speed`.
    void dragSpeedTo(double speed)
    {
        // Setting the speed is the drag and releasing is its end. Both are needed, because 1.02
        // stays 1.02 until the release snaps it to 1.0.
        model->setSpeed(speed);
        model->speedReleased();
    }
    void pickLook(const char* id) { model->looks()->choose(QString::fromLatin1(id)); }
    void startSave()
    {
        // save() does nothing without an edit, so a look is picked first. It also adds "Ash" to
        // the default name a case sees in the recorded call.
        pickLook("ash");
        model->save();
    }
    // The shell's close: the preview stops and its hold on the model goes.
    void closePanel()
    {
        controller->stop();
        // During a save this is not the last reference, so the model lives on. rig.model is null
        // from here, so a case that still needs the model takes a QPointer beforehand.
        model.reset();
    }
    // Escape goes through the shared notification, as in the application, so it also tests whether
    // the model is still listening.
    void escape() { emit AppNotifications::shared().tavroEditorEscape(); }

    // Members are destroyed in reverse order: the model goes before the controller and the
    // swatches it holds plain pointers to, and before the gate that serves its saves.
    SaveGate gate;
    LookSwatchStore swatches;
    std::unique_ptr<EditorPreviewController> controller;
    std::shared_ptr<EditorWindowModel> model;
    QList<TavroAlert> alerts;
    QStringList events;
};

// Makes LC_NUMERIC write a decimal comma for the rest of the case; false when no such locale can
// be made here.
bool useCommaLocale(QTemporaryDir& locales)
{
    // Compiles the German locale into the temporary directory, so the case does not need it
    // installed on the system.
    QProcess make;
    make.start(QStringLiteral("localedef"), {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                             QStringLiteral("UTF-8"), locales.filePath(QStringLiteral("de_DE.UTF-8"))});
    // A localedef that cannot be started also ends here, since waitForFinished() then returns
    // false.
    if (!make.waitForFinished(60000) || make.exitCode() != 0)
        return false;
    // The C library looks for locales in this directory, so it must be set before setlocale() is
    // called.
    qputenv("LOCPATH", locales.path().toLocal8Bit());
    return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

// The name becomes the test row's name. The check gets a Rig over the default loop; a case that
// needs another loop ignores it and builds its own.
struct Case
{
    const char* name;
    std::function<void(Rig&)> check;
};

// Drags to the released value and checks what the model makes of it: 1.252 released, for example,
// is expected to read back as a speed of 1.25.
void expectSpeed(Rig& rig, double released, double speed, const QString& label, bool hasEdit)
{
    rig.dragSpeedTo(released);
    QCOMPARE(rig.model->speed(), speed);
    QCOMPARE(rig.model->speedLabel(), label);
    QCOMPARE(rig.model->hasEdit(), hasEdit);
}

const QList<Case>& cases()
{
    static const QList<Case> table = {
        {"opening state",
         [](Rig& rig) {
             EditorWindowModel& model = *rig.model;
             QCOMPARE(model.speedLabel(), QStringLiteral("1.0") + times + QStringLiteral(" (unchanged)"));
             QCOMPARE(model.lookId(), QStringLiteral("original"));
             QCOMPARE(model.looks()->lookName(), QStringLiteral("Original"));
             QVERIFY(!model.showFineTune());
             QCOMPARE(model.strengthLabel(), QStringLiteral("100%"));
             QCOMPARE(model.name(), QString());
             QCOMPARE(model.defaultName(), QStringLiteral("Aurora"));
             QVERIFY(!model.hasEdit());
             QVERIFY(!model.isThirtyFps());
             QCOMPARE(model.minimumSpeed(), 0.5);
             QVERIFY(!model.isRendering());
             QCOMPARE(model.errorTextOrEmpty(), QString());
             // With no edit, save() must not reach the gate at all.
             model.save();
             QVERIFY(rig.gate.calls.isEmpty());
         }},
        {"a drag reads the raw speed, a release at 1.02 snaps to 1.0",
         [](Rig& rig) {
             // During the drag the label already says faster, yet 1.02 does not count as an edit,
             // since a release there would return to 1.0.
             rig.model->setSpeed(1.02);
             QCOMPARE(rig.model->speedLabel(), QStringLiteral("1.02") + times + QStringLiteral(" (faster)"));
             QVERIFY(!rig.model->hasEdit());
             expectSpeed(rig, 1.02, 1.0, QStringLiteral("1.0") + times + QStringLiteral(" (unchanged)"), false);
         }},
        {"release at 0.75",
         [](Rig& rig) {
             expectSpeed(rig, 0.75, 0.75, QStringLiteral("0.75") + times + QStringLiteral(" (slower)"), true);
             QCOMPARE(rig.model->defaultName(), QStringLiteral("Aurora \u00b7 0.75") + times);
         }},
        {"release at 1.25",
         [](Rig& rig) { expectSpeed(rig, 1.25, 1.25, QStringLiteral("1.25") + times + QStringLiteral(" (faster)"), true); }},
        {"a release at 1.252 stops on the step the label shows",
         [](Rig& rig) {
             expectSpeed(rig, 1.252, 1.25, QStringLiteral("1.25") + times + QStringLiteral(" (faster)"), true);
             QCOMPARE(rig.model->defaultName(), QStringLiteral("Aurora \u00b7 1.25") + times);
             rig.startSave();
             // The saved speed is the stepped one: 1.252 would otherwise be rendered under a label
             // and a name that say 1.25.
             QCOMPARE(rig.gate.calls.at(0).speed, 1.25);
             QCOMPARE(rig.gate.calls.at(0).name, QStringLiteral("Aurora \u00b7 1.25") + times + QStringLiteral(" \u00b7 Ash"));
         }},
        {"a drag stops on steps too, before the release",
         [](Rig& rig) {
             // Speeds move in steps of 0.01: 0.6271 is 62.71 steps, which rounds to 63, and the
             // preview controller gets the same 0.63.
             rig.model->setSpeed(0.6271);
             QCOMPARE(rig.model->speed(), 0.63);
             QCOMPARE(rig.model->speedLabel(), QStringLiteral("0.63") + times + QStringLiteral(" (slower)"));
             QCOMPARE(rig.model->controller()->desiredSpeed(), 0.63);
         }},
        {"1.2951 shows 1.30 and names 1.3",
         [](Rig& rig) {
             // 129.51 steps round to 130. The label keeps two decimals, "1.30", while the name
             // drops the trailing zero, "1.3".
             expectSpeed(rig, 1.2951, 1.3, QStringLiteral("1.30") + times + QStringLiteral(" (faster)"), true);
             QCOMPARE(rig.model->defaultName(), QStringLiteral("Aurora \u00b7 1.3") + times);
         }},
        {"0.625 under a comma LC_NUMERIC",
         [](Rig& rig) {
             QTemporaryDir locales;
             if (!useCommaLocale(locales))
                 QSKIP("no German locale can be made here");
             // Runs however the case is left, including the early return of a failed QCOMPARE, so
             // later rows do not inherit the decimal comma.
             const auto restore = qScopeGuard([] { std::setlocale(LC_NUMERIC, "C"); });
             char probe[16];
             // Proves the locale is in force. 0.625 is exact in binary, so printf rounds the tie
             // to the even digit and writes "0,62"; the model must still show "0.63", rounded up
             // and with a point.
             std::snprintf(probe, sizeof probe, "%.2f", 0.625);
             QCOMPARE(QByteArray(probe), QByteArray("0,62"));
             expectSpeed(rig, 0.625, 0.63, QStringLiteral("0.63") + times + QStringLiteral(" (slower)"), true);
             QCOMPARE(rig.model->defaultName(), QStringLiteral("Aurora \u00b7 0.63") + times);
         }},
        {"a 30 fps loop cannot slow down",
         [](Rig&) {
             // loopWith() varies only the id here, so the id alone decides that this loop counts
             // as 30 fps.
             Rig thirty(loopWith(QStringLiteral("amber-fields")));
             QVERIFY(thirty.model->isThirtyFps());
             QCOMPARE(thirty.model->minimumSpeed(), 1.0);
             // 0.8 lies below this loop's minimum and is raised to 1.0, which leaves no edit.
             // Speeding up to 1.3 is still allowed.
             expectSpeed(thirty, 0.8, 1.0, QStringLiteral("1.0") + times + QStringLiteral(" (unchanged)"), false);
             expectSpeed(thirty, 1.3, 1.3, QStringLiteral("1.30") + times + QStringLiteral(" (faster)"), true);
         }},
        {"a look enables Save, strength 0 disables it",
         [](Rig& rig) {
             rig.pickLook("solaris");
             QCOMPARE(rig.model->lookId(), QStringLiteral("solaris"));
             QVERIFY(rig.model->hasEdit());
             QCOMPARE(rig.model->defaultName(), QStringLiteral("Aurora \u00b7 Solaris"));
             // At strength 0 the look changes nothing, so it is no edit and the preview gets no
             // cube, although a look was picked.
             rig.model->setStrength(0);
             QVERIFY(!rig.model->hasEdit());
             QVERIFY(!rig.model->controller()->currentCube());
         }},
        {"strength 0.657 shows 65%, progress 0.657 shows 66%",
         [](Rig& rig) {
             // The two percentages differ on purpose: strength is cut off, 65.7 to 65, while
             // progress is rounded, 65.7 to 66.
             rig.model->setStrength(0.657);
             QCOMPARE(rig.model->strengthLabel(), QStringLiteral("65%"));
             rig.startSave();
             rig.gate.progress(0.657);
             QCOMPARE(rig.model->progressLabel(), QStringLiteral("66%"));
         }},
        {"progress moves once per whole percent",
         [](Rig& rig) {
             rig.startSave();
             QVERIFY(rig.model->isRendering());
             QVERIFY(!rig.model->looks()->isEnabled());
             QCOMPARE(rig.model->statusText(), EditorWindowModel::preparingText);
             // Created after the save has started, so it counts only the changes that the reported
             // fractions cause.
             QSignalSpy moved(rig.model.get(), &EditorWindowModel::renderProgressChanged);
             QList<double> shown;
             // 0.001 is the first progress and is taken. 0.004 still rounds to 0%, so the model
             // keeps 0.001. 0.006 rounds to 1% and moves it, which makes two signals for three
             // reports.
             for (double fraction : {0.001, 0.004, 0.006}) {
                 rig.gate.progress(fraction);
                 shown << rig.model->renderProgressOrZero();
             }
             QCOMPARE(shown, (QList<double>{0.001, 0.001, 0.006}));
             QCOMPARE(moved.count(), 2);
             QCOMPARE(rig.model->statusText(), EditorWindowModel::renderingText);
         }},
        {"a 250-character name saves its first 200",
         [](Rig& rig) {
             // The cut is checked in the call the gate received, the name that is actually saved.
             rig.model->setName(QString(250, QLatin1Char('n')));
             rig.startSave();
             QCOMPARE(rig.gate.calls.at(0).name, QString(200, QLatin1Char('n')));
         }},
        {"a blank name saves under the default name",
         [](Rig& rig) {
             // A name of spaces counts as none. The default name then lists both edits, the speed
             // before the look.
             rig.model->setName(QStringLiteral("   "));
             rig.dragSpeedTo(0.75);
             rig.startSave();
             const SaveGate::Call call = rig.gate.calls.at(0);
             QCOMPARE(call.name, QStringLiteral("Aurora \u00b7 0.75") + times + QStringLiteral(" \u00b7 Ash"));
             QCOMPARE(call.speed, 0.75);
             QCOMPARE(call.lookId, QStringLiteral("ash"));
         }},
        {"Escape without changes closes at once",
         [](Rig& rig) {
             rig.escape();
             QCOMPARE(rig.events, QStringList{QStringLiteral("close")});
         }},
        {"Escape with changes asks; Keep Editing keeps, Discard closes",
         [](Rig& rig) {
             rig.pickLook("ash");
             rig.escape();
             QCOMPARE(rig.events, QStringList{QStringLiteral("alert")});
             const TavroAlert asked = rig.alerts.at(0);
             QCOMPARE(asked.icon, QStringLiteral("slider.horizontal.3"));
             QCOMPARE(asked.title, QStringLiteral("Discard this version?"));
             QCOMPARE(asked.message, QStringLiteral("Your speed and colour changes haven't been saved."));
             QVERIFY(!asked.detailed);
             QCOMPARE(asked.primaryLabel, QStringLiteral("Keep Editing"));
             // An empty action means that Keep Editing only dismisses the alert; the model has
             // dropped nothing, as the look id below shows.
             QVERIFY(!asked.primaryAction);
             QCOMPARE(asked.secondaryLabelText(), QStringLiteral("Discard"));
             QCOMPARE(rig.model->lookId(), QStringLiteral("ash"));
             // Runs Discard by hand, as pressing the button would; only now is a close asked.
             asked.secondaryAction();
             QCOMPARE(rig.events, (QStringList{QStringLiteral("alert"), QStringLiteral("close")}));
         }},
        {"Escape while rendering closes and the render goes on",
         [](Rig& rig) {
             // The picked look is still an unsaved edit, but a running render takes precedence:
             // Escape closes without the discard question.
             rig.startSave();
             rig.escape();
             QCOMPARE(rig.events, QStringList{QStringLiteral("close")});
             QVERIFY(rig.model->isRendering());
         }},
        {"success posts the version before closing",
         [](Rig& rig) {
             rig.startSave();
             rig.gate.open();
             QTRY_COMPARE_WITH_TIMEOUT(rig.events.size(), 2, deadline);
             QCOMPARE(rig.events, (QStringList{QStringLiteral("completed edit-7"), QStringLiteral("close")}));
             // The model stays in its rendering state after a success, so it does not become
             // editable again before the window closes.
             QVERIFY(rig.model->isRendering());
         }},
        {"a failure with the window open shows the error line",
         [](Rig& rig) {
             rig.gate.failure = QStringLiteral("Server said no.");
             rig.startSave();
             rig.gate.progress(0.2);
             rig.gate.open();
             QTRY_VERIFY_WITH_TIMEOUT(!rig.model->isRendering(), deadline);
             // With the window open the failure is told in its error line, so neither an alert nor
             // a close may be logged.
             QVERIFY(rig.events.isEmpty());
             QVERIFY(!rig.model->hasRenderProgress());
             QVERIFY(rig.model->looks()->isEnabled());
             QCOMPARE(rig.model->errorTextOrEmpty(), QStringLiteral("Server said no."));
             // Starting another save clears the old error at once, before that save has ended.
             rig.model->save();
             QCOMPARE(rig.model->errorTextOrEmpty(), QString());
         }},
        {"a failure after the close raises the alert, kept alive by its save",
         [](Rig& rig) {
             rig.gate.failure = QStringLiteral("Server said no.");
             rig.startSave();
             // Taken before closePanel() empties rig.model. It stays set while the pending save
             // holds the model and turns null when that save ends.
             QPointer<EditorWindowModel> model(rig.model.get());
             rig.closePanel();
             QVERIFY(model);
             // A closed window no longer answers Escape: the events at the end hold the failure's
             // alert and nothing else.
             rig.escape();
             rig.gate.progress(0.5);
             QCOMPARE(model->renderProgressOrZero(), 0.5);
             rig.gate.open();
             QTRY_VERIFY_WITH_TIMEOUT(!model, deadline);
             QCOMPARE(rig.events, QStringList{QStringLiteral("alert")});
             const TavroAlert failed = rig.alerts.at(0);
             QCOMPARE(failed.icon, QStringLiteral("exclamationmark.triangle"));
             QCOMPARE(failed.title, QStringLiteral("Adjust failed"));
             // The message joins the loop's title, wrapped by CatalogText::isolated(), with the
             // reason the save gave.
             QCOMPARE(failed.message, CatalogText::isolated("Aurora") + QStringLiteral(" could not be rendered. Server said no."));
             QCOMPARE(failed.primaryLabel, QStringLiteral("OK"));
             QVERIFY(!failed.hasSecondary());
         }},
        {"a success after the close still posts and asks its own close",
         [](Rig& rig) {
             rig.startSave();
             rig.closePanel();
             rig.gate.open();
             QTRY_COMPARE_WITH_TIMEOUT(rig.events.size(), 2, deadline);
             // The close is asked even though the panel is already gone, so whoever supplies that
             // callback must accept a late call.
             QCOMPARE(rig.events, (QStringList{QStringLiteral("completed edit-7"), QStringLiteral("close")}));
         }},
        {"no preview address: the message shows, saving works",
         [](Rig&) {
             Rig bare(loopWith(QStringLiteral("aurora-drift"), false));
             QCOMPARE(bare.model->controller()->failureMessage(), QStringLiteral("Preview unavailable"));
             // Showing the window without a preview must not get in the way: the save below still
             // completes and closes.
             bare.model->appeared();
             bare.startSave();
             bare.gate.open();
             QTRY_COMPARE_WITH_TIMEOUT(bare.events.size(), 2, deadline);
             QCOMPARE(bare.events, (QStringList{QStringLiteral("completed edit-7"), QStringLiteral("close")}));
         }},
        {"the preview follows the raw values and starts when shown",
         [](Rig& rig) {
             rig.model->appeared();
             auto* player = static_cast<FakeLoopPlayer*>(rig.controller->player().get());
             QVERIFY(!player->isPaused());
             // No release follows, so this shows that the preview hears the speed during the drag
             // itself.
             rig.model->setSpeed(0.51);
             QCOMPARE(rig.controller->desiredSpeed(), 0.51);
             rig.pickLook("ash");
             QVERIFY(rig.controller->currentCube() != nullptr);
         }},
    };
    return table;
}

} // namespace

class tst_EditorWindowModel : public QObject
{
    Q_OBJECT

private slots:
    // Rows carry an index instead of the case, so the check functions need not pass through Qt's
    // test data. The table keeps its order between both methods because it is built once.
    void rules_data()
    {
        QTest::addColumn<int>("index");
        for (int index = 0; index < cases().size(); ++index)
            QTest::newRow(cases().at(index).name) << index;
    }

    void rules()
    {
        QFETCH(int, index);
        // Declared before the check runs and destroyed after it, so a save the case left pending
        // is ended before the next row starts.
        Rig rig;
        cases().at(index).check(rig);
    }
};

QTEST_MAIN(tst_EditorWindowModel)
#include "tst_EditorWindowModel.moc"
