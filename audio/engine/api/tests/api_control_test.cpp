// The engine API on the real bus: control commands mapped and sent to a stand-in engine manager,
// the reply list, the parameter string and the query, readiness through the engine clock, the
// debug modules and the callbacks.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "aud_clock.h"
#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "audm_ready.h"
#include "engine_bus.h"
#include "engine_log_capture.h"
#include "iae_impl_utils.h"

namespace {

using audtest::Received;
using audtest::RecordingTask;

// What the result callback saw. calls lets a test prove that the callback ran exactly once and not
// merely that it ran.
struct Reply {
    uint32_t calls = 0;
    uint32_t msgId = 0;
    uint32_t result = 0;
    std::vector<uint8_t> data;
};

void OnResult(void *context, uint32_t replyMsgId, uint32_t result, const void *data, uint32_t len)
{
    auto *r = static_cast<Reply *>(context);
    ++r->calls;
    r->msgId = replyMsgId;
    r->result = result;
    const auto *p = static_cast<const uint8_t *>(data);
    // With a null data pointer the length is taken as 0, so the range is empty and data left by an
    // earlier reply is cleared.
    r->data.assign(p, p + (p != nullptr ? len : 0u));
}

// Builds a command whose callback reports into the given Reply, so that Reply must live until the
// call is over. All other fields are zero, including the extended arguments.
IAEControlInfo Info(uint32_t cmd, uint32_t subCmd, Reply *reply)
{
    IAEControlInfo info = {};
    info.cmd = cmd;
    info.subCmd = subCmd;
    info.context = reply;
    info.resultCallback = OnResult;
    return info;
}

// A sleeper that counts the engine's waits for readiness and never waits.
std::atomic<uint32_t> g_sleeps{0};
void CountSleep(void *, uint32_t ms)
{
    // Only a sleep of the whole readiness wait, polls times poll length in one go, is counted, so
    // sleeps made for other reasons do not disturb the count.
    if (ms == IAE_READY_POLLS * IAE_READY_POLL_MS) {
        ++g_sleeps;
    }
}
// A clock that stands still: the readiness test must finish by its own count and not by elapsed
// time.
uint64_t NoTime(void *)
{
    return 0u;
}

// Fixture with recording tasks for the engine manager (AUDMCTRL), playback (AUDAO) and AUDAM on
// the real bus. A test calls the API on its own thread, then waits for a count of messages and
// takes them from the recorder to compare.
class EngineApi : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The engine is marked ready before any command, because IAEControl otherwise answers
        // IAE_NOT_READY and sends nothing a test could look at.
        AudmSetEngineReady(1u);
        // Registration results are asserted before the tasks start, so a name that could not be
        // registered stops the test here and not in a later wait.
        ASSERT_EQ(audm_.RegResult(), 0u);
        ASSERT_EQ(ao_.RegResult(), 0u);
        ASSERT_EQ(am_.RegResult(), 0u);
        audm_.Start();
        ao_.Start();
        am_.Start();
    }
    void TearDown() override
    {
        // The clock seam and the ready flag are global, so both are reset for the next test
        // whatever this one did to them.
        AudClockSetSeam(nullptr);
        AudmSetEngineReady(0u);
    }
    // Sends a marker command and waits for it: every message sent before it has then arrived.
    std::vector<Received> Drain()
    {
        Reply r;
        // Id 5000 is sent unchanged by the command mapping, so it can be recognised on arrival.
        // The tests that use Drain must not send that id themselves.
        IAEControlInfo marker = Info(5000u, 0u, &r);
        EXPECT_EQ(IAEControl(&marker), 0);
        std::vector<Received> got;
        // Messages may arrive in several portions, so portions are collected until the marker
        // turns up. The marker itself is left out of the result.
        for (;;) {
            EXPECT_TRUE(audm_.WaitCount(1u));
            std::vector<Received> part = audm_.Take();
            bool done = false;
            for (const Received &m : part) {
                if (m.msg.uwMsgID == 5000u) {
                    done = true;
                } else {
                    got.push_back(m);
                }
            }
            // An empty portion means the wait ran out; returning then ends the loop with a failed
            // expectation instead of looping forever.
            if (done || part.empty()) {
                return got;
            }
        }
    }
    RecordingTask audm_{"AUDMCTRL", 256u};
    RecordingTask ao_{"AUDAO", 64u};
    RecordingTask am_{"AUDAM", 64u};
};

