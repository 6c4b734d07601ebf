/*
 * Compares the QRegion that ContentShape computes with regions and points worked out by hand. Each
 * test builds a Scene, adds items with a corner radius and asks for the region at a device pixel
 * ratio. The window is never shown; the items' geometry, visibility, opacity, clipping and scale
 * are all the input needed.
 */
#include "platform/window/ContentShape.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

// The region a panel's marked parts cover, in device pixels: visible parts as placed by their
// transforms, cut by clipping ancestors, with rounded corners left out.
class TestContentShape : public QObject
{
    Q_OBJECT

    struct Scene
    {
        // The window owns both items through their parents, so they are deleted along with the
        // Scene.
        QQuickWindow window;
        QQuickItem* holder = nullptr;
        QQuickItem* part = nullptr;
        Scene()
        {
            holder = new QQuickItem(window.contentItem());
            holder->setSize(QSizeF(400, 300));
            part = new QQuickItem(holder);
            part->setPosition(QPointF(10, 20));
            part->setSize(QSizeF(100, 50));
        }
    };

private slots:
    void region_data()
    {
        // Names the edit that region() makes to the scene before adding the part; an empty string
        // leaves the scene as built. The radius is 0 in every row, so each expected region is a
        // plain rectangle.
        QTest::addColumn<QString>("change");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QRegion>("expected");
        QTest::newRow("square") << "" << 0.0 << 1.0 << QRegion(10, 20, 100, 50);
        QTest::newRow("square at scale 2") << "" << 0.0 << 2.0 << QRegion(20, 40, 200, 100);
        QTest::newRow("hidden") << "hide" << 0.0 << 1.0 << QRegion();
        QTest::newRow("parent fully faded") << "fade parent" << 0.0 << 1.0 << QRegion();
        // The parent shrinks to 60x40 and the part starts at 10,20, which leaves 50x20 of it.
        QTest::newRow("cut by a clipping parent") << "clip parent" << 0.0 << 1.0 << QRegion(10, 20, 50, 20);
        QTest::newRow("scaled twice from its corner") << "scale" << 0.0 << 1.0 << QRegion(10, 20, 200, 100);
    }

    void region()
    {
        QFETCH(QString, change);
        QFETCH(qreal, radius);
        QFETCH(qreal, ratio);
        QFETCH(QRegion, expected);
        Scene scene;
        if (change == QLatin1String("hide"))
            scene.part->setVisible(false);
        else if (change == QLatin1String("fade parent"))
            scene.holder->setOpacity(0);
        else if (change == QLatin1String("clip parent")) {
            scene.holder->setSize(QSizeF(60, 40));
            // Shrinking a parent does not cut its children; only clipping does.
            scene.holder->setClip(true);
        } else if (change == QLatin1String("scale")) {
            // Items scale about their centre by default, which would move the corner from 10,20 to
            // -40,-5.
            scene.part->setTransformOrigin(QQuickItem::TopLeft);
            scene.part->setScale(2);
        }
        ContentShape shape;
        shape.add(scene.part, radius);
        QCOMPARE(shape.region(ratio), expected);
    }

    void roundedCornersAreLeftOut_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("scale 1") << 1.0;
        QTest::newRow("scale 2") << 2.0;
    }

    void roundedCornersAreLeftOut()
    {
        QFETCH(qreal, ratio);
        Scene scene;
        ContentShape shape;
        // With radius 12, the centre of a corner pixel is 11.5 from the arc's centre in both
        // directions, about 16.3 in all, and so lies outside the curve.
        shape.add(scene.part, 12);
        const QRegion region = shape.region(ratio);
        // Truncation makes 109.5 the last column at either scale: 109 of 110, or 219 of 220.
        // Likewise 69.5 gives row 69 or 139.
        const auto device = [ratio](qreal x, qreal y) { return QPoint(int(x * ratio), int(y * ratio)); };
        // The corners' outer pixels, then points on the straight edges and in the middle.
        for (const QPoint& corner : {device(10, 20), device(109.5, 20), device(10, 69.5), device(109.5, 69.5)})
            QVERIFY2(!region.contains(corner), qPrintable(QStringLiteral("%1,%2").arg(corner.x()).arg(corner.y())));
        for (const QPoint& inside : {device(60, 20), device(10, 45), device(109.5, 45), device(60, 69.5), device(60, 45)})
            QVERIFY2(region.contains(inside), qPrintable(QStringLiteral("%1,%2").arg(inside.x()).arg(inside.y())));
        QVERIFY(QRegion(device(10, 20).x(), device(10, 20).y(), int(100 * ratio), int(50 * ratio)).contains(region.boundingRect()));
    }

    // Parts add up; a removed or deleted part no longer counts.
    void partsAddUpUntilRemoved()
    {
        Scene scene;
        auto* other = new QQuickItem(scene.holder);
        other->setPosition(QPointF(200, 200));
        other->setSize(QSizeF(20, 10));
        ContentShape shape;
        shape.add(scene.part, 0);
        shape.add(other, 0);
        QCOMPARE(shape.region(1), QRegion(10, 20, 100, 50) + QRegion(200, 200, 20, 10));
        shape.remove(scene.part);
        QCOMPARE(shape.region(1), QRegion(200, 200, 20, 10));
        // Deleted without a call to remove(), so the shape has to notice by itself that the item
        // is gone.
        delete other;
        QCOMPARE(shape.region(1), QRegion());
    }
};

QTEST_MAIN(TestContentShape)
#include "tst_ContentShape.moc"
