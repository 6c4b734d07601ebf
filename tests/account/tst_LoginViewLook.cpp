// The sign-in card on a real X server (Xvfb): a screenshot checked at pixels where the design
// tokens show (field fill and outline, card outline, the pink error line, the primary button's
// gradient at its disabled opacity, the divider, the wordmark). The picture is kept beside the
// test as login-card.png.
#include "theme/Theme.h"
#include "theme/VXJColor.h"

#include <QCoreApplication>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace {

// An opaque, known window colour, so that whatever shows around the card or through a translucent
// part of it is the same in each run.
const QColor underneath(26, 29, 35);

// Rounds outward to whole pixels, so a fractional edge still lies inside the result. Scene units
// match the pixels of m_shot only because initTestCase() scales the picture to the window's size.
QRect sceneRect(QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
}

// The sum runs from 0 to 765, and the limits in the tests are on that scale: a difference of 30 is
// about 10 per channel.
int brightness(const QColor& color)
{
    return color.red() + color.green() + color.blue();
}

} // namespace

class tst_LoginViewLook : public QObject
{
    Q_OBJECT

    QQmlEngine m_engine;
    // Members are destroyed in reverse order: the card goes first, then the window that shows it,
    // then the engine that both the card's bindings and its types need.
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QQuickItem> m_card;
    QImage m_shot;

