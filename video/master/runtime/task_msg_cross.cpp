// Task messages to another CPU: simple, with a buffer copied behind a 16-byte header, as big
// data in named shared memory, and the triple-camera form; and the release of big data.
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "task_msg_internal.h"
#include "video_master_internal.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"

namespace {

// Shared memories that carry a big payload not yet released, by name.
std::mutex g_shmLock;
std::map<std::string, OsShmInfo> g_shmMap;

}  // namespace

bool ToWireMsg(const JBXV_S_MESSAGE &msg, VyraVideoWireMsg *wire)
{
    if (msg.ulParam1 > UINT32_MAX) {
        return false;
    }
    wire->ulSenderTaskIndex = msg.ulSenderTaskIndex;
    wire->usMsgID = msg.usMsgID;
    wire->usSubMsgID = msg.usSubMsgID;
    wire->ulParam1 = static_cast<uint32_t>(msg.ulParam1);
    wire->ulParam2 = msg.ulParam2;
    return true;
}

bool BuildDiffCpuHeader(uint32_t senderIdx, uint32_t receiverCpu, uint32_t receiverIdx, uint32_t msgId,
                        TagMsgBlock *hdr)
{
    std::memset(hdr, 0, sizeof *hdr);
    hdr->sendCpuId = JBXV_GetLocalCpuId();
    hdr->recvCpuId = receiverCpu;
    hdr->msgId = msgId;
    std::memcpy(hdr->sendProcName, VYRA_VIDEO_PROC_NAME, sizeof VYRA_VIDEO_PROC_NAME);
    std::memcpy(hdr->recvProcName, VYRA_VIDEO_PROC_NAME, sizeof VYRA_VIDEO_PROC_NAME);
    if (VyraVideoSearchTaskName(hdr->sendTaskName, senderIdx) != 0) {
        VM_TRACE_ERR("send video msg fail");
        return false;
    }
    if (VyraVideoSearchTaskName(hdr->recvTaskName, receiverIdx) != 0) {
        VM_TRACE_ERR("search recvtask name fail");
        return false;
    }
    return true;
}

size_t BigDataShmCount()
{
    std::lock_guard<std::mutex> guard(g_shmLock);
    return g_shmMap.size();
}

int VyraVideoTransferMsgData(uint32_t roomSize, uint8_t *dest, uint32_t *outLen, const JBXV_S_MESSAGE *msg,
                             uint32_t buffType)
{
    if (dest == nullptr || msg == nullptr || msg->ulParam1 == 0u || outLen == nullptr) {
        VM_TRACE_ERR("input param err");
        return 1;
    }
    if (roomSize < VYRA_VIDEO_WIRE_MSG_LEN) {
        VM_TRACE_ERR("memcpy_sp fail");
        return 1;
    }
    VyraVideoWireMsg head{msg->ulSenderTaskIndex, msg->usMsgID, msg->usSubMsgID, VYRA_VIDEO_SLAVE_DATA_MARKER,
                          buffType};
    std::memcpy(dest, &head, sizeof head);
    if (roomSize - VYRA_VIDEO_WIRE_MSG_LEN < msg->ulParam2) {
        VM_TRACE_ERR("Insufficient destination space left");
        return 1;
    }
    std::memcpy(dest + VYRA_VIDEO_WIRE_MSG_LEN, reinterpret_cast<const void *>(msg->ulParam1), msg->ulParam2);
    *outLen = VYRA_VIDEO_WIRE_MSG_LEN + msg->ulParam2;
    return 0;
}

