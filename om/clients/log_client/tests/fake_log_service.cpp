/*
 * Two bus tasks share one handler, which copies each incoming message into a list and then answers
 * synchronous requests from a table of canned replies. A global environment registers both tasks
 * before it starts the log client, because the client's start sends a request that needs an
 * answer. The query functions work on copies taken under the handler's mutex, so tests can poll
 * while the bus threads keep adding messages. The fixture's set-up restores replies and
 * thresholds, drains the client's cache and uses a barrier record to learn when older traffic has
 * landed.
 */
#include "fake_log_service.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#ifdef LOGTEST_CLIENT_SEAMS
#include "log_client_internal.h"
#endif
#include "vyra_os_log.h"
#include "vyra_os_msg.h"
#include "vyra_om_log_config.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_line_log.h"
#include "vyra_test_temp_dir.h"

namespace logtest {
namespace {

// Guards g_messages and g_replies, which the bus threads and the test thread both use.
std::mutex g_mu;
std::vector<Received> g_messages;
// A missing id or a stored nullopt means that no answer is sent, while an empty vector is answered
// with a null pointer and length 0.
std::map<uint32_t, std::optional<std::vector<uint8_t>>> g_replies;
vyra::test::LineLog &g_diags = *new vyra::test::LineLog; // outlives exit: threads still log
std::atomic<uint32_t> g_clock{10000000u};

std::vector<uint8_t> Bytes(const void *p, size_t n)
{
    const auto *b = static_cast<const uint8_t *>(p);
    return std::vector<uint8_t>(b, b + n);
}

std::map<uint32_t, std::optional<std::vector<uint8_t>>> DefaultReplies()
{
    const uint32_t cacheSize = 321;  // differs from the client's initial 320: the test sees it land
    const uint16_t logId = 300;
    const uint32_t saved = 1;
    // Bytes() copies version.size() bytes, so the reply holds the 7 characters without a
    // terminating NUL.
    const std::string version = "4.1.0.1";
    return {
        {PLOG_MSG_REG_CLIENT, std::vector<uint8_t>{1}},
        {PLOG_MSG_CACHE_SIZE, Bytes(&cacheSize, sizeof(cacheSize))},
        {PLOG_MSG_CREATE_LOG, Bytes(&logId, sizeof(logId))},
        {PLOG_MSG_SAVE_CREATE_LOG, std::vector<uint8_t>{0}},
        {PLOG_MSG_CACHE_TO_FILE, Bytes(&saved, sizeof(saved))},
        {PLOG_MSG_GET_VERSION, Bytes(version.data(), version.size())},
        {PLOG_MSG_RECORD_SWITCH, std::vector<uint8_t>{}},
    };
}

// The message is stored before the answer goes out, so once a synchronous call has returned, its
// request can be read through Messages() without waiting.
int ServiceHandler(TagMsgBlock *msg)
{
    Received r;
    r.msgId = msg->msgId;
    r.msgType = msg->msgType;
    // strnlen keeps the read inside the array even if the name fills it without a NUL.
    r.recvTask.assign(msg->recvTaskName, strnlen(msg->recvTaskName, sizeof(msg->recvTaskName)));
    if (msg->data != nullptr && msg->dataLen != 0u) {
        r.data = Bytes(msg->data, msg->dataLen);
    }
    // The reply is copied out under the lock so that the mutex is not held while the answer is
    // sent.
    std::optional<std::vector<uint8_t>> reply;
    {
        std::lock_guard<std::mutex> lock(g_mu);
        g_messages.push_back(r);
        auto it = g_replies.find(msg->msgId);
        if (it != g_replies.end()) {
            reply = it->second;
        }
    }
    if (msg->msgType == OS_MSG_TYPE_SYN && reply.has_value()) {
        (void)OsMsgSynSendResp(msg, reply->empty() ? nullptr : reply->data(),
                               static_cast<uint32_t>(reply->size()));
    }
    return 0;
}

#ifdef LOGTEST_CLIENT_SEAMS
void DiagSink(uint32_t, const char *text)
{
    g_diags.Add(text);
}

uint32_t FakeClock() { return g_clock.load(); }
#endif

class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Nothing of the test may write outside a temporary directory; the client's last lines
        // reach it after the tear-down, so it goes when the program exits.
        dir_ = vyra::test::MakeProgramTempDir("logclient");
        const std::string &dir = dir_;
        ASSERT_FALSE(dir.empty());
        // The last argument makes setenv replace a value that the program inherited.
        setenv("XDG_STATE_HOME", dir.c_str(), 1);
        setenv("HOME", dir.c_str(), 1);
        (void)OsSetLogPath(dir.c_str(), static_cast<uint32_t>(dir.size()));

