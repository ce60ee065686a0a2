// The microphone-array debug module's reports: acknowledge control, debug counters, sync
// buffers, the command logs of both directions (the engine's and the input abstraction's),
// the microphone status text, the LED record, the control-stream save switch and the raw slot
// capture. The link's records are copied before they are printed. Counters a report names that
// this engine's link does not keep print as 0.
#include <cstring>
#include <vector>

#include "acm_buffer.h"
#include "aud_clock.h"
#include "aud_dbg.h"
#include "aud_dbg_args.h"
#include "aud_dbg_reply_buf.h"
#include "audm_log.h"
#include "audm_mic.h"
#include "auds_mic.h"
#include "vyra_audio_common.h"
#include "vyra_audio_hal_abi.h"

namespace {

constexpr uint32_t kBufLen = 6144u;
constexpr uint32_t kBigBufLen = 12288u;
constexpr uint32_t kLogBufLen = 49152u;
constexpr uint32_t kWords = AUD_MIC_CMD_LEN / 4u;
constexpr uint32_t kHalOk = AUD_MIC_HAL_OK;
constexpr uint32_t kHalMicStatus = 26u;
constexpr uint32_t kHalApiCmdSum = 27u;
constexpr uint32_t kHalApiCmdLog = 28u;
constexpr uint32_t kCtrlStrmPauseMs = 200u;
constexpr uint32_t kRcvSelectPauseMs = 20u;
constexpr uint32_t kRcvSlotsPauseMs = 50u;
constexpr uint32_t kRcvAllPauseMs = 80u;
constexpr uint32_t kIntSlots = AUD_MIC_CAP_INT_SLOTS;
constexpr uint32_t kIntSlotWords = AUD_MIC_CAP_SAMPLES;

const char *DirName(uint32_t dir) { return dir == 0u ? "Snd" : "Rcv"; }

AudDbgBuff Buff(void *rc1, void *rc2, uint32_t len)
{
    AudDbgBuff b(AudStrBuffCreate(len));
    if (!b) {
        AudDbgReply(rc1, rc2, AUD_DBG_MALLOC_FAILED);
    }
    return b;
}

// The text filled the buffer to its end: it was cut.
bool Cut(const AudStrBuff *b, uint32_t len, const char *handler)
{
    if (AudStrBufLen(b) + 1u < len) {
        return false;
    }
    AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]the report does not fit its buffer", handler);
    return true;
}

// Sends the buffer as one reply unless it was cut: 0 or -1.
int32_t SendAll(AudStrBuff *b, uint32_t len, const char *handler, void *rc1, void *rc2)
{
    if (Cut(b, len, handler)) {
        return -1;
    }
    AudDbgReply(rc1, rc2, AudStrBufStr(b));
    return 0;
}

bool MicArg(uint32_t argc, char **argv, uint32_t *mic)
{
    int32_t v = 0;
    if (argc != 1u || argv == nullptr || AudDbgIntArg(argv[0], 0, 2, &v) == 0) {
        return false;
    }
    *mic = static_cast<uint32_t>(v);
    return true;
}

bool DirCountArgs(uint32_t argc, char **argv, int32_t high, uint32_t *dir, uint32_t *count)
{
    int32_t d = 0, c = 0;
    if (argc != 2u || argv == nullptr || AudDbgIntArg(argv[0], 0, 1, &d) == 0 || AudDbgIntArg(argv[1], 0, high, &c) == 0) {
        return false;
    }
    *dir = static_cast<uint32_t>(d);
    *count = static_cast<uint32_t>(c);
    return true;
}

void Line(AudStrBuff *b, const char *name, uint32_t v) { AudStrBuffAppend(b, "%-30s: %u\r\n", name, v); }

