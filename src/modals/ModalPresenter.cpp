/*
 * Turns changes of modal state into the frame and visibility of one floating panel. Setters store
 * the value, emit their signal at once for the view, and queue syncPanelVisibility() for a later
 * pass of the event loop; size reports queue the lighter reframeForMeasurement() instead. Both
 * compute the frame afresh from the current state, so running them more than once does no harm.
 * The transition time is set before the state it belongs to, because the view can read it as soon
 * as the change is signalled. While suspended for the browser sign-in, state still changes but
 * neither step touches the panel.
 */
#include "modals/ModalPresenter.h"

#include "modals/AlertCardSizeKey.h"
#include "platform/display/ScreenSource.h"
#include "platform/window/FloatingPanel.h"

#include "platform/core/Log.h"
#include "platform/core/UserDefaults.h"

#include <QMetaObject>

namespace {

constexpr const char* logType = "ModalPresenter";

QPointer<ModalPresenter>& sharedPresenter()
{
    // A QPointer clears itself when the presenter is destroyed, so shared() needs no reset in the
    // destructor.
    static QPointer<ModalPresenter> presenter;
    return presenter;
}

} // namespace

ModalPresenter* ModalPresenter::shared()
{
    return sharedPresenter().data();
}

ModalPresenter::ModalPresenter(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
    // The presenter constructed last becomes the shared one.
    sharedPresenter() = this;
    ExternalAuthPresenter::setCurrent(this);
    // Watchers of the state hear its current value once when they start: one sync for each of the
    // three shown-state properties and one re-frame. With nothing shown they change nothing.
    for (int i = 0; i < 3; ++i)
        scheduleSync();
    QMetaObject::invokeMethod(this, &ModalPresenter::reframeForMeasurement, Qt::QueuedConnection);
}

ModalPresenter::~ModalPresenter() = default;

void ModalPresenter::alert(const TavroAlert& alert)
{
    ModalPresenter* presenter = shared();
    if (!presenter)
        return;
    if (!presenter->m_alert) {
        presenter->setTransition(presentAnimationMs);
        presenter->setAlert(alert);
        return;
    }
    presenter->m_queuedAlerts.append(alert);
}

void ModalPresenter::setActiveModal(std::optional<HomeModal> modal)
{
    m_activeModal = modal;
    emit activeModalChanged();
    scheduleSync();
}

void ModalPresenter::setShowOnboarding(bool show)
{
    // Zero first, so the view does not animate this change with a duration left over from an
    // earlier one.
    setTransition(0);
    m_showOnboarding = show;
    emit showOnboardingChanged();
    scheduleSync();
}

void ModalPresenter::completeOnboarding()
{
    // Written before the card closes, so it is never shown again once closed.
    UserDefaults& defaults = m_deps.defaults ? *m_deps.defaults : UserDefaults::standard();
    defaults.setValue(QString::fromLatin1(hasSeenOnboardingKey), true);
    setShowOnboarding(false);
}

void ModalPresenter::setAlert(const std::optional<TavroAlert>& alert)
{
    m_alert = alert;
    emit alertChanged();
    scheduleSync();
}

void ModalPresenter::setAlertMeasurement(const std::optional<AlertCardMeasurement>& measurement)
{
    m_alertMeasurement = measurement;
    emit alertMeasurementChanged();
    QMetaObject::invokeMethod(this, &ModalPresenter::reframeForMeasurement, Qt::QueuedConnection);
}

void ModalPresenter::setSuspendedForExternalAuth(bool suspended)
{
    // Clearing the flag queues nothing; the caller has to run syncPanelVisibility() to bring the
    // panel back.
    m_suspendedForExternalAuth = suspended;
    if (suspended && m_panel)
        m_panel->hide();
}

void ModalPresenter::orderPanelOut()
{
    if (m_panel)
        m_panel->hide();
}

