// The playlist card and the builder card as views under X: the member strip glides under the
// wheel and a chevron pages it by 318, hover marks a chip and its remove button removes it, and
// the builder's controls write the builder state. Screenshots go to TAVRO_SCREENSHOT_DIR when set.
#include "dock/DockUIState.h"
#include "dock/GlideScrollEngine.h"
#include "dock/PlaylistLibraryRig.h"
#include "platform/core/AppPaths.h"
#include "support/CatalogStub.h"
#include "support/QuickItems.h"
#include "theme/Theme.h"

#include <QImage>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

namespace {

// Twenty chips have to overflow the strip far enough for two whole pages of 318, since the chevron
// test scrolls to 636. The same number spaces the hues of the test images.
constexpr int memberCount = 20;

} // namespace

// Each test starts from a fresh library rig and dock state made by init(), builds one card in a
// real window with show(), drives it with synthetic pointer and wheel events, and then checks the
// strip, the library or the state. The catalog and its images are made once and shared. Results
// arrive through animations and bindings, so most checks poll with a long timeout instead of
// reading once.
class tst_PlaylistCardViews : public QObject
{
    Q_OBJECT

    CatalogStub m_catalog;
    // The rig owns the library whose raw pointer the card receives, so it must outlive the view.
    std::unique_ptr<PlaylistLibraryRig> m_rig;
    std::unique_ptr<DockUIState> m_state;
    // Owns the stage and, through it, the card; resetting it destroys both.
    std::unique_ptr<QQuickView> m_view;
    // Borrowed from the view's stage, null outside a running test. item(), strip() and glide() all
    // start from it, so they are usable only after show().
    QQuickItem* m_root = nullptr;

    QQuickItem* item(const char* name) const { return QuickItems::find(m_root, name); }
    QPointF centreOf(const char* name) const
    {
        QQuickItem* found = item(name);
        return found->mapToScene(QPointF(found->width() / 2, found->height() / 2));
    }

    // Takes the card's QML name without its suffix and the properties particular to that card; the
    // state and the library are added here for both kinds of card. init() must have run, and
    // builder state the card needs must already be set.
    void show(const char* file, QVariantMap properties)
    {
        m_view = std::make_unique<QQuickView>();
        m_view->setColor(QColor(20, 24, 30));
        // The theme goes into the engine before the component is created, because the card's
        // bindings are first evaluated during creation.
        Theme::installInto(*m_view->engine());
        QQmlComponent component(m_view->engine(), QUrl(QStringLiteral("qrc:/qt/qml/Tavro/Dock/%1.qml").arg(file)));
        // Passed as initial properties, so the card has its state and library before its creation
        // completes. Both are raw pointers that the card does not own.
        properties.insert("uiState", QVariant::fromValue(m_state.get()));
        properties.insert("library", QVariant::fromValue(m_rig->library.get()));
        // The result is null when the component fails to load or its root is not an item; the next
        // check then prints the component's own errors.
        m_root = qobject_cast<QQuickItem*>(component.createWithInitialProperties(properties));
        QVERIFY2(m_root, qPrintable(component.errorString()));
        // The card centred on a stage of a panel's size, as the preview panel holds it.
        // The view owns the stage, the stage the card.
        auto* stage = new QQuickItem;
        stage->setSize(QSizeF(1000, 820));
        // The object parent decides who deletes the card and the visual parent decides where it is
        // drawn. Setting one does not set the other, so both are needed.
        m_root->setParent(stage);
        m_root->setParentItem(stage);
        // Centres the card across the 1000 wide stage, 30 below the top: a card 880 wide would
        // start at x = 60.
        m_root->setPosition(QPointF((1000 - m_root->width()) / 2, 30));
        // With an empty URL and no component, the view loads nothing and takes the ready-made
        // stage as its content.
        m_view->setContent(QUrl(), nullptr, stage);
        m_view->resize(1000, 820);
        m_view->show();
        // Waits until the window is really on screen, so that events and screenshots do not meet a
        // window that is still being mapped.
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get(), 60000));
    }

    void shot(const QString& name)
    {
        // Lets pending events run first, so changes already queued can reach the picture.
        QTest::qWait(0);
        // The pixel ratio becomes part of the name, so runs at different scales do not overwrite
        // each other: "playlist-card" at ratio 2 gives "playlist-card-x2".
        QuickItems::keepShot(*m_view, name + QStringLiteral("-x") + QString::number(m_view->devicePixelRatio()));
    }

    // A click delivered to the window alone: the pointer does not move there, so the chevron's
    // hover glide stays out of it and only its page moves the strip.
    void clickInPlace(QQuickItem* target)
    {
        // The item's centre in scene coordinates, which are also the window's own coordinates, as
        // the mouse events expect.
        const QPointF at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        const QPointF global = m_view->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_view.get(), &press);
        // The release names the left button as the one that changed but reports no button as still
        // held, unlike the press, where it appears in both places.
        QMouseEvent release(QEvent::MouseButtonRelease, at, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_view.get(), &release);
    }

    QQuickItem* strip() const { return item("memberStripView"); }
    // The horizontal scroll offset: 0 at the start, growing as later chips come into view.
    double stripX() const { return strip()->property("contentX").toDouble(); }
    GlideScrollEngine* glide() const { return m_root->property("glide").value<GlideScrollEngine*>(); }