TEST_F(EngineApi, CommandsMapToEngineIds)
{
    // One command as the caller gives it and the id the engine manager is to receive for it.
    struct Row {
        uint32_t cmd;
        uint32_t engineId;
    };
    // The rows mix translated commands, such as 1501 to 1202, with ids that pass through
    // unchanged, such as 3500, 5000 and 1.
    const Row rows[] = {{1501u, 1202u}, {1507u, 1212u}, {2503u, 2004u}, {3501u - 1u, 3500u}, {1566u, 1296u},
                        {1568u, 1026u}, {3503u, 3503u}, {5000u, 5000u}, {1u, 1u}};
    for (const Row &row : rows) {
        Reply r;
        // The sub-command has a bit above the low 16 set on purpose: 0x10002 must arrive as 2.
        IAEControlInfo info = Info(row.cmd, 0x10002u, &r);
        info.arg1 = 7u;
        // All bits set shows that the second argument arrives as the signed value -1.
        info.arg2 = 0xFFFFFFFFu;
        ASSERT_EQ(IAEControl(&info), 0) << row.cmd;
        ASSERT_TRUE(audm_.WaitCount(1u));
        std::vector<Received> got = audm_.Take();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].parse, 0u);
        EXPECT_EQ(got[0].msg.uwMsgID, row.engineId) << row.cmd;
        EXPECT_EQ(got[0].msg.uwSubMsgID, 2u); // low 16 bits only
        EXPECT_EQ(got[0].msg.udwTaskID, static_cast<uint32_t>(TASKIDX_API));
        EXPECT_EQ(AudSerMsgParam1I32(&got[0].msg), 7);
        EXPECT_EQ(got[0].msg.sdwParam2, -1);
        EXPECT_EQ(r.calls, 1u);
        // Both the callback and the info block report the engine id and not the command the caller
        // passed in.
        EXPECT_EQ(r.msgId, row.engineId);
        EXPECT_EQ(info.replyMsgId, row.engineId);
        EXPECT_EQ(r.result, 0u);
    }
}

// A block given through extargs must reach the engine manager byte for byte, with its length taken
// from extLen.
TEST_F(EngineApi, ExtendedArgumentsTravelAsData)
{
    // 1002 maps to an id of the API data list: the extended block is the message's data.
    const uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    Reply r;
    IAEControlInfo info = Info(1002u, 0u, &r);
    info.extargs = const_cast<uint8_t *>(block);
    info.extLen = sizeof(block);
    ASSERT_EQ(IAEControl(&info), 0);
    ASSERT_TRUE(audm_.WaitCount(1u));
    std::vector<Received> got = audm_.Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg.uwMsgID, 1003u);
    EXPECT_EQ(got[0].data, std::vector<uint8_t>(block, block + sizeof(block)));
}

