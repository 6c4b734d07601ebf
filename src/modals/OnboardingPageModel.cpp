/*
 * Holds the onboarding steps and the current page index, from which the page's texts, button label
 * and button width are derived. Moves in either direction go through setPage, which keeps the
 * index in range and announces real changes only. On the last page the primary button calls the
 * presenter instead of moving on.
 */
#include "modals/OnboardingPageModel.h"

#include "modals/ModalPresenter.h"

#include <QVariantMap>

// Starts without a presenter; one has to be set before getStarted can have any effect.
OnboardingPageModel::OnboardingPageModel(QObject* parent)
    : OnboardingPageModel(applicationSteps(), nullptr, parent)
{
}

OnboardingPageModel::OnboardingPageModel(QList<Step> steps, ModalPresenter* presenter, QObject* parent)
    : QObject(parent)
    , m_steps(std::move(steps))
    , m_presenter(presenter)
{
}

void OnboardingPageModel::setPresenter(ModalPresenter* presenter)
{
    if (m_presenter == presenter)
        return;
    m_presenter = presenter;
    emit presenterChanged();
}

QList<OnboardingPageModel::Step> OnboardingPageModel::applicationSteps()
{
    return {
        {QStringLiteral("sparkles"), QStringLiteral("Welcome to TAVRO"),
         QStringLiteral("4K live wallpapers that play directly on your desktop. Browse the library, pick a "
                        "wallpaper, and it runs continuously in the background.")},
        {QStringLiteral("arrow.down.circle"), QStringLiteral("Download & Play"),
         QStringLiteral("Wallpapers are downloaded to your computer and play directly on your desktop. Your "
                        "downloaded library is available any time, even offline.")},
        {QStringLiteral("menubar.rectangle"), QStringLiteral("Always in the System Tray"),
         QStringLiteral("TAVRO lives in your system tray. Pause, resume, or open the window any time without "
                        "switching apps.")},
        {QStringLiteral("lock.shield"), QStringLiteral("Your Library"),
         QStringLiteral("Your downloads, playlists and adjusted versions are kept on this computer and wait "
                        "for you in the dock. Open Settings from the system tray to choose how TAVRO runs.")},
    };
}

// Each step becomes a map, so QML can read its fields by the keys icon, title and body.
QVariantList OnboardingPageModel::steps() const
{
    QVariantList list;
    for (const Step& step : m_steps) {
        list.append(QVariantMap{{QStringLiteral("icon"), step.icon},
                                {QStringLiteral("title"), step.title},
                                {QStringLiteral("body"), step.body}});
    }
    return list;
}

QString OnboardingPageModel::primaryLabel() const
{
    return isLastPage() ? QStringLiteral("Get Started") : QStringLiteral("Next");
}

void OnboardingPageModel::setPage(int page)
{
    // With four steps, next() on page 3 asks for 4 and gets 3, so nothing changes and no signal
    // goes out. The inner max keeps the upper bound at 0 for an empty list, because std::clamp
    // needs a lower bound that is not above the upper one.
    const int bounded = std::clamp(page, 0, std::max(0, count() - 1));
    if (bounded == m_page)
        return;
    m_page = bounded;
    // This one signal also covers the values computed from the page, so it must follow the
    // assignment.
    emit pageChanged();
}

void OnboardingPageModel::back()
{
    setPage(m_page - 1);
}

void OnboardingPageModel::next()
{
    setPage(m_page + 1);
}

void OnboardingPageModel::pressPrimary()
{
    if (isLastPage())
        getStarted();
    else
        next();
}

void OnboardingPageModel::getStarted()
{
    // The QPointer turns null when the presenter is destroyed, and the press then does nothing.
    if (m_presenter)
        m_presenter->completeOnboarding();
}

#include "moc_OnboardingPageModel.cpp"
