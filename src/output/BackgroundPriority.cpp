#include "output/BackgroundPriority.h"

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Half way to the lowest: still well ahead of other programs' batch work.
constexpr int kBackgroundNice = 10;

} // namespace

void LowerToBackgroundPriority()
{
    // Linux keeps a nice value per thread; a thread id names just this one. Failing to
    // lower it only costs the interface some speed.
    const id_t self = id_t(gettid());
    if (getpriority(PRIO_PROCESS, self) < kBackgroundNice)
        (void)setpriority(PRIO_PROCESS, self, kBackgroundNice);
}
