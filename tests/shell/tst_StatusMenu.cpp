// The tray menu without a tray host: its entries for each state of the displays and the dock, how
// a click is answered, the menu the entries make (shown by the application or exported to a host),
// the explainer's text and the dock edge's stored form.
#include "dock/DockEdge.h"
#include "platform/core/UserDefaults.h"
#include "shell/AppDelegate.h"
#include "shell/ExportedMenuSampling.h"
#include "shell/StatusMenuBuilder.h"
#include "shell/StatusMenuModel.h"
#include "support/EngineFixture.h"
#include "telemetry/PerformanceMonitor.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QWidgetAction>
#include <QtTest>

using StatusMenuModel::Entry;

namespace {

// One line per entry: "-" for a separator, "[header]", "[performance]", a title with "*" when
// checked, a submenu's children in parentheses.
QStringList outline(const QList<Entry>& entries)
{
    QStringList lines;
    for (const Entry& entry : entries) {
        switch (entry.kind) {
        case Entry::Kind::separator:
            lines << QStringLiteral("-");
            break;
        case Entry::Kind::header:
            lines << QStringLiteral("[header] ") + entry.title;
            break;
        case Entry::Kind::performance:
            lines << QStringLiteral("[performance]");
            break;
        case Entry::Kind::item:
            lines << entry.title + (entry.checked ? QStringLiteral("*") : QString());
            break;
        case Entry::Kind::submenu:
            // The children go through this same function, so a submenu becomes one line, such as
            // "Dock Position (Left*, Right, Top, Bottom)", with the check mark inside the
            // brackets.
            lines << entry.title + QStringLiteral(" (") + outline(entry.children).join(QStringLiteral(", "))
                         + QStringLiteral(")");
            break;
        }
    }
    return lines;
}

// The same notation for a built menu. Header and performance block both come out as "[widget]",
// since a widget action has no text to tell them apart here, and a disabled action gets " [text]"
// because it can be read but not clicked.
QStringList outline(const QMenu& menu)
{
    QStringList lines;
    // Hidden actions are listed as well; a test that depends on visibility has to filter for
    // itself, as exportedFiguresFollowEachSample does.
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator())
            lines << QStringLiteral("-");
        else if (qobject_cast<const QWidgetAction*>(action))
            lines << QStringLiteral("[widget]");
        else if (action->menu())
            lines << action->text() + QStringLiteral(" (") + outline(*action->menu()).join(QStringLiteral(", "))
                         + QStringLiteral(")");
        else
            lines << action->text() + (action->isChecked() ? QStringLiteral("*") : QString())
                         + (action->isEnabled() ? QString() : QStringLiteral(" [text]"));
    }
    return lines;
}

// A fixed instant in UTC. The click tests derive every other time from it, so no result depends on
// the real clock or the local time zone.
const QDateTime start(QDate(2026, 12, 1), QTime(9, 0), QTimeZone::utc());

// A monitor over scripted readings: 1.5 GB of memory and a 40 % graphics load until changed.
struct ScriptedMonitor
{
    // The clock in seconds. It moves only when a test moves it, so the time between two samples is
    // exact however long the test really waits.
    double now = 100;
    // Processor time used so far, a running total. Load is its growth divided by the growth of
    // now: 1.5 more over 1 second reads as 150%.
    double cpuSeconds = 10;
    // Empty means that no graphics load could be read, and its column or line then disappears.
    std::optional<double> gpu = 40;
    // Counts the readings of the process, which lets a test wait for the second sample instead of
    // sleeping.
    int reads = 0;
    // The readers capture this, so the struct must stay where it was created. The monitor is
    // declared after the values it reads, so they are set up before it and outlive it.
    PerformanceMonitor monitor { PerformanceMonitor::Dependencies {
        [this] {
            ++reads;
            // 1536 times 1048576 bytes, which the menu shows as 1.50 GB.
            return std::optional(ProcessStatsSampler::ProcessUsage { cpuSeconds, 1536.0 * 1048576 });
        },
        [this] { return gpu; },
        [this] { return now; },
    } };

