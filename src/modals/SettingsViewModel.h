#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

class AuthManager;
class LoginItemService;
class UpdateChecker;
class UserDefaults;
class WallpaperEngine;

// The state and rules behind the settings window: the update and account rows, four switches that
// act at once (no Apply), the line of the last launch-at-login failure, the footer's links and the
// version. Made once with its window and kept for the rest of the run, so reopening the window shows
// what it showed before. Switches act only when the user toggles them; the view's own updates of a
// switch (on appearing, or after a failure) only show the service's status. Main thread only.
class SettingsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The settings window makes its view model")
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin NOTIFY launchAtLoginChanged FINAL)
    Q_PROPERTY(bool savePowerOnBattery READ savePowerOnBattery NOTIFY savePowerOnBatteryChanged FINAL)
    Q_PROPERTY(bool frameRateCap READ frameRateCap NOTIFY frameRateCapChanged FINAL)
    Q_PROPERTY(bool hideDockIcon READ hideDockIcon NOTIFY hideDockIconChanged FINAL)
    // Empty while no failure was reported.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged FINAL)
    Q_PROPERTY(bool showFeedback READ showFeedback NOTIFY showFeedbackChanged FINAL)
    Q_PROPERTY(QString accountSubtitle READ accountSubtitle NOTIFY accountChanged FINAL)
    // The two groups of rows, top to bottom: maps of row, title, subtitle, and either the button's
    // label ("action") or the name of this object's property the switch shows ("property").
    Q_PROPERTY(QVariantList updateRows READ updateRows NOTIFY accountChanged FINAL)
    Q_PROPERTY(QVariantList switchRows READ switchRows CONSTANT FINAL)
    Q_PROPERTY(QString appVersion READ appVersion CONSTANT FINAL)
    Q_PROPERTY(QString versionLine READ versionLine CONSTANT FINAL)

public:
    enum class Row {
        softwareUpdates,
        account,
        launchAtLogin,
        savePowerOnBattery,
        reduceFrameRate,
        hideDockIcon,
    };
    Q_ENUM(Row)

    static constexpr const char* pauseOnBatteryKey = "pauseOnBattery";
    static constexpr const char* frameRateCapKey = "frameRateCap30";
    static constexpr const char* hideDockIconKey = "hideDockIcon";
    static constexpr const char* privacyPolicyPath = "/privacy.html";

    // What the settings act on. Every callback may be left empty in tests that do not reach it.
    struct Dependencies
    {
        LoginItemService* loginItems = nullptr;
        UserDefaults* defaults = nullptr;
        std::function<QString()> accountEmail;
        std::function<void()> signOut;
        std::function<void(bool)> setPauseOnBattery;
        std::function<void(bool)> setFrameRateCap;
        // Shows or hides the application's windows in the taskbar from the stored switch.
        std::function<void()> applyDockIconPreference;
        // Raises the settings window and gives it the keyboard.
        std::function<void()> activateWindow;
        // A check the user asked for: reports its outcome as an alert.
        std::function<void()> checkForUpdates;
        std::function<void(const QUrl&)> openUrl;
        // Closes the settings window.
        std::function<void()> close;
        // The web server the privacy page lives on.
        QUrl webServer;
        // The build's version; empty shows as "0.1.0".
        QString version;
    };

    // The application's services: the account, the engine, the update checker, the standard
    // defaults, the user's autostart entry, the browser and the build's settings. The window's
    // owner adds applyDockIconPreference, activateWindow and close. Without an engine the two
    // engine switches only store what they can.
    static Dependencies applicationDependencies(AuthManager& auth, WallpaperEngine* engine, UpdateChecker& updates);

    // The persisted switches are read from the defaults now, once.
    explicit SettingsViewModel(Dependencies dependencies, QObject* parent = nullptr);

    // Keeps the account subtitle in step with the signed-in account.
    void followAccount(const AuthManager& auth);

    bool launchAtLogin() const { return m_launchAtLogin; }
    bool savePowerOnBattery() const { return m_savePowerOnBattery; }
    bool frameRateCap() const { return m_frameRateCap; }
    bool hideDockIcon() const { return m_hideDockIcon; }
    const QString& errorMessage() const { return m_errorMessage; }
    bool showFeedback() const { return m_showFeedback; }
    QString accountSubtitle() const;
    QVariantList updateRows() const;
    QVariantList switchRows() const;
    QString appVersion() const;
    QString versionLine() const;

    // The view came on screen: the login switch shows the service's status, and nothing registers.
    Q_INVOKABLE void appear();

    // The user pressed a row's button or toggled its switch to `on`.
    Q_INVOKABLE void press(Row row);
    Q_INVOKABLE void toggle(Row row, bool on);

    // The switches' actions, each run only for the user's own toggle.
    void handleLoginItemToggle(bool on);
    void changeSavePowerOnBattery(bool on);
    void changeFrameRateCap(bool on);
    void changeHideDockIcon(bool on);

    // The header's close button and the footer's links.
    Q_INVOKABLE void close();
    Q_INVOKABLE void openPrivacyPolicy();
    Q_INVOKABLE void openFeedback();
    Q_INVOKABLE void closeFeedback();

    QUrl privacyPolicyUrl() const;

signals:
    void launchAtLoginChanged();
    void savePowerOnBatteryChanged();
    void frameRateCapChanged();
    void hideDockIconChanged();
    void errorMessageChanged();
    void showFeedbackChanged();
    void accountChanged();

private:
    bool loginItemEnabled() const;
    static void setFlag(bool& flag, bool value, SettingsViewModel* owner, void (SettingsViewModel::*changed)());

    Dependencies m_deps;
    bool m_launchAtLogin = false;
    bool m_savePowerOnBattery = false;
    bool m_frameRateCap = false;
    bool m_hideDockIcon = false;
    QString m_errorMessage;
    bool m_showFeedback = false;
};