// A bus task of the service's that runs one control call on its own thread when told to: the
// engine's synchronous requests are made from bus tasks.
class QueryTask {
public:
    // Registers the name first and starts the thread second, because the routine looks its task up
    // by that name. self_ is set before both, so the handler finds it from the first message on.
    QueryTask()
    {
        self_ = this;
        reg_ = OsMsgRegTask("AUDLAYER", 8u, Handler);
        thread_ = std::thread([] { (void)OsMsgTaskRoutineByName("AUDLAYER"); });
    }
    ~QueryTask()
    {
        (void)OsMsgUnregTask(nullptr, 0, "AUDLAYER");
        // Joining relies on the routine having ended after the unregistration above. self_ is
        // cleared only after the join, when no handler can be running any more.
        thread_.join();
        self_ = nullptr;
    }
    // Registration result, left public so that a test can assert 0 before it uses the task.
    uint32_t reg_;
    // Runs the query on the task and waits for it.
    int32_t Run(IAEControlInfo *info)
    {
        {
            std::lock_guard<std::mutex> lock(mu_);
            info_ = info;
            done_ = false;
        }
        // The message is only a wake-up: the handler ignores its content and picks the call up
        // from info_.
        AudSerMsg go = {};
        go.uwMsgID = 1u;
        EXPECT_EQ(AudsTransferMsg2DstCpu(0u, TASKIDX_API, TASKIDX_AUDLAYER, &go, 0u), 0u);
        std::unique_lock<std::mutex> lock(mu_);
        // The predicate covers a handler that finished before the wait began. The limit of 20
        // seconds turns a hang into a failed expectation.
        EXPECT_TRUE(cv_.wait_for(lock, std::chrono::seconds(20), [this] { return done_; }));
        return result_;
    }

private:
    // Runs on the bus task's thread. The pointer is copied under the lock, but IAEControl runs
    // without it, so the lock is not held during a synchronous request.
    static int Handler(TagMsgBlock *)
    {
        QueryTask *t = self_;
        IAEControlInfo *info = nullptr;
        {
            std::lock_guard<std::mutex> lock(t->mu_);
            info = t->info_;
        }
        int32_t result = info != nullptr ? IAEControl(info) : -1;
        std::lock_guard<std::mutex> lock(t->mu_);
        t->result_ = result;
        // Result and flag are set under one lock, so Run cannot wake to done_ and read an old
        // result.
        t->done_ = true;
        t->cv_.notify_all();
        return 0;
    }
    // The handler is a plain function without a context argument, so it reaches the object through
    // this pointer. Only one QueryTask may therefore exist at a time.
    static QueryTask *self_;
    std::thread thread_;
    std::mutex mu_;
    std::condition_variable cv_;
    IAEControlInfo *info_ = nullptr;
    bool done_ = false;
    int32_t result_ = 0;
};
QueryTask *QueryTask::self_ = nullptr;

// A command that needs a data block but comes without one is refused before anything is sent, and
// the caller still gets its callback with the error.
TEST_F(EngineApi, DataCommandWithoutExtendedArgumentsIsRefused)
{
    // 1002 maps to an id that carries a data block; plain arguments are no address.
    for (uint32_t cmd : {1002u}) {
        Reply r;
        IAEControlInfo info = Info(cmd, 0u, &r);
        // The two values look like an address and a length, so code that used plain arguments as a
        // block would send something or fail visibly.
        info.arg1 = 0x1000u;
        info.arg2 = 64u;
        EXPECT_EQ(static_cast<uint32_t>(IAEControl(&info)), AUD_MSG_ERR_DATA_LEN) << cmd;
        EXPECT_EQ(r.calls, 1u);
        EXPECT_EQ(r.result, AUD_MSG_ERR_DATA_LEN);
        // Drain sends a marker behind the refused command, so an empty list proves that nothing
        // went out, without a timed wait.
        EXPECT_TRUE(Drain().empty()) << cmd;
    }
}

// A synchronous command: the recording task's answer must come back through the callback as data,
// unchanged.
TEST_F(EngineApi, ReplyListAnswersThroughTheCallback)
{
    struct Row {
        const char *what;
        uint32_t cmd;
        uint32_t arg1;
        uint32_t engineId;
        std::vector<uint8_t> answer;
    };
    const Row rows[] = {
        // The device status request: cmd 1525 is engine id 1015, which answers 12 bytes.
        {"device status", 1525u, 5u, 1015u, {5, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Row &row : rows) {
        // The answer is set before the call because the request is answered as soon as it arrives.
        audm_.AnswerWith(std::string(row.answer.begin(), row.answer.end()));
        // Created for each row and destroyed at its end, which frees the bus name for the next
        // row.
        QueryTask task;
        ASSERT_EQ(task.reg_, 0u);
        Reply r;
        IAEControlInfo info = Info(row.cmd, 0u, &r);
        info.arg1 = row.arg1;
        // The call runs on the bus task, as a synchronous request needs a sender to which the
        // answer can be addressed.
        ASSERT_EQ(task.Run(&info), 0) << row.what;
        EXPECT_EQ(r.calls, 1u) << row.what;
        EXPECT_EQ(r.msgId, row.engineId) << row.what;
        EXPECT_EQ(r.result, 0u) << row.what;
        EXPECT_EQ(r.data, row.answer) << row.what;
        std::vector<Received> got = audm_.Take();
        ASSERT_EQ(got.size(), 1u) << row.what;
        EXPECT_EQ(got[0].msg.uwMsgID, row.engineId) << row.what;
        EXPECT_EQ(AudSerMsgParam1I32(&got[0].msg), int32_t(row.arg1)) << row.what;
    }
}

// The codec capability query (cmd 2022, engine id 1821) asks with no block of its own and is
// answered with one: it goes to the engine manager as a data message without data (its plain
// arguments never taken for an address), and the answer comes back through the callback.
TEST_F(EngineApi, CodecCapabilityQueryWithoutABlockIsAnswered)
{
    const uint8_t answer[8] = {4, 0, 0, 0, 1, 0, 0, 0};
    audm_.AnswerWith(std::string(reinterpret_cast<const char *>(answer), sizeof(answer)));
    QueryTask task;
    ASSERT_EQ(task.reg_, 0u);
    Reply r;
    IAEControlInfo info = Info(2022u, 0u, &r);
    // As in the refusal test above, the arguments resemble an address and a length; the empty data
    // checked at the end shows they were not followed.
    info.arg1 = 0x1000u;
    info.arg2 = 64u;
    ASSERT_EQ(task.Run(&info), 0);
    EXPECT_EQ(r.calls, 1u);
    EXPECT_EQ(r.msgId, 1821u);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.data, std::vector<uint8_t>(answer, answer + sizeof(answer)));
    std::vector<Received> got = audm_.Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg.uwMsgID, 1821u);
    EXPECT_TRUE(got[0].data.empty());
}

