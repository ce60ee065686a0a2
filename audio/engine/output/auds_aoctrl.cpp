// The output task's control messages: the table of the messages AUDCTRL sends with their
// handlers, the output library commands they give, the output mode mappings, shut-down, the
// decoder's messages and the output device events. Every handler runs on the output task's
// thread between two periods; a setting takes effect from the next period.
#include <cstring>
#include <string>

#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "audio_device.h"
#include "audm_notify.h"
#include "audm_xml_cfg.h"
#include "auds_ao_internal.h"
#include "auds_ao_proc.h"
#include "auds_aowm.h"
#include "auds_compound.h"
#include "auds_ctrltask.h"
#include "auds_queue.h"
#include "auds_ultrasound.h"
#include "aud_pcm_dev.h"
#include "iae_api.h"
#include "vyra_audio_monitor.h"

namespace audao {
namespace {

constexpr char kTaskName[] = "AUDAO";
// The largest delay SetVASync accepts. The limit itself is allowed and gives 300 / 8 = 37 queue
// nodes, the remainder being dropped.
constexpr uint32_t kMaxVideoDelayMs = 300u;
constexpr uint32_t kMaxStreamDelayMs = 1000u;
// Four 32-bit words, read by SetAioMap at offsets 0, 4, 8 and 12. MsgData refuses a block of
// another size, so this constant and those offsets must change together.
constexpr uint32_t kAioMapBytes = 16u;
constexpr uint32_t kCpuInfoBytes = 24u;
// Layout filled by ModeEvent: two words (8 bytes), a name field of 512 bytes, then a flag byte at
// offset 520. The bytes after the flag stay zero.
constexpr uint32_t kModeEventBytes = 528u;
constexpr uint32_t kModeNameLen = 512u;
// Number of bytes SetTermShutDown zeroes in the ultrasound sender's generated buffer. It must not
// exceed what that buffer holds, because the memset there has no other bound.
constexpr uint32_t kUltraGeneratedBytes = 84000u;
constexpr uint32_t kClientEventOutputMode = 20u;
constexpr uint32_t kIaeEventOutputType = 12u;

// Tells whether sdwParam1 of the message in hand is the address of a data block or a plain value.
// ProCtrlTable sets it before each dispatch, so it has meaning only while a handler runs.
bool g_dataMsg = false;

AoInfo &T()
{
    return Info();
}

// Keeps the low 32 bits of the parameter, which suits plain values only. An address must go
// through MsgData, since on a 64-bit build this cast would cut off its upper half.
uint32_t P1(const AudSerMsg &m)
{
    return static_cast<uint32_t>(m.sdwParam1);
}

uint32_t P2(const AudSerMsg &m)
{
    return static_cast<uint32_t>(m.sdwParam2);
}

// A library command with a one-word argument; the failure text is logged when given.
uint32_t HalCmd(uint32_t command, uint32_t value, const char *fn, const char *failText)
{
    // The pointer is loaded once and the local copy is both tested and called, so a change of the
    // stored pointer in between cannot turn the call into one through null.
    const AoInfo::CmdFn cmd = T().cmdControlFunc.load();
    // Running without a library is an ordinary result for callers: they get AUDAO_HAL_NULL, which
    // differs from AUDAO_HAL_OK and so counts as a failure. This case is reported even when
    // failText is null.
    if (cmd == nullptr) {
        AO_CHECK_PTR(fn, "g_aoInfo.halAdaptFunc.cmdControlFunc");
        return AUDAO_HAL_NULL;
    }
    // The library takes its argument by address, so it gets a local copy. That address ends with
    // this call, and whatever the library writes there is dropped.
    uint32_t arg = value;
    const uint32_t ret = cmd(command, &arg);
    // failText is used as the format string itself and must take exactly a string and then an
    // unsigned integer, in that order. Callers that pass null either log the returned code
    // themselves or ignore it.
    if (ret != AUDAO_HAL_OK && failText != nullptr) {
        AO_LOGE(failText, fn, ret);
    }
    return ret;
}

// The data block of a data message of exactly `bytes` bytes, or null.
const uint8_t *MsgData(const AudSerMsg &m, uint32_t bytes)
{
    // The size must match exactly; a longer block is refused as well as a shorter one. That is
    // what lets the handlers read at fixed offsets without further checks. Null stands for a plain
    // message, a zero address or a wrong size alike.
    if (!g_dataMsg || m.sdwParam1 == 0 || P2(m) != bytes) {
        return nullptr;
    }
    return reinterpret_cast<const uint8_t *>(m.sdwParam1);
}

uint32_t ReadWord(const uint8_t *p, uint32_t at)
{
    uint32_t v = 0;
    // Copied byte by byte because a message block need not be aligned for a 32-bit read, and a
    // cast to a word pointer would also break the aliasing rules. The caller must ensure that at +
    // 4 stays inside the block.
    std::memcpy(&v, p + at, sizeof(v));
    return v;
}

void SetMapByInPortId(uint32_t in, uint32_t out, uint32_t map)
{
    (void)AudAoSetMapByInPortID(in, out, map);
}

// ---- the handlers -------------------------------------------------------------------------

void SetSampleRateAndFrameLen(const AudSerMsg &m)
{
    const uint32_t rate = P1(m);
    const uint32_t frame = P2(m);
    // Both parameters are enumerators, not hertz or milliseconds. Two rates and the frame values 0
    // and 1 pass; anything else leaves the current format untouched.
    if ((rate != 1u && rate != kRate48k) || frame > 1u) {
        AO_LOGE("[%s]Unsupported SampleRate[%u] FrameLen[%u]", "AudsAOSetSampleRateAndFrameLen", rate, frame);
        return;
    }
    // An early exit so that no state changes while there is no matrix. The pointer is not kept
    // from here: it is read again below under matrixMu, since it may have changed by then.
    if (T().matrix.load() == nullptr) {
        AO_CHECK_PTR("AudsAOSetSampleRateAndFrameLen", "pstMatrix");
        return;
    }
    CtrlState &c = T().ctrl;
    c.rateEnum = rate;
    c.frameEnum = frame;
    T().rateIdx.store(rate);
    T().frameIdx.store(frame);
    // Turns the two enumerators into a sample count. A count of zero, or one larger than a port
    // buffer, never reaches frameLen, so code that sizes its work by frameLen stays within
    // AUDAO_PORT_BUF_SAMPLES.
    const uint32_t n = AudGetFrameSampleNum(rate, frame);
    if (n != 0u && n <= AUDAO_PORT_BUF_SAMPLES) {
        T().frameLen.store(n);
    }
    // Tested here so that a missing library is skipped quietly; HalCmd would otherwise report the
    // null pointer twice for one message.
    if (T().cmdControlFunc.load() != nullptr) {
        (void)HalCmd(24u, frame == 0u ? 8u : 10u, "AudsAOSetSampleRateAndFrameLen", nullptr);
        (void)HalCmd(25u, rate, "AudsAOSetSampleRateAndFrameLen", nullptr);
    }
    // The matrix mixes frames up to its create-time length (8 ms at 48 kHz): a longer frame
    // keeps it at its old format, and the period's mix then finds no port of its length.
    std::lock_guard<std::mutex> lock(T().matrixMu);
    // Read again with the lock held, so the matrix that is tested is the one that gets the format.
    // If it has gone since the first check, the result is AUDAO_ERR_NO_MATRIX and the failure is
    // logged.
    AcmMatrix *mx = T().matrix.load();
    const uint32_t ret = mx != nullptr ? AcmMatrix_SetFormat(mx, rate, n) : AUDAO_ERR_NO_MATRIX;
    if (ret != ACM_MATRIX_OK) {
        AO_LOGE("[%s]Set Matrix Format Failed! rate[%u] frameLen[%u] ret[0x%x]", "AudsAOSetSampleRateAndFrameLen", rate,
                n, ret);
    }
}

void ProTerminalType(const AudSerMsg &)
{
    AoInfo &t = T();
    AO_LOGI("AO Task Rcv Pro Terminal Type Msg! \r\n");
    const AoInfo::CmdFn cmd = t.cmdControlFunc.load();
    if (cmd == nullptr) {
        AO_CHECK_PTR("AudAoProTerminalType", "g_aoInfo.halAdaptFunc.cmdControlFunc");
    } else {
        // The init record is four words: the two stored CPU resource values, the word at byte
        // offset 20 of cpuResCfg, and whether the master runs on this CPU. Command 2 goes out
        // before command 3, and a failure of the first does not hold back the second.
        uint32_t record[4] = {t.cpuRes1.load(), t.cpuRes2.load(), ReadWord(t.cpuResCfg, 20u), AudsIsMasterOnAudmCpu()};
        if (cmd(2u, record) != AUDAO_HAL_OK) {
            AO_LOGE("[%s]AOADAPT_E_CMD_INIT Failed!", "AudAoProTerminalType");
        }
        const char *dir = AudmGetCustCfgPath();
        // Building a std::string from a null pointer is undefined, so a missing path becomes an
        // empty string. The copy also gives the library a writable, terminated buffer, which lives
        // only until this block ends.
        std::string path = dir != nullptr ? dir : "";
        if (cmd(3u, &path[0]) != AUDAO_HAL_OK) {
            AO_LOGE("[%s]AOADAPT_E_CMD_TERMINAL_TYPE Failed!", "AudAoProTerminalType");
        }
    }
    // Runs with or without a library. The gain is stored first and then applied, and the port
    // notification with isUse 0 takes the plug branch: port 14 is reported with plug value 1.
    t.rcvGain.store(kRcvGainOn);
    ApplyRcvGain(kRcvGainOn);
    AudOutputPortEventNotification(14u, 0u, 1u);
}

void ProQuit(const AudSerMsg &)
{
    AO_LOGI("[%s]AO Task Rcv Quit Msg!", kTaskName);
    // The acknowledgement goes out under the engine manager's sender id with the task's id.
    if (Send(TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, static_cast<uint16_t>(AUD_MSG_QUIT_ACK), static_cast<intptr_t>(kTaskId),
             0) != 0u) {
        AO_LOGE("[%s]AO Snd Quit Ack To S_CTRL Failed.", kTaskName);
    }
    // Clearing the flag comes after the acknowledgement has been sent, and it happens even when
    // that send failed, so a lost acknowledgement does not keep the task looping.
    AudsGetTaskInfo()->isLoop[kTaskId].store(0u);
    AO_LOGI("AO TASK QUIT");
}

void SetWorkMode(const AudSerMsg &m)
{
    const uint32_t mode = P1(m);
    if (mode > 2u) {
        AO_LOGE("Invalid Work Mode, Set AO Work Mode Failed! workMode[0x%x]", mode);
        return;
    }
    AO_LOGI("AO Wrok Change, Old Mode[0x%x]->New Mode[0x%x]", T().enAOWorkMode.load(), mode);
    T().enAOWorkMode.store(mode);
}

void SetLineInToMainOut(const AudSerMsg &m)
{
    T().ctrl.lineInToMainOut = P1(m);
    // The new value is already in CtrlState when AudAoReConfigMainOut runs below, so a
    // reconfiguration that reads this field sees the new setting.
    AO_LOGW("[%s]Ao Change LineIn LocalOut Mode g_aoInfo.aostatusCtrlInfo.lineInToMainOut:[%d]",
            "AudAoSetLineInToMainOut", static_cast<int>(T().ctrl.lineInToMainOut));
    (void)AudAoReConfigMainOut();
}

void ProLineOutInsert(const AudSerMsg &m)
{
    AO_LOGW("[%s]Line Out Insert[%d]", "AudAoProLineOutInsert", static_cast<int>(P1(m)));
    T().ctrl.lineOutInsert = P1(m);
    (void)HalCmd(14u, P1(m), "AudAoProLineOutInsert", "[%s]AOADAPT_E_CMD_SET_LINEOUT_INSERT CMD Failed[%x]");
}

void SetAudioMap(const AudSerMsg &m)
{
    AO_LOGW("[%s]AO Task Rcv [AUD_E_MSG_AUDIO_MAP] Msg!", "AudAoSetAudioMap");
    // The third value of the mapping, the map flag, travels in the sub-message id because both
    // parameters are taken by the input and output ports.
    SetMapByInPortId(P1(m), P2(m), m.uwSubMsgID);
}

void SetAioMap(const AudSerMsg &m)
{
    const uint8_t *d = MsgData(m, kAioMapBytes);
    if (d == nullptr) {
        AO_LOGE("Ao set aio map info null");
        return;
    }
    const uint32_t restore = ReadWord(d, 0u), in = ReadWord(d, 4u), out = ReadWord(d, 8u), map = ReadWord(d, 12u);
    const AoInfo::CmdFn cmd = T().cmdControlFunc.load();
    // A non-zero first word asks for the default mapping. The library then gets the whole record
    // under command 5, and the handler returns without touching the matrix map. With a zero first
    // word the library gets the map word alone and the matrix is mapped from in to out.
    if (restore != 0u) {
        AO_LOGI("restore the default mapping");
        if (cmd != nullptr) {
            uint32_t rec[4] = {restore, in, out, map};
            (void)cmd(5u, rec);
        }
        return;
    }
    AO_LOGI("Ao aio map info {input:%u, output:%u, map:%u}", in, out, map);
    (void)HalCmd(16u, map, "AudAoSetAioMap", nullptr);
    SetMapByInPortId(in, out, map);
}

void ProFlashData(const AudSerMsg &m)
{
    (void)AudProFlashData(&m);
}

void ProLoop(const AudSerMsg &m)
{
    CtrlState &c = T().ctrl;
    const uint32_t type = P1(m);
    AO_LOGW("[%s]AO Task Rcv Set Loop Msg, enLoopType[0x%x]", "AudAoProLoopMsg", type);
    if (type > 3u) {
        AO_LOGE("[%s]Invalid Loop Type, AO Set Loop Failed! enLoopType[0x%x]", "AudAoProLoopMsg", type);
        return;
    }
    // One loop type cannot replace another directly. With type 1 active, a request for 2 is
    // refused, and so is a second request for 1; type 0 must come first. Type 0 itself passes at
    // any time, even when no loop is active.
    if (type != 0u && c.enLoopType != 0u) {
        AO_LOGE("[%s]AO In Looping, Don't Set New Loop. enLoopType[0x%x], SetLoop[0x%x]", "AudAoProLoopMsg",
                c.enLoopType, type);
        return;
    }
    c.enLoopType = type;
    // The matrix learns only whether a loop is on. Types 1, 2 and 3 all become 1 here, and the
    // exact type is kept in enLoopType.
    const uint32_t ret = AudAoSetLoopMatrix(type != 0u ? 1u : 0u);
    if (ret != 0u && type != 0u) {
        AO_LOGE("[%s]AO Set Loop Failed! enLoopType[0x%x] ret[0x%x]", "AudAoProLoopMsg", type, ret);
    } else if (ret != 0u) {
        AO_LOGE("[%s]AO Cancel Loop Failed! ret[0x%x]", "AudAoProLoopMsg", ret);
    }
}

void SetEffMicType(const AudSerMsg &m)
{
    if (P1(m) > 1u) {
        AO_LOGE("[%s]invalid ulEffectMicType[%u], AudAo set enEffectMicType failed.", "AudAoSetEffMicType", P1(m));
        return;
    }
    T().ctrl.effectMicType = P1(m);
    AO_LOGW("[%s]MicTye change to be %d.  ", "AudAoSetEffMicType", static_cast<int>(P1(m)));
}

void SetSrEnable(const AudSerMsg &m)
{
    AO_LOGW("[%s]Set SrEnable Enable :[%d]", "AudAoSetSrEnable", static_cast<int>(P1(m)));
    (void)HalCmd(12u, P1(m), "AudAoSetSrEnable", "[%s]AOADAPT_E_CMD_SET_SR_ENABLE CMD Failed 0x%x");
    (void)AudAoReConfigMainOut();
}

void SetVASync(const AudSerMsg &m)
{
    // The delay is the second parameter; the first is not read.
    const uint32_t ms = P2(m);
    CtrlState &c = T().ctrl;
    if (ms > kMaxVideoDelayMs) {
        AO_LOGE("[%s]AudAoSetVASync Failed! ulDelayms[%u] > MaxDelayms[%u]", "AudAoSetVASync", ms, kMaxVideoDelayMs);
        return;
    }
    // The delay is kept as whole 8 ms nodes, rounded down: 100 ms gives 12 nodes, and anything
    // below 8 ms gives none.
    c.delayNodeNum = ms / 8u;
    // bAjbEnable comes from the decoder's AUD_MSG_SET_AJB_ENABLE message in ProDecTable. The local
    // output queue is cleared on a new delay only while that flag is set.
    if (c.bAjbEnable != 0u) {
        (void)AcmQueClear(AudGetSysQueMgr(), Q_LOCAL_OUT_F, __FILE__, __LINE__);
    }
    AO_LOGW("[%s]AudAoSetVASync ulDelayms:[%u] g_aoInfo.aoCountInfo.delayNodeNum:[%u]", "AudAoSetVASync", ms,
            c.delayNodeNum);
}

void SetEncodStatus(const AudSerMsg &m)
{
    T().ctrl.isEncoding = m.sdwParam1 != 0 ? 1u : 0u;
    AO_LOGI("update ao_task encode status[%u]", T().ctrl.isEncoding);
}

void ProcEnforceSpk(const AudSerMsg &m)
{
    const uint32_t flag = P1(m);
    AO_LOGW("[%s]AudAoProcEnforceSPK bEnforceFlag[%x]", "AudAoProcEnforceSPK", flag);
    // A repeated flag ends here, so the library sees command 13 only when the value differs from
    // the stored one.
    if (flag == T().EnableInnerSpk.load()) {
        AO_LOGW("[%s]The inner spk enforeced flag is not changed, bEnforceFlag[%x]", "AudAoProcEnforceSPK", flag);
        return;
    }
    T().EnableInnerSpk.store(flag);
    (void)HalCmd(13u, flag, "AudAoProcEnforceSPK", "[%s]AOADAPT_E_CMD_SET_ENABLE_INNERSPK CMD Failed[%x]");
}

void ProcMaecDeltaT(const AudSerMsg &m)
{
    // One value is copied into all entries of the array, so after this message they are equal.
    for (std::atomic<uint32_t> &d : T().ctrl.maecDeltaT) {
        d.store(P1(m));
    }
}

void SetIncreasingSeqEnable(const AudSerMsg &m)
{
    CtrlState &c = T().ctrl;
    // The HDMI check and the Farrow setting exclude each other: value 1 starts the check and turns
    // Farrow off, while 0 turns it back on. The comparison is with 1 exactly, so a value such as 2
    // also leaves Farrow on. Both reset counters restart from zero either way.
    c.bStartHdmiCheck = P1(m);
    c.hdmiResetCnt[0] = c.hdmiResetCnt[1] = 0u;
    c.bEnableFarrow = P1(m) != 1u ? 1u : 0u;
    (void)HalCmd(8u, c.bEnableFarrow.load(), "AudAoSetIncreasingSeqEnable", "[%s]AOADAPT_E_CMD_SET_FARROW_ENABLE CMD Failed[%x]");
    AO_LOGW("[%s]AudAoSetIncreasingSeq Enable:[%d]", "AudAoSetIncreasingSeqEnable", static_cast<int>(P1(m)));
}

void SetSpkSplitMode(const AudSerMsg &m)
{
    (void)HalCmd(7u, m.sdwParam1 != 0 ? 1u : 0u, "AudAoSetSpkSplitMode",
                 "[%s]AOADAPT_E_CMD_SET_SPK_FREQSPLIT_ENABLE CMD Failed[%u]");
}

// Keeps only the prompt tones on the three main outputs.
void MuteMatrixOutports()
{
    // The keep list has a single entry, passed with its length of 1. To keep another input
    // audible, it must become an array and the length must follow.
    const uint32_t keep = AUD_INPUT_E_COMPOUND;
    for (uint32_t out : {0u, 1u, 2u}) {
        const uint32_t ret = AudAoMuteMatrixOutport(out, &keep, 1u);
        if (ret == 0u) {
            AO_LOGI("mute outport[%u] ok", out);
        } else {
            AO_LOGE("mute outport[%u] failed, ret[%x]", out, ret);
        }
    }
}

void SetTermShutDown(const AudSerMsg &)
{
    (void)HalCmd(9u, 1u, "AudAoSetTermShutDown", "[%s]AOADAPT_E_CMD_SET_TERM_SHUT_DOWN CMD Failed[%x]");
    MuteMatrixOutports();
    // The ultrasound sender is touched only while it is sending and the speaker is not already
    // quiet. Otherwise the shut-down consists of the library command and the mutes above.
    if (AudAoIsUltraSending() != 0 && T().bSpkQuiet.load() == 0u) {
        // The code playing ends with its pass: the sender's next period is silence.
        AudsUltraSendCtx *ctx = AudsUltraGetCtx();
        if (ctx != nullptr) {
            {
                // The null test and the clearing share one hold of genLock, so another holder of
                // the lock cannot replace or refill the buffer between them. The block ends before
                // codeSet and changed are written, which keeps the hold short.
                std::lock_guard<std::mutex> lock(ctx->genLock);
                if (ctx->bufGenerated != nullptr) {
                    std::memset(ctx->bufGenerated, 0, kUltraGeneratedBytes);
                }
            }
            // The code set is cleared before changed is raised, so that a reader acting on changed
            // finds the new value already in place.
            ctx->codeSet.store(0u);
            ctx->changed.store(1u);
        }
    }
}

void ModeEvent(uint32_t mode)
{
    // Six modes, 0 to 5, are known here. Mode 5 is looked up and logged like the others but sends
    // no client event.
    if (mode > 5u) {
        IAEDebugLog(AUDM_LOG_LEVEL_ERR, __FILE__, __LINE__, "mode invail mode[%d].", static_cast<int>(mode));
        return;
    }
    uint8_t rec[kModeEventBytes] = {};
    const uint32_t head[2] = {mode, 1u};
    std::memcpy(rec, head, sizeof(head));
    const char *name = AudGetOutputModeName(mode);
    if (name == nullptr) {
        AO_LOGE("[%s]get outputmode name fail, strcpy_s ret[%d]", "AudmCtrlProOutpuModeEvent", -1);
        return;
    }
    // At most 511 bytes are copied into the zero-filled record, so the last byte of the name field
    // stays zero and a longer name is cut but still terminated. The flag byte that follows sits at
    // 8 + 512 = 520.
    std::strncpy(reinterpret_cast<char *>(rec + 8), name, kModeNameLen - 1u);
    rec[8 + kModeNameLen] = 1u;
    AO_LOGI("Output mode change [%d]", static_cast<int>(mode));
    if (mode != 5u) {
        AudmNotifyClientEvent(kClientEventOutputMode, rec, kModeEventBytes);
    }
}

void SendCfgToAudioServer(uint32_t msgId, uint32_t value)
{
    IAEEvent ev = {};
    ev.type = 1u;
    ev.subType = 2u;
    // The audio server numbers its messages differently, so the task's id is translated first. The
    // remaining fields of the event are zero from the initializer.
    ev.arg1 = AudAudsMsg2IAEMsg(msgId);
    ev.arg2 = value;
    IAEOnEvent(&ev);
    AO_LOGI("Ao SendCfg To AudioServer MsgId[%d] value[%d]", static_cast<int>(msgId), static_cast<int>(value));
}

// Shared by the line-out message and by the device selection. Modes 0 to 3 are stored and passed
// on with the library's own result; a higher mode returns 1 and changes nothing.
uint32_t SetLineOutType(uint32_t mode)
{
    if (mode > 3u) {
        AO_LOGE("Unsupported lineout mode[%d].", static_cast<int>(mode));
        return 1u;
    }
    T().ctrl.lineOutMode = mode;
    AO_LOGI("AO Task Rcv Ctrl Msg!set lineout type[%d] ", static_cast<int>(mode));
    return HalCmd(47u, mode, "AudAoSetLineOutType", nullptr);
}

void SelectMainPlayDevMode(const AudSerMsg &m)
{
    struct Row {
        uint32_t type;
        int32_t lineOut;  // -1: unchanged
    };
    // Indexed by the message value. The first five rows set just an output type; the last four
    // also carry a line-out mode. Value 7, for instance, selects type 1 with line-out mode 3. A
    // new row needs the range check below widened too.
    static const Row kRows[9] = {{0u, -1}, {1u, -1}, {3u, -1}, {4u, -1}, {2u, -1}, {1u, 2}, {1u, 1}, {1u, 3}, {3u, 3}};
    const uint32_t p1 = P1(m);
    if (p1 > 8u) {
        AO_LOGE("Unsupported output device or mode[%d].", static_cast<int>(p1));
        return;
    }
    AO_LOGW("[%s]AO Task Rcv Ctrl Msg! MsgID[0x%x]", "AudAoSelectMainPlayDevMode", static_cast<unsigned>(m.uwMsgID));
    // outputMode holds the message value as sent, while ctrl.outputType holds the type from the
    // table. Value 4 therefore gives outputMode 4 but outputType 2, and the two fields must not be
    // mixed up.
    T().outputMode.store(p1);
    AO_LOGI("AO Task Rcv Ctrl Msg!Select main play device[%d] ", static_cast<int>(p1));
    (void)HalCmd(10u, p1, "AudAoSelectMainPlayDevMode", "[%s]AOADAPT_E_CMD_SET_MAIN_PLAY_DEVMODE CMD Failed[%x]");
    const Row &r = kRows[p1];
    CtrlState &c = T().ctrl;
    c.outputType = r.type;
    // The result is logged but does not end the handler: the mode event and the output type event
    // go out even if the library refuses the type. SetOutPutMode, by contrast, returns on a
    // failure.
    const uint32_t ret = HalCmd(48u, r.type, "AudAoSelectMainPlayDevMode", nullptr);
    AO_LOGI("AO Task Rcv Ctrl Msg!set output mode[%d] ret[%d]", static_cast<int>(r.type), static_cast<int>(ret));
    ModeEvent(r.type);
    uint32_t type = r.type;
    AudmSendIAEEvent(kIaeEventOutputType, &type, sizeof(type));
    // The sign is tested first, because -1 cast to unsigned would look like a very large mode. A
    // mode equal to the current one is skipped, so neither the library nor the audio server gets a
    // repeat.
    if (r.lineOut >= 0 && static_cast<uint32_t>(r.lineOut) != c.lineOutMode) {
        (void)SetLineOutType(static_cast<uint32_t>(r.lineOut));
        SendCfgToAudioServer(AUD_MSG_LINEIN_MODE, static_cast<uint32_t>(r.lineOut));
    }
}

void SetOutPutMode(const AudSerMsg &m)
{
    // The inverse of the first five rows in SelectMainPlayDevMode: it turns an output type back
    // into the device value that outputMode stores. Type 2 becomes 4 here, and row 4 there has
    // type 2. Keep the two tables in step.
    static const uint32_t kModes[5] = {0u, 1u, 4u, 2u, 3u};
    const uint32_t p1 = P1(m);
    // Types without a device value store 9, which includes type 5 even though that type is
    // accepted below.
    T().outputMode.store(p1 < 5u ? kModes[p1] : 9u);
    if (p1 > 5u) {
        AO_LOGE("Unsupported output mode[%d].", static_cast<int>(p1));
        AO_LOGE("[%s]AOADAPT_E_CMD_SET_OUTPUT_TYPE CMD Failed[%x]", "AudAoSetOutPutMode", 1u);
        return;
    }
    T().ctrl.outputType = p1;
    const uint32_t ret = HalCmd(48u, p1, "AudAoSetOutPutMode", nullptr);
    AO_LOGI("AO Task Rcv Ctrl Msg!set output mode[%d] ret[%d]", static_cast<int>(p1), static_cast<int>(ret));
    if (ret != AUDAO_HAL_OK) {
        AO_LOGE("[%s]AOADAPT_E_CMD_SET_OUTPUT_TYPE CMD Failed[%x]", "AudAoSetOutPutMode", ret);
        return;
    }
    // The audio server is told the device value, not the type. Type 5 has no such value, so it is
    // left out here and goes on to ModeEvent alone.
    if (p1 <= 4u) {
        SendCfgToAudioServer(AUD_MSG_OUTPUT_MODE, T().outputMode.load());
    }
    ModeEvent(p1);
}

void SetSpeakerVolume(const AudSerMsg &m)
{
    (void)HalCmd(27u, P1(m), "AudAoSetSpeakerVolumn", nullptr);
}

void SetSpeakerMute(const AudSerMsg &m)
{
    (void)HalCmd(28u, P1(m), "AudAoSetSpeakerMute", nullptr);
}

void SetEnumOutPutDev(const AudSerMsg &m)
{
    (void)HalCmd(43u, P1(m), "AudAoSetEnumOutPutDev", nullptr);
}

void ProCpuInfo(const AudSerMsg &m)
{
    const uint8_t *d = MsgData(m, kCpuInfoBytes);
    if (d == nullptr) {
        AO_CHECK_PTR("AudAOProCpuInfo", "cpuInfoPtr");
        return;
    }
    const uint32_t ret = AudAOCpuResCfg(d);
    if (ret != 0u) {
        AO_LOGE("[%s]AudsAIResCfg Failed! lRet<%#x>", "AudAOProCpuInfo", ret);
    }
}

void InsertEventPro(uint32_t portType, uint32_t insert)
{
    // Port types up to 26 are accepted, but only 15, the USB-audio output, has anything to do; the
    // rest return silently.
    if (portType > 26u) {
        AO_LOGE("[%s]Invalid param!", "AudOutputPortInsertEventPro");
        return;
    }
    if (portType == 15u) {
        AudAoProUacOutInsert(insert);
    }
}

void ProcMonitEvent(const AudSerMsg &m)
{
    const auto *ev = reinterpret_cast<const AudMonitEventInfo *>(MsgData(m, sizeof(AudMonitEventInfo)));
    if (ev == nullptr) {
        AO_CHECK_PTR("AudAOProcMonitEventMsg", "rcvData");
        return;
    }
    // Handled ahead of the direction filter, so the kit aux flag follows its event whatever
    // direction the record carries.
    if (ev->eventType == 1u && ev->portType == 20u) {
        T().ctrl.kitAuxEnable.store(ev->insert);
        AO_LOGI("kit aux enable[%u]", static_cast<unsigned>(ev->insert));
    }
    // Directions 2 and 4 are the ones this task handles; AudsAoCmdMonitEvent applies the same
    // filter before it forwards a record to the library.
    if (ev->direct != 2u && ev->direct != 4u) {
        return;
    }
    AO_LOGI("AoProcMonitEventMsg eventType[%u], portType[%u], cardId[%d], deviceId[%d], insert[%d]", ev->eventType,
            ev->portType, static_cast<int>(ev->cardId), static_cast<int>(ev->deviceId), static_cast<int>(ev->insert));
    if (ev->eventType == 0u) {
        InsertEventPro(ev->portType, ev->insert);
    }
    if (ev->portType == 15u) {
        // The USB-audio output's own configuration follows its device's rate.
        const AudAoUacOutParams params = {AudioGetIdxBySampleRate(ev->pcmConfig.rate)};
        AudAoProUacOutCfg(&params);
    }
}

void ProcTerminalSleep(const AudSerMsg &m)
{
    const uint32_t s = P1(m);
    // The two flags are complements, so a sleep value of 0 marks the terminal awake and any other
    // value marks it asleep. They are set before the library is asked and do not depend on its
    // answer.
    T().wakeUpStatus.store(s == 0u ? 1u : 0u);
    T().sleepStatus.store(s);
    const AoInfo::CmdFn cmd = T().cmdControlFunc.load();
    // Starts as a failure code so that a missing library is logged as a failed switch and not as a
    // success.
    uint32_t ret = AUDAO_HAL_NULL;
    if (cmd != nullptr) {
        uint32_t arg = s;
        ret = cmd(11u, &arg);
    }
    if (ret == AUDAO_HAL_OK) {
        AO_LOGI("AudAOProcTerminalSleepMsg SUCCED! status:[%d]", static_cast<int>(s));
    } else {
        AO_LOGE("AudAOProcTerminalSleepMsg Failed! ret:[%d]", static_cast<int>(ret));
    }
}

void ProcEnableUvac(const AudSerMsg &m)
{
    AO_LOGW("[%s]Ao opsPermSwitch Status Changed, Old Mode[%d]->New Mode[%d]", "AudAOProcEnableUvacMsg",
            static_cast<int>(T().ctrl.opsPermSwitch), static_cast<int>(P1(m)));
    T().ctrl.opsPermSwitch = P1(m);
}

void ProcOpsPlugStatus(const AudSerMsg &m)
{
    T().ctrl.opsPlugState = P1(m);
    AO_LOGI("%s opsPlugState status:[%d]", "AudAOProcOpsPlugStatus", static_cast<int>(P1(m)));
}

void ProcResetI2s(const AudSerMsg &m)
{
    AO_LOGI("Ao rcv reset ao iis msg.");
    // The output queues are emptied before command 46 goes to the library, so frames queued
    // earlier are not left waiting when the reset is requested.
    AudAoClearOutQueues();
    (void)HalCmd(46u, P1(m), "AudAOProcResetI2sMsg", nullptr);
}

void ProcAndroidRecord(const AudSerMsg &m)
{
    T().ctrl.AndroidRecordstatus = P1(m);
    AO_LOGW("[%s]Ao Set Android Recording, Status[%d]", "AudAOProcAndroidRecordMsg", static_cast<int>(P1(m)));
    AO_LOGI("Ao Set Android Recording, Status[%d]", static_cast<int>(P1(m)));
}

// The plug-in PC / USB-audio output stream opened or closed: OPS_L follows it into its queue.
void RcvUacOutStreamState(const AudSerMsg &m)
{
    CtrlState &c = T().ctrl;
    const uint32_t state = P1(m);
    constexpr uint32_t kOpsL = 33u;
    // Records that a state message has arrived. Without it, a reported state of 0 could not be
    // told from the 0 that ResetCtrlState leaves in uacOutStreamState.
    c.uacStateReceived = 1u;
    (void)AudAoSetOutPortMap(kOpsL, state);
    (void)AudAoSetOutPortUsed(kOpsL, state);
    if (state != c.uacOutStreamState) {
        AO_LOGI("Ao Rcv stream state, Status[%u -> %u]", c.uacOutStreamState.load(), state);
    }
    c.uacOutStreamState = state;
}

void ProLineInMode(const AudSerMsg &m)
{
    T().ctrl.lineInMode = P1(m);
    AO_LOGI("AO Set LineIn Mode Success! bLineInMode<%u>", P1(m));
}

// The message carries its parameters in the opposite order to the call: the second parameter goes
// first and the first one second. Connect and disconnect differ only in the last argument.
void DevStreamConnect(const AudSerMsg &m, uint32_t on)
{
    (void)AudProcDevStreamAoConnect(P2(m), P1(m), on);
}

void SetDevStreamConnect(const AudSerMsg &m)
{
    DevStreamConnect(m, 1u);
}

void SetDevStreamDisconnect(const AudSerMsg &m)
{
    DevStreamConnect(m, 0u);
}

void ProcOutDeviceSwitch(const AudSerMsg &m)
{
    AudmDevCapacity *cap = AudmGetOutDevCapByPortId(P1(m));
    if (cap == nullptr) {
        AO_CHECK_PTR("AudAoProcOutDeviceSwitch", "outPortCap");
        return;
    }
    AO_LOGI("operate deivce out[%s] switch [%u]!", cap->devName, P2(m));
    // outSwitchByType is indexed by device type, not by the port id in the message. The bound of
    // 67 guards the array; a larger type is logged and otherwise ignored.
    if (cap->dev < 67u) {
        T().ctrl.outSwitchByType[cap->dev] = P2(m) != 0u ? 1u : 0u;
    }
}

void SetStreamDelay(const AudSerMsg &m)
{
    const uint32_t port = P1(m), ms = P2(m);
    const uint32_t site = port & 0xFFFFu;
    // The port id must have 0xAA in its top byte and a site from 1 to 39 in its low 16 bits; bits
    // 16 to 23 are not checked. 0xAA000005 with 40 ms addresses site 5 and gives 40 / 8 = 5 nodes.
    // A message outside these ranges is dropped without a log line.
    if (ms > kMaxStreamDelayMs || (port >> 24) != 0xAAu || site < 1u || site > 39u) {
        return;
    }
    CtrlState &c = T().ctrl;
    // All sites are reset before one is set, so at most one site carries a stream delay. Setting
    // site 7 removes the delay of site 5, and a delay of 0 ms leaves none at all.
    for (CtrlState::SiteDelay &d : c.siteDelay) {
        d = CtrlState::SiteDelay();
    }
    c.siteDelay[site].delayNodeNum = ms / 8u;
    c.siteDelay[site].delayMs = ms;
    c.siteDelay[site].enabled = ms != 0u ? 1u : 0u;
    (void)AcmQueClear(AudGetSysQueMgr(), Q_DEC_OUT01_AO_MATRIX_F + site, __FILE__, __LINE__);
    AO_LOGI("ao proc enc VA sync. site[0x%x, %d] time[%u], delayCnt[%u]", port, static_cast<int>(site), ms,
            c.siteDelay[site].delayNodeNum);
}

void SetLineType(const AudSerMsg &m)
{
    CtrlState &c = T().ctrl;
    c.lineInType = m.sdwParam1 != 0 ? 1u : 0u;
    AO_LOGW("[%s]set line in type<%u>", "AudAoSetLineType", c.lineInType);
    // The map flag is the inverse of the stored type: type 0 connects the four inputs below to the
    // AUXOUT pair and type 1 disconnects them. Left inputs go to output 3 and right inputs to
    // output 4.
    const uint32_t v = c.lineInType == 0u ? 1u : 0u;
    // RCA_L, RCA_R, TRS1_L, TRS1_R of the inputs onto AUXOUT_L/R.
    constexpr uint32_t kRcaL = 38u, kRcaR = 39u, kTrs1L = 32u, kTrs1R = 33u;
    SetMapByInPortId(kRcaL, 3u, v);
    SetMapByInPortId(kRcaR, 4u, v);
    SetMapByInPortId(kTrs1L, 3u, v);
    SetMapByInPortId(kTrs1R, 4u, v);
}

void SetDriveVqe(const AudSerMsg &m)
{
    T().ctrl.driveVqe = m.sdwParam1 != 0 ? 1u : 0u;
    AO_LOGI("AO Set drive vqe enable<%d> success!", static_cast<int>(T().ctrl.driveVqe.load()));
}

void SetLineOutMode(const AudSerMsg &m)
{
    const uint32_t ret = SetLineOutType(P1(m));
    if (ret != AUDAO_HAL_OK) {
        AO_LOGE("[%s]AOADAPT_E_CMD_SET_LINEOUT_MODE CMD Failed[%x]", "AudAoSetLineOutMode", ret);
    }
}

void SetAdaptScoSample(const AudSerMsg &m)
{
    // This function has its own pointer, separate from cmdControlFunc, so the library may offer
    // one without the other and each needs its own null check.
    const AoInfo::ScoFn sco = T().setScoSampleFunc.load();
    if (sco == nullptr) {
        AO_CHECK_PTR("AudAoSetAdaptScoSample", "g_aoInfo.halAdaptFunc.setScoSampleFunc");
        return;
    }
    (void)sco(P1(m));
    AO_LOGI("Ao Set AdaptSco Sample<%d> success!", static_cast<int>(P1(m)));
}

void SetAuxEnable(const AudSerMsg &m)
{
    T().ctrl.auxEnable.store(m.sdwParam1 != 0 ? 1u : 0u);
    AO_LOGI("AO Set aux enable<%u> success!", T().ctrl.auxEnable.load());
}

// Handlers of the other files of the task, adapted to the table's form.
template <void (*F)(const AudSerMsg *)>
void Ext(const AudSerMsg &m)
{
    // F is a template argument, so each instance has the plain function type that the table
    // stores. The handler gets the address of the caller's message, which is valid only during the
    // call.
    F(&m);
}

void SetWaterMarkInfoMsg(const AudSerMsg &m)
{
    // A plain message passes null and length 0. A data message of the wrong size passes null with
    // its real length, so the receiver can tell the two cases apart.
    AudAoSetWaterMarkInfo(MsgData(m, AUDAO_WM_INFO_BYTES), g_dataMsg ? P2(m) : 0u);
}

struct CtrlRow {
    uint32_t id;
    void (*handler)(const AudSerMsg &);
};

// Searched from the top, so the first row with a matching id wins and a second row for the same id
// would never run. Adding or removing a row means changing the count in the assertion below.
const CtrlRow kCtrlTable[] = {
    {AUD_MSG_SET_SAMPLERATE_AND_FRAMELEN, SetSampleRateAndFrameLen},
    {AUD_MSG_TERMINAL_TYPE, ProTerminalType},
    {AUD_MSG_QUIT, ProQuit},
    {AUD_MSG_3A_WORK_MODE, SetWorkMode},
    {AUD_MSG_EQ_SET, Ext<AudAoEQSet>},
    {AUD_MSG_LOCAL_SPK_QUIET, Ext<AudAoSetLocalSpkQuiet>},
    {AUD_MSG_OUTPUT_SWITCH, Ext<AudAoSetAudioOutSwitch>},
    {AUD_MSG_LINEIN_LOCAL_OUT, SetLineInToMainOut},
    {AUD_MSG_LINE_OUT_INSERT, ProLineOutInsert},
    {AUD_MSG_AUDIO_MAP, SetAudioMap},
    {AUD_MSG_AIO_MAP, SetAioMap},
    {AUD_MSG_FLASH_DATA, ProFlashData},
    {AUD_MSG_SET_LOOP, ProLoop},
    {AUD_MSG_COMPOUND_GAIN, Ext<AudAoSetCompoundGain>},
    {AUD_MSG_PLAY_COMPOUND, Ext<AudAoPlayCompound>},
    {AUD_MSG_SET_EFF_SPK, Ext<AudAoSetEffectSpk>},
    {AUD_MSG_SET_EFFECT_MIC, SetEffMicType},
    {AUD_MSG_WAKE_UP, SetSrEnable},
    {AUD_MSG_SYNC_VIDEO_DELAY, SetVASync},
    {AUD_MSG_ENCODE_STATUS, SetEncodStatus},
    {AUD_MSG_ENFORCE_INNER_SPK, ProcEnforceSpk},
    {AUD_MSG_MAEC_DELTA, ProcMaecDeltaT},
    {AUD_MSG_CAP_HDMI_CHECKDATA, SetIncreasingSeqEnable},
    {AUD_MSG_GAIN_LEVEL_STEP, Ext<AudAoSetGainLevelStep>},
    {AUD_MSG_GAIN_STEP_BELOW_ZERO, Ext<AudAoSetGainLevelStepBelowZero>},
    {AUD_MSG_ENABLE_AO_SPLIT, SetSpkSplitMode},
    {AUD_MSG_TERM_SHUT_DOWN, SetTermShutDown},
    {AUD_MSG_OUTPUT_MODE, SelectMainPlayDevMode},
    {AUD_MSG_SET_SPEAKER_VOLUME_SCALE, Ext<AudAoSetSpkVolumeScale>},
    {AUD_MSG_SYS_SET_SPEAKER_VOLUME, SetSpeakerVolume},
    {AUD_MSG_SYS_SET_SPEAKER_MUTE, SetSpeakerMute},
    {AUD_MSG_SYS_SET_OUTPUT_DEVICES, SetEnumOutPutDev},
    {AUD_MSG_SET_OUTPUT_GAIN, Ext<AudAoSetAudioOutGain>},
    {AUD_MSG_SET_OUT_HEIGHTEN, Ext<AudAoSetOutHeighten>},
    {AUD_MSG_SYS_DRIVE_REPORT_AO, Ext<AudAOReportSysDevInfo>},
    {AUD_MSG_SLAVE_CPU_INFO, ProCpuInfo},
    {AUD_MSG_MONIT_EVENT_DATA, ProcMonitEvent},
    {AUD_MSG_TERMINAL_SLEEP, ProcTerminalSleep},
    {AUD_MSG_OPS_PERM_SWITCH, ProcEnableUvac},
    {AUD_MSG_OPS_INSERT, ProcOpsPlugStatus},
    {AUD_MSG_RESET_IIS, ProcResetI2s},
    {AUD_MSG_ANDROID_RECORDING, ProcAndroidRecord},
    {AUD_MSG_UAC_STREAM_STATE, RcvUacOutStreamState},
    {AUD_MSG_LINEIN_MODE, ProLineInMode},
    {AUD_MSG_DEV_STREAM_CONNECT, SetDevStreamConnect},
    {AUD_MSG_DEV_STREAM_DISCONNECT, SetDevStreamDisconnect},
    {AUD_MSG_SET_INSTTALL_ATION, Ext<AudSetInstallAtion>},
    {AUD_MSG_OUT_DEVICE_SWITCH, ProcOutDeviceSwitch},
    {AUD_MSG_SET_UAC_GAIN, Ext<AudAoSetAudioUvacOutGain>},
    {AUD_MSG_SET_STREAM_DELAY, SetStreamDelay},
    {AUD_MSG_SET_WATER_MARK_ENABLE, Ext<AudAoSetWaterMarkEnable>},
    {AUD_MSG_SET_WATER_MARK_INFO, SetWaterMarkInfoMsg},
    {AUD_MSG_CONF_STATUS, Ext<AudAoSetConfStatus>},
    {AUD_MSG_BYOM_CAST_STATUS, Ext<AudAoSetByomCastStatus>},
    {AUD_MSG_BYOM_WIRE_STATUS, Ext<AudAoSetWireByomStatus>},
    {AUD_MSG_LOW_FREQ_MODE, Ext<AudAoSetLowFreqMode>},
    {AUD_MSG_SET_LINEIN_TYPE, SetLineType},
    {AUD_MSG_SET_DRIVE_VQE, SetDriveVqe},
    {AUD_OUT_EFFECT_MODE, Ext<AudAoSetSpkEffectMode>},
    {AUD_MSG_SET_LINEOUT_MODE, SetLineOutMode},
    {AUD_MSG_SET_OUTPUT_MODE, SetOutPutMode},
    {AUD_MSG_SCO_SAMPLE_SWITCH, SetAdaptScoSample},
    {AUD_MSG_AUX_CONNECT, SetAuxEnable},
};
static_assert(sizeof(kCtrlTable) / sizeof(kCtrlTable[0]) == 63u, "the control table has 63 rows");

}  // namespace

void ResetCtrlState()
{
    // Covers the CtrlState part of the task's data together with the device stream state. Fields
    // kept directly in AoInfo, such as outputMode, enAOWorkMode and frameLen, are not touched
    // here.
    CtrlState &c = T().ctrl;
    c.rateEnum = kRate48k;
    c.frameEnum = 0u;
    c.lineInToMainOut = c.lineOutInsert = c.effectMicType = c.isEncoding = 0u;
    for (std::atomic<uint32_t> &d : c.maecDeltaT) {
        d.store(0u);
    }
    c.bStartHdmiCheck = 0u;
    c.hdmiResetCnt[0] = c.hdmiResetCnt[1] = 0u;
    // Farrow is on by default, matching bStartHdmiCheck at 0. Only the stored flag changes; no
    // command goes to the library from here.
    c.bEnableFarrow = 1u;
    c.opsPermSwitch = c.opsPlugState = c.AndroidRecordstatus = c.lineInMode = c.lineInType = c.driveVqe = 0u;
    c.lineOutMode = c.outputType = c.enLoopType = c.delayNodeNum = c.bAjbEnable = c.uacOutInsert = 0u;
    c.uacOutIsUsed = 0u;
    c.uacOutSampleRate = kRate48k;
    c.uacStateReceived = c.uacOutStreamState = 0u;
    ResetDevStreamState();
    c.auxEnable.store(0u);
    c.kitAuxEnable.store(0u);
    for (std::atomic<uint32_t> &sw : c.outSwitchByType) {
        sw.store(0u);
    }
    for (CtrlState::SiteDelay &d : c.siteDelay) {
        d = CtrlState::SiteDelay();
    }
}

// Finds the message's row and runs its handler. True means that the id is known, not that the
// setting was accepted: handlers return nothing, and those that refuse a value do so on their own.
bool ProCtrlTable(const AudSerMsg &msg, bool dataMsg)
{
    // Must be set before the search, because the handlers receive just the message and MsgData
    // depends on this flag to decide whether sdwParam1 may be read as an address.
    g_dataMsg = dataMsg;
    for (const CtrlRow &r : kCtrlTable) {
        if (r.id == msg.uwMsgID) {
            r.handler(msg);
            return true;
        }
    }
    AO_LOGE("[%s]UnSupport Msg, Enc Pro Failed! MsgID[0x%x]", "AudAoProCtrlMsg", static_cast<unsigned>(msg.uwMsgID));
    return false;
}

void ProDecTable(const AudSerMsg &msg)
{
    CtrlState &c = T().ctrl;
    switch (msg.uwMsgID) {
        case AUD_MSG_DEL_DECODER: {
            // The site is checked before it is used as an index. Removing a decoder resets that
            // site's delay and clears its queue to the matrix, so the next stream on the site
            // starts with neither the old delay nor old frames.
            const uint32_t site = P1(msg);
            if (site >= kSiteNum) {
                AO_LOGE("[%s]Bad Site Index, Del Dec Failed! site[%d]", "AudAoProDECTaskMsg", static_cast<int>(site));
                break;
            }
            c.siteDelay[site] = CtrlState::SiteDelay();
            (void)AcmQueClear(AudGetSysQueMgr(), Q_DEC_OUT01_AO_MATRIX_F + site, __FILE__, __LINE__);
            break;
        }
        case AUD_MSG_AO_READ:
            // A read tick from the decoder does not drive a period: the library's tick does.
            AO_LOGI("[%s]Rcv Dec Read Msg", "AudAoProDECTaskMsg");
            break;
        case AUD_MSG_SET_AJB_ENABLE:
            c.bAjbEnable = msg.sdwParam1 != 0 ? 1u : 0u;
            AO_LOGW("[%s]AudAoSetAjbEnable bAjbEnable:[%d] sdwParam1:[%u]", "AudAoProDECTaskMsg",
                    static_cast<int>(c.bAjbEnable), P1(msg));
            break;
        case AUD_MSG_MSC_RESET_WRT_POS: (void)AudAoResetRCVWritePos(); break;
        default:
            AO_LOGE("[%s]UnSupport Msg, AO Pro Failed! MsgID[0x%x]", "AudAoProDECTaskMsg",
                    static_cast<unsigned>(msg.uwMsgID));
            break;
    }
}

}  // namespace audao

