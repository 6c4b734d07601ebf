#include "engine/DisplayAssignments.h"
#include "engine/WallpaperEngine.h"
#include "platform/core/AllocatorTuning.h"
#include "platform/core/UserDefaults.h"
#include "platform/diagnostics/FatalSignalCapture.h"
#include "platform/display/DisplaySleepMonitor.h"
#include "platform/display/X11ScreenSource.h"
#include "platform/media/MpvLoopPlayer.h"
#include "platform/media/VideoRendererChoice.h"
#include "platform/system/SystemEvents.h"
#include "platform/window/OcclusionMonitor.h"
#include "telemetry/CrashBreadcrumb.h"

#include <QApplication>
#include <QFileInfo>
#include <QQuickWindow>
#include <QTextStream>
#include <clocale>

namespace {

// Until the application shell exists, the one video file named on the command line plays on
// every display, also on displays connected later.
void playEverywhere(WallpaperEngine& engine, const QUrl& file)
{
    for (quint32 displayID : engine.connectedDisplayIDs()) {
        if (!engine.hasContent(displayID))
            engine.playTransient(file, std::nullopt, displayID, false);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    // Before anything else, so that a crash anywhere later is recorded with the breadcrumb.
    FatalSignalCapture::install(CrashBreadcrumb::fileURL());
    AllocatorTuning::returnLargeBlocksToTheSystem();
    QApplication::setApplicationName(QStringLiteral("Tavro"));
    QApplication::setOrganizationDomain(QStringLiteral("vxj.com"));
    QApplication app(argc, argv);
    // With a real GPU video is drawn through OpenGL; with software OpenGL only, frames drawn as
    // images by the software scene graph cost least.
    QQuickWindow::setGraphicsApi(VideoRendererChoice::current() == VideoRenderer::OpenGL
                                     ? QSGRendererInterface::OpenGL
                                     : QSGRendererInterface::Software);
    QApplication::setQuitOnLastWindowClosed(false);
    std::setlocale(LC_NUMERIC, "C"); // libmpv parses numbers in the C locale

    QTextStream err(stderr);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 2) {
        err << "usage: tavro <video file>\n";
        return 2;
    }
    const QFileInfo video(arguments.at(1));
    if (!video.isFile()) {
        err << "tavro: no video file at " << video.filePath() << "\n";
        return 1;
    }
    const QUrl file = QUrl::fromLocalFile(video.absoluteFilePath());

    X11ScreenSource& screens = X11ScreenSource::shared();
    SystemEvents systemEvents;
    DisplaySleepMonitor displaySleep;
    OcclusionMonitor occlusion;

    WallpaperEngine::Dependencies dependencies;
    dependencies.screens = &screens;
    dependencies.makePlayer = [](const QUrl& url) { return MpvLoopPlayer::create(url.toLocalFile()); };
    dependencies.defaults = &UserDefaults::standard();
    dependencies.assignments = &DisplayAssignments::shared();
    dependencies.systemEvents = &systemEvents;
    dependencies.displaySleep = &displaySleep;
    dependencies.occlusion = &occlusion;
    WallpaperEngine engine(dependencies);

    playEverywhere(engine, file);
    QObject::connect(&engine, &WallpaperEngine::connectedDisplaysChanged, &engine, [&] { playEverywhere(engine, file); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &engine, [&] { engine.stop(); });

    return QApplication::exec();
}
