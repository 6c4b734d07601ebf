#pragma once

#include <QList>
#include <QObject>

#include <functional>
#include <utility>

// The cards' popovers that are open now, in the order they opened, so that Escape closes the
// newest first. Each popover is known by a key of its owner's (the address of its flag). Main
// thread only.
class OpenPopovers : public QObject
{
    Q_OBJECT
public:
    static OpenPopovers& shared();

    // Records that the popover known by `key` opened (with the way to close it) or closed.
    void setOpen(const void* key, bool open, std::function<void()> close = {});
    // Closes the popover that opened last; false when none is open.
    bool closeNewest();
    bool isEmpty() const { return m_open.isEmpty(); }

signals:
    void changed();

private:
    QList<std::pair<const void*, std::function<void()>>> m_open;
};
