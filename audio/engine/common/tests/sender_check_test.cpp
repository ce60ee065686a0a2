// The engine's sender check: which headers it accepts, the refusal line, the client's rule beside
// it, a message from a thread that is no bus task, and a synchronous answer from a refused sender.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "aud_engine_msg.h"
#include "aud_task_parse.h"
#include "engine_bus.h"
#include "engine_log_capture.h"
#include "vyra_os_thread.h"
#include "vyra_test_bus_task.h"

namespace audtest {
namespace {

TagMsgBlock Header(const char *proc, const char *task, uint32_t flagsTask, uint32_t uid = 77u)
{
    TagMsgBlock h = {};
    AudSerMsg m = {flagsTask, 1234, 0, 1, 2, 0u};
    AudSerPlaceMsg(&m, &h, AUD_MSG_TYPE_POSTED, false);
    EXPECT_TRUE(AudSerCopyName(h.sendProcName, proc));
    EXPECT_TRUE(AudSerCopyName(h.sendTaskName, task));
    h.uid = uid;
    return h;
}

TEST(SenderCheck, EngineRuleTable)
{
    ASSERT_EQ(AudSerGetSenderCheckMode(), AUD_SER_CHECK_ENGINE);
    struct Case {
        const char *proc;
        const char *task;
        uint32_t flagsTask;
        uint32_t expect;
    };
    const Case cases[] = {
        {AUD_SER_PROC_NAME, "AUDAO", TASKIDX_AUDAO, 0},
        {AUD_SER_PROC_NAME, "client_task", 0, 0},
        {AUD_SER_PROC_NAME, "AUDWAKEUP", 0, 0},
        {AUD_SER_PROC_NAME, "API", TASKIDX_API, 0},
        {AUD_SER_PROC_NAME, "", TASKIDX_API, 0},              // the engine API on a thread of the service
        {AUD_SER_PROC_NAME, "", TASKIDX_AUDCTRL, 1},          // the same without the API id
        {AUD_SER_PROC_NAME, "", 0, 1},
        {AUD_SER_PROC_NAME, "ROGUE", TASKIDX_AUDAO, 1},       // a task outside the audio task names
        {AUD_SER_PROC_NAME, "UNKNOW", 0, 1},
        {AUD_SER_PROC_NAME, "audao", TASKIDX_AUDAO, 1},       // names are exact
        {"OTHERPROC", "AUDAO", TASKIDX_AUDAO, 1},             // another process
        {"AUDIO_MAIN2", "AUDAO", TASKIDX_AUDAO, 1},
        {"", "AUDAO", TASKIDX_AUDAO, 1},
        {"OTHERPROC", "", TASKIDX_API, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.proc) + "/" + c.task + "/" + std::to_string(c.flagsTask));
        TagMsgBlock h = Header(c.proc, c.task, c.flagsTask);
        EXPECT_EQ(AudSerSecurityCheckForMsgSender(&h), c.expect);
        AudSerMsg out = {};
        ClearLog();
        EXPECT_EQ(AudSerParseOsMsgBlockSafety(&h, &out), c.expect);
        if (c.expect != 0u) {
            // Refused: the line names uid, id and sender; the message is not read.
            const std::string line = std::string("Permission deny! check uid[77] failed for msgid[1234] sender[") +
                                     c.proc + " " + c.task + "]";
            EXPECT_TRUE(LogHas("Auds", line)) << line;
            EXPECT_EQ(out.uwMsgID, 0);
        } else {
            EXPECT_EQ(out.uwMsgID, 1234);
        }
    }
    EXPECT_EQ(AudSerSecurityCheckForMsgSender(nullptr), AUD_SER_ERR_NULL);
}

// The one checked parse every task handler opens with: a refused sender is written once, to the
// log the handler names, with the handler's name; an accepted one is read and nothing is written.
TEST(SenderCheck, TheTaskParseWritesARefusalToTheLogItsHandlerNames)
{
    struct Case {
        uint32_t log;
        const char *module;
    };
    const Case cases[] = {
        {AUD_TASK_LOG_MANAGER, "Audm"},
        {AUD_TASK_LOG_SERVICE, "Auds"},
        {AUD_TASK_LOG_DEBUG, "IAE_DEBUG_LOG"},
    };
    const char *const modules[] = {"Audm", "Auds", "IAE_DEBUG_LOG"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.module);
        TagMsgBlock h = Header("OTHERPROC", "AUDAO", TASKIDX_AUDAO);
        AudSerMsg out = {};
        ClearLog();
        EXPECT_NE(AudParseTaskMsg(&h, &out, "PlantedHandler", c.log), 0u);
        EXPECT_EQ(out.uwMsgID, 0);
        const std::string line = "[PlantedHandler]Permission deny! check uid[77] failed for msgid[1234] sender[OTHERPROC AUDAO]";
        for (const char *m : modules) {
            EXPECT_EQ(LogHas(m, line), std::string(m) == c.module) << m;
        }

        TagMsgBlock ok = Header(AUD_SER_PROC_NAME, "AUDAO", TASKIDX_AUDAO);
        ClearLog();
        EXPECT_EQ(AudParseTaskMsg(&ok, &out, "PlantedHandler", c.log), 0u);
        EXPECT_EQ(out.uwMsgID, 1234);
        for (const char *m : modules) {
            EXPECT_FALSE(LogHas(m, "[PlantedHandler]")) << m;
        }
    }
}

