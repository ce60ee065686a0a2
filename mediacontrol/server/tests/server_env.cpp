#include "server_env.h"

#include <cstring>
#include <gtest/gtest.h>
#include <mutex>

#include "media_logger.h"
#include "media_server_internal.h"
#include "vyra_test_wait.h"

namespace server_test {
namespace {
std::mutex g_lock;
std::vector<std::string> g_lines;

void Sink(MediaLogger::Level, const char *function, const char *, int, const char *text)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_lines.push_back(std::string(function) + "|" + text);
}

void Fill(TagMsgBlock &msg, uint32_t id, uint32_t type, const void *data, uint32_t len)
{
    std::memset(&msg, 0, sizeof(msg));
    msg.msgType = type;
    msg.msgId = id;
    std::strcpy(msg.recvProcName, MEDIA_CTL_SRV_PROC_NAME);
    std::strcpy(msg.recvTaskName, MEDIA_CTL_SRV_TASK_NAME);
    msg.dataLen = len;
    msg.data = const_cast<void *>(data);
}

class Env : public ::testing::Environment {
public:
    void SetUp() override
    {
        MediaLogger::LogInit(Sink);
        ASSERT_EQ(OsMsgInit(MEDIA_CTL_SRV_PROC_NAME), 0u);
        ASSERT_EQ(MediaSrvMsgInit(), 0);
        ASSERT_TRUE(MediaSrvWaitTaskReady(3000));
    }
    void TearDown() override
    {
        (void)MediaSrvMsgDestory();
        (void)OsMsgDestroy(MEDIA_CTL_SRV_PROC_NAME);
    }
};
const auto *g_env = ::testing::AddGlobalTestEnvironment(new Env);
} // namespace

void ClearLines()
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_lines.clear();
}

bool HasLine(const std::string &part)
{
    std::lock_guard<std::mutex> guard(g_lock);
    for (const std::string &line : g_lines) {
        if (line.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool WaitLine(const std::string &part, int ms)
{
    return vyra::test::WaitFor([&part] { return HasLine(part); }, ms);
}

std::vector<std::string> Lines()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_lines;
}

Answer Request(uint32_t id, const void *data, uint32_t len, uint32_t timeoutMs)
{
    TagMsgBlock msg;
    Fill(msg, id, 1, data, len);
    TagMsgBlock *resp = nullptr;
    Answer answer;
    answer.result = OsMsgSynSend(&msg, &resp, timeoutMs);
    if (resp != nullptr) {
        if (resp->data != nullptr && resp->dataLen > 0) {
            const auto *bytes = static_cast<const uint8_t *>(resp->data);
            answer.data.assign(bytes, bytes + resp->dataLen);
        }
        (void)OsMsgSynRespFree(resp);
    }
    return answer;
}

uint32_t Post(uint32_t id, uint32_t type, const void *data, uint32_t len)
{
    TagMsgBlock msg;
    Fill(msg, id, type, data, len);
    return OsMsgAsynSend(&msg);
}

} // namespace server_test