// One message expected at the engine manager: its id and its two signed parameters.
struct Sent {
    uint32_t id;
    int32_t p1;
    int32_t p2;
};

// Each row is a parameter text with the result and the exact messages it must cause, in order. A
// row with no messages also proves that nothing was sent, since Drain waits for a marker behind
// it.
TEST_F(EngineApi, ParameterStrings)
{
    const std::string eleven = [] {
        std::string s;
        // Ten equal pairs followed by an eleventh with another key. The row below expects ten
        // messages and none for bt_wbs, so the last pair is not processed.
        for (int i = 0; i < 10; ++i) {
            s += "vendor.example-audio-ext-leak-level=2;";
        }
        return s + "bt_wbs=on";
    }();
    // A key of 70 characters, which the row below expects to be refused with result 1 and no
    // message.
    const std::string longKey = std::string(70, 'v') + "=1";
    struct Row {
        std::string text;
        int32_t result;
        std::vector<Sent> sent; // at the engine manager; p2 < -1000 means "the text's length"
    };
    // A placeholder that no row uses as a real parameter. It is replaced by the text length at the
    // comparison, so the rows need no hand-counted lengths.
    const int32_t kLen = -10000;
    // The rows also cover empty pairs (";;" and a trailing ";"), a gain refused at 7 while -6 is
    // sent, one key that fans out into three messages, and a value that is not a number and
    // arrives as 0.
    const std::vector<Row> rows = {
        {"bt_wbs=on;A2dpSuspended=false", 0, {{1290u, 1, kLen}, {1291u, 0, kLen}}},
        {"bt_wbs=off;;A2dpSuspended=true;", 0, {{1290u, 0, kLen}, {1291u, 1, kLen}}},
        {"vendor.example-audio-ext-eq-low-gain=7", 1, {}},
        {"vendor.example-audio-ext-eq-high-gain=-6", 0, {{2009u, 2, -6}}},
        {"vendor.example-audio-ext-eq=3", 0, {{2009u, 0, 3}, {2009u, 1, 3}, {2009u, 2, 3}}},
        {eleven, 0, std::vector<Sent>(10, Sent{2013u, 2, kLen})},
        {longKey, 1, {}},
        // One key, several rows: the second row's range refuses 5, the others send it.
        {"vendor.example-audio-ext-res=5", 0, {{2017u, 5, kLen}, {2019u, 5, kLen}, {2016u, 5, kLen}}},
        {"vendor.example-audio-ext-leak-thrd=abc", 0, {{2012u, 0, kLen}}},
        {"nosuchkey=1", 1, {}},
        {"", 1, {}},
    };
    for (const Row &row : rows) {
        Reply r;
        IAEControlInfo info = Info(0u, IAE_SUBCMD_STR_PARAM, &r);
        info.extargs = const_cast<char *>(row.text.c_str());
        info.extLen = static_cast<uint32_t>(row.text.size());
        // An empty text is passed as a null pointer with length 0, so that row tests the null case
        // and not merely an empty string.
        if (row.text.empty()) {
            info.extargs = nullptr;
        }
        EXPECT_EQ(IAEControl(&info), row.result) << row.text;
        EXPECT_EQ(r.calls, 1u);
        EXPECT_EQ(r.result, static_cast<uint32_t>(row.result));
        std::vector<Received> got = Drain();
        // The count is asserted before the loop, which indexes the expected list with the same i.
        ASSERT_EQ(got.size(), row.sent.size()) << row.text;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].msg.uwMsgID, row.sent[i].id) << row.text << " #" << i;
            EXPECT_EQ(got[i].msg.uwSubMsgID, IAE_SUBCMD_STR_PARAM);
            EXPECT_EQ(AudSerMsgParam1I32(&got[i].msg), row.sent[i].p1) << row.text << " #" << i;
            // For "bt_wbs=on;A2dpSuspended=false" the second parameter of both messages is 29, the
            // length of the whole text and not of the single pair.
            int32_t p2 = row.sent[i].p2 == kLen ? static_cast<int32_t>(row.text.size()) : row.sent[i].p2;
            EXPECT_EQ(got[i].msg.sdwParam2, p2) << row.text << " #" << i;
        }
        if (!row.sent.empty()) {
            // When one text causes several messages, the callback reports the id of the last one.
            EXPECT_EQ(r.msgId, row.sent.back().id);
        }
    }
}

