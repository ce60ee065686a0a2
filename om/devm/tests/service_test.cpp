// The service beside the real inspection service on the real bus: its task answers as it
// should and its eight items run through the inspection service.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devm_server_internal.h"
#include "inspect_common.h"
#include "vyra_om_devm_server.h"
#include "vyra_om_inspect_client.h"
#include "vyra_om_inspect_server.h"
#include "vyra_os_log.h"
#include "vyra_os_sysctrl.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

namespace {

std::atomic<int> g_servicesUp{0};
// The services' threads outlive main(): a late log line must find these still standing.
std::mutex &g_svcLogMu = *new std::mutex;
std::vector<std::string> &g_svcLog = *new std::vector<std::string>;

void ServiceTap(uint32_t, const char *text)
{
    std::lock_guard<std::mutex> hold(g_svcLogMu);
    g_svcLog.emplace_back(text);
}

bool ServiceLogged(const std::string &text)
{
    std::lock_guard<std::mutex> hold(g_svcLogMu);
    for (const std::string &l : g_svcLog) {
        if (l == text) {
            return true;
        }
    }
    return false;
}

std::string AllLogged()
{
    std::lock_guard<std::mutex> hold(g_svcLogMu);
    std::string out;
    for (const std::string &l : g_svcLog) {
        out += l + "\n";
    }
    return out;
}

int SysctrlStandIn(TagMsgBlock *msg)
{
    if (msg != nullptr && msg->msgId == OS_MSG_SERVICE_CREATED) {
        ++g_servicesUp;
    }
    if (msg != nullptr && msg->msgType == OS_MSG_TYPE_SYN) {
        (void)OsMsgSynSendResp(msg, nullptr, 0u);
    }
    return 0;
}

// Runs an item through the inspection service; cmd is the text the item is handed.
InspectItemResult RunItem(const char *name, const char *cmd = "")
{
    char param[256];
    std::snprintf(param, sizeof(param), "{\"name\":\"%s\",\"cmd\":\"%s\"}", name, cmd);
    InspectItemInfo item;
    std::memset(&item, 0, sizeof(item));
    std::snprintf(item.itemName, sizeof(item.itemName), "%s", name);
    item.paramLen = static_cast<uint32_t>(std::strlen(param) + 1u);
    item.param = param;
    InspectItemResult result;
    std::memset(&result, 0, sizeof(result));
    if (VyraOmInspectSyncRequest(&item, &result) != 0) {
        std::snprintf(result.result, sizeof(result.result), "%s", "request failed");
    }
    return result;
}

class DevmService : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new vyra::test::ProgramTempDir("devmsrv");
        setenv("HOME", dir_->path().c_str(), 1);
        setenv("XDG_STATE_HOME", dir_->path().c_str(), 1);
        (void)OsSetLogPath(dir_->path().c_str(), static_cast<uint32_t>(dir_->path().size()));
        DevmServerSetLogTapForTest(ServiceTap);
        InspectServerSetLogTapForTest(ServiceTap);
        ASSERT_EQ(OsMsgInit(OS_SYSCTRL_NAME), OS_MSG_OK);
        sysctrl_ = new vyra::test::BusTask(OS_SYSCTRL_NAME, 0, SysctrlStandIn);
        ASSERT_EQ(sysctrl_->RegResult(), OS_MSG_OK);
        // The inspection service first: the items are registered with it as the service starts.
        inspect_ = new std::thread([] { (void)VyraInspectTaskMain(nullptr); });
        ASSERT_TRUE(vyra::test::WaitFor([] { return g_servicesUp.load() == 1; }, 30000));
        devm_ = new std::thread([] { (void)VyraDevmTaskMain(nullptr); });
        ASSERT_TRUE(vyra::test::WaitFor([] { return g_servicesUp.load() == 2; }, 30000));
        ASSERT_TRUE(vyra::test::WaitFor([] { return ServiceLogged("[DevmRegInspect] Reg Inspect success!"); }, 30000));
        // Registration travels asynchronously: wait until the service runs an item.
        InspectItemResult last;
        ASSERT_TRUE(vyra::test::WaitFor(
            [&] {
                last = RunItem("devm_system_version_ft");
                return std::strcmp(last.result, "success") == 0;
            },
            30000))
            << last.result << " " << last.detail << "\n"
            << AllLogged();
    }
    static void TearDownTestSuite()
    {
        DevmServerSetLogTapForTest(nullptr);
        // The threads stay with the process: the inspection client and both services keep
        // their tasks until the bus goes at exit.
    }
    static uint32_t Ask(uint32_t msgId, std::vector<uint8_t> *answer, uint32_t timeoutMs)
    {
        TagMsgBlock msg;
        std::memset(&msg, 0, sizeof(msg));
        std::strcpy(msg.recvProcName, DEVM_SRV_PROC_NAME);
        std::strcpy(msg.recvTaskName, DEVM_SRV_TASK_NAME);
        msg.msgId = msgId;
        uint8_t junk[7] = {1, 2, 3, 4, 5, 6, 7};
        msg.data = junk;
        msg.dataLen = sizeof(junk);
        TagMsgBlock *resp = nullptr;
        uint32_t ret = OsMsgSynSend(&msg, &resp, timeoutMs);
        if (ret == OS_MSG_OK && resp != nullptr) {
            if (resp->data != nullptr) {
                answer->assign(static_cast<uint8_t *>(resp->data), static_cast<uint8_t *>(resp->data) + resp->dataLen);
            }
            (void)OsMsgSynRespFree(resp);
        }
        return ret;
    }
    static vyra::test::ProgramTempDir *dir_;
    static vyra::test::BusTask *sysctrl_;
    static std::thread *inspect_;
    static std::thread *devm_;
};
vyra::test::ProgramTempDir *DevmService::dir_ = nullptr;
vyra::test::BusTask *DevmService::sysctrl_ = nullptr;
std::thread *DevmService::inspect_ = nullptr;
std::thread *DevmService::devm_ = nullptr;

