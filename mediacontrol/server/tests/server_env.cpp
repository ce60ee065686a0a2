/*
 * Runs the real media server inside the test program and gives the tests their ways to reach it. A
 * global gtest environment brings up the log sink, the message bus and the server task, in that
 * order, and takes them down after the last test. Requests go out as bus messages, while log lines
 * and published events come back on other threads into lists guarded by locks, which tests search
 * or poll. The configuration service is started only on demand and then stays for the rest of the
 * run.
 */
#include "server_env.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <gtest/gtest.h>
#include <mutex>

#include "media_config.h"
#include "media_logger.h"
#include "media_module.h"
#include "media_server.h"
#include "media_server_internal.h"
#include "server_task_hand_over.h"
#include "vyra_om_config_client.h"
#include "vyra_om_config_server.h"
#include "vyra_om_cust_util.h"
#include "vyra_os_timer.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

namespace server_test {
namespace {
// Guards g_lines, which any logging thread may append to while a test reads or clears it.
std::mutex g_lock;
std::vector<std::string> g_lines;

// Keeps each log line as "function|text", the form HasLine is asked for. Level, file and line
// number are dropped, so tests do not depend on where a message stands in the source.
void Sink(MediaLogger::Level, const char *function, const char *, int, const char *text)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_lines.push_back(std::string(function) + "|" + text);
}

// Addresses a message to the server's request task. The data is only pointed at, so the caller's
// buffer has to last until the send is done.
void Fill(TagMsgBlock &msg, uint32_t id, uint32_t type, const void *data, uint32_t len)
{
    std::memset(&msg, 0, sizeof(msg));
    msg.msgType = type;
    msg.msgId = id;
    std::strcpy(msg.recvProcName, MEDIA_CTL_SRV_PROC_NAME);
    std::strcpy(msg.recvTaskName, MEDIA_CTL_SRV_TASK_NAME);
    msg.dataLen = len;
    msg.data = const_cast<void *>(data);
}

// A pointer and not a thread object: destroying a std::thread that is still joinable ends the
// program, and this one is joinable until the environment's TearDown.
std::thread *g_configService = nullptr;
std::string g_configRoot;

// Runs once around all the tests of the program, so they share one bus and one server task.
class Env : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The sink comes first so that the lines of the start itself are caught. The server can
        // only join a bus that exists, and no test may send before its task is ready, hence the
        // wait of up to three seconds.
        MediaLogger::LogInit(Sink);
        ASSERT_EQ(OsMsgInit(kBootBusName), 0u);
        ASSERT_EQ(MediaSrvMsgInit(), 0);
        ASSERT_TRUE(MediaSrvWaitTaskReady(3000));
    }
    void TearDown() override
    {
        // The task leaves the bus under the bus's own name.
        EXPECT_EQ(MediaSrvMsgDestory(), 0);
        (void)OsMsgDestroy(kBootBusName);
        if (g_configService != nullptr && g_configService->joinable()) {
            // Blocks until the service's main function returns, so it comes after the bus has been
            // destroyed. The directory goes last, when the service no longer uses it.
            g_configService->join();
        }
        if (!g_configRoot.empty()) {
            vyra::test::RemoveTree(g_configRoot);
        }
    }
};
// Registered while the program's globals are set up, before the tests run. gtest owns the object
// from then on, and the variable only gives the call a place to stand.
const auto *g_env = ::testing::AddGlobalTestEnvironment(new Env);
} // namespace

