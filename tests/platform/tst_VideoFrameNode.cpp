// A rounded video frame on the software scene graph: its corners show what lies beneath, frame after
// frame, and its opaque middle spares the scene graph drawing what lies beneath that again.
#include "platform/media/RoundedCorners.h"
#include "platform/media/VideoFrameNode.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRenderNode>
#include <QtTest>

namespace {

// Shows each frame it is handed through a VideoFrameNode, as the software video item does.
class FrameItem : public QQuickItem
{
public:
    FrameItem() { setFlag(ItemHasContents); }
    void show(const QImage& frame)
    {
        m_pending = frame;
        update();
    }

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*) override
    {
        auto* node = oldNode ? static_cast<VideoFrameNode*>(oldNode) : new VideoFrameNode;
        node->setRect(boundingRect());
        if (!m_pending.isNull()) {
            const QImage frame = std::exchange(m_pending, QImage());
            node->setFrame(window(), frame, QRectF(QPointF(), frame.size()), QSGTexture::Linear);
        }
        return node;
    }

private:
    QImage m_pending;
};

// Counts how often the scene graph draws it: it lies beneath the frame.
class CountingNode : public QSGRenderNode
{
public:
    CountingNode(QRectF rect, int* draws)
        : m_rect(rect)
        , m_draws(draws)
    {
    }
    void render(const RenderState*) override { ++*m_draws; }
    RenderingFlags flags() const override { return BoundedRectRendering; }
    QRectF rect() const override { return m_rect; }

private:
    QRectF m_rect;
    int* m_draws;
};

class CountingItem : public QQuickItem
{
public:
    CountingItem() { setFlag(ItemHasContents); }
    int draws = 0;

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*) override
    {
        delete oldNode;
        return new CountingNode(boundingRect(), &draws);
    }
};

constexpr QRect frameArea(20, 20, 200, 100);
constexpr int radius = 20;

QImage roundedFrame(QColor colour, bool rounded = true)
{
    QImage frame(frameArea.size(), QImage::Format_RGB32);
    frame.fill(colour);
    if (rounded)
        RoundedCorners::apply(frame, radius);
    return frame;
}

// A red window, a counting item beneath the frame's corner and one beneath its middle, then the frame.
struct Scene
{
    QQuickWindow window;
    CountingItem* underCorner = nullptr;
    CountingItem* underMiddle = nullptr;
    FrameItem* frame = nullptr;

    Scene()
    {
        window.setColor(Qt::red);
        window.resize(240, 140);
        underCorner = add(new CountingItem, QRect(frameArea.topLeft(), QSize(6, 6)));
        underMiddle = add(new CountingItem, QRect(frameArea.center(), QSize(10, 10)));
        frame = add(new FrameItem, frameArea);
        window.show();
    }
    template<typename Item>
    Item* add(Item* item, QRect area)
    {
        item->setParent(window.contentItem());
        item->setParentItem(window.contentItem());
        item->setPosition(area.topLeft());
        item->setSize(area.size());
        return item;
    }
    // Shows the frame and waits until the window has drawn it.
    bool show(const QImage& image)
    {
        QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
        frame->show(image);
        return swapped.wait(60000);
    }
    QColor pixel(QPoint at) { return window.grabWindow().pixelColor(at); }
};

} // namespace

class tst_VideoFrameNode : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    void cornersShowWhatIsBeneathFrameAfterFrame()
    {
        Scene scene;
        QVERIFY(QTest::qWaitForWindowExposed(&scene.window, 60000));
        const QPoint corner = frameArea.topLeft();
        const QPoint topEdge(frameArea.center().x(), frameArea.top() + 1);
        const QPoint centre = frameArea.center() + QPoint(20, 20);
        for (const QColor colour : {QColor(Qt::blue), QColor(Qt::green), QColor(Qt::white)}) {
            QVERIFY(scene.show(roundedFrame(colour)));
            const QImage shot = scene.window.grabWindow();
            QCOMPARE(shot.pixelColor(corner), QColor(Qt::red));
            QCOMPARE(shot.pixelColor(topEdge), colour);
            QCOMPARE(shot.pixelColor(frameArea.bottomRight() - QPoint(frameArea.width() / 2, 1)), colour);
            QCOMPARE(shot.pixelColor(frameArea.bottomRight()), QColor(Qt::red));
            QCOMPARE(shot.pixelColor(centre), colour);
        }
        // A square frame covers its corners.
        QVERIFY(scene.show(roundedFrame(Qt::blue, false)));
        QCOMPARE(scene.pixel(corner), QColor(Qt::blue));
        QCOMPARE(scene.pixel(centre), QColor(Qt::blue));
    }

    void beneathTheOpaqueMiddleNothingIsDrawnAgain()
    {
        Scene scene;
        QVERIFY(QTest::qWaitForWindowExposed(&scene.window, 60000));
        QVERIFY(scene.show(roundedFrame(Qt::blue)));
        const int cornerBefore = scene.underCorner->draws;
        const int middleBefore = scene.underMiddle->draws;
        for (const QColor colour : {QColor(Qt::green), QColor(Qt::white), QColor(Qt::blue)})
            QVERIFY(scene.show(roundedFrame(colour)));
        QCOMPARE(scene.underCorner->draws, cornerBefore + 3);
        QCOMPARE(scene.underMiddle->draws, middleBefore);
    }
};

QTEST_MAIN(tst_VideoFrameNode)
#include "tst_VideoFrameNode.moc"
