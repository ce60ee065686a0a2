// Create as an application meets it: a configuration folder with a boot list signed by a key
// made here, the log and configuration services booted from the built service libraries, the
// projection library initialised, the share settings read and written through the running
// configuration service, then Destory.
//
// A process boots once and its services run until it ends, so the whole sequence runs in a
// fresh child process that ends without running destructors under the services' threads.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "corvalink_inner_controller.h"
#include "recording_handler.h"
#include "signing_util.h"
#include "vyra_om_log_client.h"
#include "vyra_om_log_config.h"
#include "vyra_os_sysctrl_boot.h"
#include "vyra_os_verify_signature.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_paths.h"

namespace {

using namespace device::vyra;

std::string ReadText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteText(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The folders the application gives the controller.
class FolderController : public ShareServiceController {
public:
    std::string root;

protected:
    std::string GetConfigFolderPath() override { return root + "/config"; }
    std::string GetWorkFolderPath() override { return root + "/work"; }
    std::string GetLogFolderPath() override { return root + "/log"; }
};

struct Checks {
    int failures = 0;
    void Check(bool ok, const char *what, int line, const std::string &detail = "")
    {
        if (!ok) {
            std::fprintf(stderr, "line %d: check failed: %s %s\n", line, what, detail.c_str());
            ++failures;
        }
    }
};
#define CHILD_CHECK(checks, cond, ...) (checks).Check((cond), #cond, __LINE__, ##__VA_ARGS__)

bool WaitFor(const std::function<bool()> &cond, int ms)
{
    for (int waited = 0; waited < ms; waited += 10) {
        if (cond()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return cond();
}

int CreateBootsAndDestoryUninitialises()
{
    Checks checks;
    const std::string root = vyra::test::MakeTempDir("sdkcreate");
    const std::string cfg = root + "/config";
    for (const std::string &d : {cfg, cfg + "/om", cfg + "/os", root + "/work", root + "/log", root + "/home", root + "/appdata"}) {
        (void)mkdir(d.c_str(), 0700);
    }
    setenv("HOME", (root + "/home").c_str(), 1);
    setenv("XDG_STATE_HOME", (root + "/home").c_str(), 1);
    // The installed configuration, with the share settings' defaults added.
    WriteText(cfg + "/om/log_config.xml", ReadText(std::string(SDK_INSTALLED_CONFIG) + "/om/log_config.xml"));
    WriteText(cfg + "/om/config_capability.xml",
              ReadText(std::string(SDK_INSTALLED_CONFIG) + "/om/config_capability.xml"));
    // The shipped defaults, which hold the SDK's settings.
    WriteText(cfg + "/om/config_default.xml", ReadText(std::string(SDK_INSTALLED_CONFIG) + "/om/config_default.xml"));

    // The log and configuration services, from the built libraries, under a key made now.
    signing::Key key = signing::MakeKey(signing::Scheme::kEd25519);
    const std::string pub = root + "/boot_pub.pem";
    signing::WritePublicKey(key.get(), pub);
    setenv(OS_VERIFY_SIG_KEY_ENV, pub.c_str(), 1);
    setenv(OS_SYSCTRL_LIB_DIR_ENV, SDK_SERVICE_LIB_DIR, 1);
    // The media-control service as the product boots it, with the product's module list.
    (void)mkdir((cfg + "/mediacontrol").c_str(), 0700);
    (void)mkdir((cfg + "/mediacontrol/library").c_str(), 0700);
    WriteText(cfg + "/mediacontrol/library/library.xml",
              ReadText(std::string(SDK_INSTALLED_CONFIG) + "/mediacontrol/library/library.xml"));
    signing::WriteSigned(key.get(), signing::Scheme::kEd25519, cfg + "/os/bootfile",
                         "omlog libvyra_om_log_server VyraLogTaskMain 1 0\n"
                         "omconfig libvyra_om_config_server VyraConfigTaskMain 1 0\n"
                         "RedarOdeDivOra libvyra_mediacontrol_proc_server VyraMediaControlTaskMain 1 0\n");

    // The log service writes under the application-data folder that the host forces before it
    // creates the client (the SDK itself forces only the level, and the first path stays).
    LogForceProperties props;
    memset(&props, 0, sizeof(props));
    const std::string appData = root + "/appdata";
    strncpy(props.appDataPath, appData.c_str(), sizeof(props.appDataPath) - 1);
    CHILD_CHECK(checks, VyraOmLogForceSetProperties(&props) == 0u);

    auto *controller = new FolderController();
    controller->root = root;
    ShareServiceController::mControllerInstance = controller;
    // Called by the library's threads until the process ends: never destroyed.
    auto *handler = new sdktest::RecordingHandler();
    AppInfo app{"corvalink-create-test", "extra"};
    const int created = controller->Create(app, handler);
    CHILD_CHECK(checks, created == 0, std::to_string(created));

    // The configuration service answers the SDK's settings under their keys.
    CorvalinkInnerController *inner = CorvalinkInnerController::GetInstance();
    CHILD_CHECK(checks, WaitFor([inner] { return !inner->GetShareConfig(SHARE_CONFIG_LANGUAGE).empty(); }, 10000));
    CHILD_CHECK(checks, inner->GetShareConfig(SHARE_CONFIG_LANGUAGE) == "0", inner->GetShareConfig(SHARE_CONFIG_LANGUAGE));
    CHILD_CHECK(checks, inner->SetShareConfig(SHARE_CONFIG_CLOSE_BUTTON, "1") == 0);
    CHILD_CHECK(checks, inner->GetShareConfig(SHARE_CONFIG_CLOSE_BUTTON) == "1");

    // The SDK's own log was created in the running log service and holds Create's lines.
    const std::string sdkLog = appData + "/vyralog/logout/CorvalinkSdk.log";
    CHILD_CHECK(checks, WaitFor([&sdkLog, &cfg] {
                    (void)SendLogCacheToServer();
                    return ReadText(sdkLog).find("appPath = " + cfg + ", storagePath = ") != std::string::npos;
                }, 30000), ReadText(sdkLog));
    // The settings' lines go to the same log: the SDK has one log state for both of its libraries.
    CHILD_CHECK(checks, WaitFor([&sdkLog] {
                    (void)SendLogCacheToServer();
                    return ReadText(sdkLog).find("config[share.close.button] set succ") != std::string::npos;
                }, 30000), ReadText(sdkLog));

    // The booted media-control service answered the library's first connection attempt: no
    // retry was waited out on the start path.
    const std::string libLog = appData + "/vyralog/logout/DataProjectionClient.log";
    CHILD_CHECK(checks, WaitFor([&libLog] {
                    (void)SendLogCacheToServer();
                    return ReadText(libLog).find("VyraMediaInitialize succeed ret:0x2.") != std::string::npos;
                }, 30000), ReadText(libLog));
    CHILD_CHECK(checks, ReadText(libLog).find("VyraMediaInitialize failed:") == std::string::npos);

    CHILD_CHECK(checks, controller->Destory() == 0);
    std::fflush(stderr);
    vyra::test::RemoveTree(root);
    return checks.failures;
}

TEST(ControllerCreate, BootsTheServicesInitialisesTheLibraryAndDestoryEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int failures = 1;
            try {
                failures = CreateBootsAndDestoryUninitialises();
            } catch (const std::exception &e) {
                std::fprintf(stderr, "exception: %s\n", e.what());
            }
            std::fflush(stderr);
            std::_Exit(failures == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
