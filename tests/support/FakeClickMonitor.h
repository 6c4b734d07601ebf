#pragma once

#include "platform/window/OutsideClickMonitor.h"

// An outside-click monitor the test clicks through; counts how many exist at once.
class FakeClickMonitor : public OutsideClickMonitor
{
    Q_OBJECT
public:
    FakeClickMonitor()
    {
        ++alive();
        latest() = this;
    }
    ~FakeClickMonitor() override
    {
        --alive();
        if (latest() == this)
            latest() = nullptr;
    }

    void click() { emit outsideClick(); }

    static int& alive()
    {
        static int count = 0;
        return count;
    }
    static FakeClickMonitor*& latest()
    {
        static FakeClickMonitor* monitor = nullptr;
        return monitor;
    }
};
