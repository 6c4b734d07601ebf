/*
 * Backs the settings card: it describes the rows as maps, holds the switch states and passes
 * presses and toggles on to the services and callbacks in its dependencies. A toggle updates the
 * flag and signals the view first, then stores the value or calls the service behind it. The
 * constructor loads three flags from the defaults, while the login switch is read from the login
 * item service by appear(), which therefore has to run before that switch can be relied on.
 */
#include "modals/SettingsViewModel.h"

#include "BuildConfig.h"
#include "account/AuthManager.h"
#include "engine/WallpaperEngine.h"
#include "modals/UpdateChecker.h"
#include "platform/core/UserDefaults.h"
#include "platform/system/XdgAutostartLoginItem.h"

#include <QDesktopServices>
#include <QPointer>
#include <QVariantMap>

namespace {

constexpr const char* fallbackVersion = "0.1.0";

QVariantMap buttonRow(SettingsViewModel::Row row, const QString& title, const QString& subtitle, const QString& action)
{
    return {{QStringLiteral("row"), QVariant::fromValue(static_cast<int>(row))},
            {QStringLiteral("title"), title},
            {QStringLiteral("subtitle"), subtitle},
            {QStringLiteral("action"), action}};
}

// The property string tells the view which flag the switch shows. It need not match the row's
// name: reduceFrameRate goes with frameRateCap.
QVariantMap switchRow(SettingsViewModel::Row row, const QString& title, const QString& subtitle, const char* property)
{
    return {{QStringLiteral("row"), QVariant::fromValue(static_cast<int>(row))},
            {QStringLiteral("title"), title},
            {QStringLiteral("subtitle"), subtitle},
            {QStringLiteral("property"), QString::fromLatin1(property)}};
}

// An unset callback is skipped, so a view model can be built with only some of its dependencies
// filled in.
template<typename Callback, typename... Args>
void call(const Callback& callback, Args&&... args)
{
    if (callback)
        callback(std::forward<Args>(args)...);
}

} // namespace

// The account and the engine are held through QPointer, so their callbacks do nothing once the
// object is gone, or if `engine` was null from the start. `updates` is captured by plain reference
// and must outlive the returned callbacks. The close, applyDockIconPreference and activateWindow
// callbacks are not assigned here.
SettingsViewModel::Dependencies SettingsViewModel::applicationDependencies(AuthManager& auth, WallpaperEngine* engine,
                                                                           UpdateChecker& updates)
{
    Dependencies deps;
    deps.loginItems = &XdgAutostartLoginItem::shared();
    deps.defaults = &UserDefaults::standard();
    QPointer<AuthManager> account(&auth);
    deps.accountEmail = [account] { return account ? account->email() : QString(); };
    deps.signOut = [account] {
        if (account)
            account->signOut();
    };
    QPointer<WallpaperEngine> wallpapers(engine);
    deps.setPauseOnBattery = [wallpapers](bool on) {
        if (wallpapers)
            wallpapers->setPauseOnBattery(on);
    };
    deps.setFrameRateCap = [wallpapers](bool on) {
        if (wallpapers)
            wallpapers->setFrameRateCap(on);
    };
    deps.checkForUpdates = [&updates] { updates.checkForUpdates(false); };
    deps.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    deps.webServer = QUrl(QString::fromUtf8(BuildConfig::webServerURL));
    deps.version = QString::fromUtf8(BuildConfig::appVersion);
    return deps;
}

SettingsViewModel::SettingsViewModel(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
    // Without defaults the flags keep their initial values.
    if (m_deps.defaults) {
        m_savePowerOnBattery = m_deps.defaults->boolValue(QLatin1String(pauseOnBatteryKey));
        m_frameRateCap = m_deps.defaults->boolValue(QLatin1String(frameRateCapKey));
        m_hideDockIcon = m_deps.defaults->boolValue(QLatin1String(hideDockIconKey));
    }
}

// The account subtitle is computed on request through a callback, so these signals are what tells
// the view to read it again.
void SettingsViewModel::followAccount(const AuthManager& auth)
{
    connect(&auth, &AuthManager::emailChanged, this, &SettingsViewModel::accountChanged);
    connect(&auth, &AuthManager::isSignedInChanged, this, &SettingsViewModel::accountChanged);
}

// The flag is assigned before the signal goes out, so a slot that reads it sees the new value.
// Setting the same value again is silent, which lets callers pass the current state without
// checking it first.
void SettingsViewModel::setFlag(bool& flag, bool value, SettingsViewModel* owner, void (SettingsViewModel::*changed)())
{
    if (flag == value)
        return;
    flag = value;
    emit(owner->*changed)();
}

// An empty email, or no email callback at all, falls back to the general wording.
QString SettingsViewModel::accountSubtitle() const
{
    const QString email = m_deps.accountEmail ? m_deps.accountEmail() : QString();
    return email.isEmpty() ? QStringLiteral("Signed in") : email;
}

QVariantList SettingsViewModel::updateRows() const
{
    return {
        buttonRow(Row::softwareUpdates, QStringLiteral("Software Updates"),
                  QStringLiteral("Automatically checks for updates on launch"), QStringLiteral("Check Now")),
        buttonRow(Row::account, QStringLiteral("Account"), accountSubtitle(), QStringLiteral("Sign Out")),
    };
}

