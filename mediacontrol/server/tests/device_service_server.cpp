#include "device_service_server.h"

#include <filesystem>
#include <fstream>

#include "media.h"
#include "media_capability.h"
#include "vyra_om_cust_util.h"

namespace server_test {

void DeviceServiceTest::SetUp()
{
    StreamServerTest::SetUp();
    Media *media = IMedia::GetMedia(static_cast<int>(kSrvTestDevSvcScriptType));
    ASSERT_NE(media, nullptr);
    svc_ = static_cast<SrvTestDevSvcScript *>(media->Interfaces());
    // The capability file is read once per process: the first test writes it.
    static const bool loaded = [] {
        const std::string cfg = VyraOmCustUtilGetCfgPath(0);
        std::filesystem::create_directories(cfg + "/mediacontrol/capability");
        std::ofstream(cfg + "/mediacontrol/capability/capability.xml") << kDeviceServiceCapabilities;
        MediaCapabilityInit(0);
        return true;
    }();
    (void)loaded;
}

} // namespace server_test