private slots:
    // Runs once before the tests. It writes one image per loop and loads a catalog whose ids,
    // loop0 to loop19, match the playlist members made in init().
    void initTestCase()
    {
        QList<CatalogStub::Entry> entries;
        for (int index = 0; index < memberCount; ++index) {
            const QString id = QStringLiteral("loop%1").arg(index);
            QImage image(160, 90, QImage::Format_RGB32);
            // Hues are 18 degrees apart, so each chip has its own colour in the screenshots: index
            // 5 gives 90 and index 19 gives 342, still inside the valid range.
            image.fill(QColor::fromHsv(index * 360 / memberCount, 150, 200));
            // Local images show only from the application's own folders.
            const QString path = QDir(AppPaths::subdirectory(QStringLiteral("test-images"))).filePath(id + QStringLiteral(".png"));
            QVERIFY(image.save(path));
            // Both picture fields point at the same local file, so whichever one a view reads, it
            // needs no network.
            entries.append({.id = id, .title = QStringLiteral("Loop %1").arg(index), .heroStillUrl = QUrl::fromLocalFile(path).toString(),
                            .thumbnailUrl = QUrl::fromLocalFile(path).toString()});
        }
        m_catalog.load(entries);
    }

    void init()
    {
        m_rig = std::make_unique<PlaylistLibraryRig>();
        // Starts without items, so the loop below alone decides the count; the removal test relies
        // on exactly memberCount.
        Playlist playlist = PlaylistLibraryRig::playlist("p", 0);
        for (int index = 0; index < memberCount; ++index)
            playlist.items.append({PlaylistItemKind::loop, QStringLiteral("loop%1").arg(index), QStringLiteral("Loop %1").arg(index)});
        playlist.crossfade = true;
        m_rig->library->upsert(playlist);
        m_state = std::make_unique<DockUIState>(DockEdge::bottom);
    }

    // The order matters: the view goes first because its card holds raw pointers to the state and
    // the library, and m_root is cleared because the card it pointed to died with the view.
    void cleanup()
    {
        m_view.reset();
        m_root = nullptr;
        m_state.reset();
        m_rig.reset();
    }

    void theWheelGlidesTheStrip()
    {
        show("PlaylistPreviewCard", {{"playlistId", "p"}, {"catalog", QVariant::fromValue(m_catalog.catalog.get())}});
        // The engine must be attached to the strip before a notch is sent, or there is nothing for
        // it to move.
        QTRY_VERIFY_WITH_TIMEOUT(glide()->flickable() == strip(), 60000);
        shot(QStringLiteral("playlist-card"));
        // A notch over the strip glides it onward; the strip never scrolls by the wheel itself. The
        // window may still be settling on a busy machine: a notch that lands nowhere is sent again.
        const auto notch = [&] {
            // Sends one notch down, an angle delta of -120, over the strip's middle. It returns
            // true once the glide runs or the strip has moved, and the polling check calls it
            // again only while it returns false.
            const QPointF over = strip()->mapToScene(QPointF(strip()->width() / 2, strip()->height() / 2));
            QWheelEvent event(over, m_view->mapToGlobal(over), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(m_view.get(), &event);
            return glide()->isRunning() || stripX() > 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(notch(), 60000);
        // An offset past 20 shows a real glide and not just its first small step.
        QTRY_VERIFY_WITH_TIMEOUT(stripX() > 20, 60000);
        // The strip must have come to rest before the second screenshot.
        QTRY_VERIFY_WITH_TIMEOUT(!glide()->isRunning(), 60000);
        shot(QStringLiteral("playlist-card-glided"));
    }

    // "Play playlist" and "Stop playlist" carry their symbol before the text.
    void playAndStopLeadWithTheirSymbol()
    {
        show("PlaylistPreviewCard", {{"playlistId", "p"}, {"catalog", QVariant::fromValue(m_catalog.catalog.get())}});
        QQuickItem* play = item("playPlaylistButton");
        QQuickItem* symbol = QuickItems::find(play, "ctaSymbol");
        QQuickItem* text = QuickItems::find(play, "ctaText");
        QVERIFY(symbol && text);
        // A positive width means the label has been laid out; before that, comparing positions
        // would prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT(symbol->isVisible() && text->width() > 0, 60000);
        // Compares the symbol's right edge with the text's left edge in scene coordinates, which
        // holds even if the two have different parents.
        QVERIFY(symbol->mapToScene(QPointF(symbol->width(), 0)).x() <= text->mapToScene(QPointF(0, 0)).x());
    }

    void aChevronPagesTheStripBy318()
    {
        show("PlaylistPreviewCard", {{"playlistId", "p"}, {"catalog", QVariant::fromValue(m_catalog.catalog.get())}});
        QTRY_VERIFY_WITH_TIMEOUT(glide()->flickable() == strip(), 60000);
        QQuickItem* right = QuickItems::find(item("stripChevronRight"), "chevronHitArea");
        QQuickItem* left = QuickItems::find(item("stripChevronLeft"), "chevronHitArea");
        clickInPlace(right);
        // Each page must land before the next click, so every step starts from a known offset: 0,
        // 318, 636, then back to 318.
        QTRY_COMPARE_WITH_TIMEOUT(stripX(), 318.0, 60000);
        clickInPlace(right);
        QTRY_COMPARE_WITH_TIMEOUT(stripX(), 636.0, 60000);
        clickInPlace(left);
        QTRY_COMPARE_WITH_TIMEOUT(stripX(), 318.0, 60000);
        // The hover glide stayed idle, so the offsets above came from the pages alone.
        QVERIFY(!glide()->isRunning());
    }

    void hoverMarksAChipAndItsButtonRemovesIt()
    {
        show("PlaylistPreviewCard", {{"playlistId", "p"}, {"catalog", QVariant::fromValue(m_catalog.catalog.get())}});
        QObject* model = m_root->property("model").value<QObject*>();
        QTRY_VERIFY_WITH_TIMEOUT(item("memberStripView")->width() > 0, 60000);
        // Chips are named by item kind and id. Ids count from 0, so loop1 is the second chip.
        QQuickItem* second = item("memberChip_loop:loop1");
        QVERIFY(second);
        int jiggle = 0;
        // The comma expression moves the pointer and then yields the comparison. The toggled bit
        // makes x alternate between 31 and 30, so each retry is a real move and not a repeat of
        // the same position.
        QTRY_VERIFY_WITH_TIMEOUT((QTest::mouseMove(m_view.get(), second->mapToScene(QPointF(30 + (jiggle ^= 1), 30)).toPoint()),
                                  model->property("hoveredItemId").toString() == "loop:loop1"),
                                 60000);
        // The remove button appears only after the hover has taken effect, so it must be visible
        // before it is clicked.
        QTRY_VERIFY_WITH_TIMEOUT(QuickItems::find(second, "chipRemoveButton")->isVisible(), 60000);
        shot(QStringLiteral("playlist-card-hover"));
        QuickItems::click(*m_view, QuickItems::find(second, "chipRemoveButton"));
        QTRY_COMPARE_WITH_TIMEOUT(m_rig->library->playlist("p")->items.size(), qsizetype(memberCount - 1), 60000);
        // A title takes no part in comparing items, so the empty one here still matches a stored
        // loop1.
        QVERIFY(!m_rig->library->playlist("p")->items.contains(PlaylistItem{PlaylistItemKind::loop, "loop1", {}}));
    }

    void theBuilderWritesItsState()
    {
        // The builder is set before the card is made, so the card opens on a new playlist that
        // already holds one loop.
        m_state->setBuilder(PlaylistBuilderState::newPlaylist(PlaylistItem{PlaylistItemKind::loop, "loop3", "Loop 3"}));
        show("BuilderSettingsCard", {});
        // The signal is declared in QML and has no C++ member to point at, hence the string form.
        QSignalSpy keyboard(m_root, SIGNAL(keyboardActive(bool)));
        QTRY_VERIFY_WITH_TIMEOUT(item("builderSaveButton")->isEnabled(), 60000);
        shot(QStringLiteral("builder-card"));
        QuickItems::click(*m_view, item("builderShuffle"));
        QTRY_VERIFY_WITH_TIMEOUT(m_state->builder()->shuffle, 60000);
        QuickItems::click(*m_view, item("builderSaveButton"));
        // Saving also closes the builder, so an empty builder state marks the end of the save.
        QTRY_VERIFY_WITH_TIMEOUT(!m_state->builder(), 60000);
        // The playlist stored by init() plus the one just saved, which comes last and becomes the
        // selected one.
        QCOMPARE(m_rig->library->playlists().size(), 2);
        QVERIFY(m_rig->library->playlists().last().shuffle);
        QCOMPARE(m_state->selectedPlaylistId(), std::optional(m_rig->library->playlists().last().id));
        // Exactly one emission since the card was shown, and it carries false: saving gives up the
        // keyboard, and nothing here asked for it.
        QCOMPARE(keyboard.size(), 1);
        QCOMPARE(keyboard.first().first().toBool(), false);
    }
};

// Supplies main(). The moc file is included below because the Q_OBJECT class lives in this source
// file and not in a header.
QTEST_MAIN(tst_PlaylistCardViews)
#include "tst_PlaylistCardViews.moc"
