#pragma once

#include <QString>

// Asks the system whether some client is capturing the screen (recording or sharing it).
// Main thread.
class ScreenWatcherProbe
{
public:
    virtual ~ScreenWatcherProbe() = default;

    // Opens the system's query; false when this system offers none (then isWatcherPresent() must
    // not be called).
    virtual bool open() = 0;
    // True while some client captures the screen. Only after open() succeeded.
    virtual bool isWatcherPresent() = 0;
    // The running system's version: major, minor and patch in decimal joined by "." ("12.0.0").
    virtual QString systemVersion() const = 0;

    // The probe of this desktop (X11).
    static ScreenWatcherProbe& system();
};
