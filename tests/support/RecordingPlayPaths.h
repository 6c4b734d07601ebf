/*
 * Wraps another set of play paths and leaves a trace of the play and stop calls made through it.
 * Each of those calls appends one line to the caller's journal and then forwards its arguments
 * unchanged, so anything the inner paths cause to be journalled lands after the line for the call
 * itself. The engine, request generations and stored assignments are passed through without a
 * line.
 */
#pragma once

#include "editor/LoopEdit.h"
#include "playback/PlayPaths.h"

#include <QStringList>

#include <functional>

// Play paths that write each call into a shared journal ("stop 2 removed", "playEdit v1 all",
// "playCustom clip.mp4"), then hand it to the real paths, so a test can put the calls in order with
// what other services did meanwhile.
class RecordingPlayPaths : public PlayPaths
{
public:
    RecordingPlayPaths(std::function<PlayPaths*()> inner, QStringList& journal)
        : m_inner(std::move(inner))
        , m_journal(journal)
    {
    }

    WallpaperEngine* engine() const override { return m_inner()->engine(); }
    void playLoop(const QUrl& fileURL, const QString& loopId, PlaySource source) override
    {
        m_journal << QStringLiteral("playLoop ") + loopId;
        m_inner()->playLoop(fileURL, loopId, source);
    }
    void playLoop(const QUrl& fileURL, const QString& loopId, quint32 displayID, PlaySource source) override
    {
        m_journal << QStringLiteral("playLoop %1 on %2").arg(loopId).arg(displayID);
        m_inner()->playLoop(fileURL, loopId, displayID, source);
    }
    void playCustomWallpaper(const QUrl& fileURL) override
    {
        m_journal << QStringLiteral("playCustom ") + fileURL.fileName();
        m_inner()->playCustomWallpaper(fileURL);
    }
    void playEdit(const LoopEdit& edit, const QUrl& fileURL, std::optional<quint32> displayID) override
    {
        // Edit "v1" with clip.mp4 on display 2 gives "playEdit v1 clip.mp4 on 2"; without a
        // display the line ends in "on all".
        m_journal << QStringLiteral("playEdit %1 %2 on %3")
                         .arg(edit.id, fileURL.fileName(), displayID ? QString::number(*displayID) : QStringLiteral("all"));
        m_inner()->playEdit(edit, fileURL, displayID);
    }
    void stopLoop(const QString& reason) override
    {
        m_journal << QStringLiteral("stop all ") + reason;
        m_inner()->stopLoop(reason);
    }
    void stopLoop(quint32 displayID, const QString& reason) override
    {
        m_journal << QStringLiteral("stop %1 %2").arg(displayID).arg(reason);
        m_inner()->stopLoop(displayID, reason);
    }
    PlayRequestGenerations& playRequests() override { return m_inner()->playRequests(); }
    std::optional<DisplayAssignments::Assignment> storedAssignment(quint32 displayID) const override
    {
        return m_inner()->storedAssignment(displayID);
    }

private:
    // Asked again on every call and never cached, so the target may be created or replaced after
    // this object; it must return non-null whenever a method runs.
    std::function<PlayPaths*()> m_inner;
    // Held by reference: the list must outlive this object.
    QStringList& m_journal;
};
