/*
 * Runs the modal QML views in a real QQuickView and checks what they draw and how they react to
 * keys and clicks. Each test gets a fresh ModalPresenter and a view of ModalHostView.qml bound to
 * it; the test changes the presenter, then reads back the item tree, the measured card size or
 * grabbed pixels. Input goes the other way, as events sent to the window whose effect is read from
 * the presenter. A message handler gathers warnings for the whole run; init empties that list and
 * cleanup requires it to be empty, so a QML warning fails the test that caused it.
 */
#include "modals/ModalPresenter.h"
#include "modals/NoticeChecker.h"
#include "modals/SettingsViewModel.h"
#include "platform/core/UserDefaults.h"
#include "support/AwaitTask.h"
#include "support/FakeScreenSource.h"
#include "support/StubHttpServer.h"
#include "theme/Theme.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The message handler is a plain function and can capture nothing, so the list it shares with the
// tests lives here, built on first use.
QStringList& warnings()
{
    static QStringList list;
    return list;
}

void recordWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Nothing is forwarded to another handler, so a recorded message is seen only when cleanup
    // prints the list.
    if (type != QtDebugMsg && type != QtInfoMsg)
        warnings() << message;
}

TavroAlert makeAlert(const QString& title, bool detailed = false, bool secondary = false)
{
    TavroAlert alert;
    alert.icon = QStringLiteral("exclamationmark.triangle");
    alert.title = title;
    // cardReportsItsSizeAndAnswersReturn looks this exact string up on the card, so the two must
    // be changed together.
    alert.message = QStringLiteral("<b>not bold</b>\n\nSupported: MP4 or MOV files using H.264 or HEVC.");
    alert.detailed = detailed;
    alert.primaryLabel = QStringLiteral("OK");
    if (secondary)
        alert.secondaryLabel = QStringLiteral("Cancel");
    return alert;
}

// Searches depth first, testing a child before its own subtree, and returns the first exact match;
// the root itself is not compared. An item under a hidden parent counts as hidden, so cards that
// are gone from view do not match. The root must not be null: wait for alertCard() before passing
// it in.
QQuickItem* findByText(QQuickItem* root, const QString& text)
{
    for (QQuickItem* child : root->childItems()) {
        if (child->property("text").toString() == text && child->isVisible())
            return child;
        if (QQuickItem* found = findByText(child, text))
            return found;
    }
    return nullptr;
}

} // namespace

// The modal views on the software Quick backend, offscreen: every file loads without warnings; the
// host view draws the presenter's state and the alert card answers presses and Return.
class TestModalViews : public QObject
{
    Q_OBJECT

    FakeScreenSource m_screens;
    // Holds a pointer to m_screens, which is declared earlier and so outlives it.
    std::unique_ptr<ModalPresenter> m_presenter;
    std::unique_ptr<QQuickView> m_view;

    // Recognises a card by its `alert` property rather than by an object name. With several
    // enabled candidates the last one found wins, and null means that no card is up, which the
    // tests wait for in both directions.
    QQuickItem* alertCard() const
    {
        QQuickItem* card = nullptr;
        const QList<QQuickItem*> items = m_view->rootObject()->findChildren<QQuickItem*>();
        for (QQuickItem* item : items) {
            if (item->property("alert").isValid() && item->isEnabled())
                card = item;
        }
        return card;
    }

private slots:
    void initTestCase()
    {
        // The graphics API has to be chosen before the first Quick window is created; init makes
        // one for each test.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        qInstallMessageHandler(recordWarnings);
    }

