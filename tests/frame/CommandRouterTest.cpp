/*
 * Checks how a command id finds its handler along a chain of targets. The router asks the targets
 * in chain order, and the first that knows the id decides; its state rule can still refuse the
 * command. Execute reports whether a handler ran.
 */
#include "frame/CommandRouter.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandRouter, FirstTargetInChainWinsAndUnhandledIsDisabled)
{
    std::vector<std::string> ran;
    CommandTarget view, document, frame;
    document.On(10, [&](int) { ran.push_back("document"); });
    frame.On(10, [&](int) { ran.push_back("frame"); });
    // The optional second function supplies the state of the command; without one, as for id 10,
    // the command counts as enabled.
    frame.On(
        11, [&](int) { ran.push_back("frame"); },
        [](int) {
            return CommandState{true, true};
        });
    frame.On(
        12, [&](int) { ran.push_back("frame"); },
        [](int) {
            return CommandState{false, false};
        });
    CommandRouter router;
    // The view handles nothing and the null entry is skipped, so neither stops the search before
    // the frame.
    router.SetChain({&view, &document, nullptr, &frame});

    EXPECT_TRUE(router.Execute(10));
    EXPECT_TRUE(router.Execute(11));
    EXPECT_FALSE(router.Execute(12)); // disabled by its rule
    EXPECT_FALSE(router.Execute(13)); // nobody handles it
    // The frame also handles 10, but it must not run after the document has. The refused id 12
    // leaves no entry either.
    EXPECT_EQ(ran, (std::vector<std::string>{"document", "frame"}));

    EXPECT_TRUE(router.State(11).checked);
    EXPECT_TRUE(router.State(10).enabled);
    EXPECT_FALSE(router.State(13).enabled);
}

TEST(CommandRouter, RangeHandlerGetsTheId)
{
    int got = 0;
    CommandTarget target;
    target.OnRange(32774, 32778, [&](int id) { got = id; });
    CommandRouter router;
    router.SetChain({&target});
    EXPECT_TRUE(router.Execute(32777));
    EXPECT_EQ(got, 32777);
    // One past the upper bound of the range is refused.
    EXPECT_FALSE(router.Execute(32779));
}

} // namespace
