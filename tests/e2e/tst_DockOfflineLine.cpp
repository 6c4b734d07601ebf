// The dock's offline line on an Xvfb screen of two monitors (B the primary one), over a catalog
// that lists its stored listing because the document database refuses: the line shows at every
// edge inside the dock's header (within the header's 230 on a side dock) and goes when the live
// listing arrives. Pictures of each edge are kept for a look; runs at scale 1 with a compositor and
// at scale 2 without.
#include "catalog/LoopCatalog.h"
#include "catalog/StoredListing.h"
#include "dock/DockController.h"
#include "dock/DockEdge.h"
#include "dock/DockUIState.h"
#include "engine/WallpaperEngine.h"
#include "platform/window/DockPanel.h"
#include "support/CacheFixture.h"
#include "support/EngineRig.h"
#include "support/QuickItems.h"
#include "support/StubHttpServer.h"
#include "support/TestMedia.h"

#include <QQuickItem>
#include <QtTest>

// Lets QTest carry a DockEdge through the data table: addColumn and QFETCH handle their values as
// Qt meta-types.
Q_DECLARE_METATYPE(DockEdge)

namespace {

// Two loops here against one in liveReply(), so the final count of 1 shows that the live listing
// replaced the stored one and was not merged into it.
QList<DocumentStore::Document> storedLoops()
{
    const auto loop = [](const QString& title) {
        return QVariantMap { { "title", title }, { "thumbnailUrl", "http://127.0.0.1:9/t.jpg" }, { "filename", "f.mp4" } };
    };
    return { { "aurora-drift", loop("Aurora Drift") }, { "winter-frost", loop("Winter Frost") } };
}

// Shaped like a Firestore query reply over REST: an array of results, each document with its
// fields wrapped by value type. The id is the last segment of the name, aurora-drift, which the
// stored listing holds too.
QByteArray liveReply()
{
    return "[{\"document\":{\"name\":\"projects/p/databases/(default)/documents/loops/aurora-drift\",\"fields\":{"
           "\"title\":{\"stringValue\":\"Aurora Drift\"},\"thumbnailUrl\":{\"stringValue\":\"http://127.0.0.1:9/t.jpg\"},"
           "\"filename\":{\"stringValue\":\"f.mp4\"}}}}]";
}

} // namespace

class tst_DockOfflineLine : public QObject
{
    Q_OBJECT

    std::unique_ptr<EngineRig> m_rig;
    WallpaperEngine* m_engine = nullptr;
    StubHttpServer m_server;
    // Declared before the cache and the store that are made from it: members are destroyed in
    // reverse order, so the fixture outlives both.
    CacheFixture m_cacheFixture;
    std::unique_ptr<CacheManager> m_cache;
    std::unique_ptr<DocumentStore> m_store;
    std::unique_ptr<LoopCatalog> m_catalog;
    std::unique_ptr<DockController> m_dock;

    // Null when there is no dock panel or it has another type. It dereferences m_dock, so call it
    // only once initTestCase() has built the dock.
    DockPanel* dockPanel() const { return dynamic_cast<DockPanel*>(m_dock->panel(DockPanelKind::dock)); }
    QQuickItem* item(const char* name) const { return dockPanel() ? QuickItems::find(dockPanel()->contentItem(), name) : nullptr; }

private slots:
    void initTestCase()
    {
        const QString problem = EngineRig::prepareDesktop(EngineRig::Compositor::any);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        m_rig = std::make_unique<EngineRig>();
        m_engine = &m_rig->makeEngine();
        m_engine->playOnAllTransient(QUrl::fromLocalFile(TestMedia::testPattern(640, 360, 30)), QStringLiteral("pattern"), false);

        // Queued before startListening(), so that the refusal is ready for the catalog's first
        // request.
        m_server.enqueue(500, "down");
        m_cache = m_cacheFixture.make();
        const StoredListing stored(m_cacheFixture.root.filePath(QLatin1String(StoredListing::fileName)));
        QVERIFY(stored.write(storedLoops()));
        m_store = std::make_unique<DocumentStore>(
            DocumentStore::Configuration { QUrl(m_server.baseUrl()), "demo-tavro", {}, std::chrono::hours(1) }, m_cacheFixture.http);
        m_catalog = std::make_unique<LoopCatalog>(*m_store, *m_cache, stored);
        m_catalog->startListening();
        QTRY_VERIFY_WITH_TIMEOUT(m_catalog->showsStoredListing(), EngineRig::deadline);

        DockController::Dependencies dock = DockController::productionDependencies(*m_engine, *m_catalog, nullptr);
        // The dock gets the rig's screens and defaults as plain pointers, so m_rig must outlive
        // m_dock.
        dock.screens = m_rig->screens.get();
        dock.defaults = m_rig->defaults.get();
        m_dock = std::make_unique<DockController>(*m_engine, *m_catalog, nullptr, std::move(dock));
        m_dock->show();
        QVERIFY(QTest::qWaitForWindowExposed(dockPanel(), EngineRig::deadline));
    }

