// Task messages between the tasks of the video service: addresses, the prebuilt same-CPU
// headers that carry a message inline, and the parse of a received bus message.
#include <pthread.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "task_msg_internal.h"
#include "video_master_internal.h"
#include "vyra_os_sysctrl.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"
#include "vyra_video_log.h"

namespace {

const VyraVideoTaskAddr kTaskAddr[VYRA_VIDEO_TASK_ADDR_NUM] = {
    {TASKIDX_VCTL, "VIDEO", "VCTL"},         {TASKIDX_VIO, "VIDEO", "VIO"},
    {TASKIDX_RTP, "VIDEO", "RTP"},           {TASKIDX_VSPC, "VIDEO", "VSPC"},
    {TASKIDX_VCODEC, "VIDEO", "VCODEC"},     {TASKIDX_VENCIMG, "VIDEO", "VENCIMG"},
    {TASKIDX_VDECSTM, "VIDEO", "VDECSTM"},   {TASKIDX_VMOUSE, "VIDEO", "VMOUSE"},
    {TASKIDX_VSPR, "VIDEO", "VSPR"},         {TASKIDX_VSPS, "VIDEO", "VSPS"},
    {TASKIDX_VLCM, "VIDEO", "VLCM"},         {TASKIDX_VRMS, "VIDEO", "VRMS"},
    {TASKIDX_SNMP, "VIDEO", "SNMP"},         {TASKIDX_VIMG, "VIDEO", "VIMG"},
    {TASKIDX_VCAP, "VIDEO", "VCAP"},         {TASKIDX_SWHV, "VIDEO", "SWHV"},
    {TASKIDX_VDM, "VIDEO", "VDM"},           {TASKIDX_VLKSYNC, "VIDEO", "VLKSYNC"},
    {TASKIDX_VLKS, "VIDEO", "VLKS"},         {TASKIDX_VLKSCFG, "VIDEO", "VLKSCFG"},
    {TASKIDX_VLKSOSDCFG, "VIDEO", "VLKSOSDCFG"}, {TASKIDX_VLKSGRAPH, "VIDEO", "VLKSGRAPH"},
    {TASKIDX_COMMON, "VIDEO", "COMMON"},
};

const uint16_t kTwoShortParamIds[] = {0x2013, 0x2017, 0x2018, 0x2020, 0x2021, 0x202c, 0x2038, 0x2062, 0x4005,
                                      0x4006, 0x4008, 0x4009, 0x400a, 0x400e, 0x400f, 0x600e, 0x601f, 0x8001};
const uint32_t kTripleCameraIds[] = {0x4033, 0x4034, 0x4035, 0x205a, 0x2059};

// The prebuilt same-CPU headers, keyed by (receiver index, sender index); built on the first
// send, kept for the process. The one send mutex guards them: a send fills a copy, and what the
// bus resolved of the address is written back. The map is never destroyed: a task thread may
// still send while the process exits.
std::mutex g_sendLock;
bool g_mapBuilt = false;
std::unordered_map<uint64_t, TagMsgBlock> &g_msgMap = *new std::unordered_map<uint64_t, TagMsgBlock>();
std::function<void()> g_seamBeforeBusSend;

uint64_t PairKey(uint32_t receiver, uint32_t sender)
{
    return (static_cast<uint64_t>(receiver) << 32) | sender;
}

void BuildMsgMap()
{
    for (const VyraVideoTaskAddr &s : kTaskAddr) {
        for (const VyraVideoTaskAddr &r : kTaskAddr) {
            TagMsgBlock hdr;
            std::memset(&hdr, 0, sizeof hdr);
            std::memcpy(hdr.sendProcName, s.process, sizeof hdr.sendProcName);
            std::memcpy(hdr.sendTaskName, s.task, sizeof hdr.sendTaskName);
            std::memcpy(hdr.recvProcName, r.process, sizeof hdr.recvProcName);
            std::memcpy(hdr.recvTaskName, r.task, sizeof hdr.recvTaskName);
            g_msgMap.emplace(PairKey(r.index, s.index), hdr);
        }
    }
    g_mapBuilt = true;
}

bool IsTripleCameraId(uint32_t id)
{
    for (uint32_t t : kTripleCameraIds) {
        if (t == id) {
            return true;
        }
    }
    return false;
}

}  // namespace

const char *VyraVideoGetTaskNameByIdx(uint32_t index)
{
    for (const VyraVideoTaskAddr &a : kTaskAddr) {
        if (a.index == index) {
            return a.task;
        }
    }
    return nullptr;
}

