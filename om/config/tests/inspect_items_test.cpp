// The configuration service's inspection items, run the way the inspection service runs them:
// a synchronous run request to the process's inspection client task.
#include "test_support.h"

#include "vyra_config_capability.h"
#include "vyra_config_service.h"
#include "vyra_om_cust_util.h"
#include "vyra_om_inspect_engine_client.h"
#include "vyra_os_msg.h"

#include <cstring>
#include <optional>
#include <thread>

namespace {
// The request is a name field of fixed length, a four-byte parameter length and the parameter
// text. An empty optional means that no usable answer came, because the send failed or the reply
// had another size. An item that ran and failed still returns a result.
std::optional<InspectItemResult> RunItem(const char *name)
{
    std::vector<uint8_t> request(INSPECT_RUN_REQUEST_HEAD_LEN + 3, 0);
    // The buffer starts zeroed and at most INSPECT_NAME_LEN - 1 bytes are copied, so the name is
    // always terminated.
    std::strncpy(reinterpret_cast<char *>(request.data()), name, INSPECT_NAME_LEN - 1);
    // The length counts the two braces and their terminator.
    const uint32_t len = 3;
    std::memcpy(request.data() + INSPECT_NAME_LEN, &len, sizeof(len));
    std::memcpy(request.data() + INSPECT_RUN_REQUEST_HEAD_LEN, "{}", 3);
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.msgId = INSPECT_MSG_RUN_ITEM;
    std::strcpy(msg.recvProcName, "sysctrl");
    std::strcpy(msg.recvTaskName, INSPECT_CLIENT_TASK_NAME);
    // The message only points into request, which therefore has to stay alive and unresized until
    // the call returns.
    msg.data = request.data();
    msg.dataLen = static_cast<uint32_t>(request.size());
    TagMsgBlock *resp = nullptr;
    if (OsMsgSynSend(&msg, &resp, 3000) != 0 || resp == nullptr) {
        return std::nullopt;
    }
    std::optional<InspectItemResult> out;
    if (resp->data != nullptr && resp->dataLen == sizeof(InspectItemResult)) {
        InspectItemResult r;
        // The result is copied out because the reply is freed before this function returns.
        std::memcpy(&r, resp->data, sizeof(r));
        out = r;
    }
    (void)OsMsgSynRespFree(resp);
    return out;
}

// Rewrites the capability file and loads it again. The setting holds for the whole process until
// the next call, so each part of the test sets the model it needs.
void SetModel(const std::string &modelElement)
{
    std::string cfg = VyraOmCustUtilGetCfgPath(0);
    WriteFileText(cfg + "/om/config_capability.xml",
                  "<ConfigCapability><UseDB>true</UseDB>" + modelElement + "</ConfigCapability>");
    ASSERT_EQ(ConfigReadCapability(), 0);
}
} // namespace

TEST(InspectItems, SaveFileAndVersionItemsAnswer)
{
    // The service starts on its own time, so the test waits up to 5 seconds for its manager.
    for (int i = 0; i < 500 && ConfigServiceManager() == nullptr; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(ConfigServiceManager(), nullptr);
    std::string store = VyraOmCustUtilGetStoragePath();

    auto save = RunItem("vyra_config_save_file");
    ASSERT_TRUE(save.has_value());
    EXPECT_STREQ(save->result, "success");
    EXPECT_NE(ReadFileText(store + "/inspect/diag/log/config.xml").find("AUDIO.MUTE"), std::string::npos);

    SetModel("<InnerModel>M1</InnerModel>");
    auto version = RunItem("vyra_config_sdk_version_ft");
    ASSERT_TRUE(version.has_value());
    EXPECT_STREQ(version->result, "success");
    EXPECT_STREQ(version->detail, "M1");

    // A version of 40 characters does not fit: result and detail stay empty.
    SetModel("<InnerModel>" + std::string(40, 'v') + "</InnerModel>");
    version = RunItem("vyra_config_sdk_version_ft");
    ASSERT_TRUE(version.has_value());
    EXPECT_STREQ(version->result, "");
    EXPECT_STREQ(version->detail, "");

    SetModel("<InnerModel></InnerModel>");
    version = RunItem("vyra_config_sdk_version_ft");
    ASSERT_TRUE(version.has_value());
    // An empty model is reported as "fail", unlike the overlong one, whose result stays empty.
    EXPECT_STREQ(version->result, "fail");
    EXPECT_STREQ(version->detail, "");
    // The restart check below expects M1 again.
    SetModel("<InnerModel>M1</InnerModel>");

    // After the inspection service restarts, the items are registered again and still answer.
    TagMsgBlock event;
    std::memset(&event, 0, sizeof(event));
    event.msgId = OS_MSG_PROC_STARTRESULT;
    std::strcpy(event.sendProcName, "ominspect");
    // The start event is passed straight to the handler, so no process has to be restarted; the
    // sender name marks it as coming from the inspection service.
    EXPECT_EQ(ConfigProcStartHandler(&event), 0);
    save = RunItem("vyra_config_save_file");
    ASSERT_TRUE(save.has_value());
    EXPECT_STREQ(save->result, "success");
    version = RunItem("vyra_config_sdk_version_ft");
    ASSERT_TRUE(version.has_value());
    EXPECT_STREQ(version->detail, "M1");
}
