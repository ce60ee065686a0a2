// Requests that reach the service while it runs without a manager (no capability file, or a
// start-up that failed) are answered, never dereferenced.
#include "bus_peers.h"
#include "test_support.h"

#include "vyra_config_service.h"
#include "vyra_os_msg.h"

#include <cstring>
#include <optional>
#include <thread>

namespace {
std::optional<std::vector<uint8_t>> Ask(uint32_t msgId, const std::vector<uint8_t> &payload)
{
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.msgId = msgId;
    std::strcpy(msg.recvProcName, "cfgops");
    std::strcpy(msg.recvTaskName, "MSG_TASK");
    msg.data = payload.empty() ? nullptr : const_cast<uint8_t *>(payload.data());
    msg.dataLen = static_cast<uint32_t>(payload.size());
    TagMsgBlock *resp = nullptr;
    if (OsMsgSynSend(&msg, &resp, 1000) != 0 || resp == nullptr) {
        return std::nullopt;
    }
    std::vector<uint8_t> out;
    if (resp->data != nullptr) {
        out.assign(static_cast<uint8_t *>(resp->data), static_cast<uint8_t *>(resp->data) + resp->dataLen);
    }
    (void)OsMsgSynRespFree(resp);
    return out;
}
} // namespace

TEST(ServiceWithoutManager, StatusAndDataRequestsAreAnswered)
{
    peers::Start();
    ConfigServiceSeamReset();
    ASSERT_EQ(ConfigServiceManager(), nullptr);
    ASSERT_EQ(OsMsgRegTask("MSG_TASK", 16, ConfigRequestDispatch), 0u);
    std::thread loop([] { (void)OsMsgTaskRoutineByName("MSG_TASK"); });

    auto status = Ask(VYRA_OM_CONFIG_RESET, {});
    ASSERT_TRUE(status.has_value());
    ASSERT_EQ(status->size(), 4u);
    uint32_t word = 0;
    std::memcpy(&word, status->data(), 4);
    EXPECT_EQ(word, CONFIG_STATUS_NO_MANAGER);

    auto data = Ask(VYRA_OM_CONFIG_STRINGGET, std::vector<uint8_t>(sizeof(tagVyraOmConfigVal), 0));
    ASSERT_TRUE(data.has_value());
    EXPECT_TRUE(data->empty());

    auto version = Ask(VYRA_OM_CONFIG_VERSION, {});
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(version->size(), 8u);

    EXPECT_EQ(OsMsgUnregTask(nullptr, 0, "MSG_TASK"), 0u);
    loop.join();
}