int VyraVideoSearchTaskName(char *dest, uint32_t index)
{
    if (dest == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "taskname");
        return 1;
    }
    const char *name = VyraVideoGetTaskNameByIdx(index);
    if (name == nullptr) {
        return 1;
    }
    std::memcpy(dest, name, VYRA_VIDEO_TASK_NAME_LEN);
    return 0;
}

int JBXV_HasTwoShortParam(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        VM_LOG_ERR("%s is NULL!", "pMsg");
        return 1;
    }
    for (uint16_t id : kTwoShortParamIds) {
        if (msg->usMsgID == id) {
            return 1;
        }
    }
    return 0;
}

int VyraVideoSendAsynMsg(const JBXV_S_MESSAGE *msg, uint32_t receiverIdx, uint32_t buffType)
{
    if (msg == nullptr) {
        return 1;
    }
    // The prebuilt header is copied out under the send lock and filled and sent outside it: a
    // send wakes the receiver, which in a virtual machine takes long enough that two tasks
    // handing a picture on at the same moment (the capture graph's worker and the encoder)
    // slept on the lock and woke for it, a wake-up more for each of them.
    TagMsgBlock hdr;
    TagMsgBlock *entry = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_sendLock);
        if (!g_mapBuilt) {
            BuildMsgMap();
        }
        auto it = g_msgMap.find(PairKey(receiverIdx, msg->ulSenderTaskIndex));
        if (it == g_msgMap.end()) {
            VM_TRACE_ERR("VyraVideoSearchTaskName fail. msgId=%u", msg->usMsgID);
            VM_LOG_ERR("VyraVideoSearchTaskName fail. msgId=%u", msg->usMsgID);
            return 1;
        }
        entry = &it->second;  // the map never drops or moves an entry once built
        hdr = *entry;
    }
    hdr.paramNum = VYRA_VIDEO_INLINE_FLAG;
    hdr.params[0] = static_cast<uint32_t>(sizeof(JBXV_S_MESSAGE));
    std::memcpy(&hdr.params[VYRA_VIDEO_INLINE_MSG_WORD], msg, sizeof(JBXV_S_MESSAGE));
    hdr.params[VYRA_VIDEO_INLINE_BUFTYPE_WORD] = buffType;
    hdr.dataLen = 0u;
    hdr.data = nullptr;
    if (g_seamBeforeBusSend) {
        g_seamBeforeBusSend();
    }
    // Only the address part (the fields before the parameters) can come back rewritten.
    constexpr size_t kAddressLen = offsetof(TagMsgBlock, paramNum);
    unsigned char taken[kAddressLen];
    std::memcpy(taken, &hdr, kAddressLen);
    const int ret = OsMsgAsynSend(&hdr) == OS_MSG_OK ? 0 : 1;
    // The bus writes the address it resolved into the header it sends (its first send to the
    // service's process name goes round the loop-back transport, which names the receiver by this
    // process): kept in the prebuilt header, the next send goes straight to the receiver's ring,
    // whose refusal of a task that has left the bus the sender then sees. Sent afresh each time,
    // every send went round the transport, which answers for a receiver it has not found.
    if (std::memcmp(&hdr, taken, kAddressLen) != 0) {
        std::lock_guard<std::mutex> guard(g_sendLock);
        std::memcpy(entry, &hdr, kAddressLen);
    }
    return ret;
}

void TaskMsgSeamBeforeBusSend(std::function<void()> hook)
{
    g_seamBeforeBusSend = std::move(hook);
}

bool TaskMsgSeamSendLockHeldElsewhere()
{
    bool held = false;
    std::thread other([&held] {
        if (g_sendLock.try_lock()) {
            g_sendLock.unlock();
        } else {
            held = true;
        }
    });
    other.join();
    return held;
}

int JBXV_SendMessage(const VyraVideoSendInfo *info)
{
    if (info == nullptr) {
        return 1;
    }
    JBXV_S_MESSAGE msg;
    std::memset(&msg, 0, sizeof msg);
    msg.ulSenderTaskIndex = info->senderIdx;
    msg.usMsgID = static_cast<uint16_t>(info->msgIdAndSub & 0xFFFFu);
    msg.usSubMsgID = static_cast<uint16_t>(info->msgIdAndSub >> 16);
    msg.ulParam1 = info->param1;
    msg.ulParam2 = static_cast<int32_t>(info->param2) > 0 ? info->param2 : 0u;
    return VyraVideoSendAsynMsg(&msg, info->receiverIdx, info->buffType);
}

