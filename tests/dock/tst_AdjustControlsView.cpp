// The quick-adjust panel as a person uses it under X: the look strip with its swatches and tags,
// the chips and their slider rows, the way on to the editor window, naming with Return and Escape, the progress row and a failed save.
#include "catalog/RemoteImageStore.h"
#include "dock/AdjustControlsModel.h"
#include "editor/AdjustSession.h"
#include "editor/LookSwatchStore.h"
#include "editor/SaveGate.h"
#include "support/FakeLoopPlayer.h"
#include "support/QuickItems.h"
#include "theme/Theme.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <clocale>
#include <cmath>

namespace {

// The window's content: the controls plus counters for what they ask of their surroundings. The
// session starts as null so that the test can attach the stores first. Each keyboard request is
// added with concat, which makes a new array, so the property really changes and its order can be
// read back.
const char panel[] = R"(
import QtQuick
import Tavro.Theme
import Tavro.Dock

Rectangle {
    id: panel
    width: 960
    height: 420
    color: VXJColor.bg
    property var session: null
    property var keyboard: []
    property int cancels: 0
    property int saves: 0
    property int editors: 0
    readonly property var controls: adjust.model

    AdjustControls {
        id: adjust
        objectName: "adjustControls"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 40
        session: panel.session
        onCancelRequested: panel.cancels += 1
        onSaved: panel.saves += 1
        onEditorRequested: panel.editors += 1
        onKeyboardActive: (active) => panel.keyboard = panel.keyboard.concat([active])
    }
}
)";

} // namespace

// All cases share one window, one session and one save gate, and Qt Test runs them in the order
// they are declared. Each starts from what the one before left behind: Ash chosen by the second
// case is what later ones name and save, and the save begun while naming is the one that fails at
// the end. Moving or skipping a case changes the starting state of the rest.
class tst_AdjustControlsView : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    QString m_thumbnail;
    SaveGate m_gate;
    std::unique_ptr<LookSwatchStore> m_swatches;
    std::unique_ptr<RemoteImageStore> m_images;
    std::unique_ptr<AdjustSession> m_session;
    // Declared last, so it is destroyed before the stores and the session that its items point at.
    // cleanupTestCase() keeps the same order.
    std::unique_ptr<QQuickView> m_view;

    // Finds an item by name anywhere in the panel. A missing one gives null and a warning with its
    // name, which tells more than the crash or failed check that follows.
    QQuickItem* item(const char* name) const
    {
        QQuickItem* found = QuickItems::find(m_view->rootObject(), name);
        if (!found)
            qWarning() << "no item" << name;
        return found;
    }
    // The tile of one look, such as "swatch_ash" for Ash.
    QQuickItem* tile(const QString& lookId) const
    {
        return QuickItems::find(m_view->rootObject(), qPrintable(QStringLiteral("swatch_") + lookId));
    }
    // Every tile has parts with the same names, such as its picture and its name tag, so those are
    // searched for inside one tile and not in the whole panel.
    QQuickItem* within(QQuickItem* parent, const char* name) const { return QuickItems::find(parent, name); }
    // Whether the whole tile shows between the strip's ends.
    bool inStrip(const QString& lookId) const
    {
        QQuickItem* strip = item("swatchList");
        // The strip and the picture have different parents, so both rectangles are mapped to the
        // scene before they are compared.
        const QRectF shown = strip->mapRectToScene(QRectF(0, 0, strip->width(), strip->height()));
        QQuickItem* picture = within(tile(lookId), "swatchArea");
        return shown.contains(picture->mapRectToScene(QRectF(0, 0, picture->width(), picture->height())));
    }
    // The keyboard requests so far, oldest first: true asks for the keyboard and false gives it
    // back.
    QVariantList keyboard() const { return m_view->rootObject()->property("keyboard").toList(); }
    // Whether every row has finished fading in.
    bool rowsSettled() const
    {
        // Looks at the direct children of the controls, hidden ones included, so a row that is not
        // shown has to rest at full opacity too.
        const QList<QQuickItem*> rows = item("adjustControls")->childItems();
        return std::all_of(rows.begin(), rows.end(), [](const QQuickItem* row) { return row->opacity() == 1.0; });
    }
    // Keeps a picture of the window under the given name. It first waits for the fades to end and
    // then a moment longer, so that the settled state has been drawn.
    void shot(const QString& name)
    {
        QTRY_VERIFY(rowsSettled());
        QTest::qWait(50);
        QuickItems::keepShot(*m_view, name);
    }

