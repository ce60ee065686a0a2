/*
 * Keeps what the projection library emits (events, log lines, log creations) in one mutex-guarded
 * store, from which tests take copies or wait for a count. A googletest environment, registered
 * during static initialisation, redirects the state folders to a temporary directory, installs the
 * log and sleep hooks, then starts the bus and the tasks that answer log requests. Within that
 * process-wide setup EngineTest starts and stops the engine around each test, with RecordEvent as
 * the application callback. The two barriers send a marker the same way as real work, so a test
 * can tell when earlier work has come through.
 */
#include "projection_env.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "projection_client_device.h"
#include "vyra_om_log_client.h"
#include "vyra_os_log.h"
#include "vyra_os_msg.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_log_stand_in.h"
#include "vyra_test_temp_dir.h"

namespace projtest {
namespace {

// Sinks called from the library's threads outlive the process's threads.
struct Shared {
    // Guards all four containers below. It is not recursive, so callbacks into a test must run
    // with it released.
    std::mutex mu;
    std::vector<Event> events;
    std::vector<Line> lines;
    std::vector<CreateLogConfig> created;
    // Bytes to copy from the data pointer, by event id. ClearEvents leaves it alone, so a length
    // set by one test still holds for later tests of the process.
    std::map<uint32_t, size_t> dataLen;
};
Shared &S()
{
    // Allocated on first use and not deleted, so no static destructor takes the mutex away from a
    // thread that still logs during exit.
    static Shared *s = new Shared;
    return *s;
}

std::atomic<bool> g_noSleep{false};
std::atomic<EventWatch> g_eventWatch{nullptr};
constexpr uint32_t kBarrierEvent = 0xFEu;

void Sleep(uint32_t ms)
{
    if (!g_noSleep.load()) {
        // Integer division: 25 ms becomes 2 ms, and anything below 10 ms becomes 0.
        std::this_thread::sleep_for(std::chrono::milliseconds(ms / 10u));
    }
}

std::atomic<LineWatch> g_lineWatch{nullptr};

void Tap(uint32_t level, const char *file, uint32_t, const char *text)
{
    {
        std::lock_guard<std::mutex> lock(S().mu);
        // Caps the memory of a long run. Lines past the cap are not kept, so CountLines does not
        // see them, but the watch below still gets them.
        if (S().lines.size() < 200000u) {
            S().lines.push_back({level, file, text});
        }
    }
    // Loaded once, so the pointer tested is the pointer called. The lock is already released here,
    // which lets a watch call SawLine or Lines without deadlocking.
    LineWatch watch = g_lineWatch.load();
    if (watch != nullptr) {
        watch(text);
    }
}

int LogServiceHandler(TagMsgBlock *msg)
{
    return vyra::test::AnswerLogServiceRequest(msg, [](const CreateLogConfig &c) {
        std::lock_guard<std::mutex> lock(S().mu);
        S().created.push_back(c);
    });
}

class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        dir_ = vyra::test::MakeTempDir("projclient");
        const std::string &dir = dir_;
        ASSERT_FALSE(dir.empty());
        // The folders are redirected before the bus and the engine start, so whatever reads these
        // variables later finds the temporary directory. The last argument 1 overwrites inherited
        // values.
        setenv("XDG_STATE_HOME", dir.c_str(), 1);
        setenv("HOME", dir.c_str(), 1);
        // The user's data folder (trust tokens) is the test's own, also when the account names one.
        setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
        (void)OsSetLogPath(dir.c_str(), static_cast<uint32_t>(dir.size()));
        ProjectionClientLogSeamSetTap(Tap);
        ProjectionClientSeamSetSleep(Sleep);
        ASSERT_EQ(OsMsgInit(PROJECTION_PROC_NAME), OS_MSG_OK);
        task_.reset(new vyra::test::BusTask(PLOG_SERVER_TASK_NAME, 0, LogServiceHandler));
        initTask_.reset(new vyra::test::BusTask(PLOG_SERVER_INIT_TASK_NAME, 0, LogServiceHandler));
        ASSERT_EQ(task_->RegResult(), OS_MSG_OK);
        ASSERT_EQ(initTask_->RegResult(), OS_MSG_OK);
    }
    void TearDown() override
    {
        // Ends every task loop of the process, the engine's included.
        (void)OsMsgUninit();
        // The tasks are released once the bus has ended their loops, and the directory goes last,
        // when those loops can no longer write to it.
        task_.reset();
        initTask_.reset();
        vyra::test::RemoveTree(dir_);
    }

private:
    std::string dir_;
    std::unique_ptr<vyra::test::BusTask> task_;
    std::unique_ptr<vyra::test::BusTask> initTask_;
};

