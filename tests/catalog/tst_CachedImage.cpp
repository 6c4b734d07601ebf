// The cached-image item on a real X server (Xvfb): the placeholder until the image is there, a
// memory hit shown at once, a URL change that drops the old wait, and what it looks like (kept
// beside the test as cached-image.png).
#include "catalog/CachedImage.h"
#include "catalog/RemoteImageStore.h"
#include "support/AwaitTask.h"
#include "support/StubHttpServer.h"
#include "support/TestFiles.h"
#include "theme/Theme.h"

#include <QBuffer>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>

namespace {

const QColor placeholderColour(40, 44, 52);

// A 16:9 picture with a diagonal gradient, so that cropping and scaling show.
QByteArray gradientPng()
{
    QImage image(320, 180, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 320, 180);
    gradient.setColorAt(0, QColor(14, 165, 233));
    gradient.setColorAt(1, QColor(244, 61, 155));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QColor centre(QQuickWindow& window, QQuickItem* item)
{
    const QImage shot = window.grabWindow().scaled(window.size());
    const QPointF middle = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    return shot.pixelColor(middle.toPoint());
}

} // namespace

class tst_CachedImage : public QObject
{
    Q_OBJECT

    QQmlEngine m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<StubHttpServer> m_server;
    std::unique_ptr<RemoteImageStore> m_store;

    // A CachedImage with a placeholder, asking the test's store, not yet on screen.
    CachedImage* makeItem(qreal x, qreal y)
    {
        QQmlComponent component(&m_engine);
        component.setData("import QtQuick\nimport Tavro.Catalog\n"
                          "CachedImage { width: 240; height: 135\n"
                          "  placeholder: Rectangle { color: '#282c34'; border.color: '#3c414b'; radius: 6\n"
                          "    Text { anchors.centerIn: parent; text: 'Loading'; color: '#8a8f98' } } }",
                          QUrl());
        auto* item = qobject_cast<CachedImage*>(component.create());
        if (!item) {
            qWarning("%s", qPrintable(component.errorString()));
            return nullptr;
        }
        item->setStore(m_store.get());
        item->setPosition(QPointF(x, y));
        item->setParentItem(m_window->contentItem());
        item->setParent(m_window.get());
        return item;
    }