using namespace audao;

// Routes a port change by isUse: non-zero updates the port's use and zero its plug state, with the
// same value passed on. Ports from 67 up are refused, whichever state was meant.
extern "C" void AudOutputPortEventNotification(uint32_t port, uint32_t isUse, uint32_t value)
{
    if (port >= 67u) {
        AO_LOGE("[%s]Invalid param!", "AudOutputPortEventNotification");
        return;
    }
    if (isUse != 0u) {
        AudUpdateOutPortUse(port, value);
    } else {
        AudUpdateOutPortPlug(port, value);
    }
}

extern "C" void AudOutputPortInsertEventPro(uint32_t portType, uint32_t insert)
{
    InsertEventPro(portType, insert);
}

extern "C" void AudsAoCmdMonitEvent(AudMonitEventInfo *event)
{
    if (event == nullptr) {
        AO_CHECK_PTR("AudsAoCmdMonitEvent", "devInfo");
        return;
    }
    if (event->direct != 2u && event->direct != 4u) {
        return;
    }
    // The library gets its own copy of the record.
    static AudMonitEventInfo copy;
    copy = *event;
    const AoInfo::CmdFn cmd = T().cmdControlFunc.load();
    if (cmd != nullptr) {
        (void)cmd(45u, &copy);
    }
}

