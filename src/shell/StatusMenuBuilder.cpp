/*
 * Fills a QMenu from a list of menu model entries, walking submenus recursively. The form decides
 * how the header and the performance block appear: as embedded widgets, or as plain disabled text
 * items. Other entries become the same actions in either form. The items keep their own copies of
 * the callbacks, so the handlers object need not outlive the call, but the monitor and engine it
 * points to are used for as long as the performance block lives.
 */
#include "shell/StatusMenuBuilder.h"

#include "shell/MenuPerformanceView.h"
#include "shell/PerformanceFigures.h"
#include "telemetry/PerformanceReadout.h"
#include "theme/VXJTextStyles.h"

#include <QLabel>
#include <QMenu>
#include <QWidgetAction>

namespace StatusMenuBuilder {

namespace {

using StatusMenuModel::Entry;

constexpr qreal wordmarkSize = 15;

QWidget* wordmarkHeader()
{
    auto* label = new QLabel(QStringLiteral("TAVRO"));
    const TextStyle style = VXJTextStyles::wordmark(wordmarkSize);
    label->setFont(style.font);
    label->setContentsMargins(14, 8, 14, 6);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->adjustSize();
    return label;
}

void addWidget(QMenu& menu, QWidget* widget)
{
    auto* action = new QWidgetAction(&menu);
    // The action takes ownership of the widget and is itself a child of the menu, so both go when
    // the menu drops the action.
    action->setDefaultWidget(widget);
    menu.addAction(action);
}

void addText(QMenu& menu, const QString& text)
{
    menu.addAction(text)->setEnabled(false);
}

// The block as disabled text items: the title, one line per column (hidden until measured, the
// graphics line only where a card reports a load) and the explainer.
void addExportedPerformance(QMenu& menu, const Handlers& handlers)
{
    addText(menu, PerformanceReadout::title());
    // Without a monitor the block is just the title and the explainer.
    if (handlers.monitor) {
        QList<QAction*> lines;
        for (int i = 0; i < 3; ++i) {
            lines.append(menu.addAction(QString()));
            lines.last()->setEnabled(false);
        }
        // Goes with the first line, so a menu cleared for its next opening leaves nothing behind.
        auto* figures = new PerformanceFigures(*handlers.monitor, handlers.engine,
                                               handlers.activeCores ? handlers.activeCores : PerformanceReadout::activeCores,
                                               lines.first());
        const auto show = [figures, lines] {
            const QList<PerformanceReadout::Column>& columns = figures->columns();
            for (int i = 0; i < lines.size(); ++i) {
                lines[i]->setVisible(i < columns.size());
                if (i < columns.size())
                    lines[i]->setText(PerformanceReadout::line(columns[i]));
            }
        };
        QObject::connect(figures, &PerformanceFigures::changed, figures, show);
        // PerformanceFigures already emitted changed() in its constructor, before the connection
        // existed, so the first state has to be applied by hand.
        show();
    }
    QObject::connect(menu.addAction(PerformanceReadout::infoToolTip() + QStringLiteral("\u2026")), &QAction::triggered,
                     &menu, [info = handlers.performanceInfo] { info(); });
}

void addItems(QMenu& menu, const QList<Entry>& entries, const Handlers& handlers, Form form)
{
    for (const Entry& entry : entries) {
        switch (entry.kind) {
        case Entry::Kind::separator:
            menu.addSeparator();
            break;
        case Entry::Kind::header:
            if (form == Form::widgets)
                addWidget(menu, wordmarkHeader());
            else
                addText(menu, entry.title);
            break;
        case Entry::Kind::performance:
            if (form == Form::widgets) {
                addWidget(menu, new MenuPerformanceView({ handlers.monitor, handlers.engine, PerformanceReadout::blockWidth,
                                                          handlers.performanceInfo, handlers.activeCores }));
            } else {
                addExportedPerformance(menu, handlers);
            }
            break;
        case Entry::Kind::submenu: {
            QMenu* submenu = menu.addMenu(entry.title);
            // The submenu is passed as the menu, so its entries land in it and their connections
            // end with it.
            addItems(*submenu, entry.children, handlers, form);
            break;
        }
        case Entry::Kind::item: {
            QAction* action = menu.addAction(entry.title);
            action->setCheckable(entry.checkable);
            action->setChecked(entry.checked);
            if (!entry.shortcut.isEmpty())
                action->setShortcut(QKeySequence(entry.shortcut));
            action->setData(entry.representedObject);
            // The entry is copied into the callback because the list being walked may be gone by
            // the time the user clicks. The handler gets the whole entry and can tell from it
            // which item was chosen.
            QObject::connect(action, &QAction::triggered, &menu,
                             [entry, triggered = handlers.triggered] { triggered(entry); });
            break;
        }
        }
    }
}

} // namespace

void fill(QMenu& menu, const QList<Entry>& entries, const Handlers& handlers, Form form)
{
    // Items are appended after whatever the menu already holds; nothing is cleared here.
    addItems(menu, entries, handlers, form);
}

} // namespace StatusMenuBuilder