// A switch pair has three effects checked here: the value read back through the getter, a message
// to the engine manager and a notice to the playback task.
TEST_F(EngineApi, SwitchRowsNotifyThePlaybackTask)
{
    const std::string text = "vendor.example-audio-ext-aec-enable=1;vendor.example-audio-ext-up-recordplay-enable=1";
    Reply r;
    IAEControlInfo info = Info(0u, IAE_SUBCMD_STR_PARAM, &r);
    info.extargs = const_cast<char *>(text.c_str());
    info.extLen = static_cast<uint32_t>(text.size());
    EXPECT_EQ(IAEControl(&info), 0);
    // The getters are checked straight after the call, before any message is awaited, so the
    // values must be set by the call itself.
    EXPECT_EQ(IAEGetAecEnableSwitch(), 1);
    EXPECT_EQ(IAEGetUpRecordPlaySwitch(), 1);
    std::vector<Received> got = Drain();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].msg.uwMsgID, AUD_MSG_SWITCH_ROW);
    EXPECT_EQ(got[1].msg.uwMsgID, AUD_MSG_SWITCH_ROW);
    ASSERT_TRUE(ao_.WaitCount(2u));
    std::vector<Received> notices = ao_.Take();
    ASSERT_EQ(notices.size(), 2u);
    // The notices have to keep the order of the pairs in the text. They carry TASKIDX_AIANDROID as
    // sender and not the API task.
    EXPECT_EQ(notices[0].msg.uwMsgID, AUD_MSG_AEC_ENABLE_NOTICE);
    EXPECT_EQ(notices[1].msg.uwMsgID, AUD_MSG_RECORDPLAY_NOTICE);
    EXPECT_EQ(notices[0].msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AIANDROID));
    EXPECT_EQ(AudSerMsgParam1I32(&notices[1].msg), 1);
    const std::string off = "vendor.example-audio-ext-aec-enable=0";
    info.extargs = const_cast<char *>(off.c_str());
    info.extLen = static_cast<uint32_t>(off.size());
    EXPECT_EQ(IAEControl(&info), 0);
    EXPECT_EQ(IAEGetAecEnableSwitch(), 0);
    (void)Drain();
    // Switching off must notify too; only the arrival of the notice is checked and not its
    // content.
    ASSERT_TRUE(ao_.WaitCount(1u));
}