int JBXV_SendMsgInSameCpu(uint32_t senderIdx, uint32_t receiverIdx, const TagJbxvSmsg *request)
{
    if (request == nullptr) {
        VM_LOG_ERR("%s is NULL!", "pstMsg");
        return 1;
    }
    if (senderIdx >= TASKIDX_BUTT) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "ulVIDSenderPid", senderIdx, "TASKIDX_BUTT",
                     static_cast<unsigned>(TASKIDX_BUTT));
        return 1;
    }
    if (receiverIdx >= TASKIDX_BUTT) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "ulVIDReceiverPid", receiverIdx, "TASKIDX_BUTT",
                     static_cast<unsigned>(TASKIDX_BUTT));
        return 1;
    }
    VyraVideoSendInfo info;
    info.senderIdx = senderIdx;
    info.receiverIdx = receiverIdx;
    info.msgIdAndSub = static_cast<uint32_t>(request->usMsgID) | (static_cast<uint32_t>(request->usSubMsgID) << 16);
    info.param1 = request->ulParam1;
    info.param2 = request->ulParam2;
    info.buffType = request->ulBuffType;
    if (JBXV_SendMessage(&info) != 0) {
        VM_TRACE_ERR("Send Msg in same cpu failed!\n--------ulVIDSenderPid= %d ulVIDReceiverPid= %dpstMsg->usMsgID= "
                     "%d pstMsg->usSubMsgID= %d pstMsg->ulParam1=%u pstMsg->ulParam2=%u",
                     static_cast<int>(senderIdx), static_cast<int>(receiverIdx), request->usMsgID, request->usSubMsgID,
                     static_cast<unsigned>(request->ulParam1), request->ulParam2);
        return 1;
    }
    return 0;
}

int JBXV_SendMsg(uint32_t senderCpu, uint32_t senderIdx, uint32_t receiverCpu, uint32_t receiverIdx,
                 TagJbxvSmsg request)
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
    if (senderCpu == receiverCpu) {
        if (JBXV_SendMsgInSameCpu(senderIdx, receiverIdx, &request) != 0) {
            VM_TRACE_ERR("JBXV_SendMsgInSameCpu ret err. VIDSenderPid(%u),VIDReceiverPid(%u)", senderIdx, receiverIdx);
            return 1;
        }
        return 0;
    }
    if (!IsOrrin3w()) {
        bool master = IsMasterCpu();
        senderCpu = master ? 1u : 2u;
        receiverCpu = master ? 2u : 1u;
    }
    int ret = VyraVideoSendMsgDiffCpu(senderIdx, receiverCpu, receiverIdx, 0u, &request);
    if (ret != 0) {
        VM_TRACE_ERR("JBXV_SendMsgInDiffCpu ret err. SenderCpuIdVID(%u), ReceiverCpuId(%u),SenderPid(%u),"
                     "VIDReceiverPid(%u)",
                     senderCpu, receiverCpu, senderIdx, receiverIdx);
        VM_TRACE_INFO("send VyraVideoSendMsgDiffCpu msgId=%d fail", request.usMsgID);
    }
    return ret;
}

int ParseTripleCameraMsg(const TagMsgBlock *osMsg, JBXV_S_MESSAGE *vMsg)
{
    if (osMsg == nullptr || vMsg == nullptr) {
        return 0;
    }
    uint16_t sub;
    std::memcpy(&sub, reinterpret_cast<const uint8_t *>(osMsg) + 94, sizeof sub);
    vMsg->usMsgID = static_cast<uint16_t>(osMsg->msgId & 0xFFFFu);
    vMsg->usSubMsgID = sub;
    vMsg->ulParam1 = reinterpret_cast<uintptr_t>(osMsg->data);
    vMsg->ulParam2 = osMsg->dataLen;
    return 0;
}

int VyraVideoParseSimpleMsg(const TagMsgBlock *osMsg, JBXV_S_MESSAGE *vMsg)
{
    if (osMsg == nullptr || vMsg == nullptr) {
        return 0;
    }
    if (osMsg->paramNum != 0u && osMsg->params[0] == sizeof(JBXV_S_MESSAGE)) {
        std::memcpy(vMsg, &osMsg->params[VYRA_VIDEO_INLINE_MSG_WORD], sizeof(JBXV_S_MESSAGE));
    } else if (osMsg->data != nullptr && osMsg->dataLen >= VYRA_VIDEO_WIRE_MSG_LEN) {
        VyraVideoWireMsg wire;
        std::memcpy(&wire, osMsg->data, sizeof wire);
        vMsg->ulSenderTaskIndex = wire.ulSenderTaskIndex;
        vMsg->usMsgID = wire.usMsgID;
        vMsg->usSubMsgID = wire.usSubMsgID;
        vMsg->ulParam1 = wire.ulParam1;
        vMsg->ulParam2 = wire.ulParam2;
    }
    return 0;
}

