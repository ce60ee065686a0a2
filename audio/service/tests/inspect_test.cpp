// The audio inspection items run through the real inspection service in a fresh process, with
// the real configuration service behind the configuration items and the scripted engine (or a
// recording control task) behind the engine items.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "aud_ser_comm.h"
#include "inspect/audio_inspect.h"
#include "inspect_server_internal.h"
#include "service_env.h"
#include "vyra_om_config_client.h"
#include "vyra_om_config_server.h"
#include "vyra_om_cust_util.h"
#include "vyra_om_inspect_client.h"
#include "vyra_om_inspect_server.h"
#include "vyra_os_sysctrl.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_paths.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

namespace audsvc {
namespace inspect_items {

std::atomic<int> g_up{0};

int Sysctrl(TagMsgBlock *msg)
{
    if (msg != nullptr && msg->msgId == OS_MSG_SERVICE_CREATED) {
        ++g_up;
    }
    if (msg != nullptr && msg->msgType == OS_MSG_TYPE_SYN) {
        (void)OsMsgSynSendResp(msg, nullptr, 0u);
    }
    return 0;
}

void WriteFile(const std::string &path, const std::string &text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

// Final results the service tells the process's clients (event 8).
std::mutex &g_mu = *new std::mutex;
std::vector<InspectItemResult> &g_finals = *new std::vector<InspectItemResult>;
void OnInspectNotice(uint32_t msgId, uint32_t, uint32_t, const void *data)
{
    if (msgId == INSPECT_EVENT_ITEM_RESULT && data != nullptr) {
        std::lock_guard<std::mutex> lock(g_mu);
        g_finals.push_back(*static_cast<const InspectItemResult *>(data));
    }
}
bool FinalSeen(const char *name, const char *result, const char *detail)
{
    std::lock_guard<std::mutex> lock(g_mu);
    for (const InspectItemResult &r : g_finals) {
        if (strcmp(r.itemName, name) == 0 && strcmp(r.result, result) == 0 && strcmp(r.detail, detail) == 0) {
            return true;
        }
    }
    return false;
}

// Both services up on the process's bus, the audio items registered.
void BootServices(const std::string &defaults)
{
    const std::string dir = vyra::test::MakeTempDir("audinsp");
    ASSERT_FALSE(dir.empty());
    const std::string cfg = dir + "/cfg";
    WriteFile(cfg + "/om/config_default.xml", defaults);
    WriteFile(cfg + "/om/config_capability.xml",
              "<ConfigCapability><UseDB>true</UseDB><InnerModel>M1</InnerModel></ConfigCapability>");
    std::filesystem::create_directories(dir + "/store");
    ASSERT_EQ(VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size())), 0u);
    const std::string store = dir + "/store";
    ASSERT_EQ(VyraOmCustUtilSetStoragePath(store.c_str(), static_cast<uint32_t>(store.size())), 0u);
    WriteFile(dir + "/inspect.xml", "<InspectConfig>\n<DiagnoseList>\n</DiagnoseList>\n</InspectConfig>\n");
    InspectServerSetConfigPathForTest((dir + "/inspect.xml").c_str());
    new vyra::test::BusTask(OS_SYSCTRL_NAME, 0, Sysctrl);  // lives as long as the fresh process
    std::thread([] { (void)VyraConfigTaskMain(); }).detach();
    ASSERT_TRUE(vyra::test::WaitFor([] { return g_up.load() >= 1; }, 60000));
    std::thread([] { (void)VyraInspectTaskMain(nullptr); }).detach();
    ASSERT_TRUE(vyra::test::WaitFor([] { return g_up.load() >= 2; }, 60000));
    uint32_t cfgRet = 1;
    cfgRet = VyraOmConfigInit(0u, AUD_SVC_PROC_NAME, "Audio");
    ASSERT_EQ(cfgRet, 0u);
    AudioInspectionExecInit();
    ASSERT_TRUE(TraceHas("AudioInspectionExecInit success."));
    ASSERT_GT(VyraOmInspectNotifyCallback(OnInspectNotice), 0u);
}

InspectItemResult Run(const std::string &name, const std::string &extra = "")
{
    const std::string text = "{\"name\":\"" + name + "\"" + extra + "}";
    InspectItemResult result;
    memset(&result, 0, sizeof(result));
    // The items register through the client task: until then the service knows none of them.
    EXPECT_TRUE(vyra::test::WaitFor(
        [&] {
            InspectItemInfo item;
            memset(&item, 0, sizeof(item));
            item.param = text.c_str();
            item.paramLen = static_cast<uint32_t>(text.size() + 1u);
            memset(&result, 0, sizeof(result));
            return VyraOmInspectSyncRequest(&item, &result) == 0 && strcmp(result.detail, "no support") != 0;
        },
        60000));
    return result;
}

// Asks for an item without waiting for its final result.
void RunLater(const std::string &name)
{
    const std::string text = "{\"name\":\"" + name + "\"}";
    InspectItemInfo item;
    memset(&item, 0, sizeof(item));
    item.param = text.c_str();
    item.paramLen = static_cast<uint32_t>(text.size() + 1u);
    EXPECT_EQ(VyraOmInspectASyncRequest(&item), 0);
}

const char kDefaults[] =
    "<?xml version=\"1.0\"?><ConfigTable version=\"1.0.0\">"
    "<cfg name=\"AUDIO.MUTE\"><val>1</val></cfg>"
    "<cfg name=\"AUDIO.INPUT_ENABLE\" count=\"4\"><val>0</val></cfg>"
    "<cfg name=\"AUDIO.LINEIN_LOCALOUT\"><val>1</val></cfg>"
    "<cfg name=\"AUDIO.LINEIN_REMOTEOUT\"><val>1</val></cfg>"
    "<cfg name=\"AUDIO.QUIET\"><val>0</val></cfg>"
    "</ConfigTable>";

void ConfigAndEngineItems()
{
    BindScriptedEngine();
    ScriptedEngineScript script = ReadyScript();
    BootServices(kDefaults);
    AudioCtrlRecorderCreate();
    std::unique_ptr<vyra::test::BusTask> ctrl(new vyra::test::BusTask("AUDIOCTRL", 256, AudioCtrlMsgHandler));
    ASSERT_EQ(ctrl->RegResult(), OS_MSG_OK);

    struct Immediate {
        const char *name;
        const char *result;
        const char *detail;
    };
    const Immediate items[] = {
        {"aud_MicAll_ft", "success", "abnormal"},     // the main microphone switch is muted
        {"aud_MicSwitch_ft", "success", "normal"},    // all inputs off, but the mute counts
        {"aud_lineLocal_ft", "success", "abnormal"},
        {"aud_lineRemote_ft", "success", "normal"},
        {"aud_SpkQuiet_ft", "success", "normal"},
    };
    for (const Immediate &it : items) {
        const InspectItemResult r = Run(it.name);
        EXPECT_STREQ(r.result, it.result) << it.name;
        EXPECT_STREQ(r.detail, it.detail) << it.name;
    }

    // The engine's 4-byte status: 1 normal, 0 success but abnormal, 2 and garbage fail.
    struct Engine {
        uint32_t len;
        uint8_t first;
        const char *result;
        const char *detail;
    };
    const Engine replies[] = {
        {4, 1, "success", "normal"},
        {4, 0, "success", "abnormal"},
        {4, 2, "fail", "abnormal"},
        {3, 1, "fail", "abnormal"},
    };
    for (const Engine &e : replies) {
        script.replyLen = e.len;
        memset(script.reply, 0, sizeof(script.reply));
        script.reply[0] = e.first;
        audsvc::Engine().set(&script);
        const size_t before = EngineCallsTo(AudSerMsg2IAEMsg(AUD_SER_MSG_INSPECT_GET_DEV_STATUS));
        const InspectItemResult r = Run("aud_aecCaps_ft");
        EXPECT_STREQ(r.result, e.result) << e.len << "/" << int(e.first);
        EXPECT_STREQ(r.detail, e.detail) << e.len << "/" << int(e.first);
        EXPECT_EQ(EngineCallsTo(AudSerMsg2IAEMsg(AUD_SER_MSG_INSPECT_GET_DEV_STATUS)), before + 1u);
    }

    // High frequency: no status from the engine starts the detection, which ends with "UseErr"
    // after six heartbeat ticks.
    script.replyLen = 4;
    script.reply[0] = 0;
    audsvc::Engine().set(&script);
    RunLater("aud_ultraSoundHighFreExist_ft");
    ASSERT_TRUE(vyra::test::WaitFor([] { return AudSvcUltraHFInspectionRunning(); }, 60000));
    for (int i = 0; i < 5; ++i) {
        AudioCtrlProTick();
        EXPECT_TRUE(AudSvcUltraHFInspectionRunning()) << i;
    }
    AudioCtrlProTick();
    EXPECT_FALSE(AudSvcUltraHFInspectionRunning());
    EXPECT_TRUE(vyra::test::WaitFor(
        [] { return FinalSeen("aud_ultraSoundHighFreExist_ft", "success", "UseErr"); }, 60000));

    // Echo detection: start posts the start message, the engine's result ends it; "done" does
    // nothing.
    const size_t starts = EngineCallsTo(AudSerMsg2IAEMsg(AUD_SER_MSG_START_SF));
    RunLater("aud_echoDetect_ft");
    ASSERT_TRUE(vyra::test::WaitFor(
        [&] { return EngineCallsTo(AudSerMsg2IAEMsg(AUD_SER_MSG_START_SF)) == starts + 1u; }, 60000));
    AudSetEchoDetectResult(1u, "echo ok");
    EXPECT_TRUE(vyra::test::WaitFor([] { return FinalSeen("aud_echoDetect_ft", "success", "echo ok"); }, 60000));

    // The name table: an unknown name has id 20 and "invalid para".
    const char *description = nullptr;
    EXPECT_EQ(AudInspectFindItem("aud_nothing_ft", &description), 20u);
    EXPECT_STREQ(description, "invalid para");
    EXPECT_EQ(AudInspectFindItem("aud_out_device_exist_ft", &description), 19u);
    EXPECT_STREQ(description, "output device exist");
    ctrl.reset();
}

TEST(InspectFresh, ConfigurationAndEngineItemsThroughTheInspectionService)
{
    AUDSVC_FRESH(ConfigAndEngineItems());
}

// A control task that answers the device-exist requests with a reply of the set length.
std::atomic<uint32_t> g_deviceReplyLen{88};
int DeviceCtrl(TagMsgBlock *msg)
{
    if (msg != nullptr && msg->msgType == OS_MSG_TYPE_SYN) {
        uint8_t reply[100] = {};
        reply[0] = 0;          // not present
        reply[4] = 1;          // and the field set: fail
        memcpy(reply + 8, "Mic Array", 10);
        (void)OsMsgSynSendResp(msg, reply, g_deviceReplyLen.load());
    }
    return 0;
}

void DeviceItems()
{
    BootServices(kDefaults);
    std::unique_ptr<vyra::test::BusTask> ctrl(new vyra::test::BusTask("AUDIOCTRL", 64, DeviceCtrl));
    ASSERT_EQ(ctrl->RegResult(), OS_MSG_OK);
    InspectItemResult r = Run("aud_input_device_exist_ft");
    EXPECT_STREQ(r.result, "fail");
    EXPECT_STREQ(r.detail, "Mic Array");
    g_deviceReplyLen = 87;
    r = Run("aud_out_device_exist_ft");
    EXPECT_STREQ(r.result, "fail");
    EXPECT_STREQ(r.detail, "");
    EXPECT_TRUE(TraceHas("AudPhyDeviceExistFt failed"));
}

TEST(InspectFresh, DeviceExistReplyMustBeWhole)
{
    AUDSVC_FRESH(DeviceItems());
}

}  // namespace inspect_items
}  // namespace audsvc
