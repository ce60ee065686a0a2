// The receive-side commands of module "Audio": jitter control, loss test, A/V sync (messages the
// control task forwards to the decoding task), the engine-wide decoder switches and the per-site
// remote network-adaptation flag (written directly, one aligned store each), and the listings of
// the classic and adaptive jitter buffers, the network-adaptation receive state, the RTP receive
// statistics and the codec stream configuration. Site state is read under the decoding task's
// lock. Reply texts keep their spelling.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "../decode/auds_dec_internal.h"
#include "acm_fec.h"
#include "aud_dbg_args.h"
#include "aud_dbg_reply_buf.h"
#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "audm_log.h"
#include "auds_codec_stream.h"
#include "auds_dbg_cmds.h"
#include "auds_dectask.h"
#include "auds_jitterbuffer.h"
#include "jbx_jb_api.h"
#include "jbx_netate.h"

namespace {

using auddec::g_glb;
using auddec::g_sites;
using auddec::Lock;

constexpr int32_t kSites = static_cast<int32_t>(AUD_DEC_SITE_NUM);

bool SiteArg(const char *text, int32_t *site)
{
    return AudDbgIntArg(text, 0, kSites - 1, site) != 0;
}

void Store32(uint32_t *field, uint32_t value)
{
    __atomic_store_n(field, value, __ATOMIC_RELAXED);
}

// A listing of one site: the site and its reply buffer, or null with *rc once the refusal or
// the allocation failure was replied.
AudDbgBuff SiteListing(uint32_t argc, char **argv, void *rc1, void *rc2, int32_t *site, int32_t *rc)
{
    *rc = -1;
    if (argc != 1u || !SiteArg(argv[0], site)) {
        (void)AudDbgInvalid(rc1, rc2);
        return nullptr;
    }
    return AudDbgNewBuffer(AUD_DBG_BUF_LEN, rc1, rc2);
}

// The decoding task's decode stream port of a site, or false when the site has none.
bool DecodePort(uint32_t site, uint32_t *port)
{
    uint32_t channel = 0;
    return AudsGetCodecStreamPortInfo(site, AUDS_CODEC_DIRECT_DEC, port, &channel) != 0u;
}

uint32_t SendToDec(uint32_t msgId, int32_t p1, int32_t p2, uint16_t ext = 0u)
{
    AudSerMsg msg = {};
    msg.udwTaskID = TASKIDX_AUDMCTRL;
    msg.uwMsgID = static_cast<uint16_t>(msgId);
    msg.uwSubMsgID = ext;
    msg.sdwParam1 = p1;
    msg.sdwParam2 = p2;
    return AudsTransferMsg(TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, &msg, 0u);
}

void RunParams(AudStrBuff *b, const JbxRunParams &p)
{
    const JbxRunChannel &c0 = p.astChannel[0];
    const JbxRunChannel &c1 = p.astChannel[1];
    // The buffer keeps per channel its three ring levels, concealment and time-scale counts;
    // figures it does not keep print 0.
    AudStrBuffAppend(b, "usDecOutLen:[%u %u]\r\n", c0.ausLevel[0], c1.ausLevel[0]);
    AudStrBuffAppend(b, "usPlcOutLen:[%u %u]\r\n", c0.ausLevel[1], c1.ausLevel[1]);
    AudStrBuffAppend(b, "usPlayOutLen:[%u %u]\r\n", c0.ausLevel[2], c1.ausLevel[2]);
    AudStrBuffAppend(b, "usInitDepth:[%u]\r\n", p.ulStartupDelay);
    AudStrBuffAppend(b, "usAJBMode:[%u]\r\n", 1u);
    AudStrBuffAppend(b, "ulPlcChnCount[ch0]:[%u]\r\n", c0.ulPlcCount);
    AudStrBuffAppend(b, "ulPlcChnCount[ch1]:[%u]\r\n", c1.ulPlcCount);
    AudStrBuffAppend(b, "ulTsmChnCount[ch0]:[%u]\r\n", c0.ulTsmCount);
    AudStrBuffAppend(b, "ulTsmChnCount[ch1]:[%u]\r\n", c1.ulTsmCount);
    AudStrBuffAppend(b, "TSMDataSample[ch0]:[%u]\r\n", c0.ulTsmSamples);
    AudStrBuffAppend(b, "TSMDataSample[ch1]:[%u]\r\n", c1.ulTsmSamples);
    AudStrBuffAppend(b, "ulJBTotalLostPacketNum:[%u]\r\n", 0u);
    AudStrBuffAppend(b, "lPacketsReceivedNum_sum:[%d]\r\n", 0);
    AudStrBuffAppend(b, "lPacketsLostNum_sum:[%d]\r\n", 0);
    AudStrBuffAppend(b, "lPacketsReceivedNum:[%d]\r\n", 0);
    AudStrBuffAppend(b, "lPacketsLostNum:[%d]\r\n", 0);
    AudStrBuffAppend(b, "lPacketsJBLostNum:[%d]\r\n", 0);
    AudStrBuffAppend(b, "ulDataLenBlocked:[%u]\r\n", 0u);
    AudStrBuffAppend(b, "fAveNetDelay:[%.1f]\r\n", p.dAveNetDelay);
    AudStrBuffAppend(b, "fAveJitter:[%.1f]\r\n", p.dAveJitter);
    AudStrBuffAppend(b, "lEstTotalDelay:[%d]\r\n", p.lEstDelay);
    AudStrBuffAppend(b, "lEstTotalDelayPeriod:[%d]\r\n", p.lNetDelay);
    AudStrBuffAppend(b, "uiCurrentBuffingDelay:[%d]\r\n", p.lCurDelay);
    AudStrBuffAppend(b, "iBlock_flog:[%u]\r\n", p.ulStoreState);
    AudStrBuffAppend(b, "iCurrentJitter:[%d]\r\n", p.lCurJitter);
    AudStrBuffAppend(b, "iNetOutOfOrder:[%u]\r\n", p.ulOutOfOrderNum);
    AudStrBuffAppend(b, "lMaxOutOfOrderInterval:[%u]\r\n", p.ulMaxOutOfOrderJump);
    AudStrBuffAppend(b, "ulOutOfOrderThreshOld:[%d]\r\n", p.lOutOfOrderThreshold);
}

uint32_t Q10(uint32_t v)
{
    return v == 0x7FFFFFFFu ? 0u : v >> 10;
}

}  // namespace