// A query gets its value in an answer from the AUDAM task, so it works only from a thread that is
// itself a bus task. The rest of the test covers keys and lengths that give no value.
TEST_F(EngineApi, QueryFromABusTaskIsAnsweredAndFromAPlainThreadRefused)
{
    const int32_t value = 42;
    // The answer is the raw four bytes of the integer, which must reappear as the number 42 in
    // replyResult.
    am_.AnswerWith(std::string(reinterpret_cast<const char *>(&value), sizeof(value)));
    const std::string key = "vendor.example-audio-ext-voice-screen-vad";
    QueryTask task;
    ASSERT_EQ(task.reg_, 0u);

    Reply r;
    IAEControlInfo info = Info(0u, IAE_SUBCMD_QUERY, &r);
    info.extargs = const_cast<char *>(key.c_str());
    info.extLen = static_cast<uint32_t>(key.size());
    EXPECT_EQ(task.Run(&info), 0);
    EXPECT_EQ(info.replyResult, 42u);
    EXPECT_EQ(r.result, 42u);
    EXPECT_EQ(r.msgId, 0u); // the result, not a message id
    std::vector<Received> got = am_.Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].parse, 0u);
    EXPECT_EQ(got[0].msg.uwMsgID, 2619u);
    EXPECT_EQ(got[0].msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AIANDROID));

    // The same query from a thread that is no bus task: its sender is refused by the receiver.
    Reply plain;
    IAEControlInfo fromThread = Info(0u, IAE_SUBCMD_QUERY, &plain);
    fromThread.extargs = const_cast<char *>(key.c_str());
    fromThread.extLen = static_cast<uint32_t>(key.size());
    // The message still reaches the receiver, which records it as refused, so the list holds one
    // entry although the call fails.
    EXPECT_NE(IAEControl(&fromThread), 0);
    EXPECT_EQ(fromThread.replyResult, 0u);
    got = am_.Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].parse, AUD_SER_ENGINE_REFUSED);

    // No key, a short prefix of both keys, and a length out of range.
    Reply none;
    IAEControlInfo other = Info(0u, IAE_SUBCMD_QUERY, &none);
    const std::string unknown = "vendor.example-audio-ext-nothing";
    other.extargs = const_cast<char *>(unknown.c_str());
    other.extLen = static_cast<uint32_t>(unknown.size());
    // An unknown key gives 1 and sends nothing, whereas the prefix below gives 0: a result of 0
    // alone does not tell that one exact key matched.
    EXPECT_EQ(task.Run(&other), 1);
    EXPECT_TRUE(am_.Take().empty());
    // Both query keys begin with this text, so the two requests go out, the second with id 2620.
    const std::string prefix = "vendor.example-audio-ext-voice-screen-";
    other.extargs = const_cast<char *>(prefix.c_str());
    other.extLen = static_cast<uint32_t>(prefix.size());
    EXPECT_EQ(task.Run(&other), 0);
    got = am_.Take();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].msg.uwMsgID, 2620u);
    other.extLen = 1024u;
    // The 9 is there to be left alone: a length of 1024 returns 0 but must neither send a request
    // nor write a result.
    other.replyResult = 9u;
    EXPECT_EQ(task.Run(&other), 0);
    EXPECT_EQ(other.replyResult, 9u);
    EXPECT_TRUE(am_.Take().empty());
}

TEST_F(EngineApi, NotReadyAnswersThroughEveryPathAfterItsPolls)
{
    AudmSetEngineReady(0u);
    // The replaced clock never waits, so the whole readiness timeout runs in no time. It is
    // installed after SetUp, so the fixture itself ran on the normal clock.
    AudClockOps ops = {NoTime, CountSleep, nullptr};
    AudClockSetSeam(&ops);
    g_sleeps = 0;
    audtest::ClearLog();
    Reply r;
    IAEControlInfo info = Info(1507u, 0u, &r);
    EXPECT_EQ(static_cast<uint32_t>(IAEControl(&info)), IAE_NOT_READY);
    // The wait is one sleep of the full length and not one sleep for each poll.
    EXPECT_EQ(g_sleeps.load(), 1u);
    EXPECT_EQ(info.replyResult, IAE_NOT_READY);
    // The mapped id is reported even though nothing was sent: command 1507 still gives 1212.
    EXPECT_EQ(info.replyMsgId, 1212u);
    EXPECT_EQ(r.calls, 1u);
    EXPECT_EQ(r.result, IAE_NOT_READY);
    EXPECT_TRUE(audtest::LogHas("IAE_DEBUG_LOG", "IAEWaitForReady try: 21, ready: 0"));
    EXPECT_TRUE(audtest::LogHas("IAE_DEBUG_LOG", "IAEControl wait for ready failed"));
    IAEDebugInfo debug = {};
    debug.moduleType = 5u;
    EXPECT_EQ(IAEDebug(&debug), IAE_DEBUG_ERR);
    EXPECT_EQ(IAEControl(nullptr), -1);
}

