// The engine manager's debug module "Audm": the two message record listings and their resets,
// the manager log switches, the loaded codec libraries, and the HAL log request. Reply texts
// keep their spelling; the listing header repeats after every tenth row.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "aud_dbg.h"
#include "aud_dbg_args.h"
#include "aud_dbg_reply_buf.h"
#include "aud_engine_msg.h"
#include "audm_dynlib.h"
#include "audm_heartbeat.h"
#include "audm_log.h"
#include "audm_msg_record.h"

namespace {

constexpr uint32_t kRowsPerText = 10u;

using Buff = AudDbgBuff;

const char *MsgName(uint32_t sender, uint32_t msgId)
{
    switch (sender) {
        case TASKIDX_MCMSG:
        case TASKIDX_AUDMCTRL:
        case TASKIDX_CFG:
        case TASKIDX_API: return AudGetIAEMsgStr(msgId);
        case TASKIDX_AUDCTRL:
        case TASKIDX_MSC: return AudGetAudsMsgStr(msgId);
        default: return "UnknowMsg";
    }
}

// The count argument of a listing: 1000 without one; false for more than one or a bad count.
bool ListCount(uint32_t argc, char **argv, uint32_t *count)
{
    if (argc == 0u) {
        *count = AUDM_MSG_RECORD_NUM;
        return true;
    }
    int32_t n = 0;
    if (argc != 1u || !AudDbgIntArg(argv[0], 1, static_cast<int32_t>(AUDM_MSG_RECORD_NUM), &n)) {
        return false;
    }
    *count = static_cast<uint32_t>(n);
    return true;
}

void MsgHeader(AudStrBuff *b)
{
    AudStrBuffAppend(b, "%-6s %-10s %-10s %-40s %-10s %-10s %-10s %s\r\n", "Index", "SendTask", "RcvTask", "MsgID",
                     "SubMsg", "Param1", "Param2", "SysTime");
}

void AndroidHeader(AudStrBuff *b)
{
    AudStrBuffAppend(b, "%-6s %-40s %-10s %-10s %-10s %-26s %s\r\n", "Index", "MsgID", "SubMsg", "Param1", "Param2",
                     "SysTime", "Key");
}

// Lists the newest rows: each row appended by row(buffer, index, time text); the header again
// after every tenth row, each piece sent as one reply text.
template <typename Rec, typename Header, typename Row>
void List(const std::vector<Rec> &recs, AudStrBuff *b, void *rc1, void *rc2, Header header, Row row)
{
    header(b);
    uint32_t rows = 0;
    for (const Rec &r : recs) {
        if (r.valid == 0u) {
            break;
        }
        char when[64];
        if (!AudDbgRecordTime(r.time, when, sizeof(when))) {
            AudStrBuffReset(b);
            return;
        }
        row(b, rows + 1u, r, when);
        ++rows;
        if (rows % kRowsPerText == 0u) {
            AudDbgReply(rc1, rc2, AudStrBufStr(b));
            AudStrBuffReset(b);
            header(b);
        }
    }
    AudDbgReply(rc1, rc2, AudStrBufStr(b));
}

int32_t Refused(const char *label, uint32_t argc, char **argv)
{
    AudmLogSshCmd(label, static_cast<int32_t>(argc), argv, -1);
    return -1;
}

}  // namespace

