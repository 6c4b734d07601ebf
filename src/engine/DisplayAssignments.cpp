/*
 * Holds what each display shows in m_stored and mirrors it to the user defaults as one JSON
 * document. The constructor fills m_stored through load and decode; set, setForAll and clear turn
 * display ids into UUIDs, change m_stored and then call save, which writes the whole document
 * again. Lookups are answered from m_stored and do not touch the defaults. Entries stay in their
 * stored form and become an Assignment only when they are read, so a kind unknown here survives a
 * rewrite.
 */
#include "engine/DisplayAssignments.h"

#include "platform/core/Log.h"
#include "platform/core/UserDefaults.h"
#include "platform/display/X11ScreenSource.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// These spellings are the stored format, for reading and writing alike: if one changes, documents
// saved earlier no longer decode as before.
const QString kindMember = QStringLiteral("kind");
const QString valueMember = QStringLiteral("value");
const QString perDisplayMember = QStringLiteral("perDisplay");
const QString inheritedDefaultMember = QStringLiteral("inheritedDefault");
const QString loopKind = QStringLiteral("loop");
const QString customKind = QStringLiteral("custom");

} // namespace

DisplayAssignments::Assignment DisplayAssignments::Assignment::forPlayback(const QUrl& fileUrl,
                                                                           const std::optional<QString>& loopId)
{
    return loopId ? loop(*loopId) : custom(fileUrl.path());
}

DisplayAssignments::DisplayAssignments(UserDefaults& defaults, DisplayUuidResolver uuidForDisplay)
    : m_defaults(defaults)
    , m_uuidForDisplay(std::move(uuidForDisplay))
{
    load();
}

DisplayAssignments& DisplayAssignments::shared()
{
    // Built on the first call, which is also when the stored document is read.
    static DisplayAssignments assignments(UserDefaults::standard(), resolverFor(X11ScreenSource::shared()));
    return assignments;
}

DisplayAssignments::DisplayUuidResolver DisplayAssignments::resolverFor(const ScreenSource& screens)
{
    // The source is captured by reference and must outlive the resolver. Its list is asked for at
    // every call, so a display plugged in later is found too.
    return [&screens](quint32 displayId) {
        for (const ScreenDescriptor& screen : screens.screens()) {
            if (screen.displayId == displayId)
                return screen.uuid;
        }
        // An empty string means that the id is not listed; set, setForAll and clear then leave
        // that display alone.
        return QString();
    };
}

std::optional<DisplayAssignments::Assignment> DisplayAssignments::assignment(const QString& displayUuid) const
{
    const auto entry = m_stored.perDisplay.constFind(displayUuid);
    if (entry == m_stored.perDisplay.constEnd())
        return std::nullopt;
    // An entry of an unknown kind gives no assignment either, so the caller cannot tell it from a
    // missing entry.
    return fromStored(*entry);
}

std::optional<DisplayAssignments::Assignment> DisplayAssignments::inheritedDefault() const
{
    if (!m_stored.inheritedDefault)
        return std::nullopt;
    return fromStored(*m_stored.inheritedDefault);
}

QMap<QString, DisplayAssignments::Assignment> DisplayAssignments::allAssignments() const
{
    QMap<QString, Assignment> result;
    for (auto entry = m_stored.perDisplay.cbegin(); entry != m_stored.perDisplay.cend(); ++entry) {
        // Entries of an unknown kind are left out of the result but remain in m_stored.
        if (const auto known = fromStored(entry.value()))
            result.insert(entry.key(), *known);
    }
    return result;
}

void DisplayAssignments::set(const Assignment& assignment, quint32 displayId)
{
    const QString uuid = m_uuidForDisplay(displayId);
    if (uuid.isEmpty())
        return;
    m_stored.perDisplay.insert(uuid, toStored(assignment));
    save();
}

void DisplayAssignments::setForAll(const Assignment& assignment, const QList<quint32>& connectedDisplays)
{
    const StoredAssignment stored = toStored(assignment);
    for (quint32 displayId : connectedDisplays) {
        const QString uuid = m_uuidForDisplay(displayId);
        if (!uuid.isEmpty())
            m_stored.perDisplay.insert(uuid, stored);
    }
    m_stored.inheritedDefault = stored;
    // One write after the loop puts the new entries and the new default into the document
    // together.
    save();
}

void DisplayAssignments::clear(quint32 displayId)
{
    const QString uuid = m_uuidForDisplay(displayId);
    if (uuid.isEmpty())
        return;
    // Only the display's own entry goes, whatever its kind; the inherited default is left as it
    // is.
    m_stored.perDisplay.remove(uuid);
    save();
}

