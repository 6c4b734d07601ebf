#pragma once

#include "engine/DisplayAssignments.h"

#include <QSet>
#include <QString>

class UserDefaults;

// The displays the user froze by hand, by display UUID string, so that they come back frozen after
// a restart or a re-plug. Stored under "tavro.frozenDisplays.v1" as a JSON array of the UUID
// strings sorted ascending, rewritten at every change. Freezes by the battery are never stored.
// Main thread only.
class FrozenDisplayStore
{
public:
    static constexpr const char* storageKey = "tavro.frozenDisplays.v1";

    // The application's store: the standard user defaults and the connected X11 displays.
    static FrozenDisplayStore& shared();

    // Reads the stored array at once; anything but an array of strings reads as empty.
    FrozenDisplayStore(UserDefaults& defaults, DisplayAssignments::DisplayUuidResolver uuidForDisplay);
    FrozenDisplayStore(const FrozenDisplayStore&) = delete;
    FrozenDisplayStore& operator=(const FrozenDisplayStore&) = delete;

    const QSet<QString>& uuids() const { return m_uuids; }
    bool contains(const QString& displayUuid) const { return !displayUuid.isEmpty() && m_uuids.contains(displayUuid); }

    // Records or forgets the display's freeze; a display without a UUID is skipped.
    void setFrozen(bool frozen, quint32 displayId);
    // Forgets the display's freeze; a display without a UUID is skipped.
    void clear(quint32 displayId);

private:
    void load();
    void save();

    UserDefaults& m_defaults;
    DisplayAssignments::DisplayUuidResolver m_uuidForDisplay;
    QSet<QString> m_uuids;
};