extern "C" {

uint32_t AudsDbgDecFecTable(AudStrBuff *b)
{
    AudStrBuffAppend(b, "DecSite Enable\r\n");
    std::lock_guard<std::recursive_mutex> lock(Lock());
    for (uint32_t s = 0; s < AUD_DEC_SITE_NUM; ++s) {
        const auddec::Site &site = g_sites[s];
        if (site.inUse == 0u || site.fecHandle == nullptr) {
            continue;
        }
        uint32_t enable = 0;
        const uint32_t rc = AcmFec_DecControl(site.fecHandle, 0u, &enable);
        if (rc != 0u) {
            AudStrBuffReset(b);
            AudStrBuffAppend(b, "AcmFec_DecCtrl() failed, ret<%#x>\r\n", rc);
            return rc;
        }
        AudStrBuffAppend(b, "%-7u %-6u\r\n", s, enable);
    }
    return 0u;
}

int32_t AudsDbgSetJittNum(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    int32_t site = 0;
    int32_t num = 0;
    uint32_t port = 0;
    // The decoding task names the channel by its decode stream port, not by the site index.
    if (argc != 2u || !SiteArg(argv[0], &site) || !AudDbgIntArg(argv[1], 0, 85, &num) ||
        !DecodePort(static_cast<uint32_t>(site), &port)) {
        return AudDbgInvalid(rc1, rc2);
    }
    const uint32_t rc = SendToDec(AUD_MSG_JITT_CTRL, static_cast<int32_t>(port), num);
    AudDbgReply(rc1, rc2, rc == 0u ? "Send Jitt Ctrl Msg successfully.\r\n" : "Send Jitt Ctrl Msg failed.\r\n");
    return 0;
}

int32_t AudsDbgSetPLCTest(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    int32_t site = 0;
    uint32_t on = 0;
    int32_t rate = 0;
    if (argc != 3u || !AudDbgIntArg(argv[0], 0, 11, &site) || !AudDbgSwitchArg(argv[1], &on) ||
        !AudDbgIntArg(argv[2], 1, 80, &rate)) {
        return AudDbgInvalid(rc1, rc2);
    }
    const uint32_t rc = SendToDec(AUD_MSG_PLC_TEST, site, static_cast<int32_t>(on), static_cast<uint16_t>(rate));
    AudDbgReply(rc1, rc2, rc == 0u ? "Send Msg successfully.\r\n" : "Send Msg failed.\r\n");
    return 0;
}

int32_t AudsDbgSetAjbEnable(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    uint32_t on = 0;
    if (argc != 1u || !AudDbgSwitchArg(argv[0], &on)) {
        return AudDbgInvalid(rc1, rc2);
    }
    // Read when a site is set up: running sites keep theirs.
    Store32(&g_glb.ajbDefault, on);
    AudDbgReply(rc1, rc2, "Command Suc.\r\n");
    return 0;
}

int32_t AudsDbgSetAVSync(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    static const char kLabel[] = "audio SetAVSync";
    int32_t site = 0;
    if (argc != 2u || !SiteArg(argv[0], &site) || AudioIsIntStr(argv[1]) == 0) {
        AudDbgReply(rc1, rc2, AUD_DBG_INVALID_PARAM);
        AudmLogSshCmd(kLabel, static_cast<int32_t>(argc), argv, -1);
        return -1;
    }
    const int32_t delay = AudioStrToInt(argv[1], 0);
    const uint32_t rc = SendToDec(AUD_MSG_SYNC_VIDEO_DELAY, site, delay);
    AudDbgReply(rc1, rc2, rc == 0u ? "Send Set AV Sync Msg successfully.\r\n" : "Send Set AV Sync Msg failed.\r\n");
    AudmLogSshCmd(kLabel, static_cast<int32_t>(argc), argv, 0);
    return 0;
}

int32_t AudsDbgGetJittInfo(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    if (argc > 1u) {
        return AudDbgInvalid(rc1, rc2);
    }
    AudDbgBuff b = AudDbgNewBuffer(AUD_DBG_BUF_LEN, rc1, rc2);
    if (!b) {
        return -1;
    }
    AudStrBuff *t = b.get();
    if (argc == 0u) {
        AudStrBuffAppend(t, "Site PT  TimeDrop TimeWait bFrtPkt NextPktSeq MaxJitVal JitNum NumInLink DropNum "
                            "EmpNodeNum NetLostNum SucGetNum\r\n");
        std::lock_guard<std::recursive_mutex> lock(Lock());
        for (uint32_t s = 0; s < AUD_DEC_SITE_NUM; ++s) {
            const auddec::Site &site = g_sites[s];
            if (site.inUse == 0u || site.jbHandle == nullptr) {
                continue;
            }
            AudioJitBufStatus st = {};
            const uint32_t rc = AudioJitBufGetStatus(site.jbHandle, &st);
            if (rc != 0u) {
                AudStrBuffAppend(t, "get site [%u] jitStatus failed, ret<%#x>\r\n", s, rc);
                continue;
            }
            AudStrBuffAppend(t, "%-4u %-3u %-8u %-8u %-7u %-10u %-9u %-6u %-9u %-7u %-10u %-10u %-9u\r\n", s,
                             st.udwPayloadType, st.udwAdjustDrops, st.udwAdjustWaits, st.bFirstPacketOut,
                             st.uwNextExpectedSeq, Q10(st.udwJitterMaxQ10), st.udwJitterNum, st.udwCurrDataNumInBuff,
                             st.udwDiscardPackets, st.udwFreeNodeNum, st.udwLostPackets, st.udwOutPackets);
        }
        AudDbgReply(rc1, rc2, AudStrBufStr(t));
        return 0;
    }
    int32_t s = 0;
    if (!SiteArg(argv[0], &s)) {
        return AudDbgInvalid(rc1, rc2);
    }
    AudioJitBufStatus st = {};
    {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        const auddec::Site &site = g_sites[s];
        if (site.inUse == 0u) {
            AudDbgReply(rc1, rc2, "Site Isn't In Use");
            return 0;
        }
        if (site.jbHandle == nullptr) {
            AudDbgReply(rc1, rc2, "jitbufHandle is NULL");
            return 0;
        }
        const uint32_t rc = AudioJitBufGetStatus(site.jbHandle, &st);
        if (rc != 0u) {
            AudStrBuffAppend(t, "AudioJitBufGetStatus() failed, ret<%#x>\r\n", rc);
            AudDbgReply(rc1, rc2, AudStrBufStr(t));
            return 0;
        }
    }
    // The classic buffer keeps no dynamic-jitter timers nor sample counts: those lines print 0.
    const struct {
        const char *label;
        uint32_t value;
    } items[] = {{"SiteIndex:", static_cast<uint32_t>(s)},
                 {"PT Val:", st.udwPayloadType},
                 {"MaxSort:", st.udwMaxCanSortPackets},
                 {"JitNum:", st.udwJitterNum},
                 {"InSortLink:", st.udwCurrDataNumInBuff},
                 {"Enable:", 1u},
                 {"TotalRcv:", st.udwRecvPackets},
                 {"DropPacket:", st.udwDiscardPackets},
                 {"EmptyBuf:", st.udwEmptyReads},
                 {"LostPkt:", st.udwLostPackets},
                 {"SendPkt:", st.udwOutPackets},
                 {"ConFailTime:", st.udwFailTimes},
                 {"SyncCount:", st.bResync},
                 {"AdjDropPkt:", st.udwAdjustDrops},
                 {"AdjWaitPkt:", st.udwAdjustWaits},
                 {"JustJoin:", st.bPrefillPending},
                 {"NeedPkt:", 0u},
                 {"NextPktSeq:", st.uwNextExpectedSeq},
                 {"DynJitTime:", 0u},
                 {"MaxDynJitNum:", 0u},
                 {"CurCntTime:", 0u},
                 {"AdjTime:", static_cast<uint32_t>(st.sdwAdjustCountdown)},
                 {"SampleNumms:", 0u},
                 {"TimeStampDif:", 0u},
                 {"MinJitValue:", Q10(st.udwJitterMinQ10)},
                 {"MaxJitValue:", Q10(st.udwJitterMaxQ10)},
                 {"CurJitValue:", Q10(st.udwJitterQ10)},
                 {"JitBufEnableCnt:", 0u}};
    for (const auto &i : items) {
        AudStrBuffAppend(t, "%-17s%u\r\n", i.label, i.value);
    }
    AudDbgReply(rc1, rc2, AudStrBufStr(t));
    return 0;
}

int32_t AudsDbgSetRtpRcvInfo(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    static const char kLabel[] = "audio SetRtpRcvInfo";
    uint32_t on = 0;
    if (argc != 1u || !AudDbgSwitchArg(argv[0], &on)) {
        AudDbgReply(rc1, rc2, AUD_DBG_INVALID_PARAM);
        AudmLogSshCmd(kLabel, static_cast<int32_t>(argc), argv, -1);
        return -1;
    }
    if (on != 0u) {
        std::unique_ptr<AudDecRtpRcvInfo> zero(new AudDecRtpRcvInfo());
        if (AudDecSetRtpRcvInfo(zero.get(), sizeof(*zero)) != 0u) {
            AudmLogSshCmd(kLabel, static_cast<int32_t>(argc), argv, 1);
            return 1;
        }
    }
    (void)AudDecSetRtpRcvInfoSwitch(on);
    AudDbgReply(rc1, rc2, on != 0u ? "Set Rtp 1\r\n" : "Set Rtp 0\r\n");
    AudmLogSshCmd(kLabel, static_cast<int32_t>(argc), argv, 0);
    return 0;
}

int32_t AudsDbgShowRtpRcvInfo(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    (void)argv;
    if (AudDbgNoArgs(argc, rc1, rc2) != 0) {
        return -1;
    }
    // 48,004 bytes: on the heap, not on the debug thread's stack.
    std::unique_ptr<AudDecRtpRcvInfo> rec(new AudDecRtpRcvInfo());
    if (AudDecCopyRtpRcvInfo(rec.get(), sizeof(*rec)) != 0u) {
        AudDbgReply(rc1, rc2, "GetDecRtpInfo Fail\r\n");
        return 1;
    }
    char text[96];
    for (uint32_t i = 0; i < AUD_DEC_RTP_RCV_NUM; ++i) {
        // The record's arrival sequence, the gap since the arrival before, and the arrival time.
        const uint32_t b = rec->gapUs[i];
        (void)std::snprintf(text, sizeof(text), "[%5d, %5u, %5u, %5u, %u.%u] ", static_cast<int>(i), rec->seq[i], b,
                            b / 1000u, rec->time[i].sec, rec->time[i].usec);
        AudDbgReply(rc1, rc2, text);
        if (i % 10u == 0u) {
            AudDbgReply(rc1, rc2, " \r\n");
        }
    }
    AudDbgReply(rc1, rc2, "");
    return 0;
}

int32_t AudsDbgUseFecOldVersion(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    uint32_t on = 0;
    if (argc != 1u || !AudDbgSwitchArg(argv[0], &on)) {
        return -1;
    }
    AudDecSetFecOldVersion(on);
    AudDbgReply(rc1, rc2, "Command Suc.\r\n");
    return 0;
}

int32_t AudsDbgSetDecNetATEEnable(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    int32_t site = 0;
    uint32_t on = 0;
    if (argc != 2u || !SiteArg(argv[0], &site) || !AudDbgSwitchArg(argv[1], &on)) {
        return AudDbgInvalid(rc1, rc2);
    }
    // Set even on a site not in use.
    Store32(&g_sites[site].netAteEnabled, on);
    AudDbgReply(rc1, rc2, "Set Dec RemoteNetATEEnable Success!\r\n");
    return 0;
}

int32_t AudsDbgGetDecNetATEInfo(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    int32_t s = 0;
    int32_t rc = 0;
    AudDbgBuff b = SiteListing(argc, argv, rc1, rc2, &s, &rc);
    if (!b) {
        return rc;
    }
    AudStrBuff *t = b.get();
    JBX_NETATE_DEC_STATUS st = {};
    int32_t redPt = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        const auddec::Site &site = g_sites[s];
        if (site.inUse == 0u) {
            AudStrBuffAppend(t, "Site [%u] not inUse\n", static_cast<unsigned>(s));
            AudDbgReply(rc1, rc2, AudStrBufStr(t));
            return 0;
        }
        if (__atomic_load_n(&site.netAteEnabled, __ATOMIC_RELAXED) != 1u) {
            AudStrBuffAppend(t, "Netate Is Not Enabled, Site [%u]", static_cast<unsigned>(s));
            AudDbgReply(rc1, rc2, AudStrBufStr(t));
            return 0;
        }
        (void)JBX_NetATE_GetDecStatus(site.netAteHandle, &st);
        (void)JBX_NetATE_GetRedPt(site.netAteHandle, &redPt);
    }
    static_assert(sizeof(JBX_NETATE_DEC_STATUS) == 52 * 4, "52 status words");
    int32_t w[52];
    std::memcpy(w, &st, sizeof(w));
    AudStrBuffAppend(t, "********* NetATE DEC NMI\r\niRecvBW iRecvSeq iRecvTotalNum iRecvLostNum iRecvPT\r\n");
    AudStrBuffAppend(t, "  %-8d %-8d %-13d %-12d %-8d\r\n", w[0], w[1], w[2], w[3], w[4]);
    AudStrBuffAppend(t, "********* NetATE DEC RED\r\niRedPT iRedDepth iRedDelay iTotalRecoveryNum\r\n");
    AudStrBuffAppend(t, "  %-8d %-8d %-13d %-12d\r\n", redPt, w[5], w[6], w[7]);
    AudStrBuffAppend(t, "********* NetATE DEC JB+\r\niJBValidRedNum iJBCurListNum\r\n");
    AudStrBuffAppend(t, "  %-8d %-8d\r\n", w[8], w[9]);
    AudStrBuffAppend(t, "********* NetATE DEC Lost Rate: [%d] iver:[%d]\r\n", w[11], w[10]);
    for (int i = 0; i < 10; ++i) {
        AudStrBuffAppend(t, "Good[%d].cnt:%d Good[%d].Percent:[%d] Bad[%d].cnt:%d Bad[%d].Percent:[%d]\r\n", i,
                         w[32 + 2 * i], i, w[33 + 2 * i], i, w[12 + 2 * i], i, w[13 + 2 * i]);
    }
    AudDbgReply(rc1, rc2, AudStrBufStr(t));
    return 0;
}

