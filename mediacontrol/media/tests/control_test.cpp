// Controls: the state reports to the owning media object, the stream slots and printing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media_log_capture.h"
#include "media_test_objects.h"

namespace {

using media_test::TestGroup;
using media_test::TestMedia;
using media_test::TestStream;

// Shared by the sink and the test bodies. SetUp empties it, so a test can compare the whole vector
// instead of searching in it.
std::vector<std::string> g_trace;

// Keeps the function name and text and drops level, file and line, so the expected strings don't
// change when the logging code moves within its source.
void TraceSink(MediaLogger::Level, const char *function, const char *, int, const char *text)
{
    g_trace.push_back(std::string(function) + ": " + text);
}

class MediaControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        media_test::CaptureLog();
        g_trace.clear();
    }
    void TearDown() override
    {
        // The sink and the switch belong to the logger as a whole, not to this fixture. Left in
        // place, they would keep filling g_trace from whatever test runs next.
        MediaLogger::TraceInit(nullptr);
        MediaLogger::TraceSwitch(false);
    }
};

TEST_F(MediaControlTest, EnteringOrLeavingRunningIsReportedOnce)
{
    TestMedia media(0x1600000, "cam");
    MediaControl *control = media.OpenControlById(0);
    ASSERT_NE(control, nullptr);
    ASSERT_EQ(control->ControlStatus(), IMediaControl::CONTROL_CREATED);
    struct Step {
        IMediaControl::ControlState state;
        // A running total, not the number added by this step.
        size_t reports; // reports after this step
    };
    // A report is due when exactly one of the old and new states is RUNNING. RUNNING to RUNNING
    // stays at 1, RUNNING to STOPPED makes 2, STOPPED to CREATED crosses no border and stays at 2,
    // and the last step, IDLE to STOPPED, stays at 4.
    const Step steps[] = {
        {IMediaControl::CONTROL_RUNNING, 1}, {IMediaControl::CONTROL_RUNNING, 1}, {IMediaControl::CONTROL_STOPPED, 2},
        {IMediaControl::CONTROL_CREATED, 2}, {IMediaControl::CONTROL_RUNNING, 3}, {IMediaControl::CONTROL_IDLE, 4},
        {IMediaControl::CONTROL_STOPPED, 4},
    };
    for (const Step &s : steps) {
        control->SetStatus(s.state);
        EXPECT_EQ(control->ControlStatus(), s.state);
        EXPECT_EQ(media.statusUpdates.size(), s.reports) << "to " << s.state;
    }
    // What the media object receives is the id of the reporting control.
    EXPECT_EQ(media.statusUpdates.front(), control->GetControlId());
    media.ClearController();
}

TEST_F(MediaControlTest, StateChangesAndIdsAreTracedWhenTracingIsOn)
{
    MediaLogger::TraceInit(&TraceSink);
    MediaLogger::TraceSwitch(true);
    TestMedia media(0x1610000, "mic");
    MediaControl *control = media.OpenControlById(0x1610200);
    control->Start();
    // The order shows how a control comes up: it enters state 1 before it has an id, so that line
    // prints 0xffffffff. The id follows, 0x1610200 with its low byte raised to 1, and Start then
    // moves the control from 1 to 3.
    EXPECT_EQ(g_trace, (std::vector<std::string>{"SetStatus: 0xffffffff change from 0 to 1", "SetControlId: set 0x1610201",
                                                 "SetStatus: 0x1610201 change from 1 to 3"}));
    media.ClearController();
}