namespace {

int SendBigData(TagMsgBlock &hdr, const JBXV_S_MESSAGE &msg, uint32_t buffType, uint32_t total)
{
    OsShmReq req;
    std::memset(&req, 0, sizeof req);
    std::memcpy(req.name, VYRA_VIDEO_SHM_NAME, sizeof VYRA_VIDEO_SHM_NAME);
    req.size = total;
    OsShmInfo info;
    std::memset(&info, 0, sizeof info);
    int ret = OsSharememCreate(&req, &info);
    if (ret != 0 || info.addr == nullptr || info.size < total) {
        VM_LOG_ERR("OsSharememCreate err ret=%#x", static_cast<unsigned>(ret));
        if (ret == 0) {
            (void)OsSharememFree(&info);
        }
        return 1;
    }
    VM_LOG_INFO("OsSharememCreate shmInfo.name=%s shmInfo.fd=%#x", info.name, static_cast<unsigned>(info.fd));
    {
        std::lock_guard<std::mutex> guard(g_shmLock);
        if (g_shmMap.count(info.name) != 0u) {
            VM_LOG_ERR("duplicate os ashmem: %s", info.name);
            (void)OsSharememFree(&info);
            VM_LOG_ERR("shm.name=%s is already exist", info.name);
            return 1;
        }
        g_shmMap.emplace(info.name, info);
    }
    uint32_t len = 0;
    bool sent = false;
    if (VyraVideoTransferMsgData(info.size, static_cast<uint8_t *>(info.addr), &len, &msg, buffType) != 0) {
        VM_LOG_ERR("VyraVideoTransferMsgData err");
    } else {
        hdr.params[0] = (hdr.params[0] & ~0xFu) | VYRA_VIDEO_BIG_DATA_KIND;
        hdr.data = &info;
        hdr.dataLen = static_cast<uint32_t>(sizeof info);
        uint32_t rc = OsMsgAsynSend(&hdr);
        sent = rc == OS_MSG_OK;
        if (!sent) {
            VM_LOG_ERR("send cpu_id[%u], recv_proc[%s], recv_task[%s] fail, org dataLen[%u] ret=%#x", hdr.recvCpuId,
                       VYRA_VIDEO_PROXY_PROC, VYRA_VIDEO_PROXY_TASK, msg.ulParam2, rc);
        }
    }
    if (!sent) {
        std::lock_guard<std::mutex> guard(g_shmLock);
        g_shmMap.erase(info.name);
        (void)OsSharememFree(&info);
        return 1;
    }
    return 0;
}

}  // namespace

int VyraVideoCpuSendMsgWithData(uint32_t senderIdx, uint32_t receiverCpu, uint32_t receiverIdx, uint32_t flag,
                                uint32_t buffType, const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr || msg->ulParam1 == 0u) {
        VM_TRACE_ERR("pvMsg is NULL VyraVideoCpuSendMsgWithData return");
        return 1;
    }
    if (flag != 0u) {
        return 1;
    }
    TagMsgBlock hdr;
    if (!BuildDiffCpuHeader(senderIdx, receiverCpu, receiverIdx, msg->usMsgID, &hdr)) {
        VM_TRACE_ERR("search recvtask name fail");
        return 1;
    }
    if (msg->usMsgID == VYRA_VIDEO_MSG_BIG_DATA) {
        std::memset(hdr.recvProcName, 0, sizeof hdr.recvProcName);
        std::memset(hdr.recvTaskName, 0, sizeof hdr.recvTaskName);
        std::memcpy(hdr.recvProcName, VYRA_VIDEO_PROXY_PROC, sizeof VYRA_VIDEO_PROXY_PROC);
        std::memcpy(hdr.recvTaskName, VYRA_VIDEO_PROXY_TASK, sizeof VYRA_VIDEO_PROXY_TASK);
    }
    if (msg->usMsgID == VYRA_VIDEO_MSG_BIG_DATA || msg->usMsgID == VYRA_VIDEO_MSG_BIG_DATA_LOCAL) {
        uint64_t total = static_cast<uint64_t>(VYRA_VIDEO_WIRE_MSG_LEN) + msg->ulParam2;
        if (total > VYRA_VIDEO_BIG_DATA_MAX) {
            VM_LOG_ERR("dataLen=%u error", static_cast<unsigned>(total));
            return 1;
        }
        if (msg->usMsgID == VYRA_VIDEO_MSG_BIG_DATA_LOCAL) {
            return 0;
        }
        return SendBigData(hdr, *msg, buffType, static_cast<uint32_t>(total));
    }
    std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[VYRA_VIDEO_WORK_BUF_LEN]);
    if (work == nullptr) {
        VM_TRACE_ERR("dataArr null");
        return 1;
    }
    uint32_t len = 0;
    if (VyraVideoTransferMsgData(VYRA_VIDEO_WORK_BUF_LEN, work.get(), &len, msg, buffType) != 0) {
        return 1;
    }
    VM_TRACE_DEBUG("tmpMsg.dataLen = %u, sizeof(JBXV_S_MESSAGE) = %zu, pvMsg->ulParam2 = %u", len,
                   static_cast<size_t>(VYRA_VIDEO_WIRE_MSG_LEN), msg->ulParam2);
    hdr.data = work.get();
    hdr.dataLen = len;
    if (OsMsgAsynSend(&hdr) != OS_MSG_OK) {
        return 1;
    }
    VM_TRACE_DEBUG("send cpu_id[%u], recv cpu_id[%u], recv_proc[%s], recv_task[%s] msgId[%u] success", hdr.sendCpuId,
                   receiverCpu, hdr.recvProcName, hdr.recvTaskName, msg->usMsgID);
    return 0;
}