extern "C" {

int32_t AudmDbgTraceMsgRec(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    static const char kLabel[] = "audm TraceMsgRec";
    uint32_t count = 0;
    if (!ListCount(argc, argv, &count)) {
        return Refused(kLabel, argc, argv);
    }
    Buff b(AudStrBuffCreate(AUD_DBG_BUF_LEN));
    if (!b) {
        AudDbgReply(rc1, rc2, AUD_DBG_ALLOC_FAILED);
        return Refused(kLabel, argc, argv);
    }
    std::vector<AudmMsgRecord> recs(count);
    AudmCopyMsgRecord(recs.data(), count);
    List(recs, b.get(), rc1, rc2, MsgHeader, [](AudStrBuff *buf, uint32_t n, const AudmMsgRecord &r, const char *when) {
        AudStrBuffAppend(buf, "%-6d %-10.8d %-10.8d [%-8.8d]%-30s 0x%-8.8x 0x%-8.8" PRIxPTR " 0x%-8.8x %s\r\n",
                         static_cast<int>(n), static_cast<int>(r.msg.udwTaskID), static_cast<int>(r.rcvTaskId),
                         static_cast<int>(r.msg.uwMsgID), MsgName(r.msg.udwTaskID, r.msg.uwMsgID),
                         static_cast<unsigned>(r.msg.uwSubMsgID), static_cast<uintptr_t>(r.msg.sdwParam1),
                         static_cast<unsigned>(r.msg.sdwParam2), when);
    });
    AudDbgReply(rc1, rc2, "TraceMsgRec ok\r\n");
    AudmLogSshCmd(kLabel, static_cast<int32_t>(argc), argv, 0);
    return 0;
}

int32_t AudmDbgTraceAndroidMsgRec(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    static const char kLabel[] = "audm TraceAndroidMsgRec";
    uint32_t count = 0;
    if (!ListCount(argc, argv, &count)) {
        AudDbgReply(rc1, rc2, "Invalid para\r\n");
        return Refused(kLabel, argc, argv);
    }
    Buff b(AudStrBuffCreate(AUD_DBG_BUF_LEN));
    if (!b) {
        AudDbgReply(rc1, rc2, AUD_DBG_ALLOC_FAILED);
        return Refused(kLabel, argc, argv);
    }
    std::vector<AudmAndroidMsgRecord> recs(count);
    AudmCopyAndroidMsgRecord(recs.data(), count);
    List(recs, b.get(), rc1, rc2, AndroidHeader,
         [](AudStrBuff *buf, uint32_t n, const AudmAndroidMsgRecord &r, const char *when) {
             char key[AUDM_KEY_NAME_LEN + 1] = {0};
             std::memcpy(key, r.keyName, AUDM_KEY_NAME_LEN);
             AudStrBuffAppend(buf, "%-6d [%-8.8d]%-30s 0x%-8.8x 0x%-8.8" PRIxPTR " 0x%-8.8x %-26s %s\r\n",
                              static_cast<int>(n), static_cast<int>(r.msg.uwMsgID),
                              MsgName(r.msg.udwTaskID, r.msg.uwMsgID), static_cast<unsigned>(r.msg.uwSubMsgID),
                              static_cast<uintptr_t>(r.msg.sdwParam1), static_cast<unsigned>(r.msg.sdwParam2), when,
                              key);
         });
    AudmLogSshCmd(kLabel, static_cast<int32_t>(argc), argv, 0);
    return 0;
}

int32_t AudmDbgResetMsgRec(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    static const char kLabel[] = "audm ResetMsgRec";
    if (AudDbgNoArgs(argc, rc1, rc2) != 0) {
        return Refused(kLabel, argc, argv);
    }
    AudmResetMsgRecord();
    AudDbgReply(rc1, rc2, "reset msg\r\n");
    AudmLogSshCmd(kLabel, 0, argv, 0);
    return 0;
}

int32_t AudmDbgResetAndroidMsgRec(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    static const char kLabel[] = "audm ResetAndroidMsgRec";
    if (AudDbgNoArgs(argc, rc1, rc2) != 0) {
        return Refused(kLabel, argc, argv);
    }
    AudmResetAndroidMsgRecord();
    AudDbgReply(rc1, rc2, "reset android msg\r\n");
    AudmLogSshCmd(kLabel, 0, argv, 0);
    return 0;
}

int32_t AudmDbgSetTrace(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    static const char kLabel[] = "audm SetTrace";
    int32_t level = 0;
    if (argc != 2u || !AudDbgIntArg(argv[0], 0, 3, &level)) {
        AudDbgReply(rc1, rc2, "");
        return Refused(kLabel, argc, argv);
    }
    const int32_t on = AudDbgOnOff(argv[1]);
    if (on < 0) {
        AudDbgReply(rc1, rc2, "Error Parameter. on/off?\r\n");
        return Refused(kLabel, argc, argv);
    }
    char *text = static_cast<char *>(AudmMallocEx(AUD_DBG_BUF_LEN, __FILE__, __LINE__));
    if (text == nullptr) {
        AudDbgReply(rc1, rc2, AUD_DBG_MALLOC_FAILED);
        return Refused(kLabel, argc, argv);
    }
    for (uint32_t l = 0; l < AUDM_LOG_LEVEL_NUM; ++l) {
        if (level == 3 || static_cast<uint32_t>(level) == l) {
            AudmSetTraceSwitch(l, static_cast<uint32_t>(on));
        }
    }
    (void)std::snprintf(text, AUD_DBG_BUF_LEN, "SetTrace: %u succeed.\r\n", static_cast<unsigned>(level));
    AudDbgReply(rc1, rc2, text);
    AudmFreeEx(text, __FILE__, __LINE__);
    AudmLogSshCmd(kLabel, static_cast<int32_t>(argc), argv, 0);
    return 0;
}

int32_t AudmDbgGetDynLibMgrInfo(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    (void)argv;
    if (AudDbgNoArgs(argc, rc1, rc2) != 0) {
        return -1;
    }
    char *text = static_cast<char *>(AudmMallocEx(AUD_DBG_BUF_LEN, __FILE__, __LINE__));
    if (text == nullptr) {
        AudDbgReply(rc1, rc2, AUD_DBG_MALLOC_FAILED);
        return -1;
    }
    const AudmDynLibMgr *mgr = AudmDynLibGetMgr();
    const uint32_t count = mgr != nullptr ? mgr->count : 0u;
    int used = std::snprintf(text, AUD_DBG_BUF_LEN, "************GetDynLibMgrInfo************\r\nMrgLibNum  :%d\r\n",
                             static_cast<int>(count));
    // The text must fit in the buffer's size less one; a longer text is not sent.
    bool fits = used > 0 && static_cast<uint32_t>(used) < AUD_DBG_BUF_LEN;
    for (uint32_t i = 0; fits && i < count && i < AUDM_DYNLIB_MAX_NUM; ++i) {
        const size_t room = AUD_DBG_BUF_LEN - static_cast<size_t>(used);
        const int n = std::snprintf(text + used, room, "DynlibName   :%s\r\n", mgr->entries[i].name);
        fits = n >= 0 && static_cast<size_t>(n) < room;
        used += fits ? n : 0;
    }
    int32_t result = 0;
    if (fits) {
        AudDbgReply(rc1, rc2, text);
    } else {
        AUDM_LOGE("[%s]Secure Function Check Failed  !. \r\n", __FUNCTION__);
        result = -1;
    }
    AudmFreeEx(text, __FILE__, __LINE__);
    return result;
}

int32_t AudmDbgGetHeartBeatInfo(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    (void)argv;
    AudDbgBuff b = AudDbgNoArgsBuffer(argc, rc1, rc2);
    if (!b) {
        return -1;
    }
    const AudmHeartbeatInfo *hb = AudmGetHeartBeatInfo();
    AudStrBuffAppend(b.get(), "enalbe: %d \n", static_cast<int>(hb->enabled));
    AudStrBuffAppend(b.get(), "isSendOk: %d \n", static_cast<int>(hb->sendToSlaves));
    AudStrBuffAppend(b.get(), "sendHeartBeats: %d \n", static_cast<int>(hb->sentCount));
    AudStrBuffAppend(b.get(), "sendFailedTimes: %d \n", static_cast<int>(hb->sendFailCount));
    AudStrBuffAppend(b.get(), "timeoutsGate: %d \n", static_cast<int>(hb->timeout));
    AudStrBuffAppend(b.get(), "slaveNum: %d \n", static_cast<int>(hb->slaveCount));
    for (uint32_t i = 0; hb->slaves != nullptr && i < hb->slaveCount; ++i) {
        const AudmCepSlave &s = hb->slaves[i];
        AudStrBuffAppend(b.get(), "--------------------\n");
        AudStrBuffAppend(b.get(), "  slaveCpuId: 0x%x \n", s.cpuId);
        AudStrBuffAppend(b.get(), "  isSyncOk: %d \n", static_cast<int>(s.online));
        AudStrBuffAppend(b.get(), "  isRcvOk: %d \n", static_cast<int>(s.alive));
        AudStrBuffAppend(b.get(), "  rcvHeartBeats: %d \n", static_cast<int>(s.answers));
        AudStrBuffAppend(b.get(), "  lossRcvTimes: %d \n", static_cast<int>(s.missed));
    }
    AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
    return 0;
}

int32_t AudmDbgGetXmlMaecCfgInfo(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    (void)argc;
    (void)argv;
    AudDbgReply(rc1, rc2, "Not supported\r\n");
    return 0;
}

int32_t AudmDbgLogcatPrimaryHalInfo(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    static const char kLabel[] = "Audm LogcatPrimaryHalInfo";
    if (AudDbgNoArgs(argc, rc1, rc2) != 0) {
        return Refused(kLabel, argc, argv);
    }
    IAEEvent ev = {};
    ev.type = 0u;
    ev.subType = 4u;
    IAEOnEvent(&ev);
    AudDbgReply(rc1, rc2, "logcatprimaryhalinfo finish\r\n");
    AudmLogSshCmd(kLabel, 0, argv, 0);
    return 0;
}

}  // extern "C"
