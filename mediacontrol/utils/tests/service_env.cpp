#include "service_env.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <unistd.h>

#include "media_config.h"
#include "media_sync_callback.h"
#include "vyra_om_config_client.h"
#include "vyra_om_config_server.h"
#include "vyra_om_cust_util.h"
#include "vyra_os_msg.h"
#include "vyra_os_timer.h"
#include "vyra_test_wait.h"

namespace svc {
namespace {

const char kDefaults[] = "<?xml version=\"1.0\"?>\n<ConfigTable version=\"v7\">\n"
                         "<cfg name=\"AUDIO.MUTE\"><val>0</val></cfg>\n"
                         "<cfg name=\"AUDIO.QUIET\"><val>0</val></cfg>\n"
                         "<cfg name=\"MEDIACTRL.VO.VOPORT3.FRAMERATE\"><val>0</val></cfg>\n"
                         "<cfg name=\"MEDIACTRL.VO.VOPORT0.WIDTH\"><val>99999999999</val></cfg>\n"
                         "<cfg name=\"MEDIACTRL.VO.AUTODISMODE\"><val>7</val></cfg>\n"
                         "<cfg name=\"Devm.Device.terminalRole\"><val>0</val></cfg>\n"
                         "<cfg name=\"MEDIACTRL.TEST.A\"><val>a0</val></cfg>\n"
                         "<cfg name=\"MEDIACTRL.TEST.B\"><val>b0</val></cfg>\n"
                         "<cfg name=\"MEDIACTRL.TEST.C\"><val>c0</val></cfg>\n"
                         "<cfg name=\"DEVM.OPS.BYOM.USB.MODE\"><val>2</val></cfg>\n";
const char kDefaultsEnd[] = "</ConfigTable>\n";

// The stand-in server task: runs handed-over call objects one at a time.
struct Server {
    std::mutex lock;
    std::condition_variable cv;
    std::deque<const SyncCallback *> queue;
    std::deque<const SyncCallback *> done;
    bool hold = false;
    std::thread::id id;
};
Server &Srv()
{
    static Server *server = new Server(); // outlives the threads at exit
    return *server;
}

void ServerLoop()
{
    Server &s = Srv();
    std::unique_lock<std::mutex> lock(s.lock);
    s.id = std::this_thread::get_id();
    for (;;) {
        s.cv.wait(lock, [&] { return !s.queue.empty() && !s.hold; });
        const SyncCallback *call = s.queue.front();
        s.queue.pop_front();
        lock.unlock();
        (void)SyncCallback::IsAvailableAndExecute(const_cast<SyncCallback *>(call));
        lock.lock();
        s.done.push_back(call);
        s.cv.notify_all();
    }
}

void HandToServer(const SyncCallback &call)
{
    Server &s = Srv();
    std::unique_lock<std::mutex> lock(s.lock);
    s.queue.push_back(&call);
    s.cv.notify_all();
    s.cv.wait(lock, [&] {
        for (auto it = s.done.begin(); it != s.done.end(); ++it) {
            if (*it == &call) {
                s.done.erase(it);
                return true;
            }
        }
        return false;
    });
}

std::filesystem::path g_root;
std::thread g_service;

// Stops the service and removes its files when the program ends.
class ServiceCleanup : public ::testing::Environment {
public:
    void TearDown() override
    {
        if (g_service.joinable()) {
            (void)OsMsgDestroy("sysctrl");
            g_service.join();
        }
        if (!g_root.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(g_root, ec);
        }
    }
};
[[maybe_unused]] ::testing::Environment *const g_cleanup = ::testing::AddGlobalTestEnvironment(new ServiceCleanup);

void WriteFile(const std::filesystem::path &path, const std::string &text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

} // namespace

void Start(const std::string &extraDefaults)
{
    static bool started = [&] {
        const std::filesystem::path root =
            std::filesystem::temp_directory_path() / ("mcutils_svc_" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        g_root = root;
        const std::string cfg = (root / "cfg").string();
        const std::string store = (root / "store").string();
        WriteFile(root / "cfg/om/config_default.xml", kDefaults + extraDefaults + kDefaultsEnd);
        WriteFile(root / "cfg/om/config_capability.xml", "<ConfigCapability><UseDB>true</UseDB></ConfigCapability>");
        std::filesystem::create_directories(store);
        EXPECT_EQ(VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size())), 0u);
        EXPECT_EQ(VyraOmCustUtilSetStoragePath(store.c_str(), static_cast<uint32_t>(store.size())), 0u);
        EXPECT_EQ(OsTmrManagerInit(0, 10000, 0), 0);
        // The bus process stands for the other modules' process: the service does not notify the
        // writer's own process, and the media-control module is registered under its own name.
        EXPECT_EQ(OsMsgInit("sysctrl"), 0u);
        g_service = std::thread([] { (void)VyraConfigTaskMain(); });
        std::thread(ServerLoop).detach();
        const bool up = vyra::test::WaitFor(
            [] {
                tagVyraOmConfigVal item;
                std::memset(&item, 0, sizeof(item));
                std::strcpy(item.key, "AUDIO.MUTE");
                item.keyLen = 10;
                return VyraOmConfigStringGet(&item) == 0;
            },
            20000);
        EXPECT_TRUE(up);
        uint32_t init = 1;
        std::thread([&] { init = static_cast<uint32_t>(MediaConfigInit(MEDIA_CTL_SRV_PROC_NAME, "Mediactrl", 300)); })
            .join();
        EXPECT_EQ(init, 0u);
        return true;
    }();
    (void)started;
    RegisterSyncFunction(HandToServer);
}

std::thread::id ServerThread()
{
    Server &s = Srv();
    std::lock_guard<std::mutex> lock(s.lock);
    return s.id;
}

void HoldServer(bool hold)
{
    Server &s = Srv();
    std::lock_guard<std::mutex> lock(s.lock);
    s.hold = hold;
    s.cv.notify_all();
}

unsigned Set(const std::string &key, const std::string &value)
{
    tagVyraOmConfigVal item;
    std::memset(&item, 0, sizeof(item));
    std::strncpy(item.key, key.c_str(), sizeof(item.key) - 1);
    item.keyLen = static_cast<uint8_t>(key.size());
    std::strncpy(item.value.data, value.c_str(), sizeof(item.value.data) - 1);
    item.value.len = static_cast<uint32_t>(value.size());
    return VyraOmConfigStringSet(item);
}

} // namespace svc
