#include "cert_service_env.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "cert_client_internal.h"
#include "cert_frame.h"
#include "keym_server_internal.h"
#include "vyra_keym_server.h"
#include "vyra_om_cert_server.h"
#include "vyra_om_cust_util.h"
#include "vyra_test_paths.h"
#include "vyra_os_log.h"
#include "vyra_os_msg.h"
#include "vyra_test_temp_dir.h"

namespace certsrv {
namespace {

std::mutex &LogMu()
{
    static std::mutex &mu = *new std::mutex;  // outlives exit: service threads still log
    return mu;
}
std::vector<std::string> &Lines()
{
    static std::vector<std::string> &lines = *new std::vector<std::string>;
    return lines;
}
void ServerTap(uint32_t, const char *text)
{
    std::lock_guard<std::mutex> lock(LogMu());
    Lines().emplace_back(text);
}

// What the service logged while it started, kept for the tests that look at its start-up
// whatever ran (and cleared the log) before them.
std::vector<std::string> &StartupLines()
{
    static std::vector<std::string> &lines = *new std::vector<std::string>;
    return lines;
}

std::string g_root;
keymtest::RecordingTask *g_sysctrl = nullptr;
OsTaskInfo g_keymBoot{};
OsTaskInfo g_certBoot{};

size_t Created()
{
    return g_sysctrl->Messages(OS_MSG_SERVICE_CREATED).size();
}

class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The services' threads run until the program exits: so does their folder.
        const std::string made = vyra::test::MakeProgramTempDir("certsrv");
        ASSERT_FALSE(made.empty());
        const char *dir = made.c_str();
        setenv("HOME", dir, 1);
        setenv("XDG_STATE_HOME", dir, 1);
        (void)OsSetLogPath(dir, static_cast<uint32_t>(std::strlen(dir)));
        g_root = std::string(dir) + "/storage";
        ASSERT_EQ(mkdir(g_root.c_str(), 0700), 0);
        ASSERT_EQ(VyraOmCustUtilSetStoragePath(g_root.c_str(), static_cast<uint32_t>(g_root.size())), 0u);
        const std::string cfg = CERT_SHIPPED_CONFIG;
        ASSERT_EQ(VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size())), 0u);
        CertSrvSetLogTapForTest(ServerTap);

        ASSERT_EQ(OsMsgInit(OS_SYSCTRL_NAME), OS_MSG_OK);
        // The bus lives for the whole program: the services' threads never end before exit.
        g_sysctrl = new keymtest::RecordingTask(OS_SYSCTRL_NAME);
        ASSERT_EQ(g_sysctrl->reg_, OS_MSG_OK);

        // As the boot list orders them: the key-management stand-in first, each reported up
        // within the boot's 10 s before the next one starts.
        std::thread([] { (void)VyraKeymTaskMain(&g_keymBoot); }).detach();
        ASSERT_TRUE(keymtest::WaitFor([] { return Created() >= 1u; }, 10000));
        std::thread([] { (void)VyraCertTaskMain(&g_certBoot); }).detach();
        ASSERT_TRUE(keymtest::WaitFor([] { return Created() >= 2u; }, 10000));
        ASSERT_TRUE(keymtest::WaitFor([] { return cert::MainTaskServing(); }, 10000));
        ASSERT_TRUE(keymtest::WaitFor([] { return ServerLogged("VyraOmCertUseCertThread finish."); }, 10000));
        {
            std::lock_guard<std::mutex> lock(LogMu());
            StartupLines() = Lines();
        }
        ASSERT_EQ(VyraOmCertSetProcessName("certsrvtest"), 0u);
    }
};

::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

const std::string &StorageRoot()
{
    return g_root;
}

keymtest::RecordingTask &Sysctrl()
{
    return *g_sysctrl;
}

void ClearServerLog()
{
    std::lock_guard<std::mutex> lock(LogMu());
    Lines().clear();
}

size_t ServerLoggedCount(const std::string &text)
{
    std::lock_guard<std::mutex> lock(LogMu());
    size_t n = 0;
    for (const std::string &l : Lines()) {
        n += l.find(text) != std::string::npos ? 1u : 0u;
    }
    return n;
}

bool ServerLogged(const std::string &text)
{
    return ServerLoggedCount(text) != 0u;
}

bool StartupLogged(const std::string &text)
{
    std::lock_guard<std::mutex> lock(LogMu());
    for (const std::string &l : StartupLines()) {
        if (l.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace certsrv