void Words(AudStrBuff *b, const uint32_t *w, uint32_t n, bool breakEvery8)
{
    for (uint32_t i = 0; i < n; ++i) {
        AudStrBuffAppend(b, breakEvery8 ? "0x%08x" : "0x%08x ", w[i]);
        if (breakEvery8) {
            AudStrBuffAppend(b, i % 8u == 7u ? "  \r\n" : " ");
        }
    }
}

}  // namespace

extern "C" {

int32_t AudMicDbgGetAckCtrl(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    uint32_t mic = 0u;
    if (!MicArg(argc, argv, &mic)) {
        return AudDbgInvalid(rc1, rc2);
    }
    AudMicCtrlInfo c = {};
    if (AudMicCopyAckCtrlInfo(mic, &c, sizeof(c)) != 0) {
        return -1;
    }
    AudDbgBuff b = Buff(rc1, rc2, kBufLen);
    if (!b) {
        return -1;
    }
    AudStrBuff *t = b.get();
    AudStrBuffAppend(t, "mic array [%d] :  \r\n", static_cast<int>(mic));
    AudStrBuffAppend(t, "----------ACK base info--------\r\n");
    Line(t, "bEnableAckCheck", c.waiting);
    AudStrBuffAppend(t, "------------Rcv-sync info----------\r\n");
    Line(t, "ulRcvCmdSyncFrameCnt", c.goodFrames);
    Line(t, "bRcvCmdNeedSync", c.rcvSynced != 0u ? 0u : 1u);
    Line(t, "bFirstRcvCmdSyncOk", c.rcvSynced);
    Line(t, "g_upNeedSyncFrame", AudMicGetUpNeedSyncFrame());
    AudStrBuffAppend(t, "----------Send-sync info--------\r\n");
    Line(t, "ulSendCmdSyncRcvAckFrameCnt", c.sendAcks);
    Line(t, "bSendCmdNeedSync", c.sendSynced != 0u ? 0u : 1u);
    Line(t, "bFirstSendCmdSyncOk", c.sendSynced);
    Line(t, "g_downNeedSyncFrame", AudMicGetDownNeedSyncFrame());
    AudStrBuffAppend(t, "------------other ctrl info--------\r\n");
    Line(t, "bInitedMicKeyRcved", c.keyInit);
    Line(t, "bNeedSendCmdAgain", 0u);
    Line(t, "ulSendCmdAgainCnt", 0u);
    AudStrBuffAppend(t, "------------ACK debug info---------\r\n");
    Line(t, "ulCurTimeout", c.waitCount);
    Line(t, "ulNotRcvAckTimes", 0u);
    AudStrBuffAppend(t, "-----------KeyCtrlStatus----------\r\n");
    Line(t, "g_bMAKeyCtrlStatus", AudMicGetKeyCtrlStatus());
    AudStrBuffAppend(t, "-----------common info----------\r\n");
    Line(t, "g_bAudMicEquiptestSwitch", AudMicGetEquipTestSwitch());
    Line(t, "g_enAudMicStatus", AudMicGetStatus());
    Line(t, "ulNotSyncOkCnt", c.notSynced);
    AudStrBuffAppend(t, "mic array ctrl mode: %u\r\n", AudGetMicArrayCtrlMode());
    if (SendAll(t, kBufLen, "AudMicDbgGetAckCtrl", rc1, rc2) != 0) {
        return -1;
    }
    // The link keeps no copy of the latest transmit command: its words print as 0.
    AudStrBuffReset(t);
    const uint32_t latest[kWords] = {};
    AudStrBuffAppend(t, "latest processing trs cmd :  \r\n");
    Words(t, latest, kWords, false);
    return SendAll(t, kBufLen, "AudMicDbgGetAckCtrl", rc1, rc2);
}

int32_t AudMicDbgGetDbgInfo(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    uint32_t mic = 0u;
    if (!MicArg(argc, argv, &mic)) {
        return AudDbgInvalid(rc1, rc2);
    }
    AudMicRcvStat s = {};
    if (AudMicCopyDebugInfo(mic, &s, sizeof(s)) != 0) {
        return -1;
    }
    AudDbgBuff b = Buff(rc1, rc2, kBigBufLen);
    if (!b) {
        return -1;
    }
    struct Counter {
        const char *name;
        uint32_t value;
    };
    const Counter counters[] = {
        {"ulGetFromEQueFailed", 0u}, {"ulGetFromEQueOk", s.gets}, {"ulPostMCmd2FQueFailed", s.postFails},
        {"ulPostMCmd2FQueOk", s.posts}, {"ulPostSCmd2FQueFailed", 0u}, {"ulPostSCmd2FQueOk", 0u},
        {"ulGetFQueStatusFailed", 0u}, {"ulGetFQueStatusOk", 0u}, {"ulGetFromFQueFailed", 0u},
        {"ulGetFromFQueOk", 0u}, {"ulPackChnnlCmdFailed", 0u}, {"ulPackChnnlCmdOk", 0u},
        {"ulParseInvalidAckHeader", s.headerErrors}, {"ulParseAckHeaderSuccess", s.frames},
        {"ulParseInvalidAckXor", s.xorErrors}, {"ulParseAckTimeout", 0u}, {"ulGetAckTimeoutFailed", 0u},
        {"ulParseAckInvalidCmd", 0u}, {"ulParseAckOk", 0u}, {"ulMscAllocFailed", 0u}, {"ulMscSendFailed", 0u},
        {"ulRouteAckFailed", 0u}, {"ulRouteAckOk", 0u}, {"ulAckCallbackFailed", 0u}, {"ulAckCallbackOk", 0u},
        {"ulRefreshStatusFailed", 0u}, {"ulRefreshStatusOk", 0u}, {"ulSemPFailed", 0u}, {"ulSemVFailed", 0u},
        {"ulRcvBufFull", s.overflows}, {"ulRcvBufGetWrAddrFailed", 0u}, {"ulRcvBufWriteFailed", 0u},
        {"ulRcvBufReadFailed", 0u}, {"ulRcvBufSearchHeader", 0u}, {"ulRcvBufTrySyncOk", 0u},
        {"ulRcvBufTrySyncFailed", 0u}, {"ulRcvBufDataNotEnoughTimes", 0u}, {"ulRcvSearchAckOk", 0u},
        {"ulRcvSearchAckFailed", 0u}, {"ulGetKeyStatusFailed", 0u}, {"ulInitKeyStatusFailed", 0u},
        {"ulPhyLinkTimes", 0u}, {"ulPhyUnlinkTimes", 0u}, {"ulSendCmdSyncPost2QOk", 0u},
        {"ulSendCmdSyncPost2QFailed", 0u}, {"ulLinkOk", 0u}};
    static_assert(sizeof(counters) / sizeof(counters[0]) == 46u, "the 46 debug counters");
    AudStrBuffAppend(b.get(), "mic array [%d] :  \r\n", static_cast<int>(mic));
    AudStrBuffAppend(b.get(), "----------debug info--------\r\n");
    for (const Counter &c : counters) {
        Line(b.get(), c.name, c.value);
    }
    return SendAll(b.get(), kBigBufLen, "AudMicDbgFillDbgInfo", rc1, rc2);
}

int32_t AudDbgGetSyncCmdBufInfo(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    uint32_t mic = 0u;
    if (!MicArg(argc, argv, &mic)) {
        return AudDbgInvalid(rc1, rc2);
    }
    AcmBuf buf = {};
    if (AudMicCopySyncCmdBufInfo(mic, &buf, sizeof(buf)) != 0) {
        return -1;
    }
    AudDbgBuff b = Buff(rc1, rc2, kBufLen);
    if (!b) {
        return -1;
    }
    AudStrBuffAppend(b.get(), "micRcvSyncCmdBuffer[%u]: \r\n", mic);
    AudStrBuffAppend(b.get(), "ulBufLen: %u\r\n enType: %u\r\n ulCheckCode: %u\r\n ulHeadIndex: %u\r\n ulTailIndex: %u\r\n",
                     buf.dstSize, buf.enType, buf.checkCode, buf.headIndex, buf.tailIndex);
    return SendAll(b.get(), kBufLen, "AudDbgGetSyncCmdBufInfo", rc1, rc2);
}

int32_t AudMicDbgGetChnnlCmdLog(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    uint32_t dir = 0u, index = 0u;
    if (!DirCountArgs(argc, argv, static_cast<int32_t>(AUD_MIC_LOG_ENTRIES) - 1, &dir, &index)) {
        return AudDbgInvalid(rc1, rc2);
    }
    std::vector<uint8_t> log(AUD_MIC_CHN_LOG_LEN);
    if (AudMicCopyChnnlCmdLog(dir, log.data(), static_cast<uint32_t>(log.size())) != 0) {
        return -1;
    }
    AudDbgBuff b = Buff(rc1, rc2, kBufLen);
    if (!b) {
        return -1;
    }
    uint32_t w[kWords];
    std::memcpy(w, log.data() + static_cast<size_t>(index) * AUD_MIC_CMD_LEN, sizeof(w));
    AudStrBuffAppend(b.get(), "dir:   %s  index:  %d \r\n", DirName(dir), static_cast<int>(index));
    Words(b.get(), w, kWords, false);
    return SendAll(b.get(), kBufLen, "AudMicDbgGetChnnlCmdLog", rc1, rc2);
}

int32_t AudMicDbgGetMicStatus(uint32_t argc, char **, void *rc1, void *rc2)
{
    if (AudDbgNoArgs(argc, rc1, rc2) != 0) {
        return -1;
    }
    if (AudMicHasAiCmd() == 0u) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Check pointer Failed ! %s is NULL ~!", "AudMicDbgGetMicStatus",
                 "AIAdaptCMDControl");
        return -1;
    }
    std::vector<char> text(kBigBufLen, '\0');
    AudioMicReportCmd cmd = {};
    cmd.text = text.data();
    cmd.size = kBigBufLen;
    if (AudMicCallAiCmd(kHalMicStatus, &cmd) != kHalOk) {
        return -1;
    }
    text[kBigBufLen - 1u] = '\0';
    AudDbgReply(rc1, rc2, text.data());
    return 0;
}

