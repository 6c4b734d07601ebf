#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

// Remembers per video file whether it runs fast enough to need the 30 fps cap, so that a file's
// tracks are examined once per file version. An entry counts only while the file's size and
// modification date are those it was stored with. Main thread only.
//
// The cache holds no setting: whoever applies the cap reads the setting again right before it
// stores a result and before it applies one, so the last setting wins however probes interleave.
class FrameRateCapCache
{
public:
    // Above this nominal rate a video is capped; 30, 29.97 and 31 itself are left alone.
    static constexpr double capThreshold = 31.0;

    struct FileIdentity
    {
        qint64 size = 0;
        QDateTime modified;

        bool operator==(const FileIdentity&) const = default;
    };

    // The file's size and modification date, or none when it is not a readable regular file.
    static std::optional<FileIdentity> fileIdentity(const QString& filePath);
    // Whether a video with this nominal rate is capped; an unknown rate is not.
    static bool needsCap(std::optional<double> nominalFrameRate);

    // The stored decision for the file, or none when there is none or the file has changed since.
    std::optional<bool> lookup(const QString& filePath) const;
    // Stores the decision for the file as it was when it was examined, replacing any older one.
    void store(const QString& filePath, const FileIdentity& identity, bool needsCap);
    // Forgets every file; called when the cap is switched off.
    void clear();

private:
    struct Entry
    {
        FileIdentity identity;
        bool needsCap = false;
    };

    QHash<QString, Entry> m_entries;
};
