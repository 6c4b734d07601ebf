/*
 * Presents an AdjustSession to the adjust controls: labels, chip states, the area to show and the
 * user's actions. Edits go into the session, and its signals come back through
 * sessionValuesChanged() or straight to stateChanged, so the values shown are read from the
 * session and not copied here. The model itself holds the open row, the naming state, the hovered
 * look and the base thumbnail. That thumbnail loads asynchronously, and look swatches are rendered
 * from it once it has arrived and again as the strength changes.
 */
#include "dock/AdjustControlsModel.h"

#include "catalog/RemoteImageStore.h"
#include "editor/AdjustSession.h"
#include "editor/LookSwatchStore.h"
#include "editor/LoopEdit.h"
#include "editor/SpeedSteps.h"

#include <QUrl>

#include <cmath>

namespace {

const QString speedRow = QStringLiteral("speed");
const QString strengthRow = QStringLiteral("strength");

} // namespace

AdjustControlsModel::AdjustControlsModel(QObject* parent)
    : QObject(parent)
{
}

AdjustControlsModel::~AdjustControlsModel() = default;

void AdjustControlsModel::setSwatchStore(LookSwatchStore* store)
{
    m_swatches = store;
    m_looks.setStore(store);
}

void AdjustControlsModel::setImageStore(RemoteImageStore* store)
{
    m_images = store;
}

void AdjustControlsModel::setSession(AdjustSession* session)
{
    if (session == m_session)
        return;
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = session;
    // Makes a thumbnail load still running for the former session drop its result: it remembered,
    // say, 1 and finds 2 when it resumes.
    ++m_generation;
    m_base.reset();
    // -1 means no percent asked for yet, so the new session's swatches are not taken for ones
    // already requested.
    m_askedPercent = -1;
    if (!m_swatches)
        setSwatchStore(&LookSwatchStore::shared());
    m_looks.setLoopId(session ? session->loopId() : QString());
    if (session) {
        connect(session, &AdjustSession::valuesChanged, this, &AdjustControlsModel::sessionValuesChanged);
        // These four need no work here, so they are passed on as the one signal for derived state.
        for (auto changed : {&AdjustSession::nameChanged, &AdjustSession::isRenderingChanged,
                             &AdjustSession::renderProgressChanged, &AdjustSession::errorTextChanged})
            connect(session, changed, this, &AdjustControlsModel::stateChanged);
        connect(session, &QObject::destroyed, this, [this] { setSession(nullptr); });
        loadThumbnail(session->loopId(), session->thumbnailUrl());
    }
    sessionValuesChanged();
    emit baseChanged();
    emit sessionChanged();
}

// The texts are taken by value because the coroutine outlives the call; references could dangle
// after the co_await.
QCoro::Task<void> AdjustControlsModel::loadThumbnail(QString loopId, QString address)
{
    // An address without a scheme, such as "thumb.jpg", is relative and is not loaded; the base
    // then stays empty.
    const QUrl url(address, QUrl::StrictMode);
    if (address.isEmpty() || !url.isValid() || url.isRelative())
        co_return;
    const int generation = m_generation;
    QPointer<AdjustControlsModel> self(this);
    RemoteImageStore& images = m_images ? *m_images : RemoteImageStore::shared();
    std::optional<LoadedImage> loaded = co_await images.image(url);
    // self comes first, since reading m_generation needs a living model.
    if (!self || generation != m_generation)
        co_return;
    m_base = loaded;
    emit baseChanged();
    // The image may have failed to load, in which case m_base is empty and there is nothing to
    // grade.
    if (m_base && m_session && m_swatches) {
        // Noted before rendering, so that askForSwatches() does not request the same percent
        // again.
        m_askedPercent = swatchPercent();
        m_swatches->render(*m_base, loopId, m_session->strength());
    }
}

// Also called by setSession() without a session; the selected look is then cleared.
void AdjustControlsModel::sessionValuesChanged()
{
    m_looks.setSelectedLookId(m_session ? m_session->lookId() : QString());
    askForSwatches();
    emit stateChanged();
}

// Once per whole percent, and only with a thumbnail to grade.
void AdjustControlsModel::askForSwatches()
{
    if (!m_session || !m_base || !m_swatches)
        return;
    const int wanted = swatchPercent();
    if (wanted == m_askedPercent)
        return;
    m_askedPercent = wanted;
    m_swatches->render(*m_base, m_session->loopId(), m_session->strength());
}

QString AdjustControlsModel::mainArea() const
{
    // Rendering wins over naming, so a running render is shown even if m_naming is still set.
    if (m_session && m_session->isRendering())
        return QStringLiteral("rendering");
    if (m_naming)
        return QStringLiteral("naming");
    return QStringLiteral("editing");
}

int AdjustControlsModel::shownStrength() const
{
    return m_session ? AdjustSession::shownPercent(m_session->strength()) : 0;
}

QString AdjustControlsModel::strengthLabel() const
{
    return QString::number(shownStrength()) + QLatin1Char('%');
}

int AdjustControlsModel::swatchPercent() const
{
    return m_session ? LookSwatchStore::percent(m_session->strength()) : 0;
}

QString AdjustControlsModel::speedLabel() const
{
    return m_session ? m_session->speedLabel() : QString();
}

