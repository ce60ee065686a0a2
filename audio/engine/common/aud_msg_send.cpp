/*
 * The engine's sending functions: one AudSerMsg from an engine task to another, on the engine
 * manager's CPU, a service task's CPU, the codec CPU or every CPU of a list. The header is built
 * on the caller's stack by the audio service's common placement; the manager's functions log
 * through the engine-manager log, the service's through the engine-service log.
 */
#include <atomic>
#include <cstdarg>
#include <cstring>

#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "aud_task_parse.h"
#include "aud_msg_cpus.h"
#include "aud_ser_comm.h"
#include "audm_log.h"

namespace {

// Messages leave here in two steps: a reader function stored in g_cpus gives the target CPU or CPU
// list, unless the caller names the CPU itself, and Send then hands the message to
// AudsSendMsgToCpu. Until a reader is installed its slot holds a stub, so a single send goes to
// CPU 0 and a broadcast reaches nobody, yet no call goes through a null pointer. The broadcasts
// collect their targets in a CpuList first and carry on past a CPU that fails. AudParseTaskMsg is
// the receiving side: it parses an incoming block and logs a refused sender.
uint32_t NoCpu()
{
    return 0u;
}

// Leaves the array untouched and reports no entries, so a broadcast over this stub skips its loop
// and returns 0.
uint32_t NoCpus(uint32_t *, uint32_t)
{
    return 0u;
}

using CpuFn = uint32_t (*)(void);
using CpuListFn = uint32_t (*)(uint32_t *, uint32_t);

// No slot ever holds null: the initialisers, AudMsgSetCpuReaders and AudMsgUpdateCpuReaders all
// store a real function, which is why senders call load()() without a check. The slots are atomic
// one by one, not as a group, so a send during an update may meet a mix of old and new readers.
struct Readers {
    std::atomic<CpuFn> audmLocal{NoCpu};
    std::atomic<CpuFn> codec{NoCpu};
    std::atomic<CpuFn> audmOfService{NoCpu};
    std::atomic<CpuFn> serviceLocal{NoCpu};
    std::atomic<CpuListFn> slaves{NoCpus};
    std::atomic<CpuListFn> resources{NoCpus};
    std::atomic<CpuListFn> config{NoCpus};
};
// Shared by the manager's and the service's functions. The initialisers are constants, so the
// stubs are in place before any dynamic initialiser runs.
Readers g_cpus;

/* A CPU list, bounded by the list's own length. */
struct CpuList {
    uint32_t ids[AUD_MSG_MAX_CPUS] = {0};
    uint32_t count = 0;
    // Runs the reader once and keeps its answer, so a broadcast loops over a fixed snapshot even
    // if the reader is replaced meanwhile.
    explicit CpuList(CpuListFn fn)
    {
        count = fn(ids, AUD_MSG_MAX_CPUS);
        // The returned count is not taken at face value: a reader that reports AUD_MSG_MAX_CPUS +
        // 3 gives a list of AUD_MSG_MAX_CPUS, which keeps the loops inside ids.
        if (count > AUD_MSG_MAX_CPUS) {
            count = AUD_MSG_MAX_CPUS;
        }
    }
};

// The one way out to the bus. Any non-zero isData becomes 1, so a caller passing 4 sends a data
// message; the bus result comes back unchanged, and callers read non-zero as failure.
uint32_t Send(uint32_t cpu, uint32_t src, uint32_t dst, AudSerMsg *msg, uint32_t isData)
{
    return AudsSendMsgToCpu(cpu, src, dst, AUD_SER_PROC_NAME, msg, isData != 0u ? 1u : 0u);
}

#define AUD_CHECK_LINE "[%s]Check pointer Failed ! %s is NULL ~!"

}  // namespace

// Replaces the whole set. A null member puts that slot back to its stub, and a null r resets all
// seven, which is how to uninstall the readers.
extern "C" void AudMsgSetCpuReaders(const AudMsgCpuReaders *r)
{
    g_cpus.audmLocal.store(r != nullptr && r->audmLocalCpu != nullptr ? r->audmLocalCpu : NoCpu);
    g_cpus.codec.store(r != nullptr && r->codecCpu != nullptr ? r->codecCpu : NoCpu);
    g_cpus.audmOfService.store(r != nullptr && r->audmCpuOfService != nullptr ? r->audmCpuOfService : NoCpu);
    g_cpus.serviceLocal.store(r != nullptr && r->serviceLocalCpu != nullptr ? r->serviceLocalCpu : NoCpu);
    g_cpus.slaves.store(r != nullptr && r->slaveCpus != nullptr ? r->slaveCpus : NoCpus);
    g_cpus.resources.store(r != nullptr && r->resourceCpus != nullptr ? r->resourceCpus : NoCpus);
    g_cpus.config.store(r != nullptr && r->configCpus != nullptr ? r->configCpus : NoCpus);
}