int32_t AudMicDbgGetApiCmdLog(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    uint32_t dir = 0u, count = 0u;
    if (!DirCountArgs(argc, argv, static_cast<int32_t>(AUDIO_MIC_API_CMD_LOG_NUM) - 1, &dir, &count)) {
        return AudDbgInvalid(rc1, rc2);
    }
    if (AudMicHasAiCmd() == 0u) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Check pointer Failed ! %s is NULL ~!", "AudMicDbgGetApiCmdLog",
                 "AIAdaptCMDControl");
        return 1;
    }
    AudioMicApiCmdSumCmd sum = {};
    if (AudMicCallAiCmd(kHalApiCmdSum, &sum) != kHalOk || sum.sums == nullptr) {
        return -1;
    }
    const uint32_t have = sum.sums[dir] < AUDIO_MIC_API_CMD_LOG_NUM ? sum.sums[dir] : AUDIO_MIC_API_CMD_LOG_NUM;
    count = count < have ? count : have;
    AudioMicApiCmdLogCmd log = {};
    log.direction = dir;
    if (AudMicCallAiCmd(kHalApiCmdLog, &log) != kHalOk || log.log == nullptr) {
        return -1;
    }
    AudDbgBuff b = Buff(rc1, rc2, kLogBufLen);
    if (!b) {
        return -1;
    }
    AudStrBuffAppend(b.get(), "dir:   %s \r\n", DirName(dir));
    AudStrBuffAppend(b.get(), "Index MicId CmdId CmdType\r\n");
    for (uint32_t i = 0; i < count; ++i) {
        const AudioMicApiCmd &e = log.log[i];
        AudStrBuffAppend(b.get(), "%-5u %-5u %-5u %-7u\r\n", i, e.enMicId, e.enCmdId, e.enCmdType);
    }
    return SendAll(b.get(), kLogBufLen, "AudMicDbgGetApiCmdLog", rc1, rc2);
}

