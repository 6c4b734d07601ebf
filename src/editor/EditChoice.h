#pragma once

#include "editor/ColorLook.h"

#include <QString>

// The speed, look and strength chosen for a version of a loop: what the quick adjust hands to the
// editor window when the user moves on to it. The defaults change nothing.
struct EditChoice
{
    double speed = 1.0;
    QString lookId = ColorLook::original().id;
    double strength = 1.0;
};