    QUrl url(const char* name) const { return QUrl(m_server->baseUrl() + name); }

private slots:
    void initTestCase()
    {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        Theme::installInto(m_engine);
        m_window = std::make_unique<QQuickWindow>();
        m_window->setColor(QColor(26, 29, 35));
        m_window->resize(560, 215);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get(), 60000));
    }

    void init()
    {
        m_server = std::make_unique<StubHttpServer>();
        m_store = std::make_unique<RemoteImageStore>();
    }

    void cleanup()
    {
        qDeleteAll(m_window->contentItem()->childItems());
        m_store.reset();
        m_server.reset();
    }

    void missShowsPlaceholderThenImage()
    {
        m_server->hold();
        m_server->enqueue(200, TestFiles::png(Qt::red));
        CachedImage* item = makeItem(0, 0);
        QVERIFY(item);
        item->setUrl(url("a.png"));
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests.size(), 1, 10000);
        QVERIFY(!item->isLoaded());
        QVERIFY(item->placeholder()->isVisible());
        m_server->release();
        QTRY_VERIFY_WITH_TIMEOUT(item->isLoaded(), 10000);
        QVERIFY(!item->placeholder()->isVisible());
        QTRY_COMPARE(centre(*m_window, item), QColor(Qt::red));
    }

    void memoryHitShowsAtOnce()
    {
        m_server->enqueue(200, TestFiles::png(Qt::blue));
        QVERIFY(awaitTask(m_store->image(url("b.png"))));
        CachedImage* item = makeItem(0, 0);
        QVERIFY(item);
        item->setUrl(url("b.png"));
        QVERIFY(item->isLoaded());
        QCOMPARE(item->loadedImage().pixelColor(0, 0), QColor(Qt::blue));
        QCOMPARE(m_server->requests.size(), 1);
    }

    // No URL: the placeholder, also in place of an image shown before.
    void noUrlClearsTheImage()
    {
        m_server->enqueue(200, TestFiles::png(Qt::green));
        CachedImage* item = makeItem(0, 0);
        QVERIFY(item);
        item->setUrl(url("c.png"));
        QTRY_VERIFY_WITH_TIMEOUT(item->isLoaded(), 10000);
        item->setUrl(QUrl());
        QVERIFY(!item->isLoaded());
        QVERIFY(item->placeholder()->isVisible());
    }

    // The first fetch still fills the cache, but only the new URL's image is shown.
    void urlChangeDropsTheOldWait()
    {
        m_server->hold();
        m_server->enqueue(200, TestFiles::png(Qt::red));
        m_server->enqueue(200, TestFiles::png(Qt::blue));
        CachedImage* item = makeItem(0, 0);
        QVERIFY(item);
        item->setUrl(url("first.png"));
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests.size(), 1, 10000);
        item->setUrl(url("second.png"));
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests.size(), 2, 10000);
        QVERIFY(!item->isLoaded());
        m_server->release();
        QTRY_VERIFY_WITH_TIMEOUT(item->isLoaded(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_store->cachedImage(url("first.png")).has_value(), 10000);
        QTest::qWait(50);
        const QColor first = m_store->cachedImage(url("first.png"))->image.pixelColor(0, 0);
        const QColor second = m_store->cachedImage(url("second.png"))->image.pixelColor(0, 0);
        QCOMPARE(item->loadedImage().pixelColor(0, 0), second);
        QVERIFY(first != second);
    }

    // A failed image stays the placeholder until the item comes on screen again.
    void failureKeepsThePlaceholderUntilShownAgain()
    {
        m_server->enqueue(404, "gone");
        CachedImage* item = makeItem(0, 0);
        QVERIFY(item);
        item->setUrl(url("d.png"));
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests.size(), 1, 10000);
        QTest::qWait(100);
        QVERIFY(!item->isLoaded());
        QVERIFY(item->placeholder()->isVisible());
        m_server->enqueue(200, TestFiles::png(Qt::green));
        item->setVisible(false);
        item->setVisible(true);
        QTRY_VERIFY_WITH_TIMEOUT(item->isLoaded(), 10000);
        QCOMPARE(m_server->requests.size(), 2);
    }

    // A large picture is decoded no larger than the item draws it (times its drawn scale, at the
    // window's pixel ratio). When the item grows past that, it is asked for again at the new size,
    // the smaller decode shown meanwhile.
    void decodesAtTheDrawnSize_data()
    {
        QTest::addColumn<qreal>("drawnScale");
        QTest::newRow("drawn at its size") << 1.0;
        QTest::newRow("magnified twice") << 2.0;
    }

    void decodesAtTheDrawnSize()
    {
        QFETCH(qreal, drawnScale);
        const QByteArray large = TestFiles::png(Qt::magenta, QSize(3200, 1800));
        m_server->enqueue(200, large);
        m_server->enqueue(200, large);
        CachedImage* item = makeItem(0, 0);
        QVERIFY(item);
        item->setDrawnScale(drawnScale);
        item->setUrl(url("large.png"));
        QTRY_VERIFY_WITH_TIMEOUT(item->isLoaded(), 10000);
        const qreal factor = drawnScale * m_window->effectiveDevicePixelRatio();
        QCOMPARE(item->imageSize(), (QSizeF(240, 135) * factor).toSize());
        QCOMPARE(m_server->requests.size(), 1);

        item->setSize(QSizeF(480, 270));
        QVERIFY(item->isLoaded());
        QTRY_COMPARE_WITH_TIMEOUT(item->imageSize(), (QSizeF(480, 270) * factor).toSize(), 10000);
        QCOMPARE(m_server->requests.size(), 2);
        // Smaller again: the larger decode serves.
        item->setSize(QSizeF(240, 135));
        QCOMPARE(item->imageSize(), (QSizeF(480, 270) * factor).toSize());
        QCOMPARE(m_server->requests.size(), 2);
    }

    void looksRight()
    {
        m_server->enqueue(200, gradientPng());
        m_server->hold();
        CachedImage* waiting = makeItem(24, 40);
        CachedImage* loaded = makeItem(296, 40);
        QVERIFY(waiting && loaded);
        loaded->setUrl(url("hero.png"));
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests.size(), 1, 10000);
        m_server->releaseLast();
        QTRY_VERIFY_WITH_TIMEOUT(loaded->isLoaded(), 10000);
        m_server->hold();
        waiting->setUrl(url("slow.png"));
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests.size(), 2, 10000);

        QTest::qWait(0);
        const QImage shot = m_window->grabWindow();
        const QString path = QDir(QCoreApplication::applicationDirPath()).filePath("cached-image.png");
        QVERIFY(shot.save(path));
        qInfo("screenshot: %s", qPrintable(path));

        const QImage scaled = shot.scaled(m_window->size());
        QCOMPARE(scaled.pixelColor(24 + 120, 40 + 30), placeholderColour);
        // The image fills its tile edge to edge: sky blue at the top left, pink at the bottom right.
        const QColor topLeft = scaled.pixelColor(296 + 2, 40 + 2);
        const QColor bottomRight = scaled.pixelColor(296 + 237, 40 + 132);
        QVERIFY2(topLeft.blue() > topLeft.red(), qPrintable(topLeft.name()));
        QVERIFY2(bottomRight.red() > bottomRight.blue(), qPrintable(bottomRight.name()));
        m_server->release();
    }

    // A corner radius rounds the drawn image, cropped or stretched, and nothing else: the
    // corners show what lies beneath, the edges' middles stay the image's.
    void cornerRadiusRoundsTheImage_data()
    {
        QTest::addColumn<CachedImage::FillMode>("mode");
        QTest::newRow("cropped") << CachedImage::FillMode::PreserveAspectCrop;
        QTest::newRow("stretched") << CachedImage::FillMode::Stretch;
    }

    void cornerRadiusRoundsTheImage()
    {
        QFETCH(CachedImage::FillMode, mode);
        m_server->enqueue(200, gradientPng());
        CachedImage* item = makeItem(24, 40);
        QVERIFY(item);
        item->setSize(QSizeF(200, 160));
        item->setFillMode(mode);
        item->setCornerRadius(16);
        item->setUrl(url("rounded.png"));
        QTRY_VERIFY_WITH_TIMEOUT(item->isLoaded(), 10000);
        QTest::qWait(0);
        const QImage shot = m_window->grabWindow().scaled(m_window->size());
        const QColor background(26, 29, 35);
        for (const QPoint corner : {QPoint(24 + 1, 40 + 1), QPoint(24 + 198, 40 + 1), QPoint(24 + 1, 40 + 158), QPoint(24 + 198, 40 + 158)})
            QCOMPARE(shot.pixelColor(corner), background);
        for (const QPoint edge : {QPoint(24 + 100, 40 + 1), QPoint(24 + 1, 40 + 80), QPoint(24 + 198, 40 + 80), QPoint(24 + 100, 40 + 158)})
            QVERIFY2(shot.pixelColor(edge) != background, qPrintable(shot.pixelColor(edge).name()));
        // Just inside the curve of a 16-point corner the image shows.
        QVERIFY(shot.pixelColor(24 + 6, 40 + 6) != background);

        // Back to square corners.
        item->setCornerRadius(0);
        QTest::qWait(0);
        QTRY_VERIFY(m_window->grabWindow().scaled(m_window->size()).pixelColor(24 + 1, 40 + 1) != background);
    }
};

QTEST_MAIN(tst_CachedImage)
#include "tst_CachedImage.moc"
