// Stores one video file as what every connected display shows, and as the choice new displays
// take, before the application starts: what scripts/run and the benchmarks use to give `tavro` a
// wallpaper without a catalog or an account.
//
//     tavro_seed_assignments [--if-absent] <video file>
//
// With --if-absent nothing is changed when assignments are already stored. A file the application
// could not add as a wallpaper of the user's own is refused with the same message, exit status 1.
#include "engine/DisplayAssignments.h"
#include "modals/CustomWallpaperImporter.h"
#include "platform/core/UserDefaults.h"
#include "platform/display/X11ScreenSource.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>
#include <QUrl>

int main(int argc, char* argv[])
{
    QGuiApplication::setApplicationName(QStringLiteral("Tavro"));
    QGuiApplication::setOrganizationDomain(QStringLiteral("vxj.com"));
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);

    QStringList arguments = QGuiApplication::arguments().mid(1);
    const bool onlyIfAbsent = arguments.removeAll(QStringLiteral("--if-absent")) > 0;
    if (arguments.size() != 1) {
        err << "usage: tavro_seed_assignments [--if-absent] <video file>\n";
        return 2;
    }
    if (onlyIfAbsent && UserDefaults::standard().contains(QString::fromLatin1(DisplayAssignments::storageKey))) {
        err << "display assignments already stored; left unchanged\n";
        return 0;
    }
    const QFileInfo video(arguments.first());
    if (!video.isFile()) {
        err << "no video file at " << video.filePath() << "\n";
        return 1;
    }
    QCoro::Task<std::optional<QString>> check =
        CustomWallpaperImporter::unsupportedImportReason(QUrl::fromLocalFile(video.absoluteFilePath()));
    if (const std::optional<QString> reason = QCoro::waitFor(check)) {
        err << video.filePath() << ": " << *reason << " " << CustomWallpaperImporter::supportedFormatsText << "\n";
        return 1;
    }

    QList<quint32> displays;
    for (const ScreenDescriptor& screen : X11ScreenSource::shared().screens())
        displays.append(screen.displayId);
    DisplayAssignments::shared().setForAll(DisplayAssignments::Assignment::custom(video.absoluteFilePath()), displays);
    UserDefaults::standard().sync();
    err << "stored " << video.absoluteFilePath() << " for " << displays.size() << " display(s)\n";
    return 0;
}
