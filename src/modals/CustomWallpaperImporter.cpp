/*
 * Takes a video file from the chooser, or straight from a caller, through a format check and into
 * the user's video library. pick() waits for the chooser to close and then starts importChosen(),
 * a coroutine that suspends first for the inspection and then for the import.
 * unsupportedImportReason() answers with the message of the first check that fails, or with
 * nothing when the file passes, so its result doubles as the text of the alert. The library can be
 * destroyed during either wait, so the coroutine holds it weakly.
 */
#include "modals/CustomWallpaperImporter.h"

#include "catalog/UserVideoLibrary.h"
#include "modals/ModalPresenter.h"
#include "modals/TavroAlert.h"
#include "platform/media/MediaInspector.h"
#include "platform/window/DialogFileChooser.h"
#include "platform/backend/TavroAnalytics.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QPointer>

const QString CustomWallpaperImporter::chooserTitle = QStringLiteral("Choose a Video");
const QString CustomWallpaperImporter::chooserMessage
    = QStringLiteral("MP4 or MOV · H.264 or HEVC · seamless loop, up to 4K. Audio is ignored.");
const QString CustomWallpaperImporter::chooserAcceptLabel = QStringLiteral("Add");
const QString CustomWallpaperImporter::unsupportedTypeReason = QStringLiteral("That file type isn’t supported.");
const QString CustomWallpaperImporter::noPlayableVideoReason = QStringLiteral("That file doesn’t contain playable video.");
const QString CustomWallpaperImporter::unreadableFormatReason = QStringLiteral("Couldn’t read the video format.");
const QString CustomWallpaperImporter::unsupportedCodecReason = QStringLiteral("That video uses a codec TAVRO can’t play.");
const QString CustomWallpaperImporter::alertTitle = QStringLiteral("Can’t add that video");
const QString CustomWallpaperImporter::supportedFormatsText = QStringLiteral(
    "Supported: MP4 or MOV files using H.264 or HEVC. For best results use a seamless loop, up to 4K. "
    "Audio isn’t needed; it’s ignored.");

namespace {

// Set by setFileChooser() and not owned, so it must outlive its use here or be reset to null
// first.
FileChooser* chosenFileChooser = nullptr;

FileChooser& fileChooser()
{
    // Built on the first call and kept until the program ends, so a reference returned earlier
    // stays valid.
    static DialogFileChooser dialog;
    return chosenFileChooser ? *chosenFileChooser : dialog;
}

bool hasVideoExtension(const QUrl& url)
{
    const QString extension = QFileInfo(url.path()).suffix().toLower();
    // The suffix is what follows the last dot, in lower case: "Clip.final.MP4" gives "mp4" and
    // passes, while a name without a dot gives an empty suffix and is refused.
    return extension == QLatin1String("mp4") || extension == QLatin1String("mov") || extension == QLatin1String("m4v");
}

// H.264 and HEVC as MP4 and QuickTime files name them (avc3 and hev1: parameter sets in the stream).
bool isPlayableCodecTag(const QString& tag)
{
    return tag == QLatin1String("avc1") || tag == QLatin1String("avc3") || tag == QLatin1String("hvc1")
        || tag == QLatin1String("hev1");
}

} // namespace

void CustomWallpaperImporter::pick(UserVideoLibrary& library, OnImported onImported)
{
    FileChooser::Request request;
    request.title = chooserTitle;
    request.acceptLabel = chooserAcceptLabel;
    // The chooser has no line for a message: it names the file-type filter instead.
    request.filterName = chooserMessage;
    request.mimeTypes = { QStringLiteral("video/mp4"), QStringLiteral("video/quicktime") };
    request.folder = startFolder();
    const std::optional<QUrl> chosen = fileChooser().chooseFile(request);
    // A cancelled chooser and a URL that is not a local file both end here without an alert.
    if (!chosen || !chosen->isLocalFile())
        return;
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on to its end
    // without an owner.
    importChosen(library, *chosen, std::move(onImported));
}

QString CustomWallpaperImporter::startFolder()
{
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    return !videos.isEmpty() && QFileInfo(videos).isDir() ? videos : QDir::homePath();
}

// The URL and the callback are taken by value because the coroutine outlives the call that started
// it; references to a caller's locals would dangle after the first suspension.
QCoro::Task<> CustomWallpaperImporter::importChosen(UserVideoLibrary& library, QUrl url, OnImported onImported)
{
    // Becomes null if the library is destroyed while the coroutine is suspended, so it is tested
    // again after each wait before it is used.
    QPointer<UserVideoLibrary> target(&library);
    const std::optional<QString> reason = co_await unsupportedImportReason(url);
    if (reason) {
        presentUnsupportedImportAlert(*reason);
        co_return;
    }
    if (!target)
        co_return;
    const std::optional<UserVideo> video = co_await target->importVideo(url);
    if (!video) {
        // The library has logged it; the user learns why where they asked for it.
        if (target)
            presentImportFailedAlert(target->lastImportError());
        co_return;
    }
    TavroAnalytics::log(QStringLiteral("tavro_user_video_imported"), {});
    if (onImported)
        onImported(*video);
}

QCoro::Task<std::optional<QString>> CustomWallpaperImporter::unsupportedImportReason(QUrl url)
{
    // Cheapest check first: a wrong extension is refused without opening the file.
    if (!hasVideoExtension(url))
        co_return unsupportedTypeReason;
    const QString path = url.toLocalFile();
    // Playable means a first frame decodes: a file cut short after its index passes every other check.
    const MediaInspector::MediaInfo info = co_await MediaInspector::inspectAsync(path, MediaInspector::Depth::firstFrame);
    // An empty codec name is how the inspection result shows that there is no video track.
    const bool hasVideoTrack = !info.codecName.isEmpty();
    if (!info.readable || (hasVideoTrack && !info.playable))
        co_return noPlayableVideoReason;
    if (!hasVideoTrack)
        co_return noPlayableVideoReason;
    // The track exists and decodes here, but without a tag its codec cannot be compared with the
    // accepted ones.
    if (info.codecTag.isEmpty())
        co_return unreadableFormatReason;
    if (!isPlayableCodecTag(info.codecTag))
        co_return unsupportedCodecReason;
    co_return std::nullopt;
}

void CustomWallpaperImporter::presentUnsupportedImportAlert(const QString& reason)
{
    TavroAlert alert;
    alert.icon = QStringLiteral("exclamationmark.triangle");
    alert.title = alertTitle;
    // The blank line sets the specific reason apart from the general list of formats, which is the
    // same for each refusal.
    alert.message = reason + QStringLiteral("\n\n") + supportedFormatsText;
    alert.detailed = false;
    alert.primaryLabel = QStringLiteral("OK");
    ModalPresenter::alert(alert);
}

void CustomWallpaperImporter::presentImportFailedAlert(const QString& message)
{
    TavroAlert alert;
    alert.icon = QStringLiteral("exclamationmark.triangle");
    alert.title = alertTitle;
    // Shown as the library worded it, without the list of formats: the file has already passed the
    // format check by now.
    alert.message = message;
    alert.detailed = false;
    alert.primaryLabel = QStringLiteral("OK");
    ModalPresenter::alert(alert);
}

void CustomWallpaperImporter::setFileChooser(FileChooser* chooser)
{
    chosenFileChooser = chooser;
}
