// Dispatch of one message block: the form chosen once per block, several messages per block,
// the device message table, the substitutions of 21004 and 21003, and where a block ends early.
#include <gtest/gtest.h>

#include <vector>

#include "ctrl_frame.h"
#include "ctrl_frame_test_wire.h"

using namespace ctrltest;

namespace {

// Each test hands CtrlFrameDispatch one block of wire bytes and compares the calls that the
// recording handlers saw, in order, with a written list. Recorded calls pile up from one run to
// the next, so tests that compare several runs separately clear them in between. The fields of
// session_ are the state shared with the dispatcher: shareDataSubmitted decides which handler a
// 21004 reaches, and the heartbeat fields are changed by a 21003.
class Dispatch : public RecordingTable {
protected:
    void Run(const Bytes &block) { CtrlFrameDispatch(session_.flags, block.data(), uint32_t(block.size())); }
};

TEST_F(Dispatch, CompactBlockOfTwoMessagesRunsTwoHandlers)
{
    // The values are chosen to show reading errors: 0x01020304 would come out as 0x04030201 in the
    // wrong byte order, and 0xfffffffe needs all 32 bits.
    const Bytes block = Cat({CompactMsg(21010, 0, 7, 9), CompactMsg(31002, 0x01020304, 0xfffffffe)});
    ASSERT_EQ(block.size(), 32u);
    Run(block);
    // The sub id of a compact message is not passed on.
    EXPECT_EQ(Calls(), (std::vector<Call>{C(21010, 0, 7), C(31002, 0x01020304, 0xfffffffe)}));
}

TEST_F(Dispatch, DataBlockOfSeveralMessagesGivesEachItsOwnData)
{
    const Bytes json = JsonText("{\"castAuthValue\":3,\"mirrorControlType\":1,\"projectionControlType\":0}");
    // The middle message has no data at all; the third is found only if the dispatcher still steps
    // over exactly that message's header.
    Run(Cat({DataMsg(36104, json, 5), DataMsg(22000, {}), DataMsg(40002, Bytes(20, 1))}));
    EXPECT_EQ(Calls(), (std::vector<Call>{D(36104, json), D(22000, {}), D(40002, Bytes(20, 1))}));
}

// An id outside the table stops the block at that point: calls already made stand, and nothing
// behind it runs. In the second case 21000 is kept and 21005 is lost. An id that is in the table
// but has no handler registered is stepped over instead, as the last test shows.
TEST_F(Dispatch, AnIdTheTableDoesNotHoldEndsTheBlock)
{
    const struct {
        const char *name;
        Bytes block;
        std::vector<Call> calls;
    } cases[] = {
        {"unknown first drops the second", Cat({CompactMsg(12345, 1, 1), CompactMsg(21000, 1, 0)}), {}},
        {"unknown second keeps the first", Cat({CompactMsg(21000, 1, 0), CompactMsg(12345, 1, 1), CompactMsg(21005, 0, 0)}),
         {C(21000, 1, 0)}},
        {"flow control is named only", Cat({CompactMsg(21011, 1, 1), CompactMsg(21000, 1, 0)}), {}},
        {"debug command is named only", Cat({DataMsg(31004, {1}), DataMsg(31000, Bytes(324, 0))}), {}},
        {"time sync answer is named only", Cat({DataMsg(41005, {}), DataMsg(40001, Bytes(20, 0))}), {}},
        {"21016 is quiet but has no handler", Cat({CompactMsg(21016, 0, 0), CompactMsg(21006, 0, 0)}), {}},
        {"a client id coming back", Cat({CompactMsg(20003, 0, 0), CompactMsg(21003, 0, 0)}), {}},
        {"unknown data message with a length past the block",
         Cat({DataMsg(21000 + 2, {}), DataMsg(1, {})}), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Calls().clear();
        Run(c.block);
        EXPECT_EQ(Calls(), c.calls);
    }
}

TEST_F(Dispatch, EveryTableEntryReachesItsHandler)
{
    for (size_t i = 0; i < kCtrlDeviceHandlerCount; ++i) {
        const uint16_t id = CtrlFrameTableIds()[i];
        SCOPED_TRACE(id);
        Calls().clear();
        // With a nonzero value here, 21004 would be handled as 21008 and the loop would not find
        // the id it expects.
        session_.shareDataSubmitted = 0;
        // The index travels as a value, so each entry's compact call can be told from that of its
        // neighbours.
        Run(CompactMsg(id, uint32_t(i), 2));
        Run(DataMsg(id, JsonText("{}")));
        EXPECT_EQ(Calls(), (std::vector<Call>{C(id, uint32_t(i), 2), D(id, JsonText("{}"))}));
    }
    // The recorder itself is a usable handler; it is the id that gets the registration refused
    // with 1.
    EXPECT_EQ(CtrlFrameRegisterHandler(21011, AllRecorders()[0]), 1u);
    EXPECT_EQ(CtrlFrameRegisterHandler(20000, AllRecorders()[0]), 1u);
    EXPECT_FALSE(CtrlFrameHasEntry(41005));
    EXPECT_TRUE(CtrlFrameHasEntry(62000));
}

TEST_F(Dispatch, TheFormIsDecidedOnceForTheWholeBlock)
{
    // The second message's marker says "cccc", but the block is a data block: it is read as data.
    Bytes second = DataMsg(21013, {9, 9});
    // Only the four marker bytes change, while id, length and data stay as built. A dispatcher
    // that looked at the marker again would take this message for a compact one and not deliver
    // {9, 9}.
    std::copy_n("cccc", 4, second.begin());
    Run(Cat({DataMsg(21004, {1, 2, 3}), second}));
    EXPECT_EQ(Calls(), (std::vector<Call>{D(21004, {1, 2, 3}), D(21013, {9, 9})}));
    // And the other way round: a compact block whose second marker says "dddd".
    Calls().clear();
    Bytes compact = CompactMsg(21014, 1, 2);
    std::copy_n("dddd", 4, compact.begin());
    Run(Cat({CompactMsg(21015, 0, 0), compact}));
    EXPECT_EQ(Calls(), (std::vector<Call>{C(21015, 0, 0), C(21014, 1, 2)}));
}

TEST_F(Dispatch, AMessageRunningPastItsBlockIsNotHandled)
{
    Bytes block = Cat({DataMsg(31005, JsonText("{}")), DataMsg(31010, JsonText("{\"status\":1}"))});
    // With the last byte cut off, the second message's length reaches one byte past the block, so
    // it is dropped while the complete first one is still handled.
    Run(Bytes(block.begin(), block.end() - 1));
    EXPECT_EQ(Calls(), std::vector<Call>{D(31005, JsonText("{}"))});
    Calls().clear();
    Bytes compact = Cat({CompactMsg(21000, 1, 0), CompactMsg(21005, 0, 0)});
    // Two compact messages take 32 bytes, so 31 are left: the first uses 16 and the remaining 15
    // are too few for the second.
    Run(Bytes(compact.begin(), compact.end() - 1));
    EXPECT_EQ(Calls(), std::vector<Call>{C(21000, 1, 0)});
}

// The substitution goes one way and changes only the id: while submitted is 1, a 21004 arrives as
// 21008 with its data or values untouched, and a real 21008 stays 21008 in either state.
TEST_F(Dispatch, SubmitDataIsHandledAsReCreateWhileTheShareDataIsSubmitted)
{
    const Bytes result(8, 0x21);
    const struct {
        uint32_t submitted;
        Bytes block;
        std::vector<Call> calls;
    } cases[] = {
        {0, DataMsg(21004, result), {D(21004, result)}},
        {1, DataMsg(21004, result), {D(21008, result)}},
        {1, DataMsg(21008, result), {D(21008, result)}},
        {1, CompactMsg(21004, 3, 4), {C(21008, 3, 4)}},
        {0, DataMsg(21008, result), {D(21008, result)}},
    };
    for (const auto &c : cases) {
        Calls().clear();
        session_.shareDataSubmitted = c.submitted;
        Run(c.block);
        EXPECT_EQ(Calls(), c.calls) << "submitted " << c.submitted;
        // Dispatch reads the value without using it up, so another 21004 in the same state would
        // be redirected again.
        EXPECT_EQ(session_.shareDataSubmitted.load(), c.submitted);
    }
}

TEST_F(Dispatch, HeartbeatAnswerResetsTheMissCountBeforeItsHandlerRuns)
{
    session_.heartMissCount = 4;
    session_.heartAcked = 0;
    Run(CompactMsg(21003, 0, 0));
    ASSERT_EQ(Calls().size(), 1u);
    // The recorder noted these fields at the moment of its call, so 0 and 1 here prove that the
    // reset came before the handler and not after it.
    EXPECT_EQ(Calls()[0].heartMissCount, 0u);
    EXPECT_EQ(Calls()[0].heartAcked, 1u);
    // Without its own handler the answer still counts.
    Unregister(21003);
    // Set away from the values the first run left, which would otherwise pass the checks below
    // without any reset.
    session_.heartMissCount = 3;
    session_.heartAcked = 0;
    Run(CompactMsg(21003, 0, 0));
    EXPECT_EQ(session_.heartMissCount.load(), 0u);
    EXPECT_EQ(session_.heartAcked.load(), 1u);
    // Other messages leave both alone.
    session_.heartMissCount = 2;
    Run(CompactMsg(21000, 1, 0));
    EXPECT_EQ(session_.heartMissCount.load(), 2u);
}

// Skipping needs only the message's length, so bodies of any kind are stepped over alike: without
// a NUL, one byte over 8192, or empty. The 31005 that follows is recorded only if the skip ended
// exactly at its start.
TEST_F(Dispatch, AMessageWithoutItsHandlerYetIsSkippedByItsLength)
{
    const struct {
        const char *name;
        uint16_t unhandled;
        Bytes data;
    } cases[] = {
        {"JSON text", 51001, JsonText("{\"rootType\":\"x\"}")},
        {"JSON body without its NUL", 62000, Bytes{'{', '}'}},
        {"JSON body over 8192 bytes", 42001, Bytes(8193, 0)},
        {"binary record", 31000, Bytes(324, 0xee)},
        {"empty", 22000, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Calls().clear();
        Unregister(c.unhandled);
        Run(Cat({DataMsg(c.unhandled, c.data), DataMsg(31005, JsonText("{}"))}));
        EXPECT_EQ(Calls(), std::vector<Call>{D(31005, JsonText("{}"))});
        // The handler is put back so that each case runs with only its own id unhandled.
        Restore(c.unhandled);
    }
    Calls().clear();
    Unregister(21000);
    Run(Cat({CompactMsg(21000, 1, 0), CompactMsg(21005, 0, 0)}));
    EXPECT_EQ(Calls(), std::vector<Call>{C(21005, 0, 0)});
}

}  // namespace
