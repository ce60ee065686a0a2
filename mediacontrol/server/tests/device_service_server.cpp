/*
 * Boots the media server from a configuration directory written for each test and finds the
 * plug-in object that the tests drive. SetUp depends on its order: the library file must be on
 * disk before MediaInitialize, and the media is looked up after it. Test bodies then hand work to
 * the server task through OnServer and read the plug-in's recorded calls through CallsOf.
 */
#include "device_service_server.h"

#include <filesystem>
#include <fstream>

#include "media.h"
#include "media_capability.h"
#include "media_module.h"
#include "media_server.h"
#include "media_sync_callback.h"
#include "server_env.h"
#include "vyra_om_cust_util.h"

namespace server_test {

void DeviceServiceTest::SetUp()
{
    const std::string cfg = dir_.path() + "/cfg";
    std::filesystem::create_directories(cfg + "/mediacontrol/library");
    std::ofstream(cfg + "/mediacontrol/library/library.xml") << "<r><lib>srvtest_devsvc</lib></r>";
    ASSERT_EQ(VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size())), 0u);
    // The capability file is read once per process: the first test writes it.
    static const bool loaded = [&cfg] {
        std::filesystem::create_directories(cfg + "/mediacontrol/capability");
        std::ofstream(cfg + "/mediacontrol/capability/capability.xml") << kDeviceServiceCapabilities;
        MediaCapabilityInit(0);
        return true;
    }();
    (void)loaded;
    ClearLines();
    ASSERT_EQ(MediaInitialize("./"), 0);
    // Saved ahead of the next ClearLines, which would otherwise lose the start-up output.
    initLines_ = Lines();
    Media *media = IMedia::GetMedia(static_cast<int>(kSrvTestDevSvcScriptType));
    ASSERT_NE(media, nullptr);
    svc_ = static_cast<SrvTestDevSvcScript *>(media->Interfaces());
    ClearLines();
}

void DeviceServiceTest::TearDown()
{
    UninitializeOnServerTask();
}

void DeviceServiceTest::OnServer(const std::function<void()> &work)
{
    SyncCallback callback;
    callback.SetCallback(work);
    callback.Run();
}

std::vector<std::string> DeviceServiceTest::CallsOf(const std::string &prefix)
{
    std::vector<std::string> found;
    for (const std::string &call : Svc().Calls()) {
        // With position 0, rfind can match only at the very start: prefix "Open" takes
        // "OpenCamera" but not "ReOpen". An empty prefix takes every call.
        if (call.rfind(prefix, 0) == 0) {
            found.push_back(call);
        }
    }
    return found;
}

} // namespace server_test
