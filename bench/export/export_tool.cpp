// The renderers as a command, so bench/export/export.py can time them against the ffmpeg command line.
//   export_tool grade <source> <destination> <look id> <strength> <speed>
//   export_tool retime <source> <destination> <speed>
//   export_tool cube <look id> <strength> <path>      (the table the grader applies, for lut3d)
#include "editor/ColorGrader.h"
#include "editor/LookLUT.h"
#include "editor/LoopRetimer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTextStream>

#include <cstdio>

namespace {

int fail(const QString& message)
{
    std::fprintf(stderr, "%s\n", qPrintable(message));
    return 1;
}

int runToEnd(QCoro::Task<void> task)
{
    QEventLoop loop;
    QString error;
    bool done = false;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (const Error& e) {
            error = e.message().isEmpty() ? QStringLiteral("failed") : e.message();
        }
        done = true;
        loop.quit();
    };
    run();
    if (!done)
        loop.exec();
    return error.isEmpty() ? 0 : fail(error);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString command = args.value(0);
    if (command == QLatin1String("grade") && args.size() == 6) {
        const auto look = ColorLook::look(args[3]);
        if (!look)
            return fail(QStringLiteral("unknown look ") + args[3]);
        return runToEnd(ColorGrader::grade(args[1], *look, args[4].toDouble(), args[5].toDouble(), args[2]));
    }
    if (command == QLatin1String("retime") && args.size() == 4)
        return runToEnd(LoopRetimer::retime(args[1], args[3].toDouble(), args[2]));
    if (command == QLatin1String("cube") && args.size() == 4) {
        const auto look = ColorLook::look(args[1]);
        QString error;
        if (!look || !LookLUT::filter(*look, args[2].toDouble()).writeCube(args[3], &error))
            return fail(QStringLiteral("cannot write the table: ") + error);
        return 0;
    }
    return fail(QStringLiteral("usage: export_tool grade <source> <destination> <look> <strength> <speed> | "
                               "retime <source> <destination> <speed> | cube <look> <strength> <path>"));
}
