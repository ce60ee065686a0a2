#include "bus_peers.h"

#include "vyra_os_msg.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace peers {
namespace {
std::mutex g_lock;
std::condition_variable g_cv;
uint32_t g_wakeUps = 0;
std::optional<uint32_t> g_answer = 0u;
uint32_t g_rawBytes = 4;
std::vector<std::pair<std::string, std::string>> g_checks;
std::vector<Notice> g_notices;
bool g_started = false;

std::string Text(const char *p, size_t width)
{
    return std::string(p, strnlen(p, width));
}

// A synchronous request that only marks a point in the update task's queue: answered, not counted.
constexpr uint32_t kQueueMarker = 0xBA11u;

int UpdateRecorder(TagMsgBlock *msg)
{
    if (msg != nullptr && msg->msgType == OS_MSG_TYPE_SYN && msg->msgId == kQueueMarker) {
        (void)OsMsgSynSendResp(msg, nullptr, 0u);
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_lock);
    ++g_wakeUps;
    g_cv.notify_all();
    return 0;
}

int Checker(TagMsgBlock *msg)
{
    std::optional<uint32_t> answer;
    uint32_t raw = 4;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (msg->dataLen >= 16 + sizeof(tagVyraOmConfigVal)) {
            const auto *item =
                reinterpret_cast<const tagVyraOmConfigVal *>(static_cast<const uint8_t *>(msg->data) + 16);
            g_checks.emplace_back(Text(item->key, sizeof(item->key)), Text(item->value.data, sizeof(item->value.data)));
        }
        answer = g_answer;
        raw = g_rawBytes;
    }
    if (!answer.has_value()) {
        return 0; // never answered: the service's wait runs out
    }
    uint8_t reply[8] = {};
    std::memcpy(reply, &*answer, sizeof(uint32_t));
    (void)OsMsgSynSendResp(msg, raw == 0 ? nullptr : reply, raw);
    return 0;
}

int ModuleTask(TagMsgBlock *msg)
{
    Notice n;
    n.task = Text(msg->recvTaskName, OS_MSG_NAME_LEN);
    if (msg->data != nullptr && msg->dataLen >= 16) {
        const auto *bytes = static_cast<const uint8_t *>(msg->data);
        n.package = Text(reinterpret_cast<const char *>(bytes), 16);
        size_t count = (msg->dataLen - 16) / sizeof(ConfigIndexedRecord);
        for (size_t i = 0; i < count; ++i) {
            ConfigIndexedRecord rec;
            std::memcpy(&rec, bytes + 16 + i * sizeof(rec), sizeof(rec));
            n.records.push_back(rec);
        }
    }
    std::lock_guard<std::mutex> lock(g_lock);
    g_notices.push_back(std::move(n));
    g_cv.notify_all();
    return 0;
}

void Loop(const char *task, OsMsgHandler handler)
{
    if (OsMsgRegTask(task, 64, handler) == 0) {
        std::thread([task] { (void)OsMsgTaskRoutineByName(task); }).detach();
    }
}
} // namespace

void Start()
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_started) {
        return;
    }
    g_started = true;
    (void)OsMsgInit("cfgops");
    Loop("UPDATE_TASK", UpdateRecorder);
    Loop(kCheckerTask, Checker);
    Loop(kModuleTaskA, ModuleTask);
    Loop(kModuleTaskB, ModuleTask);
}

uint32_t WakeUps()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_wakeUps;
}

void SetCheckerAnswer(std::optional<uint32_t> answer, uint32_t rawBytes)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_answer = answer;
    g_rawBytes = rawBytes;
}

std::vector<std::pair<std::string, std::string>> Checks()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_checks;
}

std::vector<Notice> Notices()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_notices;
}

bool WaitNotices(size_t n, int ms)
{
    std::unique_lock<std::mutex> lock(g_lock);
    return g_cv.wait_for(lock, std::chrono::milliseconds(ms), [n] { return g_notices.size() >= n; });
}

void Clear()
{
    // Wake-ups an earlier test queued arrive before the marker: counting starts after them.
    TagMsgBlock marker;
    std::memset(&marker, 0, sizeof(marker));
    std::strcpy(marker.recvProcName, "cfgops");
    std::strcpy(marker.recvTaskName, "UPDATE_TASK");
    marker.msgId = kQueueMarker;
    TagMsgBlock *resp = nullptr;
    if (OsMsgSynSend(&marker, &resp, 30000u) == OS_MSG_OK && resp != nullptr) {
        (void)OsMsgSynRespFree(resp);
    }
    std::lock_guard<std::mutex> lock(g_lock);
    g_wakeUps = 0;
    g_answer = 0u;
    g_rawBytes = 4;
    g_checks.clear();
    g_notices.clear();
}

} // namespace peers
