// The remote mouse queue: while copying is on, the position head of every pointer update goes
// into a shared-memory queue that another consumer reads. The handle and the copy flag are set
// by task VIO and read on the updating thread.
#include <atomic>
#include <cstring>

#include "vio_debug.h"
#include "vio_internal.h"
#include "vio_mouse.h"
#include "video_master_internal.h"
#include "vyra_os_queue.h"

namespace {

constexpr uint32_t kLocalMouseStm = 200u;
constexpr uint32_t kRemoteFirst = 201u;
constexpr uint32_t kRemoteLast = 204u;
constexpr const char *kModule = "VIDEO";

std::atomic<uint32_t> g_remoteMouseQue{0u};
std::atomic<uint8_t> g_copyRemoteMouse{0u};

bool Remote(uint32_t mouseStmNo)
{
    return mouseStmNo >= kRemoteFirst && mouseStmNo <= kRemoteLast;
}

}  // namespace

int32_t VioSetRemoteMouseQueHandle(uint32_t mouseStmNo, uint32_t queHandle)
{
    if (!Remote(mouseStmNo)) {
        VM_TRACE_ERR("SetRemoteMouseQueHandle, mouseStmNo[%u] err", mouseStmNo);
        return 1;
    }
    g_remoteMouseQue.store(queHandle);
    g_copyRemoteMouse.store(1u);
    VM_TRACE_INFO("SetRemoteMouseQueHandle success, mouseStmNo[%u], newQueHandle[%u]", mouseStmNo, queHandle);
    return 0;
}

int32_t VioDeleteMouseQueHandle(uint32_t mouseStmNo, uint32_t queHandle)
{
    if (Remote(mouseStmNo)) {
        if (g_copyRemoteMouse.load() != 0u) {
            VM_LOG_ERR("mouseStmNo[%u] not stopped, queHandle[%u]", mouseStmNo, queHandle);
            return 1;
        }
        uint32_t current = queHandle;
        (void)g_remoteMouseQue.compare_exchange_strong(current, 0u);
    } else if (mouseStmNo != kLocalMouseStm) {
        VM_LOG_ERR("mouseStmNo[%u] err, queHandle[%u]", mouseStmNo, queHandle);
        return 1;
    }
    const int ret = OsShmAdvancedDestroyQueue(queHandle, kModule);
    if (ret != 0) {
        VIO_DBG("VioDeleteMouseQueHandle ret[%d] mouseStmNo[%u] queHandle[%u] g_remoteMouseQue[%u]", ret, mouseStmNo,
                queHandle, g_remoteMouseQue.load());
        VM_LOG_ERR("VioDeleteMouseQueHandle ret[%d] mouseStmNo[%u] queHandle[%u] g_remoteMouseQue[%u]", ret,
                   mouseStmNo, queHandle, g_remoteMouseQue.load());
        return ret;
    }
    return 0;
}

int32_t VioCloseCopyRemoteMousePosition()
{
    g_copyRemoteMouse.store(0u);
    return 0;
}

int32_t CopyRemoteMousePositionParam(const void *mouseInfo, size_t length)
{
    if (g_copyRemoteMouse.load() == 0u) {
        return 0;
    }
    const uint32_t que = g_remoteMouseQue.load();
    if (que == 0u) {
        VM_LOG_ERR("g_remoteMouseQue = 0 error");
        return 1;
    }
    if (mouseInfo == nullptr || length < VIO_POINTER_HEAD_LEN) {
        VM_LOG_ERR("mouseParam is nullptr");
        return 1;
    }
    QueueBuffer *buf = OsShmAdvancedMemAllocBuffer(que, 0u);
    if (buf == nullptr) {
        VIO_TestDotAdd(170u);
        VM_TRACE_ERR("mouseStream is nullptr! queHandle[%u]", que);
        return 1;
    }
    VIO_TestDotAdd(171u);
    int32_t ret = 0;
    if (buf->data == nullptr || buf->size < VIO_POINTER_HEAD_LEN + buf->offset) {
        VM_TRACE_ERR("mouseStream memcpy_sp fail!");
        ret = 1;
    } else {
        std::memcpy(buf->data, mouseInfo, VIO_POINTER_HEAD_LEN);
        buf->len = VIO_POINTER_HEAD_LEN;
        QueueBuffer *one[1] = {buf};
        const int wrote = OsShmAdvancedWriteBulkQueue(que, one, 1u);
        if (wrote == 0) {
            VM_TRACE_DEBUG("Write localmouse position to BulkQueue success");
            return 0;
        }
        VM_TRACE_ERR("OsShmAdvancedWriteBulkQueue fail, ret=%d", wrote);
        ret = 1;
    }
    if (OsShmAdvancedMemFreeBuffer(buf) != 0) {
        VIO_TestDotAdd(172u);
        VM_TRACE_ERR("OsShmAdvancedMemFreeBuffer error");
    } else {
        VIO_TestDotAdd(173u);
    }
    return ret;
}

void VioLogicCtrlResetRemoteMouse()
{
    g_remoteMouseQue.store(0u);
    g_copyRemoteMouse.store(0u);
}

uint32_t VioGetRemoteMouseQueHandle()
{
    return g_remoteMouseQue.load();
}
