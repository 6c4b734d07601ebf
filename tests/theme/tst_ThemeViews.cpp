#include "theme/TextShadow.h"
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
        Rectangle {
            width: 200
            height: 60
            color: "white"
            TextShadow {
                objectName: "textShadow"
                x: 20
                y: 10
                text: "TAVRO"
                font.pixelSize: 24
                font.bold: true
                color: Qt.rgba(0, 0, 0, 0.7)
                radius: 4
            }
        }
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

    // A text's shadow is the glyphs blurred: darkest inside the text's box, never solid, reaching
    // past the box into the room around it but not to the item's corners.
    void textShadowIsTheBlurredText()
    {
        auto* shadow = m_view->rootObject()->findChild<TextShadow*>(QStringLiteral("textShadow"));
        QVERIFY(shadow);
        QCOMPARE(shadow->spread(), 8);
        const QFontMetricsF metrics(shadow->font());
        QCOMPARE(shadow->width(), metrics.horizontalAdvance(QStringLiteral("TAVRO")) + 16);
        QCOMPARE(shadow->height(), metrics.height() + 16);
        const QRectF textBox(8, 8, shadow->width() - 16, shadow->height() - 16);
        int darkest = 255;
        QPointF darkestAt;
        bool pastTheBox = false;
        for (int y = 0; y < int(shadow->height()); ++y) {
            for (int x = 0; x < int(shadow->width()); ++x) {
                const int grey = qGray(pixelOf("textShadow", {x + 0.5, y + 0.5}).rgb());
                if (grey < darkest) {
                    darkest = grey;
                    darkestAt = {x + 0.5, y + 0.5};
                }
                pastTheBox = pastTheBox || (!textBox.contains(QPointF(x + 0.5, y + 0.5)) && grey < 250);
            }
        }
        QVERIFY2(darkest < 200 && darkest > 255 * 0.3 - 4, qPrintable(QString::number(darkest)));
        QVERIFY(textBox.contains(darkestAt));
        QVERIFY(pastTheBox);
        for (const QPointF corner : {QPointF(0.5, 0.5), QPointF(shadow->width() - 0.5, shadow->height() - 0.5)})
            QCOMPARE(qGray(pixelOf("textShadow", corner).rgb()), 255);

        // Drawn for the screen's pixels: twice as many a point at a ratio of 2.
        const QImage sharp = TextShadow::render(QStringLiteral("TAVRO"), shadow->font(), Qt::black, 4, 2);
        QCOMPARE(sharp.size(), (QSizeF(shadow->width(), shadow->height()) * 2).toSize());
        QCOMPARE(sharp.devicePixelRatio(), 2.0);
    }
};

QTEST_MAIN(TestThemeViews)
#include "tst_ThemeViews.moc"
