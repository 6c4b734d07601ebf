/*
 * Checks how the store turns requests for look thumbnails into renders and published sets. Most of
 * the timing tests hand it a renderer that logs the percent and then blocks on a semaphore, so a
 * test can act while a render is known to be running. The order is always the same: request, wait
 * until the percent shows up in the log, act, release a permit, then wait for generationChanged.
 * The remaining tests use the real grading, either through a default-constructed store or by
 * calling renderLooks directly.
 */
#include "editor/ColorLook.h"
#include "editor/LookSwatchStore.h"

#include <QMutex>
#include <QSemaphore>
#include <QtTest>

#include <memory>

// A renderer that waits for the test before each render and records the percents it was asked for.
struct SlowRenderer
{
    // Starts without permits, so a render blocks until the test releases one. Permits are kept, so
    // releasing before the render gets this far works too.
    QSemaphore gate;
    // Guards percents: a render blocks on the gate while the test goes on, so the two run on
    // different threads.
    QMutex mutex;
    QList<int> percents;

    // The closure keeps a pointer to this object, which therefore has to outlive the store. The
    // tests declare it before the store, so the store is destroyed first.
    LookSwatchStore::Renderer renderer()
    {
        return [this](const QImage& base, int percent) {
            {
                // The lock ends with this inner block, before the wait on the gate. Held across
                // the wait, it would block asked(), and the test would never reach the release.
                QMutexLocker locked(&mutex);
                percents << percent;
            }
            gate.acquire();
            QHash<QString, QImage> images;
            if (!base.isNull())
                images.insert(QStringLiteral("ash"), base);
            return images;
        };
    }

    QList<int> asked()
    {
        QMutexLocker locked(&mutex);
        return percents;
    }
};

class tst_LookSwatchStore : public QObject
{
    Q_OBJECT

    static LoadedImage image(QColor color)
    {
        QImage result(32, 18, QImage::Format_RGB32);
        result.fill(color);
        return LoadedImage{result};
    }

private slots:
    void percent_data()
    {
        QTest::addColumn<double>("strength");
        QTest::addColumn<int>("expected");
        QTest::newRow("0") << 0.0 << 0;
        QTest::newRow("-0.3") << -0.3 << 0;
        QTest::newRow("1") << 1.0 << 100;
        QTest::newRow("1.7") << 1.7 << 100;
        // Strength is clamped to 0..1, scaled to percent and rounded with halves going up: 0.125
        // gives 12.5 and so 13, 0.254 gives 25.4 and so 25, 0.755 gives 75.5 and so 76.
        QTest::newRow("0.125") << 0.125 << 13;
        QTest::newRow("0.254") << 0.254 << 25;
        QTest::newRow("0.755") << 0.755 << 76;
    }

    void percent()
    {
        QFETCH(double, strength);
        QFETCH(int, expected);
        QCOMPARE(LookSwatchStore::percent(strength), expected);
    }

    void requestsFoldIntoOneFollowUp_data()
    {
        QTest::addColumn<QList<double>>("whileRunning");
        QTest::addColumn<QList<int>>("rendered");
        // While 30 is running, only the newest request waits: 50 replaces 40, so 40 is never
        // rendered.
        QTest::newRow("40 then 50: only 50 follows") << QList<double>{0.4, 0.5} << QList<int>{30, 50};
        QTest::newRow("30 again: nothing follows") << QList<double>{0.3} << QList<int>{30};
        // Going back to the running percent also drops the 40 that was waiting, since the running
        // render already gives what is wanted.
        QTest::newRow("40 then back to 30: nothing follows") << QList<double>{0.4, 0.3} << QList<int>{30};
        QTest::newRow("nothing") << QList<double>{} << QList<int>{30};
    }

    void requestsFoldIntoOneFollowUp()
    {
        QFETCH(QList<double>, whileRunning);
        QFETCH(QList<int>, rendered);
        SlowRenderer slow;
        LookSwatchStore store(slow.renderer());
        QSignalSpy published(&store, &LookSwatchStore::generationChanged);
        const QString loop = QStringLiteral("aurora-drift");
        store.render(image(Qt::red), loop, 0.3);
        // The later requests must meet a running render, so the test waits until the renderer has
        // logged the first percent.
        QTRY_COMPARE_WITH_TIMEOUT(slow.asked().size(), 1, 60000);
        for (double strength : whileRunning)
            store.render(image(Qt::red), loop, strength);
        // One permit for each expected render. A surplus one would still log its percent before
        // blocking, and the comparison of asked() would show it.
        slow.gate.release(int(rendered.size()));
        QTRY_COMPARE_WITH_TIMEOUT(published.count(), int(rendered.size()), 60000);
        QCOMPARE(store.generations().value(loop).strengthPercent, rendered.last());
        QCOMPARE(slow.asked(), rendered);
        // A request at the published percent with another base renders nothing.
        store.render(image(Qt::blue), loop, rendered.last() / 100.0);
        // Lets queued events run, so that a render started by mistake has a chance to be noticed.
        QTest::qWait(0);
        QCOMPARE(slow.asked(), rendered);
    }

