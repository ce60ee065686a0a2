// The localisation task AUDSL: start, message dispatch, the control table of the engine service,
// the terminal type that starts the library, temperature reports and the data frames.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "aud_ser_comm.h"
#include "aud_task_parse.h"
#include "audm_xml_apa.h"
#include "audm_xml_cfg.h"
#include "auds_ctrl_cep.h"
#include "auds_ctrltask.h"
#include "auds_queue.h"
#include "auds_sdlocn_internal.h"
#include "vyra_audio_msg.h"
#include "vyra_os_thread.h"

namespace audsl {
namespace {

// The message loop is looked up by this name, so it has to match the name the task is registered
// under, as the test fixture does with "AUDSL".
constexpr const char *kTaskName = "AUDSL";

// The other source files of the task reach this object through State(). AudSdlocnReset clears it
// with memset, so a new member must accept all-zero bytes as its start value or be set again after
// that memset.
SlState g_state;
// Without its library every frame would log: once, then every 500th.
AudPeriodLogRecord g_initFailLog = {500, 0, 0, 0};

#define SL_CHECK_PTR(name) SL_LOGE("[%s]Check pointer Failed ! %s is NULL ~!", __FUNCTION__, (name))

// Narrows the pointer-wide parameter to 32 unsigned bits. A negative number becomes a very large
// one, so a caller's single upper-bound check refuses it too: -1 turns into 0xFFFFFFFF, which
// fails type >= 25.
uint32_t U1(const AudSerMsg *m)
{
    return static_cast<uint32_t>(m->sdwParam1);
}

// Fetches the block that came with a message, asking for len bytes. A null result is logged here
// under the given name, so callers just return. They copy the bytes out with memcpy and so don't
// depend on the block's alignment.
const void *Data(const AudSerMsg *m, uint32_t len, const char *name)
{
    const void *d = AudSerMsgGetData(m, len);
    if (d == nullptr) {
        SL_LOGE("[%s]Check pointer Failed ! %s is NULL ~!", "AudSdlocnProCtrlMsg", name);
    }
    return d;
}

// Changes go to a copy of the parameter block, kept only when the library takes it.
bool CommitParams(const uint8_t *candidate)
{
    SlState &st = State();
    if (Lib().setParams(st.chan, candidate) != 0) {
        return false;
    }
    // The status copy is updated after the library has accepted the block, so after a refusal the
    // next change still starts from the last accepted parameters.
    std::memcpy(st.status.params, candidate, AUDSL_PARAM_BYTES);
    return true;
}

void MicCheck(const AudSerMsg *m)
{
    const void *d = Data(m, 28u, "micCheck");
    if (d == nullptr) {
        return;
    }
    SlState &st = State();
    // The switch goes off before the library is asked and stays off if the parameters are refused.
    // A later SdLocnSwitch message with 1 turns it on again.
    st.status.bMaecSwitch = 0u;
    uint8_t copy[AUDSL_PARAM_BYTES];
    std::memcpy(copy, st.status.params, sizeof(copy));
    // The three messages that edit the block own neighbouring ranges: this one bytes 112 to 139,
    // PhaseParam 140 to 147 and AngleRange 148 to 155. A longer payload here would overwrite the
    // phase words.
    std::memcpy(copy + 112, d, 28u);
    if (CommitParams(copy)) {
        SL_LOGI("set sdlocn params success");
    } else {
        SL_LOGE("[%s]set sdlocn params fail.", "AudSdlocnProMicCheckMsg");
    }
}

void AngleRange(const AudSerMsg *m)
{
    const int32_t lo = static_cast<int32_t>(m->sdwParam1);
    const int32_t hi = m->sdwParam2;
    // Both limits must lie in 0 to 180 with the lower strictly below the upper: 60 and 120 pass,
    // 90 and 90 do not. A refused pair leaves no log line and changes nothing.
    if (lo < 0 || hi > 180 || lo >= hi) {
        return;
    }
    uint8_t copy[AUDSL_PARAM_BYTES];
    std::memcpy(copy, State().status.params, sizeof(copy));
    std::memcpy(copy + 148, &lo, 4u);
    std::memcpy(copy + 152, &hi, 4u);
    if (CommitParams(copy)) {
        SL_LOGI("set Lev Min[%d]/Max[%d] Value success", static_cast<int>(lo), static_cast<int>(hi));
    } else {
        SL_LOGE("[%s]set Lev Min/Max Value params fail.", "AudSdlocnProAngleRangeMsg");
    }
}

void PhaseParam(const AudSerMsg *m)
{
    const void *d = Data(m, 8u, "phaseParam");
    if (d == nullptr) {
        return;
    }
    State().status.bMaecSwitch = 0u;
    uint8_t copy[AUDSL_PARAM_BYTES];
    std::memcpy(copy, State().status.params, sizeof(copy));
    std::memcpy(copy + 140, d, 8u);
    if (CommitParams(copy)) {
        SL_LOGI("Set Phase Check Param Success");
    } else {
        SL_LOGE("[%s]Set Phase Check Param Failed.", "AudSdlocnSetPhaseMsg");
    }
}

// The bar speaker's position, kept in the engine's data directory: created 0600, never through a
// link, and the write checked.
void SpkPositive(const AudSerMsg *m)
{
    char path[512];
    if (AudSdlocnSpkPosPath(path, sizeof(path)) != 0u) {
        SL_LOGE("[%s]fpSpkPos is Null.", "AudSdlocnProSpkPositiveMsg");
        return;
    }
    // The mode applies when the file is created; an existing file keeps its own. O_TRUNC drops the
    // old content, so the file never holds more than the latest value.
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        SL_LOGE("[%s]fpSpkPos is Null.", "AudSdlocnProSpkPositiveMsg");
        return;
    }
    const int32_t value = static_cast<int32_t>(m->sdwParam1);
    // The value is stored as four raw bytes in the machine's byte order, not as digits, although
    // the file name ends in .txt. A reader has to load an int32_t.
    const ssize_t n = write(fd, &value, sizeof(value));
    // The descriptor is closed before either result is judged, so a short write does not leak it.
    // The close result counts as well, because some file systems report a failed write only there.
    const int closed = close(fd);
    if (n != static_cast<ssize_t>(sizeof(value)) || closed != 0) {
        SL_LOGE("[%s]Write SpkPos to File Failed!!!", "AudSdlocnProSpkPositiveMsg");
    }
}

// The three floats go straight into the status, without CommitParams, so neither the library's
// parameter block nor bMaecSwitch changes.
void SpkParam(const AudSerMsg *m)
{
    const void *d = Data(m, 12u, "spkParam");
    if (d != nullptr) {
        std::memcpy(State().status.spkParam, d, 12u);
        SL_LOGI("Set Spk Check Param Success");
    }
}

// Both ends are included. A NaN fails both comparisons and therefore counts as out of range.
bool InRange(float v, float lo, float hi)
{
    return v >= lo && v <= hi;
}

void ConfigParam(const AudSerMsg *m)
{
    const void *d = Data(m, 24u, "configParam");
    if (d == nullptr) {
        return;
    }
    float w[6];
    int32_t w1 = 0;
    std::memcpy(w, d, sizeof(w));
    // The second word is an integer among floats, so its bytes 4 to 7 are read again as int32_t;
    // the float view in w[1] is not used.
    std::memcpy(&w1, static_cast<const uint8_t *>(d) + 4, 4u);
    // Checked only: the words change nothing in this engine.
    if (!InRange(w[0], 0.001f, 1.001f) || w1 < 5 || w1 > 30 || !InRange(w[2], 0.001f, 30.0f) ||
        !InRange(w[3], 0.001f, 5.0f) || !InRange(w[5], 0.001f, 1.001f)) {
        SL_LOGE("[%s]config param out of range", "AudSdlocnSetConfigParaMsg");
    }
}

void SdLocnSwitch(const AudSerMsg *m)
{
    const uint32_t v = U1(m);
    if (v > 1u) {
        return;
    }
    AudSdlocnStatus &s = State().status;
    // Both switches are compared because bMaecSwitch can be cleared on its own, for example by
    // MicCheck. With localisation at 1 and bMaecSwitch at 0, a repeated 1 still differs and sets
    // both back to 1.
    if (v != s.bSdLocnSwitch || v != s.bMaecSwitch) {
        s.bSdLocnSwitch = s.bMaecSwitch = v;
        SL_LOGI("AudSdlocnProSdLocnSwitchMsg success: bSdLocnSwitch [%d] bMaecSwitch [%d]",
                static_cast<int>(s.bSdLocnSwitch), static_cast<int>(s.bMaecSwitch));
    }
}

void MaLink(const AudSerMsg *m)
{
    const auto *d = static_cast<const uint8_t *>(Data(m, 8u, "maLink"));
    if (d == nullptr) {
        return;
    }
    // Eight bytes are asked for and the first three 16-bit words are read. The link state comes
    // from the first word alone; the other two are just logged.
    uint16_t w[3];
    std::memcpy(w, d, sizeof(w));
    SL_LOGI("[%s]AudSdlocnProMaLinkStatusMsg [%d] [%d] [%d]", "AudSdlocnProMaLinkStatusMsg", w[0], w[1], w[2]);
    State().status.maLink = w[0] != 0u ? 1u : 0u;
}

void TerminalType(const AudSerMsg *m)
{
    SL_LOGI("[%s]SDLOCN Task Rcv Pro Terminal Type Msg!", "AudSdlocnProTerminalType");
    const uint32_t type = U1(m);
    if (type >= AUDSL_TERMINAL_TYPES) {
        SL_LOGE("[%s]Invalid Terminal Type <%#x>", "AudSdlocnProTerminalType", type);
        return;
    }
    AudSdlocnStatus &s = State().status;
    s.enTerminalID = type;
    // The library is started from here, and just when the microphone check is configured;
    // otherwise the type is merely stored. A failed start is logged and enable is still set,
    // because Frame goes by bInitOK and not by enable.
    if (AudmGetMicCheckEnable() != 0) {
        const int32_t rc = SdLocnInitAll();
        if (rc != 0) {
            SL_LOGE("[%s]Aud SdLocn Init Failed! <%#x>", "AudSdlocnProTerminalType", static_cast<unsigned>(rc));
        }
        s.enable = 1u;
    }
    // The test fixture waits for this line as the sign that initialisation is over, so it has to
    // stay the last step. It also appears after a failed start.
    SL_LOGI("Set enTerminalID[0x%x]", type);
}

void InputSwitch(const AudSerMsg *m)
{
    const uint32_t idx = U1(m);
    AudSdlocnStatus &s = State().status;
    // The index comes from the message, so this check keeps the write inside localMic. An index of
    // 4 or more changes nothing but is still logged.
    if (idx < 4u) {
        s.localMic[idx] = m->sdwParam2 != 0 ? 1u : 0u;
    }
    SL_LOGI("[%s]AudSdlocnProMicInputSwitchMsg LOCAL mic [%d] m1:[%d] m2:[%d] m3:[%d] m4:[%d]",
            "AudSdlocnProMicInputSwitchMsg", static_cast<int>(idx), static_cast<int>(s.localMic[0]),
            static_cast<int>(s.localMic[1]), static_cast<int>(s.localMic[2]), static_cast<int>(s.localMic[3]));
}

// The acknowledgement goes out while the task is still running its loop, then the loop flag is
// cleared and the loop told to end. If the acknowledgement can't be sent, that is logged and the
// task quits all the same.
void Quit()
{
    SL_LOGI("[%s]Sdlocn Task Rcv Quit Msg!", "AudSdlocnProQuitMsg");
    AudSerMsg ack = {};
    ack.uwMsgID = AUD_MSG_QUIT_ACK;
    ack.sdwParam1 = static_cast<intptr_t>(AUDSL_TASK_ID);
    if (AudsTransferMsg(TASKIDX_AUDSL, TASKIDX_AUDCTRL, &ack, 0u) != 0u) {
        SL_LOGE("[%s]Sdlocn Snd Quit Ack To S_CTRL Failed.", "AudSdlocnProQuitMsg");
    }
    AudsGetTaskInfo()->isLoop[TASKIDX_AUDSL].store(0u);
    SL_LOGI("Sdlocn TASK QUIT");
    (void)AudSerQuitTaskMsgLoop(TASKIDX_AUDSL);
}

void Ctrl(const AudSerMsg *m)
{
    AudSdlocnStatus &s = State().status;
    switch (m->uwMsgID) {
        case AUD_MSG_QUIT: Quit(); break;
        case AUD_MSG_TERMINAL_TYPE: TerminalType(m); break;
        case AUD_MSG_INPUT_SWITCH: InputSwitch(m); break;
        case AUD_MSG_RESET_MAEC_BUF:
            State().micRingReset++;
            ProcResetRings();
            break;
        case AUD_MSG_SET_MIC_CHECK: MicCheck(m); break;
        case AUD_MSG_SET_ANGLE_RANGE: AngleRange(m); break;
        case AUD_MSG_START_CONSISTENCY:
            // The check needs the library's channel. Without one the request is refused and the
            // start flag stays as it was; the phase check below follows the same rule.
            if (State().chan == nullptr) {
                SL_LOGE("[%s]pstChan is Null.", "AudSdlocnProConsyMsg");
                break;
            }
            s.consistencyStart = 1u;
            SL_LOGI("Start Mic Consistency, iStartCheck[0x%x].", s.consistencyStart);
            break;
        case AUD_MSG_CHECK_BOARD_MIC:
            s.bMaecSwitch = 0u;
            s.boardCheckStart = 1u;
            SL_LOGI("Start Mic Board Check, lStartCheckMicBoard[0x%x].", s.boardCheckStart);
            break;
        case AUD_MSG_SET_PHASE_PARAM: PhaseParam(m); break;
        case AUD_MSG_START_PHASE_CHECK:
            if (State().chan == nullptr) {
                SL_LOGE("[%s]pstChan is Null", "AudSdlocnProPhaseCheckMsg");
                break;
            }
            s.phaseCheckStart = 1u;
            SL_LOGI("Start Phase Check, iPhaseTestStart[0x%x].", s.phaseCheckStart);
            break;
        case AUD_MSG_START_L_SPK_CHECK:
            s.leftSpkCheck = 1u;
            SL_LOGI("Start Bar Left Spk Check Success.");
            break;
        case AUD_MSG_START_R_SPK_CHECK:
            s.rightSpkCheck = 1u;
            SL_LOGI("Start Bar Right Spk Check Success.");
            break;
        case AUD_MSG_SPK_POSITIVE: SpkPositive(m); break;
        case AUD_MSG_SWITCH_BACK_TALK:
            s.lBackTalkSwitch = static_cast<int32_t>(m->sdwParam1);
            SL_LOGI("Switch Talk Mode[%d]", static_cast<int>(s.lBackTalkSwitch));
            break;
        case AUD_MSG_SET_SPK_PARAM: SpkParam(m); break;
        case AUD_MSG_SWITCH_TRACK:
            s.bTrackSwitch = U1(m);
            SL_LOGI("Switch[%d] Track Success.", static_cast<int>(s.bTrackSwitch));
            break;
        case AUD_MSG_CONFIG_PARAM: ConfigParam(m); break;
        case AUD_MSG_SWITCH_SDLOCN: SdLocnSwitch(m); break;
        case AUD_MSG_MA_LINK_STATUS: MaLink(m); break;
        default:
            SL_LOGE("[%s]UnSupport Msg, Sdlocn Pro Failed! MsgID[0x%x]", "AudSdlocnProCtrlMsg",
                    static_cast<unsigned>(m->uwMsgID));
            break;
    }
}

// A data frame of the input task: without an initialised library it is dropped.
void Frame()
{
    SlState &st = State();
    AcmQueMgr *mgr = AudGetSysQueMgr();
    uint32_t err = ACM_QUE_ERR_UNSET;
    // The node is taken before the library state is looked at, so a dropped frame also leaves the
    // queue and its node goes back to the pool. Returning earlier would let unread frames pile up.
    AcmQueNode *node = AcmQueGet(mgr, Q_MIC_SDLOCN_IN_F, &err, __FILE__, __LINE__);
    if (st.status.bInitOK == 0u) {
        if (node != nullptr) {
            (void)AcmQueReturn(mgr, node, __FILE__, __LINE__);
        }
        st.status.framesDropped++;
        AudsPeriodLog(&g_initFailLog, AUDM_LOG_LEVEL_ERR, __FILE__, __LINE__, "AUDIO SDLOCN INIT Failed![0x%x]",
                      st.status.bInitOK);
        return;
    }
    if (node == nullptr) {
        return;
    }
    const uint32_t mics = st.allMicNum > 0 ? static_cast<uint32_t>(st.allMicNum) : 0u;
    const uint32_t room = AudsGetQueTable()[node->ownerQueue].nodeSize;
    // A frame holds 384 samples of 4 bytes per microphone, so four microphones need 6144 bytes.
    // The node size comes from the queue that owns the node, not the one it was read from. The
    // product is formed in 64 bits so that a large microphone count can't wrap round and pass.
    if (static_cast<uint64_t>(mics) * 384u * 4u > room) {
        SL_LOGE("[%s]memcpy_s fail, ret[%d].", "AudSdlocnProData", -1);
    } else {
        ProcFrame(static_cast<const int32_t *>(AcmQueNodePayload(node)), mics);
    }
    (void)AcmQueReturn(mgr, node, __FILE__, __LINE__);
}

}  // namespace