TEST(SenderCheck, ASynchronousRequestFromAThreadThatIsNoBusTask)
{
    // The bus writes the sender of a synchronous request itself and names a thread that owns no
    // task "T" and its thread id (the answer keeps those names): with the API id that is the
    // engine API on such a thread.
    struct Case {
        const char *task;
        uint32_t msgType;
        uint32_t flagsTask;
        uint32_t expect;
    };
    const Case cases[] = {
        {"T4242", OS_MSG_TYPE_SYN, TASKIDX_API, 0},
        {"T1", OS_MSG_TYPE_SYN, TASKIDX_API, 0},
        {"T4242", OS_MSG_TYPE_RESP, TASKIDX_API, 0},      // its answer keeps the request's sender
        {"T4242", OS_MSG_TYPE_SYN, TASKIDX_AUDCTRL, 1},   // not on behalf of the API
        {"T4242", OS_MSG_TYPE_SYN, 0, 1},
        {"T4242", OS_MSG_TYPE_ASYN, TASKIDX_API, 1},      // a posted message names its task itself
        {"T", OS_MSG_TYPE_SYN, TASKIDX_API, 1},
        {"T42x", OS_MSG_TYPE_SYN, TASKIDX_API, 1},
        {"X4242", OS_MSG_TYPE_SYN, TASKIDX_API, 1},
        {"t4242", OS_MSG_TYPE_SYN, TASKIDX_API, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.task) + "/" + std::to_string(c.msgType) + "/" + std::to_string(c.flagsTask));
        TagMsgBlock h = Header(AUD_SER_PROC_NAME, c.task, c.flagsTask);
        h.msgType = c.msgType;
        EXPECT_EQ(AudSerSecurityCheckForMsgSender(&h), c.expect);
    }
    TagMsgBlock other = Header("OTHERPROC", "T4242", TASKIDX_API);
    other.msgType = OS_MSG_TYPE_SYN;
    EXPECT_EQ(AudSerSecurityCheckForMsgSender(&other), AUD_SER_ENGINE_REFUSED);
}

