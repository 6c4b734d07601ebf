/*
 * Holds the values of one adjustment and turns them into labels, a default name and finally a
 * saved version. The setters store a value and emit its signal; pushToController() passes the
 * values on to the preview as a separate step. save() fixes the values of that moment and starts
 * the coroutine runSave(), which renders, reports progress and ends in either a notification or an
 * error text. stop() ends the preview but not a running save; it only changes how a later failure
 * is announced.
 */
#include "editor/AdjustSession.h"
#include "catalog/CatalogText.h"

#include "editor/LoopEditKind.h"
#include "editor/LoopEditLibrary.h"
#include "editor/SpeedSteps.h"
#include "platform/core/AppNotifications.h"
#include "platform/core/Error.h"

#include <QPointer>

#include <cmath>

namespace {

const QString times = QStringLiteral("\u00d7");
const QString separator = QStringLiteral(" \u00b7 ");

} // namespace

AdjustSession::AdjustSession(const Loop& loop, LoopEditLibrary* editLibrary, QObject* parent)
    : AdjustSession(loop, Dependencies{editLibrary, {}, EditorPreviewController::Dependencies::real(), {}}, parent)
{
}

// The preview controller is built from m_dependencies, not from the parameter, which has been
// moved from by then; m_dependencies must therefore stay declared before m_controller.
AdjustSession::AdjustSession(const Loop& loop, Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_loop(loop)
    , m_dependencies(std::move(dependencies))
    , m_controller(std::make_unique<EditorPreviewController>(loop, m_dependencies.preview))
{
    // Bindings on the derived values listen to valuesChanged alone, so each of the three inputs is
    // forwarded to it. The name is not, because no derived value reads it.
    connect(this, &AdjustSession::speedChanged, this, &AdjustSession::valuesChanged);
    connect(this, &AdjustSession::lookIdChanged, this, &AdjustSession::valuesChanged);
    connect(this, &AdjustSession::strengthChanged, this, &AdjustSession::valuesChanged);
}

LoopEditLibrary& AdjustSession::editLibrary() const
{
    return m_dependencies.editLibrary ? *m_dependencies.editLibrary : LoopEditLibrary::shared();
}

void AdjustSession::setSpeed(double requested)
{
    // Snapping comes before the comparison, so slider movement within one step emits nothing.
    const double speed = SpeedSteps::snapped(requested);
    if (speed == m_speed)
        return;
    m_speed = speed;
    emit speedChanged();
}

void AdjustSession::setLookId(const QString& lookId)
{
    if (lookId == m_lookId)
        return;
    m_lookId = lookId;
    emit lookIdChanged();
}

void AdjustSession::setStrength(double strength)
{
    if (strength == m_strength)
        return;
    m_strength = strength;
    emit strengthChanged();
}

void AdjustSession::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit nameChanged();
}

ColorLook AdjustSession::look() const
{
    return ColorLook::look(m_lookId).value_or(ColorLook::original());
}

double AdjustSession::effectiveSpeed() const
{
    return LoopEdit::effectiveSpeed(m_speed, m_loop.id);
}

QString AdjustSession::speedLabel() const
{
    // The label follows the stored speed, not the effective one that hasEdit() and defaultName()
    // use, so the two can differ.
    if (std::abs(m_speed - 1) < 0.001)
        return QStringLiteral("1.0") + times;
    return SpeedSteps::twoDecimals(m_speed) + times;
}

bool AdjustSession::hasColorChange() const
{
    return hasColorChange(m_lookId, m_strength);
}

bool AdjustSession::hasEdit() const
{
    return hasEdit(m_loop.id, m_speed, m_lookId, m_strength);
}

QString AdjustSession::defaultName() const
{
    return defaultName(m_loop, m_speed, m_lookId, m_strength);
}

bool AdjustSession::hasColorChange(const QString& lookId, double strength)
{
    return LoopEditKind::isColorChange(lookId, strength);
}

bool AdjustSession::hasEdit(const QString& loopId, double speed, const QString& lookId, double strength)
{
    // The test uses the effective speed: a requested change that leaves it at exactly 1.0 does not
    // count as an edit.
    return LoopEdit::effectiveSpeed(speed, loopId) != 1.0 || hasColorChange(lookId, strength);
}

QString AdjustSession::defaultName(const Loop& loop, double speed, const QString& lookId, double strength)
{
    // Only parts that differ from the source loop are added, so a colour change at normal speed
    // gives just title and look name.
    QStringList parts;
    const double effective = LoopEdit::effectiveSpeed(speed, loop.id);
    if (effective != 1.0)
        parts << SpeedSteps::shortText(effective) + times;
    if (hasColorChange(lookId, strength))
        parts << ColorLook::look(lookId).value_or(ColorLook::original()).name;
    if (parts.isEmpty())
        return loop.title;
    return loop.title + separator + parts.join(separator);
}

