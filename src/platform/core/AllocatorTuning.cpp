#include "platform/core/AllocatorTuning.h"

#include <malloc.h>

namespace {

// glibc's own starting value; fixing it stops the dynamic raise.
constexpr int mmapThresholdBytes = 128 * 1024;

} // namespace

void AllocatorTuning::returnLargeBlocksToTheSystem()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, mmapThresholdBytes);
#endif
}