int VyraVideoSendMsgDiffCpu(uint32_t senderIdx, uint32_t receiverCpu, uint32_t receiverIdx, uint32_t flag,
                            const TagJbxvSmsg *request)
{
    if (request == nullptr || flag != 0u) {
        return 1;
    }
    JBXV_S_MESSAGE msg;
    std::memset(&msg, 0, sizeof msg);
    msg.ulSenderTaskIndex = senderIdx;
    msg.usMsgID = request->usMsgID;
    msg.usSubMsgID = request->usSubMsgID;
    msg.ulParam1 = request->ulParam1;
    msg.ulParam2 = request->ulParam2;
    if (request->ulWithData == 1u) {
        if (VyraVideoCpuSendMsgWithData(senderIdx, receiverCpu, receiverIdx, flag, request->ulBuffType, &msg) != 0) {
            VM_TRACE_ERR("VyraVideoCpuSendMsgWithData send fail! msgId[%u]", msg.usMsgID);
            VM_LOG_ERR("VyraVideoCpuSendMsgWithData send fail! msgId[%u]", msg.usMsgID);
            VM_TRACE_ERR("WITH data send fail");
            return -1;
        }
        (void)JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(request->ulParam1),
                                         JBXV_GetHeapSizeByBuffType(request->ulBuffType), request->ulBuffType,
                                         __func__, static_cast<uint32_t>(__LINE__));
        return 0;
    }
    TagMsgBlock hdr;
    VyraVideoWireMsg wire;
    if (!BuildDiffCpuHeader(senderIdx, receiverCpu, receiverIdx, msg.usMsgID, &hdr) || !ToWireMsg(msg, &wire)) {
        VM_TRACE_ERR("SEND simple fail");
        return 1;
    }
    hdr.data = &wire;
    hdr.dataLen = sizeof wire;
    if (OsMsgAsynSend(&hdr) != OS_MSG_OK) {
        VM_TRACE_ERR("send cpu_id[%d], recv cpu_id[%d], recv_proc[%s], recv_task[%s] fail",
                     static_cast<int>(hdr.sendCpuId), static_cast<int>(receiverCpu), hdr.recvProcName, hdr.recvTaskName);
        VM_TRACE_ERR("SEND simple fail");
        return 1;
    }
    VM_TRACE_DEBUG("send cpu_id[%d], recv cpu_id[%d], recv_proc[%s], recv_task[%s] success",
                   static_cast<int>(hdr.sendCpuId), static_cast<int>(receiverCpu), hdr.recvProcName, hdr.recvTaskName);
    return 0;
}

