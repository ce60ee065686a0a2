// The control task's dispatch driven by real bus messages: each sending task's treatment,
// transparent forwarding with and without data, the answers relayed to synchronous requesters,
// refused senders and QUIT.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "vyra_os_thread.h"

#include "service_env.h"
#include "service_tasks.h"

namespace audsvc {
namespace {

// Runs the service's message handler as a bus task named AUDIOCTRL in front of a scripted engine,
// and checks what becomes of messages sent to it. A test posts a message under a chosen sender
// index, waits with Drain until it has been handled, then reads the engine's call list, the
// received-message record or the trace lines. Synchronous requests go through Ask instead and are
// judged by the reply or its absence. Looking at results before Drain or another wait would race
// with the control task.
class Dispatch : public ::testing::Test {
protected:
    // The engine script, the recorder and an empty record are in place before the task registers,
    // so the first message handled already finds them.
    void SetUp() override
    {
        const ScriptedEngineScript ok = ReadyScript();
        Engine().set(&ok);
        AudioCtrlRecorderCreate();
        AudioRecvMsgRecordReset();
        ctrl_.reset(new vyra::test::BusTask("AUDIOCTRL", 256, AudioCtrlMsgHandler));
        ASSERT_EQ(ctrl_->RegResult(), OS_MSG_OK);
    }
    void TearDown() override
    {
        // The reverse of the set-up: the task goes first, because its handler writes to the
        // recorder while it handles messages.
        ctrl_.reset();
        AudioCtrlRecorderDestroy();
    }
    // Waits until the control task handled everything posted before: a tick is posted last and
    // its count observed.
    void Drain() { DrainCtrl(); }
    std::string Recorded()
    {
        std::vector<char> buf(65536);
        // The returned length bounds the string, so the text need not end in a NUL.
        const uint32_t n = AudioGetRecvMsgInfo(0, buf.data(), static_cast<uint32_t>(buf.size()));
        return std::string(buf.data(), n);
    }
    // Held by pointer so that SetUp and TearDown decide when the task starts and ends relative to
    // the recorder.
    std::unique_ptr<vyra::test::BusTask> ctrl_;
};

TEST_F(Dispatch, EachSenderClass)
{
    struct Case {
        const char *name;
        uint32_t srcTask;
        uint16_t id;
        uint32_t engineCmd;  // 0: the engine is not asked
    };
    // The sender matters as much as the id: 7 from TASKIDX_API reaches the engine as 1501, while
    // the same 7 from TASKIDX_AIANDROID does not reach it.
    const Case cases[] = {
        {"client API, forwarded", TASKIDX_API, 7, 1501},
        {"client API, kept here", TASKIDX_API, 61, 0},
        {"configuration path, no engine", TASKIDX_AIANDROID, 7, 0},
        {"client layer", TASKIDX_AUDLAYER, 170, 0},
        {"self, local row forwarded; inline parameters of a data id are no address", TASKIDX_AUDIOCTRL, 85, 2011},
        {"self, no row: forwarded", TASKIDX_AUDIOCTRL, 9, 1503},
        {"recovery task, no row: forwarded", TASKIDX_AUDIORECOVERY, 10, 1504},
        {"unknown sender, recorded only", TASKIDX_AUDMONIT, 11, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ScriptedEngineScript ok = ReadyScript();
        Engine().set(&ok);
        AudioRecvMsgRecordReset();
        ASSERT_EQ(PostToCtrl(c.srcTask, Msg(c.id, 3, 0x11, 0x22)), 0u);
        Drain();
        const auto calls = EngineCalls();
        if (c.engineCmd == 0u) {
            EXPECT_TRUE(calls.empty());
        } else {
            // Exactly one call, although earlier rows were forwarded too: the call list has to
            // start afresh for each row.
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].cmd, c.engineCmd);
            EXPECT_EQ(calls[0].subCmd, 3u);
            // Row 85 is posted without the trailing 1 that marks attached data, so 0x11 and 0x22
            // must not be taken for an address and a length. The engine then sees no extended data
            // and a zero first argument.
            if (IsApiDataMsg(c.id)) {
                EXPECT_EQ(calls[0].extLen, 0u);
                EXPECT_EQ(calls[0].arg1, 0u);
            } else {
                EXPECT_EQ(calls[0].arg1, 0x11u);
                EXPECT_EQ(calls[0].arg2, 0x22u);
            }
        }
        // Checked for every row, also for those that never reach the engine: recording does not
        // depend on forwarding.
        const std::string rec = Recorded();
        EXPECT_NE(rec.find(AudSerGetAudsMsgStr(c.id)), std::string::npos) << rec;
    }
}

TEST_F(Dispatch, HeartbeatFromTheTimerWhateverTheId)
{
    // The count carries on from earlier ticks, so only the growth by the three posts is
    // meaningful.
    const uint64_t before = AudSvcTickCount();
    for (uint16_t id : {174, 1, 500}) {
        ASSERT_EQ(PostToCtrl(TASKIDX_AUDTIMER, Msg(id)), 0u);
    }
    ASSERT_TRUE(vyra::test::WaitFor([&] { return AudSvcTickCount() >= before + 3u; }));
    EXPECT_EQ(EngineCallsTo(1003), 0u);
}

TEST_F(Dispatch, DataMessagesTravelAsExtendedArguments)
{
    const uint8_t caps[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // 85 from the client is the receive-codec capability the service keeps itself; 86 travels on.
    ASSERT_EQ(PostToCtrl(TASKIDX_API, Msg(86, 0, reinterpret_cast<intptr_t>(caps), sizeof(caps)), 1), 0u);
    Drain();
    const auto calls = EngineCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].cmd, AudSerMsg2IAEMsg(86));
    EXPECT_EQ(calls[0].arg1, 0u);
    EXPECT_EQ(calls[0].arg2, 0u);
    EXPECT_EQ(calls[0].extLen, 16u);
    EXPECT_EQ(memcmp(calls[0].ext, caps, sizeof(caps)), 0);
}