extern "C" void AudMsgUpdateCpuReaders(const AudMsgCpuReaders *r)
{
    // Unlike AudMsgSetCpuReaders, null here means "leave as it is", for the whole structure and
    // for a single member, so one module can install its own readers without disturbing the
    // others.
    if (r == nullptr) {
        return;
    }
    if (r->audmLocalCpu != nullptr) {
        g_cpus.audmLocal.store(r->audmLocalCpu);
    }
    if (r->codecCpu != nullptr) {
        g_cpus.codec.store(r->codecCpu);
    }
    if (r->audmCpuOfService != nullptr) {
        g_cpus.audmOfService.store(r->audmCpuOfService);
    }
    if (r->serviceLocalCpu != nullptr) {
        g_cpus.serviceLocal.store(r->serviceLocalCpu);
    }
    if (r->slaveCpus != nullptr) {
        g_cpus.slaves.store(r->slaveCpus);
    }
    if (r->resourceCpus != nullptr) {
        g_cpus.resources.store(r->resourceCpus);
    }
    if (r->configCpus != nullptr) {
        g_cpus.config.store(r->configCpus);
    }
}

/* ---- Engine manager ---------------------------------------------------------------------------- */

extern "C" uint32_t AudmTransferMsg(uint32_t srcTask, uint32_t dstTask, AudSerMsg *msg, uint32_t isData)
{
    if (msg == nullptr) {
        AUDM_LOG(AUDM_LOG_LEVEL_ERR, AUD_CHECK_LINE, __FUNCTION__, "msgPtr");
        return AUD_MSG_ERR_NULL;
    }
    // The CPU is asked for at each call, so a newly installed reader takes effect with the next
    // message.
    const uint32_t ret = Send(g_cpus.audmLocal.load()(), srcTask, dstTask, msg, isData);
    if (ret != 0u) {
        // The message is read again after the send, so it has to outlive the call. The cast to
        // unsigned fits %#x and shows just the low bits of sdwParam1 where intptr_t is wider.
        AUDM_LOG(AUDM_LOG_LEVEL_ERR, "Audm %s to %s send async msg:%d .p1:%#x, p2:%#x failed: %#x",
                 AudSerGetTaskName(srcTask), AudSerGetTaskName(dstTask), static_cast<int>(msg->uwMsgID),
                 static_cast<unsigned>(msg->sdwParam1), static_cast<unsigned>(msg->sdwParam2), ret);
    }
    return ret;
}

// The caller picks the CPU, so no reader is involved. A bus failure is returned but not logged
// here, and a null message has a different code from AudmTransferMsg's.
extern "C" uint32_t AudmMscSendWithData(uint32_t cpu, uint32_t dstTask, AudSerMsg *msg)
{
    if (msg == nullptr) {
        AUDM_LOG(AUDM_LOG_LEVEL_ERR, AUD_CHECK_LINE, __FUNCTION__, "msgPtr");
        return AUD_MSG_ERR_MANAGER_NULL;
    }
    return Send(cpu, TASKIDX_AUDMCTRL, dstTask, msg, 1u);
}

extern "C" uint32_t AudmMscSendSimpleMsg(uint32_t cpu, uint32_t dstTask, AudSerMsg *msg)
{
    if (msg == nullptr) {
        AUDM_LOG(AUDM_LOG_LEVEL_ERR, AUD_CHECK_LINE, __FUNCTION__, "msgPtr");
        return AUD_MSG_ERR_MANAGER_NULL;
    }
    // Same path as AudmMscSendWithData, but with the data flag clear.
    return Send(cpu, TASKIDX_AUDMCTRL, dstTask, msg, 0u);
}

extern "C" uint32_t AudmMscBroadcastSimpMsg(AudSerMsg *msg, uint32_t dstTask)
{
    if (msg == nullptr) {
        AUDM_LOG(AUDM_LOG_LEVEL_ERR, AUD_CHECK_LINE, __FUNCTION__, "msgPtr");
        return AUD_MSG_ERR_BCAST_NULL;
    }
    // Written into the caller's own message, so the sender id remains there after the call.
    msg->udwTaskID = TASKIDX_AUDMCTRL;
    const CpuList cpus(g_cpus.slaves.load());
    for (uint32_t i = 0; i < cpus.count; ++i) {
        const uint32_t ret = Send(cpus.ids[i], TASKIDX_AUDMCTRL, dstTask, msg, 0u);
        // A failing CPU costs one log line and the loop goes on. With three CPUs and the second
        // failing, the third is still sent to and the function returns 0; the log alone tells of
        // the failure.
        if (ret != 0u) {
            AUDM_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Broadcast Simple Msg Failed! ret[0x%x] dstCpu[0x%x]", __FUNCTION__, ret,
                     cpus.ids[i]);
        }
    }
    return 0;
}