int32_t AudMicDbgGetTrsCmdLog(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    uint32_t dir = 0u, count = 0u;
    if (!DirCountArgs(argc, argv, static_cast<int32_t>(AUD_MIC_LOG_ENTRIES) - 1, &dir, &count)) {
        return AudDbgInvalid(rc1, rc2);
    }
    const uint32_t have = AudMicGetTrsCmdLogPos(dir);
    count = count < have ? count : have;
    AudDbgBuff b = Buff(rc1, rc2, kLogBufLen);
    if (!b) {
        return -1;
    }
    AudStrBuffAppend(b.get(), "dir:   %s \r\n", DirName(dir));
    AudStrBuffAppend(b.get(), "Index MicId CmdId CmdType DataLen Data\r\n");
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t raw[AUD_MIC_CMD_LEN];
        if (AudMicCopyTrsCmdLogEntry(dir, i, raw, sizeof(raw)) != 0) {
            continue;
        }
        AudioMicCmdBuf e;
        static_assert(sizeof(e) == AUD_MIC_CMD_LEN, "a log entry is one command buffer");
        std::memcpy(&e, raw, sizeof(e));
        AudStrBuffAppend(b.get(), "%-5d %-5u %-5u %-7u %-7u ", static_cast<int>(i), e.cmd.enMicId, e.cmd.enCmdId,
                         e.cmd.enCmdType, e.dataLen);
        if (e.cmd.enCmdId == 3u) {
            uint16_t v = 0u;
            std::memcpy(&v, e.data, sizeof(v));
            AudStrBuffAppend(b.get(), "%u", static_cast<unsigned>(v));
        }
        AudStrBuffAppend(b.get(), "     \r\n");
    }
    return SendAll(b.get(), kLogBufLen, "AudMicDbgFillTrsCmdLog", rc1, rc2);
}

