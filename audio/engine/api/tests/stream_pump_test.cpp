// The frame-queue pump tasks: their rows in the engine task table, the entry's start-up lines
// and loop on the real bus, and the handler's checks.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "aud_ser_comm.h"
#include "audio_entry.h"
#include "auds_ctrltask.h"
#include "stream_test_env.h"

extern "C" {
int AudFmqDownTaskEntry(OsTaskInfo *);
int AudFmqUpTaskEntry(OsTaskInfo *);
int AudFmqSubmixTaskEntry(OsTaskInfo *);
int AudFmqHdmiTaskEntry(OsTaskInfo *);
int AudFmqUpMsgHandler(TagMsgBlock *);
}

namespace {

TEST(StreamPump, TaskTableRows)
{
    EXPECT_EQ(AudEntryGetTaskEntry("AUDFMQDOWN"), &AudFmqDownTaskEntry);
    EXPECT_EQ(AudEntryGetTaskEntry("AUDFMQUP"), &AudFmqUpTaskEntry);
    EXPECT_EQ(AudEntryGetTaskEntry("AUDFMQSUBMIX"), &AudFmqSubmixTaskEntry);
    EXPECT_EQ(AudEntryGetTaskEntry("AUDFMQHDMI"), &AudFmqHdmiTaskEntry);
}

TEST(StreamPump, EntryRunsTheLoopAndTheHandlerChecks)
{
    ASSERT_EQ(OsMsgRegTask("AUDFMQUP", 16u, AudFmqUpMsgHandler), OS_MSG_OK);
    // The pump waits until the service control task has initialised: this test stands for it.
    AudsGetTaskInfo()->isInit[TASKIDX_AUDCTRL].store(1u);
    std::thread task([] { (void)AudFmqUpTaskEntry(nullptr); });
    // The pump's message, sent by an engine task: handled (the callback refuses: none is set).
    AudSerMsg msg = {};
    msg.uwMsgID = AUD_MSG_FMQ_UP;
    EXPECT_EQ(AudsTransferMsg2DstCpu(0u, TASKIDX_AUDAI, TASKIDX_AUDFMQUP, &msg, 0u), 0u);
    EXPECT_EQ(AudFmqUpMsgHandler(nullptr), 1);
    // A header whose sender is no engine task is refused with the check's code.
    TagMsgBlock forged = {};
    memcpy(forged.sendProcName, "OTHER", 5);
    memcpy(forged.sendTaskName, "X", 1);
    forged.msgId = 1542u;
    EXPECT_NE(AudFmqUpMsgHandler(&forged), 0);
    EXPECT_TRUE(audtest::EngineLogHas("Permission deny! check uid[0] failed for msgid[1542] sender[OTHER X]"));
    // The same message as an engine task of this process sends it passes the check.
    TagMsgBlock fromEngine = {};
    ASSERT_EQ(OsMsgGetProcName(fromEngine.sendProcName, sizeof(fromEngine.sendProcName)), OS_MSG_OK);
    memcpy(fromEngine.sendTaskName, "AUDAI", 5);
    fromEngine.msgId = 1542u;
    EXPECT_EQ(AudFmqUpMsgHandler(&fromEngine), 0);
    (void)OsMsgUnregTask(nullptr, 0, "AUDFMQUP");
    task.join();
    EXPECT_TRUE(audtest::EngineLogHas("[AUDFMQUP]FmqUpTaskEntry Start OK!"));
    EXPECT_TRUE(audtest::EngineLogHas("FMQWRITE ENTER MSG HANDEL LOOP."));
    // Both of the pump's start flags are set once it runs.
    EXPECT_EQ(AudsGetTaskInfo()->isInit[TASKIDX_AUDFMQUP].load(), 1u);
    EXPECT_EQ(AudsGetTaskInfo()->isLoop[TASKIDX_AUDFMQUP].load(), 1u);
    AudsGetTaskInfo()->isInit[TASKIDX_AUDCTRL].store(0u);
}

}  // namespace