    // The handlers hold plain pointers to the monitor, the engine and the core count, so all of
    // them must outlive the menu; the tests declare the menu last for that reason. The engine may
    // be null.
    StatusMenuBuilder::Handlers handlers(WallpaperEngine* engine, const int* cores)
    {
        StatusMenuBuilder::Handlers handlers;
        handlers.triggered = [](const Entry&) {};
        handlers.performanceInfo = [] {};
        handlers.monitor = &monitor;
        handlers.engine = engine;
        // Reads through the pointer on each call, so a test can change the number of cores after
        // the menu has been filled.
        handlers.activeCores = [cores] { return *cores; };
        return handlers;
    }
};

} // namespace

// No menu is ever popped up: the tests trigger actions and emit the menu's signals by hand, then
// read the actions and widgets back. Each slot ending in _data supplies the rows for the slot of
// the same name.
class TestStatusMenu : public QObject
{
    Q_OBJECT

private slots:
    void entries_data()
    {
        QTest::addColumn<bool>("anyPlayer");
        QTest::addColumn<bool>("anyFrozen");
        QTest::addColumn<QString>("edge");
        QTest::addColumn<QStringList>("expected");
        const QString header = QStringLiteral("[header] TAVRO");
        // Only the freeze item and the check mark vary between rows. An empty freeze list leaves
        // no gap: Show Dock then follows the separator directly.
        const auto menu = [&](const QStringList& freeze, const QString& positions) {
            return QStringList{header, "-", "[performance]", "-"} + freeze
                   + QStringList{"Show Dock", "Dock Position (" + positions + ")", "Settings\u2026", "-",
                                 "Check for Updates\u2026", "About TAVRO", "-", "Quit TAVRO"};
        };
        QTest::newRow("nothing plays, nothing frozen: no freeze item")
            << false << false << "left" << menu({}, "Left*, Right, Top, Bottom");
        QTest::newRow("a display plays") << true << false << "right" << menu({"Freeze All"}, "Left, Right*, Top, Bottom");
        QTest::newRow("a battery freeze, nothing plays")
            << false << true << "top" << menu({"Unfreeze All"}, "Left, Right, Top*, Bottom");
        // Frozen wins over playing: with both true the one item offered is Unfreeze All, never
        // both items.
        QTest::newRow("one plays, one frozen") << true << true << "bottom"
                                               << menu({"Unfreeze All"}, "Left, Right, Top, Bottom*");
    }

    void entries()
    {
        QFETCH(bool, anyPlayer);
        QFETCH(bool, anyFrozen);
        QFETCH(QString, edge);
        QFETCH(QStringList, expected);
        // The result is dereferenced unchecked, so the edge in every row has to be a valid raw
        // value in lower case.
        const QList<Entry> entries = StatusMenuModel::entries({anyPlayer, anyFrozen, *DockEdges::fromRawValue(edge)});
        QCOMPARE(outline(entries), expected);

        // Quit alone has a key; each edge item carries its raw value.
        const Entry& quit = entries.last();
        QCOMPARE(quit.action, Entry::Action::quit);
        QCOMPARE(quit.shortcut, QStringLiteral("Ctrl+Q"));
        for (const Entry& entry : entries) {
            if (entry.kind == Entry::Kind::submenu) {
                for (const Entry& choice : entry.children) {
                    QCOMPARE(choice.action, Entry::Action::setDockEdge);
                    // Holds because each title is its raw value with a capital letter: "Top"
                    // carries "top".
                    QCOMPARE(choice.representedObject, choice.title.toLower());
                }
            } else if (entry.action != Entry::Action::quit) {
                QVERIFY(entry.shortcut.isEmpty());
            }
        }
    }

