// A send channel's loss-driven FEC control over any run of the messages VSPC takes for it, each
// through VSPC's own dispatcher: the far end's loss reports (0x6017), the one-second tick
// (0x6022), a new bit rate (0x6006), the high-protection mode (0x6019) and the quiet time before
// FEC closes (0x601a), with the bits VSPS counts into the redundancy cycle between them and the
// clock moved on. The first byte picks the channel's FEC capability (TND, STND, Reed-Solomon,
// SEC6), its protocol, stream type, STG mark, profile and flow control; the second its bit rate,
// frame rate and slice limit. Then records of 6 bytes {kind, a (2 bytes, little-endian), b, time
// step (2 bytes, little-endian, in 4 ms)}. The real encoder of the capability is made by the first
// report and deleted at the end. The messages the control sends on (to main control and the codec)
// find no task here and their copies go back at once; a message buffer kept shows as a leak in
// the replay.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "jbxv_secctrl_dec.h"
#include "jbxv_secctrl_enc.h"
#include "jbxv_stmproc_internal.h"
#include "stmproc_records.h"
#include "vyra_video_buffer.h"
#include "vyra_video_stmproc.h"

namespace {

constexpr uint32_t kIdx = 11u;
constexpr uint32_t kEncNo = 9u;
constexpr size_t kRecord = 6u;
constexpr uint32_t kMaxRecords = 64u;
const uint32_t kCaps[4] = {1u, 2u, 3u, 5u};
const uint32_t kProtos[4] = {STMPROC_PROTO_H264, STMPROC_PROTO_H263, STMPROC_PROTO_H265, STMPROC_PROTO_H264};
const uint32_t kBitRates[8] = {64000u, 384000u, 768000u, 1000000u, 2000000u, 4000000u, 8000000u, 20000000u};
const uint32_t kFrameRates[8] = {1u, 5u, 15u, 25u, 30u, 50u, 60u, 0u};
const uint32_t kSlices[4] = {1200u, 800u, 1400u, 300u};

uint32_t g_now = 1000000u;
uint32_t Clock()
{
    return g_now;
}

StmProcSendChn *g_chn = nullptr;
StmProcSendChn *g_initial = nullptr;

void Deal(uint16_t id, uint16_t sub, const void *param, uint32_t length, uint32_t claimed)
{
    JbxvStmProcMsg msg{};
    msg.ulSenderPid = TASKIDX_VCTL;
    msg.ulReceiverPid = TASKIDX_VSPC;
    msg.usMsgID = id;
    msg.usSubMsgID = sub;
    if (param != nullptr) {
        void *buf = JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, length, __func__, __LINE__);
        if (buf == nullptr) {
            return;
        }
        std::memcpy(buf, param, length);
        msg.ulParam1 = reinterpret_cast<uintptr_t>(buf);
        msg.ulParam2 = claimed;
        msg.udwBufID = JBXV_BUFFER_QMSG;
        msg.MsgType = 1u;
    }
    JBXVStmProcCtrlMsgDeal(&msg);
}

void SetUpChannel(uint8_t sel, uint8_t rates)
{
    std::memcpy(g_chn, g_initial, sizeof *g_chn);
    StmProcSendChn &c = *g_chn;
    StmProcEncConfig &cfg = c.stEncConfig;
    c.stChnPublic.udwChnID = kIdx;
    c.stChnPublic.udwChnCdcNo = kEncNo;
    c.stChnPublic.udwChnIsActive = 1u;
    cfg.udwEncNo = kEncNo;
    cfg.udwSecCap = kCaps[sel & 3u];
    cfg.udwEncProto = kProtos[(sel >> 2) & 3u];
    cfg.udwStmType = (sel & 0x10u) != 0u ? 2u : 0u;
    cfg.bIsSTG = (sel >> 5) & 1u;
    cfg.stEncCap.udwH264EncProfile = (sel & 0x40u) != 0u ? 66u : 100u;
    cfg.FlowCtrlMode = (sel >> 7) & 1u;
    const uint32_t br = kBitRates[rates & 7u];
    const uint32_t fr = kFrameRates[(rates >> 3) & 7u];
    cfg.udwEncBitRate = br;
    cfg.EncOrigBitRate = br;
    cfg.udwMaxBitRate = br;
    cfg.udwMinBitRate = br;
    cfg.udwEncFrmRate = fr;
    cfg.udwMaxSliceSize = kSlices[rates >> 6];
    cfg.udwSecEnable = 1u;
    c.EncRealFrmRate = fr;
    c.EncFrmRateInit = fr;
    c.EncRealBitRate = br;
    c.EncReportBitrate = br;
    c.EncRealMaxSliceSize = cfg.udwMaxSliceSize;
}