TEST_F(DevmService, TaskAnswersItsTwoIds)
{
    std::vector<uint8_t> answer;
    ASSERT_EQ(Ask(DEVM_SRV_MSG_TOUCH_SCREEN_USB, &answer, 30000), OS_MSG_OK);
    EXPECT_EQ(answer, (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_TRUE(ServiceLogged("[DevmServer]server start ProcMsgDevmOpsHandleTouchSceernUsb"));
    answer.clear();
    EXPECT_NE(Ask(DEVM_SRV_MSG_IGNORED, &answer, 300), OS_MSG_OK);
    EXPECT_TRUE(answer.empty());
    // The handler itself: other ids and no message.
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.msgId = 0x122u;
    EXPECT_EQ(DevmServer(&msg), 1);
    EXPECT_TRUE(ServiceLogged("[DevmServer]recv msg id:0x122 is not found."));
    EXPECT_EQ(DevmServer(nullptr), 3);
    EXPECT_TRUE(ServiceLogged("[DevmServer]msg is NULL"));
}

TEST_F(DevmService, EveryItemRunsThroughTheInspectionService)
{
    const InspectItemInfo *items = DevmInspectItems();
    const char *const names[] = {"devm_device_model_ft",   "devm_system_version_ft",     "devm_nic_info_ft",
                                 "devm_gpu_model_ft",      "devm_local_ip_ft",           "devm_p2p_wl_adap_ft",
                                 "devm_p2p_wl_adap_compat_ft", "devm_p2p_wifi_state_ft"};
    for (uint32_t i = 0; i < DEVM_SRV_ITEM_COUNT; ++i) {
        EXPECT_STREQ(items[i].itemName, names[i]);
        EXPECT_EQ(items[i].timeout, DEVM_SRV_ITEM_TIMEOUT_MS);
        InspectItemResult r = RunItem(names[i]);
        EXPECT_STREQ(r.itemName, names[i]);
        EXPECT_TRUE(std::strcmp(r.result, "success") == 0 || std::strcmp(r.result, "fail") == 0)
            << names[i] << ": " << r.result;
    }
    // This machine's adapters: the loopback is never listed and the text is JSON.
    InspectItemResult nic = RunItem("devm_nic_info_ft");
    EXPECT_STREQ(nic.result, "success");
    EXPECT_EQ(std::strncmp(nic.detail, "{\"NetworkAdapter\":[", 19), 0) << nic.detail;
    EXPECT_EQ(std::strstr(nic.detail, "\"lo\""), nullptr) << nic.detail;
    InspectItemResult sys = RunItem("devm_system_version_ft");
    EXPECT_EQ(std::strncmp(sys.detail, "Linux ", 6), 0) << sys.detail;
    // The P2P items keep "fail" whatever they list.
    EXPECT_STREQ(RunItem("devm_p2p_wl_adap_compat_ft").result, "fail");
}

}  // namespace
