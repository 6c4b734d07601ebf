/*
 * Holds what one editor window edits (speed, look, strength and name) and the progress or error of
 * its save. The setters drop unchanged values, store the rest and emit; changes of speed, look or
 * strength also feed the preview. save() marks the model as rendering and starts runSave, a
 * coroutine that keeps the model alive while the new version is made. Success closes the window;
 * failure shows in the window if it is still open and as an alert if not.
 */
#include "shell/EditorWindowModel.h"
#include "catalog/CatalogText.h"

#include "editor/ColorLook.h"
#include "editor/EditorPreviewController.h"
#include "editor/LoopEdit.h"
#include "editor/LoopEditLibrary.h"
#include "editor/SpeedSteps.h"
#include "modals/ModalPresenter.h"
#include "modals/TavroAlert.h"
#include "platform/core/AppNotifications.h"
#include "platform/core/Error.h"
#include "shell/LookSwatchRowModel.h"

#include <cmath>

namespace {

const QString times = QStringLiteral("\u00d7");

} // namespace

// Members are initialised in the order of their declaration, so m_dependencies must be declared
// before m_looks, which is built from the member because the parameter has been moved from.
EditorWindowModel::EditorWindowModel(const Loop& loop, EditorPreviewController* controller,
                                     std::function<void()> onClose, Dependencies dependencies)
    : m_loop(loop)
    , m_controller(controller)
    , m_onClose(std::move(onClose))
    , m_dependencies(std::move(dependencies))
    , m_looks(std::make_unique<LookSwatchRowModel>(
          loop, LookSwatchRowModel::Dependencies{m_dependencies.swatches, m_dependencies.images}))
    , m_lookId(ColorLook::original().id)
{
    for (auto changed : {&EditorWindowModel::speedChanged, &EditorWindowModel::lookIdChanged,
                         &EditorWindowModel::strengthChanged}) {
        connect(this, changed, this, &EditorWindowModel::valuesChanged);
        connect(this, changed, this, &EditorWindowModel::feedPreview);
    }
    connect(m_looks.get(), &LookSwatchRowModel::lookChosen, this, &EditorWindowModel::setLookId);
    // The swatches are locked while a save renders and unlocked when a failed one ends.
    connect(this, &EditorWindowModel::isRenderingChanged, this, [this] { m_looks->setEnabled(!m_isRendering); });
    connect(&AppNotifications::shared(), &AppNotifications::tavroEditorEscape, this,
            &EditorWindowModel::escapePressed);
}

EditorWindowModel::~EditorWindowModel() = default;

// A loop known to run at 30 fps may not be slowed below its normal speed; others go down to half.
double EditorWindowModel::minimumSpeed() const
{
    return isThirtyFps() ? 1.0 : 0.5;
}

double EditorWindowModel::speedStep()
{
    return SpeedSteps::step;
}

bool EditorWindowModel::isThirtyFps() const
{
    return Loop::knownThirtyFpsIds().contains(m_loop.id);
}

void EditorWindowModel::setSpeed(double requested)
{
    // Snapping comes before the comparison, so slider movement that lands on the same step emits
    // nothing.
    const double speed = SpeedSteps::snapped(requested);
    if (speed == m_speed)
        return;
    m_speed = speed;
    emit speedChanged();
}

void EditorWindowModel::setLookId(const QString& lookId)
{
    if (lookId == m_lookId)
        return;
    // Stored before the row is told: if the row reported the same look back through lookChosen,
    // the comparison above would end the round trip.
    m_lookId = lookId;
    m_looks->setLookId(lookId);
    emit lookIdChanged();
}

void EditorWindowModel::setStrength(double strength)
{
    if (strength == m_strength)
        return;
    m_strength = strength;
    m_looks->setStrength(strength);
    emit strengthChanged();
}

void EditorWindowModel::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit nameChanged();
}

void EditorWindowModel::setShowFineTune(bool show)
{
    if (show == m_showFineTune)
        return;
    m_showFineTune = show;
    emit showFineTuneChanged();
}

QString EditorWindowModel::speedLabel() const
{
    // Compared with a tolerance because the speed is a floating-point value: 1.0005 still reads as
    // unchanged.
    if (std::abs(m_speed - 1) < 0.001)
        return QStringLiteral("1.0") + times + QStringLiteral(" (unchanged)");
    return SpeedSteps::twoDecimals(m_speed) + times
        + (m_speed < 1 ? QStringLiteral(" (slower)") : QStringLiteral(" (faster)"));
}

QString EditorWindowModel::strengthLabel() const
{
    return QString::number(AdjustSession::shownPercent(m_strength)) + QLatin1Char('%');
}

QString EditorWindowModel::progressLabel() const
{
    // No progress gives an empty label, while a progress of 0 gives 0%; 0.426 gives 43%.
    if (!m_renderProgress)
        return {};
    return QString::number(std::lround(*m_renderProgress * 100)) + QLatin1Char('%');
}

QString EditorWindowModel::statusText() const
{
    return m_renderProgress ? renderingText : preparingText;
}

bool EditorWindowModel::hasEdit() const
{
    return AdjustSession::hasEdit(m_loop.id, m_speed, m_lookId, m_strength);
}

QString EditorWindowModel::defaultName() const
{
    return AdjustSession::defaultName(m_loop, m_speed, m_lookId, m_strength);
}

// The preview follows the raw speed, so it tracks the slider while it is dragged.
void EditorWindowModel::feedPreview()
{
    // A look id that is not known falls back to the original look, so the preview is still
    // updated.
    if (m_controller)
        m_controller->update(m_speed, ColorLook::look(m_lookId).value_or(ColorLook::original()), m_strength);
}