void DeleteEncoder()
{
    StmProcSendChn &c = *g_chn;
    if (c.stEncConfig.udwSecCap == 5u) {
        (void)JBXVStmSecDeleteSec6Enc(&c);
    } else {
        (void)JBXVStmSecDeleteEnc(&c);
    }
    // Whatever capability the channel ended with, no encoder of either kind stays.
    (void)JBXVStmSecDeleteEnc(&c);
    (void)JBXVStmSecDeleteSec6Enc(&c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = [] {
        JbxvStmProcInitChnTables();
        (void)JBXVStmProcAdaptSmCreate(&g_stVidSecSem, 0, 1u);
        (void)JBXVStmProcAdaptSmCreate(&g_stVidSec6DecSem, 0, 1u);
        (void)JBXVStmProcAdaptSmCreate(&g_stmProcEncStmSem, 0, 1u);
        (void)JBXVStmProcAdaptSmCreate(&g_stmProcStmSem, 0, 1u);
        JbxvStmProcSetFecCtrlFns(JbxvStmSecCtrlFns());
        JbxvStmProcSeamSetClock(Clock);
        g_chn = JBXVStmProcGetOneSendChnMgntByIdx(kIdx);
        if (g_chn == nullptr) {
            std::abort();
        }
        g_initial = new StmProcSendChn;
        std::memcpy(g_initial, g_chn, sizeof *g_chn);
        return true;
    }();
    (void)once;
    if (size < 2u) {
        return 0;
    }
    // The settings a run may change start as the service starts them.
    JbxvStmProcResetEncSettings();
    uint32_t *dbg = JBXV_GetDbgFlage();
    dbg[JBXV_STMPROC_SEC_DBG_HIGH_LOST_RATE] = 0u;
    dbg[JBXV_STMPROC_SEC_DBG_OPEN_HP_MODE] = 0u;
    dbg[JBXV_STMPROC_SEC_DBG_SWITCH] = 1u;
    Deal(0x601au, 60u, nullptr, 0u, 0u);
    SetUpChannel(data[0], data[1]);
    size_t at = 2u;
    for (uint32_t n = 0; n < kMaxRecords && at + kRecord <= size; ++n, at += kRecord) {
        const uint8_t kind = data[at];
        const uint32_t a = static_cast<uint32_t>(data[at + 1u]) | static_cast<uint32_t>(data[at + 2u]) << 8;
        const uint8_t b = data[at + 3u];
        g_now += 4u * (static_cast<uint32_t>(data[at + 4u]) | static_cast<uint32_t>(data[at + 5u]) << 8);
        StmProcEncParam p{};
        // Bit 7 of b names another encoder, which has no channel.
        p.udwEncNo = (b & 0x80u) != 0u ? kEncNo + 1u : kEncNo;
        // Bit 6 of b claims a shorter record than the handler needs.
        const uint32_t claimed = (b & 0x40u) != 0u ? static_cast<uint32_t>(sizeof p) - 4u : sizeof p;
        switch (kind % 6u) {
        case 0u:
            p.udwLostRate = a;
            p.constLostNum = b & 0x3Fu;
            Deal(0x6017u, 0u, &p, sizeof p, claimed);
            break;
        case 1u:
            Deal(0x6022u, 0u, nullptr, 0u, 0u);
            break;
        case 2u:
            // VSPS's count of the bits sent through FEC since the last cycle.
            __atomic_add_fetch(&g_chn->SecCtrlEncMng.CycleHisBuff, static_cast<int32_t>(a * 64u), __ATOMIC_RELAXED);
            g_chn->EncTotleSize += a * 8u;
            break;
        case 3u:
            p.udwBitRate = a * 1000u + b;
            Deal(0x6006u, 0u, &p, sizeof p, claimed);
            break;
        case 4u:
            Deal(0x6019u, static_cast<uint16_t>(b & 3u), nullptr, 0u, 0u);
            break;
        default:
            Deal(0x601au, static_cast<uint16_t>(b), nullptr, 0u, 0u);
            break;
        }
    }
    DeleteEncoder();
    std::memcpy(g_chn, g_initial, sizeof *g_chn);
    return 0;
}