int32_t AudMicDbgSetCtrlStrm(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    if (argc != 0u) {
        const int32_t on = argv != nullptr ? AudDbgOnOff(argv[0]) : -1;
        int32_t mic = 0;
        const bool ok = (on == 1 && argc == 2u && AudDbgIntArg(argv[1], 0, 2, &mic) != 0) || (on == 0 && argc <= 2u);
        if (!ok) {
            AudDbgReply(rc1, rc2, AUD_DBG_INVALID_PARAM);
            AudmLogSshCmd("audmic SetCtrlStrm", static_cast<int32_t>(argc), argv, -1);
            return -1;
        }
        const uint32_t current = AudMicGetSaveCtrlStrmMidId();
        AudMicSetSaveCtrlStrm(current, 0u);
        if (on == 1) {
            // The receive path stops appending before the save area starts again.
            AudClockSleepMs(kCtrlStrmPauseMs);
            AudMicResetCtrlStrm();
            AudClockSleepMs(kCtrlStrmPauseMs);
            AudMicSetSaveCtrlStrm(static_cast<uint32_t>(mic), 1u);
        }
        AudmLogSshCmd("audmic SetCtrlStrm", static_cast<int32_t>(argc), argv, 0);
    }
    AudDbgBuff b = Buff(rc1, rc2, kBufLen);
    if (!b) {
        return -1;
    }
    AudStrBuffAppend(b.get(), "g_bAudMicSaveCtrlStrm:        %u \r\ng_lAudMicSaveCtrlStrmMidId:   %d \r\n",
                     AudMicGetSaveCtrlStrmSwitch(), static_cast<int>(AudMicGetSaveCtrlStrmMidId()));
    return SendAll(b.get(), kBufLen, "AudMicDbgSetCtrlStrm", rc1, rc2);
}