        ResetReplies();
#ifdef LOGTEST_CLIENT_SEAMS
        LogClientSeamSetPrintSink(DiagSink);
        LogClientSeamSetRunClock(FakeClock);
        LogClientSeamSetFlushPeriod(0);
        LogClientSeamSetStormCheckPeriod(0);
#endif

        // The order matters: the bus comes first, then both tasks, then the client, whose
        // synchronous registration needs a task that is ready to answer.
        ASSERT_EQ(OsMsgInit("logtest"), OS_MSG_OK);
        task_.reset(new vyra::test::BusTask(PLOG_SERVER_TASK_NAME, 0, ServiceHandler));
        initTask_.reset(new vyra::test::BusTask(PLOG_SERVER_INIT_TASK_NAME, 0, ServiceHandler));
        ASSERT_EQ(task_->RegResult(), OS_MSG_OK);
        ASSERT_EQ(initTask_->RegResult(), OS_MSG_OK);
        ASSERT_EQ(VyraOmLogClientInit("logtest", 7), 0u);
#ifdef LOGTEST_CLIENT_SEAMS
        // The cache-size thread asks once; wait until its answer has landed so that it cannot
        // change the size under a test later.
        ASSERT_TRUE(WaitFor([] { return PLogGetCacheSize() == 321u; }, 15000));
#endif
    }
    void TearDown() override
    {
        task_.reset();
        initTask_.reset();
    }

private:
    std::string dir_;
    std::unique_ptr<vyra::test::BusTask> task_;
    std::unique_ptr<vyra::test::BusTask> initTask_;
};

// GoogleTest takes ownership of the environment. Registering it from a static initialiser means
// that a test program needs no call of its own to get the service.
const ::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

// Id 0 is the wildcard, so the result is a copy of the whole list in arrival order.
std::vector<Received> Messages(uint32_t msgId)
{
    std::lock_guard<std::mutex> lock(g_mu);
    if (msgId == 0u) {
        return g_messages;
    }
    std::vector<Received> out;
    for (const Received &r : g_messages) {
        if (r.msgId == msgId) {
            out.push_back(r);
        }
    }
    return out;
}

void ClearMessages()
{
    std::lock_guard<std::mutex> lock(g_mu);
    g_messages.clear();
}

// Messages that arrived before the call count too, so clear the list first when only new ones
// matter.
bool WaitForMessages(uint32_t msgId, size_t n, int ms)
{
    return WaitFor([&] { return Messages(msgId).size() >= n; }, ms);
}

void SetReply(uint32_t msgId, std::optional<std::vector<uint8_t>> reply)
{
    std::lock_guard<std::mutex> lock(g_mu);
    // Storing nullopt keeps the entry but silences that id until ResetReplies() replaces the
    // table.
    g_replies[msgId] = std::move(reply);
}

void ResetReplies()
{
    std::lock_guard<std::mutex> lock(g_mu);
    g_replies = DefaultReplies();
}

bool SawDiagnostic(const std::string &text)
{
    return g_diags.HasLine(text);
}

void ClearDiagnostics()
{
    g_diags.Clear();
}

uint32_t Now() { return g_clock.load(); }
void AdvanceClock(uint32_t ms) { g_clock.fetch_add(ms); }

// at() throws std::out_of_range when the field runs past the end. Bytes 0x41, 0x01, 0, 0 give 0x41
// + 0x100 = 321 on any host.
uint32_t U32At(const std::vector<uint8_t> &b, size_t off)
{
    return static_cast<uint32_t>(b.at(off)) | static_cast<uint32_t>(b.at(off + 1)) << 8 |
           static_cast<uint32_t>(b.at(off + 2)) << 16 | static_cast<uint32_t>(b.at(off + 3)) << 24;
}

uint16_t U16At(const std::vector<uint8_t> &b, size_t off)
{
    // The bytes are promoted to int before the shift, so the high byte survives: 0x2C, 0x01 gives
    // 300.
    return static_cast<uint16_t>(b.at(off) | b.at(off + 1) << 8);
}