// A debug module whose one command writes its first argument through the output, 50 times.
// It first gives a second caller a chance to be inside at the same time (two callers inside at
// once would share the one output slot).
std::atomic<int> g_inside{0};
int32_t Echo(uint32_t argc, char **argv, void *a, void *b)
{
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
    ++g_inside;
    // Leaves early once two callers are inside. When calls are kept one at a time the second never
    // appears and the loop runs out after 2000 turns, so the spin is a chance for an overlap and
    // not a check.
    for (int spin = 0; spin < 2000 && g_inside.load() < 2; ++spin) {
        std::this_thread::yield();
    }
    --g_inside;
    for (int i = 0; i < 50 && argc > 0u; ++i) {
        // Yielding after each of the 50 lines gives another caller many openings to mix its lines
        // in, if the output were shared.
        AudioDebugSend(0u, nullptr, argv[0]);
        std::this_thread::yield();
    }
    // 7 differs from the 0 of a command not found and is compared with the result of IAEDebug,
    // which shows that the handler's own value is passed through.
    return 7;
}
// "list" has a name but no handler, to test a command that is found and still cannot run.
const IAEDebugCmd kCmds[] = {{"list", nullptr}, {"echo", Echo}};
// Module callback that hands out the table and its size; the size of 2 has to match kCmds, as it
// bounds the index.
int32_t Module(const IAEDebugCmd **table, uint32_t *size)
{
    *table = kCmds;
    *size = 2u;
    return 0;
}

// Lines and their kinds from one debug call, kept in arrival order and at equal positions.
struct Output {
    std::vector<std::string> texts;
    std::vector<uint32_t> kinds;
};
void Collect(const char *text, uint32_t kind, void *context)
{
    auto *o = static_cast<Output *>(context);
    // Copies the text, so it does not matter how long the sender's buffer lives after the
    // callback.
    o->texts.emplace_back(text);
    o->kinds.push_back(kind);
}

TEST_F(EngineApi, DebugModulesAndCommands)
{
    ASSERT_EQ(IAEDebugSetModule(5u, Module), 0u);
    // Of the numbers tried, 5 can take a table while 0, 3 and 8 are refused with 1.
    EXPECT_EQ(IAEDebugSetModule(3u, Module), 1u);
    EXPECT_EQ(IAEDebugSetModule(0u, Module), 1u);
    EXPECT_EQ(IAEDebugSetModule(8u, Module), 1u);
    const std::string notFound = "This command was not found or not implemented.\r\n";
    struct Row {
        uint32_t type;
        uint32_t index;
        const char *name;
        bool output;
        int32_t result;
        const char *text; // what the output got first, or null for nothing
    };
    // A number that is refused as a module can still be a valid type for a call: 3 answers with
    // the not-found text, while 8, like a call without an output, gives IAE_DEBUG_ERR.
    const Row rows[] = {
        {5u, 1u, "echo", true, 7, "hello"},
        {5u, 0u, "echo", true, 7, "hello"},           // the index only bounds the table
        {5u, 0u, "list", true, 0, notFound.c_str()},  // found without a handler
        {5u, 2u, "echo", true, 0, notFound.c_str()},  // index past the table
        {5u, 0u, "none", true, 0, notFound.c_str()},
        {5u, 0u, nullptr, true, 0, notFound.c_str()},
        {3u, 0u, "echo", true, 0, notFound.c_str()},
        {1u, 0u, "echo", true, 0, notFound.c_str()},  // no table installed
        {8u, 0u, "echo", true, IAE_DEBUG_ERR, nullptr},
        {5u, 1u, "echo", false, IAE_DEBUG_ERR, nullptr},
    };
    for (const Row &row : rows) {
        Output out;
        // A writable array, because argv holds char pointers and not const ones.
        char arg[] = "hello";
        char *argv[] = {arg};
        IAEDebugInfo info = {row.type, row.index, row.name, 1u, argv, &out, row.output ? Collect : nullptr};
        EXPECT_EQ(IAEDebug(&info), row.result) << row.type << " " << (row.name ? row.name : "(null)");
        if (row.text == nullptr) {
            EXPECT_TRUE(out.texts.empty());
        } else {
            ASSERT_FALSE(out.texts.empty());
            // Only the first line is compared, as the echo command writes its argument 50 times.
            EXPECT_EQ(out.texts[0], row.text);
            EXPECT_EQ(out.kinds[0], 1u);
        }
    }
    EXPECT_EQ(IAEDebug(nullptr), IAE_DEBUG_ERR);
    // Outside a debug call there is no output.
    audtest::ClearLog();
    IAEOnDebug("late", 1u);
    EXPECT_TRUE(audtest::LogHas("IAE_DEBUG_LOG", "IAEOnDebug null callback"));
    (void)IAEDebugSetModule(5u, nullptr);
}

