#pragma once

#include <QObject>

// The application's own notifications with no single sender: any area posts or observes them here.
// Main thread only.
class AppNotifications : public QObject
{
    Q_OBJECT

public:
    static AppNotifications& shared()
    {
        static AppNotifications* notifications = new AppNotifications; // lives as long as the process
        return *notifications;
    }

signals:
    // Posted each time the taskbar switch ("hideDockIcon") has been applied to the windows.
    void tavroActivationPolicyChanged();
    // Escape pressed in the loop editor.
    void tavroEditorEscape();
    // A saved version finished rendering ("tavro.editRenderCompleted"); an empty editId stands for
    // a notice that named no version.
    void editRenderCompleted(const QString& editId);
    // Settings could not be written (once until a save succeeds again); they stay in effect and
    // are saved again later. `cause` is the system's ("No space left on device").
    void settingsNotSaved(const QString& cause);

private:
    AppNotifications() = default;
};