void ModalPresenter::present(HomeModal modal)
{
    setTransition(presentAnimationMs);
    setActiveModal(modal);
}

void ModalPresenter::dismissLoginIfActive()
{
    if (m_activeModal != HomeModal::login)
        return;
    setTransition(presentAnimationMs);
    setActiveModal(std::nullopt);
}

void ModalPresenter::dismissModal()
{
    setTransition(dismissAnimationMs);
    setActiveModal(std::nullopt);
}

void ModalPresenter::dismissAlert()
{
    // With A shown and B, C waiting, this shows B and leaves C queued. The alert goes straight
    // from A to B without being empty in between, so the panel is not hidden.
    if (!m_queuedAlerts.isEmpty()) {
        setAlert(m_queuedAlerts.takeFirst());
        return;
    }
    setAlert(std::nullopt);
}

void ModalPresenter::pressPrimary(const QUuid& alertId)
{
    press(alertId, &TavroAlert::primaryAction);
}

void ModalPresenter::pressSecondary(const QUuid& alertId)
{
    press(alertId, &TavroAlert::secondaryAction);
}

// The action runs first, so an alert it raises queues behind older ones and follows the dismissal.
void ModalPresenter::press(const QUuid& alertId, const TavroAlert::Action TavroAlert::*action)
{
    if (!m_alert || m_alert->id != alertId)
        return;
    QPointer<ModalPresenter> self(this);
    // Runs a copy of the action: the action may replace or clear the alert, which would destroy
    // the stored function while it is still running.
    if (const TavroAlert::Action run = (*m_alert).*action)
        run();
    // The action may have ended the presenter (a quit) or cleared its alert: check both again.
    if (!self || !m_alert || m_alert->id != alertId)
        return;
    setTransition(dismissAnimationMs);
    dismissAlert();
}

void ModalPresenter::reportAlertCardSize(const std::optional<AlertCardMeasurement>& report)
{
    // Starts empty, so after the reduction it holds either this report or nothing. A 0 by 0 report
    // is dropped, and one that repeats the stored id and size causes no re-frame.
    std::optional<AlertCardMeasurement> value;
    AlertCardSizeKey::reduce(value, report);
    if (!value || value == m_alertMeasurement)
        return;
    setAlertMeasurement(value);
}

void ModalPresenter::reportAlertCardSize(const QUuid& alertId, qreal width, qreal height)
{
    reportAlertCardSize(AlertCardMeasurement{alertId, QSizeF(width, height)});
}

void ModalPresenter::reportLoginCardSize(qreal width, qreal height)
{
    if (width <= 0 || height <= 0)
        return;
    const QSizeF size(width, height);
    if (m_loginCardSize == size)
        return;
    m_loginCardSize = size;
    QMetaObject::invokeMethod(this, &ModalPresenter::reframeForMeasurement, Qt::QueuedConnection);
}

void ModalPresenter::syncPanelVisibility()
{
    if (m_suspendedForExternalAuth)
        return;
    // Comes before the early return below, so the view learns of a compositing change even while
    // nothing is shown.
    updateSeeThrough();
    if (!m_activeModal && !m_showOnboarding && !m_alert) {
        if (m_panel)
            m_panel->hide();
        return;
    }
    createPanelIfNeeded();
    if (!m_panel)
        return;
    // Framed before it is shown, so it does not appear at its old place and size first.
    m_panel->setFrame(panelFrame().toRect());
    m_panel->show();
    m_panel->requestKeyboard();
}

void ModalPresenter::reframeForMeasurement()
{
    // A hidden panel needs no new frame now, since the next sync computes one before showing it.
    if (m_suspendedForExternalAuth || !m_panel || !m_panel->isVisible())
        return;
    m_panel->setFrame(panelFrame().toRect());
}

void ModalPresenter::createPanelIfNeeded()
{
    if (m_panel || !m_deps.makePanel)
        return;
    m_panel = m_deps.makePanel(*this, screenFrame().toRect());
    // Made unable to take the keyboard; once set up it may, so the sign-in form takes typing.
    if (m_panel)
        m_panel->setAllowsKey(true);
}