void EditorWindowModel::appeared()
{
    // Fed before playing, so that playback starts with the current values and not only after the
    // first change.
    feedPreview();
    if (m_controller)
        m_controller->play();
}

void EditorWindowModel::speedReleased()
{
    // On release the speed settles on the one effective for this loop, the same rule save()
    // applies.
    setSpeed(LoopEdit::effectiveSpeed(m_speed, m_loop.id));
}

void EditorWindowModel::close()
{
    if (m_onClose)
        m_onClose();
}

void EditorWindowModel::escapePressed()
{
    // A window already closed, whose save still runs, answers no more keys.
    if (windowClosed())
        return;
    // Closes without asking when there is nothing to lose or when a save is running, which goes on
    // without the window.
    if (!hasEdit() || m_isRendering) {
        close();
        return;
    }
    TavroAlert alert;
    alert.icon = QStringLiteral("slider.horizontal.3");
    alert.title = QStringLiteral("Discard this version?");
    alert.message = QStringLiteral("Your speed and colour changes haven't been saved.");
    alert.primaryLabel = QStringLiteral("Keep Editing");
    alert.secondaryLabel = QStringLiteral("Discard");
    // The action is a copy of the close callback and does not refer to this model, so it can be
    // run after the model is gone.
    alert.secondaryAction = m_onClose;
    raise(alert);
}

void EditorWindowModel::save()
{
    // Worked out again here, since a save may start without speedReleased having run.
    const double speed = LoopEdit::effectiveSpeed(m_speed, m_loop.id);
    if (!hasEdit())
        return;
    const QString name = LoopEdit::versionName(m_name, defaultName());
    setRendering(true);
    // Clearing the progress makes statusText show the preparing text until the first report
    // arrives.
    setRenderProgress(std::nullopt);
    setErrorText(std::nullopt);
    // The shell drops its hold when the panel closes; the save keeps the model until it ends.
    runSave(weak_from_this().lock(), speed, m_lookId, m_strength, name);
}

// The arguments are taken by value because the coroutine's frame must own them across the wait;
// references could dangle once save() has returned. `keep` is not read, it only holds the model.
QCoro::Task<void> EditorWindowModel::runSave(std::shared_ptr<EditorWindowModel> keep, double speed, QString lookId,
                                             double strength, QString name)
{
    // The progress callback holds the model weakly, so a report that comes after the model is gone
    // does nothing.
    QPointer<EditorWindowModel> self(this);
    std::function<void(double)> progress = [self](double fraction) {
        if (self)
            self->reportProgress(fraction);
    };
    std::optional<LoopEdit> made;
    std::optional<QString> failure;
    try {
        // An injected createEdit comes first, then an injected library, then the shared one.
        if (m_dependencies.createEdit)
            made = co_await m_dependencies.createEdit(m_loop.id, speed, lookId, strength, name, progress);
        else
            made = co_await (m_dependencies.editLibrary ? *m_dependencies.editLibrary : LoopEditLibrary::shared())
                       .createEdit(m_loop.id, speed, lookId, strength, name, progress);
    } catch (const std::exception& error) {
        failure = Error::describe(error);
    }
    // `keep` is null when no shared_ptr owns the model, so the model can be gone after the wait;
    // no member may be touched before this check.
    if (!self)
        co_return;
    if (made) {
        emit AppNotifications::shared().editRenderCompleted(made->id);
        close();
        co_return;
    }
    // Exactly one of the two: a closed window shows nothing, an open one raises no alert.
    if (windowClosed()) {
        TavroAlert alert;
        alert.icon = QStringLiteral("exclamationmark.triangle");
        alert.title = QStringLiteral("Adjust failed");
        alert.message = CatalogText::isolated(m_loop.title) + QStringLiteral(" could not be rendered. ") + failure.value_or(QString());
        alert.primaryLabel = QStringLiteral("OK");
        raise(alert);
        co_return;
    }
    // Only failure resets the rendering state. The chosen values are untouched, so the user can
    // save again.
    setRendering(false);
    setRenderProgress(std::nullopt);
    // An empty text is still a set error, unlike nullopt, so a failure without a description is
    // not lost.
    setErrorText(failure.value_or(QString()));
}

// The published progress moves at most once per whole percent.
void EditorWindowModel::reportProgress(double fraction)
{
    // Clamped first, so a fraction of 1.2 counts as 1 and the label does not pass 100%.
    const double clamped = std::clamp(fraction, 0.0, 1.0);
    if (AdjustSession::movesProgress(m_renderProgress, clamped))
        setRenderProgress(clamped);
}

// The shell stops the preview when the panel closes; a preview gone with its panel counts too.
bool EditorWindowModel::windowClosed() const
{
    // A model made without a controller also counts as closed: it ignores Escape and reports a
    // failed save by alert.
    return !m_controller || m_controller->isStopped();
}

void EditorWindowModel::raise(const TavroAlert& alert) const
{
    if (m_dependencies.alert)
        m_dependencies.alert(alert);
    else
        ModalPresenter::alert(alert);
}

void EditorWindowModel::setRendering(bool rendering)
{
    if (rendering == m_isRendering)
        return;
    m_isRendering = rendering;
    emit isRenderingChanged();
}

void EditorWindowModel::setRenderProgress(std::optional<double> progress)
{
    // Two empty values compare equal, so clearing progress that is already clear emits nothing.
    if (progress == m_renderProgress)
        return;
    m_renderProgress = progress;
    emit renderProgressChanged();
}

void EditorWindowModel::setErrorText(std::optional<QString> text)
{
    if (text == m_errorText)
        return;
    m_errorText = std::move(text);
    emit errorTextChanged();
}

#include "moc_EditorWindowModel.cpp"
