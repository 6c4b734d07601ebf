#pragma once

#include <QObject>
#include <QPointer>

class QQuickWindow;

// The editor panel's Escape key: while a text field edits, the field gets it (and drops its
// focus); otherwise it becomes AppNotifications::tavroEditorEscape and goes no further. Every
// other event passes. Installed on the panel while it lives; removed when this object goes.
// Main thread only.
class EditorEscapeFilter : public QObject
{
    Q_OBJECT
public:
    explicit EditorEscapeFilter(QQuickWindow* panel);
    ~EditorEscapeFilter() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    // Whether the panel's focused item is a text field or text area.
    static bool textIsBeingEdited(const QQuickWindow& panel);

private:
    QPointer<QQuickWindow> m_panel;
};