void StartConfigService()
{
    // The static makes this run once per process. The outcome is kept as well: after a failed
    // start every later call fails at once instead of trying again.
    static const bool started = [] {
        const char defaults[] = "<?xml version=\"1.0\"?>\n<ConfigTable version=\"v1\">\n"
                                "<cfg name=\"AUDIO.MUTE\"><val>0</val></cfg>\n"
                                "<cfg name=\"AUDIO.QUIET\"><val>0</val></cfg>\n"
                                "<cfg name=\"MEDIACTRL.KEYTONEMODE\"><val>1</val></cfg>\n"
                                "<cfg name=\"MEDIACTRL.SPK.SELECT.NAME\"><val>none</val></cfg>\n"
                                "<cfg name=\"AUDIO.LINEIN_LOCALOUT\"><val>0</val></cfg>\n"
                                "<cfg name=\"AUDIO.LINEIN_TYPE\"><val>0</val></cfg>\n"
                                "<cfg name=\"AUDIO.LINEIN_REMOTEOUT\"><val>0</val></cfg>\n"
                                "<cfg name=\"AUDIO.MINIPC_ENABLE\"><val>0</val></cfg>\n"
                                "<cfg name=\"MEDIACTRL.VISOURCESTATE\"><val>1</val></cfg>\n"
                                "<cfg name=\"VIDEO.VO.MOTIONFLUENCYMODE\"><val>0</val></cfg>\n"
                                "<cfg name=\"Mediactrl.Vi.HdmiMainStreamSrcAudioLocalPlay\"><val>1</val></cfg>\n"
                                "<cfg name=\"AUDIO.OUTPUT_MODE\"><val>0</val></cfg>\n"
                                "<cfg name=\"MEDIACTRL.MIC.SELECT.NAME\"><val>none</val></cfg>\n"
                                "<cfg name=\"AUDIO.AVSYNC\"><val>0</val></cfg>\n"
                                "<cfg name=\"Devm.Device.terminalRole\"><val>0</val></cfg>\n"
                                "<cfg name=\"Ai.DirectorEnableInExclusiveFunction\"><val>0</val></cfg>\n"
                                "<cfg name=\"Mediactrl.Vo.doubleScreenPolicy\"><val>0</val></cfg>\n"
                                "<cfg name=\"Devm.Ops.useMode\"><val>0</val></cfg>\n"
                                "<cfg name=\"Mediactrl.Vi.viport0.adaptMode\"><val>0</val></cfg>\n"
                                "</ConfigTable>\n";
        // Each run gets its own directory, so values stored by an earlier run cannot replace the
        // defaults above.
        g_configRoot = vyra::test::MakeTempDir("mcsrv_cfgsvc");
        const std::string cfg = g_configRoot + "/cfg";
        const std::string store = g_configRoot + "/store";
        std::filesystem::create_directories(cfg + "/om");
        std::filesystem::create_directories(store);
        std::ofstream(cfg + "/om/config_default.xml") << defaults;
        std::ofstream(cfg + "/om/config_capability.xml") << "<ConfigCapability><UseDB>true</UseDB></ConfigCapability>";
        // The paths, the files in them and the timer manager are all in place before the service
        // thread starts.
        EXPECT_EQ(VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size())), 0u);
        EXPECT_EQ(VyraOmCustUtilSetStoragePath(store.c_str(), static_cast<uint32_t>(store.size())), 0u);
        EXPECT_EQ(OsTmrManagerInit(0, 10000, 0), 0);
        g_configService = new std::thread([] { (void)VyraConfigTaskMain(); });
        // The service gives no signal when it is ready, so one of the keys from the defaults is
        // read until that succeeds, for at most 20 seconds.
        const bool up = vyra::test::WaitFor(
            [] {
                tagVyraOmConfigVal item;
                std::memset(&item, 0, sizeof(item));
                std::strcpy(item.key, "AUDIO.MUTE");
                // The length of "AUDIO.MUTE" without its terminator.
                item.keyLen = 10;
                return VyraOmConfigStringGet(&item) == 0;
            },
            20000);
        EXPECT_TRUE(up);
        int init = -1;
        // The client registers its module from a thread of its own, as a module of the process.
        std::thread([&init] { init = MediaConfigInit(MEDIA_CTL_SRV_PROC_NAME, "Mediactrl", 300); }).join();
        EXPECT_EQ(init, 0);
        return up && init == 0;
    }();
    // ASSERT leaves only this function. A test that must stop on a failed start has to check for
    // it itself.
    ASSERT_TRUE(started);
}

int SetConfig(const std::string &key, const std::string &value)
{
    return MediaConfigSetValue(key, value);
}

void ClearLines()
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_lines.clear();
}