void DisplayAssignments::load()
{
    const QString key = QString::fromLatin1(storageKey);
    // Having nothing stored is not a failure: m_stored stays empty and no copy is put aside.
    if (!m_defaults.contains(key))
        return;

    const QVariant value = m_defaults.value(key);
    // A value that is not a byte array is not decoded and counts as unreadable. decode writes
    // straight into m_stored, so entries read before or after a bad one are kept: with three
    // entries of which one has a number as its value, two remain and the result is false.
    const bool complete = value.typeId() == QMetaType::QByteArray && decode(value.toByteArray(), m_stored);
    if (!complete) {
        // Loading writes nothing. The flag makes the next save copy the original first, so the
        // lost entries can still be found there.
        m_keepOriginalAside = true;
        Log::warning(lcEngine(), "DisplayAssignments",
                     QStringLiteral("stored assignments partly unreadable: kept %1 entries; the original goes to %2 at the next save")
                         .arg(m_stored.perDisplay.size())
                         .arg(QString::fromLatin1(unreadableCopyKey)));
    }
}

// Reads what can be read into `stored`: an entry that is not a "kind"/"value" pair of strings is
// dropped on its own. A document without a "perDisplay" object holds no entries, even beside an
// inherited default. Returns whether the whole document was read.
bool DisplayAssignments::decode(const QByteArray& bytes, Stored& stored)
{
    QJsonParseError error;
    // If the bytes do not parse or hold an array, object() gives an empty object; perDisplay is
    // then undefined and the check below returns with `stored` untouched.
    const QJsonObject document = QJsonDocument::fromJson(bytes, &error).object();
    const QJsonValue perDisplay = document.value(perDisplayMember);
    if (error.error != QJsonParseError::NoError || !perDisplay.isObject())
        return false;

    bool complete = true;
    const QJsonObject entries = perDisplay.toObject();
    for (auto entry = entries.constBegin(); entry != entries.constEnd(); ++entry) {
        if (const auto assignment = decodeAssignment(entry.value()))
            stored.perDisplay.insert(entry.key(), *assignment);
        else
            complete = false;
    }
    const QJsonValue inherited = document.value(inheritedDefaultMember);
    // A missing or null default is a normal state. Anything else has to decode, or the default
    // stays empty and the document counts as incomplete.
    if (!inherited.isUndefined() && !inherited.isNull()) {
        stored.inheritedDefault = decodeAssignment(inherited);
        complete = complete && stored.inheritedDefault;
    }
    return complete;
}

std::optional<DisplayAssignments::StoredAssignment> DisplayAssignments::decodeAssignment(const QJsonValue& value)
{
    // A value that is not an object becomes an empty one, so both lookups fail the string check.
    // The kind's text is not compared with the known kinds here; fromStored does that.
    const QJsonObject object = value.toObject();
    const QJsonValue kind = object.value(kindMember);
    const QJsonValue text = object.value(valueMember);
    if (!kind.isString() || !text.isString())
        return std::nullopt;
    return StoredAssignment{kind.toString(), text.toString()};
}

void DisplayAssignments::save()
{
    const QString key = QString::fromLatin1(storageKey);
    // The copy has to be made before the key is overwritten below. Clearing the flag keeps later
    // saves from replacing the copy with the already reduced document.
    if (m_keepOriginalAside) {
        m_defaults.setValue(QString::fromLatin1(unreadableCopyKey), m_defaults.value(key).toByteArray());
        m_keepOriginalAside = false;
    }

    const auto encode = [](const StoredAssignment& stored) {
        return QJsonObject{{kindMember, stored.kind}, {valueMember, stored.value}};
    };
    QJsonObject perDisplay;
    for (auto entry = m_stored.perDisplay.cbegin(); entry != m_stored.perDisplay.cend(); ++entry)
        perDisplay.insert(entry.key(), encode(entry.value()));
    // The perDisplay object is written even when it is empty, because decode rejects a document
    // without it. One loop entry gives {"perDisplay":{"u1":{"kind":"loop","value":"a"}}}.
    QJsonObject document{{perDisplayMember, perDisplay}};
    if (m_stored.inheritedDefault)
        document.insert(inheritedDefaultMember, encode(*m_stored.inheritedDefault));

    m_defaults.setValue(key, QJsonDocument(document).toJson(QJsonDocument::Compact));
}

DisplayAssignments::StoredAssignment DisplayAssignments::toStored(const Assignment& assignment)
{
    return {assignment.isLoop() ? loopKind : customKind, assignment.value};
}

// The kind must match exactly, including case; any other text gives none and leaves the stored
// entry alone.
std::optional<DisplayAssignments::Assignment> DisplayAssignments::fromStored(const StoredAssignment& stored)
{
    if (stored.kind == loopKind)
        return Assignment::loop(stored.value);
    if (stored.kind == customKind)
        return Assignment::custom(stored.value);
    return std::nullopt;
}