    void clicks_data()
    {
        QTest::addColumn<QString>("click"); // "none", "left", "right"
        QTest::addColumn<bool>("control");
        // When this is -1 there is no guard to begin with, which is why guardKept is false in
        // those rows.
        QTest::addColumn<int>("closedMsAgo"); // -1: the menu has not closed yet
        QTest::addColumn<int>("response");
        QTest::addColumn<bool>("guardKept");
        using R = StatusMenuModel::Response;
        QTest::newRow("no click from the host: a left click") << "none" << false << -1 << int(R::primary) << false;
        QTest::newRow("no click, Control held: still a left click") << "none" << true << -1 << int(R::primary) << false;
        QTest::newRow("left click") << "left" << false << -1 << int(R::primary) << false;
        // The guard concerns only clicks that would open the menu. A left click 100 ms after
        // closing is answered as usual and leaves the guard in place.
        QTest::newRow("left click just after the menu closed") << "left" << false << 100 << int(R::primary) << true;
        QTest::newRow("right click") << "right" << false << -1 << int(R::openMenu) << false;
        QTest::newRow("Control-click") << "left" << true << -1 << int(R::openMenu) << false;
        QTest::newRow("right click 0.1 s after closing: swallowed") << "right" << false << 100 << int(R::swallowed) << false;
        // The limit is exclusive: 599 ms after closing is still swallowed, while 600 ms, in the
        // next row, opens the menu.
        QTest::newRow("Control-click 0.599 s after: swallowed") << "left" << true << 599 << int(R::swallowed) << false;
        // An expired guard is ignored but not erased, so closedAt still has its value afterwards.
        QTest::newRow("right click 0.6 s after: opens") << "right" << false << 600 << int(R::openMenu) << true;
    }

    void clicks()
    {
        QFETCH(QString, click);
        QFETCH(bool, control);
        QFETCH(int, closedMsAgo);
        QFETCH(int, response);
        QFETCH(bool, guardKept);
        // Stays empty for "none", the case of a host that activates the icon without saying which
        // button was used.
        std::optional<StatusMenuModel::Click> host;
        if (click == QLatin1String("left"))
            host = StatusMenuModel::Click::left;
        else if (click == QLatin1String("right"))
            host = StatusMenuModel::Click::right;
        std::optional<QDateTime> closedAt;
        if (closedMsAgo >= 0)
            closedAt = start;
        // The lower bound of 0 turns the -1 marker into start itself instead of a time before it.
        const QDateTime now = start.addMSecs(std::max(closedMsAgo, 0));
        QCOMPARE(int(StatusMenuModel::respond(host, control, closedAt, now)), response);
        // respond may reset closedAt, so this check has to come after the call.
        QCOMPARE(closedAt.has_value(), guardKept);
    }

    // One closing swallows one click at most. The second click comes at 300 ms, still inside the
    // 600 ms window, and opens the menu only because the first one used up the guard.
    void swallowedClickClearsTheGuard()
    {
        std::optional<QDateTime> closedAt = start;
        const auto right = StatusMenuModel::Click::right;
        QCOMPARE(StatusMenuModel::respond(right, false, closedAt, start.addMSecs(200)), StatusMenuModel::Response::swallowed);
        QCOMPARE(StatusMenuModel::respond(right, false, closedAt, start.addMSecs(300)), StatusMenuModel::Response::openMenu);
    }

