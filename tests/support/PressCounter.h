#pragma once

#include <QEvent>
#include <QObject>

// Counts the mouse presses that reach the window it is installed on as an event filter; lets them
// pass on.
class PressCounter : public QObject
{
public:
    int presses = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        return false;
    }
};
