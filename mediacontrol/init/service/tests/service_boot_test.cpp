// The media-control service started as the system starts it: the boot reads a signed boot
// list, loads the service library by name and runs its entry; the service writes its log
// "MediaControl.log" through the log service started before it, the server answers a
// client's INITIALIZE, announces itself, and the service listed after it still starts. On the
// boot's bus (named "sysctrl", not after the service) the work the server hands to its own
// task runs: device commands through the real client, nested synchronous callbacks, and the
// release of what an exited client process held.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

#include "media.h"
#include "media_module.h"
#include "media_server.h"
#include "media_stream.h"
#include "media_sync_callback.h"
#include "server_task_hand_over.h"
#include "signed_boot_root.h"
#include "srvtest_devsvc.h"
#include "vyra_mediacontrol_client.h"
#include "vyra_mediacontrol_msg.h"
#include "vyra_om_config_client.h"
#include "vyra_om_cust_util.h"
#include "vyra_om_log_client.h"
#include "vyra_om_log_config.h"
#include "vyra_os_log.h"
#include "vyra_os_msg.h"
#include "vyra_os_sysctrl_boot.h"
#include "vyra_os_tombstone.h"
#include "vyra_os_verify_signature.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_files.h"
#include "vyra_test_fresh_process.h"
#include "vyra_test_threads.h"
#include "vyra_test_wait.h"
#include "vyra_test_boot_log.h"
#include "vyra_test_paths.h"

namespace {
void WriteText(const std::string &path, const std::string &text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

// A synchronous INITIALIZE from the named sender process; the answer's value, or the send's
// error code when there was no 4-byte answer.
int64_t Initialize(const char *senderProc, size_t senderLen)
{
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.msgType = 1;
    msg.msgId = 0x700034;
    std::memcpy(msg.sendProcName, senderProc, senderLen);
    std::strcpy(msg.recvProcName, "RedarOdeDivOra");
    std::strcpy(msg.recvTaskName, "MediaCtlSrvTask");
    TagMsgBlock *resp = nullptr;
    uint32_t ret = OsMsgSynSend(&msg, &resp, 3000);
    int64_t value = ret;
    if (resp != nullptr) {
        if (resp->dataLen == 4) {
            int32_t answer = 0;
            std::memcpy(&answer, resp->data, 4);
            value = answer;
        }
        (void)OsMsgSynRespFree(resp);
    }
    return value;
}
int IgnoreEvent(uint32_t, const char *)
{
    return 0;
}

// What the server hands to its own task, checked in the booted process.
void CheckWorkOnTheServerTask()
{
    Media *scriptMedia = IMedia::GetMedia(static_cast<int>(kSrvTestDevSvcScriptType));
    ASSERT_NE(scriptMedia, nullptr);
    auto &script = *static_cast<SrvTestDevSvcScript *>(scriptMedia->Interfaces());
    {
        std::lock_guard<std::mutex> guard(script.lock);
        script.results["micmute"] = 7;
    }
    ASSERT_EQ(VyraMediaInitialize(IgnoreEvent), 2);

    // Device commands through the real client: each is run on the server task, and the answer
    // is the command's own result or the code of what was wrong with the document.
    struct Control {
        const char *text;
        int result;
    };
    const Control controls[] = {
        {"{\"cmd\":\"setMicMute\",\"isMute\":true}", 7},
        {"not json", 16010006},
        {"{\"isMute\":true}", 16010004},
        {"{\"cmd\":\"noSuchCommand\"}", 16010004},
        {"{\"cmd\":\"setMicMute\"}", 16010004},
    };
    for (const Control &c : controls) {
        EXPECT_EQ(VyraMediaDeviceControl(0x10e0001, c.text), c.result) << c.text;
    }
    const std::vector<std::string> calls = script.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "micmute 0x10e0001 1"), 1);

    // A synchronous callback handed to the server task from one that runs there runs at once.
    std::thread::id outerThread;
    std::thread::id innerThread;
    bool innerRanFirst = false;
    SyncCallback outer;
    outer.SetCallback([&] {
        outerThread = std::this_thread::get_id();
        bool ran = false;
        SyncCallback inner;
        inner.SetCallback([&] {
            innerThread = std::this_thread::get_id();
            ran = true;
        });
        inner.Run();
        innerRanFirst = ran;
    });
    outer.Run();
    EXPECT_TRUE(innerRanFirst);
    EXPECT_EQ(innerThread, outerThread);
    EXPECT_NE(outerThread, std::this_thread::get_id());