// A requester as the client library is one: a bus task that waits for its answer.
Reply Request(uint16_t id, uint32_t timeoutMs)
{
    return Ask(Msg(id, 0, 5, 6), timeoutMs);
}

TEST_F(Dispatch, SynchronousRequestsAnsweredWithDataValueOrNothing)
{
    ScriptedEngineScript s = ReadyScript();
    // Value and data are both set for the first request, and the data wins: the reply is "abcdef".
    // With replyLen at 0 the same value comes back as a 4-byte reply.
    s.replyValue1 = 0x01020304u;
    s.replyLen = 6;
    memcpy(s.reply, "abcdef", 6);
    Engine().set(&s);
    Reply withData = Request(38, 10000);
    EXPECT_EQ(withData.ret, 0u);
    EXPECT_EQ(std::string(withData.data.begin(), withData.data.end()), "abcdef");

    s.replyLen = 0;
    Engine().set(&s);
    Reply value = Request(39, 10000);
    EXPECT_EQ(value.ret, 0u);
    // Fatal on purpose: the memcpy below reads four bytes and would run past a shorter reply.
    ASSERT_EQ(value.data.size(), 4u);
    uint32_t v = 0;
    memcpy(&v, value.data.data(), 4);
    EXPECT_EQ(v, 0x01020304u);

    // An id the client does not wait on gets no answer: the requester's own time-out ends it.
    Reply none = Request(7, 200);
    EXPECT_NE(none.ret, 0u);
    // An engine failure is reported and not answered either.
    s.controlResult = -1;
    Engine().set(&s);
    const uint32_t faults = AudSvcFaultReports();
    // Id 38 was answered above, so the engine's failure is what leaves it unanswered now. The
    // short time-out is meant to run out.
    Reply failed = Request(38, 200);
    EXPECT_NE(failed.ret, 0u);
    EXPECT_EQ(AudSvcFaultReports(), faults + 1u);
}

