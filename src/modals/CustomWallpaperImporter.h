#pragma once

#include "catalog/UserVideo.h"

#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <optional>

class FileChooser;
class UserVideoLibrary;

// Adds a video file of the user's own as a wallpaper: asks for one file, checks that the wallpaper
// engine can play it (extension, a readable container whose first video frame decodes, a video
// track, an H.264 or HEVC codec), explains a refusal in an alert card, and otherwise imports it into
// the user video library, logs the import and hands the new video to the caller. Holds no state;
// main thread only.
class CustomWallpaperImporter
{
public:
    CustomWallpaperImporter() = delete;

    using OnImported = std::function<void(const UserVideo& video)>;

    static const QString chooserTitle;
    static const QString chooserMessage;
    static const QString chooserAcceptLabel;
    static const QString unsupportedTypeReason;
    static const QString noPlayableVideoReason;
    static const QString unreadableFormatReason;
    static const QString unsupportedCodecReason;
    static const QString alertTitle;
    static const QString supportedFormatsText;

    // Shows the file chooser and returns once it has closed; the check and the import finish
    // later. `onImported` runs at most once, only after a successful import: a cancelled chooser,
    // a refused file and a failed copy (explained in an alert card) never call it.
    static void pick(UserVideoLibrary& library, OnImported onImported);
    // Where the chooser opens: the user's videos folder (XDG) when it is a folder, else home.
    static QString startFolder();
    // The same with the chosen file, for callers that have one already.
    static QCoro::Task<> importChosen(UserVideoLibrary& library, QUrl url, OnImported onImported);

    // Nothing when the file is acceptable, else the message that explains the refusal. Reads the
    // file where it lies, on a worker thread.
    static QCoro::Task<std::optional<QString>> unsupportedImportReason(QUrl url);
    // Queues the alert card that explains a refusal.
    static void presentUnsupportedImportAlert(const QString& reason);
    // Queues the alert card that says why a copy into the library failed.
    static void presentImportFailedAlert(const QString& message);

    // The chooser pick() asks; a DialogFileChooser unless set. Not owned; null restores the dialog.
    static void setFileChooser(FileChooser* chooser);
};
