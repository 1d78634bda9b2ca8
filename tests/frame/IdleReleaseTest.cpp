/*
 * Checks the countdown that frees kept picture buffers and the window system's grab memory once
 * nothing has happened for a while. A released picture or a call to touch() starts it, and the
 * event loop of the thread that owns the object ends it.
 */
#include "frame/IdleRelease.h"

#include "imaging/Bitmap32.h"
#include "imaging/PictureBuffers.h"
#include "support/FakeWindowSystem.h"

#include <thread>

#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr int kIdleMs = 30;

TEST(IdleRelease, KeptBuffersAndTheGrabsMemoryGoAfterTheIdleTime)
{
    // The kept buffers are shared by the whole process, so leftovers of earlier tests go first.
    PictureBuffers::trim();
    FakeWindowSystem ws;
    IdleRelease idle(ws, kIdleMs);

    // A picture released on a worker thread starts the countdown on this one.
    Bitmap32 picture;
    ASSERT_TRUE(picture.Create(1920, 1080, Bitmap32::Format24));
    // The join makes sure the release is over before the bytes are counted.
    std::thread([moved = std::move(picture)]() mutable { moved.Release(); }).join();
    EXPECT_GT(PictureBuffers::keptBytes(), 0u);
    EXPECT_EQ(ws.idleReleases(), 0) << "not before the event loop ran";
    EXPECT_TRUE(QTest::qWaitFor([&] { return ws.idleReleases() == 1; }));
    EXPECT_EQ(PictureBuffers::keptBytes(), 0u);

    // A capture that kept nothing still lets go of the grab's memory.
    idle.touch();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ws.idleReleases() == 2; }));
    // Three periods are long enough for a repeating timer to show itself.
    QTest::qWait(3 * kIdleMs);
    EXPECT_EQ(ws.idleReleases(), 2) << "once per countdown";
}

TEST(IdleRelease, NothingIsCalledAfterItIsGone)
{
    FakeWindowSystem ws;
    {
        IdleRelease idle(ws, kIdleMs);
        // The countdown is still pending when the object dies at the end of this block.
        idle.touch();
    }
    Bitmap32 picture;
    ASSERT_TRUE(picture.Create(1920, 1080, Bitmap32::Format24));
    picture.Release();
    QTest::qWait(3 * kIdleMs);
    EXPECT_EQ(ws.idleReleases(), 0);
    PictureBuffers::trim();
}

} // namespace