bool AdjustControlsModel::speedChipActive() const
{
    // Lit while its row is open, even at normal speed, and with the row closed while the effective
    // speed is not 1.
    return m_expanded == speedRow || (m_session && m_session->effectiveSpeed() != 1.0);
}

bool AdjustControlsModel::showsStrengthChip() const
{
    return m_session && m_session->hasColorChange();
}

bool AdjustControlsModel::strengthChipActive() const
{
    return m_expanded == strengthRow || (m_session && m_session->strength() < 1);
}

bool AdjustControlsModel::saveEnabled() const
{
    return m_session && m_session->hasEdit();
}

double AdjustControlsModel::speed() const
{
    return m_session ? m_session->speed() : 1.0;
}

double AdjustControlsModel::strength() const
{
    return m_session ? m_session->strength() : 1.0;
}

double AdjustControlsModel::speedMinimum() const
{
    // Loops on the thirty-fps list cannot be slowed below normal speed. Without a session the
    // answer is 0.5.
    return isThirtyFps() ? 1.0 : 0.5;
}

double AdjustControlsModel::speedStep()
{
    return SpeedSteps::step;
}

bool AdjustControlsModel::isThirtyFps() const
{
    return m_session && Loop::knownThirtyFpsIds().contains(m_session->loopId());
}

QString AdjustControlsModel::defaultName() const
{
    return m_session ? m_session->defaultName() : QString();
}

QString AdjustControlsModel::name() const
{
    return m_session ? m_session->name() : QString();
}

void AdjustControlsModel::setName(const QString& name)
{
    if (m_session)
        m_session->setName(name);
}

bool AdjustControlsModel::hasProgress() const
{
    return m_session && m_session->hasRenderProgress();
}

double AdjustControlsModel::progress() const
{
    return m_session ? m_session->renderProgressOrZero() : 0;
}

QString AdjustControlsModel::progressText() const
{
    if (!hasProgress())
        return QStringLiteral("Preparing\u2026");
    // Rounded to the nearest whole percent: 0.426 shows as 43%. The last percent sign has no digit
    // after it, so arg() leaves it in the text.
    return QStringLiteral("Rendering your version \u00b7 %1%").arg(std::lround(progress() * 100));
}

QString AdjustControlsModel::errorText() const
{
    return m_session ? m_session->errorTextOrEmpty() : QString();
}

void AdjustControlsModel::toggle(const QString& row)
{
    if (row != speedRow && row != strengthRow)
        return;
    // At most one row is open: toggling "speed" closes it if open, and otherwise opens it in place
    // of "strength".
    setExpanded(m_expanded == row ? QString() : row);
}

void AdjustControlsModel::beginNaming()
{
    if (!m_session || !m_session->hasEdit())
        return;
    // Each start of naming puts the default name back, replacing a name typed before a cancel.
    m_session->setName(m_session->defaultName());
    setExpanded(QString());
    setNaming(true);
    emit keyboardActiveRequested(true);
    emit nameFocusRequested(true);
}

void AdjustControlsModel::cancelNaming()
{
    // Undoes beginNaming(), giving up the focus before the keyboard. The session keeps the typed
    // name until naming begins again.
    emit nameFocusRequested(false);
    emit keyboardActiveRequested(false);
    setNaming(false);
}

void AdjustControlsModel::commitSave()
{
    emit nameFocusRequested(false);
    emit keyboardActiveRequested(false);
    // Naming ends before the session is checked, so the name field closes even when there is
    // nothing to save.
    setNaming(false);
    if (!m_session)
        return;
    // The callback may run after the model is gone, so it holds a guarded pointer instead of this.
    QPointer<AdjustControlsModel> self(this);
    m_session->save([self] {
        if (self)
            emit self->saved();
    });
}

void AdjustControlsModel::chooseLook(const QString& lookId)
{
    if (!m_session)
        return;
    // The session takes the value first and is pushed afterwards, so the push finds the new one;
    // setSpeed() and setStrength() keep the same order.
    m_session->setLookId(lookId);
    m_session->pushToController();
}

void AdjustControlsModel::setSpeed(double speed)
{
    if (!m_session)
        return;
    m_session->setSpeed(speed);
    m_session->pushToController();
}

void AdjustControlsModel::setStrength(double strength)
{
    if (!m_session)
        return;
    m_session->setStrength(strength);
    m_session->pushToController();
}

void AdjustControlsModel::hoverLook(const QString& lookId, bool inside)
{
    // Leaving a look clears the hover only if that look still holds it. When the pointer enters B
    // before A reports leaving, the late call for A finds B and changes nothing.
    std::optional<QString> next = m_hoveredLookId;
    if (inside)
        next = lookId;
    else if (m_hoveredLookId == lookId)
        next.reset();
    if (next == m_hoveredLookId)
        return;
    m_hoveredLookId = next;
    // The list of looks takes an empty text for no hover, where this model keeps an empty
    // optional.
    m_looks.setHoveredLookId(next.value_or(QString()));
    emit hoveredLookIdChanged();
}

void AdjustControlsModel::setExpanded(const QString& row)
{
    if (row == m_expanded)
        return;
    m_expanded = row;
    emit expandedChanged();
    emit stateChanged();
}

void AdjustControlsModel::setNaming(bool naming)
{
    if (naming == m_naming)
        return;
    m_naming = naming;
    emit namingChanged();
    emit stateChanged();
}

#include "moc_AdjustControlsModel.cpp"