TEST(SenderCheck, TheEngineApiOnAThreadThatIsNoBusTaskOnTheBus)
{
    RecordingTask maec("AUDMAEC", 0);
    ASSERT_EQ(maec.RegResult(), OS_MSG_OK);
    maec.Start();
    maec.AnswerWith("caps");
    uint32_t ret = 1;
    std::string text;
    std::thread plain([&] {
        AudSerMsg m = {TASKIDX_API, 1821, 0, 0, 0, 0u};
        TagMsgBlock *reply = nullptr;
        ret = AudSerTransferSynMsg(AUD_SER_PROC_NAME, TASKIDX_AUDMAEC, &m, &reply, 0);
        if (reply != nullptr) {
            text.assign(static_cast<const char *>(reply->data), reply->dataLen);
            (void)OsMsgSynRespFree(reply);
        }
    });
    plain.join();
    ASSERT_TRUE(maec.WaitCount(1));
    const std::vector<Received> got = maec.Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].parse, 0u);
    EXPECT_EQ(got[0].msg.uwMsgID, 1821);
    EXPECT_EQ(ret, 0u);
    EXPECT_EQ(text, "caps");
}

TEST(SenderCheck, TheUncheckedParse)
{
    TagMsgBlock h = Header("OTHERPROC", "AUDAO", 0);
    AudSerMsg out = {};
    EXPECT_EQ(AudSerParseOsMsgBlock(&h, &out), 0u);
    EXPECT_EQ(out.udwTaskID, static_cast<uint32_t>(TASKIDX_AUDAO));
    EXPECT_EQ(out.uwMsgID, 1234);
    AudSerMsg dirty = {9, 9, 9, 9, 9, 0u};
    AudSerParseOsMsg(&h, &dirty);
    EXPECT_EQ(dirty.uwMsgID, 1234);
    EXPECT_EQ(dirty.sdwParam1, 1);
    EXPECT_EQ(AudSerParseOsMsgBlock(nullptr, &out), AUD_SER_ERR_NULL);
    ClearLog();
    AudSerParseOsMsg(nullptr, &dirty);
    EXPECT_EQ(dirty.uwMsgID, 0);
    EXPECT_TRUE(LogHas("Auds", "AudioParseOsMsg failed, 978944"));
}

TEST(SenderCheck, ClientRuleIsKeptBesideIt)
{
    // The client library's copy keeps the user-id rule: names do not matter there.
    AudSerSetSenderCheckMode(AUD_SER_CHECK_UID);
    TagMsgBlock own = Header("OTHERPROC", "ROGUE", 0, OsGetUId());
    TagMsgBlock other = Header(AUD_SER_PROC_NAME, "AUDAO", TASKIDX_AUDAO, OsGetUId() + 1u);
    EXPECT_EQ(AudSerSecurityCheckForMsgSender(&own), 0u);
    EXPECT_EQ(AudSerSecurityCheckForMsgSender(&other), AUD_SER_ERR_SENDER);
    AudSerSetSenderCheckMode(AUD_SER_CHECK_ENGINE);
    EXPECT_EQ(AudSerSecurityCheckForMsgSender(&own), AUD_SER_ENGINE_REFUSED);
    EXPECT_EQ(AudSerSecurityCheckForMsgSender(&other), 0u);
}

TEST(SenderCheck, OnTheBus)
{
    RecordingTask maec("AUDMAEC", 0);
    ASSERT_EQ(maec.RegResult(), OS_MSG_OK);
    maec.Start();
    // From an audio task name, with the source in the flags or only in the name.
    TagMsgBlock h = {};
    AudSerMsg m = {0, 2004, 9, 1, 2, 0u};
    AudSerPlaceMsg(&m, &h, AUD_MSG_TYPE_POSTED, false);
    ASSERT_TRUE(AudSerCopyName(h.recvProcName, AUD_SER_PROC_NAME));
    ASSERT_TRUE(AudSerCopyName(h.recvTaskName, "AUDMAEC"));
    ASSERT_TRUE(AudSerCopyName(h.sendTaskName, "AUDAM"));
    ASSERT_EQ(OsMsgAsynSend(&h), OS_MSG_OK);
    // From a thread that is no bus task: the bus names the sender after the thread, which is no
    // audio task, so it is refused even with the API id.
    TagMsgBlock plain = {};
    AudSerMsg api = {TASKIDX_API, 2005, 0, 3, 4, 0u};
    AudSerPlaceMsg(&api, &plain, AUD_MSG_TYPE_POSTED, false);
    ASSERT_TRUE(AudSerCopyName(plain.recvProcName, AUD_SER_PROC_NAME));
    ASSERT_TRUE(AudSerCopyName(plain.recvTaskName, "AUDMAEC"));
    ASSERT_EQ(OsMsgAsynSend(&plain), OS_MSG_OK);
    ASSERT_TRUE(maec.WaitCount(2));
    const std::vector<Received> got = maec.Take();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].parse, 0u);
    EXPECT_EQ(got[0].msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AUDAM));
    EXPECT_EQ(got[0].msg.uwMsgID, 2004);
    EXPECT_EQ(got[1].parse, AUD_SER_ENGINE_REFUSED);
}