    void theLastSetStaysUntilTheNextArrives()
    {
        SlowRenderer slow;
        LookSwatchStore store(slow.renderer());
        QSignalSpy published(&store, &LookSwatchStore::generationChanged);
        QVERIFY(store.swatch(QStringLiteral("a"), QStringLiteral("ash")).isNull());
        store.render(image(Qt::red), QStringLiteral("a"), 0.3);
        slow.gate.release();
        QVERIFY(published.wait(60000));
        QCOMPARE(published.at(0).at(0).toString(), QStringLiteral("a"));
        QCOMPARE(store.swatch(QStringLiteral("a"), QStringLiteral("ash")).pixelColor(0, 0), QColor(Qt::red));
        store.render(image(Qt::green), QStringLiteral("a"), 0.6);
        // The second render has logged its percent and now blocks, so the lookups below see the
        // store in the middle of a render: still red, not empty and not yet green.
        QTRY_COMPARE_WITH_TIMEOUT(slow.asked().size(), 2, 60000);
        QCOMPARE(store.swatch(QStringLiteral("a"), QStringLiteral("ash")).pixelColor(0, 0), QColor(Qt::red));
        QVERIFY(store.swatch(QStringLiteral("b"), QStringLiteral("ash")).isNull());
        // The renderer returns an image for "ash" alone, so another look of the same loop has no
        // swatch.
        QVERIFY(store.swatch(QStringLiteral("a"), QStringLiteral("vivid")).isNull());
        slow.gate.release();
        QVERIFY(published.wait(60000));
        QCOMPARE(store.swatch(QStringLiteral("a"), QStringLiteral("ash")).pixelColor(0, 0), QColor(Qt::green));
        QCOMPARE(store.generations().value(QStringLiteral("a")).strengthPercent, 60);
    }

    void anUndecodableBasePublishesNothing()
    {
        LookSwatchStore store; // the real grading
        QSignalSpy published(&store, &LookSwatchStore::generationChanged);
        QCOMPARE(LookSwatchStore::renderLooks(QImage(), 50).size(), 0);
        store.render(LoadedImage{QImage()}, QStringLiteral("a"), 0.5);
        QVERIFY(store.isRendering(QStringLiteral("a")));
        // A render without images emits no signal, so its end is seen by polling. Checking the
        // signal count earlier would prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT(!store.isRendering(QStringLiteral("a")), 60000);
        QCOMPARE(published.count(), 0);
        QVERIFY(store.generations().isEmpty());
        // The same percent is tried again: nothing was completed.
        store.render(image(Qt::gray), QStringLiteral("a"), 0.5);
        QVERIFY(published.wait(60000));
        QCOMPARE(published.count(), 1);
        QCOMPARE(store.generations().value(QStringLiteral("a")).images.size(), 17);
    }

    void atZeroPercentEveryLookIsTheThumbnail()
    {
        QImage base(40, 24, QImage::Format_RGB32);
        // The largest values are 39 * 6 = 234 and 23 * 10 = 230, and blue wraps at 256, so the
        // picture covers many different colours without leaving the valid range.
        for (int y = 0; y < base.height(); ++y)
            for (int x = 0; x < base.width(); ++x)
                base.setPixelColor(x, y, QColor(x * 6, y * 10, (x * y) % 256));
        const QHash<QString, QImage> images = LookSwatchStore::renderLooks(base, 0);
        QCOMPARE(images.size(), 17);
        for (const ColorLook& look : ColorLook::all()) {
            const QImage graded = images.value(look.id).convertToFormat(QImage::Format_RGB32);
            QCOMPARE(graded.size(), base.size());
            for (int y = 0; y < base.height(); ++y)
                for (int x = 0; x < base.width(); ++x) {
                    const QColor want = base.pixelColor(x, y);
                    const QColor got = graded.pixelColor(x, y);
                    // One level per channel is allowed for rounding on the way through the
                    // grading.
                    QVERIFY2(qAbs(want.red() - got.red()) <= 1 && qAbs(want.green() - got.green()) <= 1
                                 && qAbs(want.blue() - got.blue()) <= 1,
                             qPrintable(look.id));
                }
        }
        // At full strength a look changes the picture.
        const QImage ash = LookSwatchStore::renderLooks(base, 100).value(QStringLiteral("solaris"));
        // QImage also compares formats, so without the conversion a mere difference in format
        // would pass for a changed picture.
        QVERIFY(ash.convertToFormat(QImage::Format_RGB32) != base);
    }
};

QTEST_GUILESS_MAIN(tst_LookSwatchStore)
#include "tst_LookSwatchStore.moc"
