#pragma once

#include "catalog/Loop.h"
#include "editor/AdjustSession.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class EditorPreviewController;
class LookSwatchRowModel;
class LookSwatchStore;
class RemoteImageStore;
class LoopEditLibrary;
class TavroAlert;

// The editor window of one catalog loop: the speed, look, strength and name being chosen, the
// live preview fed with them, the save with its progress, and the answers to Escape. The rules of
// an edit and its default name are the quick adjust's. The shell holds it (as a shared pointer)
// while its panel is open; a running save keeps it alive until the save ends, and once the panel
// has closed (the preview stopped) a failure becomes an alert instead of window state.
// Main thread only.
class EditorWindowModel : public QObject, public std::enable_shared_from_this<EditorWindowModel>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The shell opens editor windows")
    Q_PROPERTY(QString loopTitle READ loopTitle CONSTANT FINAL)
    Q_PROPERTY(EditorPreviewController* controller READ controller CONSTANT FINAL)
    Q_PROPERTY(LookSwatchRowModel* looks READ looks CONSTANT FINAL)
    Q_PROPERTY(double minimumSpeed READ minimumSpeed CONSTANT FINAL)
    Q_PROPERTY(double speedStep READ speedStep CONSTANT FINAL)
    Q_PROPERTY(bool isThirtyFps READ isThirtyFps CONSTANT FINAL)
    Q_PROPERTY(double speed READ speed WRITE setSpeed NOTIFY speedChanged FINAL)
    Q_PROPERTY(QString lookId READ lookId WRITE setLookId NOTIFY lookIdChanged FINAL)
    Q_PROPERTY(double strength READ strength WRITE setStrength NOTIFY strengthChanged FINAL)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged FINAL)
    Q_PROPERTY(bool showFineTune READ showFineTune WRITE setShowFineTune NOTIFY showFineTuneChanged FINAL)
    Q_PROPERTY(bool isRendering READ isRendering NOTIFY isRenderingChanged FINAL)
    Q_PROPERTY(bool hasRenderProgress READ hasRenderProgress NOTIFY renderProgressChanged FINAL)
    Q_PROPERTY(double renderProgress READ renderProgressOrZero NOTIFY renderProgressChanged FINAL)
    Q_PROPERTY(QString progressLabel READ progressLabel NOTIFY renderProgressChanged FINAL)
    Q_PROPERTY(QString statusText READ statusText NOTIFY renderProgressChanged FINAL)
    Q_PROPERTY(QString errorText READ errorTextOrEmpty NOTIFY errorTextChanged FINAL)
    Q_PROPERTY(QString speedLabel READ speedLabel NOTIFY speedChanged FINAL)
    Q_PROPERTY(QString strengthLabel READ strengthLabel NOTIFY strengthChanged FINAL)
    Q_PROPERTY(bool hasEdit READ hasEdit NOTIFY valuesChanged FINAL)
    Q_PROPERTY(QString defaultName READ defaultName NOTIFY valuesChanged FINAL)

public:
    struct Dependencies
    {
        // Null: the shared library, reached only when used.
        LoopEditLibrary* editLibrary = nullptr;
        // Replaces the library's createEdit; for tests that decide how a save ends.
        AdjustSession::CreateEdit createEdit;
        // Null: ModalPresenter::alert.
        std::function<void(const TavroAlert&)> alert;
        // The look grid's stores; null: the shared ones.
        LookSwatchStore* swatches = nullptr;
        RemoteImageStore* images = nullptr;
    };

    static inline const QString preparingText = QStringLiteral("Preparing\u2026");
    static inline const QString renderingText = QStringLiteral("Rendering your version\u2026");

    EditorWindowModel(const Loop& loop, EditorPreviewController* controller, std::function<void()> onClose,
                      Dependencies dependencies);
    ~EditorWindowModel() override;

    QString loopTitle() const { return m_loop.title; }
    EditorPreviewController* controller() const { return m_controller; }
    LookSwatchRowModel* looks() const { return m_looks.get(); }
    double minimumSpeed() const;
    // The step between the speeds the slider offers (SpeedSteps).
    static double speedStep();
    bool isThirtyFps() const;

    double speed() const { return m_speed; }
    // Stores the speed step nearest `requested`, which the label and name show.
    void setSpeed(double requested);
    const QString& lookId() const { return m_lookId; }
    void setLookId(const QString& lookId);
    double strength() const { return m_strength; }
    void setStrength(double strength);
    const QString& name() const { return m_name; }
    void setName(const QString& name);
    bool showFineTune() const { return m_showFineTune; }
    void setShowFineTune(bool show);
    bool isRendering() const { return m_isRendering; }
    const std::optional<double>& renderProgress() const { return m_renderProgress; }
    bool hasRenderProgress() const { return m_renderProgress.has_value(); }
    double renderProgressOrZero() const { return m_renderProgress.value_or(0); }
    const std::optional<QString>& errorText() const { return m_errorText; }
    QString errorTextOrEmpty() const { return m_errorText.value_or(QString()); }

    // "1.0× (unchanged)" within 0.001 of normal speed, else "0.75× (slower)" or "1.25× (faster)".
    QString speedLabel() const;
    // The strength's whole percent, cut toward zero: "65%".
    QString strengthLabel() const;
    // The render's whole percent, halves away from zero ("66%"); empty before the first report.
    QString progressLabel() const;
    QString statusText() const;
    bool hasEdit() const;
    QString defaultName() const;

    // The window came on screen: feeds the preview and starts it.
    Q_INVOKABLE void appeared();
    // The speed slider was let go: the speed becomes its effective value.
    Q_INVOKABLE void speedReleased();
    // Saves the choice as a new version; nothing without an edit.
    Q_INVOKABLE void save();
    // The close button and Cancel: close without asking.
    Q_INVOKABLE void close();
    // Escape outside the name field: asks before discarding an unsaved edit, else closes.
    void escapePressed();

    // Fired by a progress report of the running save.
    void reportProgress(double fraction);

signals:
    void speedChanged();
    void lookIdChanged();
    void strengthChanged();
    void nameChanged();
    void showFineTuneChanged();
    void isRenderingChanged();
    void renderProgressChanged();
    void errorTextChanged();
    // Any of speed, look or strength.
    void valuesChanged();

private:
    QCoro::Task<void> runSave(std::shared_ptr<EditorWindowModel> keep, double speed, QString lookId,
                              double strength, QString name);
    bool windowClosed() const;
    void raise(const TavroAlert& alert) const;
    void feedPreview();
    void setRendering(bool rendering);
    void setRenderProgress(std::optional<double> progress);
    void setErrorText(std::optional<QString> text);

    Loop m_loop;
    QPointer<EditorPreviewController> m_controller;
    std::function<void()> m_onClose;
    Dependencies m_dependencies;
    std::unique_ptr<LookSwatchRowModel> m_looks;
    double m_speed = 1.0;
    QString m_lookId;
    double m_strength = 1.0;
    QString m_name;
    bool m_showFineTune = false;
    bool m_isRendering = false;
    std::optional<double> m_renderProgress;
    std::optional<QString> m_errorText;
};