int VyraVideoSendMsgTripleCameraDiffCpu(uint32_t senderIdx, uint32_t receiverCpu, uint32_t receiverIdx, uint32_t flag,
                                        const TagJbxvSmsg *request)
{
    if (request == nullptr || flag != 0u) {
        return 1;
    }
    TagMsgBlock hdr;
    if (!BuildDiffCpuHeader(senderIdx, receiverCpu, receiverIdx, request->usMsgID, &hdr)) {
        return 1;
    }
    std::memcpy(reinterpret_cast<uint8_t *>(&hdr) + 94, &request->usSubMsgID, sizeof request->usSubMsgID);
    hdr.data = reinterpret_cast<void *>(request->ulParam1);
    hdr.dataLen = request->ulParam2;
    if (OsMsgAsynSend(&hdr) != OS_MSG_OK) {
        VM_TRACE_ERR("send cpu_id[%d], recv cpu_id[%d], recv_proc[%s], recv_task[%s] fail",
                     static_cast<int>(hdr.sendCpuId), static_cast<int>(receiverCpu), hdr.recvProcName, hdr.recvTaskName);
        return 1;
    }
    VM_TRACE_DEBUG("send cpu_id[%d], recv cpu_id[%d], recv_proc[%s], recv_task[%s] success",
                   static_cast<int>(hdr.sendCpuId), static_cast<int>(receiverCpu), hdr.recvProcName, hdr.recvTaskName);
    return 0;
}

int JBXV_SendMsgTripleCamera(uint32_t senderCpu, uint32_t senderIdx, uint32_t receiverCpu, uint32_t receiverIdx,
                             const TagJbxvSmsg *request)
{
    if (senderCpu == VIDEO_INVALID_CPU_ID) {
        VM_TRACE_ERR("SenderCpuId(%d) is out of defined", -1);
        VM_LOG_ERR("SenderCpuId(%d) is out of defined", -1);
        return 1;
    }
    if (receiverCpu == VIDEO_INVALID_CPU_ID) {
        VM_TRACE_ERR("ReceiverCpuId(%d) is out of defined", -1);
        VM_LOG_ERR("ReceiverCpuId(%d) is out of defined", -1);
        return 1;
    }
    if (request == nullptr) {
        return 1;
    }
    int ret = VyraVideoSendMsgTripleCameraDiffCpu(senderIdx, receiverCpu, receiverIdx, 0u, request);
    if (ret != 0) {
        VM_TRACE_ERR("VyraVideoSendMsgTripleCameraDiffCpu ret err. SenderCpuIdVID(%u), ReceiverCpuId(%u),"
                     "SenderPid(%u),VIDReceiverPid(%u)",
                     senderCpu, receiverCpu, senderIdx, receiverIdx);
        VM_TRACE_ERR("send VyraVideoSendMsgDiffCpu msgId=%d fail", request->usMsgID);
    }
    return ret;
}

int VyraVideoFreeOsShmInfo(const TagMsgBlock *msg)
{
    if (msg == nullptr || msg->data == nullptr) {
        VM_LOG_ERR("ptr is NULL\r\n");
        return 1;
    }
    if (msg->dataLen != sizeof(OsShmInfo)) {
        VM_LOG_ERR("pInMsg->dataLen[%u] error", msg->dataLen);
        return 1;
    }
    OsShmInfo got;
    std::memcpy(&got, msg->data, sizeof got);
    got.name[sizeof got.name - 1u] = '\0';
    std::lock_guard<std::mutex> guard(g_shmLock);
    auto it = g_shmMap.find(got.name);
    if (it == g_shmMap.end()) {
        VM_LOG_ERR("can't find os ashm mem: %s", got.name);
        VM_LOG_ERR("DelAshmemFromMap info.name[%s] failed", got.name);
        return 1;
    }
    OsShmInfo info = it->second;
    g_shmMap.erase(it);
    int ret = OsSharememFree(&info);
    if (ret != 0) {
        VM_LOG_ERR("DelAshmemFromMap info.name[%s] failed", got.name);
        return ret;
    }
    return 0;
}
