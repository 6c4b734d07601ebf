#pragma once

#include "account/ExternalAuthPresenter.h"
#include "modals/AlertCardMeasurement.h"
#include "modals/HomeModal.h"
#include "modals/TavroAlert.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class FloatingPanel;
class ScreenSource;
class UserDefaults;

// Owns what the application shows in front of every window on the main display: the sign-in card,
// the onboarding card and one alert card at a time, with later alerts waiting in order. It keeps one
// floating panel in step with that state: made on first need, the whole main display while the
// sign-in or onboarding card is up, the alert's area while only an alert is up, hidden when
// nothing is shown. The panel's view (ModalHostView) draws the state; the presenter draws nothing.
// It steps aside for the browser sign-in as the application's ExternalAuthPresenter. Main thread only.
class ModalPresenter : public QObject, public ExternalAuthPresenter
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the one presenter")
    Q_PROPERTY(bool loginShown READ loginShown NOTIFY activeModalChanged FINAL)
    Q_PROPERTY(bool showOnboarding READ showOnboarding WRITE setShowOnboarding NOTIFY showOnboardingChanged FINAL)
    Q_PROPERTY(bool hasAlert READ hasAlert NOTIFY alertChanged FINAL)
    Q_PROPERTY(TavroAlert alert READ shownAlertOrEmpty NOTIFY alertChanged FINAL)
    Q_PROPERTY(int transitionMs READ transitionMs NOTIFY transitionMsChanged FINAL)
    Q_PROPERTY(QObject* authManager READ authManager CONSTANT FINAL)
    Q_PROPERTY(bool seeThrough READ seeThrough NOTIFY seeThroughChanged FINAL)