SlState &State()
{
    return g_state;
}

}  // namespace audsl

using namespace audsl;

// Runs for each message of the task and picks the branch by the sending task first, then by
// message id. A null block or a failed parse gives a non-zero result; an unknown sender or id is
// logged or ignored and still returns 0.
extern "C" int AudSdlocnMsgHandler(TagMsgBlock *osMsg)
{
    if (osMsg == nullptr) {
        SL_LOGE("[%s]Check pointer Failed ! %s is NULL ~!", "AudSdlocnMsgHandler", "osMsg");
        return 1;
    }
    AudSerMsg msg = {};
    const uint32_t check = AudParseTaskMsg(osMsg, &msg, "AudSdlocnMsgHandler", 1u);
    if (check != 0u) {
        return static_cast<int>(check);
    }
    AudsRecMsg(TASKIDX_AUDSL, &msg);
    if (osMsg->dataLen == 0u) {
        // Parameters of a plain message are numbers, never the address of a block.
        msg.udwForm = AUD_MSG_FORM_PLAIN;
    }
    switch (msg.udwTaskID) {
        case TASKIDX_AUDCTRL:
        case TASKIDX_MSC:
            Ctrl(&msg);
            break;
        case TASKIDX_AUDTIMER:
            // This message carries no samples; it signals that a frame waits in the queue, and
            // Frame fetches it from there.
            if (msg.uwMsgID == AUD_MSG_SDLOCN_WRITE) {
                Frame();
            }
            break;
        case TASKIDX_AUDMONIT:
            if (msg.uwMsgID == AUD_MSG_BSP_TEMP) {
                // The cast to int32_t keeps the sign, so -5 arrives as -5.0. The counter rises
                // with each report, which shows a new report even when the temperature is
                // unchanged.
                State().status.curTemperature = static_cast<float>(static_cast<int32_t>(msg.sdwParam1));
                State().status.curTemperatureCnt++;
            }
            break;
        default:
            SL_LOGE("[%s]error msg. udwTaskID[%u] uwMsgID[%u].", "AudSdlocnMsgHandler", msg.udwTaskID,
                    static_cast<unsigned>(msg.uwMsgID));
            break;
    }
    return 0;
}

