// The send-side commands of module "Audio": encoder site sequence, time stamp and send masks (the
// encoder's own debug setters, which hand the change to the encoding task), hold, FEC and DTMF
// of a site (messages the control task forwards to the mixing task; a site is named by its
// encode stream port), the engine-wide encoder settings, the network-adaptation send state and
// the local codec loop of the engine manager. Data messages carry their block at the start of a
// zero-filled 128-byte area. Reply texts keep their spelling.
#include <cstdio>
#include <cstring>
#include <memory>

#include "acm_fec.h"
#include "aud_dbg_args.h"
#include "aud_dbg_reply_buf.h"
#include "aud_msg_ids.h"
#include "auds_dbg_cells.h"
#include "aud_engine_msg.h"
#include "audm_log.h"
#include "audm_loop.h"
#include "auds_codec_stream.h"
#include "auds_dbg_cmds.h"
#include "auds_dbg_dec_site.h"
#include "auds_enctask.h"
#include "jbx_netate.h"

namespace {

constexpr uint32_t kLongBuf = 102400u;

bool SiteArg(const char *text, int32_t *site)
{
    return AudDbgIntArg(text, 0, static_cast<int32_t>(AUD_ENC_SITE_NUM) - 1, site) != 0;
}

bool IntText(const char *text, int32_t *v)
{
    if (text == nullptr || AudioIsIntStr(text) == 0) {
        return false;
    }
    *v = AudioStrToInt(text, 0);
    return true;
}

// The mixing task's encode stream port of a site, or false when the site has none.
bool EncodePort(uint32_t site, uint32_t *port)
{
    uint32_t channel = 0;
    return AudsGetCodecStreamPortInfo(site, AUDS_CODEC_DIRECT_ENC, port, &channel) != 0u;
}

const char *MakeModeName(uint32_t m)
{
    static const char *const kNames[] = {"FEC_MAKE_MODE_100", "FEC_MAKE_MODE_66", "FEC_MAKE_MODE_50",
                                         "FEC_MAKE_MODE_33", "FEC_MAKE_MODE_BUTT"};
    return kNames[m < 4u ? m : 4u];
}

uint32_t RateIndex(uint32_t code)
{
    return code < 7u ? code : 6u;
}


void SiteReport(uint32_t site, const AudEncSiteInfo &s, void *rc1, void *rc2, AudStrBuff *b)
{
    AudsDbgCells c(b);
    uint32_t port = 0;
    (void)EncodePort(site, &port);
    c.U("InUse", s.InUse);
    c.U("| SiteIndex", site);
    c.Hex("| CodecPort", port);
    c.Text("EncProtocol", AudsDbgProtocolName(s.EncProtocol));
    c.Text("| EncSampleRate", AudsDbgSampleRateName(RateIndex(s.EncSampleRate)));
    c.U("| EncRate[kbps]", s.EncRate);
    c.Text("EncChnNum", AudsDbgChannelName(s.EncChnNum));
    c.U("| EncErrChnNumCnt", s.EncErrChnNumCnt);
    c.U("| MaxTick", 0u);
    c.U("MinTick", 0u);
    c.U("| NeedMix", s.NeedMix);
    c.U("| HoldEnc", s.HoldEnc);
    c.U("HoldTims[*20ms]", s.HoldTims);
    c.U("| inLoop", s.inLoop);
    c.U("| loopDstChannel", s.loopDstChannel);
    c.U("getDtmfCodeCnt", s.getDtmfCodeCnt);
    c.U("| InConfCnt[*20ms]", s.InConfCnt);
    // The three level histories share one read and one write count.
    for (int r = 0; r < 3; ++r) {
        AudStrBuffAppend(b, "\r\nVol[%d%-15s:", r, "]");
        for (uint32_t i = s.levelReadCnt; i != s.levelWriteCnt && i - s.levelReadCnt < AUD_ENC_LEVEL_ENTRIES; ++i) {
            AudStrBuffAppend(b, "%x", s.levelHistory[r][i % AUD_ENC_LEVEL_ENTRIES]);
        }
    }
    AudStrBuffAppend(b, "\n%-20s:[%u, %u, %u]\r\n", "VOL[L C R]", static_cast<unsigned>(s.levelMax[0] & 0xFFFFu),
                     static_cast<unsigned>(s.levelMax[1]), static_cast<unsigned>(s.levelMax[2]));
    c.Send(rc1, rc2);

    c.U("SpkMute", s.SpkMute);
    c.U("| PTVal", s.PTVal);
    c.U("| bUseFecEnc", s.bUseFecEnc);
    c.U("bEnableFec", s.bEnableFec);
    c.U("| FecPTVal", s.FecPTVal);
    c.U("| FecVer", s.FecVer);
    c.U("RtpSeq", s.RtpSeq);
    c.U("| EncStatus", s.EncStatus);
    c.U("| NeedSend2833Pkt", s.NeedSend2833Pkt);
    c.U("SendFrameLen", s.SendFrameLen);
    c.F("| SendTimeLen", s.SendTimeLen);
    c.U("| TimeStampOffset", s.TimeStampOffset);
    c.U("TimeStamp", s.TimeStamp);
    c.U("| SndRtpSucTimes", s.SndRtpSucTimes);
    c.U("| SndRtpFailTimes", s.SndRtpFailTimes);
    c.U("SndFecSucTimes", s.SndFecSucTimes);
    c.U("| SndFecFailTimes", s.SndFecFailTimes);
    c.U("| snd2833RtpSucTimes", s.snd2833RtpSucTimes);
    c.U("snd2833RtpFailTimes", s.snd2833RtpFailTimes);
    c.U("| ulDropPktNum", s.ulDropPktNum);
    c.U("| WritePos", s.WritePos);
    c.U("InDataBufFull", s.InDataBufFull);
    c.U("| bRTPEncrypt", s.bRTPEncrypt);
    c.U("| ulTimeStampExt", s.ulTimeStampExt);
    c.U("uwRtpSeqExt", s.uwRtpSeqExt);
    c.I("| lVolAvg", s.lVolAvg);
    if (s.FecEncHandle != nullptr) {
        // The FEC encoder's mode as the site keeps it (the encoder itself is the mixing task's).
        c.U("| FEC CBB bEnableFec", s.bEnableFec);
        c.Text("FEC CBB enMakeMode", MakeModeName(s.FecMakeMode));
    }
    c.Send(rc1, rc2);

    const uint32_t fec3 = s.FecVer >= 3u ? 1u : 0u;
    c.Raw("\n\n**** NetATE Enc Info start ****\r\n");
    c.U("NetATEEnable", s.NetATEEnable);
    c.U("| AutoEnable", 0u);
    c.U("| FEC3.0Enable", fec3);
    c.U("RedPT", s.RedPT);
    c.U("| REDDepth", 0u);
    c.U("| volumeEnable", s.volumeEnable);
    c.U("volumeGainLevel", s.volumeGainLevel);
    c.F("| volumeGainDB", s.volumeGainDB);
    c.I("| volumeGainValue", s.volumeGainValue);
    c.U("sendDataMask", s.sendDataMask);
    c.U("| sendVolMask", s.sendVolMask);
    c.U("| lTimestampFlag", s.lTimestampFlag);
    c.U("RecvRtcpCnt", s.RecvRtcpCnt);
    c.U("| ParseErrRtcpCnt", s.ParseErrRtcpCnt);
    c.U("| RcvDelayPackAPPCnt", s.RcvDelayPackAPPCnt);
    c.U("RecvDelayBitrateCnt", s.RecvDelayBitrateCnt);
    c.U("| doaEnable", s.doaEnable);
    c.U("| sdlocnAngle", 0u);
    c.U("headType", s.headType);
    if (fec3 != 0u) {
        c.Raw("\n\n**** NetATE Enc FEC3 start ****\r\n");
        c.U("fec3TotalSendSucNum", s.fec3TotalSendSucNum);
        c.U("| fec3TotalSendFailNum", s.fec3TotalSendFailNum);
    }
    c.Send(rc1, rc2);
}

// The 88-byte dial block of MSG_AUTH_DTMF_NO.
struct DtmfBlock {
    uint32_t port;
    uint32_t site;
    uint32_t digits;
    uint32_t payloadType;
    uint32_t type;
    char num[68];
};
static_assert(sizeof(DtmfBlock) == 88, "dial block");
static_assert(offsetof(DtmfBlock, num) == 20, "digits behind the five words");

struct FecCtrlBlock {
    uint32_t site;
    uint32_t cmd;
    uint32_t enable;
    uint32_t redundancy;
};
static_assert(sizeof(FecCtrlBlock) == 16, "FEC control block");

struct LossBlock {
    uint32_t site;
    float loss;
    uint32_t zero[3];
};
static_assert(sizeof(LossBlock) == 20, "remote loss block");

static_assert(sizeof(AudmAudioLoop) == 16, "loop block");

}  // namespace

