// The media-control service started as the system starts it: the boot reads a signed boot
// list, loads the service library by name and runs its entry; the server then answers a
// client's INITIALIZE, announces itself, and the service listed after it still starts.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media_module.h"
#include "media_server.h"
#include "signing_util.h"
#include "vyra_om_config_client.h"
#include "vyra_om_cust_util.h"
#include "vyra_os_log.h"
#include "vyra_os_msg.h"
#include "vyra_os_sysctrl_boot.h"
#include "vyra_os_tombstone.h"
#include "vyra_os_verify_signature.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_wait.h"

namespace {
void WriteText(const std::string &path, const std::string &text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

std::mutex g_lock;
std::vector<std::string> g_events;

int Capture(TagMsgBlock *msg)
{
    if (msg->msgId == 0x1000001u && msg->data != nullptr && msg->dataLen > 8) {
        std::lock_guard<std::mutex> guard(g_lock);
        g_events.emplace_back(static_cast<const char *>(msg->data) + 8, msg->dataLen - 8);
    }
    return 0;
}
} // namespace

TEST(MediaControlServiceBoot, BootListStartsTheServiceAndTheNextOne)
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "mcboot_XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    ASSERT_NE(::mkdtemp(buf.data()), nullptr);
    const std::string root = buf.data();
    const std::string cfg = root + "/config";
    const std::string store = root + "/store";
    for (const char *d : {"/config/os", "/config/om", "/store", "/keys", "/log", "/dumps", "/state"}) {
        std::filesystem::create_directories(root + d);
    }
    setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
    setenv(OS_SYSCTRL_LIB_DIR_ENV, MEDIA_SERVICE_LIB_DIR, 1);
    const std::string logDir = root + "/log";
    (void)OsSetLogPath(logDir.c_str(), static_cast<uint32_t>(logDir.size()));
    const std::string dumps = root + "/dumps";
    (void)OsSetTombstonePath(dumps.c_str(), static_cast<unsigned>(dumps.size()));
    signing::Key key = signing::MakeKey(signing::Scheme::kEd25519);
    const std::string keyPath = root + "/keys/boot_pub.pem";
    signing::WritePublicKey(key.get(), keyPath);
    setenv(OS_VERIFY_SIG_KEY_ENV, keyPath.c_str(), 1);

    WriteText(cfg + "/om/config_default.xml",
              "<?xml version=\"1.0\"?><ConfigTable version=\"b1\">"
              "<cfg name=\"audio.mute\" range=\"[0,1]\"><val>0</val></cfg></ConfigTable>");
    WriteText(cfg + "/om/config_capability.xml", "<ConfigCapability><UseDB>true</UseDB></ConfigCapability>");
    // The server's plug-in list names one test plug-in.
    WriteText(cfg + "/mediacontrol/library/library.xml", "<r><lib>srvtest_plugin_good</lib></r>");
    ASSERT_EQ(VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size())), 0u);
    ASSERT_EQ(VyraOmCustUtilSetStoragePath(store.c_str(), static_cast<uint32_t>(store.size())), 0u);
    signing::WriteSigned(key.get(), signing::Scheme::kEd25519, cfg + "/os/bootfile",
                         "RedarOdeDivOra libvyra_mediacontrol_proc_server VyraMediaControlTaskMain 1 0\n"
                         "omconfig libvyra_om_config_server VyraConfigTaskMain 1 0\n");

    // The boot waits for each service's start report (0x200006) before the next one.
    ASSERT_EQ(OsSysctrlSystemBoot(cfg.c_str(), static_cast<uint32_t>(cfg.size())), 0u);

    // The server is initialised: a client's INITIALIZE is answered with 0.
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.msgType = 1;
    msg.msgId = 0x700034;
    std::strcpy(msg.recvProcName, "RedarOdeDivOra");
    std::strcpy(msg.recvTaskName, "MediaCtlSrvTask");
    TagMsgBlock *resp = nullptr;
    ASSERT_EQ(OsMsgSynSend(&msg, &resp, 3000), 0u);
    ASSERT_NE(resp, nullptr);
    ASSERT_EQ(resp->dataLen, 4u);
    int32_t value = -1;
    std::memcpy(&value, resp->data, 4);
    EXPECT_EQ(value, 0);
    (void)OsMsgSynRespFree(resp);

    // The service announced itself to media-event subscribers before reporting its start.
    EXPECT_NE(MediaSrvPrintNotifyEvent(1).find("SERVICE_STATUS"), std::string::npos);

    // The service listed after it started too.
    char version[VYRA_OM_CONFIG_VERSION_BUF_MIN] = {};
    EXPECT_EQ(VyraOmConfigGetVersion(version, sizeof(version)), 0u);

    (void)OsMsgDestroy("sysctrl");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The service leaves its plug-ins loaded until the process ends; the test ends them.
    (void)MediaStartUnInitializer();
    OsLogRecordSwitch(0);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}