int ParseSimpleMsg(const TagMsgBlock *osMsg, JBXV_S_MESSAGE *vMsg)
{
    if (osMsg == nullptr || vMsg == nullptr) {
        const char *what = osMsg == nullptr ? "osMsg" : "vMsg";
        VM_TRACE_ERR("%s is NULL!", what);
        VM_LOG_ERR("%s is NULL!", what);
        return 1;
    }
    if (osMsg->paramNum != 0u && osMsg->params[0] != 0u) {
        if (osMsg->params[0] == sizeof(JBXV_S_MESSAGE)) {
            std::memcpy(vMsg, &osMsg->params[VYRA_VIDEO_INLINE_MSG_WORD], sizeof(JBXV_S_MESSAGE));
        }
        return 0;
    }
    if (IsTripleCameraId(osMsg->msgId)) {
        return ParseTripleCameraMsg(osMsg, vMsg);
    }
    if (osMsg->data == nullptr || osMsg->dataLen < VYRA_VIDEO_WIRE_MSG_LEN) {
        return 0;
    }
    VyraVideoWireMsg wire;
    std::memcpy(&wire, osMsg->data, sizeof wire);
    vMsg->ulSenderTaskIndex = wire.ulSenderTaskIndex;
    vMsg->usMsgID = wire.usMsgID;
    vMsg->usSubMsgID = wire.usSubMsgID;
    vMsg->ulParam1 = wire.ulParam1;
    vMsg->ulParam2 = wire.ulParam2;
    if (wire.ulParam1 != VYRA_VIDEO_SLAVE_DATA_MARKER) {
        return 0;
    }
    // A buffer that crossed as a copy: it becomes a buffer of its type, owned by the handler.
    const uint32_t type = wire.ulParam2;
    const uint32_t payloadLen = osMsg->dataLen - VYRA_VIDEO_WIRE_MSG_LEN;
    uint32_t heapSize = JBXV_GetHeapSizeByBuffType(type);
    void *buffer = nullptr;
    if (heapSize == 0u) {
        VM_TRACE_ERR("invalid heapSize[%u]", heapSize);
    } else {
        buffer = JBXV_GetBuffer_FuncLine(type, payloadLen, "ParseSlaveMsg", static_cast<uint32_t>(__LINE__));
        if (buffer == nullptr) {
            VM_TRACE_ERR("JBXV_GET_CMD_BUFF fail!");
        }
    }
    if (buffer == nullptr) {
        VM_TRACE_ERR("ParseSlaveMsg fail!");
        return 1;
    }
    std::memcpy(buffer, static_cast<const uint8_t *>(osMsg->data) + VYRA_VIDEO_WIRE_MSG_LEN, payloadLen);
    vMsg->ulParam1 = reinterpret_cast<uintptr_t>(buffer);
    vMsg->ulParam2 = payloadLen;
    return 0;
}

void VyraVideoMsgTrace(int curLevel, int msgLevel, const char *taskName, const JBXV_S_MESSAGE *msg)
{
    if (curLevel < msgLevel || msgLevel != static_cast<int>(JBXV_TRACE_INFO) || msg == nullptr) {
        return;
    }
    char timeText[JBXV_TRACE_TIME_LEN];
    JBXV_GetLogTimeAndTid(timeText, sizeof timeText);
    VyraVideoLogSshTracePrintf("[%s] Info: <JBXV> received %s message: \n\tTskId(%d), MsgId(%d), SubId(%d), "
                               "\tParam1(%u/0x%08x), \tParam2(%d/0x%08X)",
                               timeText, taskName != nullptr ? taskName : "", static_cast<int>(msg->ulSenderTaskIndex),
                               msg->usMsgID, msg->usSubMsgID, static_cast<unsigned>(msg->ulParam1),
                               static_cast<unsigned>(msg->ulParam1), static_cast<int>(msg->ulParam2), msg->ulParam2);
}

int VyraVideoRegOneMsgTaskInner(const VyraVideoMsgTaskReg *reg)
{
    if (reg == nullptr || reg->entry == nullptr) {
        return 1;
    }
    if (OsMsgRegTask(reg->name, 1024u, reg->handler) != OS_MSG_OK) {
        return 1;
    }
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        return 1;
    }
    (void)pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (reg->stackSize != 0u) {
        (void)pthread_attr_setstacksize(&attr, reg->stackSize);
    }
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, reg->entry, reg->arg);
    (void)pthread_attr_destroy(&attr);
    return rc == 0 ? 0 : 1;
}
