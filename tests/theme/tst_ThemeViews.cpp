#include "theme/Theme.h"
#include "theme/VXJColor.h"
#include "theme/VXJGradient.h"
#include "support/ScreenTools.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

namespace {

// Every text style and both button looks, as a view would use them.
const char gallery[] = R"(
import QtQuick
import Tavro.Theme

Rectangle {
    width: 640
    height: 400
    color: VXJColor.bg

    Column {
        x: 30
        y: 30
        spacing: 16

        VXJWordmark { size: 20; text: "Tavro" }
        VXJEyebrow { text: "Eyebrow" }
        VXJH2 { text: "Heading two" }
        VXJH2Card { text: "Card heading" }
        Row {
            spacing: 12
            VXJCTA { text: "Call to action" }
            VXJBadge { objectName: "badge"; fill: VXJColor.pink; text: "New" }
            HeroCTALabel { kind: "ghost"; text: "Cancel" }
            HeroCTALabel { objectName: "pro"; kind: "pro"; text: "Delete" }
        }
        VXJButtonPrimary { objectName: "primary"; width: 400; buttonHeight: 44; text: "Get started" }
    }
}
)";

} // namespace

// The design tokens drawn by the software Quick backend, offscreen: gradients, fills and shapes.
class TestThemeViews : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQuickView> m_view;
    QImage m_shot;

    QColor pixelOf(const char* objectName, const QPointF& point) const
    {
        auto* item = m_view->rootObject()->findChild<QQuickItem*>(QLatin1String(objectName));
        return item ? m_shot.pixelColor(item->mapToScene(point).toPoint()) : QColor();
    }

private slots:
    void initTestCase()
    {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        m_view = std::make_unique<QQuickView>();
        Theme::installInto(*m_view->engine());
        QQmlComponent component(m_view->engine());
        component.setData(gallery, QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("Gallery.qml"))));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        m_view->setContent(QUrl(), &component, component.create());
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        QTRY_VERIFY(!(m_shot = m_view->grabWindow()).isNull());
        const QString folder = qEnvironmentVariable("TAVRO_SCREENSHOT_DIR");
        if (!folder.isEmpty())
            m_shot.save(QDir(folder).filePath(QStringLiteral("theme-gallery.png")));
    }

    void gradientsRunTheirWay()
    {
        // brand runs from the top-left to the bottom-right corner; brandFull from left to right.
        QVERIFY(ScreenTools::near(pixelOf("primary", {8, 22}), VXJGradient::brand().colorAt(0.03), 24));
        QVERIFY(ScreenTools::near(pixelOf("primary", {392, 22}), VXJGradient::brand().colorAt(0.97), 24));
        auto* pro = m_view->rootObject()->findChild<QQuickItem*>(QStringLiteral("pro"));
        QVERIFY(pro);
        QVERIFY(ScreenTools::near(pixelOf("pro", {12, 6}), VXJGradient::brandFull().colorAt(12 / pro->width()), 32));
        QVERIFY(ScreenTools::near(pixelOf("pro", {pro->width() - 12, 6}), VXJColor::pink(), 40));
    }

    void fillsAndCapsules()
    {
        QVERIFY(ScreenTools::near(pixelOf("badge", {3, 3}), VXJColor::pink(), 24));
        // Outside a capsule's rounded end lies the background.
        QVERIFY(ScreenTools::near(pixelOf("primary", {1, 1}), VXJColor::bg(), 24));
    }
};

QTEST_MAIN(TestThemeViews)
#include "tst_ThemeViews.moc"
