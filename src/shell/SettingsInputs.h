#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// What the settings view is made with: the account service and the engine, the presentation flag
// and the switches as they were when the window was first built. The view keeps its own state
// afterwards. Writing false to showSettings asks the window to close; it always reads true.
class SettingsInputs : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The settings window makes its inputs")
    Q_PROPERTY(QObject* authManager READ authManager CONSTANT FINAL)
    Q_PROPERTY(QObject* engine READ engine CONSTANT FINAL)
    Q_PROPERTY(bool showSettings READ showSettings WRITE setShowSettings NOTIFY showSettingsChanged FINAL)
    Q_PROPERTY(bool launchAtLogin MEMBER launchAtLogin CONSTANT FINAL)
    Q_PROPERTY(bool pauseOnBattery MEMBER pauseOnBattery CONSTANT FINAL)
    Q_PROPERTY(bool frameRateCap30 MEMBER frameRateCap30 CONSTANT FINAL)
    Q_PROPERTY(bool hideDockIcon MEMBER hideDockIcon CONSTANT FINAL)
    Q_PROPERTY(QString errorMessage MEMBER errorMessage CONSTANT FINAL)
    Q_PROPERTY(bool showFeedback MEMBER showFeedback CONSTANT FINAL)

public:
    SettingsInputs(QObject* authManager, QObject* engine, QObject* parent = nullptr)
        : QObject(parent)
        , m_authManager(authManager)
        , m_engine(engine)
    {
    }

    QObject* authManager() const { return m_authManager; }
    QObject* engine() const { return m_engine; }

    bool showSettings() const { return true; }
    void setShowSettings(bool show)
    {
        if (!show)
            emit closeRequested();
    }

    bool launchAtLogin = false;
    bool pauseOnBattery = false;
    bool frameRateCap30 = false;
    bool hideDockIcon = false;
    QString errorMessage;
    bool showFeedback = false;

signals:
    void showSettingsChanged();
    void closeRequested();

private:
    QObject* m_authManager;
    QObject* m_engine;
};
