// The shared-memory queue calls of the video client: attaching the video service to a queue
// map, creating a queue for it, destroying it on the service's side, switching it locally.

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "video_client_internal.h"
#include "vyra_os_queue.h"
#include "vyra_video_interface.h"

namespace {

// Counts successful creations of this process; the next queue's name carries its value.
std::atomic<uint64_t> g_createCount{0};

VyraVideoNorthMsgHeader Head(uint16_t id, uint32_t p2)
{
    VyraVideoNorthMsgHeader h;
    std::memset(&h, 0, sizeof h);
    h.msgId = id;
    h.ulParam2 = p2;
    return h;
}

} // namespace

extern "C" {

int VyraVideoAdvancedQueueClientInit(const char *serverName)
{
    if (serverName == nullptr) {
        VIDEO_CLI_ERR("%s: %s is NULL!", __func__, "serverName");
        return VYRA_VIDEO_ERR;
    }
    VIDEO_CLI_INFO("%s enter serverName:%.*s.", __func__, 1024, serverName);
    VIDEO_CLI_INFO("Init advanced queue client, serverName=%.*s", 1024, serverName);
    char name[VYRA_VIDEO_QUEUE_MAP_NAME_LEN];
    std::memset(name, 0, sizeof name);
    size_t len = strnlen(serverName, sizeof name);
    if (len >= sizeof name) {
        VIDEO_CLI_ERR("memcpy_s Fail serverName[%.*s]", 1024, serverName);
        return VYRA_VIDEO_ERR;
    }
    std::memcpy(name, serverName, len);
    if (std::strpbrk(name, "\r\n") != nullptr) {
        VIDEO_CLI_ERR("param serverName has unsafe character");
        return VYRA_VIDEO_ERR_PARAM;
    }
    VyraVideoNorthMsgHeader h = Head(VYRA_VIDEO_MSG_ADVANCE_QUE_CLIENT_INIT, 0);
    int ret = VyraVideoSendSyncMsgWithoutResponse(&h, name, static_cast<uint32_t>(len + 1u));
    if (ret != VYRA_VIDEO_OK) {
        VIDEO_CLI_ERR("%s failed[%d].", __func__, ret);
    }
    return ret;
}

int VyraVideoBuffCreateQueue(uint32_t *memQueId)
{
    VIDEO_CLI_INFO("##### VyraVideoBuffCreateQueue start#####");
    if (memQueId == nullptr) {
        VIDEO_CLI_ERR("%s: %s is NULL!", __func__, "memQueId");
        return VYRA_VIDEO_ERR;
    }
    *memQueId = 1;
    VIDEO_CLI_INFO("memReqCnt[%d]", static_cast<int>(VYRA_VIDEO_QUEUE_BUFFERS));
    OsShmQueueDesc desc;
    std::memset(&desc, 0, sizeof desc);
    const uint64_t count = g_createCount.load(std::memory_order_relaxed);
    int n = snprintf(desc.name, sizeof desc.name, "%s%" PRIu64, VYRA_VIDEO_QUEUE_NAME_PREFIX, count);
    if (n < 0 || static_cast<size_t>(n) >= sizeof desc.name) {
        VIDEO_CLI_ERR("memcpy_sp Fail");
        return VYRA_VIDEO_ERR;
    }
    desc.sizeClass = VYRA_VIDEO_QUEUE_SIZE_CLASS;
    desc.count = VYRA_VIDEO_QUEUE_BUFFERS;
    VIDEO_CLI_TRACE(JBXV_TRACE_INFO, "OsMemQueReq : name:[%s],id[%d],cnt[%d]", desc.name,
                    static_cast<int>(desc.sizeClass), static_cast<int>(desc.count));
    VIDEO_CLI_INFO("OsMemQueReq : name:[%s],id[%d],cnt[%d]", desc.name, static_cast<int>(desc.sizeClass),
                   static_cast<int>(desc.count));
    uint32_t id = 0;
    if (OsShmAdvancedBuffCreateQueue(&desc, &id) != 0) {
        return VYRA_VIDEO_ERR;
    }
    *memQueId = id;
    g_createCount.fetch_add(1, std::memory_order_relaxed);
    int ret = OsShmAdvancedInitQueue(id, VYRA_VIDEO_QUEUE_MODULE);
    if (ret != 0) {
        VIDEO_CLI_ERR("VYRA_VIDEO_MSG_CREATE_QUEUE fail[%d].", ret);
        return ret;
    }
    VIDEO_CLI_TRACE(JBXV_TRACE_INFO, "##### VyraVideoBuffCreateQueue memQueId[%s][%d]#####", desc.name,
                    static_cast<int>(id));
    VyraVideoNorthMsgHeader h = Head(VYRA_VIDEO_MSG_CREATE_QUEUE, id);
    ret = VyraVideoSendSyncMsgWithoutResponse(&h, nullptr, 0);
    if (ret != VYRA_VIDEO_OK) {
        VIDEO_CLI_ERR("VYRA_VIDEO_MSG_CREATE_QUEUE fail[%d].", ret);
    }
    return ret;
}

int VyraVideoBuffDestroyQueue(uint32_t memQueId)
{
    VIDEO_CLI_INFO("%s: memQueId=%u.", __func__, memQueId);
    VyraVideoNorthMsgHeader h = Head(VYRA_VIDEO_MSG_DESTROY_QUEUE, memQueId);
    return VyraVideoSendSyncMsgWithoutResponse(&h, nullptr, 0);
}

int VyraVideoActivateQueue(uint32_t queueId, uint8_t enable)
{
    VIDEO_CLI_TRACE(JBXV_TRACE_INFO, "##### VyraVideoActivateQueue start queueId[%d] bEnableOrDisable[%d]#####\n",
                    static_cast<int>(queueId), enable);
    return OsShmAdvancedActivateQueue(queueId, enable != 0u ? 1u : 0u) != 0 ? VYRA_VIDEO_ERR : VYRA_VIDEO_OK;
}

} // extern "C"