extern "C" uint32_t AudmMscBroadcastDataMsg(AudSerMsg *msg)
{
    if (msg == nullptr) {
        AUDM_LOG(AUDM_LOG_LEVEL_ERR, AUD_CHECK_LINE, __FUNCTION__, "msgPtr");
        return AUD_MSG_ERR_BCAST_NULL;
    }
    // For a data message sdwParam1 carries the address of the bytes and sdwParam2 their length.
    // Both are checked before the list is read, so a bad message reaches no CPU at all.
    if (msg->sdwParam1 == 0) {
        AUDM_LOG(AUDM_LOG_LEVEL_ERR, AUD_CHECK_LINE, __FUNCTION__, "msgPtr->sdwParam1");
        return AUD_MSG_ERR_BCAST_NULL;
    }
    if (msg->sdwParam2 <= 0) {
        AUDM_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Invalid data len. Broadcast Data Msg Failed!", __FUNCTION__);
        return AUD_MSG_ERR_DATA_LEN;
    }
    msg->udwTaskID = TASKIDX_AUDMCTRL;
    const CpuList cpus(g_cpus.resources.load());
    uint32_t first = 0;
    for (uint32_t i = 0; i < cpus.count; ++i) {
        // Every CPU gets a fresh header, so a change made to it during one send reaches neither
        // the next CPU nor the caller. The copy is shallow: sdwParam1 still points at the same
        // bytes, which must stay valid for the whole loop.
        AudSerMsg copy = *msg;
        const uint32_t ret = Send(cpus.ids[i], TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, &copy, 1u);
        if (ret != 0u) {
            AUDM_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Broadcast Data Msg Failed, ret[0x%x] Msg[0x%x]", __FUNCTION__, ret,
                     static_cast<unsigned>(msg->uwMsgID));
            // Keeps the earliest failure while still trying the rest: results 0, 5, 7 return 5.
            // This differs from AudmMscBroadcastSimpMsg, which returns 0 in that case.
            if (first == 0u) {
                first = ret;
            }
        }
    }
    return first;
}

extern "C" uint32_t AudmMscTransferSimpleMsg2CodecCpu(AudSerMsg *msg)
{
    if (msg == nullptr) {
        AUDM_LOG(AUDM_LOG_LEVEL_ERR, AUD_CHECK_LINE, __FUNCTION__, "msgPtr");
        return AUD_MSG_ERR_BCAST_NULL;
    }
    // Both codec functions fix the two tasks; the CPU comes from the codec reader, which is CPU 0
    // while the stub is in place.
    return Send(g_cpus.codec.load()(), TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, msg, 0u);
}

extern "C" uint32_t AudmMscTransferDataMsg2CodecCpu(AudSerMsg *msg)
{
    if (msg == nullptr) {
        AUDM_LOG(AUDM_LOG_LEVEL_ERR, AUD_CHECK_LINE, __FUNCTION__, "msgPtr");
        return AUD_MSG_ERR_BCAST_NULL;
    }
    return Send(g_cpus.codec.load()(), TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, msg, 1u);
}

/* ---- Engine service ---------------------------------------------------------------------------- */

extern "C" uint32_t AudsTransferMsg2DstCpu(uint32_t cpu, uint32_t srcTask, uint32_t dstTask, AudSerMsg *msg,
                                           uint32_t isData)
{
    if (msg == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, AUD_CHECK_LINE, __FUNCTION__, "msgPtr");
        return AUD_MSG_ERR_NULL;
    }
    // The bus code goes back to the caller as it is, whereas the AudsSend functions below turn it
    // into AUD_MSG_ERR_SEND.
    const uint32_t ret = Send(cpu, srcTask, dstTask, msg, isData);
    if (ret != 0u) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Auds %s to %s send async msg:%d p1:%#x, p2:%#x failed:%#x", __FUNCTION__,
                 AudSerGetTaskName(srcTask), AudSerGetTaskName(dstTask), static_cast<int>(msg->uwMsgID),
                 static_cast<unsigned>(msg->sdwParam1), static_cast<unsigned>(msg->sdwParam2), ret);
    }
    return ret;
}

