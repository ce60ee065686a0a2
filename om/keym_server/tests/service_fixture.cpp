/*
 * Brings the key-management service up once per test program and lets the tests observe it. A
 * global gtest environment makes a temporary storage folder, sets up the bus with two recording
 * tasks, runs the service's task main on its own thread, waits for its report and then starts the
 * client. Service log lines pass through a tap into a list under a mutex, which tests clear and
 * search. The path, recorder and timing functions hand out what this start-up has set, so they are
 * of use only while tests run.
 */
#include "service_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

#include "keym_server_internal.h"
#include "vyra_keym_server.h"
#include "vyra_om_cust_util.h"
#include "vyra_om_keym_client.h"
#include "vyra_os_log.h"
#include "vyra_os_msg.h"
#include "vyra_os_sysctrl.h"
#include "vyra_test_temp_dir.h"

namespace keymsrv {
namespace {

std::mutex g_logMu;
std::vector<std::string> g_serverLog;
std::unique_ptr<keymtest::RecordingTask> g_sysctrl;
std::unique_ptr<keymtest::RecordingTask> g_events;
std::chrono::milliseconds g_timeToReport{0};
std::string g_storage;

void ServerTap(uint32_t, const char *text)
{
    std::lock_guard<std::mutex> lock(g_logMu);
    g_serverLog.emplace_back(text);
}

class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Removed at the program's exit, once the service and its log have written their last.
        const std::string made = vyra::test::MakeProgramTempDir("keymsrv");
        ASSERT_FALSE(made.empty());
        const char *dir = made.c_str();
        // The environment, the storage path and the log tap are set before the service thread
        // starts, so its first files and log lines already go to the right place.
        setenv("HOME", dir, 1);
        setenv("XDG_STATE_HOME", dir, 1);
        (void)OsSetLogPath(dir, static_cast<uint32_t>(std::strlen(dir)));
        g_storage = std::string(dir) + "/storage";
        ASSERT_EQ(mkdir(g_storage.c_str(), 0700), 0);
        ASSERT_EQ(VyraOmCustUtilSetStoragePath(g_storage.c_str(), static_cast<uint32_t>(g_storage.size())), 0u);
        KeymServerSetLogTapForTest(ServerTap);

        ASSERT_EQ(OsMsgInit(OS_SYSCTRL_NAME), OS_MSG_OK);
        // The recorders and the subscription exist before the service does; otherwise its created
        // notice or start event could pass unseen.
        g_sysctrl.reset(new keymtest::RecordingTask(OS_SYSCTRL_NAME));
        g_events.reset(new keymtest::RecordingTask("keymEvSink"));
        ASSERT_EQ(g_sysctrl->reg_, OS_MSG_OK);
        ASSERT_EQ(g_events->reg_, OS_MSG_OK);
        OsMsgSubscribeInfo sub;
        std::memset(&sub, 0, sizeof(sub));
        sub.eventId = KEYM_MSG_SERVER_STARTED;
        std::strcpy(sub.pubProcName, KEYM_SERVER_PROC_NAME);
        std::strcpy(sub.pubTaskName, KEYM_SERVER_EVENT_TASK_NAME);
        std::strcpy(sub.subTaskName, "keymEvSink");
        ASSERT_EQ(OsMsgSubscribeEvent(&sub, 1), OS_MSG_OK);

        // The boot hands the task main its boot entry and waits up to 10 s for the report.
        const auto start = std::chrono::steady_clock::now();
        service_ = std::thread([this] { (void)VyraKeymTaskMain(&bootEntry_); });
        ASSERT_TRUE(keymtest::WaitFor(
            [] { return !g_sysctrl->Messages(OS_MSG_SERVICE_CREATED).empty(); }, 10000));
        g_timeToReport =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        ASSERT_EQ(VyraOmKeymInit("keymtest"), 0u);
    }
    void TearDown() override
    {
        VyraOmKeymUnInit();
        g_events.reset();
        g_sysctrl.reset();
        (void)OsMsgDestroy(OS_SYSCTRL_NAME);
        // Not joinable when SetUp stopped before starting the thread; join() would then throw.
        if (service_.joinable()) {
            service_.join();
        }
        (void)OsMsgUninit();
    }

private:
    OsTaskInfo bootEntry_{"omkeymserver", 0, 0, 0, nullptr, nullptr};
    std::thread service_;
};

// Initialising this static registers the environment before main runs. gtest takes ownership and
// deletes it.
const ::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

const std::string &StorageDir() { return g_storage; }
std::string KeyDir() { return g_storage + "/" + KEYM_SERVER_DIR; }
std::string MasterDir() { return g_storage + "/" + KEYM_SERVER_MASTER_DIR; }
std::string MasterFile() { return MasterDir() + "/" + KEYM_SERVER_MASTER_FILE; }
std::string StoreFile() { return KeyDir() + "/" + KEYM_SERVER_STORE_FILE; }
keymtest::RecordingTask &Sysctrl() { return *g_sysctrl; }
keymtest::RecordingTask &EventSink() { return *g_events; }
std::chrono::milliseconds TimeToReport() { return g_timeToReport; }

void ClearServerLog()
{
    std::lock_guard<std::mutex> lock(g_logMu);
    g_serverLog.clear();
}

bool ServerLogged(const std::string &text)
{
    std::lock_guard<std::mutex> lock(g_logMu);
    for (const std::string &l : g_serverLog) {
        // Compares the whole line, so callers must spell out every number and path in it.
        if (l == text) {
            return true;
        }
    }
    return false;
}

std::vector<uint8_t> ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, the same as an empty file.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string &path, const std::vector<uint8_t> &bytes)
{
    // The mode 0600 applies only when the file is created here; an existing file keeps its own.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
}

}  // namespace keymsrv