// sampleRate is a rate index and not a value in hertz: ProcMonitEvent converts the device's rate
// before calling, and ResetCtrlState stores an enumerator in the same field. The output and both
// of its ports are marked as used.
extern "C" void AudAoProUacOutCfg(const AudAoUacOutParams *params)
{
    if (params == nullptr) {
        AO_CHECK_PTR("AudAoProUacOutCfg", "pstUacParams");
        return;
    }
    CtrlState &c = T().ctrl;
    c.uacOutSampleRate = params->sampleRate;
    AO_LOGI("start AudAoProUacOutCfg, sampleRate=%d.", static_cast<int>(params->sampleRate));
    c.uacOutIsUsed = 1u;
    constexpr uint32_t kUacL = 31u, kUacR = 32u;
    (void)AudAoSetOutPortUsed(kUacL, 1u);
    (void)AudAoSetOutPortUsed(kUacR, 1u);
}

extern "C" void AudAoProUacOutInsert(uint32_t insert)
{
    CtrlState &c = T().ctrl;
    c.uacOutInsert = insert;
    AO_LOGW("[%s]Aud Ao Pro Uac Out Insert, bInsert=%u", "AudAoProUacOutInsert", insert);
    // Removal also ends the use of the output. An insertion leaves uacOutIsUsed as it is, since
    // AudAoProUacOutCfg sets it once the rate is known.
    if (insert == 0u) {
        c.uacOutIsUsed = 0u;
    }
}