private slots:
    void initTestCase()
    {
        // Without a display there may be no graphics driver to use, so the scene is drawn in
        // software. The choice must be made before the first Quick window exists.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        // On Unix the application object takes over the user's locale, under which C functions may
        // read and write decimals with a comma. This sets numbers back to a point.
        std::setlocale(LC_NUMERIC, "C");
        QImage thumbnail(320, 180, QImage::Format_RGB32);
        // A gradient, so that a look has many colours to change. All channels stay in range over
        // 320 by 180 pixels: red runs from 40 to 199, green from 60 to 149 and blue from 200 down
        // to 94.
        for (int y = 0; y < thumbnail.height(); ++y)
            for (int x = 0; x < thumbnail.width(); ++x)
                thumbnail.setPixelColor(x, y, QColor(40 + x / 2, 60 + y / 2, 200 - x / 3));
        m_thumbnail = m_folder.filePath(QStringLiteral("thumb.png"));
        QVERIFY(thumbnail.save(m_thumbnail));

        m_swatches = std::make_unique<LookSwatchStore>();
        m_images = std::make_unique<RemoteImageStore>(RemoteImageStore::Dependencies{nullptr, {m_folder.path()}});
        Loop loop;
        loop.id = QStringLiteral("aurora-drift");
        loop.title = QStringLiteral("Aurora");
        loop.thumbnailUrl = QUrl::fromLocalFile(m_thumbnail).toString();
        loop.previewHdUrl = QStringLiteral("https://cdn.example.com/aurora.mp4");
        AdjustSession::Dependencies dependencies;
        dependencies.createEdit = m_gate.createEdit();
        dependencies.preview.makePlayer = [](const QUrl& url) -> std::shared_ptr<LoopPlayer> {
            return FakeLoopPlayer::make(url.toString());
        };
        m_session = std::make_unique<AdjustSession>(loop, std::move(dependencies));

        m_view = std::make_unique<QQuickView>();
        // The panel imports Tavro.Theme, so the theme goes into the engine before the QML is
        // compiled.
        Theme::installInto(*m_view->engine());
        QQmlComponent component(m_view->engine());
        // The source comes from the string above. The path is a base for relative addresses and a
        // name for error messages, and no such file needs to exist.
        component.setData(panel, QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("AdjustControlsPanel.qml"))));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        m_view->setContent(QUrl(), &component, component.create());
        auto* controls = m_view->rootObject()->property("controls").value<AdjustControlsModel*>();
        QVERIFY(controls);
        // Both stores are attached before the session, so the swatches can be asked for as soon as
        // the session brings its thumbnail.
        controls->setSwatchStore(m_swatches.get());
        controls->setImageStore(m_images.get());
        m_view->rootObject()->setProperty("session", QVariant::fromValue(m_session.get()));
        m_view->show();
        // Mouse and key events need a window that is really on screen, so no case runs before it
        // is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get(), 60000));
    }

    void cleanupTestCase()
    {
        // The view goes first because its items still refer to the session.
        m_view.reset();
        m_session.reset();
    }

    void aNewAdjustment()
    {
        // Swatches are made in the background: first the store lists the loop, then the finished
        // picture reaches Ash's tile.
        QTRY_VERIFY_WITH_TIMEOUT(m_swatches->generations().contains(QStringLiteral("aurora-drift")), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(within(tile(QStringLiteral("ash")), "swatchImage")->isVisible(), 60000);
        QVERIFY(within(tile(QStringLiteral("original")), "nameTag")->isVisible());
        QVERIFY(!within(tile(QStringLiteral("ash")), "nameTag")->isVisible());
        QCOMPARE(item("speedChip")->property("label").toString(), QStringLiteral("1.0\u00d7"));
        QVERIFY(!item("strengthChip")->isVisible());
        // Half opacity is how the Save button shows that there is nothing to save yet. It turns
        // opaque once a look is chosen.
        QCOMPARE(item("adjustSaveButton")->opacity(), 0.5);
        QVERIFY(!item("sliderRow")->isVisible());
        // The tiles stand in the table's order, Original first.
        QVERIFY(tile(QStringLiteral("original"))->x() < tile(QStringLiteral("solaris"))->x());
        QVERIFY(tile(QStringLiteral("solaris"))->x() < tile(QStringLiteral("molten"))->x());
        shot(QStringLiteral("adjust-new"));
    }

    void choosingALookAndHoveringAnother()
    {
        // Ash lies beyond the strip's end: the chevron pages to it.
        QVERIFY(!inStrip(QStringLiteral("ash")));
        // Three presses are enough to bring Ash, far along the strip, into view.
        for (int page = 0; page < 3; ++page)
            QuickItems::click(*m_view, item("chevronRight"));
        QTRY_VERIFY_WITH_TIMEOUT(inStrip(QStringLiteral("ash")), 60000);
        // The paging glides; it has stopped once two looks a moment apart agree.
        for (qreal last = -1; item("swatchList")->property("contentX").toReal() != last;) {
            // Reads the position, waits, and lets the loop condition read it again. While the
            // strip is gliding the two differ and the loop goes round once more.
            last = item("swatchList")->property("contentX").toReal();
            QTest::qWait(100);
        }
        // The first check may have passed while the tile was still moving through. This one holds
        // for the resting strip, so the click below lands on the right tile.
        QVERIFY(inStrip(QStringLiteral("ash")));
        QuickItems::click(*m_view, within(tile(QStringLiteral("ash")), "swatchArea"));
        QTRY_COMPARE(m_session->lookId(), QStringLiteral("ash"));
        QVERIFY(within(tile(QStringLiteral("ash")), "nameTag")->isVisible());
        QVERIFY(!within(tile(QStringLiteral("original")), "nameTag")->isVisible());
        QTRY_VERIFY(item("strengthChip")->isVisible());
        QCOMPARE(item("strengthChip")->property("label").toString(), QStringLiteral("100%"));
        QCOMPARE(item("adjustSaveButton")->opacity(), 1.0);

        QQuickItem* vivid = within(tile(QStringLiteral("vivid")), "swatchArea");
        // A point well inside the tile's picture. Hovering shows the name tag without choosing the
        // look.
        QTest::mouseMove(m_view.get(), vivid->mapToScene(QPointF(48, 27)).toPoint());
        QTRY_VERIFY(within(tile(QStringLiteral("vivid")), "nameTag")->isVisible());
        shot(QStringLiteral("adjust-ash-hover"));
        // Moves the pointer to the bottom left corner of the 960 by 420 panel, away from the
        // tiles, so the hover ends.
        QTest::mouseMove(m_view.get(), QPoint(5, 400));
        QTRY_VERIFY(!within(tile(QStringLiteral("vivid")), "nameTag")->isVisible());
    }

    void chipsOpenTheirRows()
    {
        // The row fades in (it starts see-through) and ends opaque. A loaded machine may skip the
        // middle of the fade, so only its start and end are asked for.
        QList<qreal> opacities;
        QQuickItem* sliderRow = item("sliderRow");
        // The handler writes to a local list by reference. It is disconnected below once the row
        // is opaque, so later fades are not recorded and nothing writes to the list after this
        // case returns.
        const QMetaObject::Connection fading = connect(sliderRow, &QQuickItem::opacityChanged, this,
                                                       [&] { opacities << sliderRow->opacity(); });
        QuickItems::click(*m_view, item("speedChip"));
        QTRY_VERIFY(item("speedRow")->isVisible());
        QTRY_COMPARE(sliderRow->opacity(), 1.0);

        disconnect(fading);
        // The first recorded value has to be below 1. A row that appeared at once would leave the
        // list empty or start it opaque.
        QVERIFY2(!opacities.isEmpty() && opacities.first() < 1.0, qPrintable(QStringLiteral("opacities %1").arg(opacities.size())));
        QVERIFY(item("speedChip")->property("active").toBool());
        QuickItems::click(*m_view, item("strengthChip"));
        QTRY_VERIFY(item("strengthRow")->isVisible());
        QVERIFY(!item("speedRow")->isVisible());
        // Dragging the strength slider to about a third.
        QQuickItem* slider = item("strengthSlider");
        // The strength is still 100%, so the handle stands at the right end of the slider. The
        // press lands on it, 8 pixels in from the edge.
        const QPoint from = slider->mapToScene(QPointF(slider->width() - 8, slider->height() / 2)).toPoint();
        const QPoint to = slider->mapToScene(QPointF(slider->width() / 3, slider->height() / 2)).toPoint();
        QTest::mousePress(m_view.get(), Qt::LeftButton, {}, from);
        QTest::mouseMove(m_view.get(), to);
        QTest::mouseRelease(m_view.get(), Qt::LeftButton, {}, to);
        QTRY_VERIFY(m_session->strength() < 0.5);
        // Works out the label the way the panel should: cut to a whole percent, after adding a
        // tiny amount. Without it a strength of 0.29 would become 28.999... and be cut to 28.
        const QString shown = QString::number(int(m_session->strength() * 100 + 1e-9)) + QLatin1Char('%');
        QCOMPARE(item("strengthValue")->property("text").toString(), shown);
        QCOMPARE(item("strengthChip")->property("label").toString(), shown);
        // The swatches follow the drag too. They are compared through percent() and not through
        // the label, because the swatch percent rounds where the label cuts: 0.755 is 76 for one
        // and 75 for the other.
        QTRY_COMPARE_WITH_TIMEOUT(m_swatches->generations().value(QStringLiteral("aurora-drift")).strengthPercent,
                                  LookSwatchStore::percent(m_session->strength()), 60000);
        shot(QStringLiteral("adjust-strength-row"));
        QuickItems::click(*m_view, item("strengthChip"));
        QTRY_VERIFY(!item("sliderRow")->isVisible());
    }

    // Wherever a drag of the speed slider lets go, the slider stops on a step its label shows: the
    // speed the preview plays, the label, the chip and the default name say the same number.
    void speedSliderStopsOnTheStepsItsLabelShows()
    {
        QuickItems::click(*m_view, item("speedChip"));
        QTRY_VERIFY(item("speedRow")->isVisible());
        // The row must have stopped fading before its slider is measured and dragged.
        QTRY_VERIFY(rowsSettled());
        QQuickItem* slider = item("speedSlider");
        // The handle travels within the padding, so positions are worked out from the inner track
        // and not from the full width.
        const qreal left = slider->property("leftPadding").toReal();
        const qreal track = slider->property("availableWidth").toReal();
        const QPoint start = slider->mapToScene(QPointF(left + track / 2, slider->height() / 2)).toPoint();
        // The number a text shows between `before` and its "×", read back (the name goes on with the look).
        const auto shown = [](const QString& text, const QString& before) {
            // Drops the text before the number and reads up to the multiplication sign. With no
            // sign, or nothing in front of it, the result is -1, which matches no speed. The C
            // locale expects a decimal point whatever the user's language.
            const QString rest = text.mid(before.size());
            const qsizetype sign = rest.indexOf(QChar(0xd7));
            return sign > 0 ? QLocale::c().toDouble(rest.left(sign)) : -1.0;
        };
        // Points chosen to fall between hundredths. The slider runs from 0.5 to 1.5, so fraction
        // 0.7531 points at 1.2531 and has to stop on a hundredth close by, such as 1.25.
        for (const qreal fraction : {0.7531, 0.2467, 0.9012, 0.3861}) {
            const QPoint to = slider->mapToScene(QPointF(left + track * fraction, slider->height() / 2)).toPoint();
            QTest::mousePress(m_view.get(), Qt::LeftButton, {}, start);
            QTest::mouseMove(m_view.get(), to);
            QTest::mouseRelease(m_view.get(), Qt::LeftButton, {}, to);
            const double speed = m_session->speed();
            // The tolerance leaves room for the step and for rounding the pointer to whole pixels.
            QVERIFY2(std::abs(speed - (0.5 + fraction)) < 0.02, qPrintable(QString::number(speed)));
            // Rounding to hundredths must change nothing, or the label with its two decimals would
            // differ from the speed that is played.
            QCOMPARE(std::round(speed * 100) / 100, speed);
            QCOMPARE(slider->property("value").toDouble(), speed);
            QCOMPARE(m_session->controller().desiredSpeed(), speed);
            const QString label = item("speedValue")->property("text").toString();
            QCOMPARE(shown(label, QString()), speed);
            QCOMPARE(label.size(), 5); // two decimals and the sign: "0.75×"
            QCOMPARE(item("speedChip")->property("label").toString(), label);
            QCOMPARE(shown(m_session->defaultName(), QStringLiteral("Aurora \u00b7 ")), speed);
        }
        // Back to normal speed and the row closed, as the next cases expect.
        m_session->setSpeed(1.0);
        QuickItems::click(*m_view, item("speedChip"));
        QTRY_VERIFY(!item("sliderRow")->isVisible());
    }

    // "Open in editor" stands after the chips, clear of Cancel, and asks for the editor window.
    void openInEditorChip()
    {
        QQuickItem* chip = item("openEditorChip");
        QVERIFY(chip && chip->isVisible());
        // Gives an item's rectangle in scene coordinates, so that items with different parents can
        // be compared.
        const auto rect = [](QQuickItem* each) { return each->mapRectToScene(QRectF(0, 0, each->width(), each->height())); };
        QVERIFY(rect(chip).left() > rect(item("strengthChip")).right());
        QVERIFY(rect(chip).right() < rect(item("adjustCancelButton")).left());
        // The chip has to fit inside its row as a whole and not stick out at the end.
        QVERIFY(rect(item("chipRow")).contains(rect(chip)));
        QuickItems::click(*m_view, chip);
        QTRY_COMPARE(m_view->rootObject()->property("editors").toInt(), 1);
        // The press reached the chip alone. The last case relies on this count still being zero.
        QCOMPARE(m_view->rootObject()->property("cancels").toInt(), 0);
        shot(QStringLiteral("adjust-open-in-editor"));
    }

    void namingWithEscapeAndReturn()
    {
        QuickItems::click(*m_view, item("adjustSaveButton"));
        QTRY_VERIFY(item("nameRow")->isVisible());
        QVERIFY(!item("lookStrip")->isVisible());
        // Going into naming has asked for the keyboard exactly once so far.
        QCOMPARE(keyboard(), QVariantList{true});
        QTRY_VERIFY(item("nameField")->hasActiveFocus());
        // The speed is back to normal, so the name holds only title and look. The reduced strength
        // is not part of it.
        QCOMPARE(item("nameField")->property("text").toString(), QStringLiteral("Aurora \u00b7 Ash"));
        shot(QStringLiteral("adjust-naming"));
        QTest::keyClick(m_view.get(), Qt::Key_Escape);
        QTRY_VERIFY(item("lookStrip")->isVisible());
        // Escape leaves naming and gives the keyboard back, with the chosen look kept.
        QCOMPARE(keyboard(), (QVariantList{true, false}));
        QCOMPARE(m_session->lookId(), QStringLiteral("ash"));

        QuickItems::click(*m_view, item("adjustSaveButton"));
        QTRY_VERIFY(item("nameField")->hasActiveFocus());
        // Selects the filled-in name, so the first typed letter replaces it and the rest follow.
        QTest::keyClick(m_view.get(), Qt::Key_A, Qt::ControlModifier);
        for (const char typed : QByteArrayLiteral("Grey morning"))
            QTest::keyClick(m_view.get(), typed);
        QTest::keyClick(m_view.get(), Qt::Key_Return);
        QTRY_VERIFY(item("renderingRow")->isVisible());
        // Two rounds of naming, each asking for the keyboard and returning it: once through Escape
        // and once through Return.
        QCOMPARE(keyboard(), (QVariantList{true, false, true, false}));
        QCOMPARE(m_gate.calls.last().name, QStringLiteral("Grey morning"));
        QCOMPARE(item("renderProgressText")->property("text").toString(), QStringLiteral("Preparing\u2026"));
        shot(QStringLiteral("adjust-preparing"));
        // The gate reports progress but stays closed, so the save is still running when the next
        // case begins.
        m_gate.progress(0.5);
        QTRY_COMPARE(item("renderProgressText")->property("text").toString(),
                     QStringLiteral("Rendering your version \u00b7 50%"));
        shot(QStringLiteral("adjust-rendering"));
    }

    void aFailedSaveShowsUnderTheEditRows()
    {
        // The text is set before the gate opens, because the waiting save ends with whatever
        // failure the gate holds at that moment.
        m_gate.failure = QStringLiteral("Sign in to save an adjusted version.");
        m_gate.open();
        QTRY_VERIFY_WITH_TIMEOUT(item("lookStrip")->isVisible(), 60000);
        QVERIFY(item("adjustError")->isVisible());
        QCOMPARE(item("adjustError")->property("text").toString(), m_gate.failure);
        QVERIFY(!item("renderingRow")->isVisible());
        shot(QStringLiteral("adjust-failed"));
        // Cancel in the edit rows asks the surroundings to close the panel. The count goes from 0
        // to 1, which also shows that Escape during naming was not passed on as a cancel.
        QuickItems::click(*m_view, item("adjustCancelButton"));
        QTRY_COMPARE(m_view->rootObject()->property("cancels").toInt(), 1);
    }
};

// Makes main() with an application object, and the moc output is included here because the test
// class lives in this .cpp file.
QTEST_MAIN(tst_AdjustControlsView)
#include "tst_AdjustControlsView.moc"