// The variable exists only so that the registration runs before main. Googletest owns the object,
// so nothing here may delete it.
const ::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

void SetLineWatch(LineWatch watch)
{
    g_lineWatch.store(watch);
}

void SetEventWatch(EventWatch watch)
{
    // A notifying thread that has already loaded the old pointer can still call it shortly after
    // this returns.
    g_eventWatch.store(watch);
}

void RecordEvent(uint32_t id, uint32_t p1, uint32_t p2, void *data)
{
    // Called before any lock is taken, so the watch may itself query Events.
    const EventWatch watch = g_eventWatch.load();
    if (watch != nullptr) {
        watch(id, p1, p2);
    }
    Event e;
    e.id = id;
    e.p1 = p1;
    e.p2 = p2;
    e.hasData = data != nullptr;
    if (data != nullptr) {
        // The pointer carries no length, so the id decides: two ids give it in p1, three in p2,
        // and the rest use the length set by ExpectDataLen. An id without a set length is stored
        // with hasData true and no bytes.
        size_t n = 0;
        if (id == CORVALINK_ON_CAST_CLIENT_LIST || id == CORVALINK_ON_WFD_CODE_LIST) {
            n = p1;
        } else if (id == CORVALINK_ON_LOG_UPLOAD_VERIFY_CODE_RESULT || id == CORVALINK_ON_DIAGNOSIS_RESULT_NOTIFY ||
                   id == CORVALINK_ON_MIRROR_TOOLBAR_STATUS_CHANGE_NOTIFY) {
            n = p2;
        } else {
            std::lock_guard<std::mutex> lock(S().mu);
            auto it = S().dataLen.find(id);
            n = it != S().dataLen.end() ? it->second : 0u;
        }
        const auto *b = static_cast<const uint8_t *>(data);
        e.data.assign(b, b + n);
    }
    std::lock_guard<std::mutex> lock(S().mu);
    S().events.push_back(std::move(e));
}

std::vector<Event> Events()
{
    std::lock_guard<std::mutex> lock(S().mu);
    return S().events;
}

std::vector<Event> EventsWithId(uint32_t id)
{
    std::vector<Event> out;
    for (const Event &e : Events()) {
        if (e.id == id) {
            out.push_back(e);
        }
    }
    return out;
}

void ExpectDataLen(uint32_t id, size_t len)
{
    // Has to be set before the event arrives, because the bytes are copied when it is recorded and
    // cannot be fetched afterwards.
    std::lock_guard<std::mutex> lock(S().mu);
    S().dataLen[id] = len;
}

void ClearEvents()
{
    std::lock_guard<std::mutex> lock(S().mu);
    S().events.clear();
}

bool WaitForEvents(uint32_t id, size_t n, int ms)
{
    // Counts every such event since the last ClearEvents, not just new ones: with two already
    // recorded, n = 2 returns at once and n = 3 waits.
    return WaitFor([&] { return EventsWithId(id).size() >= n; }, ms);
}

void NotifyBarrier()
{
    // Earlier barriers leave their markers in the list, so the wait is for one more than now. With
    // one marker present it waits for the second.
    size_t before = EventsWithId(kBarrierEvent).size();
    ASSERT_EQ(ProjectionClientPostEvent(kBarrierEvent, 0, 0, 0, nullptr, 0, 0), 0u);
    ASSERT_TRUE(WaitForEvents(kBarrierEvent, before + 1, 30000));
}

