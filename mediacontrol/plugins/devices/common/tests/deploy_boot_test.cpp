// The media-control service booted as the system boots it, from a signed boot list, with the
// deployment's own library list: every plug-in the list names loads (no "load library"
// failure), each device registers its device media, here without a video service to give them
// inputs, and each stream plug-in its stream group. The list names every plug-in the build makes.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "media.h"
#include "media_device.h"
#include "media_module.h"
#include "media_stream.h"
#include "server_task_hand_over.h"
#include "signed_boot_root.h"
#include "vyra_om_cust_util.h"
#include "vyra_om_log_client.h"
#include "vyra_om_log_config.h"
#include "vyra_os_log.h"
#include "vyra_os_msg.h"
#include "vyra_os_sysctrl_boot.h"
#include "vyra_os_tombstone.h"
#include "vyra_os_verify_signature.h"
#include "vyra_test_files.h"
#include "vyra_test_fresh_process.h"
#include "vyra_test_boot_log.h"
#include "vyra_test_paths.h"
#include "vyra_test_wait.h"

namespace {

void WriteText(const std::string &path, const std::string &text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

std::string ReadText(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void BootAndCheck()
{
    signing::BootRoot boot = signing::MakeBootRoot("devboot_", MEDIA_SERVICE_LIB_DIR);
    ASSERT_TRUE(boot.ok);
    const std::string &root = boot.root;
    const std::string &cfg = boot.cfg;
    const std::string &store = boot.store;

    const std::string &app = boot.app;
    ASSERT_TRUE(vyra::test::ForceBootLogService(cfg, app, SHIPPED_CONFIG_DIR));
    signing::WriteSmallConfigService(cfg);
    // The deployment's list as it ships.
    const std::string list = ReadText(std::string(SHIPPED_CONFIG_DIR) + "/mediacontrol/library/library.xml");
    WriteText(cfg + "/mediacontrol/library/library.xml", list);
    ASSERT_EQ(VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size())), 0u);
    ASSERT_EQ(VyraOmCustUtilSetStoragePath(store.c_str(), static_cast<uint32_t>(store.size())), 0u);
    boot.WriteBootList(
                         "omlog libvyra_om_log_server VyraLogTaskMain 1 0\n"
                         "omconfig libvyra_om_config_server VyraConfigTaskMain 1 0\n"
                         "RedarOdeDivOra libvyra_mediacontrol_proc_server VyraMediaControlTaskMain 1 0\n");

    ASSERT_EQ(OsSysctrlSystemBoot(cfg.c_str(), static_cast<uint32_t>(cfg.size())), 0u);

    // The service loaded the list before it reported its start: the devices are registered.
    for (uint32_t type : {0x1870000u, 0x1170000u, 0x1190000u}) {
        Media *media = IMedia::GetMedia(static_cast<int>(type));
        ASSERT_NE(media, nullptr) << type;
        ASSERT_NE(media->DeviceInterface(), nullptr) << type;
        // No video service runs here: no inputs, no ports.
        EXPECT_TRUE(media->DeviceInterface()->GetDevicePort().empty()) << type;
    }
    ASSERT_NE(IMedia::GetMedia(0x2020000), nullptr);
    EXPECT_EQ(IMedia::GetMedia(0x2020000)->Name(), "VideoEncoder");
    // A share needs the stream and channel plug-ins too: the RTP channel manager is registered,
    // and the stream groups of the share (video, pointer, audio), the local display of the
    // settings' screen pictures and the BYOM camera's transport.
    EXPECT_NE(IMedia::GetMedia(0x3000000), nullptr);
    for (int stream : {0x4010000, 0x40b0000, 0x4070000, 0x41a0000, 0x4250000}) {
        EXPECT_NE(MediaStreamGroup::GetGroup(stream), nullptr) << std::hex << stream;
    }
    std::string file;
    EXPECT_TRUE(vyra::test::WaitFor(
        [&file, &app] {
            (void)SendLogCacheToServer();
            (void)VyraOmLogCacheToFile();
            file = vyra::test::FindFile(app, "MediaControl");
            return !file.empty() && vyra::test::ReadFile(file).find("init succeed!") != std::string::npos;
        },
        30000))
        << file;
    const std::string text = vyra::test::ReadFile(file);
    EXPECT_EQ(text.find("load library["), std::string::npos) << text;

    // The plug-ins go on the server task, behind whatever it still handles, before the bus goes.
    EXPECT_TRUE(server_test::RunOnServerTask([] { (void)MediaStartUnInitializer(); }));
    (void)OsMsgDestroy("sysctrl");
    OsLogRecordSwitch(0);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

// The names between <lib> and </lib> of a library list.
std::set<std::string> ListedNames(const std::string &list)
{
    std::set<std::string> names;
    for (size_t at = list.find("<lib>"); at != std::string::npos; at = list.find("<lib>", at)) {
        at += 5;
        const size_t end = list.find("</lib>", at);
        if (end == std::string::npos) {
            break;
        }
        names.insert(list.substr(at, end - at));
    }
    return names;
}

std::string Joined(const std::set<std::string> &names)
{
    std::string text;
    for (const std::string &n : names) {
        text += " " + n;
    }
    return text;
}

// The shipped list against the build: each media-control library the build makes that carries
// the plug-in entry the service looks for is listed, and the list names nothing else.
TEST(DevicePluginsBoot, TheDeploymentListNamesEveryPluginTheBuildMakes)
{
    std::set<std::string> plugins;
    std::stringstream built(MEDIA_BUILT_LIBRARIES);
    for (std::string name; std::getline(built, name, ',');) {
        const std::string path = std::string(MEDIA_SERVICE_LIB_DIR) + "/" + name + ".so";
        void *lib = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << path << ": " << dlerror();
        // Left open: a library's threads or registrations may outlive a close. The entry must be
        // the library's own, not one of a library it links.
        void *entry = dlsym(lib, "vyra_mediacontrol_module_query");
        Dl_info info;
        char own[PATH_MAX];
        char found[PATH_MAX];
        if (entry != nullptr && dladdr(entry, &info) != 0 && info.dli_fname != nullptr &&
            realpath(info.dli_fname, found) != nullptr && realpath(path.c_str(), own) != nullptr &&
            std::strcmp(found, own) == 0) {
            plugins.insert(name);
        }
    }
    ASSERT_FALSE(plugins.empty());
    const std::set<std::string> listed =
        ListedNames(ReadText(std::string(SHIPPED_CONFIG_DIR) + "/mediacontrol/library/library.xml"));
    std::set<std::string> missing, extra;
    for (const std::string &p : plugins) {
        if (listed.count(p) == 0) {
            missing.insert(p);
        }
    }
    for (const std::string &l : listed) {
        if (plugins.count(l) == 0) {
            extra.insert(l);
        }
    }
    EXPECT_TRUE(missing.empty()) << "built but not shipped:" << Joined(missing);
    EXPECT_TRUE(extra.empty()) << "shipped but no plug-in of the build:" << Joined(extra);
}

TEST(DevicePluginsBoot, TheDeploymentListLoadsEveryDevicePlugin)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            BootAndCheck();
            vyra::test::EndFreshProcess();
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
