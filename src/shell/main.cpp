#include "platform/core/AllocatorTuning.h"
#include "platform/core/JoinAtQuit.h"
#include "platform/core/QuitOnSignals.h"
#include "platform/core/SingleInstanceLock.h"
#include "platform/diagnostics/FatalSignalCapture.h"
#include "platform/media/FfmpegLog.h"
#include "platform/media/VideoRendererChoice.h"
#include "platform/system/ActivationService.h"
#include "shell/AppDelegate.h"
#include "telemetry/CrashBreadcrumb.h"

#include <QApplication>
#include <QQuickWindow>
#include <QTextStream>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    // Before anything else, so that a crash anywhere later is recorded with the breadcrumb.
    FatalSignalCapture::install(CrashBreadcrumb::fileURL());
    AllocatorTuning::returnLargeBlocksToTheSystem();
    FfmpegLog::install();
    QApplication::setApplicationName(QStringLiteral("Tavro"));
    QApplication::setOrganizationDomain(QStringLiteral("vxj.com"));
    // A second copy asks the running one to come forward and leaves before it touches the display.
    SingleInstanceLock instance(QStringLiteral("tavro"));
    if (!instance.tryLock()) {
        const QCoreApplication busClient(argc, argv);
        QTextStream(stderr) << "Tavro is already running.\n";
        if (!ActivationService::activateRunning())
            QTextStream(stderr) << "It did not answer on the session bus.\n";
        return 0;
    }
    QApplication app(argc, argv);

    // With a real GPU video is drawn through OpenGL; with software OpenGL only, frames drawn as
    // images by the software scene graph cost least.
    QQuickWindow::setGraphicsApi(VideoRendererChoice::current() == VideoRenderer::OpenGL
                                     ? QSGRendererInterface::OpenGL
                                     : QSGRendererInterface::Software);
    QApplication::setQuitOnLastWindowClosed(AppDelegate::applicationShouldTerminateAfterLastWindowClosed());
    std::setlocale(LC_NUMERIC, "C"); // libmpv parses numbers in the C locale
    QuitOnSignals::install();

    AppDelegate delegate(AppDelegate::production());
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
    delegate.applicationDidFinishLaunching();
    // Later launches bring the dock, or the sign-in card, forward.
    ActivationService activation([&delegate] { delegate.openWindowAction(); });
    activation.registerOnSessionBus();
    const int status = QApplication::exec();

    // Every worker thread ends while what it may touch still exists, within the orderly quit's
    // time (less what the steps before may have taken). One that does not end in time would run
    // on into the objects the process's exit destroys: the process ends without them.
    constexpr auto joinBound = std::chrono::seconds(QuitOnSignals::orderlyQuitSeconds - 2);
    if (!JoinAtQuit::stopAndJoinAll(joinBound).isEmpty()) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
