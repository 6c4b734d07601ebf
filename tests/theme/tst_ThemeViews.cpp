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
        StyledLabel { style: VXJTextStyles.h2Card(); text: "Card heading" }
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

// Shadows with nothing over them on a white ground: a nine-patch one and one drawn at its small
// shape's size.
const char shadows[] = R"(
import QtQuick
import Tavro.Theme

Rectangle {
    width: 560
    height: 360
    color: "white"

    Item {
        objectName: "ninePatch"
        x: 80; y: 80; width: 220; height: 160
        SoftShadow { anchors.fill: parent; cornerRadius: 12; radius: 20; color: Qt.rgba(0, 0, 0, 0.5) }
    }
    Item {
        objectName: "exact"
        x: 400; y: 120; width: 44; height: 44
        SoftShadow { anchors.fill: parent; cornerRadius: 22; radius: 10; color: Qt.rgba(0, 0, 0, 0.5) }
    }
}
)";

} // namespace

// The design tokens drawn by the software Quick backend offscreen, or by the default one under X:
// gradients, fills, shapes and shadows.
class TestThemeViews : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQuickView> m_view;
    QImage m_shot;

    QColor pixelOf(const char* objectName, const QPointF& point) const
    {
        auto* item = m_view->rootObject()->findChild<QQuickItem*>(QLatin1String(objectName));
        // The grab's own ratio is not always set: the picture's width tells.
        const qreal ratio = qreal(m_shot.width()) / m_view->width();
        return item ? m_shot.pixelColor((item->mapToScene(point) * ratio).toPoint()) : QColor();
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        m_view = std::make_unique<QQuickView>();
        Theme::installInto(*m_view->engine());
        QQmlComponent component(m_view->engine());
        component.setData(gallery, QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("Gallery.qml"))));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        m_view->setContent(QUrl(), &component, component.create());
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get(), 60000));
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

    // A shadow falls off alike on every side and at every corner, at any scale.
    void shadowsFallOffAlikeAllRound()
    {
        QQuickView view;
        Theme::installInto(*view.engine());
        QQmlComponent component(view.engine());
        component.setData(shadows, QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("Shadows.qml"))));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        view.setContent(QUrl(), &component, component.create());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view, 60000));
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT(!(shot = view.grabWindow()).isNull(), 60000);
        const QString folder = qEnvironmentVariable("TAVRO_SCREENSHOT_DIR");
        if (!folder.isEmpty())
            shot.save(QDir(folder).filePath(QStringLiteral("theme-shadows.png")));
        // The grab's own ratio is not always set: the picture's width tells.
        const qreal ratio = qreal(shot.width()) / view.width();
        for (const char* name : {"ninePatch", "exact"}) {
            auto* shape = view.rootObject()->findChild<QQuickItem*>(QLatin1String(name));
            QVERIFY(shape);
            const QRectF box = shape->mapRectToScene(QRectF(0, 0, shape->width(), shape->height()));
            const auto at = [&](qreal x, qreal y) { return shot.pixelColor((QPointF(x, y) * ratio).toPoint()); };
            const QColor centre = at(box.center().x(), box.center().y());
            QVERIFY2(centre.red() < 200, name);
            // Beyond the blur's reach the shadow is even.
            if (box.width() > 100 && box.height() > 100) {
                for (const qreal x : {box.left() + 50, box.center().x(), box.right() - 50}) {
                    for (const qreal y : {box.top() + 50, box.center().y(), box.bottom() - 50})
                        QVERIFY2(ScreenTools::near(at(x, y), centre, 6), qPrintable(QStringLiteral("%1 inside at %2,%3: %4").arg(QLatin1String(name)).arg(x).arg(y).arg(at(x, y).name())));
                }
            }
            // Each depth out of the shape, the four corners and the four sides match.
            for (const qreal out : {-4.0, 2.0, 8.0, 16.0}) {
                const QColor corners[] = {at(box.left() - out, box.top() - out), at(box.right() + out, box.top() - out),
                                          at(box.left() - out, box.bottom() + out), at(box.right() + out, box.bottom() + out)};
                const QColor sides[] = {at(box.left() - out, box.center().y()), at(box.right() + out, box.center().y()),
                                        at(box.center().x(), box.top() - out), at(box.center().x(), box.bottom() + out)};
                for (const QColor& corner : corners)
                    QVERIFY2(ScreenTools::near(corner, corners[3], 12), qPrintable(QStringLiteral("%1 corner %2 out: %3 against %4").arg(QLatin1String(name)).arg(out).arg(corner.name(), corners[3].name())));
                for (const QColor& side : sides)
                    QVERIFY2(ScreenTools::near(side, sides[3], 12), qPrintable(QStringLiteral("%1 side %2 out: %3 against %4").arg(QLatin1String(name)).arg(out).arg(side.name(), sides[3].name())));
                // A corner lies farther from the shape than a side's middle: never darker.
                QVERIFY2(corners[0].red() >= sides[0].red() - 12, name);
            }
        }
    }
};

QTEST_MAIN(TestThemeViews)
#include "tst_ThemeViews.moc"
