/*
 * Filters the key presses of the editor panel and turns Escape into an application-wide
 * notification, which EditorWindowModel answers in escapePressed.
 */
#include "shell/EditorEscapeFilter.h"

#include "platform/core/AppNotifications.h"

#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

EditorEscapeFilter::EditorEscapeFilter(QQuickWindow* panel)
    : m_panel(panel)
{
    if (panel)
        panel->installEventFilter(this);
}

EditorEscapeFilter::~EditorEscapeFilter()
{
    if (m_panel)
        m_panel->removeEventFilter(this);
}

bool EditorEscapeFilter::eventFilter(QObject* watched, QEvent* event)
{
    // When the panel is gone m_panel is null and equals no watched object, so the dereference
    // further down is reached only with a live panel.
    if (watched != m_panel || event->type() != QEvent::KeyPress)
        return false;
    if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
        return false;
    if (textIsBeingEdited(*m_panel))
        return false;
    emit AppNotifications::shared().tavroEditorEscape();
    return true;
}

bool EditorEscapeFilter::textIsBeingEdited(const QQuickWindow& panel)
{
    // TextField and TextArea derive from these two; inherits() keeps Qt's private headers out.
    const QQuickItem* focused = panel.activeFocusItem();
    // With nothing focused the answer is false, and Escape goes to the editor.
    return focused && (focused->inherits("QQuickTextInput") || focused->inherits("QQuickTextEdit"));
}
