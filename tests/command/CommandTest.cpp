/*
 * Tests how command ids find their handlers. Targets register ids with a text, a handler and an
 * optional state rule; the router asks the targets of its chain in order, and the first one that
 * handles the id runs it and supplies its text and state.
 */
#include "command/Command.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(CommandRouter, FirstTargetInChainWinsAndUnhandledIsDisabled)
{
    std::vector<std::string> ran;
    // view registers nothing, so the router has to pass over it to reach document.
    CommandTarget view, document, frame;
    document.On({10, "Document's"}, [&](int) { ran.push_back("document"); });
    frame.On({10, "Frame's"}, [&](int) { ran.push_back("frame"); });
    frame.On(
        {11}, [&](int) { ran.push_back("frame"); },
        [](int) {
            return CommandState{true, true};
        });
    frame.On(
        {12}, [&](int) { ran.push_back("frame"); },
        [](int) {
            return CommandState{false, false};
        });
    frame.On({14, "Declared"}, {}); // no handler yet
    CommandRouter router;
    // The order is the priority: document comes before frame for command 10. The null entry must
    // be skipped and must not end the search.
    router.SetChain({&view, &document, nullptr, &frame});

    EXPECT_TRUE(router.Execute(10));
    EXPECT_TRUE(router.Execute(11));
    EXPECT_FALSE(router.Execute(12)); // disabled by its rule
    EXPECT_FALSE(router.Execute(13)); // nobody handles it
    EXPECT_FALSE(router.Execute(14)); // declared without a handler
    // One entry for 10 and one for 11; the refused ids 12 to 14 must not have run anything.
    EXPECT_EQ(ran, (std::vector<std::string>{"document", "frame"}));

    EXPECT_TRUE(router.State(11).checked);
    EXPECT_TRUE(router.State(10).enabled);
    EXPECT_FALSE(router.State(13).enabled);
    EXPECT_FALSE(router.State(14).enabled);
    // What menus show comes from the owner that handles the command.
    ASSERT_NE(router.Spec(10), nullptr);
    EXPECT_STREQ(router.Spec(10)->text, "Document's");
    EXPECT_EQ(router.Spec(13), nullptr);
}

TEST(CommandRouter, OneHandlerForSeveralCommandsGetsTheId)
{
    int got = 0;
    CommandTarget target;
    // The fourth field makes the command checkable.
    target.OnEach({{32774, "&Full Screen", "Ctrl+1"}, {32777, "&Object", "Ctrl+4", true}},
                  [&](int id) { got = id; });
    CommandRouter router;
    router.SetChain({&target});
    EXPECT_TRUE(router.Execute(32777));
    EXPECT_EQ(got, 32777);
    // Lies between the two registered ids and must stay unhandled: the list names single commands
    // and no range.
    EXPECT_FALSE(router.Execute(32775));
    EXPECT_EQ(target.Ids(), (std::vector<int>{32774, 32777}));
    EXPECT_STREQ(target.Spec(32777)->keys, "Ctrl+4");
    EXPECT_TRUE(target.Spec(32777)->checkable);
}

} // namespace