QRectF ModalPresenter::panelFrame() const
{
    const QRectF screen = screenFrame();
    const bool fullDisplay = m_activeModal || m_showOnboarding;
    if (!fullDisplay && !m_alert)
        return screen;
    QSizeF size;
    if (seeThroughNow()) {
        if (fullDisplay)
            return screen;
        // The margin is the total for each direction, so half lies on each side: a card of 400 by
        // 200 gives a panel of 520 by 320.
        size = alertCardSize(alertMargin);
    } else {
        // See-through pixels would come out black around the cards and hide the wallpaper.
        size = shownCardsSize();
    }
    // Keeps the panel within the display: an unmeasured alert of 740 by 640 on a display of 1280
    // by 600 becomes 740 by 600.
    size = size.boundedTo(screen.size());
    // Centred on the display: for 520 by 320 on a display of 1920 by 1080 at the origin, the
    // corner is 960 - 260 = 700 across and 540 - 160 = 380 down.
    const QPointF origin = screen.center() - QPointF(size.width() / 2, size.height() / 2);
    return QRectF(origin, size);
}

QSizeF ModalPresenter::alertCardSize(qreal margin) const
{
    // The ids must match, or a new alert would take the size of the one before it until its own
    // card reports.
    if (m_alertMeasurement && m_alert && m_alertMeasurement->id == m_alert->id)
        return m_alertMeasurement->size + QSizeF(margin, margin);
    return QSizeF(unmeasuredAlertWidth, unmeasuredAlertHeight);
}

// Takes the larger width and the larger height separately, as the cards share one centre: an
// unmeasured sign-in card of 380 by 600 with the onboarding card of 480 by 400 needs 480 by 600.
QSizeF ModalPresenter::shownCardsSize() const
{
    QSizeF size(0, 0);
    if (m_activeModal)
        size = size.expandedTo(loginCardSize());
    if (m_showOnboarding)
        size = size.expandedTo(onboardingCardSize);
    if (m_alert)
        size = size.expandedTo(alertCardSize(0));
    return size;
}

bool ModalPresenter::seeThroughNow() const
{
    if (!m_deps.translucentPanels || m_deps.translucentPanels())
        return true;
    // Static, so the line is logged once per run although this is asked at each sync and framing.
    static bool noted = false;
    if (!noted) {
        noted = true;
        Log::info(lcModals(), logType, QStringLiteral("no compositing manager: panels are framed to their cards"));
    }
    return false;
}

void ModalPresenter::updateSeeThrough()
{
    const bool seeThrough = seeThroughNow();
    if (seeThrough == m_seeThrough)
        return;
    m_seeThrough = seeThrough;
    emit seeThroughChanged();
}

QRectF ModalPresenter::screenFrame() const
{
    if (!m_deps.screens)
        return {};
    // Zero stands for no main display; the empty frame returned then bounds the panel to an empty
    // size.
    const quint32 mainDisplay = m_deps.screens->mainDisplayId();
    if (mainDisplay == 0)
        return {};
    for (const ScreenDescriptor& screen : m_deps.screens->screens()) {
        if (screen.displayId == mainDisplay)
            return QRectF(screen.frame);
    }
    return {};
}

void ModalPresenter::setTransition(int milliseconds)
{
    if (m_transitionMs == milliseconds)
        return;
    m_transitionMs = milliseconds;
    emit transitionMsChanged();
}

void ModalPresenter::scheduleSync()
{
    // Queued so that changes made together are all in place before the panel is touched. Qt
    // discards the pending call if the presenter is destroyed first.
    QMetaObject::invokeMethod(this, &ModalPresenter::syncPanelVisibility, Qt::QueuedConnection);
}

#include "moc_ModalPresenter.cpp"
