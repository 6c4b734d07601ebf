#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QJsonValue;
class ScreenSource;
class UserDefaults;

// Remembers across launches what each display is meant to show: a catalog loop or a custom
// video file, keyed by the display's persistent UUID string, plus the inherited default (the
// last choice made for all displays at once) that a display without an entry of its own takes.
// The whole state is one compact JSON document under "tavro.displayAssignments.v1", rewritten
// after every change. Main thread only.
class DisplayAssignments
{
public:
    // What a display shows: a catalog loop by its id or a video file by its path.
    struct Assignment
    {
        enum class Kind { Loop, Custom };

        Kind kind = Kind::Loop;
        // The loop id or the file path.
        QString value;

        static Assignment loop(const QString& id) { return {Kind::Loop, id}; }
        static Assignment custom(const QString& path) { return {Kind::Custom, path}; }
        // The record of a playback: the loop when a loop id is given, else the file's path.
        static Assignment forPlayback(const QUrl& fileUrl, const std::optional<QString>& loopId);

        bool isLoop() const { return kind == Kind::Loop; }
        bool isCustom() const { return kind == Kind::Custom; }

        bool operator==(const Assignment&) const = default;
    };

    // The display's UUID string for a display id; empty when none can be derived.
    using DisplayUuidResolver = std::function<QString(quint32 displayId)>;

    static constexpr const char* storageKey = "tavro.displayAssignments.v1";
    // Where a stored document that could not be read whole is copied before it is replaced.
    static constexpr const char* unreadableCopyKey = "tavro.displayAssignments.v1.unreadable";

    // The application's assignments: the standard user defaults and the connected X11 displays.
    static DisplayAssignments& shared();

    // Loads the stored document at once.
    DisplayAssignments(UserDefaults& defaults, DisplayUuidResolver uuidForDisplay);
    DisplayAssignments(const DisplayAssignments&) = delete;
    DisplayAssignments& operator=(const DisplayAssignments&) = delete;

    // Resolves ids through the displays the source lists now.
    static DisplayUuidResolver resolverFor(const ScreenSource& screens);

    // The display's own entry; never the inherited default.
    std::optional<Assignment> assignment(const QString& displayUuid) const;
    std::optional<Assignment> inheritedDefault() const;
    // Every per-display entry of a known kind.
    QMap<QString, Assignment> allAssignments() const;

    // Records the assignment for one display; a display without a UUID is skipped.
    void set(const Assignment& assignment, quint32 displayId);
    // Records the assignment for every listed display and makes it the inherited default,
    // also when the list is empty; displays not listed keep their entries.
    void setForAll(const Assignment& assignment, const QList<quint32>& connectedDisplays);
    // Removes the display's entry; a display without a UUID is skipped.
    void clear(quint32 displayId);

private:
    // An entry as stored; a kind other than "loop" or "custom" is kept and written back unchanged.
    struct StoredAssignment
    {
        QString kind;
        QString value;
    };

    struct Stored
    {
        QMap<QString, StoredAssignment> perDisplay;
        std::optional<StoredAssignment> inheritedDefault;
    };

    void load();
    void save();
    static bool decode(const QByteArray& bytes, Stored& stored);
    static std::optional<StoredAssignment> decodeAssignment(const QJsonValue& value);

    static StoredAssignment toStored(const Assignment& assignment);
    static std::optional<Assignment> fromStored(const StoredAssignment& stored);

    UserDefaults& m_defaults;
    DisplayUuidResolver m_uuidForDisplay;
    Stored m_stored;
    // The stored document lost something when it was read; its bytes go aside before the next save.
    bool m_keepOriginalAside = false;
};
