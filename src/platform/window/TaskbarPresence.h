#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWindow>


// Whether the application's ordinary windows show in the taskbar and the pager. Applies to the
// windows open now and to every one shown later. Floating panels and desktop-level windows keep
// themselves out of the taskbar whatever this says. Main thread only.
class TaskbarPresence : public QObject
{
    Q_OBJECT

public:
    static TaskbarPresence& shared();

    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);

    // A window of the application's own kind: a normal top-level window or dialog.
    static bool isOrdinary(const QWindow& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TaskbarPresence();
    void apply(QWindow& window, bool mapped) const;

    bool m_hidden = false;
    // Windows shown but not yet exposed.
    QList<QPointer<QWindow>> m_awaitingMap;
    bool m_following = false;
};