extern "C" void AudAoGetUacOutView(AudAoUacOutView *v)
{
    if (v == nullptr) {
        return;
    }
    const CtrlState &c = T().ctrl;
    v->uacOutSampleRate = c.uacOutSampleRate;
    v->uacOutIsUsed = c.uacOutIsUsed;
    v->uacOutInsert = c.uacOutInsert;
}

extern "C" uint32_t AudAoGetDelayNodeNum(void)
{
    return T().ctrl.delayNodeNum;
}

extern "C" uint32_t AudAoGetSiteDelay(uint32_t site, uint32_t *delayNodeNum, uint32_t *enabled)
{
    // Both output pointers are checked before either is written, so an error leaves the caller's
    // variables unchanged. Site 0 can be read here although SetStreamDelay never gives it a delay.
    if (site >= kSiteNum || delayNodeNum == nullptr || enabled == nullptr) {
        return AUDAO_ERR_PARAM;
    }
    *delayNodeNum = T().ctrl.siteDelay[site].delayNodeNum;
    *enabled = T().ctrl.siteDelay[site].enabled;
    return 0u;
}

// Copies the state out so that callers need no access to CtrlState. Most values come from there,
// while outputMode, workMode and frameLen come from AoInfo. A null view is ignored.
extern "C" void AudAoGetCtrlView(AudAoCtrlView *v)
{
    if (v == nullptr) {
        return;
    }
    const CtrlState &c = T().ctrl;
    v->outputMode = T().outputMode.load();
    v->outputType = c.outputType;
    v->lineOutMode = c.lineOutMode;
    v->enLoopType = c.enLoopType;
    v->workMode = T().enAOWorkMode.load();
    v->isEncoding = c.isEncoding;
    v->bAjbEnable = c.bAjbEnable;
    v->auxEnable = c.auxEnable.load();
    v->kitAuxEnable = c.kitAuxEnable.load();
    v->uacOutInsert = c.uacOutInsert;
    v->frameLen = T().frameLen.load();
    v->rateEnum = c.rateEnum;
}

extern "C" uint32_t AudAoHalCommand(uint32_t command, uint32_t value)
{
    // Gives code outside the task the same path as the handlers. Without a library the caller gets
    // AUDAO_HAL_NULL; other failures are returned but not logged, as no failure text is given.
    return HalCmd(command, value, "AudAoHalCommand", nullptr);
}

extern "C" uint32_t AudAoHasOutputHal(void)
{
    return T().cmdControlFunc.load() != nullptr ? 1u : 0u;
}

extern "C" uint32_t AudAoGetFarrow(void)
{
    return T().ctrl.bEnableFarrow.load();
}

extern "C" void AudAoSetFarrow(uint32_t on)
{
    // Changes the stored flag alone. SetIncreasingSeqEnable also sends command 8, so a caller that
    // wants the library to follow must send that command itself.
    T().ctrl.bEnableFarrow.store(on);
}