    void cleanupTestCase()
    {
        // Users go before what they use: the dock refers to the engine and the catalog, so it is
        // the first to go and the rig the last.
        m_dock.reset();
        m_catalog.reset();
        m_rig.reset();
    }

    void showsInTheHeaderAtEveryEdge_data()
    {
        QTest::addColumn<DockEdge>("edge");
        for (DockEdge edge : DockEdges::all())
            QTest::newRow(qPrintable(DockEdges::rawValue(edge))) << edge;
    }
    void showsInTheHeaderAtEveryEdge()
    {
        QFETCH(DockEdge, edge);
        m_dock->uiState().setEdge(edge);
        // Looked up afresh each time: a new edge may bring a new view. Laid out with the next frame.
        QString placement = QStringLiteral("no line");
        // Evaluated again on every try. A failure that still says "no line" means that the line
        // was never found visible; otherwise the message has the last measured placement.
        const auto lineInHeader = [&] {
            QQuickItem* line = item("offlineLine");
            QQuickItem* header = item("headerRow");
            if (!line || !header || !line->isVisible())
                return false;
            // Both rectangles are compared in the header's own coordinates. In a header 230 wide,
            // a line at x 10 with a width of 225 would end at 235 and fail.
            const QRectF inHeader = line->mapRectToItem(header, QRectF(0, 0, line->width(), line->height()));
            placement = QStringLiteral("line at %1,%2 %3x%4 in a header of %5x%6")
                            .arg(inHeader.x()).arg(inHeader.y()).arg(inHeader.width()).arg(inHeader.height())
                            .arg(header->width()).arg(header->height());
            // The isEmpty() test turns down a line that is visible but laid out with no width or
            // height, which could lie inside the header all the same.
            return !inHeader.isEmpty() && QRectF(0, 0, header->width(), header->height()).contains(inHeader);
        };
        QTRY_VERIFY2_WITH_TIMEOUT(lineInHeader(), qPrintable(placement), EngineRig::deadline);
        QQuickItem* header = item("headerRow");
        // Item widths are in device-independent pixels, so the same 230 holds at scale 1 and at
        // scale 2.
        if (DockEdges::isVertical(edge))
            QCOMPARE(header->width(), 230.0);
        QTest::qWait(500); // only for the picture: the dock settles at its new edge
        // The scale is part of the name, so the runs at different scales don't overwrite each
        // other's pictures.
        EngineRig::monitorShot(1920, QStringLiteral("dock-offline-line-%1-scale%2")
                                         .arg(DockEdges::rawValue(edge), qEnvironmentVariable("QT_SCALE_FACTOR", "1")));
    }

    void goesWithTheLiveListing()
    {
        // QTest runs the slots in the order of declaration, so this one starts with the stored
        // listing still shown, at the last edge tried. The reply has to be queued before the poll
        // asks for it.
        m_server.enqueue(200, liveReply());
        m_store->pollNow();
        QTRY_VERIFY_WITH_TIMEOUT(!m_catalog->showsStoredListing(), EngineRig::deadline);
        // The line must still be found and be hidden; a failed lookup alone does not pass.
        QTRY_VERIFY_WITH_TIMEOUT(item("offlineLine") && !item("offlineLine")->isVisible(), EngineRig::deadline);
        QCOMPARE(m_catalog->loops().size(), 1);
    }
};

QTEST_MAIN(tst_DockOfflineLine)
#include "tst_DockOfflineLine.moc"
