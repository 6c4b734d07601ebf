#include "shell/StatusMenuBuilder.h"

#include "shell/PerformanceBlockWidget.h"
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
    action->setDefaultWidget(widget);
    menu.addAction(action);
}

void addText(QMenu& menu, const QString& text)
{
    menu.addAction(text)->setEnabled(false);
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
                addWidget(menu, new PerformanceBlockWidget(*handlers.monitor, handlers.performanceInfo));
            } else {
                addText(menu, PerformanceReadout::title());
                QObject::connect(menu.addAction(PerformanceReadout::infoToolTip() + QStringLiteral("\u2026")),
                                 &QAction::triggered, &menu, [info = handlers.performanceInfo] { info(); });
            }
            break;
        case Entry::Kind::submenu: {
            QMenu* submenu = menu.addMenu(entry.title);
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
    addItems(menu, entries, handlers, form);
}

} // namespace StatusMenuBuilder
