// A mouse packet from the client (message 0x800E) of any length and content through the
// switch's send of one packet into a real shared-memory share queue: the first byte picks the
// channel's send protocol and whether it is a mouse channel, the rest is the packet. What the
// queue's reader gets must be the packet itself.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "swhv_internal.h"
#include "vyra_os_queue.h"
#include "vyra_test_shm.h"
#include "vyra_video_buffer.h"

namespace {

uint32_t g_fuzzQueue = 0;
std::string g_fuzzMap;

void Stop()
{
    (void)OsShmAdvancedQueueDeinit(nullptr);
    vyratest::UnlinkShmWithPrefix(g_fuzzMap);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = [] {
        g_fuzzMap = "swhvfz" + std::to_string(getpid());
        if (OsShmAdvancedQueueServerInit(g_fuzzMap.c_str()) == nullptr) {
            std::abort();
        }
        OsShmQueueDesc desc{};
        desc.sizeClass = 1;
        desc.count = 16;
        if (OsShmAdvancedBuffCreateQueue(&desc, &g_fuzzQueue) != 0 || OsShmAdvancedInitQueue(g_fuzzQueue, "VIDEO") != 0 ||
            OsShmAdvancedActivateQueue(g_fuzzQueue, 1) != 0) {
            std::abort();
        }
        std::atexit(Stop);
        (void)SWHV_ModuleInit();
        (void)SwhvInitStmNoToShareQHandle();
        (void)SwhvSetShareQHandleByStmNo(g_fuzzQueue, SWHV_MOUSE_SND_STREAM);
        SWHV_CHAN_INFO_S *c = SWHV_GetSwhvChanInfoByChanNo(7);
        c->stmNO = SWHV_MOUSE_SND_STREAM;
        c->isLocOrRem = 1;
        SwhvStore(c->udwSndChanStatus, 1u);
        return true;
    }();
    (void)once;
    if (size == 0) {
        return 0;
    }
    SWHV_CHAN_INFO_S *c = SWHV_GetSwhvChanInfoByChanNo(7);
    c->stSndAttrib.udwProtocol = data[0] & 3u;
    c->ucIsMouseChan = (data[0] >> 2) & 1u;
    const uint32_t length = static_cast<uint32_t>(size - 1);
    void *task = JBXV_GetBuffer_FuncLine(SWHV_MOUSE_BUF_TYPE, length == 0u ? 1u : length, __func__, __LINE__);
    if (task == nullptr) {
        return 0;
    }
    std::memcpy(task, data + 1, length);
    JBXV_S_MESSAGE msg{};
    msg.usMsgID = SWHV_MSG_SEND_MOUSE;
    msg.usSubMsgID = SWHV_MOUSE_SND_STREAM;
    msg.ulParam1 = reinterpret_cast<uintptr_t>(task);
    msg.ulParam2 = length;
    const uint32_t rc = SwhvSendMouseInfo(&msg);
    QueueBuffer *bufs[4];
    const uint32_t n = OsShmAdvancedReadBulkQueue(g_fuzzQueue, 0u, bufs, 4);
    if (rc == 0u && (n != 1u || bufs[0]->len != length || std::memcmp(bufs[0]->data, data + 1, length) != 0)) {
        std::abort();
    }
    if (rc != 0u && n != 0u) {
        std::abort();
    }
    for (uint32_t i = 0; i < n; ++i) {
        (void)OsShmAdvancedMemFreeBuffer(bufs[i]);
    }
    return 0;
}