// Two threads debug at once, each with its own output. If the calls overlapped in the shared slot,
// lines of one would land in the other's list and the texts or counts would be wrong.
TEST_F(EngineApi, TwoDebugCallsAtOnceKeepTheirOutputs)
{
    ASSERT_EQ(IAEDebugSetModule(5u, Module), 0u);
    Output outs[2];
    std::thread threads[2];
    // Room for three letters and the terminating zero each. The array outlives the threads because
    // they are joined before the test ends.
    char args[2][4] = {"one", "two"};
    for (int t = 0; t < 2; ++t) {
        // t is captured by value because the loop changes it while the thread runs; the rest is
        // captured by reference and lives until after the join.
        threads[t] = std::thread([&, t] {
            for (int round = 0; round < 20; ++round) {
                char *argv[] = {args[t]};
                IAEDebugInfo info = {5u, 1u, "echo", 1u, argv, &outs[t], Collect};
                EXPECT_EQ(IAEDebug(&info), 7);
            }
        });
    }
    for (std::thread &th : threads) {
        th.join();
    }
    for (int t = 0; t < 2; ++t) {
        // 20 rounds of 50 lines make 1000 for each thread, so a lost line is noticed as well as a
        // misplaced one.
        EXPECT_EQ(outs[t].texts.size(), 20u * 50u);
        for (const std::string &s : outs[t].texts) {
            ASSERT_EQ(s, args[t]);
        }
    }
    (void)IAEDebugSetModule(5u, nullptr);
}

struct Events {
    uint32_t count = 0;
    IAEEvent last = {};
};
void OnEvent(const IAEEvent *event, void *context)
{
    auto *e = static_cast<Events *>(context);
    ++e->count;
    // The event is copied, so the test can look at it after the callback has returned.
    e->last = *event;
}

TEST_F(EngineApi, EventsAndStreamCallbacks)
{
    audtest::ClearLog();
    IAEEvent event = {16u, 1u, 2u, 3u, nullptr, 0u};
    (void)IAESubscribe(nullptr, nullptr);
    // Without a subscriber the event is only logged; the count of 1 further down shows that it is
    // not kept and delivered after the later subscription.
    IAEOnEvent(&event);
    EXPECT_TRUE(audtest::LogHas("IAE_DEBUG_LOG", "IAEOnEvent callback is null, event type: 16"));
    Events got;
    EXPECT_EQ(IAESubscribe(OnEvent, &got), 0);
    IAEOnEvent(&event);
    // A null event is logged and does not reach the subscriber, so the count stays at 1 after two
    // calls.
    IAEOnEvent(nullptr);
    EXPECT_EQ(got.count, 1u);
    EXPECT_EQ(got.last.arg2, 3u);
    EXPECT_TRUE(audtest::LogHas("IAE_DEBUG_LOG", "IAEOnEvent null event"));
    (void)IAESubscribe(nullptr, nullptr);
    // The stream callbacks have fixed answers here: -1 for the read with no buffer and 0 for the
    // write.
    EXPECT_EQ(IAEOnStramReadCallback(0u, 0u, nullptr, 0u), -1);
    EXPECT_EQ(IAEOnStramWriteCallback(), 0);
}

}  // namespace