extern "C" int AudSdlocnTaskEntry(OsTaskInfo *self)
{
    (void)self;
    AudWaitForCtrlTskInitOk(kTaskName);
    // The reset must come before the task is announced. A sender that waits for the announcement
    // could otherwise have its first settings wiped.
    AudSdlocnReset();
    (void)OsPthreadSetName(kTaskName);
    (void)AudSetTaskCpuAffinity(AUDSL_TASK_ID);
    AudsAnnounceTaskInit(TASKIDX_AUDSL);
    AudsGetTaskInfo()->isLoop[TASKIDX_AUDSL].store(1u);
    SL_LOGI("SDLOCN ENTER MSG HANDEL LOOP.");
    const int ret = OsMsgTaskRoutineByName(kTaskName);
    if (ret != 0) {
        SL_LOGE("[%s]MsgTaskRoutineByName Failed !! ret = 0x%x", kTaskName, static_cast<unsigned>(ret));
    }
    return 0;
}

extern "C" void AudSdlocnReset(void)
{
    // Everything the state points to is released before the memset below, which would otherwise
    // erase the pointers and leak what they refer to.
    SdLocnRelease();
    DiagReset();
    ProcReset();
    AudXpuClientRelease(&g_state.xpu);
    std::memset(static_cast<void *>(&g_state), 0, sizeof(g_state));
    // The period is kept and the counters return to zero, so the first dropped frame after a
    // restart is logged again.
    g_initFailLog = {g_initFailLog.period, 0u, 0u, 0u};
    // These three fields don't start at zero, so they have to be set after the memset. Zero could
    // be a real angle, hence -1 for the position.
    g_state.status.lCurrPos = -1;
    g_state.status.curTemperature = 30.0f;
    g_state.status.soundSpeed = 347.0f;
}

extern "C" void AudSdlocnGetStatus(AudSdlocnStatus *out)
{
    if (out != nullptr) {
        *out = g_state.status;
    }
}

extern "C" uint32_t AudSdlocnSpkPosPath(char *out, uint32_t size)
{
    const char *dir = AudmGetCustCfgPath();
    if (out == nullptr || dir == nullptr || dir[0] == '\0') {
        return 1u;
    }
    const size_t len = std::strlen(dir);
    // The empty directory was refused above, so len - 1 is a valid index here. A separator is
    // added just when the directory does not already end in one.
    const char *sep = dir[len - 1u] == '/' ? "" : "/";
    const int n = std::snprintf(out, size, "%s%s%s", dir, sep, AUDSL_SPK_POS_FILE);
    // snprintf returns the length without the terminator, so n equal to size already means a cut
    // path. "/data" gives "/data/AudSpkPos.txt", 19 characters: a size of 20 succeeds and 19
    // returns 1.
    return n > 0 && static_cast<uint32_t>(n) < size ? 0u : 1u;
}
