// Plays one clip as a wallpaper would, once per display: a full-size window per display, each with
// its own player and software video item. The CPU and memory are measured from outside
// (player_cpu.py), so this program only plays and quits.
//
// With --shared the windows after the first show the first player's decode, as the engine does for
// displays that show one file.
//
//   bench_wallpaper_player [--players N] [--shared] [--paused] [--seconds S] [--size WxH] <clip>
#include "platform/media/MpvLoopPlayer.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <memory>
#include <vector>

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument("clip", "the video file");
    parser.addOption({"players", "players (one window each)", "N", "1"});
    parser.addOption({"paused", "leave the players paused"});
    parser.addOption({"shared", "one decode for every window"});
    parser.addOption({"seconds", "how long to run", "S", "20"});
    parser.addOption({"size", "window size", "WxH", "1920x1080"});
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);

    const QString clip = parser.positionalArguments().first();
    const QStringList size = parser.value("size").split('x');
    const QSize windowSize(size.value(0).toInt(), size.value(1).toInt());
    const int count = parser.value("players").toInt();

    std::vector<std::shared_ptr<LoopPlayer>> players;
    std::vector<std::unique_ptr<QQuickWindow>> windows;
    for (int i = 0; i < count; ++i) {
        std::shared_ptr<LoopPlayer> player;
        if (parser.isSet("shared") && !players.empty())
            player = players.front()->shareDecode();
        if (!player)
            player = MpvLoopPlayer::create(clip, VideoRenderer::Software);
        QObject::connect(player.get(), &LoopPlayer::failed, &app, [](const QString& message) {
            qCritical("%s", qPrintable(message));
            QCoreApplication::exit(1);
        });
        auto window = std::make_unique<QQuickWindow>();
        window->setFlags(Qt::FramelessWindowHint);
        window->setGeometry(QRect(QPoint(i * windowSize.width(), 0), windowSize));
        QQuickItem* item = player->createVideoItem();
        item->setParent(window->contentItem());
        item->setParentItem(window->contentItem());
        item->setSize(windowSize);
        window->show();
        if (!parser.isSet("paused"))
            player->play();
        players.push_back(std::move(player));
        windows.push_back(std::move(window));
    }
    QTimer::singleShot(int(parser.value("seconds").toDouble() * 1000), &app, &QCoreApplication::quit);
    const int status = app.exec();
    windows.clear();
    players.clear();
    return status;
}
