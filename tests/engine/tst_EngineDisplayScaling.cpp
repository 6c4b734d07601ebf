#include "engine/WallpaperEngine.h"
#include "engine/WallpaperWindow.h"
#include "platform/window/DesktopWindow.h"
#include "support/EngineRig.h"
#include "support/FakeLoopPlayer.h"
#include "support/LogCapture.h"
#include "support/WallpaperEngineTestAccess.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

#include <xcb/xcb.h>

// The engine on real X11 displays at a device pixel ratio other than 1: under Xvfb with monitors
// "A 1920x1080+0+0" and "B 1920x1080+1920+0" and openbox, at the scale the test's environment sets
// (QT_SCALE_FACTOR, or TAVRO_TEST_SCREEN_SCALES="A=1,B=2" for one ratio per monitor).
namespace {

const QHash<QString, QRect> monitorPixels{{QStringLiteral("A"), QRect(0, 0, 1920, 1080)},
                                          {QStringLiteral("B"), QRect(1920, 0, 1920, 1080)}};

qreal expectedRatio(const QString& monitor)
{
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        return qEnvironmentVariable("QT_SCALE_FACTOR").toDouble();
    for (const QString& entry : qEnvironmentVariable("TAVRO_TEST_SCREEN_SCALES").split(u',', Qt::SkipEmptyParts)) {
        if (entry.section(u'=', 0, 0) == monitor)
            return entry.section(u'=', 1).toDouble();
    }
    return 1.0;
}

// Where the X server has the window, in device pixels.
QRect serverPixels(const QWindow& window)
{
    xcb_connection_t* connection = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const auto id = xcb_window_t(window.winId());
    auto* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr);
    if (!geometry)
        return {};
    auto* origin = xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, id, geometry->root, 0, 0),
                                                   nullptr);
    const QRect rect = origin ? QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height) : QRect();
    free(origin);
    free(geometry);
    return rect;
}

} // namespace

class TestEngineDisplayScaling : public QObject
{
    Q_OBJECT

    std::unique_ptr<EngineRig> m_rig;

    // Window placement is what is looked at here: players that decode nothing.
    std::unique_ptr<WallpaperEngine> makeEngine()
    {
        WallpaperEngine::Dependencies deps = m_rig->dependencies();
        deps.makePlayer = [](const QUrl& url) { return FakeLoopPlayer::make(url.toLocalFile()); };
        return EngineRig::newEngine(deps);
    }

    // Whether the window's frame on the X server is `pixels` on three looks in a row, within a minute.
    static bool settlesOn(QWindow& window, const QRect& pixels)
    {
        int same = 0;
        for (QDeadlineTimer deadline(EngineRig::deadline); same < 3 && !deadline.hasExpired();) {
            same = serverPixels(window) == pixels ? same + 1 : 0;
            QTest::qWait(50);
        }
        return same >= 3;
    }

    static ScreenDescriptor describedAs(const QList<ScreenDescriptor>& screens, const QString& name)
    {
        for (const ScreenDescriptor& screen : screens) {
            if (screen.screen && screen.screen->name() == name)
                return screen;
        }
        return {};
    }

private slots:
    void initTestCase()
    {
        const QString problem = EngineRig::prepareDesktop();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(QGuiApplication::screens().size(), 2);
        for (QScreen* screen : QGuiApplication::screens())
            QCOMPARE(screen->devicePixelRatio(), expectedRatio(screen->name()));
        m_rig = std::make_unique<EngineRig>();
        m_rig->watchOcclusion();
    }

    void boundsAreInQtCoordinates()
    {
        for (const QString& name : monitorPixels.keys()) {
            const ScreenDescriptor screen = describedAs(m_rig->screens->screens(), name);
            QVERIFY(screen.screen);
            const qreal ratio = expectedRatio(name);
            const QRect pixels = monitorPixels.value(name);
            QCOMPARE(screen.bounds, screen.frame);
            QCOMPARE(screen.bounds.topLeft(), screen.screen->geometry().topLeft());
            QCOMPARE(screen.bounds.size(), (QSizeF(pixels.size()) / ratio).toSize());
        }
    }