// Looks for the part anywhere in a line, so a test may give the function name, the text or a piece
// across both. An empty part matches any line there is.
bool HasLine(const std::string &part)
{
    std::lock_guard<std::mutex> guard(g_lock);
    for (const std::string &line : g_lines) {
        if (line.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Polls HasLine for lines logged on other threads. The lines have to be cleared before the action,
// or an old one satisfies the wait at once.
bool WaitLine(const std::string &part, int ms)
{
    return vyra::test::WaitFor([&part] { return HasLine(part); }, ms);
}

// A copy, so a test can go through it without the lock while logging continues.
std::vector<std::string> Lines()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_lines;
}

Answer Request(uint32_t id, const void *data, uint32_t len, uint32_t timeoutMs)
{
    TagMsgBlock msg;
    Fill(msg, id, 1, data, len);
    return Exchange(msg, timeoutMs);
}

// Sends and waits for the reply. The data is copied out before the reply goes back to the bus, so
// an Answer stays valid on its own. Without a reply, or with an empty one, the data is empty and
// only the result tells what happened.
Answer Exchange(TagMsgBlock &msg, uint32_t timeoutMs)
{
    TagMsgBlock *resp = nullptr;
    Answer answer;
    answer.result = OsMsgSynSend(&msg, &resp, timeoutMs);
    if (resp != nullptr) {
        if (resp->data != nullptr && resp->dataLen > 0) {
            const auto *bytes = static_cast<const uint8_t *>(resp->data);
            answer.data.assign(bytes, bytes + resp->dataLen);
        }
        (void)OsMsgSynRespFree(resp);
    }
    return answer;
}

// Returns whether the bus took the message, not what the handler made of it. A test sees that only
// by its effects, such as a log line.
uint32_t Post(uint32_t id, uint32_t type, const void *data, uint32_t len)
{
    TagMsgBlock msg;
    Fill(msg, id, type, data, len);
    return OsMsgAsynSend(&msg);
}

// Takes the server back to its unloaded state between tests, whichever state a test left it in.
// The work is handed to the server task while that still accepts it, and done on the calling
// thread otherwise.
void UninitializeOnServerTask()
{
    if (!MediaSrvIsInitialized()) {
        // The server serves no request while it is not initialised (it only refuses them), so
        // whatever a capability left loaded goes here; a hand-over would be refused too.
        (void)MediaStartUnInitializer();
        return;
    }
    const bool ran = RunOnServerTask([] {
        (void)MediaUninitialize();
        // Whatever the capability made of the uninitialisation, the next start is afresh.
        (void)MediaStartUnInitializer();
    });
    EXPECT_TRUE(ran) << "the server task never took the uninitialisation";
}

namespace {
// Guards g_events, which the subscriber's task fills and the tests read.
std::mutex g_eventLock;
// Shared by all subscribers; a new one empties it, so a test sees only what arrived since its own
// was made.
std::vector<std::vector<uint8_t>> g_events;

// Runs on the subscriber's task. Messages other than the server's events are passed over, and the
// bytes are copied so that the record outlives the message.
int CaptureEvent(TagMsgBlock *msg)
{
    if (msg->msgId != MEDIA_SRV_EVENT_MSG_ID) {
        return 0;
    }
    const auto *bytes = static_cast<const uint8_t *>(msg->data);
    std::lock_guard<std::mutex> guard(g_eventLock);
    g_events.emplace_back(bytes, bytes + msg->dataLen);
    return 0;
}
} // namespace

struct EventSubscriber::Impl {
    // The bus refuses a message to a full queue: the observer cases raise bursts of 200 events
    // from four threads, which a queue of 64 could not hold while a busy machine kept the
    // subscriber from reading (one event refused in a loaded run).
    Impl() : task("NotifySubTask", 1024, CaptureEvent) {}
    vyra::test::BusTask task;
    // Kept for the subscriber's whole life because unsubscribing needs the same record.
    OsMsgSubscribeInfo record;
};

// The receiving task exists before the subscription is made, so the first event already has
// somewhere to go. The name entered below must be the one the task was created with.
EventSubscriber::EventSubscriber() : impl_(new Impl)
{
    Clear();
    std::memset(&impl_->record, 0, sizeof(impl_->record));
    impl_->record.eventId = MEDIA_SRV_EVENT_MSG_ID;
    std::strcpy(impl_->record.pubProcName, MEDIA_CTL_SRV_PROC_NAME);
    std::strcpy(impl_->record.pubTaskName, MEDIA_CTL_SRV_TASK_NAME);
    std::strcpy(impl_->record.subTaskName, "NotifySubTask");
    EXPECT_EQ(OsMsgSubscribeEvent(&impl_->record, 1), OS_MSG_OK);
}

EventSubscriber::~EventSubscriber()
{
    (void)OsMsgUnsubscribeEvent(&impl_->record, 1);
    // Only after unsubscribing, so that the task is still there for events sent up to that point.
    delete impl_;
}

size_t EventSubscriber::Count() const
{
    std::lock_guard<std::mutex> guard(g_eventLock);
    return g_events.size();
}

std::vector<std::vector<uint8_t>> EventSubscriber::Events() const
{
    std::lock_guard<std::mutex> guard(g_eventLock);
    return g_events;
}

// Picks the texts of one event from the raw records. A record is a 4-byte event id, a 4-byte
// length and the text from byte 8 on. The length includes the terminator: 6 gives a string of 5
// characters, and a length of 0 is left out.
std::vector<std::string> EventSubscriber::Texts(int32_t event) const
{
    std::vector<std::string> texts;
    // Events() hands back a copy, so the records are decoded without holding the lock and the
    // subscriber's task is not kept waiting.
    for (const std::vector<uint8_t> &record : Events()) {
        int32_t id = 0;
        uint32_t len = 0;
        std::memcpy(&id, record.data(), 4);
        std::memcpy(&len, record.data() + 4, 4);
        if (id == event && len > 0) {
            texts.emplace_back(reinterpret_cast<const char *>(record.data() + 8), len - 1);
        }
    }
    return texts;
}

void EventSubscriber::Clear()
{
    std::lock_guard<std::mutex> guard(g_eventLock);
    g_events.clear();
}

} // namespace server_test