int32_t AudsDbgGetAjbRunParams(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    int32_t s = 0;
    if (argc != 1u || !SiteArg(argv[0], &s)) {
        return AudDbgInvalid(rc1, rc2);
    }
    JbxRunParams p = {};
    {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        const auddec::Site &site = g_sites[s];
        if (site.ajbHandle == nullptr) {
            AudDbgReply(rc1, rc2, "JBX AJB Not Used  Site!!");
            return -1;
        }
        if (JBX_JB_GetRunParams(site.ajbHandle, &p) != 0) {
            AudDbgReply(rc1, rc2, "Get Run Params Failed");
            return -1;
        }
    }
    AudDbgBuff b = AudDbgNewBuffer(AUD_DBG_BUF_LEN, rc1, rc2);
    if (!b) {
        return -1;
    }
    RunParams(b.get(), p);
    AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
    return 0;
}

int32_t AudsDbgGetAjbInfo(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    int32_t s = 0;
    int32_t refused = 0;
    AudDbgBuff b = SiteListing(argc, argv, rc1, rc2, &s, &refused);
    if (!b) {
        return refused;
    }
    AudStrBuff *t = b.get();
    std::lock_guard<std::recursive_mutex> lock(Lock());
    const auddec::Site &site = g_sites[s];
    if (site.ajbHandle == nullptr) {
        AudStrBuffAppend(t, "JBX AJB Not Used  Site Index:[%u]", static_cast<unsigned>(s));
        AudDbgReply(rc1, rc2, AudStrBufStr(t));
        return 0;
    }
    JbxStatisticsInfo info = {};
    const int32_t rc = JBX_JB_GetStatisticsInfo(site.ajbHandle, &info);
    if (rc != 0) {
        AudStrBuffAppend(t, "JBX_JB_GetStatisticsInfo Failed, ret:[%d] SiteIndex:[%u]", rc, static_cast<unsigned>(s));
        AudDbgReply(rc1, rc2, AudStrBufStr(t));
        return 0;
    }
    uint32_t freq = 0;
    uint32_t ts = 0;
    uint32_t pkts = 0;
    uint32_t plc = 0;
    (void)JBX_JB_GetFrequency(site.ajbHandle, &freq);
    (void)JBX_JB_GetTimestamp(site.ajbHandle, &ts);
    (void)JBX_JB_GetPktNumInJitter(site.ajbHandle, &pkts);
    (void)JBX_JB_GetPlcType(site.ajbHandle, &plc);
    AudStrBuffAppend(t, "fJBOutLossRate:[%.2f]\r\n", static_cast<double>(info.fOutLossRate));
    AudStrBuffAppend(t, "fTooLateToLossRate:[%.2f]\r\n", static_cast<double>(info.fTooLateRate));
    AudStrBuffAppend(t, "fTotalLossRate:[%.2f]\r\n", static_cast<double>(info.fTotalLossRate));
    AudStrBuffAppend(t, "fBlockRate:[%.2f]\r\n", static_cast<double>(info.fBlockRate));
    AudStrBuffAppend(t, "BadPktCnt:[%u]\r\n", site.counters.concealed);
    AudStrBuffAppend(t, "GoodPktCnt:[%u]\r\n", site.counters.rtpReceived);
    AudStrBuffAppend(t, "frequency:[%u]\r\n", freq);
    AudStrBuffAppend(t, "ts:[%u]\r\n", ts);
    AudStrBuffAppend(t, "lPktNumInJitter:[%u]\r\n", pkts);
    AudStrBuffAppend(t, "enPlc:[%u]\r\n", plc);
    // The decoding task keeps no separate jitter-buffer log flag.
    AudStrBuffAppend(t, "logFlag:[%u]\r\n", 0u);
    JbxRunParams p = {};
    if (JBX_JB_GetRunParams(site.ajbHandle, &p) == 0) {
        RunParams(t, p);
    }
    AudDbgReply(rc1, rc2, AudStrBufStr(t));
    return 0;
}

