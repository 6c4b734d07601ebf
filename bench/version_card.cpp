// The saved-version card while its version renders: the card open on a version whose graded
// render of the clip runs, counting its percentage up live, against the same card open on a ready
// version, over a frozen wallpaper (stills, no wallpaper players). The spans alternate, one pair
// per render. bench/version_card.py runs it on a private X server, pinned to reserved cores, and
// adds the X server's and compositor's CPU to the GUI and scene-graph threads'.
//
//     bench_version_card <clip> [--runs N] [--seconds S]
//
// Prints "MARK <name>" lines at the edges of the measured spans and "RESULT <name> <value>" lines.
#include "FrozenWallpaper.h"
#include "cards/EditPreviewCardModel.h"
#include "support/CatalogStub.h"
#include "support/EditLibraryFixture.h"
#include "support/StubCloudFunctions.h"
#include "theme/Theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <clocale>

using Bench::print;
using Bench::waitMs;
using Bench::waitUntil;

namespace {

const QString loopId = QStringLiteral("bench-loop");

const char panel[] = R"(
import QtQuick
import Tavro.Theme
import Tavro.Cards

Rectangle {
    width: 1040
    height: 760
    color: VXJColor.bg

    EditPreviewCard {
        objectName: "card"
        anchors.centerIn: parent
    }
}
)";

void measure(const QString& span, int seconds)
{
    print(QStringLiteral("MARK %1-start").arg(span));
    waitMs(seconds * 1000);
    print(QStringLiteral("MARK %1-end").arg(span));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: bench_version_card <clip> [--runs N] [--seconds S]\n");
        return 2;
    }
    const QString clip = args.at(0);
    const auto option = [&](const char* name, int fallback) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        return at >= 0 ? args.value(at + 1).toInt() : fallback;
    };
    const int runs = option("--runs", 5);
    const int seconds = option("--seconds", 8);

    FrozenWallpaper wallpaper;
    if (!wallpaper.start(clip))
        return 1;

    // A library with one ready version and the clip as its source loop, rendering for real.
    StubCloudFunctions functions;
    LibraryFixture f;
    f.renderers.mode = RecordingRenderers::Mode::real;
    f.addCachedLoop(loopId, clip);
    f.make();
    TestFiles::write(QDir(f.editsDir()), QStringLiteral("READY.mp4"), "stored version");
    functions.server.enqueue(200, QJsonDocument(QJsonObject{{"edits", QJsonArray{StubCloudFunctions::version("READY", "Ready")}}})
                                      .toJson(QJsonDocument::Compact));
    f.library->start(QStringLiteral("user-1"));
    if (!waitUntil([&] { return f.library->state().value("READY").state == EditState::ready; }, 60000)) {
        std::fprintf(stderr, "the ready version did not load\n");
        return 1;
    }
    const LoopEdit ready = f.library->edits().first();

    CatalogStub catalog;
    catalog.load({{.id = loopId, .title = QStringLiteral("Bench")}});
    QQuickView view;
    Theme::installInto(*view.engine());
    QQmlComponent component(view.engine());
    component.setData(panel, QUrl());
    if (!component.isReady()) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    view.setContent(QUrl(), &component, component.create());
    QQuickItem* card = view.rootObject()->findChild<QQuickItem*>(QStringLiteral("card"));
    card->setProperty("editLibrary", QVariant::fromValue(f.library.get()));
    card->setProperty("catalog", QVariant::fromValue(catalog.catalog.get()));
    card->setProperty("stills", QVariant::fromValue(f.stills.get()));
    card->setProperty("edit", QVariant::fromValue(ready));
    view.setPosition(1920 + 440, 160);
    view.show();
    waitMs(2000);

    for (int run = 1; run <= runs; ++run) {
        functions.server.enqueue(200, R"({"ok":true})");
        QElapsedTimer renderClock;
        renderClock.start();
        std::optional<LoopEdit> rendering;
        f.library->createEdit(loopId, 1.0, QStringLiteral("solaris"), 1.0, QStringLiteral("Run %1").arg(run));
        if (!waitUntil([&] {
                for (const LoopEdit& edit : f.library->edits())
                    if (edit.name == QStringLiteral("Run %1").arg(run))
                        rendering = edit;
                return rendering && f.library->state().value(rendering->id).state == EditState::rendering;
            }, 60000)) {
            std::fprintf(stderr, "the render did not start\n");
            return 1;
        }
        card->setProperty("edit", QVariant::fromValue(*rendering));
        waitMs(500);
        measure(QStringLiteral("rendering-%1").arg(run), seconds);
        const bool stillRendering = f.library->state().value(rendering->id).state == EditState::rendering;
        print(QStringLiteral("RESULT rendering-%1-whole %2").arg(run).arg(stillRendering ? 1 : 0));

        card->setProperty("edit", QVariant::fromValue(ready));
        if (!waitUntil([&] { return f.library->state().value(rendering->id).state == EditState::ready; }, 600000)) {
            std::fprintf(stderr, "the render did not finish\n");
            return 1;
        }
        print(QStringLiteral("RESULT render-%1-seconds %2").arg(run).arg(renderClock.elapsed() / 1000.0));
        waitMs(500);
        measure(QStringLiteral("ready-%1").arg(run), seconds);
    }
    return 0;
}