bool AdjustSession::movesProgress(const std::optional<double>& shown, double clampedFraction)
{
    // Whole percents are compared after rounding: from 0.421 to 0.424 both give 42 and nothing
    // moves, while 0.426 gives 43 and does.
    return !shown || std::lround(*shown * 100) != std::lround(clampedFraction * 100);
}

int AdjustSession::shownPercent(double strength)
{
    // The nudge keeps 0.29 from showing 28 through binary rounding.
    return int(std::trunc(strength * 100 + 1e-9));
}

void AdjustSession::pushToController()
{
    // The setters do not call this, so after changing values the caller has to.
    m_controller->update(m_speed, look(), m_strength);
}

void AdjustSession::save(std::function<void()> onFinished)
{
    const double speed = effectiveSpeed();
    // Without an edit this returns before any state changes, and onFinished is not called.
    if (!hasEdit())
        return;
    const QString name = LoopEdit::versionName(m_name, defaultName());
    // Progress and error of an earlier attempt are cleared before the new one starts.
    setRendering(true);
    setRenderProgress(std::nullopt);
    setErrorText(std::nullopt);
    // A session the dock owns stays alive until its save ends, even once the dock drops it.
    runSave(weak_from_this().lock(), speed, m_lookId, m_strength, name, std::move(onFinished));
}

QCoro::Task<void> AdjustSession::runSave(std::shared_ptr<AdjustSession> keep, double speed, QString lookId,
                                         double strength, QString name, std::function<void()> onFinished)
{
    // The shared pointer `keep` is null when no shared pointer owns the session. It can then be
    // destroyed during the wait, which this guarded pointer detects for both the progress callback
    // and the code after the wait.
    QPointer<AdjustSession> self(this);
    std::function<void(double)> progress = [self](double fraction) {
        if (self)
            self->reportProgress(fraction);
    };
    std::optional<LoopEdit> made;
    std::optional<QString> failure;
    try {
        // Arguments come from the coroutine's own copies, so changing the sliders during a render
        // does not alter the version being made.
        if (m_dependencies.createEdit)
            made = co_await m_dependencies.createEdit(m_loop.id, speed, lookId, strength, name, progress);
        else
            made = co_await editLibrary().createEdit(m_loop.id, speed, lookId, strength, name, progress);
    } catch (const std::exception& error) {
        failure = Error::describe(error);
    }
    // No member may be touched past this point if the session is gone; even onFinished is skipped
    // then.
    if (!self)
        co_return;
    if (made) {
        // The new version is announced before onFinished runs, so listeners know of it by the time
        // the caller reacts.
        emit AppNotifications::shared().editRenderCompleted(made->id);
        if (onFinished)
            onFinished();
        co_return;
    }
    // While the session is not stopped, the error text set below is the only report; the alert is
    // added once it has been stopped.
    if (m_stopped && m_dependencies.alert) {
        m_dependencies.alert(FailureAlert{
            QStringLiteral("exclamationmark.triangle"),
            QStringLiteral("Adjust failed"),
            CatalogText::isolated(m_loop.title) + QStringLiteral(" could not be rendered. ") + failure.value_or(QString()),
            QStringLiteral("OK"),
        });
    }
    setRendering(false);
    setRenderProgress(std::nullopt);
    setErrorText(failure.value_or(QString()));
}

// The published progress moves at most once per whole percent.
void AdjustSession::reportProgress(double fraction)
{
    const double clamped = std::clamp(fraction, 0.0, 1.0);
    if (movesProgress(m_renderProgress, clamped))
        setRenderProgress(clamped);
}

void AdjustSession::stop()
{
    if (m_stopped)
        return;
    // The flag is set before the controller stops, so a repeated call during that stop returns at
    // once. A running save reads it when it fails.
    m_stopped = true;
    m_controller->stop();
}

void AdjustSession::setRendering(bool rendering)
{
    if (rendering == m_isRendering)
        return;
    m_isRendering = rendering;
    emit isRenderingChanged();
}

void AdjustSession::setRenderProgress(std::optional<double> progress)
{
    if (progress == m_renderProgress)
        return;
    m_renderProgress = progress;
    emit renderProgressChanged();
}

void AdjustSession::setErrorText(std::optional<QString> text)
{
    if (text == m_errorText)
        return;
    m_errorText = std::move(text);
    emit errorTextChanged();
}

#include "moc_AdjustSession.cpp"