    // Searches the card's descendants at any depth by objectName. A miss is logged by name and
    // gives null.
    QQuickItem* part(const char* name) const
    {
        QQuickItem* item = m_card->findChild<QQuickItem*>(QLatin1String(name));
        if (!item)
            qWarning("no item %s", name);
        return item;
    }

private slots:
    void initTestCase()
    {
        // Qt takes the graphics API only before the first window is made. Software rendering needs
        // no GPU, which a virtual X server does not offer.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        Theme::installInto(m_engine);
        m_window = std::make_unique<QQuickWindow>();
        m_window->setColor(underneath);
        // 460 leaves 40 pixels on either side of the 380 wide card placed at x 40.
        m_window->resize(460, 900);
        QQmlComponent component(&m_engine);
        component.setData("import Tavro.Account\nLoginView { x: 40; y: 40 }", QUrl());
        m_card.reset(qobject_cast<QQuickItem*>(component.create()));
        QVERIFY2(m_card, qPrintable(component.errorString()));
        // This sets the visual parent only; m_card still owns the item.
        m_card->setParentItem(m_window->contentItem());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get(), 60000));

        // The reset link without an e-mail shows the error line.
        QObject* model = m_card->property("model").value<QObject*>();
        QVERIFY(QMetaObject::invokeMethod(model, "handleForgotPassword"));
        QTRY_VERIFY(part("errorLine")->isVisible());
        // The line can be visible before its text is laid out. errorLineIsPink() scans this
        // rectangle, so it must have a height before the picture is taken.
        QTRY_VERIFY(part("errorLine")->height() > 0);
        QTest::qWait(0);
        // One picture serves all the pixel tests, which only read it and so do not depend on each
        // other's order.
        m_shot = m_window->grabWindow();
        QVERIFY(!m_shot.isNull());
        const QString path = QDir(QCoreApplication::applicationDirPath()).filePath("login-card.png");
        QVERIFY(m_shot.save(path));
        qInfo("screenshot: %s", qPrintable(path));
        // At a pixel ratio of 2 the grab is 920 by 1800 and comes back to 460 by 900, so scene
        // coordinates can index it directly.
        m_shot = m_shot.scaled(m_window->size()); // device-independent pixels from here on
    }

    void cardIsItsDesignedWidth()
    {
        QCOMPARE(m_card->width(), 380.0);
        QVERIFY(m_card->height() > 500);
    }

    // The field fill is black at 0.16 over the card: 0.84 of the card's colour beside it.
    void fieldFillDarkensTheCard()
    {
        const QRect field = sceneRect(part("emailField"));
        const QColor inside = m_shot.pixelColor(field.left() + 6, field.center().y());
        // Taken on the same row as the field sample, so a card colour that changes from top to
        // bottom does not upset the ratio. A card channel of 100 gives 84 expected, and 81 to 87
        // pass.
        const QColor card = m_shot.pixelColor(sceneRect(m_card.get()).left() + 16, field.center().y());
        for (auto channel : { &QColor::red, &QColor::green, &QColor::blue })
            QVERIFY2(qAbs((inside.*channel)() - qRound((card.*channel)() * 0.84)) <= 3,
                     qPrintable(QStringLiteral("field %1, card %2").arg(inside.name(), card.name())));
        // Its outline (white at 0.10) is lighter than its fill.
        const QColor outline = m_shot.pixelColor(field.left(), field.center().y());
        QVERIFY2(brightness(outline) > brightness(inside) + 30, qPrintable(outline.name() + " " + inside.name()));
    }

    void cardOutlineIsLighterThanTheCard()
    {
        const QRect card = sceneRect(m_card.get());
        const int y = card.center().y();
        const QColor outline = m_shot.pixelColor(card.left(), y);
        const QColor inside = m_shot.pixelColor(card.left() + 4, y);
        QVERIFY2(brightness(outline) > brightness(inside) + 40, qPrintable(outline.name() + " " + inside.name()));
    }

    void errorLineIsPink()
    {
        const QRect line = sceneRect(part("errorLine"));
        // Glyph edges are blended with the card, so the pixel where red exceeds green the most
        // stands for the text colour. Greys score about 0 and never win over the pink; the
        // tolerance of 40 allows for thin strokes without a fully covered pixel.
        QColor pinkest(Qt::black);
        for (int y = line.top(); y <= line.bottom(); ++y)
            for (int x = line.left(); x <= line.right(); ++x) {
                const QColor pixel = m_shot.pixelColor(x, y);
                if (pixel.red() - pixel.green() > pinkest.red() - pinkest.green())
                    pinkest = pixel;
            }
        const QColor pink = VXJColor::pink();
        QVERIFY2(qAbs(pinkest.red() - pink.red()) <= 40 && qAbs(pinkest.green() - pink.green()) <= 40
                     && qAbs(pinkest.blue() - pink.blue()) <= 40,
                 qPrintable(pinkest.name()));
    }

    // Disabled (nothing typed): the sky-to-violet gradient at opacity 0.4 over the card.
    void primaryButtonShowsTheBrandGradientFaded()
    {
        QQuickItem* button = part("primaryButton");
        QVERIFY(!button->isEnabled());
        const QRect rect = sceneRect(button);
        // 30 pixels in is clear of the rounded corner yet still near the gradient's sky end. With
        // a sky blue of 250 over a card blue of 40 the mix is 100 + 24 = 124, and 84 to 164 would
        // pass.
        const QColor left = m_shot.pixelColor(rect.left() + 30, rect.center().y());
        const QColor card = m_shot.pixelColor(sceneRect(m_card.get()).left() + 16, rect.center().y());
        const QColor sky = VXJColor::sky();
        // 0.4 of sky over the card, roughly: blue well above red.
        QVERIFY2(left.blue() > left.red() + 40, qPrintable(left.name()));
        QVERIFY2(qAbs(left.blue() - qRound(0.4 * sky.blue() + 0.6 * card.blue())) <= 40, qPrintable(left.name()));
    }

    void dividerBarsAreFaintLines()
    {
        const QRect row = sceneRect(part("dividerRow"));
        const int y = row.top() + row.height() / 2;
        const QColor bar = m_shot.pixelColor(row.left() + 10, y);
        // Six pixels above the row is bare card, the reference for both limits: more than 6
        // brighter means the bar is drawn, less than 60 means it stays faint.
        const QColor above = m_shot.pixelColor(row.left() + 10, row.top() - 6);
        QVERIFY2(brightness(bar) > brightness(above) + 6, qPrintable(bar.name() + " " + above.name()));
        QVERIFY2(brightness(bar) < brightness(above) + 60, qPrintable(bar.name() + " " + above.name()));
    }

    void wordmarkIsNearlyWhite()
    {
        const QRect card = sceneRect(m_card.get());
        // Only the brightest pixel of the band counts, as most of the band is card. Over 600 of
        // 765 means that its channels average more than 200.
        int brightest = 0;
        for (int y = card.top() + 32; y < card.top() + 70; ++y)
            for (int x = card.left() + 60; x < card.right() - 60; ++x)
                brightest = std::max(brightest, brightness(m_shot.pixelColor(x, y)));
        QVERIFY2(brightest > 3 * 200, qPrintable(QString::number(brightest)));
    }
};

QTEST_MAIN(tst_LoginViewLook)
#include "tst_LoginViewLook.moc"