    // Each window covers its own display exactly, in Qt's terms and in the X server's pixels, and
    // putting the frames back after a desktop switch finds nothing to move or to report.
    void everyWindowCoversExactlyItsDisplay()
    {
        LogCapture log;
        auto engine = makeEngine();
        for (const QString& name : monitorPixels.keys()) {
            const ScreenDescriptor screen = describedAs(m_rig->screens->screens(), name);
            WallpaperWindow* window = engine->window(screen.displayId);
            QVERIFY(window);
            // The window manager's first placement may be reported before the window settles on its
            // frame, and may come after a first look found the frame: the frame must hold.
            QVERIFY2(settlesOn(*window, monitorPixels.value(name)), qPrintable(name));
            QTRY_COMPARE_WITH_TIMEOUT(window->geometry(), screen.screen->geometry(), EngineRig::deadline);
            QCOMPARE(DesktopWindow::actualGeometry(window), screen.screen->geometry()); // whatever window->screen() says now
        }
        WallpaperEngineTestAccess::reassertWindowFrames(*engine);
        for (const QString& name : monitorPixels.keys()) {
            const ScreenDescriptor screen = describedAs(m_rig->screens->screens(), name);
            QCOMPARE(serverPixels(*engine->window(screen.displayId)), monitorPixels.value(name));
        }
        QVERIFY2(!log.contains(QStringLiteral("!=")), qPrintable(log.lines().join(u'\n')));
    }

    // A window over a quarter of a display's pixels hides only a quarter of it; one over all of them hides it.
    void occlusionComparesLikeWithLike_data()
    {
        QTest::addColumn<QString>("monitor");
        QTest::newRow("A") << QStringLiteral("A");
        QTest::newRow("B") << QStringLiteral("B");
    }

    void occlusionComparesLikeWithLike()
    {
        QFETCH(QString, monitor);
        auto engine = makeEngine();
        const ScreenDescriptor screen = describedAs(m_rig->screens->screens(), monitor);
        const QRect qtRect = screen.screen->geometry();

        QWindow other;
        other.setFlags(Qt::FramelessWindowHint);
        other.setScreen(screen.screen);
        other.setGeometry(QRect(qtRect.topLeft(), qtRect.size() / 2));
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other, EngineRig::deadline));
        const QRect quarter(monitorPixels.value(monitor).topLeft(), monitorPixels.value(monitor).size() / 2);
        QTRY_COMPARE_WITH_TIMEOUT(serverPixels(other), quarter, EngineRig::deadline);
        m_rig->occlusion->recompute();
        QCOMPARE(m_rig->occlusion->occludedDisplays(), QSet<quint32>{});

        other.setGeometry(qtRect);
        QTRY_COMPARE_WITH_TIMEOUT(serverPixels(other), monitorPixels.value(monitor), EngineRig::deadline);
        QTRY_COMPARE_WITH_TIMEOUT(m_rig->occlusion->occludedDisplays(), QSet<quint32>{screen.displayId}, EngineRig::deadline);
        QTRY_COMPARE_WITH_TIMEOUT(engine->occludedDisplays(), QSet<quint32>{screen.displayId}, EngineRig::deadline);
    }
};

int main(int argc, char* argv[])
{
    // One ratio per monitor needs a semicolon list, which a test's environment cannot carry.
    if (const QString scales = qEnvironmentVariable("TAVRO_TEST_SCREEN_SCALES"); !scales.isEmpty())
        qputenv("QT_SCREEN_SCALE_FACTORS", scales.split(u',').join(u';').toUtf8());
    QGuiApplication app(argc, argv);
    TestEngineDisplayScaling test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_EngineDisplayScaling.moc"