    void menuShownByTheApplication()
    {
        // Built with its default dependencies but never started, so the block is created without
        // any sample. The engine and activeCores handlers stay unset too, and filling the menu has
        // to cope with that.
        PerformanceMonitor monitor;
        QList<QString> triggered;
        int infoPresses = 0;
        StatusMenuBuilder::Handlers handlers;
        handlers.triggered = [&](const Entry& entry) { triggered << entry.title + QLatin1Char('/') + entry.representedObject; };
        handlers.performanceInfo = [&] { ++infoPresses; };
        handlers.monitor = &monitor;
        QMenu menu;
        StatusMenuBuilder::fill(menu, StatusMenuModel::entries({true, false, DockEdge::top}), handlers,
                                StatusMenuBuilder::Form::widgets);
        QCOMPARE(outline(menu), (QStringList{"[widget]", "-", "[widget]", "-", "Freeze All", "Show Dock",
                                             "Dock Position (Left, Right, Top*, Bottom)", "Settings\u2026", "-",
                                             "Check for Updates\u2026", "About TAVRO", "-", "Quit TAVRO"}));
        QCOMPARE(menu.actions().last()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

        // The header shows the wordmark; the block's information button reaches the explainer.
        auto* header = qobject_cast<QWidgetAction*>(menu.actions().first())->defaultWidget();
        // Read through the property system, so the test needs no knowledge of the header's widget
        // class.
        QCOMPARE(header->property("text").toString(), QStringLiteral("TAVRO"));
        auto* block = qobject_cast<QWidgetAction*>(menu.actions().at(2))->defaultWidget();
        QCOMPARE(block->width(), 330);
        auto* info = block->findChild<QAbstractButton*>(QStringLiteral("performanceInfo"));
        // Stops the test here if the button is missing or renamed; the click below would otherwise
        // go through a null pointer.
        QVERIFY(info);
        info->click();
        QCOMPARE(infoPresses, 1);

        // Index 6 is Dock Position only because this state includes Freeze All at index 4. Index 3
        // within it is Bottom.
        QAction* bottom = menu.actions().at(6)->menu()->actions().at(3);
        bottom->trigger();
        menu.actions().last()->trigger();
        // Title and raw value reach the handler together. Quit carries no raw value, so nothing
        // follows its slash.
        QCOMPARE(triggered, (QList<QString>{"Bottom/bottom", "Quit TAVRO/"}));
    }

    void performanceBlockShowsOnlyMeasuredFigures()
    {
        // Captured by reference below: while it is empty the process counts as unreadable, and
        // setting it later changes what the next reading returns.
        std::optional<ProcessStatsSampler::ProcessUsage> usage;
        PerformanceMonitor::Dependencies measured;
        measured.readProcessUsage = [&] { return usage; };
        measured.readGpuBusyPercent = [] { return std::optional<double>(); };
        measured.nowSeconds = [] { return 0.0; };
        PerformanceMonitor monitor(measured);
        StatusMenuBuilder::Handlers handlers;
        handlers.triggered = [](const Entry&) {};
        handlers.performanceInfo = [] {};
        handlers.monitor = &monitor;
        QMenu menu;
        StatusMenuBuilder::fill(menu, StatusMenuModel::entries({}), handlers, StatusMenuBuilder::Form::widgets);
        // The block is at index 2 in every state, since the freeze item comes after it.
        QWidget* block = qobject_cast<QWidgetAction*>(menu.actions().at(2))->defaultWidget();
        const auto figures = [&] {
            QStringList shown;
            for (const QLabel* label : block->findChildren<QLabel*>(QStringLiteral("performanceLabel"))) {
                // The block is never shown, so isVisible would be false for every label.
                // isVisibleTo tells whether the label would appear if the block did.
                if (label->isVisibleTo(block))
                    shown << label->text();
            }
            return shown;
        };
        QVERIFY(figures().isEmpty()); // nothing measured yet
        // start takes its first reading at once, so a start followed directly by a stop gives one
        // sample without waiting for a timer.
        monitor.start();
        monitor.stop();
        QVERIFY(figures().isEmpty()); // the process could not be read
        usage = ProcessStatsSampler::ProcessUsage{1.0, 200.0 * 1024 * 1024};
        monitor.start();
        monitor.stop();
        // One sample is enough for the CPU label to appear. GPU stays out because its reader still
        // returns nothing.
        QCOMPARE(figures(), (QStringList{"CPU", "MEMORY"}));
    }

    void iconReadsOnLightAndDarkPanels_data()
    {
        QTest::addColumn<QColor>("panel");
        QTest::newRow("light") << QColor(Qt::white);
        QTest::newRow("grey") << QColor(128, 128, 128);
        QTest::newRow("dark") << QColor(Qt::black);
    }

    void iconReadsOnLightAndDarkPanels()
    {
        QFETCH(QColor, panel);
        QImage shown(22, 22, QImage::Format_RGB32);
        shown.fill(panel);
        QPainter painter(&shown);
        AppDelegate::statusItemIcon().paint(&painter, shown.rect());
        // Painting has to be finished before the image is saved and its pixels are read.
        painter.end();
        // Optional: with the variable set, each row also saves an enlarged picture for inspection
        // by eye. It has no effect on the result.
        const QString folder = qEnvironmentVariable("TAVRO_SCREENSHOT_DIR");
        if (!folder.isEmpty())
            shown.scaled(88, 88).save(QDir(folder).filePath(QStringLiteral("tray-icon-on-%1.png").arg(QTest::currentDataTag())));
        // Enough of the symbol stands well apart from the panel to be seen.
        int distinct = 0;
        for (int y = 0; y < shown.height(); ++y) {
            // The grey panel is the strictest case: from 128, only greys below 32 or above 224
            // count. On white anything below 159 counts, on black anything above 96.
            for (int x = 0; x < shown.width(); ++x)
                distinct += std::abs(qGray(shown.pixel(x, y)) - qGray(panel.rgb())) > 96 ? 1 : 0;
        }
        // 30 of the 484 pixels must stand out; on failure the message gives the number found.
        QVERIFY2(distinct >= 30, qPrintable(QString::number(distinct)));
    }

    void menuExportedToATrayHost()
    {
        int infoPresses = 0;
        StatusMenuBuilder::Handlers handlers;
        handlers.triggered = [](const Entry&) {};
        handlers.performanceInfo = [&] { ++infoPresses; };
        QMenu menu;
        // No monitor is set in these handlers, so no figure lines exist at all and the information
        // item directly follows the performance title.
        StatusMenuBuilder::fill(menu, StatusMenuModel::entries({false, true, DockEdge::left}), handlers,
                                StatusMenuBuilder::Form::exported);
        const QStringList lines = outline(menu);
        QCOMPARE(lines.mid(0, 6), (QStringList{"TAVRO [text]", "-", "TAVRO PERFORMANCE [text]",
                                               "About these numbers\u2026", "-", "Unfreeze All"}));
        // Index 3 is the information item only while there are no figure lines before it.
        menu.actions().at(3)->trigger();
        QCOMPARE(infoPresses, 1);
    }

    void performanceBlockLayout()
    {
        ScriptedMonitor scripted;
        int cores = 8;
        EngineFixture fixture;
        WallpaperEngine engine(fixture.dependencies());
        QMenu menu;
        StatusMenuBuilder::fill(menu, StatusMenuModel::entries({}), scripted.handlers(&engine, &cores),
                                StatusMenuBuilder::Form::widgets);
        QWidget* block = qobject_cast<QWidgetAction*>(menu.actions().at(2))->defaultWidget();
        QCOMPARE(block->findChild<QLabel*>(QStringLiteral("performanceTitle"))->text(), QStringLiteral("TAVRO PERFORMANCE"));
        QCOMPARE(block->findChild<QAbstractButton*>(QStringLiteral("performanceInfo"))->toolTip(),
                 QStringLiteral("About these numbers"));
        const auto shown = [&] {
            QStringList columns;
            // Each visible column becomes one string of label, value and sub-line, such as
            // "GPU|40%|system-wide", so one comparison covers texts, order and visibility.
            for (QWidget* column : block->findChildren<QWidget*>(QStringLiteral("performanceColumn"))) {
                if (!column->isVisibleTo(block))
                    continue;
                QStringList texts;
                for (const char* name : { "performanceLabel", "performanceValue", "performanceSubline" })
                    texts << column->findChild<QLabel*>(QLatin1String(name))->text();
                columns << texts.join(QLatin1Char('|'));
            }
            return columns;
        };

        // Two samples a second apart: 150 % of one core, 1.5 GB, a graphics load.
        scripted.monitor.start();
        // Both values change before the event loop runs again, so the second sample sees them
        // together: 1.5 seconds of processor time over 1 second is 150%, and 150 / 8 = 18.75 is
        // shown as 18.8%.
        scripted.now += 1;
        scripted.cpuSeconds += 1.5;
        // The second sample comes from the monitor's own timer, so the event loop has to run. The
        // 10 seconds are only an upper limit; the wait ends as soon as the reading is made.
        QTRY_COMPARE_WITH_TIMEOUT(scripted.reads, 2, 10000);
        scripted.monitor.stop();
        QCOMPARE(shown(), (QStringList { "CPU|150%|18.8% of computer", "GPU|40%|system-wide", "MEMORY|1.50 GB|TAVRO Usage" }));

        // The cores are counted at every redraw, and an engine change redraws.
        cores = 4;
        // The signal is emitted directly and the monitor is stopped, so the new text comes from a
        // redraw of the old sample: 150 / 4 = 37.5.
        emit engine.loopIdsPerDisplayChanged();
        QCOMPARE(shown().first(), QStringLiteral("CPU|150%|37.5% of computer"));

        // Labels, value and sub-line each in their own size; the columns top-aligned, 24 apart.
        const auto label = [&](int column, const char* name) {
            return block->findChildren<QWidget*>(QStringLiteral("performanceColumn")).at(column)->findChild<QLabel*>(QLatin1String(name));
        };
        QCOMPARE(label(0, "performanceLabel")->font().pointSizeF(), 9.0);
        QCOMPARE(label(0, "performanceValue")->font().pointSizeF(), 13.0);
        QCOMPARE(label(0, "performanceValue")->font().weight(), QFont::DemiBold);
        QCOMPARE(label(0, "performanceSubline")->font().pointSizeF(), 9.0);
        // Lets the layout settle with real figures in it; the block must keep its width of 330
        // whatever the texts need.
        block->adjustSize();
        QCOMPARE(block->width(), 330);
    }

    void exportedFiguresFollowEachSample()
    {
        ScriptedMonitor scripted;
        int cores = 8;
        QMenu menu;
        StatusMenuBuilder::fill(menu, StatusMenuModel::entries({}), scripted.handlers(nullptr, &cores),
                                StatusMenuBuilder::Form::exported);
        const auto visibleLines = [&] {
            QStringList lines;
            for (const QAction* action : menu.actions()) {
                if (action->isVisible() && !action->isSeparator())
                    lines << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" [text]"));
            }
            // Skips the header and keeps five lines, enough for the title, three figures and the
            // information item. With fewer figures, later menu items move into this range, so
            // those checks cut it shorter.
            return lines.mid(1, 5);
        };
        // Nothing measured yet: no figures.
        QCOMPARE(visibleLines().mid(0, 2), (QStringList { "TAVRO PERFORMANCE [text]", "About these numbers\u2026" }));

