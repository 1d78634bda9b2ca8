#include "output/BackgroundPriority.h"

#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

int NiceOfThisThread()
{
    return getpriority(PRIO_PROCESS, id_t(gettid()));
}

// Only the encoder's own thread and the workers it starts go down; the interface thread
// that started the encoder keeps its place.
TEST(BackgroundPriority, LowersTheCallingThreadAndWhatItStartsOnly)
{
    const int before = NiceOfThisThread();
    int lowered = before;
    int worker = before;
    std::thread([&] {
        LowerToBackgroundPriority();
        LowerToBackgroundPriority(); // twice: never lower still, never back up
        lowered = NiceOfThisThread();
        std::thread([&] { worker = NiceOfThisThread(); }).join();
    }).join();
    EXPECT_EQ(NiceOfThisThread(), before);
    EXPECT_EQ(lowered, std::max(before, 10));
    EXPECT_EQ(worker, lowered);
}

} // namespace