int32_t AudMicDbgShowRcv(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    int32_t byteSlot = 0, intSlot = 0;
    if (argc != 0u && (argc != 2u || argv == nullptr || AudDbgIntArg(argv[0], 0, 31, &byteSlot) == 0 ||
                       AudDbgIntArg(argv[1], 0, 7, &intSlot) == 0)) {
        AudDbgReply(rc1, rc2, "slotBytes:0~31, slotInt:0~7\r\n");
        return -1;
    }
    // The selection goes with the request (the flag is raised after it); the receive path takes
    // the next block while the command waits.
    AudClockSleepMs(kRcvSelectPauseMs);
    AudMicRequestRcvCapture(static_cast<uint32_t>(byteSlot), static_cast<uint32_t>(intSlot));
    AudClockSleepMs(argc != 0u ? kRcvSlotsPauseMs : kRcvAllPauseMs);
    std::vector<AudMicRcvRecord> rec(1);
    if (AudMicCopyRcvInfo(reinterpret_cast<uint8_t *>(rec.data()), sizeof(AudMicRcvRecord)) != 0) {
        return -1;
    }
    const AudMicRcvRecord &r = rec[0];
    AudDbgBuff b = Buff(rc1, rc2, kBufLen);
    if (!b) {
        return -1;
    }
    if (argc == 0u) {
        for (uint32_t s = 0; s < kIntSlots; ++s) {
            AudStrBuffReset(b.get());
            AudStrBuffAppend(b.get(), "Show: intSlot[%u]   \r\n", s);
            Words(b.get(), r.intData[s], kIntSlotWords, true);
            AudStrBuffAppend(b.get(), " \r\n ");
            if (SendAll(b.get(), kBufLen, "AudMicDbgFillRcvData1", rc1, rc2) != 0) {
                return -1;
            }
        }
        return 0;
    }
    const uint32_t is = r.intSlot < kIntSlots ? r.intSlot : 0u;
    AudStrBuffAppend(b.get(), "Show: btSlot[%u] \r\n", r.byteSlot);
    Words(b.get(), r.byteData, kWords, true);
    AudStrBuffAppend(b.get(), "Show: intSlot[%u]   \r\n", r.intSlot);
    Words(b.get(), r.intData[is], kIntSlotWords, true);
    return SendAll(b.get(), kBufLen, "AudMicDbgFillRcvData2", rc1, rc2);
}

int32_t AudMicDbgGetMicLedRec(uint32_t argc, char **, void *rc1, void *rc2)
{
    if (AudDbgNoArgs(argc, rc1, rc2) != 0) {
        return -1;
    }
    uint32_t sent = 0u, failed = 0u;
    AudMicGetLedRec(&sent, &failed);
    AudDbgBuff b = Buff(rc1, rc2, kBigBufLen);
    if (!b) {
        return -1;
    }
    AudStrBuff *t = b.get();
    for (const char *name : {"ulRcvLink", "ulRcvUnlink", "ulRcvKeyOn", "ulRcvKeyOff", "ulVerifyLinkSetLed",
                             "ulVerifyKeySetLed"}) {
        Line(t, name, 0u);
    }
    Line(t, "ulAudSetLedOk", sent);
    Line(t, "ulAudSetLedFailed", failed);
    for (const char *name : {"ulLinkSetLedOK", "ulLinkSetLedFailed", "ulKeySetLedOK", "ulKeySetLedFailed",
                             "ulRcvErrACkData"}) {
        Line(t, name, 0u);
    }
    AudStrBuffAppend(t, "------------for test ------------\r\n");
    for (const char *name : {"ulRcvLocalMuteOk", "ulSendMaKey2MasterOk", "ulSendMaKey2MasterFailed"}) {
        Line(t, name, 0u);
    }
    return SendAll(t, kBigBufLen, "AudMicDbgGetMicLedRec", rc1, rc2);
}

}  // extern "C"
