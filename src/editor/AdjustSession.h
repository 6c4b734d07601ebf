#pragma once

#include "catalog/Loop.h"
#include "editor/ColorLook.h"
#include "editor/EditChoice.h"
#include "editor/EditorPreviewController.h"
#include "editor/LoopEdit.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class LoopEditLibrary;

// One quick adjust of a catalog loop: the speed, look, strength and name being chosen, the live
// preview that shows them, and the saving of the result as a new version. The dock owns it (as a
// shared pointer) while its panel is open; a running save keeps it alive until the save ends.
// Main thread only.
class AdjustSession : public QObject, public std::enable_shared_from_this<AdjustSession>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The dock controller starts quick adjusts")
    Q_PROPERTY(QString loopId READ loopId CONSTANT FINAL)
    Q_PROPERTY(QString loopTitle READ loopTitle CONSTANT FINAL)
    Q_PROPERTY(QString thumbnailUrl READ thumbnailUrl CONSTANT FINAL)
    Q_PROPERTY(EditorPreviewController* controller READ controllerObject CONSTANT FINAL)
    Q_PROPERTY(double speed READ speed WRITE setSpeed NOTIFY speedChanged FINAL)
    Q_PROPERTY(QString lookId READ lookId WRITE setLookId NOTIFY lookIdChanged FINAL)
    Q_PROPERTY(double strength READ strength WRITE setStrength NOTIFY strengthChanged FINAL)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged FINAL)
    Q_PROPERTY(bool isRendering READ isRendering NOTIFY isRenderingChanged FINAL)
    Q_PROPERTY(bool hasRenderProgress READ hasRenderProgress NOTIFY renderProgressChanged FINAL)
    Q_PROPERTY(double renderProgress READ renderProgressOrZero NOTIFY renderProgressChanged FINAL)
    Q_PROPERTY(QString errorText READ errorTextOrEmpty NOTIFY errorTextChanged FINAL)
    Q_PROPERTY(QString speedLabel READ speedLabel NOTIFY speedChanged FINAL)
    Q_PROPERTY(bool hasColorChange READ hasColorChange NOTIFY valuesChanged FINAL)
    Q_PROPERTY(bool hasEdit READ hasEdit NOTIFY valuesChanged FINAL)
    Q_PROPERTY(QString defaultName READ defaultName NOTIFY valuesChanged FINAL)

public:
    // The alert a save that fails after the session stopped raises: no panel is left to show it.
    struct FailureAlert
    {
        QString icon;
        QString title;
        QString message;
        QString primaryLabel;
    };
    using CreateEdit = std::function<QCoro::Task<LoopEdit>(QString sourceLoopId, double speed, QString lookId,
                                                          double strength, QString name,
                                                          std::function<void(double)> progress)>;

    struct Dependencies
    {
        // Null: the shared library, reached only when used.
        LoopEditLibrary* editLibrary = nullptr;
        // Replaces the library's createEdit; for tests that decide how a save ends.
        CreateEdit createEdit;
        EditorPreviewController::Dependencies preview = EditorPreviewController::Dependencies::real();
        // Without one a late failure is only kept as errorText.
        std::function<void(const FailureAlert&)> alert;
    };

    // Saves into `editLibrary`, the shared library when null.
    AdjustSession(const Loop& loop, LoopEditLibrary* editLibrary = nullptr, QObject* parent = nullptr);
    AdjustSession(const Loop& loop, Dependencies dependencies, QObject* parent = nullptr);

    const Loop& loop() const { return m_loop; }
    QString loopId() const { return m_loop.id; }
    QString loopTitle() const { return m_loop.title; }
    QString thumbnailUrl() const { return m_loop.thumbnailUrl; }
    EditorPreviewController& controller() { return *m_controller; }
    EditorPreviewController* controllerObject() { return m_controller.get(); }
    LoopEditLibrary& editLibrary() const;

    double speed() const { return m_speed; }
    // Stores the speed step nearest `requested` (SpeedSteps), which the label and name show.
    void setSpeed(double requested);
    const QString& lookId() const { return m_lookId; }
    void setLookId(const QString& lookId);
    double strength() const { return m_strength; }
    void setStrength(double strength);
    const QString& name() const { return m_name; }
    void setName(const QString& name);
    bool isRendering() const { return m_isRendering; }
    const std::optional<double>& renderProgress() const { return m_renderProgress; }
    bool hasRenderProgress() const { return m_renderProgress.has_value(); }
    double renderProgressOrZero() const { return m_renderProgress.value_or(0); }
    const std::optional<QString>& errorText() const { return m_errorText; }
    QString errorTextOrEmpty() const { return m_errorText.value_or(QString()); }

    // The speed, look and strength as chosen now.
    EditChoice choice() const { return {m_speed, m_lookId, m_strength}; }
    // The chosen look, Original when the id names none.
    ColorLook look() const;
    // The speed the version would carry.
    double effectiveSpeed() const;
    // "1.0×" within 0.001 of normal speed, else the requested speed with two decimals ("0.75×").
    QString speedLabel() const;
    bool hasColorChange() const;
    // Another effective speed, or a colour change.
    bool hasEdit() const;
    // "Aurora · 0.5× · Ash"; the title alone without an edit.
    QString defaultName() const;

    // The rules above for any loop and choice, shared with the editor window.
    static bool hasColorChange(const QString& lookId, double strength);
    static bool hasEdit(const QString& loopId, double speed, const QString& lookId, double strength);
    static QString defaultName(const Loop& loop, double speed, const QString& lookId, double strength);
    // Whether a render fraction moves the shown progress: it does when none is shown yet or its
    // whole percent differs.
    static bool movesProgress(const std::optional<double>& shown, double clampedFraction);
    // A strength as the whole percent shown beside its slider (0.657 shows 65).
    static int shownPercent(double strength);

    // Hands the requested speed, the look and the strength to the preview.
    Q_INVOKABLE void pushToController();
    // Saves the adjustment as a new version; nothing without an edit. `onFinished` runs once it
    // has rendered, also when the session was stopped meanwhile.
    void save(std::function<void()> onFinished);
    // Stops the preview once; later calls do nothing.
    void stop();
    bool stopped() const { return m_stopped; }

signals:
    void speedChanged();
    void lookIdChanged();
    void strengthChanged();
    void nameChanged();
    void isRenderingChanged();
    void renderProgressChanged();
    void errorTextChanged();
    // Any of speed, look or strength: the derived values may differ.
    void valuesChanged();

private:
    QCoro::Task<void> runSave(std::shared_ptr<AdjustSession> keep, double speed, QString lookId, double strength,
                              QString name, std::function<void()> onFinished);
    void reportProgress(double fraction);
    void setRendering(bool rendering);
    void setRenderProgress(std::optional<double> progress);
    void setErrorText(std::optional<QString> text);

    Loop m_loop;
    Dependencies m_dependencies;
    std::unique_ptr<EditorPreviewController> m_controller;
    double m_speed = 1.0;
    QString m_lookId = ColorLook::original().id;
    double m_strength = 1.0;
    QString m_name;
    bool m_isRendering = false;
    std::optional<double> m_renderProgress;
    std::optional<QString> m_errorText;
    bool m_stopped = false;
};
