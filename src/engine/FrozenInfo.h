#pragma once

#include "engine/FreezeSource.h"

#include <chrono>

// One frozen display's freeze: who froze it and when it was marked frozen.
struct FrozenInfo
{
    FreezeSource source = FreezeSource::manual;
    std::chrono::system_clock::time_point frozenAt;
};