std::vector<PLogInfo> RecordsOf(const Received &msg)
{
    std::vector<PLogInfo> out;
    if (msg.msgId == PLOG_MSG_MODULE_LOG && msg.data.size() == PLOG_CACHE_BATCH_LEN) {
        const uint32_t count = U32At(msg.data, offsetof(PLogCacheBatch, count));
        // The slot limit ends the loop even if the count field is larger, so the copy never goes
        // past the last slot.
        for (uint32_t i = 0; i < count && i < PLOG_CACHE_BATCH_SLOTS; ++i) {
            PLogInfo rec;
            // The byte buffer need not be aligned for PLogInfo, so the record is copied out
            // instead of being read through a cast pointer.
            std::memcpy(&rec, msg.data.data() + i * sizeof(PLogInfo), sizeof(rec));
            out.push_back(rec);
        }
    } else if (msg.data.size() == sizeof(PLogInfo)) {
        PLogInfo rec;
        std::memcpy(&rec, msg.data.data(), sizeof(rec));
        out.push_back(rec);
    }
    return out;
}

std::vector<PLogInfo> ArrivedRecords(uint16_t logType)
{
    std::vector<PLogInfo> out;
    for (const Received &m : Messages()) {
        // Single records travel under the base id plus their log type, 0 to 3. Other messages are
        // skipped so that their bytes are not taken for a record.
        if (m.msgId < PLOG_MSG_RECORD_BASE || (m.msgId > PLOG_MSG_RECORD_BASE + 3 && m.msgId != PLOG_MSG_MODULE_LOG)) {
            continue;
        }
        for (const PLogInfo &rec : RecordsOf(m)) {
            if (rec.logType == logType) {
                out.push_back(rec);
            }
        }
    }
    return out;
}

std::vector<std::string> ArrivedTexts(uint16_t logType)
{
    std::vector<std::string> out;
    for (const PLogInfo &rec : ArrivedRecords(logType)) {
        out.emplace_back(rec.text, strnlen(rec.text, sizeof(rec.text)));
    }
    return out;
}

// The marker's number is unique in the program, so an older barrier cannot satisfy the wait. Use
// it with types 0 to 3, since module records stay in the client's cache until a flush. The
// barrier's own record remains in the list, which tests that count a type must allow for. A failed
// assertion here ends this function but not the calling test.
void Barrier(uint16_t logType)
{
    static std::atomic<uint32_t> seq{0};
    const std::string marker = "barrier-" + std::to_string(seq.fetch_add(1));
    // Security records pass every threshold; a debug barrier goes through the general call too.
    VyraOmLogGeneralLogRecord(0, logType, "barrier.c", 9, 1, "%s", marker.c_str());
    ASSERT_TRUE(WaitFor([&] {
        for (const std::string &t : ArrivedTexts(logType)) {
            if (t == marker) {
                return true;
            }
        }
        return false;
    })) << "barrier record of type " << logType << " did not arrive";
}

void LogClientTest::SetUp()
{
    ResetReplies();
    // Thresholds as the client starts with them (a test may have forced others).
    (void)LogSetLevelChanged(0);
    // The interface's level setters answer 33 and change nothing, so the thresholds are written
    // directly.
    g_operlogOutputLevel = 3;
    g_syslogOutputLevel = 3;
    g_debuglogOutputLevel = 4;
    g_modulelogOutputLevel = 4;
#ifdef LOGTEST_CLIENT_SEAMS
    LogClientSeamSetFlushPeriod(0);
    LogClientSeamSetStormCheckPeriod(0);
    // Size 0 selects the client's default of 320, replacing the 321 the service reported at
    // program start.
    LogClientSeamSetCacheSize(0);
#endif
    ASSERT_EQ(VyraOmLogSetStormLogPara(STORM_INHIBIT_TIME_DEFAULT, STORM_MONITOR_TIME_DEFAULT,
                                       STORM_REPEAT_NUM_DEFAULT, STORM_TABLE_SIZE_DEFAULT),
              0u);
    DeleteAllStormLog();
    // One call sends at most 400 records and returns nonzero once the cache is empty, so the loop
    // drains whatever a test left behind.
    while (SendLogCacheToServer() == 0u) {
    }
    AdvanceClock(10000000u);
    // Let anything still in flight land before the slate is cleaned.
    Barrier(VYRA_OM_LOG_TYPE_SECURITY);
    // Clearing after the barrier also removes the drained batches and the barrier's own record.
    ClearMessages();
    ClearDiagnostics();
}

void LogClientTest::TearDown()
{
#ifdef LOGTEST_CLIENT_SEAMS
    // A failed ASSERT leaves a test before it can switch its timers off, so they are switched off
    // here as well.
    LogClientSeamSetFlushPeriod(0);
    LogClientSeamSetStormCheckPeriod(0);
#endif
}

}  // namespace logtest