TEST_F(MediaControlTest, SlotsAcceptStreamsUpToTheirCountAndRefuseTwiceConnected)
{
    TestGroup group(0x4600000, 4);
    TestStream a(group, group.GenerateId()), b(group, group.GenerateId()), c(group, group.GenerateId());
    // The third argument is the number of stream slots, here two for three streams.
    TestMedia media(0x1620000, "enc", 2);
    MediaControl *control = media.OpenControlById(0);
    EXPECT_EQ(control->ConnectToStream(a), 0);
    EXPECT_EQ(control->ConnectToStream(b), 0);
    // Drops whatever the two successful connections logged, because the refusal lines are compared
    // as a complete list.
    media_test::Log().Clear();
    EXPECT_EQ(control->ConnectToStream(c), -1);
    // A full control writes one level 1 line for each stream it holds, in slot order. The spelling
    // inside the text is part of what is compared and has to match the logger's output.
    const std::string full = "|ConnectToStream|MediaControl|no space left, connencted streamId:";
    EXPECT_EQ(media_test::Log().Lines(), (std::vector<std::string>{"1" + full + std::to_string(a.StreamId()),
                                                                   "1" + full + std::to_string(b.StreamId())}));
    // Both slots are still taken here, yet a stream that is already connected gets its own
    // message, so the two refusals can be told apart in the log.
    EXPECT_EQ(control->ConnectToStream(a), -1);
    EXPECT_TRUE(media_test::Log().HasLine("1|ConnectToStream|MediaControl|linkHead no found"));
    // A refused connection must leave no trace on the stream's side either.
    EXPECT_EQ(c.GetController().size(), 0u);

    control->DisconnectFromStream(a);
    EXPECT_TRUE(a.GetController().empty());
    EXPECT_EQ(control->ConnectToStream(c), 0);
    // Disconnecting a empties the first slot and c takes it over, so c is listed ahead of b
    // although it joined later. The list follows slots, not the order of connecting.
    EXPECT_EQ(control->GetOrignalStream(), (std::vector<MediaStream *>{&c, &b}));
    EXPECT_EQ(control->GetOrignalStreamStr(),
              "stream:" + std::to_string(c.StreamId()) + " " + std::to_string(b.StreamId()) + " ");
    control->DisconnectFromStream(a); // not connected: nothing
    EXPECT_EQ(control->GetOrignalStream().size(), 2u);

    control->CloseSelf(); // busy: stays open
    EXPECT_EQ(media.GetController().size(), 1u);
    control->DisconnectFromStream(b);
    control->DisconnectFromStream(c);
    control->CloseSelf();
    // With both slots free the same call closes the control and takes it off the media object's
    // list, so control is not used after this point.
    EXPECT_TRUE(media.GetController().empty());
}

TEST_F(MediaControlTest, ControlWithoutSlotsRefusesSilently)
{
    TestGroup group(0x4610000, 1);
    TestStream a(group, group.GenerateId());
    TestMedia media(0x1630000, "none", 0);
    MediaControl *control = media.OpenControlById(0);
    // The refusal for full slots names the connected streams, and here there are none to name: the
    // result is -1 with an empty log.
    EXPECT_EQ(control->ConnectToStream(a), -1);
    EXPECT_TRUE(media_test::Log().Lines().empty());
    EXPECT_FALSE(control->IsBusy());
    media.ClearController();
}

TEST_F(MediaControlTest, PrintListsTypeIdAndStreams)
{
    TestMedia media(0x1010000, "camera");
    MediaControl *control = media.OpenControlById(0x1010100);
    EXPECT_EQ(control->GetControlId(), 0x1010101u);
    // The id is printed in decimal: 0x1010101 is 16843009. Each stream id is followed by a space,
    // so the line without streams ends right after the colon.
    EXPECT_EQ(control->Print(), "type:camera\nid:16843009\nstream:\n");
    TestGroup group(0x4620000, 2);
    TestStream s(group, group.GenerateId());
    control->ConnectToStream(s);
    EXPECT_EQ(control->Print(), "type:camera\nid:16843009\nstream:" + std::to_string(s.StreamId()) + " \n");
    control->DisconnectFromStream(s);
    media.ClearController();
}

TEST_F(MediaControlTest, BaseHooksAnswerNoQueueAndReachTheOwner)
{
    TestMedia media(0x1640000, "q");
    MediaControl *control = media.OpenControlById(0);
    // A marker value: the three overloads that take id by reference must fail without writing to
    // it.
    unsigned id = 7;
    std::vector<std::pair<unsigned, unsigned>> pairs;
    EXPECT_EQ(control->CreateQueue(id), -1);
    EXPECT_EQ(control->CreateQueue(1, id), -1);
    EXPECT_EQ(control->CreateQueue(1, 2, id), -1);
    EXPECT_EQ(control->CreateQueue(pairs), -1);
    EXPECT_EQ(id, 7u);
    EXPECT_TRUE(control->GetQueue().empty());
    EXPECT_EQ(control->GetParam(), nullptr);
    EXPECT_EQ(control->Interfaces(), nullptr);
    EXPECT_EQ(control->ControlledMedia(), &media);
    EXPECT_EQ(control->MediaType(), 0x1640000);
    EXPECT_EQ(control->MediaName(), "q");
    // Compares addresses, since the control has to hand out the media object's own lock and not a
    // second one.
    EXPECT_EQ(&control->GetLock(), &media.GetLock());
    media.ClearController();
}

} // namespace