extern "C" {

int32_t AudsDbgGetEncSite(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    if (argc >= 2u) {
        AudDbgReply(rc1, rc2, AUD_DBG_INVALID_PARAM);
        return 0;
    }
    int32_t site = -1;
    if (argc == 1u && !SiteArg(argv[0], &site)) {
        return AudDbgInvalid(rc1, rc2);
    }
    AudDbgBuff b = AudDbgNewBuffer(argc == 0u ? kLongBuf : AUD_DBG_BUF_LEN, rc1, rc2);
    if (!b) {
        return -1;
    }
    if (argc == 0u) {
        AudStrBuffAppend(b.get(), "Site bIsUse Protocol FecVer EncRate SampleRate ChnNum MaxTick MinTick VolGainLevel "
                                  "SendVolDb\r\n");
        for (uint32_t s = 0; s < AUD_ENC_SITE_NUM; ++s) {
            const AudEncSiteInfo &e = *AudEncGetSiteInfo(s);
            const uint32_t newest = e.levelHistory[0][(e.levelWriteCnt + AUD_ENC_LEVEL_ENTRIES - 1u) %
                                                      AUD_ENC_LEVEL_ENTRIES];
            AudStrBuffAppend(b.get(), "%-4u %-6u %-8u %-6u %-7u %-10u %-6u %-10u %-5u %-4d %-8.2f %u\r\n", s, e.InUse,
                             e.EncProtocol, e.FecVer, e.EncRate, e.EncSampleRate, e.EncChnNum, 0u, 0u,
                             static_cast<int>(e.volumeGainLevel), static_cast<double>(e.volumeGainDB), newest);
        }
        AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
    } else {
        const AudEncSiteInfo &e = *AudEncGetSiteInfo(static_cast<uint32_t>(site));
        if (e.InUse == 0u) {
            AudDbgReply(rc1, rc2, "Enc Site Isn't In Use!!!!");
        } else {
            SiteReport(static_cast<uint32_t>(site), e, rc1, rc2, b.get());
        }
    }
    if (site >= 1) {
        std::unique_ptr<char[]> net(new char[AUD_DBG_BUF_LEN]());
        if (AudEncPrintSiteNetInfo(static_cast<uint32_t>(site), net.get(), AUD_DBG_BUF_LEN) > 0 && net[0] != '\0') {
            AudDbgReply(rc1, rc2, net.get());
        }
    }
    return 0;
}

int32_t AudsDbgSetEncSeq(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    int32_t site = 0;
    int32_t seq = 0;
    if (argc != 2u || !SiteArg(argv[0], &site) || !AudDbgIntArg(argv[1], 0, 65535, &seq)) {
        return AudDbgInvalid(rc1, rc2);
    }
    (void)AudEncDbgSetSeq(static_cast<uint32_t>(site), static_cast<uint32_t>(seq));
    char text[64];
    (void)std::snprintf(text, sizeof(text), "Succeed To Set Enc Seq <%u>.\r\n", static_cast<unsigned>(seq & 0xFFFF));
    AudDbgReply(rc1, rc2, text);
    return 0;
}

int32_t AudsDbgSetEncTS(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    int32_t site = 0;
    if (argc != 2u || !SiteArg(argv[0], &site)) {
        return AudDbgInvalid(rc1, rc2);
    }
    (void)AudEncDbgSetTSOffset(static_cast<uint32_t>(site), static_cast<uint32_t>(AudioStrToInt(argv[1], 0)));
    AudDbgReply(rc1, rc2, "Set Enc TimeStampOffset successful!");
    return 0;
}

int32_t AudsDbgHoldEnc(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    int32_t site = 0;
    int32_t hold = 0;
    if (argc != 2u || !SiteArg(argv[0], &site) || !AudDbgIntArg(argv[1], 0, 1, &hold)) {
        return AudDbgInvalid(rc1, rc2);
    }
    const uint32_t rc = AudDbgSendMsg(TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, AUD_MSG_ENC_HOLD, site, hold);
    AudDbgReply(rc1, rc2, rc == 0u ? "Send Enc Hold Msg successfully.\r\n" : "Send Enc Hold Msg failed.\r\n");
    return 0;
}

int32_t AudsDbgSwitchFec(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    int32_t site = 0;
    int32_t type = 0;
    uint32_t port = 0;
    // The mixing task names the site by its encode stream port.
    if (argc != 2u || !SiteArg(argv[0], &site) || !AudDbgIntArg(argv[1], 0, 2, &type) ||
        !EncodePort(static_cast<uint32_t>(site), &port)) {
        return AudDbgInvalid(rc1, rc2);
    }
    if (AudDbgSendMsg(TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, AUD_MSG_FEC_SWITCH, static_cast<int32_t>(port), type) != 0u) {
        AudDbgReply(rc1, rc2, "Send FEC Switch Msg failed.\r\n");
        return -1;
    }
    AudDbgReply(rc1, rc2, "Succeed Send FEC Switch Msg.\r\n");
    return 0;
}

int32_t AudsDbgGetFecStatus(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    int32_t which = 0;
    if (argc != 1u || !IntText(argv[0], &which)) {
        return -1;
    }
    if (which != 0 && which != 1) {
        AudDbgReply(rc1, rc2, "Wrong Comand.\r\n");
        return -1;
    }
    AudDbgBuff b = AudDbgNewBuffer(AUD_DBG_BUF_LEN, rc1, rc2);
    if (!b) {
        return -1;
    }
    if (which == 0) {
        AudStrBuffAppend(b.get(), "EncSite Enable Redundancy\r\n");
        for (uint32_t s = 0; s < AUD_ENC_SITE_NUM; ++s) {
            const AudEncSiteInfo &e = *AudEncGetSiteInfo(s);
            if (e.InUse == 0u || e.FecEncHandle == nullptr) {
                continue;
            }
            AcmFecEncMode mode = {};
            const uint32_t rc = AcmFec_EncControl(e.FecEncHandle, 0u, &mode);
            if (rc != 0u) {
                AudStrBuffReset(b.get());
                AudStrBuffAppend(b.get(), "AcmFec_EncCtrl() failed, ret<%#x>\r\n", rc);
                AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
                return -1;
            }
            AudStrBuffAppend(b.get(), "%-7u %-6u %-10u\r\n", s, mode.modeWord, mode.makeMode);
        }
    } else if (AudsDbgDecFecTable(b.get()) != 0u) {
        AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
        return -1;
    }
    AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
    return 0;
}

int32_t AudsDbgCtrlFec(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    int32_t site = 0;
    uint32_t type = 0;
    uint32_t enable = 0;
    int32_t red = 0;
    if (argc != 4u || !SiteArg(argv[0], &site) || !AudDbgSwitchArg(argv[1], &type) ||
        !AudDbgSwitchArg(argv[2], &enable) || !AudDbgIntArg(argv[3], 0, 3, &red)) {
        return AudDbgInvalid(rc1, rc2);
    }
    FecCtrlBlock blk = {static_cast<uint32_t>(site), 1u, enable, type == 0u ? static_cast<uint32_t>(red) : 0u};
    const uint32_t rc = AudDbgSendDataBlock(
        TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, type == 0u ? AUD_MSG_FEC_ENC_CTRL : AUD_MSG_FEC_DEC_CTRL, &blk, sizeof(blk));
    if (type == 0u) {
        AudDbgReply(rc1, rc2, rc == 0u ? "Send FEC CTRL Msg successfully.\r\n" : "Send FEC CTRL Msg failed.\r\n");
    } else {
        AudDbgReply(rc1, rc2, rc == 0u ? "Send FEC CTRL Msg successfully!.\r\n" : "Send FEC CTRL Msg failed!.\r\n");
    }
    return 0;
}

int32_t AudsDbgSetFec(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    int32_t site = 0;
    int32_t loss = 0;
    if (argc != 2u || !SiteArg(argv[0], &site) || !AudDbgIntArg(argv[1], 0, 100, &loss)) {
        return AudDbgInvalid(rc1, rc2);
    }
    LossBlock blk = {static_cast<uint32_t>(site), static_cast<float>(loss), {0u, 0u, 0u}};
    const uint32_t rc =
        AudDbgSendDataBlock(TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, AUD_MSG_REMOTE_PKT_LOSS, &blk, sizeof(blk));
    AudDbgReply(rc1, rc2, rc == 0u ? "Send SET FEC Msg successfully.\r\n" : "Send SET FEC Msg failed.\r\n");
    return 0;
}

int32_t AudsDbgSetEncSendMask(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    static const char kLabel[] = "audio SetEncSendMask";
    int32_t type = 0;
    int32_t site = 0;
    int32_t mask = 0;
    if (argc != 3u || !AudDbgIntArg(argv[0], 0, 1, &type) || !SiteArg(argv[1], &site) ||
        !AudDbgIntArg(argv[2], 0, 255, &mask)) {
        AudDbgReply(rc1, rc2, AUD_DBG_INVALID_PARAM);
        AudmLogSshCmd(kLabel, static_cast<int32_t>(argc), argv, -1);
        return -1;
    }
    (void)AudEncSetSendMask(static_cast<uint32_t>(site), static_cast<uint32_t>(type), static_cast<uint32_t>(mask));
    char text[96];
    (void)std::snprintf(text, sizeof(text), "Set Enc send mask Success! index:[%d] type[%d] mask[%u]\r\n", type, site,
                        static_cast<unsigned>(mask));
    AudDbgReply(rc1, rc2, text);
    AudmLogSshCmd(kLabel, static_cast<int32_t>(argc), argv, 0);
    return 0;
}

int32_t AudsDbgSetEncNetATEEnable(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    int32_t site = 0;
    uint32_t on = 0;
    if (argc != 2u || !SiteArg(argv[0], &site) || !AudDbgSwitchArg(argv[1], &on)) {
        return AudDbgInvalid(rc1, rc2);
    }
    AudEncSetNetATEEnable(on);
    char text[96];
    (void)std::snprintf(text, sizeof(text), "Set Enc RemoteNetATEEnable Success! g_bEncNetateEnable:[%u]\r\n", on);
    AudDbgReply(rc1, rc2, text);
    return 0;
}

int32_t AudsDbgSetNetATELogOn(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    uint32_t on = 0;
    if (argc != 1u) {
        AudDbgReply(rc1, rc2, "Comand Param Nums Invalid.\r\n");
        return -1;
    }
    if (!AudDbgSwitchArg(argv[0], &on)) {
        AudDbgReply(rc1, rc2, "Comand Param value Invalid.\r\n");
        return -1;
    }
    (void)JBX_NetATE_SetLogLevel(on != 0u ? 2 : 0);
    char text[64];
    (void)std::snprintf(text, sizeof(text), "Send SET NetATE LogOn[%d] Msg successfully.\r\n", static_cast<int>(on));
    AudDbgReply(rc1, rc2, text);
    return 0;
}

int32_t AudsDbgSetNetateDelay(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    int32_t site = 0;
    int32_t delay = 0;
    if (argc != 2u || !SiteArg(argv[0], &site) || !IntText(argv[1], &delay)) {
        return AudDbgInvalid(rc1, rc2);
    }
    const AudEncSiteInfo &e = *AudEncGetSiteInfo(static_cast<uint32_t>(site));
    char text[96];
    if (e.InUse == 0u) {
        (void)std::snprintf(text, sizeof(text), "Site [%u] not inUse", static_cast<unsigned>(site));
        AudDbgReply(rc1, rc2, text);
        return -1;
    }
    if (delay != 0 && e.NetATEHandle != nullptr) {
        (void)JBX_NetATE_SetTotalDelay(e.NetATEHandle, delay);
    }
    (void)std::snprintf(text, sizeof(text), "AudDbgSetNetateDelay site:[%u] delay:[%u] OK!", static_cast<unsigned>(site),
                        static_cast<unsigned>(delay));
    AudDbgReply(rc1, rc2, text);
    return 0;
}

int32_t AudsDbgGetEncNetATEInfo(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    int32_t site = 0;
    if (argc != 1u || !SiteArg(argv[0], &site)) {
        return AudDbgInvalid(rc1, rc2);
    }
    const AudEncSiteInfo &e = *AudEncGetSiteInfo(static_cast<uint32_t>(site));
    AudDbgBuff b = AudDbgNewBuffer(AUD_DBG_BUF_LEN, rc1, rc2);
    if (!b) {
        return -1;
    }
    AudStrBuff *t = b.get();
    if (e.InUse == 0u) {
        AudStrBuffAppend(t, "Site [%u] not inUse", static_cast<unsigned>(site));
    } else if (e.NetATEEnable != 1u) {
        AudStrBuffAppend(t, "EncNetate is Not Enabled, Site [%u]", static_cast<unsigned>(site));
    } else {
        JBX_NETATE_ENC_STATUS st = {};
        int32_t redPt = 0;
        (void)JBX_NetATE_GetEncStatus(e.NetATEHandle, &st);
        (void)JBX_NetATE_GetRedPt(e.NetATEHandle, &redPt);
        AudStrBuffAppend(t, "iver:[%d]\r\niSendBW:[%d]\r\niSendSeq:[%d]\r\niSendTotalNum:[%d]\r\n", st.iver,
                         st.iSendBW, st.iSendSeq, st.iSendTotalNum);
        AudStrBuffAppend(t, "iRedDepth:[%d]\r\niRedDelay:[%d]\r\niRecvRtcpCnt:[%d]\r\niErrRtcpCnt:[%d]\r\n", st.iRedDepth,
                         st.iRedDelay, st.iRecvRtcpCnt, st.iErrRtcpCnt);
        AudStrBuffAppend(t, "packAppDelayCnt:[%u]\r\nbitrateDelayCnt:[%u]\r\n", e.RcvDelayPackAPPCnt,
                         e.RecvDelayBitrateCnt);
        AudStrBuffAppend(t, "iLostRate:[%d]\r\niDelay:[%d]\r\nenEncRate:[%uk]\r\nRtpInPt:[%d]\r\nNetATERedPt:[%d]\r\n",
                         st.iLostRate, st.iDelay, e.EncRate, st.RtpInPt, redPt);
    }
    AudDbgReply(rc1, rc2, AudStrBufStr(t));
    return 0;
}

int32_t AudsDbgSendDtmf(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    int32_t site = 0;
    int32_t type = 0;
    int32_t pt = 0;
    uint32_t port = 0;
    if (argc != 4u || !SiteArg(argv[0], &site) || argv[1] == nullptr || std::strlen(argv[1]) > 64u ||
        !AudDbgIntArg(argv[2], 0, 1, &type) || !AudDbgIntArg(argv[3], 0, 127, &pt) ||
        !EncodePort(static_cast<uint32_t>(site), &port)) {
        return AudDbgInvalid(rc1, rc2);
    }
    DtmfBlock blk = {};
    // The mixing task maps the block's encode stream port to its site.
    blk.port = port;
    blk.site = static_cast<uint32_t>(site);
    blk.digits = static_cast<uint32_t>(std::strlen(argv[1]));
    blk.payloadType = static_cast<uint32_t>(pt);
    blk.type = static_cast<uint32_t>(type);
    std::memcpy(blk.num, argv[1], blk.digits);
    const uint32_t rc = AudDbgSendDataBlock(TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, AUD_MSG_AUTH_DTMF_NO, &blk, sizeof(blk));
    AudDbgReply(rc1, rc2, rc == 0u ? "Send DTMF number successfully.\r\n" : "Send DTMF number failed.\r\n");
    return 0;
}

int32_t AudsDbgSetG7221CCodeMode(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    uint32_t mode = 0;
    if (argc != 1u || !AudDbgSwitchArg(argv[0], &mode)) {
        return AudDbgInvalid(rc1, rc2);
    }
    AudEncSetG7221cCodeMode(mode);
    AudDbgReply(rc1, rc2, mode == 0u ? "G7221C_INVERTED_SEQ!!!" : "G7221C_POSITIVE_SEQ!!!");
    return 0;
}

int32_t AudsDbgSetOpusParam(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    int32_t maxIn = 0;
    int32_t minIn = 0;
    if (argc != 2u || !IntText(argv[0], &maxIn) || !IntText(argv[1], &minIn)) {
        AudDbgReply(rc1, rc2, "AudDbgSetOpusParam Failed!!\r\n");
        return 1;
    }
    uint32_t maxBr = static_cast<uint32_t>(maxIn);
    uint32_t minBr = static_cast<uint32_t>(minIn);
    if (minBr <= 7000u) {
        minBr = 7000u;
    }
    if (maxBr <= minBr) {
        maxBr = minBr;
    }
    AudEncSetOpusMaxBitrate(maxBr);
    AudEncSetOpusMinBitrate(minBr);
    char text[96];
    (void)std::snprintf(text, sizeof(text), "AudDbgSetOpusParam: maxBitrate[%u] minBitrate[%u] SUCCESS!!\r\n", maxBr,
                        minBr);
    AudDbgReply(rc1, rc2, text);
    return 0;
}

int32_t AudsDbgSetLocalLoopOpusBitRate(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    static const char kLabel[] = "audio SetLocalLoopOpusBitRate";
    int32_t rate = 0;
    if (argc != 1u || !AudDbgIntArg(argv[0], 1, 128, &rate)) {
        AudDbgReply(rc1, rc2, AUD_DBG_INVALID_PARAM);
        AudmLogSshCmd(kLabel, static_cast<int32_t>(argc), argv, -1);
        return -1;
    }
    if (AudDbgSendMsg(TASKIDX_AUDMCTRL, TASKIDX_AUDMCTRL, AUD_MSG_LOOP_OPUS_RATE, rate, 0) != 0u) {
        AudmLogSshCmd(kLabel, static_cast<int32_t>(argc), argv, -1);
        return -1;
    }
    AudDbgReply(rc1, rc2, "set opus bitrate success\r\n");
    AudDbgReply(rc1, rc2, "");
    AudmLogSshCmd(kLabel, static_cast<int32_t>(argc), argv, 0);
    return 0;
}

int32_t AudsDbgStartLocalLoop(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    static const char kLabel[] = "audio StartLocalLoop";
    uint32_t on = 0;
    int32_t protocol = 0;
    int32_t channels = 0;
    if (argc != 3u || !AudDbgSwitchArg(argv[0], &on) || !AudDbgIntArg(argv[1], 0, 17, &protocol) ||
        !AudDbgIntArg(argv[2], 1, 3, &channels)) {
        AudDbgReply(rc1, rc2, AUD_DBG_INVALID_PARAM);
        AudmLogSshCmd(kLabel, static_cast<int32_t>(argc), argv, -1);
        return -1;
    }
    const AudmAudioLoop loop = {0u, on != 0u ? AUDM_LOOP_LOCAL_CODEC : AUDM_LOOP_NONE, static_cast<uint32_t>(protocol),
                                static_cast<uint32_t>(channels)};
    // The loop record goes with its exact length and no extension.
    AudSerMsg msg = {};
    msg.udwTaskID = TASKIDX_AUDMCTRL;
    msg.uwMsgID = static_cast<uint16_t>(AUD_MSG_SET_AUDIO_LOOP);
    msg.sdwParam1 = reinterpret_cast<intptr_t>(&loop);
    msg.sdwParam2 = static_cast<int32_t>(sizeof(loop));
    if (AudsTransferMsg(TASKIDX_AUDMCTRL, TASKIDX_AUDMCTRL, &msg, 1u) != 0u) {
        AudDbgReply(rc1, rc2, "stop local loop fail\r\n");
        AudDbgReply(rc1, rc2, "");
        AudmLogSshCmd(kLabel, static_cast<int32_t>(argc), argv, -1);
        return -1;
    }
    AudDbgReply(rc1, rc2, "set loop success\r\n");
    AudDbgReply(rc1, rc2, "");
    AudmLogSshCmd(kLabel, static_cast<int32_t>(argc), argv, 0);
    return 0;
}

}  // extern "C"