public:
    // Makes the panel, framed to contentRect, whose view draws this presenter.
    using PanelFactory = std::function<std::unique_ptr<FloatingPanel>(ModalPresenter& presenter, const QRect& contentRect)>;

    struct Dependencies
    {
        // The main display's frame comes from here; not owned.
        ScreenSource* screens = nullptr;
        PanelFactory makePanel;
        // Handed to the sign-in card; not owned, may be null.
        QObject* authManager = nullptr;
        // Whether see-through panel pixels show what lies beneath (a compositing manager runs).
        // Without it the panel is framed to the cards it shows and nothing is dimmed. Unset:
        // see-through works.
        std::function<bool()> translucentPanels;
        // Where "hasSeenOnboarding" is kept; the standard defaults when null.
        UserDefaults* defaults = nullptr;
    };

    static constexpr const char* hasSeenOnboardingKey = "hasSeenOnboarding";

    // Show and dismiss animations (ease-in-out).
    static constexpr int presentAnimationMs = 260;
    static constexpr int dismissAnimationMs = 250;
    // The alert panel before the card has reported its size, and the room kept around the card.
    static constexpr qreal unmeasuredAlertWidth = 740;
    static constexpr qreal unmeasuredAlertHeight = 640;
    static constexpr qreal alertMargin = 120;
    // The onboarding card, and the sign-in card until its view has reported its size.
    static constexpr QSizeF onboardingCardSize{480, 400};
    static constexpr QSizeF unmeasuredLoginCardSize{380, 600};

    // The presenter the application made; null before it exists and after it is gone.
    static ModalPresenter* shared();

    // Stores itself as shared() and as the current ExternalAuthPresenter. The panel is made on first need.
    explicit ModalPresenter(Dependencies dependencies, QObject* parent = nullptr);
    ~ModalPresenter() override;

    // Shows the alert, or queues it behind the one on screen. Without a presenter the alert is dropped.
    static void alert(const TavroAlert& alert);

    // State. Every assignment, also of the value already held, brings the panel in line on a later
    // pass of the event loop.
    std::optional<HomeModal> activeModal() const { return m_activeModal; }
    void setActiveModal(std::optional<HomeModal> modal);
    bool showOnboarding() const { return m_showOnboarding; }
    void setShowOnboarding(bool show);
    // The onboarding card's way out: records that the user has seen it, then closes it.
    Q_INVOKABLE void completeOnboarding();
    const std::optional<TavroAlert>& alert() const { return m_alert; }
    void setAlert(const std::optional<TavroAlert>& alert);
    std::optional<AlertCardMeasurement> alertMeasurement() const { return m_alertMeasurement; }
    // Re-frames the visible panel on a later pass.
    void setAlertMeasurement(const std::optional<AlertCardMeasurement>& measurement);
    const QList<TavroAlert>& queuedAlerts() const { return m_queuedAlerts; }
    // Null until something was first shown.
    FloatingPanel* panel() const { return m_panel.get(); }

    // Set while the browser sign-in runs: the panel stays hidden and keeps its frame. Setting it
    // orders the panel out; clearing it shows nothing until syncPanelVisibility().
    bool suspendedForExternalAuth() const { return m_suspendedForExternalAuth; }
    void setSuspendedForExternalAuth(bool suspended) override;
    void orderPanelOut() override;

    // Shows a home modal (animated); presenting the shown one again assigns it again.
    void present(HomeModal modal);
    // Hides the sign-in card when it is up; otherwise does nothing.
    void dismissLoginIfActive();
    // The sign-in card's close button: hides the home modal (animated).
    Q_INVOKABLE void dismissModal();

    // Shows the oldest queued alert in place of the shown one, or clears it.
    void dismissAlert();
    // A press on a button of the card of the alert `alertId`: runs the button's action, then dismisses
    // the alert (animated). A press on any other card (one still fading out) is ignored.
    void pressPrimary(const QUuid& alertId);
    void pressSecondary(const QUuid& alertId);
    // The alert card's size report; ignored when empty or equal to the last one.
    void reportAlertCardSize(const std::optional<AlertCardMeasurement>& report);
    void reportAlertCardSize(const QUuid& alertId, qreal width, qreal height);
    // The sign-in card's laid-out size; re-frames a panel framed to its cards. Empty sizes are ignored.
    Q_INVOKABLE void reportLoginCardSize(qreal width, qreal height);
    QSizeF loginCardSize() const { return m_loginCardSize.value_or(unmeasuredLoginCardSize); }
    // The same for the view, which names alerts by TavroAlert::key().
    Q_INVOKABLE void pressPrimaryOf(const QString& alertKey) { pressPrimary(QUuid::fromString(alertKey)); }
    Q_INVOKABLE void pressSecondaryOf(const QString& alertKey) { pressSecondary(QUuid::fromString(alertKey)); }
    Q_INVOKABLE void reportAlertCardSizeOf(const QString& alertKey, qreal width, qreal height)
    {
        reportAlertCardSize(QUuid::fromString(alertKey), width, height);
    }

    // Brings the panel in line with the state: hidden when nothing is shown, else made, framed,
    // shown in front and given the keyboard. Does nothing while suspended.
    void syncPanelVisibility() override;

    // Where the panel goes for the current state, in global top-left coordinates.
    QRectF panelFrame() const;
    // The main display's frame; empty when there is no main display.
    QRectF screenFrame() const;

    // For the view.
    bool loginShown() const { return m_activeModal == HomeModal::login; }
    bool hasAlert() const { return m_alert.has_value(); }
    TavroAlert shownAlertOrEmpty() const { return m_alert.value_or(TavroAlert{}); }
    // How long the view animates the change being made now: 0 for an unanimated change.
    int transitionMs() const { return m_transitionMs; }
    QObject* authManager() const { return m_deps.authManager; }
    // Whether the panel's see-through pixels show what lies beneath: the dimming layer is drawn
    // only then. Read again each time the panel is brought in line.
    bool seeThrough() const { return m_seeThrough; }

signals:
    void activeModalChanged();
    void showOnboardingChanged();
    void alertChanged();
    void alertMeasurementChanged();
    void transitionMsChanged();
    void seeThroughChanged();

private:
    void setTransition(int milliseconds);
    void scheduleSync();
    void reframeForMeasurement();
    void createPanelIfNeeded();
    void press(const QUuid& alertId, const TavroAlert::Action TavroAlert::*action);
    bool seeThroughNow() const;
    void updateSeeThrough();
    // The area of the cards shown now, each centred on the display: what an opaque panel covers.
    QSizeF shownCardsSize() const;
    QSizeF alertCardSize(qreal margin) const;

    Dependencies m_deps;
    std::optional<HomeModal> m_activeModal;
    bool m_showOnboarding = false;
    std::optional<TavroAlert> m_alert;
    std::optional<AlertCardMeasurement> m_alertMeasurement;
    QList<TavroAlert> m_queuedAlerts;
    std::unique_ptr<FloatingPanel> m_panel;
    bool m_suspendedForExternalAuth = false;
    int m_transitionMs = 0;
    std::optional<QSizeF> m_loginCardSize;
    bool m_seeThrough = true;
};
