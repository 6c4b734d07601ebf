/*
 * Steps through the onboarding pages on the model alone, without any QML, and checks that
 * finishing stores the seen flag before the card closes. For each test init builds a store and a
 * presenter with a fake panel and turns onboarding on; makeModel then ties a new model to that
 * presenter. Page tests read the model after moving, while the finishing test listens to the store
 * and the presenter to learn the order of their changes.
 */
#include "modals/ModalPresenter.h"
#include "modals/OnboardingPageModel.h"
#include "platform/core/UserDefaults.h"
#include "support/FakeFloatingPanel.h"
#include "support/FakeScreenSource.h"

#include <QTemporaryDir>
#include <QtTest>

class tst_OnboardingPageModel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The presenter gets this as a plain pointer, so the store is declared first and thus
    // destroyed after it.
    std::unique_ptr<UserDefaults> m_defaults;
    FakeScreenSource m_screens;
    std::unique_ptr<ModalPresenter> m_presenter;

    std::unique_ptr<OnboardingPageModel> makeModel()
    {
        return std::make_unique<OnboardingPageModel>(OnboardingPageModel::applicationSteps(), m_presenter.get());
    }

private slots:
    void init()
    {
        // One directory serves the whole class, so the flag stored by an earlier test would
        // otherwise be found again.
        QFile::remove(m_dir.filePath(QStringLiteral("defaults.ini")));
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("defaults.ini")));
        m_presenter.reset();
        ModalPresenter::Dependencies deps;
        deps.screens = &m_screens;
        deps.makePanel = [](ModalPresenter&, const QRect&) { return std::make_unique<FakeFloatingPanel>(); };
        deps.defaults = m_defaults.get();
        m_presenter = std::make_unique<ModalPresenter>(deps);
        // Onboarding is on before a test connects to the presenter, so the first change a test
        // sees is the closing.
        m_presenter->setShowOnboarding(true);
    }

    void pages_data()
    {
        QTest::addColumn<int>("nexts");
        QTest::addColumn<int>("backs");
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("canGoBack");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<int>("primaryWidth");
        QTest::addColumn<QString>("title");
        // Each row starts on page 0 and makes all its `nexts` before its `backs`. Both ends hold:
        // five nexts stop at page 3, and two backs from page 0 stay there.
        QTest::newRow("first") << 0 << 0 << 0 << false << "Next" << 120 << "Welcome to TAVRO";
        QTest::newRow("second") << 1 << 0 << 1 << true << "Next" << 120 << "Download & Play";
        QTest::newRow("third") << 2 << 0 << 2 << true << "Next" << 120 << "Always in the System Tray";
        QTest::newRow("last") << 3 << 0 << 3 << true << "Get Started" << 140 << "Your Library";
        QTest::newRow("never past the last") << 5 << 0 << 3 << true << "Get Started" << 140 << "Your Library";
        QTest::newRow("back from the second") << 1 << 1 << 0 << false << "Next" << 120 << "Welcome to TAVRO";
        QTest::newRow("never before the first") << 0 << 2 << 0 << false << "Next" << 120 << "Welcome to TAVRO";
    }

    void pages()
    {
        QFETCH(int, nexts);
        QFETCH(int, backs);
        QFETCH(int, page);
        QFETCH(bool, canGoBack);
        QFETCH(QString, primary);
        QFETCH(int, primaryWidth);
        QFETCH(QString, title);
        auto model = makeModel();
        QCOMPARE(model->count(), 4);
        for (int i = 0; i < nexts; ++i)
            model->next();
        for (int i = 0; i < backs; ++i)
            model->back();
        QCOMPARE(model->page(), page);
        QCOMPARE(model->canGoBack(), canGoBack);
        QCOMPARE(model->primaryLabel(), primary);
        QCOMPARE(model->primaryWidth(), primaryWidth);
        QCOMPARE(model->title(), title);
        // Even next() on the last page does not finish: the flag is absent, not merely false.
        // Finishing is left to pressPrimary.
        QVERIFY(!m_defaults->contains(QStringLiteral("hasSeenOnboarding")));
    }

    void texts()
    {
        const QList<OnboardingPageModel::Step> steps = OnboardingPageModel::applicationSteps();
        QCOMPARE(steps.at(1).body, QStringLiteral("Wallpapers are downloaded to your computer and play directly on your "
                                                  "desktop. Your downloaded library is available any time, even offline."));
        QCOMPARE(steps.at(2).body, QStringLiteral("TAVRO lives in your system tray. Pause, resume, or open the window any "
                                                  "time without switching apps."));
        for (const OnboardingPageModel::Step& step : steps)
            QVERIFY2(!step.body.isEmpty() && !step.icon.isEmpty(), qPrintable(step.title));
    }

    void getStartedWritesTheFlagBeforeClosing_data()
    {
        QTest::addColumn<bool>("alreadySeen");
        QTest::newRow("first time") << false;
        QTest::newRow("already seen") << true;
    }

    void getStartedWritesTheFlagBeforeClosing()
    {
        QFETCH(bool, alreadySeen);
        // Set before the recorder below is connected, so this write does not show up in `written`.
        if (alreadySeen)
            m_defaults->setValue(QStringLiteral("hasSeenOnboarding"), true);
        auto model = makeModel();
        QStringList written;
        connect(m_defaults.get(), &UserDefaults::valueChanged, this, [&](const QString& key) { written.append(key); });
        bool flagAtClose = false;
        int closed = 0;
        connect(m_presenter.get(), &ModalPresenter::showOnboardingChanged, this, [&] {
            // The flag is read inside the signal, at the moment of closing. In the "first time"
            // row it can be true only if it was stored before.
            flagAtClose = m_defaults->boolValue(QStringLiteral("hasSeenOnboarding"));
            ++closed;
        });
        // Three presses move from page 0 to page 3 and must leave the card open; the fourth, on
        // the last page, finishes.
        for (int i = 0; i < 3; ++i)
            model->pressPrimary();
        QCOMPARE(closed, 0);
        QVERIFY(m_presenter->showOnboarding());
        model->pressPrimary();
        QCOMPARE(closed, 1);
        QVERIFY(!m_presenter->showOnboarding());
        QVERIFY(flagAtClose);
        // One write is expected in both rows, so the flag is written again, and announced, even
        // when it was already set.
        QCOMPARE(written, QStringList{QStringLiteral("hasSeenOnboarding")});
    }
};

QTEST_MAIN(tst_OnboardingPageModel)
#include "tst_OnboardingPageModel.moc"