// A synchronous request from an audio task; the answering task may rewrite the sender of its
// answer.
struct SyncResult {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    uint32_t ret = 0;
    bool gotReply = false;
    std::string reply;
};
SyncResult g_sync;

int Requester(TagMsgBlock *)
{
    AudSerMsg m = {TASKIDX_AUDVQE, 1821, 0, 0, 0, 0u};
    TagMsgBlock *reply = nullptr;
    const uint32_t ret = AudSerTransferSynMsg(AUD_SER_PROC_NAME, TASKIDX_AUDMAEC, &m, &reply, 0);
    std::string text;
    if (reply != nullptr) {
        text.assign(static_cast<const char *>(reply->data), reply->dataLen);
        (void)OsMsgSynRespFree(reply);
    }
    std::lock_guard<std::mutex> lock(g_sync.mu);
    g_sync.ret = ret;
    g_sync.gotReply = reply != nullptr;
    g_sync.reply = text;
    g_sync.done = true;
    g_sync.cv.notify_all();
    return 0;
}

SyncResult &RunRequest()
{
    {
        std::lock_guard<std::mutex> lock(g_sync.mu);
        g_sync.done = false;
    }
    TagMsgBlock go = {};
    EXPECT_TRUE(AudSerCopyName(go.recvProcName, AUD_SER_PROC_NAME));
    EXPECT_TRUE(AudSerCopyName(go.recvTaskName, "AUDVQE"));
    go.msgId = 1;
    EXPECT_EQ(OsMsgAsynSend(&go), OS_MSG_OK);
    std::unique_lock<std::mutex> lock(g_sync.mu);
    EXPECT_TRUE(g_sync.cv.wait_for(lock, std::chrono::seconds(20), [] { return g_sync.done; }));
    return g_sync;
}

void ForeignSender(TagMsgBlock *answer)
{
    memset(answer->sendProcName, 0, sizeof(answer->sendProcName));
    memcpy(answer->sendProcName, "OTHERPROC", 9);
}

TEST(SenderCheck, SynchronousAnswerOfARefusedSenderIsFreedAndTheRequestFails)
{
    RecordingTask maec("AUDMAEC", 0);
    ASSERT_EQ(maec.RegResult(), OS_MSG_OK);
    maec.Start();
    vyra::test::BusTask vqe("AUDVQE", 0, Requester);
    ASSERT_EQ(vqe.RegResult(), OS_MSG_OK);

    maec.AnswerWith("caps");
    SyncResult &ok = RunRequest();
    EXPECT_EQ(ok.ret, 0u);
    EXPECT_TRUE(ok.gotReply);
    EXPECT_EQ(ok.reply, "caps");

    ClearLog();
    maec.AnswerWith("forged", ForeignSender);
    SyncResult &refused = RunRequest();
    EXPECT_EQ(refused.ret, AUD_SER_ENGINE_REFUSED);
    EXPECT_FALSE(refused.gotReply);
    EXPECT_TRUE(LogHas("Auds", "Permission deny! check uid[")) ;
    EXPECT_TRUE(LogHas("Auds", "failed for msgid[1821] sender[OTHERPROC AUDVQE]"));
    ASSERT_TRUE(maec.WaitCount(2));
}

}  // namespace
}  // namespace audtest