    // A client process that exits holding two streams: both are stopped and freed.
    uint32_t streams[2] = {};
    for (uint32_t &id : streams) {
        ASSERT_EQ(VyraMediaCreateStream(kSrvTestDevSvcStreamTypes[1], &id), 0);
        ASSERT_NE(IMediaStream::QueryStreamById(id), nullptr);
    }
    // Its exit notice, as the bus delivers one from another process: the sender's name and the
    // pid whose streams go (this process's, which created them through the client).
    const uint32_t pid = static_cast<uint32_t>(getpid());
    TagMsgBlock exitNotice;
    std::memset(&exitNotice, 0, sizeof(exitNotice));
    exitNotice.msgId = PROC_EXIT;
    std::strcpy(exitNotice.sendProcName, "dpClient");
    std::strcpy(exitNotice.recvProcName, "RedarOdeDivOra");
    std::strcpy(exitNotice.recvTaskName, "MediaCtlSrvTask");
    exitNotice.data = const_cast<uint32_t *>(&pid);
    exitNotice.dataLen = sizeof(pid);
    ASSERT_EQ(OsMsgAsynSend(&exitNotice), 0u);
    EXPECT_TRUE(vyra::test::WaitFor(
        [&streams] {
            return IMediaStream::QueryStreamById(streams[0]) == nullptr &&
                   IMediaStream::QueryStreamById(streams[1]) == nullptr;
        },
        20000));
}
} // namespace

// The boot of one process: a process boots once, so each run of the test boots a fresh child.
void BootAndCheck()
{
    signing::BootRoot boot = signing::MakeBootRoot("mcboot_", MEDIA_SERVICE_LIB_DIR);
    ASSERT_TRUE(boot.ok);
    const std::string &root = boot.root;
    const std::string &cfg = boot.cfg;
    const std::string &store = boot.store;

    // The log service: its module list (which knows "MediaControl.log") and its file root.
    const std::string &app = boot.app;
    ASSERT_TRUE(vyra::test::ForceBootLogService(cfg, app, SHIPPED_CONFIG_DIR));

    signing::WriteSmallConfigService(cfg);
    // The server's plug-in list names two test plug-ins: one that only loads, and the media and
    // stream groups that the device commands and the client's streams reach.
    WriteText(cfg + "/mediacontrol/library/library.xml",
              "<r><lib>srvtest_plugin_good</lib><lib>srvtest_devsvc</lib></r>");
    ASSERT_EQ(VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size())), 0u);
    ASSERT_EQ(VyraOmCustUtilSetStoragePath(store.c_str(), static_cast<uint32_t>(store.size())), 0u);
    boot.WriteBootList(
                         "omlog libvyra_om_log_server VyraLogTaskMain 1 0\n"
                         "RedarOdeDivOra libvyra_mediacontrol_proc_server VyraMediaControlTaskMain 1 0\n"
                         "omconfig libvyra_om_config_server VyraConfigTaskMain 1 0\n");

    // The boot waits for each service's start report (0x200006) before the next one.
    ASSERT_EQ(OsSysctrlSystemBoot(cfg.c_str(), static_cast<uint32_t>(cfg.size())), 0u);

    // The server is initialised: a client's INITIALIZE is answered with 0.
    EXPECT_EQ(Initialize("", 0), 0);
    // A sender whose name leaves no room for its terminator cannot be subscribed to: the bus's
    // invalid-parameter code is answered, and the client is still registered and logged.
    EXPECT_EQ(Initialize("ABCDEFGHIJKLMNOP", 16), static_cast<int32_t>(0x80020001u));

    // The service announced itself to media-event subscribers before reporting its start.
    EXPECT_NE(MediaSrvPrintNotifyEvent(1).find("SERVICE_STATUS"), std::string::npos);

    CheckWorkOnTheServerTask();

    // The service listed after it started too.
    char version[VYRA_OM_CONFIG_VERSION_BUF_MIN] = {};
    EXPECT_EQ(VyraOmConfigGetVersion(version, sizeof(version)), 0u);

    // The service's lines reach its own log file through the log service.
    std::string file;
    EXPECT_TRUE(vyra::test::WaitFor(
        [&file, &app] {
            (void)SendLogCacheToServer();
            (void)VyraOmLogCacheToFile();
            file = vyra::test::FindFile(app, "MediaControl");
            return !file.empty() &&
                   vyra::test::ReadFile(file).find("Initialize proc:ABCDEFGHIJKLMNOP:") != std::string::npos;
        },
        20000))
        << file;
    const std::string text = vyra::test::ReadFile(file);
    // Both clients were registered and logged; the first one is the boot's own process.
    EXPECT_NE(text.find("Initialize proc:sysctrl:"), std::string::npos) << text;
    EXPECT_NE(text.find("call subs api failed:0x80020001  MSG_E_INVAL = 0x80020001!"), std::string::npos) << text;
    EXPECT_NE(text.find("init succeed!"), std::string::npos) << text;
    EXPECT_NE(text.find("The component has been initialized!"), std::string::npos) << text;
    EXPECT_NE(text.find("media_server_msg"), std::string::npos) << text;

    // The service leaves its plug-ins loaded until the process ends; the test ends them on the
    // server task before the bus goes, behind whatever the task still handles (the exit
    // notice, whose streams were seen gone above, may still be in its handler).
    EXPECT_TRUE(server_test::RunOnServerTask([] { (void)MediaStartUnInitializer(); }));
    (void)OsMsgDestroy("sysctrl");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    OsLogRecordSwitch(0);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

TEST(MediaControlServiceBoot, BootListStartsTheServiceAndTheNextOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            BootAndCheck();
            vyra::test::EndFreshProcess();
        },
        ::testing::ExitedWithCode(0), "");
}
