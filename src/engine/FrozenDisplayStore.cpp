/*
 * Keeps the set of hand-frozen displays in m_uuids and mirrors it to the user defaults as text.
 * The constructor loads the set; setFrozen, which clear also goes through, resolves the display
 * id, changes the set and saves it.
 */
#include "engine/FrozenDisplayStore.h"

#include "platform/core/UserDefaults.h"
#include "platform/display/X11ScreenSource.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

FrozenDisplayStore& FrozenDisplayStore::shared()
{
    static FrozenDisplayStore store(UserDefaults::standard(), DisplayAssignments::resolverFor(X11ScreenSource::shared()));
    return store;
}

FrozenDisplayStore::FrozenDisplayStore(UserDefaults& defaults, DisplayAssignments::DisplayUuidResolver uuidForDisplay)
    : m_defaults(defaults)
    , m_uuidForDisplay(std::move(uuidForDisplay))
{
    load();
}

void FrozenDisplayStore::setFrozen(bool frozen, quint32 displayId)
{
    const QString uuid = m_uuidForDisplay(displayId);
    // A state that is already recorded causes no write.
    if (uuid.isEmpty() || m_uuids.contains(uuid) == frozen)
        return;
    if (frozen)
        m_uuids.insert(uuid);
    else
        m_uuids.remove(uuid);
    save();
}

void FrozenDisplayStore::clear(quint32 displayId)
{
    setFrozen(false, displayId);
}

void FrozenDisplayStore::load()
{
    // Lists go in as JSON text: the settings file cannot tell a one-item list from a string.
    const QJsonDocument document = QJsonDocument::fromJson(m_defaults.stringValue(QLatin1String(storageKey)).toUtf8());
    // Text that does not parse gives a null document, which is not an array, so the set stays
    // empty.
    if (!document.isArray())
        return;
    QSet<QString> uuids;
    for (const QJsonValue& value : document.array()) {
        // One item of another type discards the whole list: ["u1", 5] leaves m_uuids empty. That
        // is why the items are gathered in a local set first.
        if (!value.isString())
            return;
        uuids.insert(value.toString());
    }
    m_uuids = uuids;
}

void FrozenDisplayStore::save()
{
    QStringList sorted(m_uuids.cbegin(), m_uuids.cend());
    // A QSet has no fixed order; sorting makes the same set always give the same text.
    std::sort(sorted.begin(), sorted.end());
    const QJsonDocument document(QJsonArray::fromStringList(sorted));
    m_defaults.setValue(QLatin1String(storageKey), QString::fromUtf8(document.toJson(QJsonDocument::Compact)));
}