QVariantList SettingsViewModel::switchRows() const
{
    return {
        switchRow(Row::launchAtLogin, QStringLiteral("Launch at Login"), QStringLiteral("Start TAVRO when you log in"),
                  "launchAtLogin"),
        switchRow(Row::savePowerOnBattery, QStringLiteral("Save Power on Battery"),
                  QStringLiteral("Freeze wallpapers to a still image while on battery power"), "savePowerOnBattery"),
        switchRow(Row::reduceFrameRate, QStringLiteral("Reduce Frame Rate"),
                  QStringLiteral("Play wallpapers at 30 fps to reduce GPU load"), "frameRateCap"),
        // On Linux the switch keeps the windows out of the taskbar; "dock" is Tavro's own panel here.
        switchRow(Row::hideDockIcon, QStringLiteral("Hide from Taskbar"),
                  QStringLiteral("Run from the system tray only, without a taskbar entry"),
                  "hideDockIcon"),
    };
}

QString SettingsViewModel::appVersion() const
{
    return m_deps.version.isEmpty() ? QString::fromLatin1(fallbackVersion) : m_deps.version;
}

QString SettingsViewModel::versionLine() const
{
    return QStringLiteral("TAVRO v") + appVersion();
}

// Without a login item service, or with any status other than enabled, the switch reads as off.
bool SettingsViewModel::loginItemEnabled() const
{
    return m_deps.loginItems && m_deps.loginItems->status() == LoginItemService::Status::enabled;
}

// The service owns this state and it can change outside the view model, so it is read again on
// each call; the signal goes out only if it differs.
void SettingsViewModel::appear()
{
    setFlag(m_launchAtLogin, loginItemEnabled(), this, &SettingsViewModel::launchAtLoginChanged);
}

void SettingsViewModel::press(Row row)
{
    switch (row) {
    case Row::softwareUpdates:
        call(m_deps.checkForUpdates);
        break;
    case Row::account:
        call(m_deps.signOut);
        break;
    // The switch rows have nothing to press and are ignored here, just as toggle() ignores the
    // button rows.
    default:
        break;
    }
}

void SettingsViewModel::toggle(Row row, bool on)
{
    switch (row) {
    case Row::launchAtLogin:
        handleLoginItemToggle(on);
        break;
    case Row::savePowerOnBattery:
        changeSavePowerOnBattery(on);
        break;
    case Row::reduceFrameRate:
        changeFrameRateCap(on);
        break;
    case Row::hideDockIcon:
        changeHideDockIcon(on);
        break;
    default:
        break;
    }
}

void SettingsViewModel::handleLoginItemToggle(bool on)
{
    // The switch moves before the service is asked. If registering then throws while the item is
    // disabled, the flag goes from false to true and back to false, with a signal each time, so
    // the view returns to the real state.
    setFlag(m_launchAtLogin, on, this, &SettingsViewModel::launchAtLoginChanged);
    if (!m_deps.loginItems)
        return;
    try {
        if (on)
            m_deps.loginItems->registerItem();
        else
            m_deps.loginItems->unregisterItem();
    } catch (const LoginItemService::Error& error) {
        // An earlier line stays until a later failure replaces it; the switch shows what is true now.
        if (m_errorMessage != error.message()) {
            m_errorMessage = error.message();
            emit errorMessageChanged();
        }
        setFlag(m_launchAtLogin, loginItemEnabled(), this, &SettingsViewModel::launchAtLoginChanged);
    }
}

// Storing and forwarding happen even when the flag already had this value, so a repeated toggle
// brings the defaults and the engine back in line with the switch.
void SettingsViewModel::changeSavePowerOnBattery(bool on)
{
    setFlag(m_savePowerOnBattery, on, this, &SettingsViewModel::savePowerOnBatteryChanged);
    if (m_deps.defaults)
        m_deps.defaults->setValue(QLatin1String(pauseOnBatteryKey), on);
    call(m_deps.setPauseOnBattery, on);
}

void SettingsViewModel::changeFrameRateCap(bool on)
{
    // The engine stores the switch itself.
    setFlag(m_frameRateCap, on, this, &SettingsViewModel::frameRateCapChanged);
    call(m_deps.setFrameRateCap, on);
}

void SettingsViewModel::changeHideDockIcon(bool on)
{
    setFlag(m_hideDockIcon, on, this, &SettingsViewModel::hideDockIconChanged);
    if (m_deps.defaults)
        m_deps.defaults->setValue(QLatin1String(hideDockIconKey), on);
    // This callback is given no value, so the flag and the stored default have to be up to date
    // before it runs.
    call(m_deps.applyDockIconPreference);
    // Changing how the windows show can leave another window in front.
    call(m_deps.activateWindow);
}

void SettingsViewModel::close()
{
    call(m_deps.close);
}

// Resolved against the web server by the usual URL rules, so a path with a leading slash replaces
// the server URL's own path.
QUrl SettingsViewModel::privacyPolicyUrl() const
{
    return m_deps.webServer.resolved(QUrl(QLatin1String(privacyPolicyPath)));
}

void SettingsViewModel::openPrivacyPolicy()
{
    call(m_deps.openUrl, privacyPolicyUrl());
}

// Opens nothing itself: it raises a flag for the view to follow, and closeFeedback() lowers it
// again.
void SettingsViewModel::openFeedback()
{
    setFlag(m_showFeedback, true, this, &SettingsViewModel::showFeedbackChanged);
}

void SettingsViewModel::closeFeedback()
{
    setFlag(m_showFeedback, false, this, &SettingsViewModel::showFeedbackChanged);
}

#include "moc_SettingsViewModel.cpp"