extern "C" uint32_t AudsTransferMsg(uint32_t srcTask, uint32_t dstTask, AudSerMsg *msg, uint32_t isData)
{
    // The null check on msg is left to AudsTransferMsg2DstCpu, so the log line names that
    // function.
    return AudsTransferMsg2DstCpu(g_cpus.serviceLocal.load()(), srcTask, dstTask, msg, isData);
}

extern "C" uint32_t AudsTransferSimple(uint32_t srcTask, uint32_t dstTask, uint16_t id, intptr_t p1, int32_t p2)
{
    // Zeroed first, so the fields not set below, udwTaskID among them, go out as 0.
    AudSerMsg m = {};
    m.uwMsgID = id;
    m.sdwParam1 = p1;
    m.sdwParam2 = p2;
    return AudsTransferMsg(srcTask, dstTask, &m, 0u);
}

extern "C" uint32_t AudsSlaveLog(int32_t level, const char *file, uint32_t line, const char *format, ...)
{
    // The record is filled completely before anything is sent; a failed fill returns 1 and sends
    // nothing.
    AudSlaveLogRecord record;
    va_list args;
    va_start(args, format);
    const uint32_t filled = AudsSlaveLogFill(&record, g_cpus.serviceLocal.load()(), level, file, line, format, args);
    // Closed before the result is looked at, so both ways out have ended the argument list.
    va_end(args);
    if (filled != 0u) {
        return 1u;
    }
    AudSerMsg msg = {};
    msg.uwMsgID = AUDS_MSG_SLAVE_LOG;
    msg.sdwParam1 = reinterpret_cast<intptr_t>(&record);
    // The length is the whole record, not the text used in it. Whatever code the send gives, the
    // caller sees just 0 or 1.
    msg.sdwParam2 = static_cast<int32_t>(sizeof(record));
    // The bus copies the record, so it may stay on this stack.
    return AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDMCTRL, &msg, 1u) == 0u ? 0u : 1u;
}

// The unnamed second parameter is ignored: the source is TASKIDX_AUDCTRL whatever the caller
// passes there.
extern "C" uint32_t AudsMscTransferDataMsgGeneric(AudSerMsg *msg, uint32_t, uint32_t dstTask)
{
    if (msg == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, AUD_CHECK_LINE, __FUNCTION__, "msgPtr");
        return AUD_MSG_ERR_NULL;
    }
    const uint32_t ret = Send(g_cpus.serviceLocal.load()(), TASKIDX_AUDCTRL, dstTask, msg, 1u);
    if (ret != 0u) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Send Data Msg  Failed! SrcTsk[0x%x] MsgID[0x%x] ret[0x%x]", __FUNCTION__,
                 msg->udwTaskID, static_cast<unsigned>(msg->uwMsgID), ret);
        // The bus code survives in the log line above; the caller gets this one code for every bus
        // failure.
        return AUD_MSG_ERR_SEND;
    }
    return 0;
}

extern "C" uint32_t AudsSendDataMsgToAudmCtrl(AudSerMsg *msg)
{
    if (msg == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, AUD_CHECK_LINE, __FUNCTION__, "msgPtr");
        return AUD_MSG_ERR_NULL;
    }
    if (msg->sdwParam1 == 0) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, AUD_CHECK_LINE, __FUNCTION__, "msgPtr->sdwParam1");
        return AUD_MSG_ERR_NULL;
    }
    // The length is signed, so this refuses negative values as well as 0. A length of 1 is the
    // smallest accepted.
    if (msg->sdwParam2 <= 0) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR,
                 "[%s]Invalid Data Buf Or Data Len, Send Data Msg Failed! SrcTsk[0x%x] MsgID[0x%x]", __FUNCTION__,
                 msg->udwTaskID, static_cast<unsigned>(msg->uwMsgID));
        return AUD_MSG_ERR_DATA_LEN;
    }
    const uint32_t ret = Send(g_cpus.audmOfService.load()(), TASKIDX_AUDCTRL, TASKIDX_AUDMCTRL, msg, 1u);
    if (ret != 0u) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Send Data Msg To Audm Ctrl Failed! SrcTsk[0x%x] MsgID[0x%x] ret[0x%x]",
                 __FUNCTION__, msg->udwTaskID, static_cast<unsigned>(msg->uwMsgID), ret);
        return AUD_MSG_ERR_SEND;
    }
    return 0;
}

