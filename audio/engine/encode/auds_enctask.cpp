// The encoder sites and their control: the site table, add and delete with roll-back, the control
// message table the automixer task dispatches, the FEC decision driven by the far end's loss
// reports, the bandwidth report and the NetATE set-up of a site.
#include "aud_msg_ids.h"
#include "auds_enctask.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <mutex>

#include "acm_encoder.h"
#include "acm_fec.h"
#include "aud_ser_comm.h"
#include "acm_resample.h"
#include "aud_engine_msg.h"
#include "audio_swh.h"
#include "audm_codec_blocks.h"
#include "audm_log.h"
#include "auds_codec_stream.h"
#include "auds_ctrltask.h"
#include "auds_dtmf.h"
#include "auds_queue.h"
#include "enc_wire.h"
#include "auds_enctask_internal.h"
#include "vyra_audio_common.h"
#include "aud_clock.h"

namespace encsite {

constexpr uint32_t kNoSite = 0xFFFFFFFFu;
// These codes travel in EncSampleRate and in the resampler calls; RateHz turns one into Hz.
// CreateDtmf tests for code 0 directly, so the 8 kHz code has to stay 0.
constexpr uint32_t kRate8k = 0u;  // sample-rate codes
constexpr uint32_t kRate48k = 5u;


// One record per encoder site, indexed by site number. InUse decides whether a record counts.
// InUse and headType are also read from other tasks, so they are written and read with atomic
// operations, while the handles and codec settings belong to the automixer task.
AudEncSiteInfo g_sites[AUD_ENC_SITE_NUM];

// Module settings (the debug command set writes them from its own task).
std::atomic<uint32_t> g_netAteEnable{1u};
// The value 2 means that each site takes the mode from its own add message; any other value
// overrides the message for sites added from then on.
std::atomic<uint32_t> g_g7221cMode{2u};
std::atomic<uint32_t> g_opusMaxBps{120000u};
std::atomic<uint32_t> g_opusMinBps{7000u};
uint32_t g_rateMode = 5u, g_frameMode = 0u, g_frameSamples = 384u;
// One time for all sites. SetFec uses it to log the interval between loss reports, while its
// decision rests on counts of reports and not on this time.
uint64_t g_lastLossReportMs = 0u;

// While these are null, Alloc and Free fall back to AudsMemMalloc and AudsMemFree.
std::atomic<AudEncMallocFunc> g_malloc{nullptr};
std::atomic<AudEncFreeFunc> g_free{nullptr};

void *Alloc(size_t size, const char *file, uint32_t line)
{
    // The hook is loaded once into a local, so the null test and the call use the same pointer
    // even if AudEncSetMemFunc runs in between.
    AudEncMallocFunc m = g_malloc.load();
    if (m != nullptr) {
        return m(static_cast<uint32_t>(size), file, line);
    }
    return AudsMemMalloc(static_cast<uint32_t>(size), file, line);
}
void Free(void *block, const char *file, uint32_t line)
{
    // Null is accepted and ignored before a hook is chosen, so NetAteUnInit can pass NetATEMem
    // without a test of its own.
    if (block == nullptr) {
        return;
    }
    AudEncFreeFunc f = g_free.load();
    if (f != nullptr) {
        f(block, file, line);
        return;
    }
    AudsMemFree(block, file, line);
}
// The FEC library's hooks carry no file and line, so these two adapters supply their own position
// to the allocator.
void *FecAlloc(uint32_t size) { return Alloc(size, __FILE__, __LINE__); }
void FecFree(void *block) { Free(block, __FILE__, __LINE__); }

void GlueLog(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Log hook for the codec, resampler and FEC libraries. The text is formatted here first, and
// vsnprintf cuts whatever exceeds the buffer. It is then passed on as a "%s" argument, so a
// percent sign in the finished text is not read as a format again.
void GlueLog(const char *format, ...)
{
    char buf[AUDM_LOG_BUF_LEN];
    va_list args;
    va_start(args, format);
    (void)vsnprintf(buf, sizeof(buf), format, args);
    va_end(args);
    AUDM_LOGI("%s", buf);
}

using encwire::RateHz;

// Returns the record only for an index in range whose site is in use, otherwise null with a log
// line. The range test must come first because the second test indexes the array; func is the
// caller's name for the log.
AudEncSiteInfo *SiteOf(uint32_t site, const char *func)
{
    if (site >= AUD_ENC_SITE_NUM) {
        AUDM_LOGE("[%s]Invalid SiteIndex[%u]", func, site);
        return nullptr;
    }
    if (g_sites[site].InUse == 0u) {
        AUDM_LOGE("[%s]Site is Unuse, SiteIndex[%u]", func, site);
        return nullptr;
    }
    return &g_sites[site];
}

// A codec port of the encode direction to its site in use, or null (both failures logged).
AudEncSiteInfo *SiteOfPort(uint32_t port, const char *func)
{
    const int32_t c = AudsGetCodecStreamChannel(port, AUDS_CODEC_DIRECT_ENC);
    // The negative case is tested before the cast, so a failed lookup is caught as such and a
    // channel beyond the site table is refused before it is used as an index.
    if (c < 0 || static_cast<uint32_t>(c) >= AUD_ENC_SITE_NUM) {
        AUDM_LOGE("[%s] for port[0x%x]->encodeChannel[0x%x] failed, invalid portId", func, port,
                  static_cast<uint32_t>(c));
        return nullptr;
    }
    if (g_sites[c].InUse == 0u) {
        AUDM_LOGE("[%s]encodeChannel[%d] is unuse", func, static_cast<int>(c));
        return nullptr;
    }
    return &g_sites[c];
}

// Empties a record without releasing anything it points to, so handles have to be freed
// beforehand. The index is not checked here. The three memset calls cover the bytes before InUse,
// between InUse and headType, and behind headType, which is why the assertion fixes the order of
// the two fields.
void ZeroSite(uint32_t site)
{
    // Other tasks read the head type and the in-use flag at any time: each is cleared by a store
    // of its own, the rest of the record around them.
    static_assert(offsetof(AudEncSiteInfo, InUse) < offsetof(AudEncSiteInfo, headType), "record order");
    __atomic_store_n(&g_sites[site].InUse, 0u, __ATOMIC_RELEASE);
    auto *rec = reinterpret_cast<unsigned char *>(&g_sites[site]);
    const size_t use = offsetof(AudEncSiteInfo, InUse);
    const size_t afterUse = use + sizeof(g_sites[site].InUse);
    const size_t at = offsetof(AudEncSiteInfo, headType);
    const size_t after = at + sizeof(g_sites[site].headType);
    memset(rec, 0, use);
    memset(rec + afterUse, 0, at - afterUse);
    memset(rec + after, 0, sizeof(AudEncSiteInfo) - after);
    __atomic_store_n(&g_sites[site].headType, 0u, __ATOMIC_RELAXED);
    // Zero is not the resting value of the gain, so it is put back after the wipe.
    g_sites[site].inputGain = 8192;
    g_sites[site].channelMute = 0u;
}

// ---- Frame length and timestamp step ---------------------------------------------------------

uint32_t CalcSendFrameLen(const AudEncSiteInfo &s)
{
    const uint32_t rate = RateHz(s.EncSampleRate);
    switch (s.EncProtocol) {
    case kG711u: case kG711a: case kG722_48: case kG722_56: case kG722_64: case kG728: case kG729a:
    case kG7221c: case kG7221b24: case kG7221b32: case kG719: case kOpus:
        // Frame length in samples for 20 ms at the encoder's rate: 8000 Hz gives 160, 16000 Hz
        // gives 320 and 48000 Hz gives 960.
        return rate * 20u / 1000u;
    case kAacLd:
        // AAC-LD frames have a fixed number of samples whatever the rate, so their duration
        // changes with the rate; window type 1 selects the 480-sample frame.
        return s.AACLDWinType == 1u ? 480u : 512u;
    case kQvaLd:
        // A known protocol with length 0: no error is logged, and the timestamp step and
        // SendTimeLen derived from it become 0 as well.
        return 0u;
    case kPcm:
        // PCM is sent in 10 ms frames, so 48000 Hz gives 480 samples, half of what the 20 ms
        // codecs use.
        return rate * 10u / 1000u;
    default:
        AUDM_LOGE("Unknow, Get Send Frame Len Failed! EncProtocol[0x%x]", s.EncProtocol);
        return 0u;
    }
}

uint32_t CalcTimeStampOffset(const AudEncSiteInfo &s)
{
    const uint32_t rate = RateHz(s.EncSampleRate);
    switch (s.EncProtocol) {
    case kG711u: case kG711a: case kG722_48: case kG722_56: case kG722_64: case kG728: case kG729a:
        // These step by 160 whatever the sample rate. G.722 is the case to remember: it samples at
        // 16 kHz, yet its RTP clock runs at 8 kHz, so a 20 ms frame of 320 samples advances the
        // timestamp by only 160.
        return 160u;
    case kG7221c: case kG7221b24: case kG7221b32:
        return rate / 1000u * 20u;
    case kG719:
        return 960u;
    case kOpus:
        // The standard RTP clock of Opus is 48 kHz at every coding rate. With the flag set a 20 ms
        // packet steps by 960; with it clear the step follows the encoder's rate, for example 320
        // at 16 kHz.
        return (s.lTimestampFlag != 0u ? 48000u : rate) / 1000u * 20u;
    case kAacLd:
        // A packet carries several AAC-LD subframes, so two subframes of 480 samples step by 960.
        // SendFrameLen must already be set when this is called.
        return s.AACLDSubFrameNum * s.SendFrameLen;
    case kQvaLd: case kPcm:
        return s.SendFrameLen;
    default:
        AUDM_LOGE("Unknow Protocol, Get Time Stamp Offset Failed! EncProtocol[0x%x]", s.EncProtocol);
        return 0u;
    }
}

void SetSendTimeLen(AudEncSiteInfo &s)
{
    const uint32_t perMs = RateHz(s.EncSampleRate) / 1000u;
    // Duration of one frame in milliseconds, kept as a float because AAC-LD does not divide
    // evenly: 512 samples at 48 per millisecond give about 10.67. A rate below 1000 Hz would make
    // the divisor 0, so the result is then set to 0.
    s.SendTimeLen = perMs != 0u ? static_cast<float>(s.SendFrameLen) / static_cast<float>(perMs) : 0.0f;
}

// ---- NetATE ----------------------------------------------------------------------------------

uint32_t NetAteTime() { return static_cast<uint32_t>(AudClockNowMs()); }

void NetAtePrint(int32_t level, const char *text)
{
    // Level 2 is logged as information; every other level goes out as an error.
    const uint32_t l = level == 2 ? AUDM_LOG_LEVEL_INFO : AUDM_LOG_LEVEL_ERR;
    AUDM_LOG(l, "[%s]%s", "AUDEncNetATEPrintf", text);
}

// Passes the site's NetATE settings to an existing handle. Only 16 kHz and 48 kHz are accepted;
// any other rate returns 1, which makes NetAteInit and with it the whole add fail.
int32_t NetAteInitParam(AudEncSiteInfo &s)
{
    int32_t perPacket;
    const uint32_t rate = RateHz(s.EncSampleRate);
    if (rate == 16000u) {
        // 20 ms in samples: 16000 / 50 = 320, and 960 at 48 kHz. AudEncGetSendCodec reports the
        // same figure as its packet size.
        perPacket = 320;
    } else if (rate == 48000u) {
        perPacket = 960;
    } else {
        AUDM_LOGE("NetATE Unsurport SampleRate[%d]", static_cast<int>(rate));
        return 1;
    }
    JBX_NETATE_PARAMS p;
    p.iAutoEnable = static_cast<int32_t>(s.NetATEParam[0]);
    p.iInitBitRate = static_cast<int32_t>(s.NetATEParam[1]);
    p.iMinBitRate = static_cast<int32_t>(s.NetATEParam[2]);
    p.iMaxBitRate = static_cast<int32_t>(s.NetATEParam[3]);
    // Equal upper and lower limits pin the packet size to 20 ms. NetATEParam[4] and NetATEParam[5]
    // are not passed on.
    p.iMaxPacketSize = perPacket;
    p.iMinPacketSize = perPacket;
    p.iRedDepth = static_cast<int32_t>(s.NetATEParam[6]);
    p.iMaxRedDepth = 10;
    p.iBurstCoverage = 950;
    p.iLongLossThreshold = 50;
    const int32_t ret = JBX_NetATE_SetParams(s.NetATEHandle, &p);
    if (ret != 0) {
        AUDM_LOGE("NetATE SetParams failed, ulSiteIndex[%u] lRet[%d] iAutoEnable[%d], iRedDepth[%d]", s.SiteIndex,
                  static_cast<int>(ret), static_cast<int>(p.iAutoEnable), static_cast<int>(p.iRedDepth));
        return 1;
    }
    return 0;
}

// The handle is deleted before its memory is freed, because NetATE was given that block as its
// working memory. A failed delete is logged and the release continues, so both fields are null
// afterwards in any case.
void NetAteUnInit(AudEncSiteInfo &s)
{
    if (s.NetATEHandle != nullptr) {
        if (JBX_NetATE_DeleteFec3EncodeHandle(s.NetATEHandle) != 0) {
            AUDM_LOGE("[%s]Del Fec3 Encode Handle Failed.", "AudEncNetATEUnInit");
        }
    }
    Free(s.NetATEMem, __FILE__, __LINE__);
    s.NetATEMem = nullptr;
    s.NetATEHandle = nullptr;
    AUDM_LOGI("[%s]Del NetATE Success!", "AudEncNetATEUnInit");
}

// Builds NetATE in a block owned by the site. The record must already be filled by SetSiteInfo,
// because FecVer, RedPT and the parameters are read from there; params itself is only checked for
// null.
uint32_t NetAteInit(uint32_t site, const uint32_t *params)
{
    if (params == nullptr) {
        AUDM_LOGE("[%s]Check pointer Failed ! %s is NULL ~!", "AudEncNetATEInit", "pstParams");
        return 1u;
    }
    if (site >= AUD_ENC_SITE_NUM) {
        AUDM_LOGE("Invalid Site Index[%d]", static_cast<int>(site));
        return AUD_ENC_ERR_PARAM;
    }
    AudEncSiteInfo &s = g_sites[site];
    s.NetATEMem = Alloc(AUD_ENC_NETATE_MEM, __FILE__, __LINE__);
    if (s.NetATEMem == nullptr) {
        AUDM_LOGE("Malloc Failed, NetATE Init Failed! SiteIndex[%u]", site);
        return AUD_ENC_ERR_NULL_DATA;
    }
    JBX_NETATE_INIT init;
    memset(&init, 0, sizeof(init));
    // The site index serves as the channel number, and AudEncGetSendCodec and AudEncSetSendCodec
    // take that index as their first argument.
    init.iChannel = static_cast<int32_t>(site);
    init.iLogLevel = 1;
    init.pfGetCodec = AudEncGetSendCodec;
    init.pfSetCodec = AudEncSetSendCodec;
    init.pfGetTime = NetAteTime;
    init.pfPrint = NetAtePrint;
    init.pMem = s.NetATEMem;
    init.ucFec3Flag = s.FecVer == 3u ? 1u : 0u;
    // Each later step needs the handle made here and runs only when the one before returned 0. The
    // chain stops at the first failure, with ret still holding its code for the log.
    int32_t ret = JBX_NetATE_Send_Init(&s.NetATEHandle, &init);
    if (ret != 0) {
        AUDM_LOGE("NetATE Send Init failed, ulSiteIndex[%u], lRet[%d]", site, static_cast<int>(ret));
    } else if ((ret = NetAteInitParam(s)) != 0) {
        AUDM_LOGE("AudEncNetATEInitParam, lRet[%d]", static_cast<int>(ret));
    } else if ((ret = JBX_NetATE_SetRedPt(s.NetATEHandle, static_cast<int32_t>(s.RedPT))) != 0) {
        AUDM_LOGE("NetATE Set Red Pt Failed, ulSiteIndex[%u] iRet[%d] ulRedPT[%d]", site, static_cast<int>(ret),
                  static_cast<int>(s.RedPT));
    } else if ((ret = JBX_NetATE_CreateFec3EncodeHandle(s.NetATEHandle)) != 0) {
        AUDM_LOGE("NetATE Create Fec3 Encode Handle Failed, ulSiteIndex[%u] iRet[%d] ulRedPT[%d]", site,
                  static_cast<int>(ret), static_cast<int>(s.RedPT));
    } else {
        AUDM_LOGI("[%s]NetATE Init Success!", "AudEncNetATEInit");
        return 0u;
    }
    // Common exit of every failed step. With both fields null, ReleaseSite in the add roll-back
    // skips NetAteUnInit and the block is not freed a second time.
    Free(s.NetATEMem, __FILE__, __LINE__);
    s.NetATEMem = nullptr;
    s.NetATEHandle = nullptr;
    return 1u;
}

// ---- Add and delete --------------------------------------------------------------------------

void ReleaseSite(AudEncSiteInfo &s)
{
    // Each resource is tested and then set to null, so this works on a half-built site after a
    // failed add as well as on a complete one, and a second call does nothing.
    if (s.EncHandle != nullptr) {
        const int32_t r = AcmEnc_Delete(s.EncHandle);
        if (r != 0) {
            AUDM_LOGE("Enc Delte ENC_HANDLE Failed, lRet[%d]", static_cast<int>(r));
        }
        s.EncHandle = nullptr;
    }
    if (s.SrcHandle != nullptr) {
        AcmSrc_Delete(static_cast<AcmSrc *>(s.SrcHandle));
        s.SrcHandle = nullptr;
    }
    if (s.DtmfSrcHandle != nullptr) {
        AcmSrc_Delete(static_cast<AcmSrc *>(s.DtmfSrcHandle));
        s.DtmfSrcHandle = nullptr;
    }
    if (s.NetATEMem != nullptr || s.NetATEHandle != nullptr) {
        NetAteUnInit(s);
    }
    if (s.FecEncHandle != nullptr) {
        (void)AcmFec_EncDelete(s.FecEncHandle);
        s.FecEncHandle = nullptr;
    }
}

// Fills the record from the add message. The caller must have checked the index and released any
// earlier resources, since the record is wiped first. It returns 0 on every path.
uint32_t SetSiteInfo(const AudmAddEncoderMsg &p)
{
    AUDM_LOGI("[%s]SiteIndex[%d] Protocol[%s] SampleRate[%s] ChnNum[%#x]", "AudEncSetSiteInfo",
              static_cast<int>(p.siteIndex), AudGetProtocolName(p.encProtocol), AudGetSampleRateName(p.sampleRateIdx),
              p.channels);
    AUDM_LOGI("EncRate[%s] enWinType[%#x] NeedMix[%#x] ulPTVal[%u] useFecEnc[%d] FecPTVal[%u] FecVer[%u] RedPT[%d] "
              "lTimeStampFlag[%d]",
              AudGetBitRateName(p.bitRate), p.codecOption5, p.open, p.payloadType, static_cast<int>(p.fecEnable),
              p.fecPt, p.fecVersion, static_cast<int>(p.redPt), static_cast<int>(p.reserved9));
    const uint32_t site = p.siteIndex;
    ZeroSite(site);
    AudEncSiteInfo &s = g_sites[site];
    // The NetATE codec callbacks refuse a site that is not in use, so the flag has to be up before
    // NetAteInit hands them over.
    __atomic_store_n(&s.InUse, 1u, __ATOMIC_RELEASE);
    s.SiteIndex = site;
    s.NeedMix = p.open;
    s.EncProtocol = p.encProtocol;
    s.EncSampleRate = p.sampleRateIdx;
    s.EncRate = p.bitRate;
    s.EncChnNum = p.channels;
    s.PTVal = p.payloadType;
    s.FecPTVal = p.fecPt;
    s.bUseFecEnc = p.fecEnable;
    s.FecVer = p.fecVersion;
    s.lTimestampFlag = p.reserved9;
    // The three volume fields describe one setting and start together: level 50, 0 dB and value
    // 8192.
    s.volumeGainLevel = 50u;
    s.volumeGainDB = 0.0f;
    s.volumeGainValue = 8192;
    s.RedPT = p.redPt;
    // The module switch can only take NetATE away: at 0 it overrides the message, otherwise the
    // message decides. It is read at this point only, so a site that exists already keeps its
    // state.
    s.NetATEEnable = g_netAteEnable.load(std::memory_order_relaxed) != 0u ? p.netAdaptEnable : 0u;
    if (s.NetATEEnable != 0u) {
        memcpy(s.NetATEParam, p.netAdapt, sizeof(s.NetATEParam));
    }
    return 0u;
}

// Second half of the record: level statistics, codec-specific options and the derived frame
// figures. It relies on SetSiteInfo having stored protocol and rate, and must finish before
// CreateAcm, which reads the options and SendFrameLen.
uint32_t SetSiteDiffProtInfo(AudEncSiteInfo &s, const AudmAddEncoderMsg &p)
{
    for (uint32_t m = 0; m < 3u; ++m) {
        memset(&s.vol[m], 0, sizeof(s.vol[m]));
        s.vol[m].frames = 5u;
        memset(s.levelHistory[m], 0, sizeof(s.levelHistory[m]));
        // Minimum and maximum start at opposite ends of the range, so that the first level can
        // replace both.
        s.levelMin[m] = 255u;
        s.levelMax[m] = 0u;
        s.levelSum[m] = 0u;
    }
    s.levelReadCnt = 0u;
    s.levelWriteCnt = 0u;
    s.levelUpdates = 0u;
    // The range test relies on the G.722.1 protocol codes being numbered next to each other.
    if (s.EncProtocol >= kG7221c && s.EncProtocol <= kG7221b32) {
        const uint32_t m = g_g7221cMode.load(std::memory_order_relaxed);
        s.G7221CCodeMode = m != 2u ? m : p.g7221cMode;
    }
    if (s.EncProtocol == kAacLd) {
        s.AACLDSubFrameNum = p.aacldSubFrames;
        s.AACLDWinType = p.codecOption5;
        s.AACLDPktMode = p.aacldPackMode;
        s.AACLDLatmBandMode = p.latm;
        s.AACLDBRMode = p.codecOption4;
        if (s.AACLDBRMode == 0u) {
            // Mode 0 replaces the message's bit rate by 96 kbps before the encoder is created, so
            // the encoder and the bandwidth figures both see 96.
            s.EncRate = 96u;
        }
    }
    // Codes 0 to 7 pass. The check stands before the three calculations below because each of them
    // converts the code to Hz.
    if (s.EncSampleRate > 7u) {
        AUDM_LOGE("Invalid Enc SampleRate <%s>", AudGetProtocolName(s.EncProtocol));
        return 1u;
    }
    // The order matters: the AAC-LD, PCM and QVA steps and the frame duration are computed from
    // the SendFrameLen stored here.
    s.SendFrameLen = CalcSendFrameLen(s);
    s.TimeStampOffset = CalcTimeStampOffset(s);
    SetSendTimeLen(s);
    return 0u;
}

// Creates the encoder from the finished record. Options that do not belong to the protocol are
// still 0 from ZeroSite and are passed as such. The library allocates through Alloc and Free, so
// the module's memory hooks apply to it too.
uint32_t CreateAcm(AudEncSiteInfo &s)
{
    AcmEncPara para;
    memset(&para, 0, sizeof(para));
    para.ulFrameLen = s.SendFrameLen;
    para.enAllocMemMode = ACM_MEM_AUTO;
    para.pfMalloc = Alloc;
    para.pfFree = Free;
    para.stEncInfo.enProtocol = s.EncProtocol;
    para.stEncInfo.enSampleRate = s.EncSampleRate;
    para.stEncInfo.enTrack = s.EncChnNum;
    para.stEncInfo.enBitrate = s.EncRate;
    para.stEncInfo.ulSubFrameNum = s.AACLDSubFrameNum;
    para.stEncInfo.enWinType = s.AACLDWinType;
    para.stEncInfo.enPktMode = s.AACLDPktMode;
    para.stEncInfo.enLatmBandMode = s.AACLDLatmBandMode;
    para.stEncInfo.enAacldBitrateMode = s.AACLDBRMode;
    // The G.722.1C mode has no field of its own in the encoder parameters and travels in the first
    // reserved word.
    para.stEncInfo.aulRsv[0] = s.G7221CCodeMode;
    int32_t err = 0;
    s.EncHandle = AcmEnc_Create(&para, &err);
    if (s.EncHandle == nullptr) {
        AUDM_LOGE("Create Enc Site Failed! siteIndex[%d] enEncErrCode[0x%x]", static_cast<int>(s.SiteIndex),
                  static_cast<uint32_t>(err));
        return 1u;
    }
    return 0u;
}

uint32_t CreateAcmSrc(AudEncSiteInfo &s)
{
    // Converts 48 kHz to 8 kHz with the site's channel count; neither rate depends on the
    // encoder's own.
    s.SrcHandle = AcmSrc_Create(s.EncChnNum, kRate48k, kRate8k, 32u, 2u);
    if (s.SrcHandle == nullptr) {
        AUDM_LOGE("Enc Create Enc SRC Failed! EncSampleRate[%s]", AudGetSampleRateName(s.EncSampleRate));
        return 1u;
    }
    return 0u;
}

// The stored tones are 8 kHz mono, so they need a resampler to reach the encoder's rate. A PCM
// site, or one already at 8 kHz, gets none: the handle stays null and the result is still success.
uint32_t CreateDtmf(AudEncSiteInfo &s)
{
    if (s.EncProtocol == kPcm || s.EncSampleRate == 0u) {
        return 0u;
    }
    s.DtmfSrcHandle = AcmSrc_Create(1u, kRate8k, s.EncSampleRate, 32u, 2u);
    if (s.DtmfSrcHandle == nullptr) {
        AUDM_LOGE("Enc Create Dtmf SRC Failed! EncSampleRate[%s]", AudGetSampleRateName(s.EncSampleRate));
        return 1u;
    }
    return 0u;
}

// Every site gets a FEC encoder, even with bUseFecEnc at 0, in which case SetFec refuses to switch
// it on. It starts disabled. The payload type from the add message is replaced by AUD_ENC_FEC_PT
// in the record and in the library alike, so the two agree.
uint32_t CreateFec(AudEncSiteInfo &s)
{
    s.bEnableFec = 0u;
    s.FecMakeMode = 1u;
    s.FecPTVal = AUD_ENC_FEC_PT;
    AcmFecEncParams p;
    memset(&p, 0, sizeof(p));
    p.context = s.SiteIndex;
    p.modeWord = 1u;
    p.maxPktSize = AUD_ENC_FEC_MAX_PKT;
    p.fecPT = AUD_ENC_FEC_PT;
    p.mediaPT = s.PTVal;
    p.makeMode = 1u;
    p.pfnOutRtpPktData = AudEncFecOut;
    AUDM_LOGI("[%s]acm_fec_create, fecPt:%d, rtpPt:%d", "AudEncCreateFEC", static_cast<int>(p.fecPT),
              static_cast<int>(p.mediaPT));
    s.FecEncHandle = AcmFec_EncCreate(&p);
    if (s.FecEncHandle == nullptr) {
        AUDM_LOGE("AcmFec_EncCreate() failed!");
        AUDM_LOGE("Create FEC Failed!!!!! siteIndex[%d]", static_cast<int>(s.SiteIndex));
        return 1u;
    }
    return 0u;
}

// Takes a site from message to running encoder: copy and check the block, fill the record, then
// create encoder, resamplers, NetATE and FEC in turn. Any failure undoes everything, so a site is
// either complete or empty when this returns.
uint32_t AddEncoder(const AudSerMsg *msg)
{
    const void *block = AudSerMsgBlock(msg, sizeof(AudmAddEncoderMsg));
    if (block == nullptr) {
        AUDM_LOGE("Enc Info Is NULL, Add Encoder Failed!");
        return AUD_ENC_ERR_NULL_DATA;
    }
    AudmAddEncoderMsg p;
    // Works on a local copy, so the values that were checked are the ones used and the block's
    // alignment does not matter.
    memcpy(&p, block, sizeof(p));
    AUDM_LOGI("[%s]Aud Pro Add Enc Msg, siteIndex[%d] Protocol[%s]", "AudEncAddEncoder",
              static_cast<int>(p.siteIndex), AudGetProtocolName(p.encProtocol));
    if (p.siteIndex >= AUD_ENC_SITE_NUM) {
        AUDM_LOGE("Bad Site Index, Add Encoder Failed! siteIndex[%d]", static_cast<int>(p.siteIndex));
        return AUD_ENC_ERR_PARAM;
    }
    AudEncSiteInfo &s = g_sites[p.siteIndex];
    // A running site cannot be reconfigured by a second add; it has to be deleted first, otherwise
    // its handles would be wiped while still open.
    if (s.InUse != 0u) {
        AUDM_LOGE("Site Has In Conf, can't Add Enc Again! inUse[%d] siteIndex[%d]", static_cast<int>(s.InUse),
                  static_cast<int>(p.siteIndex));
        return AUD_ENC_ERR_PARAM;
    }
    const char *failed = nullptr;
    // Each step runs only if the ones before it succeeded. The text kept in failed is later used
    // as a format with one integer, so a new entry must contain exactly one %d.
    if (SetSiteInfo(p) != 0u) {
        failed = "AudEncSetSiteInfo fail, return[%d]";
    } else if (SetSiteDiffProtInfo(s, p) != 0u) {
        failed = "AudEncSetSiteInfo fail, return[%d]";
    } else if (CreateAcm(s) != 0u) {
        failed = "AudEncCreateAcm fail, return[%d]";
    } else {
        // The site starts with no digits stored and no tones or events under way.
        s.EncStatus = 0u;
        s.NeedSend2833Pkt = 0u;
        AudDtmfResetSite(p.siteIndex);
        if (CreateAcmSrc(s) != 0u) {
            failed = "AudEncCreateAcmSrc fail, return[%d]";
        } else if (CreateDtmf(s) != 0u) {
            failed = "AudEncCreateDtmf fail, return[%d]";
        } else if (s.NetATEEnable != 0u && NetAteInit(p.siteIndex, s.NetATEParam) != 0u) {
            AUDM_LOGE("Failed To Init AudEncNetATE, ret:%d", 1);
            failed = "AudEncInitNteATE fail, return[%d]";
        } else if (CreateFec(s) != 0u) {
            failed = "AudEncCreateFEC fail, return[%d]";
        }
    }
    if (failed != nullptr) {
        // Release comes before the wipe, because ZeroSite would erase the handles that ReleaseSite
        // needs.
        ReleaseSite(s);
        ZeroSite(p.siteIndex);
        AUDM_LOGE(failed, 1);
        return AUD_ENC_ERR_PARAM;
    }
    // These three are shared by all sites, so every successful add puts them back to their
    // starting values.
    g_rateMode = 5u;
    g_frameMode = 0u;
    g_frameSamples = 384u;
    AUDM_LOGI("AddEnc Site[%u] encProtocol[%s] encRate[%s] SampleRate[%s] CN[%u] M[%u] SF[%u] PM[%u] LBM[%u] BRM[%u] "
              "WT[%u] 7221[%u] SM[0x%x] UF[0x%x] EF[0x%x] FPT[%u] FM[%s] PT[%u]",
              s.SiteIndex, AudGetProtocolName(s.EncProtocol), AudGetBitRateName(s.EncRate),
              AudGetSampleRateName(s.EncSampleRate), s.EncChnNum, s.NeedMix, s.AACLDSubFrameNum, s.AACLDPktMode,
              s.AACLDLatmBandMode, s.AACLDBRMode, s.AACLDWinType, s.G7221CCodeMode, s.SpkMute, s.bUseFecEnc,
              s.bEnableFec, s.FecPTVal, AudGetFecRateName(s.FecMakeMode), s.PTVal);
    return 0u;
}

// Empties a site in use and tells the audio switch to clear its reported encoder information. An
// index out of range or an idle site is refused; once the release has begun, the result is 0 even
// if a step fails.
uint32_t DelEncoder(const AudSerMsg *msg)
{
    const uint32_t site = P1(msg);
    AUDM_LOGI("[%s]Aud Pro Del Enc Msg, siteIndex[%d]", "AudEncDelEncoder", static_cast<int>(site));
    if (site >= AUD_ENC_SITE_NUM) {
        AUDM_LOGE("[%s]Bad Site Index, siteIndex[%u]", "AudEncDelEncoder", site);
        return AUD_ENC_ERR_PARAM;
    }
    AudEncSiteInfo &s = g_sites[site];
    if (s.InUse == 0u) {
        AUDM_LOGE("[%s]Site Isn't In Use, siteIndex[%u]", "AudEncDelEncoder", site);
        return AUD_ENC_ERR_NULL;
    }
    // The encoder is deleted here so that its failure is logged with this function's name. With
    // the handle set to null, ReleaseSite passes over it and frees the rest.
    if (s.EncHandle != nullptr) {
        const int32_t r = AcmEnc_Delete(s.EncHandle);
        if (r != 0) {
            AUDM_LOGE("[%s]ACM Del Site Failed, Will Reset Site Info! ret[0x%x]", "AudEncDelEncoder",
                      static_cast<uint32_t>(r));
        }
        s.EncHandle = nullptr;
    }
    ReleaseSite(s);
    ZeroSite(site);
    AudDtmfResetSite(site);
    // Static storage keeps the address in sdwParam1 valid after the return.
    static uint8_t zeros[AUD_ENC_RESET_INFO_SIZE];
    memset(zeros, 0, sizeof(zeros));
    AudSerMsg m = {};
    m.uwMsgID = AUDS_MSG_RESET_ENC_INFO;
    m.uwSubMsgID = static_cast<uint16_t>(site);
    m.sdwParam1 = reinterpret_cast<intptr_t>(zeros);
    m.sdwParam2 = static_cast<int32_t>(sizeof(zeros));
    const uint32_t r = AudsSendDataMsgToAudSwh(&m, TASKIDX_AUDAM);
    // By now the site is already empty, so a failed send is only logged and does not turn the
    // deletion into an error.
    if (r != 0u) {
        AUDM_LOGE("Send reset ReportEncInfo Msg Failed! ret[0x%x]", r);
    } else {
        AUDM_LOGI("Send reset ReportEncInfo Msg ok");
    }
    AUDM_LOGI("[%s]Del Site Success! ulSiteIndex[%d]", "AudEncDelEncoder", static_cast<int>(site));
    return 0u;
}

// ---- FEC decision and bandwidth --------------------------------------------------------------

uint32_t ReportBandWidth(AudEncSiteInfo &s, uint32_t kbps)
{
    // Only changes are reported. A wiped record holds 0, so the first non-zero figure of a new
    // site is sent.
    if (kbps == s.lastReportBW) {
        return 0u;
    }
    uint32_t port = 0u, channel = 0u;
    // This lookup signals failure by 0, the reverse of the result codes around it.
    if (AudsGetCodecStreamPortInfo(s.SiteIndex, AUDS_CODEC_DIRECT_ENC, &port, &channel) == 0u) {
        AUDM_LOGE("[%s]GetSiteUser Failed!, channel[0x%d]", "AudEncReportBandWidth", static_cast<int>(s.SiteIndex));
        return AUD_ENC_ERR_PARAM;
    }
    AudEncBandwidthInfo info = {port, kbps};
    AudSerMsg m = {};
    m.udwTaskID = TASKIDX_AUDAM;
    m.uwMsgID = AUDS_MSG_ENCODE_BANDWIDTH;
    m.sdwParam1 = reinterpret_cast<intptr_t>(&info);
    m.sdwParam2 = static_cast<int32_t>(sizeof(info));
    const uint32_t r = AudsSendDataMsgToAudmCtrl(&m);
    if (r != 0u) {
        AUDM_LOGE("[%s]Report Band Width Info Failed!, rtn[0x%x]", "AudEncReportBandWidth", r);
        return r;
    }
    // Stored only after a successful send, so a failed report does not suppress a later call with
    // the same figure.
    s.lastReportBW = kbps;
    AUDM_LOGI("AudEnc ReportBandWidth ulSiteIndex:[%d] codecPort[0x%x] reportBandWidth:[%dkbps]",
              static_cast<int>(s.SiteIndex), port, static_cast<int>(kbps));
    return 0u;
}

// Turns one loss report into the FEC state of a site. FEC goes on at the first report of 4 or
// more, but off only after AUD_ENC_FEC_OFF_REPORTS lower reports in a row, so a brief quiet spell
// does not toggle it.
uint32_t SetFec(uint32_t site, float loss)
{
    if (site >= AUD_ENC_SITE_NUM) {
        return AUD_ENC_ERR_PARAM;
    }
    AudEncSiteInfo &s = g_sites[site];
    if (s.InUse == 0u) {
        return AUD_ENC_ERR_NULL;
    }
    // A site that runs NetATE is left alone here: the report counts as handled and neither the
    // counters nor the FEC encoder change.
    if (s.NetATEEnable != 0u) {
        return 0u;
    }
    if (s.FecEncHandle == nullptr || s.bUseFecEnc == 0u) {
        return AUD_ENC_ERR_UNKNOWN;
    }
    const uint64_t now = AudClockNowMs();
    AUDM_LOGI("[%s]reportInterVal: %d", "AudEncSetFec", static_cast<int>(now - g_lastLossReportMs));
    g_lastLossReportMs = now;
    const uint32_t enable = loss >= 4.0f ? 1u : 0u; // 50, 40, 30 and 4 all select make mode 1
    const uint32_t makeMode = 1u;
    // Each counter holds the length of the current run, since a report of one kind clears the
    // other. After losses of 5, 1, 1 and 6 the off count is 0 again and the on count is 1.
    if (enable != 0u) {
        ++s.fecOnCnt;
        s.fecOffCnt = 0u;
    } else {
        ++s.fecOffCnt;
        s.fecOnCnt = 0u;
    }
    AUDM_LOGI("[%s]lossRatio=%f bEnableFec=%d enMakeMode=%d disableFec=%d enableFec=%d", "AudEncSetFec",
              static_cast<double>(loss), static_cast<int>(enable), static_cast<int>(makeMode),
              static_cast<int>(s.fecOffCnt), static_cast<int>(s.fecOnCnt));
    // Too few low reports yet: FEC keeps its present state and the encoder is not called.
    if (enable == 0u && s.fecOffCnt < AUD_ENC_FEC_OFF_REPORTS) {
        AUDM_LOGI("[%s]Don't Disable FEC Status. disableFec=%d enableFec=%d", "AudEncSetFec",
                  static_cast<int>(s.fecOffCnt), static_cast<int>(s.fecOnCnt));
        return 0u;
    }
    // From here the mode is sent on every report, also when it is unchanged; only the bandwidth
    // report below waits for a change. If the library refuses, the record keeps its old state.
    AcmFecEncMode mode = {enable, makeMode};
    const uint32_t r = AcmFec_EncControl(s.FecEncHandle, ACM_FEC_CMD_SET, &mode);
    if (r != 0u) {
        AUDM_LOGE("[%s]AcmFec_EncCtrl Failed. ret<0x%x>", "AudEncSetFec", r);
        return AUD_ENC_ERR_FEC;
    }
    s.FecMakeMode = makeMode;
    if (enable != s.bEnableFec) {
        // The new state must be stored first, because AudEncCalcRdncBW reads it from the record. A
        // mono site at 64 kbps goes from 64 to (64 * 5 + 2) / 3 = 107 kbps when FEC comes on.
        s.bEnableFec = enable;
        const uint32_t need = AudEncCalcRdncBW(&s);
        (void)ReportBandWidth(s, need);
        AUDM_LOGI("[%s]AudEncReportBandWidth ulSiteIndex=%u needBandWidth=%u kbps", "AudEncEnableBW", site, need);
    }
    AUDM_LOGI("[%s]site[%u] FecMakeMode[%s] EnableFec[%i], useFecEnc[%d]", "AudEncSetFec", site,
              AudGetFecRateName(s.FecMakeMode), static_cast<int>(s.bEnableFec), static_cast<int>(s.bUseFecEnc));
    return 0u;
}

}  // namespace encsite

using namespace encsite;

// Two nulls restore the default allocator. The free hook is looked up at the time of the free, so
// the pair should be exchanged only while no block from the previous pair is still held.
extern "C" void AudEncSetMemFunc(AudEncMallocFunc mallocFunc, AudEncFreeFunc freeFunc)
{
    g_malloc.store(mallocFunc);
    g_free.store(freeFunc);
}

// Wipes all records without releasing handles, so it must run while no site holds any.
extern "C" uint32_t AudEncResetSiteArray(void)
{
    for (uint32_t i = 0; i < AUD_ENC_SITE_NUM; ++i) {
        ZeroSite(i);
    }
    return 0u;
}

extern "C" void AudEncInit(void)
{
    (void)AudEncResetSiteArray();
    // The site table is emptied on every call, but the library hooks are registered once per
    // process; call_once also makes a concurrent second caller wait until that is done.
    static std::once_flag once;
    std::call_once(once, [] {
        (void)AcmEnc_RegDebugFunc(GlueLog);
        (void)AcmSrc_RegMemFunc(Alloc, Free, GlueLog);
        (void)AcmFec_RegMemFunc(FecAlloc, FecFree, GlueLog);
        for (uint32_t level = 0; level < 3u; ++level) {
            (void)AcmEnc_SetTrace(level, 0u);
            (void)AcmFec_SetTrace(level, 0u);
            (void)AcmSrc_SetTrace(level, 0u);
        }
    });
}

// Returns the record of any valid index, in use or not, so the caller has to check InUse itself.
extern "C" AudEncSiteInfo *AudEncGetSiteInfo(uint32_t site)
{
    if (site >= AUD_ENC_SITE_NUM) {
        AUDM_LOGE("[%s]Invalid SiteIndex[%u]", "AudEncGetSiteInfo", site);
        return nullptr;
    }
    return &g_sites[site];
}

extern "C" uint32_t AudEncSiteInUse(uint32_t site)
{
    // The acquire load pairs with the release stores in SetSiteInfo and ZeroSite. A 1 says that
    // the slot is taken, not that its set-up has finished. An index out of range reads as not in
    // use.
    return site < AUD_ENC_SITE_NUM ? __atomic_load_n(&g_sites[site].InUse, __ATOMIC_ACQUIRE) : 0u;
}

extern "C" uint32_t AudEncGetStreamHeadType(uint32_t site)
{
    // Relaxed order is enough because the value is used on its own and no other field is published
    // through it.
    return site < AUD_ENC_SITE_NUM ? __atomic_load_n(&g_sites[site].headType, __ATOMIC_RELAXED) : 0u;
}

// Always reports site 1. The sample rate is returned as a code, not in Hz, and the bit rate in
// kbps. On failure neither output is written.
extern "C" uint32_t AudGetConfSiteEncParamInfo(uint32_t *sampleRateOut, uint32_t *bitRateOut)
{
    if (sampleRateOut == nullptr || bitRateOut == nullptr || g_sites[1].InUse == 0u) {
        AUDM_LOGE("[%s]AudEncGetParamInfo Site is Unuse! ulSiteIndex[%d]", "AudGetConfSiteEncParamInfo", 1);
        return AUD_ENC_ERR_NULL;
    }
    *sampleRateOut = g_sites[1].EncSampleRate;
    *bitRateOut = g_sites[1].EncRate;
    return 0u;
}

// NetATE's view of the current send codec. The structure is cleared first, so fields not set here
// read as 0.
extern "C" int32_t AudEncGetSendCodec(int32_t site, JBX_NETATE_CODEC_INFO *codecInfo)
{
    if (codecInfo == nullptr || site < 0 || site >= static_cast<int32_t>(AUD_ENC_SITE_NUM) ||
        g_sites[site].InUse == 0u) {
        return static_cast<int32_t>(AUD_ENC_ERR_PARAM);
    }
    const AudEncSiteInfo &s = g_sites[site];
    memset(codecInfo, 0, sizeof(*codecInfo));
    (void)AudGetProtocolCodecName(s.EncProtocol, codecInfo->cCodecName, sizeof(codecInfo->cCodecName));
    codecInfo->iPayloadType = static_cast<int32_t>(s.PTVal);
    codecInfo->iSampleFreq = static_cast<int32_t>(RateHz(s.EncSampleRate));
    codecInfo->iChannel = static_cast<int32_t>(s.EncChnNum);
    // EncRate is held in kbps while NetATE works in bit/s, so 64 becomes 64000; AudEncSetSendCodec
    // divides by 1000 on the way back.
    codecInfo->iBitRate = static_cast<int32_t>(s.EncRate * 1000u);
    codecInfo->iPacketSize = static_cast<int32_t>(RateHz(s.EncSampleRate) / 50u);
    return 0;
}

// NetATE's request to change the codec. Once the arguments pass, the result is 0 even when the
// encoder refuses the rate; the refusal is only logged.
extern "C" int32_t AudEncSetSendCodec(int32_t site, const JBX_NETATE_CODEC_INFO *codecInfo)
{
    if (site < 0 || site >= static_cast<int32_t>(AUD_ENC_SITE_NUM) || g_sites[site].InUse == 0u) {
        return static_cast<int32_t>(AUD_ENC_ERR_PARAM);
    }
    if (codecInfo == nullptr) {
        return 1;
    }
    AudEncSiteInfo &s = g_sites[site];
    // Only the bit rate reaches the encoder; the packet-time and FEC hints are logged.
    if (codecInfo->ucFecHint != 0u || codecInfo->iPacketSize != static_cast<int32_t>(RateHz(s.EncSampleRate) / 50u)) {
        AUDM_LOGI("[%s]hints not applied: packet[%d] fec[%u]", "AudEncSetSendCodec",
                  static_cast<int>(codecInfo->iPacketSize), static_cast<uint32_t>(codecInfo->ucFecHint));
    }
    // Anything below 1000 bit/s would become 0 kbps in the division, so it is ignored and the
    // present rate stays.
    if (codecInfo->iBitRate < 1000) {
        return 0;
    }
    // The division rounds down, so 64999 bit/s becomes 64 kbps, and a site already at 64 then
    // needs no call to the encoder.
    uint32_t kbps = static_cast<uint32_t>(codecInfo->iBitRate) / 1000u;
    if (kbps != s.EncRate) {
        const int32_t r = AcmEnc_Control(s.EncHandle, ACM_ENC_CMD_SET_ENCSTATUS, ACM_ENC_SUB_BITRATE, &kbps,
                                         sizeof(kbps));
        if (r == 0) {
            // The record follows only a rate that the encoder accepted, so the next comparison and
            // the bandwidth figures use the real one.
            s.EncRate = kbps;
        } else {
            AUDM_LOGE("[%s]AudEncSetSendCodec Failed! lRet:[%d]", "AudEncSetSendCodec", static_cast<int>(r));
        }
    }
    return 0;
}

namespace {

// Sends one debug change to the automixer task, which owns the site records.
uint32_t PostDbgSet(const char *fn, uint16_t what, uint32_t site, uint32_t value)
{
    AudSerMsg m = {};
    m.uwMsgID = AUD_MSG_ENC_DBG_SET;
    m.uwSubMsgID = what;
    m.sdwParam1 = static_cast<intptr_t>(site);
    // The value passes through a signed field and is cast back in AudEncProDbgMsg, so all 32 bits
    // survive.
    m.sdwParam2 = static_cast<int32_t>(value);
    const uint32_t r = AudmTransferMsg(TASKIDX_AUDDBG, TASKIDX_AUDAM, &m, 0u);
    if (r != 0u) {
        AUDM_LOGE("[%s]send to automixer failed, ret[0x%x]", fn, r);
        return AUD_ENC_ERR_SEND;
    }
    return 0u;
}

}  // namespace

extern "C" uint32_t AudEncSetSendMask(uint32_t site, uint32_t type, uint32_t mask)
{
    // A debug entry: refuse what would write a field that does not exist; whether the site is in
    // use is only known on the automixer task.
    if (site >= AUD_ENC_SITE_NUM) {
        AUDM_LOGE("[%s]Invalid SiteIndex[%u]", "AudEncSetSendMask", site);
        return AUD_ENC_ERR_PARAM;
    }
    if (type >= 2u) {
        AUDM_LOGE("[%s]Invalid type[%u]", "AudEncSetSendMask", type);
        return AUD_ENC_ERR_PARAM;
    }
    // The type goes out unchanged as the sub id, so types 0 and 1 must match the two mask ids in
    // AudEncProDbgMsg. The mask is cut to its low byte, the width of the field: 0x1ff becomes
    // 0xff.
    return PostDbgSet("AudEncSetSendMask", static_cast<uint16_t>(type), site, mask & 0xffu);
}

extern "C" uint32_t AudEncDbgSetSeq(uint32_t site, uint32_t seq)
{
    // RtpSeq has 16 bits, so a larger number is refused here instead of being cut short later.
    if (site >= AUD_ENC_SITE_NUM || seq > 0xffffu) {
        AUDM_LOGE("[%s]invalid siteIdex[%u] or seq[%u]", "AudEncDbgSetSeq", site, seq);
        return AUD_ENC_ERR_PARAM;
    }
    return PostDbgSet("AudEncDbgSetSeq", AUD_ENC_DBG_SEQ, site, seq);
}

extern "C" uint32_t AudEncDbgSetTSOffset(uint32_t site, uint32_t offset)
{
    if (site >= AUD_ENC_SITE_NUM) {
        AUDM_LOGE("[%s]Invalid SiteIndex[%u]", "AudEncDbgSetTSOffset", site);
        return AUD_ENC_ERR_PARAM;
    }
    return PostDbgSet("AudEncDbgSetTSOffset", AUD_ENC_DBG_TS_OFFSET, site, offset);
}

// Receiving end of PostDbgSet, where the change is actually written. The index arrives in a signed
// field and is checked for both limits again before it is used.
extern "C" uint32_t AudEncProDbgMsg(AudSerMsg *msg)
{
    if (msg == nullptr || msg->uwMsgID != AUD_MSG_ENC_DBG_SET || msg->sdwParam1 < 0 ||
        msg->sdwParam1 >= static_cast<intptr_t>(AUD_ENC_SITE_NUM)) {
        AUDM_LOGE("[%s]invalid debug message", "AudEncProDbgMsg");
        return AUD_ENC_ERR_PARAM;
    }
    const auto site = static_cast<uint32_t>(msg->sdwParam1);
    const auto value = static_cast<uint32_t>(msg->sdwParam2);
    AudEncSiteInfo &s = g_sites[site];
    switch (msg->uwSubMsgID) {
        case AUD_ENC_DBG_DATA_MASK:
        case AUD_ENC_DBG_VOL_MASK: {
            if (s.InUse == 0u) {
                AUDM_LOGE("[%s]Site not in use", "AudEncSetSendMask");
                return AUD_ENC_ERR_UNUSED;
            }
            uint8_t *field = msg->uwSubMsgID == AUD_ENC_DBG_DATA_MASK ? &s.sendDataMask : &s.sendVolMask;
            // Stored atomically, so a reader on another task gets either the old mask or the new
            // one.
            __atomic_store_n(field, static_cast<uint8_t>(value), __ATOMIC_RELAXED);
            AUDM_LOGI("[%s]set enc sendmask ok, siteIdex[%d], type[%d] mask[%u]", "AudEncSetSendMask",
                      static_cast<int>(site), static_cast<int>(msg->uwSubMsgID), value & 0xffu);
            return 0u;
        }
        case AUD_ENC_DBG_SEQ:
            s.RtpSeq = static_cast<uint16_t>(value);
            return 0u;
        case AUD_ENC_DBG_TS_OFFSET:
            // Replaces the step computed by CalcTimeStampOffset until the site is added again.
            s.TimeStampOffset = value;
            return 0u;
        default:
            AUDM_LOGE("[%s]invalid sub id[%u]", "AudEncProDbgMsg", static_cast<uint32_t>(msg->uwSubMsgID));
            return AUD_ENC_ERR_PARAM;
    }
}

// This setting and the G.722.1C mode below are read while a site is being added, so a change does
// not reach sites that already run.
extern "C" void AudEncSetNetATEEnable(uint32_t enable) { g_netAteEnable.store(enable, std::memory_order_relaxed); }
extern "C" void AudEncSetG7221cCodeMode(uint32_t mode) { g_g7221cMode.store(mode, std::memory_order_relaxed); }
extern "C" uint32_t AudEncGetG7221cCodeMode(void) { return g_g7221cMode.load(std::memory_order_relaxed); }
extern "C" void AudEncSetOpusMaxBitrate(uint32_t bps) { g_opusMaxBps.store(bps, std::memory_order_relaxed); }
extern "C" void AudEncSetOpusMinBitrate(uint32_t bps) { g_opusMinBps.store(bps, std::memory_order_relaxed); }

// Bandwidth in kbps that a site needs in its present FEC state, as reported by SetFec. A null site
// gives 0, and so does an unknown make mode, with a log line.
extern "C" uint32_t AudEncCalcRdncBW(const AudEncSiteInfo *s)
{
    if (s == nullptr) {
        return 0u;
    }
    // EncRate counts per channel here, so a stereo site at 64 kbps has a base of 128.
    const uint32_t base = s->EncChnNum * s->EncRate;
    if (s->bEnableFec == 0u) {
        // Without FEC, mono AAC-LD is reported as 64 kbps whatever its EncRate.
        return (s->EncProtocol == kAacLd && s->EncChnNum == 1u) ? 64u : base;
    }
    switch (s->FecMakeMode) {
    // Modes 0 to 3 scale the base by 2, 5/3, 3/2 and 4/3. The added constants make the division
    // round up, so a base of 64 gives 128, 107, 96 and 86.
    case 0u: return base * 2u;
    case 1u: return (base * 5u + 2u) / 3u;
    case 2u: return (base * 3u + 1u) / 2u;
    case 3u: return (base * 4u + 2u) / 3u;
    default:
        AUDM_LOGE("[%s]Invalid MakeMode<%#x>", "AudEncCalcRdncBW", s->FecMakeMode);
        return 0u;
    }
}