int32_t AudsDbgSetAJBOutOfOrderThreshold(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    int32_t s = 0;
    int32_t threshold = 0;
    if (argc != 2u || !SiteArg(argv[0], &s) || !AudDbgIntArg(argv[1], 0, 65535, &threshold)) {
        return AudDbgInvalid(rc1, rc2);
    }
    int32_t rc = -1;
    {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        if (g_sites[s].ajbHandle != nullptr) {
            rc = JBX_JB_SetOutOfOrderThreshold(g_sites[s].ajbHandle, threshold);
        }
    }
    char text[128];
    (void)std::snprintf(text, sizeof(text), "JBX_JB_SetOutOfOrderThreshold %s siteindex:[%d] threshold:[%u].\r\n",
                        rc == 0 ? "Success!" : "Failed!", s, static_cast<unsigned>(threshold));
    AudDbgReply(rc1, rc2, text);
    return 0;
}

int32_t AudsDbgGetCodecStreamInOutCfg(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    (void)argv;
    AudDbgReply(rc1, rc2, "Enter GetCodecStreamInOutCfg\r\n");
    if (argc != 0u) {
        return -1;
    }
    std::unique_ptr<char[]> text(new char[2u * AUD_DBG_BUF_LEN]());
    const uint32_t n = AudsPrintCodecStreamInOutCfg(text.get(), 2u * AUD_DBG_BUF_LEN);
    if (n > 0u) {
        AudDbgReply(rc1, rc2, text.get());
    }
    return 0;
}

}  // extern "C"