namespace {
std::atomic<uint32_t> g_mainMarks{0};
uint32_t CountMainMark(uint32_t, const uint8_t *, uint32_t)
{
    g_mainMarks.fetch_add(1u);
    return 0u;
}
}  // namespace

void MainBarrier(uint32_t markerId)
{
    const uint32_t before = g_mainMarks.load();
    ProjectionClientSeamSetHandler(markerId, CountMainMark);
    ASSERT_EQ(ProjectionClientPostRequest(markerId, 0u, nullptr, 0u, 0u), 0u);
    // The counter is never reset, so only growth past the earlier value shows that this marker was
    // handled.
    ASSERT_TRUE(WaitFor([&] { return g_mainMarks.load() > before; }, 30000));
    ProjectionClientSeamSetHandler(markerId, nullptr);
    // The order matters: handled requests may post events, so the event marker must be queued
    // after the request marker has been handled.
    NotifyBarrier();
}

std::string DataText(const Event &e)
{
    if (e.data.empty()) {
        return std::string();
    }
    const char *p = reinterpret_cast<const char *>(e.data.data());
    // strnlen stops at the end of the copied bytes when they hold no terminating zero.
    return std::string(p, strnlen(p, e.data.size()));
}

std::vector<Line> Lines()
{
    std::lock_guard<std::mutex> lock(S().mu);
    return S().lines;
}

bool SawLine(const std::string &text)
{
    return CountLines(text) != 0;
}

size_t CountLines(const std::string &text)
{
    size_t n = 0;
    for (const Line &l : Lines()) {
        // Counts lines, not occurrences: a line that contains the text twice adds one.
        n += l.text.find(text) != std::string::npos ? 1u : 0u;
    }
    return n;
}

void ClearLines()
{
    std::lock_guard<std::mutex> lock(S().mu);
    S().lines.clear();
}

std::vector<CreateLogConfig> CreatedLogs()
{
    // The HTTP client the engine starts creates its own log once per process ("DataProjection.log");
    // the tests count the projection library's logs.
    std::lock_guard<std::mutex> lock(S().mu);
    std::vector<CreateLogConfig> out;
    for (const CreateLogConfig &c : S().created) {
        if (std::strncmp(c.name, "DataProjection.log", sizeof(c.name)) != 0) {
            out.push_back(c);
        }
    }
    return out;
}

void SetFastSleeps(bool noSleep)
{
    g_noSleep.store(noSleep);
}

void EngineTest::SetUp()
{
    // Must come before the initialisation: an init event left by the previous test would satisfy
    // the wait below at once.
    ClearEvents();
    CorvalinkAppInfo info;
    std::memset(&info, 0, sizeof(info));
    std::strcpy(info.clientName, "meeting room pc");
    std::strcpy(info.extraInfo, "second text");
    ASSERT_EQ(CorvalinkInitialize(&info, RecordEvent), 0u);
    ASSERT_TRUE(WaitForEvents(CORVALINK_ON_INIT_FINISH, 1));
    ASSERT_NE(ProjectionClientGetGlbCfg(), nullptr);
    // The start-up switches the virtual devices off on a thread of its own: a test begins after it
    // (its device commands and the camera's status are then the test's own).
    ASSERT_TRUE(ProjectionVDevWaitStartUpForTest(30000u));
    // Only the log lines are cleared, so the init event is still in Events when the test body
    // begins.
    ClearLines();
}

void EngineTest::TearDown()
{
    // Both watches go before the shutdown, so its events and lines are not handed to the watch of
    // a finished test.
    SetEventWatch(nullptr);
    SetLineWatch(nullptr);
    EXPECT_EQ(CorvalinkUninitialize(), 0u);
    EXPECT_EQ(ProjectionClientGetGlbMngr(), nullptr);
    EXPECT_EQ(ProjectionClientGetGlbCfg(), nullptr);
}

}  // namespace projtest