TEST_F(Dispatch, RefusedSenderIsDroppedUnrecorded)
{
    char own[OS_MSG_NAME_LEN] = {0};
    ASSERT_EQ(OsMsgGetProcName(own, sizeof(own)), OS_MSG_OK);
    // Built by hand so that the sending process can be named "omconfig" while the task index still
    // says API. Id 7 from that index is forwarded in EachSenderClass, so an empty call list here
    // comes from the refusal.
    TagMsgBlock raw;
    memset(&raw, 0, sizeof(raw));
    AudSerMsg m = Msg(7);
    m.udwTaskID = TASKIDX_API;
    AudSerPlaceMsg(&m, &raw, AUD_MSG_TYPE_POSTED, false);
    ASSERT_TRUE(AudSerCopyName(raw.recvProcName, own));
    ASSERT_TRUE(AudSerCopyName(raw.recvTaskName, "AUDIOCTRL"));
    ASSERT_TRUE(AudSerCopyName(raw.sendProcName, "omconfig"));
    ASSERT_TRUE(AudSerCopyName(raw.sendTaskName, "API"));
    raw.uid = OsGetUId();
    ClearTraceLines();
    // The send itself succeeds; the refusal shows only in the trace, the engine calls and the
    // record.
    ASSERT_EQ(OsMsgAsynSend(&raw), OS_MSG_OK);
    Drain();
    EXPECT_TRUE(EngineCalls().empty());
    EXPECT_TRUE(TraceHas("Permission deny! check uid["));
    EXPECT_EQ(Recorded().find("MSG_INPUT_GAIN"), std::string::npos);
}

TEST_F(Dispatch, QuitEndsTheLoopAndReleasesTheTask)
{
    ASSERT_EQ(PostToCtrl(TASKIDX_AUDIOCTRL, Msg(AUD_SER_QUIT)), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return AudSvcQuitRequested(); }));
    // The loop returned and the name is free again; the process goes on.
    ASSERT_TRUE(vyra::test::WaitFor([] {
        // Registration fails while the loop still holds the name, so it is retried until it
        // succeeds. The name is then given back at once.
        const uint32_t r = OsMsgRegTask("AUDIOCTRL", 16, nullptr);
        if (r == OS_MSG_OK) {
            (void)OsMsgUnregTask(nullptr, 0, "AUDIOCTRL");
            return true;
        }
        return false;
    }));
    ctrl_->Stop();
}

}  // namespace
}  // namespace audsvc

namespace audsvc {
namespace {

// At namespace scope so that the observer lambda can count without capturing, and atomic because
// the control task's thread may call it.
std::atomic<int> g_observed{0};

TEST_F(Dispatch, EngineEventRecordOfAnotherLengthIsNotRead)
{
    AudSvcSetEventObserver([](const AudIaeEventCopy *) { g_observed.fetch_add(1); });
    ClearTraceLines();
    uint8_t shortRecord[20] = {0};
    // Two malformed events: a 20-byte block, which is not the record's length, and below it a
    // message with no block. Each must leave a trace line with its length, and neither may reach
    // the observer.
    ASSERT_EQ(PostToCtrl(TASKIDX_AUDIOCTRL,
                         Msg(AUD_SER_MSG_IAE_EVENT, 0, reinterpret_cast<intptr_t>(shortRecord), sizeof(shortRecord)), 1),
              0u);
    ASSERT_EQ(PostToCtrl(TASKIDX_AUDIOCTRL, Msg(AUD_SER_MSG_IAE_EVENT)), 0u);
    Drain();
    // Removed only after Drain, or a wrongly delivered event could go uncounted.
    AudSvcSetEventObserver(nullptr);
    EXPECT_EQ(g_observed.load(), 0);
    EXPECT_TRUE(TraceHas("engine event without its record, len:20"));
    EXPECT_TRUE(TraceHas("engine event without its record, len:0"));
}

}  // namespace
}  // namespace audsvc