extern "C" uint32_t AudsSendSimpleMsgToAudmCtrl(AudSerMsg *msg)
{
    if (msg == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, AUD_CHECK_LINE, __FUNCTION__, "msgPtr");
        return AUD_MSG_ERR_NULL;
    }
    // Without a data flag the parameters are not checked, so 0 is allowed in either of them.
    const uint32_t ret = Send(g_cpus.audmOfService.load()(), TASKIDX_AUDCTRL, TASKIDX_AUDMCTRL, msg, 0u);
    if (ret != 0u) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Send Simple Msg To Audm Ctrl Failed! SrcTsk[0x%x] MsgID[0x%x] ret[0x%x]",
                 __FUNCTION__, msg->udwTaskID, static_cast<unsigned>(msg->uwMsgID), ret);
        return AUD_MSG_ERR_SEND;
    }
    return 0;
}

extern "C" uint32_t AudsSendDataMsgToAudSwh(AudSerMsg *msg, uint32_t srcTask)
{
    if (msg == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, AUD_CHECK_LINE, __FUNCTION__, "msgPtr");
        return AUD_MSG_ERR_NULL;
    }
    // The destination task is looked up on the CPU that the audmOfService reader gives, the same
    // one used for messages to TASKIDX_AUDMCTRL; the source task is the caller's choice.
    const uint32_t ret = Send(g_cpus.audmOfService.load()(), srcTask, TASKIDX_AUDSWH, msg, 1u);
    if (ret != 0u) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Send Data Msg To SWH Failed! SrcTsk[0x%x] MsgID[0x%x] ret[0x%x]",
                 __FUNCTION__, msg->udwTaskID, static_cast<unsigned>(msg->uwMsgID), ret);
        return AUD_MSG_ERR_SEND;
    }
    return 0;
}

extern "C" uint32_t AudsMscBroadcastMsg(uint32_t srcTask, uint32_t dstTask, AudSerMsg *msg, uint32_t isData)
{
    if (msg == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, AUD_CHECK_LINE, __FUNCTION__, "msgPtr");
        return AUD_MSG_ERR_BCAST_NULL;
    }
    // Sets the sender in the caller's message, and that same object, not a copy, is then sent to
    // every CPU of the config list.
    msg->udwTaskID = srcTask;
    const CpuList cpus(g_cpus.config.load());
    for (uint32_t i = 0; i < cpus.count; ++i) {
        const uint32_t ret = Send(cpus.ids[i], srcTask, dstTask, msg, isData);
        if (ret != 0u) {
            AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Broadcast Simple Msg Failed! ret[0x%x] dstCpu[0x%x]", __FUNCTION__, ret,
                     cpus.ids[i]);
        }
    }
    // Failures were logged one by one; a null message is the one error this function returns.
    return 0;
}

extern "C" uint32_t AudParseTaskMsg(const TagMsgBlock *osMsg, AudSerMsg *msg, const char *func, uint32_t serviceLog)
{
    // The parse comes first and its result is returned on every path; what follows just adds a log
    // line.
    const uint32_t check = AudSerParseOsMsgBlockSafety(osMsg, msg);
    // A refusal can come with a null block, and the log below reads the sender from that block, so
    // this case leaves without logging.
    if (check == 0u || osMsg == nullptr) {
        return check;
    }
    // The names are fixed-width and may fill all OS_MSG_NAME_LEN bytes with no terminator. The
    // extra byte stays 0 after the copy, so %s stops inside the array.
    char proc[OS_MSG_NAME_LEN + 1] = {0};
    char task[OS_MSG_NAME_LEN + 1] = {0};
    memcpy(proc, osMsg->sendProcName, OS_MSG_NAME_LEN);
    memcpy(task, osMsg->sendTaskName, OS_MSG_NAME_LEN);
    const char *format = "[%s]Permission deny! check uid[%u] failed for msgid[%u] sender[%s %s]";
    // Anything but the debug and manager values goes to the service log, so an unknown value such
    // as 7 is still logged.
    if (serviceLog == AUD_TASK_LOG_DEBUG) {
        IAEDebugLog(3u, __FILE__, __LINE__, format, func, osMsg->uid, osMsg->msgId, proc, task);
    } else if (serviceLog != AUD_TASK_LOG_MANAGER) {
        AudsLog(AUDM_LOG_LEVEL_ERR, __FILE__, __LINE__, format, func, osMsg->uid, osMsg->msgId, proc, task);
    } else {
        AudmLog(AUDM_LOG_LEVEL_ERR, __FILE__, __LINE__, format, func, osMsg->uid, osMsg->msgId, proc, task);
    }
    return check;
}