    void init()
    {
        warnings().clear();
        m_screens.setScreens({FakeScreenSource::display(1, QRect(0, 0, 1280, 800))}, 1);
        m_presenter = std::make_unique<ModalPresenter>(ModalPresenter::Dependencies{&m_screens, {}, nullptr, {}});
        m_view = std::make_unique<QQuickView>();
        // The theme and the initial properties have to be in place before setSource, because
        // loading creates the root item and evaluates its bindings at once.
        Theme::installInto(*m_view->engine());
        m_view->setResizeMode(QQuickView::SizeRootObjectToView);
        m_view->setInitialProperties({{QStringLiteral("presenter"), QVariant::fromValue(m_presenter.get())}});
        m_view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Tavro/Modals/ModalHostView.qml")));
        // value(0) gives an empty error where at(0) would fail, as the message argument may be
        // evaluated even when the list is empty.
        QVERIFY2(m_view->errors().isEmpty(), qPrintable(m_view->errors().value(0).toString()));
        m_view->resize(1280, 800);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get(), 60000));
    }

    void cleanup()
    {
        // The view goes first because its QML holds a plain pointer to the presenter. Warnings are
        // checked last so that those raised while the view is torn down count too.
        m_view.reset();
        m_presenter.reset();
        QVERIFY2(warnings().isEmpty(), qPrintable(warnings().join(QLatin1Char('\n'))));
    }

    void everyFileLoadsWithoutWarnings()
    {
        QQmlEngine engine;
        Theme::installInto(engine);
        SettingsViewModel settings({});
        // Every view of the modules this test links: the modals' own and those below them.
        QStringList paths;
        // The same resource tree is spelled in two ways: QDir lists it under ":/", while the
        // engine below loads it by "qrc:/" URL. Only files directly inside a module's folder are
        // collected.
        const QDir modules(QStringLiteral(":/qt/qml/Tavro"));
        for (const QString& module : modules.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QDir folder(modules.filePath(module));
            for (const QString& file : folder.entryList({QStringLiteral("*.qml")}, QDir::Files))
                paths.append(module + QLatin1Char('/') + file);
        }
        // Without these known names an empty listing would let the loop below pass with nothing
        // loaded.
        QVERIFY(paths.contains(QStringLiteral("Modals/TavroAlertCard.qml")));
        QVERIFY(paths.contains(QStringLiteral("Theme/VXJWordmark.qml")));
        QVERIFY(paths.contains(QStringLiteral("Theme/HeroCTALabel.qml")));
        for (const QString& path : paths) {
            const QString file = path.section(QLatin1Char('/'), -1);
            QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Tavro/") + path));
            QVERIFY2(component.isReady(), qPrintable(file + QStringLiteral(": ") + component.errorString()));
            QVariantMap properties;
            // These views are handed their object at creation. A view with an unset required
            // property cannot be created, so a new view of that kind needs a branch here.
            if (file == QLatin1String("ModalHostView.qml") || file == QLatin1String("OnboardingView.qml"))
                properties.insert(QStringLiteral("presenter"), QVariant::fromValue(m_presenter.get()));
            if (file == QLatin1String("SettingsView.qml"))
                properties.insert(QStringLiteral("model"), QVariant::fromValue(&settings));
            if (file == QLatin1String("TavroAlertCard.qml"))
                properties.insert(QStringLiteral("alert"), QVariant::fromValue(makeAlert(QStringLiteral("A"))));
            std::unique_ptr<QObject> object(component.createWithInitialProperties(properties));
            QVERIFY2(object, qPrintable(file + QStringLiteral(": ") + component.errorString()));
        }
    }

    void cardReportsItsSizeAndAnswersReturn()
    {
        // The first alert is shown and the second waits in the queue. They differ on purpose: the
        // first has two buttons and the plain width of 520, the second one button and the detailed
        // width of 620.
        ModalPresenter::alert(makeAlert(QStringLiteral("First"), false, true));
        ModalPresenter::alert(makeAlert(QStringLiteral("Second"), true));
        QTRY_VERIFY(alertCard());
        const QUuid first = m_presenter->alert()->id;
        // The card reports its size only after it has been laid out, so the optional is waited for
        // before it is read.
        QTRY_VERIFY(m_presenter->alertMeasurement().has_value());
        QCOMPARE(m_presenter->alertMeasurement()->id, first);
        QCOMPARE(m_presenter->alertMeasurement()->size.width(), 520.0);
        QVERIFY(m_presenter->alertMeasurement()->size.height() > 200);

        // Markup in a message is shown as it stands.
        QVERIFY(findByText(alertCard(), QStringLiteral("<b>not bold</b>\n\nSupported: MP4 or MOV files using H.264 or HEVC.")));
        // The secondary button stands left of the primary one.
        QQuickItem* cancel = findByText(alertCard(), QStringLiteral("Cancel"));
        QQuickItem* ok = findByText(alertCard(), QStringLiteral("OK"));
        QVERIFY(cancel && ok);
        QVERIFY(cancel->mapToScene({0, 0}).x() < ok->mapToScene({0, 0}).x());

        // Return acts as the primary button. The presenter moves on to the queued alert within the
        // key event, hence the plain comparison after it.
        QTest::keyClick(m_view.get(), Qt::Key_Return);
        QCOMPARE(m_presenter->alert()->title, QStringLiteral("Second"));
        // The new card is a card of its own and reports under its own id: 620 wide, detailed.
        QTRY_COMPARE(m_presenter->alertMeasurement()->id, m_presenter->alert()->id);
        QCOMPARE(m_presenter->alertMeasurement()->size.width(), 620.0);
        // The whole tree is searched, not just the new card, so this waits until the outgoing card
        // with its Cancel button is out of sight.
        QTRY_VERIFY(!findByText(m_view->rootObject(), QStringLiteral("Cancel")));

        // A click on the primary button dismisses the last one.
        QQuickItem* secondOk = findByText(alertCard(), QStringLiteral("OK"));
        QVERIFY(secondOk);
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, secondOk->mapToScene(QPointF(10, 10)).toPoint());
        QVERIFY(!m_presenter->alert());
        // The presenter drops the alert at once, but the card item may take a moment to go, so
        // only this check waits.
        QTRY_VERIFY(!alertCard());
    }

    void noticeMarkupIsShownAsTextAndLoadsNothing()
    {
        // `site` serves the notices file, while `probe` exists only to count connections: the
        // image in the body points at it, so one fetch would make the count 1.
        StubHttpServer probe;
        StubHttpServer site;
        const QString body = QStringLiteral("<b>x</b><img src=\"http://127.0.0.1:%1/probe\">").arg(probe.port());
        const QJsonObject notice {{"id", "n"}, {"title", "Markup"}, {"body", body}};
        site.enqueue(200, QJsonDocument(QJsonObject {{"notices", QJsonArray {notice}}}).toJson());
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")));
        NoticeChecker notices(QUrl(site.baseUrl()), {}, defaults);
        awaitTask(notices.run());
        QTRY_VERIFY(alertCard());
        QTRY_VERIFY(findByText(alertCard(), body));
        // Two whole frames drawn: any image the text asked for would have been requested.
        m_view->grabWindow();
        m_view->grabWindow();
        QCoreApplication::processEvents();
        QCOMPARE(probe.connections, 0);
    }

    void loginCardDimsAndClosesItself()
    {
        m_view->setColor(QColor(0, 255, 0)); // the wallpaper beneath
        m_presenter->present(HomeModal::login);
        // The pixel lies near the window's corner, outside the card. Green 255 under a half-opaque
        // dark layer comes to 127.5, read as 128; the return to 255 at the end shows that the
        // layer has gone.
        QTRY_COMPARE(m_view->grabWindow().pixelColor(5, 5).green(), 128);
        QTRY_VERIFY(findByText(m_view->rootObject(), QStringLiteral("TAVRO")));
        // The close button sits 14 in from the card's top trailing corner.
        QQuickItem* card = m_view->rootObject()->findChild<QQuickItem*>(QStringLiteral("loginView"));
        QVERIFY(card);
        const QPointF corner = card->mapToScene(QPointF(card->width(), 0));
        // 14 is the gap to the button and 13 more reaches inside it, so the click lands 27 left of
        // and 27 below the card's corner.
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, (corner + QPointF(-14 - 13, 14 + 13)).toPoint());
        QVERIFY(!m_presenter->activeModal());
        // The view takes its animation length from the presenter, which must have switched to the
        // dismissing one.
        QCOMPARE(m_presenter->transitionMs(), ModalPresenter::dismissAnimationMs);
        QTRY_COMPARE(m_view->grabWindow().pixelColor(5, 5).green(), 255);
    }

    void onboardingCardRecordsAndClosesWithGetStarted()
    {
        const QString key = QString::fromLatin1(ModalPresenter::hasSeenOnboardingKey);
        // init does not rebuild the standard store, so a flag left from before has to be removed
        // here.
        UserDefaults::standard().remove(key);
        m_presenter->setShowOnboarding(true);
        QQuickItem* button = nullptr;
        // The macro evaluates its expression again on each try, so the assignment inside it looks
        // the button up afresh until it exists.
        QTRY_VERIFY((button = m_view->rootObject()->findChild<QQuickItem*>(QStringLiteral("primaryButton"))));
        QTRY_VERIFY(findByText(m_view->rootObject(), QStringLiteral("Welcome to TAVRO")));
        // The flag is stored by the time the card is cleared.
        bool storedWhenCleared = false;
        // The handler captures locals by reference while the presenter lives on until cleanup, so
        // the connection is cut before the test ends.
        QMetaObject::Connection watch = connect(m_presenter.get(), &ModalPresenter::showOnboardingChanged, this, [&] {
            storedWhenCleared = UserDefaults::standard().boolValue(key);
        });
        const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        // Three clicks lead from the first page to the fourth; after each the card is still open
        // and the flag still unset.
        for (int page = 1; page < 4; ++page) {
            QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, centre.toPoint());
            QVERIFY(m_presenter->showOnboarding());
            QVERIFY(!UserDefaults::standard().boolValue(key));
        }
        QTRY_COMPARE(button->property("text").toString(), QStringLiteral("Get Started"));
        // The centre is worked out again because the button has another width on the last page.
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        QVERIFY(UserDefaults::standard().boolValue(key));
        QVERIFY(!m_presenter->showOnboarding());
        QVERIFY(storedWhenCleared);
        disconnect(watch);
    }
};

QTEST_MAIN(TestModalViews)
#include "tst_ModalViews.moc"
