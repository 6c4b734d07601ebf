// The hover tracker and zone in a real Quick window, over and under items that take hover: moves coalesce to one report per turn of the
// event loop, an exit cancels the queued report, clicks and the wheel reach the items below, the
// enclosing Flickable is reported on entering a window; the resolver reports it the same way.
#include "dock/DockHoverTracker.h"
#include "dock/DockHoverZone.h"
#include "dock/ScrollViewResolver.h"
#include "support/QuickItems.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>
#include <QSignalSpy>
#include <QtTest>

namespace {

// A Flickable whose content holds a click and hover catcher under a tracker, a zone beside them and
// a tracker outside the Flickable.
const char stage[] = R"(
import QtQuick
import Tavro.Dock

Item {
    width: 600
    height: 400
    property int clicks: 0
    property int wheels: 0

    Flickable {
        objectName: "flick"
        width: 300
        height: 400
        contentHeight: 2000

        MouseArea {
            objectName: "below"
            width: 300
            height: 2000
            hoverEnabled: true
            onClicked: parent.parent.parent.clicks++
            onWheel: parent.parent.parent.wheels++
        }
        DockHoverTracker {
            objectName: "tracker"
            width: 300
            height: 2000
        }
    }
    MouseArea {
        objectName: "belowZone"
        x: 400
        width: 100
        height: 100
        hoverEnabled: true
    }
    DockHoverZone {
        objectName: "zone"
        x: 400
        width: 100
        height: 100
    }
}
)";

} // namespace

class TestDockHoverTracker : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQuickView> m_view;

    QQuickItem* item(const char* name) { return QuickItems::find(m_view->rootObject(), name); }

    // A plain move delivered at once, outside any turn of the event loop.
    void moveTo(QPointF point)
    {
        QMouseEvent event(QEvent::MouseMove, point, point, m_view->mapToGlobal(point), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_view.get(), &event);
    }

private slots:
    void init()
    {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        m_view = std::make_unique<QQuickView>();
        QQmlComponent component(m_view->engine());
        component.setData(stage, QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("Stage.qml"))));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        m_view->setContent(QUrl(), &component, component.create());
        m_view->resize(600, 400);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get(), 60000));
        moveTo({590, 390});
        QCoreApplication::processEvents();
    }

    void movesCoalescePerTurn()
    {
        auto* tracker = qobject_cast<DockHoverTracker*>(item("tracker"));
        QSignalSpy moves(tracker, &DockHoverTracker::move);
        QSignalSpy exits(tracker, &DockHoverTracker::exit);
        moveTo({10, 10});
        moveTo({20, 30});
        moveTo({40, 50});
        QCOMPARE(moves.count(), 0);
        QVERIFY(moves.wait(60000));
        QCOMPARE(moves.count(), 1);
        QCOMPARE(moves.at(0).at(0).toPointF(), QPointF(40, 50));
        // The items below still see the pointer.
        QVERIFY(item("below")->property("containsMouse").toBool());

        // A move then an exit in one turn: only the exit.
        moves.clear();
        moveTo({60, 70});
        moveTo({350, 10});
        QCOMPARE(exits.count(), 1);
        // The queued report runs in the next turn and carries nothing.
        QCoreApplication::processEvents();
        QCOMPARE(moves.count(), 0);

        // Coordinates are the tracker's own: scrolled content moves them.
        item("flick")->setProperty("contentY", 500);
        moveTo({10, 10});
        QVERIFY(moves.wait(60000));
        QCOMPARE(moves.last().at(0).toPointF(), QPointF(10, 510));
    }

    void clicksAndWheelPass()
    {
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, QPoint(10, 10));
        QTRY_COMPARE_WITH_TIMEOUT(m_view->rootObject()->property("clicks").toInt(), 1, 60000);
        QWheelEvent wheel(QPointF(10, 10), m_view->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -360), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(m_view.get(), &wheel);
        QTRY_COMPARE_WITH_TIMEOUT(m_view->rootObject()->property("wheels").toInt(), 1, 60000);
    }

    void zoneReportsEnterAndLeave()
    {
        auto* zone = qobject_cast<DockHoverZone*>(item("zone"));
        QSignalSpy changes(zone, &DockHoverZone::change);
        moveTo({450, 50});
        moveTo({450, 200});
        QCOMPARE(changes.count(), 2);
        QCOMPARE(changes.at(0).at(0).toBool(), true);
        QCOMPARE(changes.at(1).at(0).toBool(), false);
        moveTo({450, 50});
        QVERIFY(item("belowZone")->property("containsMouse").toBool());
    }

    void enclosingFlickableIsReported()
    {
        QQuickItem* flick = item("flick");
        QQuickItem* content = flick->property("contentItem").value<QQuickItem*>();
        DockHoverTracker inside;
        ScrollViewResolver resolver;
        DockHoverTracker outside;
        QSignalSpy insideSpy(&inside, &DockHoverTracker::scrollViewResolved);
        QSignalSpy resolverSpy(&resolver, &ScrollViewResolver::resolved);
        QSignalSpy outsideSpy(&outside, &DockHoverTracker::scrollViewResolved);
        inside.setParentItem(content);
        resolver.setParentItem(content);
        outside.setParentItem(m_view->rootObject());
        QCOMPARE(insideSpy.count(), 1);
        QCOMPARE(insideSpy.at(0).at(0).value<QQuickItem*>(), flick);
        QCOMPARE(resolverSpy.at(0).at(0).value<QQuickItem*>(), flick);
        QCOMPARE(outsideSpy.count(), 1);
        QCOMPARE(outsideSpy.at(0).at(0).value<QQuickItem*>(), nullptr);
        // Leaving the window reports none.
        inside.setParentItem(nullptr);
        QCOMPARE(insideSpy.count(), 2);
        QCOMPARE(insideSpy.at(1).at(0).value<QQuickItem*>(), nullptr);
        resolver.setParentItem(nullptr);
        outside.setParentItem(nullptr);
    }
};

QTEST_MAIN(TestDockHoverTracker)
#include "tst_DockHoverTracker.moc"