        scripted.monitor.start();
        // Load needs two samples, so the first one shows 0%. Graphics load and memory are readings
        // of the moment and appear right away.
        QCOMPARE(visibleLines(), (QStringList { "TAVRO PERFORMANCE [text]", "CPU  0%  \u00b7  0.0% of computer [text]",
                                                "GPU  40%  \u00b7  system-wide [text]",
                                                "MEMORY  1.50 GB  \u00b7  TAVRO Usage [text]", "About these numbers\u2026" }));
        scripted.now += 1;
        scripted.cpuSeconds += 0.8;
        // The graphics reading disappears between two samples, and its line must go rather than
        // keep the old 40%.
        scripted.gpu.reset();
        QTRY_COMPARE_WITH_TIMEOUT(scripted.reads, 2, 10000);
        scripted.monitor.stop();
        // 0.8 seconds of processor time over 1 second is 80%, and 80 / 8 gives 10.0%.
        QCOMPARE(visibleLines().mid(0, 4), (QStringList { "TAVRO PERFORMANCE [text]", "CPU  80%  \u00b7  10.0% of computer [text]",
                                                          "MEMORY  1.50 GB  \u00b7  TAVRO Usage [text]",
                                                          "About these numbers\u2026" }));

        // The next opening clears the menu and fills it again: the old items go with their feed.
        menu.clear();
        StatusMenuBuilder::fill(menu, StatusMenuModel::entries({}), scripted.handlers(nullptr, &cores),
                                StatusMenuBuilder::Form::exported);
        // A new sample after refilling: a feed left over from the first fill would now be writing
        // to actions that clear has removed.
        scripted.monitor.start();
        scripted.monitor.stop();
        // Index 2 follows the title and the CPU line, as the graphics reading is still empty.
        QCOMPARE(visibleLines().at(2), QStringLiteral("MEMORY  1.50 GB  \u00b7  TAVRO Usage [text]"));
    }

    void exportedMenuSamplesWhileOpen()
    {
        ScriptedMonitor scripted;
        QMenu menu;
        new ExportedMenuSampling(menu, [&]() -> PerformanceMonitor& { return scripted.monitor; }, 300);

        emit menu.aboutToShow();
        QVERIFY(scripted.monitor.isStarted());
        // The first reading is made while the signal is being handled, so the figures are there as
        // the menu opens.
        QCOMPARE(scripted.reads, 1);
        emit menu.aboutToHide();
        QVERIFY(!scripted.monitor.isStarted());

        // A host that never says the menu closed: sampling ends by itself.
        emit menu.aboutToShow();
        QVERIFY(scripted.monitor.isStarted());
        // No aboutToHide is emitted here, so only the sampler's own limit can stop the monitor.
        QTRY_VERIFY_WITH_TIMEOUT(!scripted.monitor.isStarted(), 10000);

        // A late close leaves sampling that the application's own menu started alone.
        scripted.monitor.start();
        // The sampling begun by the exported menu has already ended, so this signal has nothing of
        // its own to stop.
        emit menu.aboutToHide();
        QVERIFY(scripted.monitor.isStarted());
        scripted.monitor.stop();
    }

    void explainer_data()
    {
        QTest::addColumn<int>("cores");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("8") << 8
                           << "This computer has 8 cores, for a total scale of 800%. Divide by 8 to get the share of "
                              "the whole machine.";
        QTest::newRow("12") << 12
                            << "This computer has 12 cores, for a total scale of 1200%. Divide by 12 to get the share "
                               "of the whole machine.";
    }

    void explainer()
    {
        QFETCH(int, cores);
        QFETCH(QString, sentence);
        const QString message = StatusMenuModel::perfExplainerMessage(cores);
        const QStringList paragraphs = message.split(QStringLiteral("\n\n"));
        // Paragraphs are separated by exactly one blank line. A third line break would leave one
        // at the start of the next paragraph and fail the bullet check below.
        QCOMPARE(paragraphs.size(), 5);
        QVERIFY(paragraphs.first().endsWith(sentence));
        for (const QString& paragraph : paragraphs) {
            QVERIFY2(paragraph.startsWith(QStringLiteral("\u2022  ")), qPrintable(paragraph));
            QVERIFY(!paragraph.contains(QLatin1Char('\n')));
        }
        QVERIFY(message.contains(QStringLiteral("the X server and the compositor")));
        // The search is case-sensitive, so "machine" in the expected sentence does not match.
        QVERIFY(!message.contains(QStringLiteral("Mac")));
    }

    void dockEdgeStoredForm_data()
    {
        QTest::addColumn<QVariant>("stored"); // invalid: nothing stored
        QTest::addColumn<QString>("loaded");
        QTest::newRow("nothing stored") << QVariant() << "left";
        QTest::newRow("bottom") << QVariant("bottom") << "bottom";
        QTest::newRow("top") << QVariant("top") << "top";
        // An unknown value falls back to left, the same result as with nothing stored. Matching is
        // exact, so "Top" in the next row is unknown as well.
        QTest::newRow("not an edge") << QVariant("diagonal") << "left";
        QTest::newRow("case matters") << QVariant("Top") << "left";
    }

    void dockEdgeStoredForm()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, loaded);
        QTemporaryDir dir;
        // A file of its own in a temporary folder keeps the user's settings out of the test, and
        // the rows apart from each other.
        UserDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")));
        // For an invalid variant the key is not written at all, so load meets a missing key and
        // not an empty string.
        if (stored.isValid())
            defaults.setValue(QLatin1String(DockEdges::storageKey), stored.toString());
        QCOMPARE(DockEdges::rawValue(DockEdges::load(defaults)), loaded);
        DockEdges::save(DockEdge::right, defaults);
        // The key is spelled out here instead of using storageKey: changing the constant would
        // make edges already stored unreadable, and this line would then fail.
        QCOMPARE(defaults.stringValue(QStringLiteral("tavro.dock.edge.v1")), QStringLiteral("right"));
    }
};

QTEST_MAIN(TestStatusMenu)
#include "tst_StatusMenu.moc"
