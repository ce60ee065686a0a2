/*
 * Media events: the registry of the callbacks registered by VyraMediaInitialize (one per
 * calling thread here) and the handler of the client task, which hands every media event and
 * the service-start notice to each of them.
 */
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "media_client_internal.h"
#include "media_json.h"
#include "media_platform.h"
#include "vyra_os_thread.h"

namespace {

constexpr uint32_t kMediaEventId = NOTIFY_CALL_START;
constexpr uint32_t kServiceStartWaitMs = 5000u;
constexpr uint32_t kUidRoot = 0u;
constexpr uint32_t kUidSystem = 1000u;

struct Registry {
    std::mutex lock;
    std::unordered_map<uint32_t, VyraMediaEventCallback> callbacks;
};

Registry &TheRegistry()
{
    static Registry *registry = new Registry;  // lives as long as the process, used by the loop thread
    return *registry;
}

using Entries = std::vector<std::pair<uint32_t, VyraMediaEventCallback>>;

// A copy of the entries: the callbacks run without the lock, so that a callback may call
// VyraMediaInitialize (which registers under the lock) without deadlocking.
Entries Snapshot()
{
    Registry &registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    return Entries(registry.callbacks.begin(), registry.callbacks.end());
}

void Deliver(const Entries &entries, uint32_t event, const char *data)
{
    for (const auto &entry : entries) {
        if (entry.second == nullptr) {
            MEDIA_CLI_ERR("callback is null! moduleTId[%d]", static_cast<int>(entry.first));
            continue;
        }
        (void)entry.second(event, data);
    }
}

int HandleServiceStart(const TagMsgBlock *msg)
{
    MediaCliSleepMs(kServiceStartWaitMs);
    if (strncmp(msg->sendProcName, MEDIA_CTL_SRV_PROC_NAME, OS_MSG_NAME_LEN) != 0) {
        return 0;
    }
    MediaJson status;
    status["serviceStatus"] = MediaJson(2);
    std::string text = status.ToStyledString();
    Deliver(Snapshot(), VYRA_MEDIA_EVENT_SERVICE_STATUS, text.c_str());
    MEDIA_CLI_INFO("notify mc start:%s!", text.c_str());
    return 0;
}

}  // namespace

void MediaCliRegisterCallback(VyraMediaEventCallback callback)
{
    uint32_t key = MediaPlatformIsMultiProcess() ? 0u : static_cast<uint32_t>(OsGetTId());
    Registry &registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    registry.callbacks[key] = callback;
}

int MediaCliEventHandler(TagMsgBlock *msg)
{
    Entries entries = Snapshot();
    if (msg == nullptr || entries.empty()) {
        MEDIA_CLI_ERR("callback map is null!");
        return -1;
    }
    if (!MediaPlatformHasDevm() && msg->uid != kUidRoot && msg->uid != kUidSystem) {
        MEDIA_CLI_ERR("msg.uid is error!");
        return -1;
    }
    if (msg->msgId == PROC_START) {
        return HandleServiceStart(msg);
    }
    const uint32_t dataLen = msg->dataLen;
    MediaNotifyDataInfo head;
    if (msg->data == nullptr || dataLen < sizeof(head)) {
        MEDIA_CLI_ERR("Media client msg.data is error!,len=%u", dataLen);
        return -1;
    }
    std::memcpy(&head, msg->data, sizeof(head));
    if (static_cast<uint64_t>(head.length) + sizeof(head) > dataLen) {
        MEDIA_CLI_ERR("Media client msg.data is error!,len=%u", dataLen);
        return -1;
    }
    const char *data = head.length == 0u ? nullptr : static_cast<const char *>(msg->data) + sizeof(head);
    Deliver(entries, head.event, data);
    return 0;
}

std::vector<OsMsgSubscribeInfo> MediaCliSubscriptions()
{
    struct Row {
        uint32_t eventId;
        const char *task;
    };
    static const Row rows[] = {
        {kMediaEventId, MEDIA_CTL_SRV_TASK_NAME},
        {kMediaEventId, "AUDLAYER"},
        {kMediaEventId, "VAPI"},
        {OS_MSG_PROC_EXITRESULT, MEDIA_CTL_SRV_PROC_NAME},
        {OS_MSG_PROC_STARTRESULT, MEDIA_CTL_SRV_PROC_NAME},
    };
    std::vector<OsMsgSubscribeInfo> entries;
    for (const Row &row : rows) {
        OsMsgSubscribeInfo e;
        std::memset(&e, 0, sizeof(e));
        e.eventId = row.eventId;
        e.pubCpuId = 0u;
        (void)snprintf(e.pubProcName, sizeof(e.pubProcName), "%s", MEDIA_CTL_SRV_PROC_NAME);
        (void)snprintf(e.pubTaskName, sizeof(e.pubTaskName), "%s", row.task);
        (void)snprintf(e.subTaskName, sizeof(e.subTaskName), "%s", MEDIA_CTL_CLIENT_TASK_NAME);
        entries.push_back(e);
    }
    return entries;
}
