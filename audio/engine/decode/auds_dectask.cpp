// The decode task AUDDEC: entry, message dispatch by sender, site creation and deletion and the
// control messages.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "acm_decoder.h"
#include "acm_fec.h"
#include "aud_clock.h"
#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "aud_ser_comm.h"
#include "aud_task_parse.h"
#include "audm_log.h"
#include "audm_msg_record.h"
#include "audm_xml_cfg.h"
#include "auds_codec_stream.h"
#include "auds_ctrltask.h"
#include "auds_dec_internal.h"
#include "auds_queue.h"
#include "iae_stream_impl.h"
#include "vyra_os_thread.h"

namespace auddec {

// Indexed by site number. A record owns its codec, FEC, resampler, network and jitter buffer
// handles plus two sample buffers. ReleaseSite gives those back, while ClearSite merely zeroes the
// record, so clearing a live site would lose them.
Site g_sites[AUD_DEC_SITE_NUM];
// Each site's stream head type as the stream write path reads it on the caller's thread (the
// site record itself is the task's).
std::atomic<uint32_t> g_headType[AUD_DEC_SITE_NUM];
// Filled one entry at a time by AUD_MSG_ADD_CODEC_CAP; AUD_MSG_DEL_CODEC_CAP wipes a site's whole
// row at once.
AudDecCodecCap g_caps[AUD_DEC_SITE_NUM][AUD_DEC_CAP_NUM];
Globals g_glb;

namespace {

// Null means the engine heap. Both pointers are set together by AudDecSetAllocator under Lock()
// and used through Alloc and Free.
AudDecAllocFunc g_alloc = nullptr;
AudDecFreeFunc g_free = nullptr;

void *EngineAlloc(size_t size, const char *file, uint32_t line)
{
    // AudmMallocEx takes a 32-bit size, so a larger request is refused here. Without the test the
    // cast would cut 0x100000010 down to 0x10 and hand back a block far too small.
    return size > 0xFFFFFFFFu ? nullptr : AudmMallocEx(static_cast<uint32_t>(size), file, line);
}
void EngineFree(void *block, const char *file, uint32_t line)
{
    AudmFreeEx(block, file, line);
}
void *FecAlloc(uint32_t size)
{
    return Alloc(size);
}
void FecFree(void *mem)
{
    Free(mem);
}
// Adapter for the decoder's allocation hook: it drops the caller's file and line, so blocks are
// recorded under this file's position, and it follows any allocator set by AudDecSetAllocator.
void *CodecAlloc(size_t size, const char *, uint32_t)
{
    return Alloc(size);
}
void CodecFree(void *block, const char *, uint32_t)
{
    Free(block);
}
void PrintF(const char *format, ...)
{
    // Text beyond 511 characters is cut by vsnprintf, which still terminates the line. The result
    // is then logged through "%s" so that a percent sign in the finished text is not read as a
    // format again.
    char line[512];
    va_list ap;
    va_start(ap, format);
    (void)std::vsnprintf(line, sizeof(line), format, ap);
    va_end(ap);
    AUDM_LOGI("%s", line);
}

}  // namespace

// Guards the site table and the globals. It is recursive because AudDecMsgHandler holds it for the
// whole of a message, and functions that take it themselves, such as AudDecGetDefJitNum, must stay
// callable from inside a handler. The function-local static is built on first use, so start-up
// order between files does not matter.
std::recursive_mutex &Lock()
{
    static std::recursive_mutex mu;
    return mu;
}

const char *Name()
{
    return "AUDDEC";
}

// Turns the rate index into hertz: 1 gives 16000 and 5 gives 48000. An index of 8 or more gives 0,
// so a caller that divides by the result has to check the index first, as CalcPktNum does.
uint32_t RateHz(uint32_t rateEnum)
{
    static const uint32_t kHz[8] = {8000, 16000, 22050, 32000, 44100, 48000, 96000, 192000};
    return rateEnum < 8u ? kHz[rateEnum] : 0u;
}

// Picks the allocator at call time. Free does the same, so the allocator has to stay unchanged
// while blocks taken through it are still held; otherwise a block goes back to a different heap.
void *Alloc(size_t size)
{
    return g_alloc != nullptr ? g_alloc(size, __FILE__, __LINE__) : EngineAlloc(size, __FILE__, __LINE__);
}

void Free(void *block)
{
    // A null block ends here and never reaches the installed release function, which lets the
    // release paths call Free on members that were never allocated.
    if (block == nullptr) {
        return;
    }
    if (g_free != nullptr) {
        g_free(block, __FILE__, __LINE__);
    } else {
        EngineFree(block, __FILE__, __LINE__);
    }
}

/* Arrival times of the received packets: the engine's clock, so that a test can run the
 * network's timeline against the ticks it sends. */
uint32_t NowMs()
{
    // The value is cut to 32 bits and so wraps after about 49.7 days. Compare two of these times
    // by unsigned subtraction, not by which is larger.
    return static_cast<uint32_t>(AudClockNowMs());
}

// Sends a message whose two parameters are the values themselves; the final 0 passed to
// AudsTransferMsg marks that, where SendData passes 1 for a block described by pointer and length.
uint32_t SendSimple(uint32_t src, uint32_t dst, uint16_t id, intptr_t p1, int32_t p2, uint16_t sub)
{
    AudSerMsg m = {};
    m.uwMsgID = id;
    m.uwSubMsgID = sub;
    m.sdwParam1 = p1;
    m.sdwParam2 = p2;
    return AudsTransferMsg(src, dst, &m, 0u);
}

// Here sdwParam1 carries the address and sdwParam2 the byte count, the same layout AddDecoder
// relies on when it shortens the length. The length must fit a signed 32-bit value.
uint32_t SendData(uint32_t src, uint32_t dst, uint16_t id, const void *data, uint32_t length, uint16_t sub)
{
    AudSerMsg m = {};
    m.uwMsgID = id;
    m.uwSubMsgID = sub;
    m.sdwParam1 = reinterpret_cast<intptr_t>(data);
    m.sdwParam2 = static_cast<int32_t>(length);
    return AudsTransferMsg(src, dst, &m, 1u);
}

namespace {

const char *Proto(uint32_t p)
{
    return AudGetProtocolName(p);
}

// The packet-free callback of the adaptive buffer and its print hook.
void AjbRtpMemFree(void *packet)
{
    Free(packet);
}
void AjbPrintf(int32_t level, const char *text)
{
    if (text != nullptr) {
        AUDM_LOGI("[AJB][%d]%s", static_cast<int>(level), text);
    }
}
void AjbReserved() {}

// Puts a record back to its idle state without releasing anything. Run ReleaseSite first if the
// site may hold handles; ReleaseSite itself ends with this call.
void ClearSite(Site &s)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(&s);
    const uintptr_t first = reinterpret_cast<uintptr_t>(&g_sites[0]);
    // Finds the site's index from its address, since siteIndex in the record may not be set yet.
    // The third record lies two record sizes after the first, giving index 2. A record outside the
    // table leaves the published head types alone.
    if (at >= first && at < first + sizeof(g_sites)) {
        g_headType[(at - first) / sizeof(Site)].store(0u, std::memory_order_relaxed);
    }
    std::memset(&s, 0, sizeof(s));
    // These two fields have idle values other than the zero just written, so they must follow the
    // memset.
    s.outputGain = AUD_DEC_GAIN_UNITY;
    s.redPayloadType = AUD_DEC_RED_PT_DEFAULT;
}

void FreeBuffers(Site &s)
{
    // The pointers are nulled after freeing so that a second call finds nothing to free.
    Free(s.work);
    Free(s.deliver);
    s.work = nullptr;
    s.deliver = nullptr;
}

// Order matters: the buffer was created on top of ajbMemory, so the handle is destroyed before
// that block is freed. It also copes with a half-made buffer that has memory but no handle, which
// is what AjbCreate leaves when creation fails.
void ReleaseAjb(Site &s)
{
    if (s.ajbHandle != nullptr) {
        (void)JBX_JB_Destroy(s.ajbHandle);
        s.ajbHandle = nullptr;
    }
    Free(s.ajbMemory);
    s.ajbMemory = nullptr;
}

// Everything a site holds, released; the record cleared.
void ReleaseSite(Site &s, bool logMissing)
{
    if (s.decoderHandle != nullptr) {
        // A failed delete is logged and the release goes on, so one refusing codec cannot leave
        // the site half occupied.
        const int32_t r = AcmDec_Delete(s.decoderHandle);
        if (r != 0) {
            AUDM_LOGE("[%s]ACM Del Dec Site Failed, Will Reset Site Info! lRet[0x%x]", Name(), static_cast<unsigned>(r));
        }
    } else if (logMissing) {
        AUDM_LOGW("[%s]site[%u] has no decoder", Name(), s.siteIndex);
    }
    if (s.jbHandle != nullptr) {
        (void)AudioJitBufDelete(s.jbHandle);
    }
    ReleaseAjb(s);
    if (s.srcHandle != nullptr) {
        AcmSrc_Delete(s.srcHandle);
    } else if (logMissing && RateHz(s.sampleRate) != RateHz(g_glb.outRate)) {
        AUDM_LOGW("[%s]site[%u] has no resampler", Name(), s.siteIndex);
    }
    if (s.fecHandle != nullptr) {
        (void)AcmFec_DecDelete(s.fecHandle);
    } else if (logMissing) {
        AUDM_LOGW("[%s]site[%u] has no FEC decoder", Name(), s.siteIndex);
    }
    NetAteRelease(s);
    FreeBuffers(s);
    // Last, because the steps above still read the handles and siteIndex from the record.
    ClearSite(s);
}

void ClearDecOutQue(uint32_t site)
{
    // Sites 0 and 1 have a decode output queue cleared here, and for either of them the local
    // output queue is emptied too. Higher sites return after a log line.
    if (site > 1u) {
        AUDM_LOGI("not conf Site Index[%d], no need Clear Dec Out Que", static_cast<int>(site));
        return;
    }
    AcmQueMgr *mgr = AudGetSysQueMgr();
    if (mgr != nullptr) {
        (void)AcmQueClear(mgr, site == 0u ? Q_DEC_OUT00_F : Q_DEC_OUT01_F, __FILE__, __LINE__);
        (void)AcmQueClear(mgr, Q_LOCAL_OUT_F, __FILE__, __LINE__);
    }
}

// Fills the record from the request and the globals as they stand now. The caller must have
// checked siteIndex and that the site is free, because ClearSite wipes whatever the record held.
uint32_t SetSiteInfo(const AudDecSiteParam &p)
{
    Site &s = g_sites[p.siteIndex];
    ClearSite(s);
    s.inUse = 1u;
    s.siteIndex = p.siteIndex;
    s.keptWord = p.keptWord;
    s.channelCount = p.chnNum;
    s.protocol = p.protocol;
    s.bitRateKbps = p.decRate;
    s.sampleRate = p.sampleRate;
    s.payloadType = p.PTVal;
    s.fecRtpPt = p.FecDecRtpPt;
    s.is1V1A = p.is1V1A;
    // The condition covers both tests joined by the or: if either the global switch or
    // AudDecGetFecOldVersion is set, the version is 1, and otherwise the requested FecVer is
    // taken.
    s.fecVersion = g_glb.forceFecV1 != 0u || AudDecGetFecOldVersion() != 0u ? 1u : p.FecVer;
    s.protocolTrans = p.Trans;
    s.reportProtocol = p.reportProtocol;
    s.redPayloadType = p.RedPT;
    s.netAteEnabled = p.netAteEnable;
    s.frameMs = p.frameMs;
    s.enablePLC = p.enablePLC;
    s.micMute = 0u;
    // A new site starts held. AUD_MSG_DEC_HOLD with a second parameter of 0 lifts it, and
    // AddDecoder sends such a message once the site is complete.
    s.hold = 1u;
    AUDM_LOGI("SiteIndex[%u] holdDec[%u] ", s.siteIndex, s.hold);
    s.stepCountdown = 3u;
    // Kilobits per second over 8 is bytes per millisecond, so 64 kbit/s at 20 ms gives 20 * 8 =
    // 160 bytes.
    s.frameBytes = static_cast<uint32_t>(s.frameMs) * (s.bitRateKbps / 8u);
    // Copied, not referenced: a later AUD_MSG_DEF_JIT_NUM changes the global but not the sites
    // that already exist.
    s.defaultJitterNum = g_glb.defJitNum;
    const uint32_t r = s.sampleRate;
    // Rate indexes 0, 1, 3 and 5 (8, 16, 32 and 48 kHz) follow the global default and the other
    // rates use the classic jitter buffer. Protocol then overrides rate: 18 turns the adaptive
    // buffer on, and 9 with two channels turns it off.
    s.ajbEnabled = (r == 0u || r == 1u || r == 3u || r == 5u) ? g_glb.ajbDefault : 0u;
    if (s.protocol == 18u) {
        s.ajbEnabled = 1u;
    } else if (s.protocol == 9u && s.channelCount == 2u) {
        s.ajbEnabled = 0u;
    }
    return 0u;
}

// Runs after SetSiteInfo, whose protocol field it branches on, and before CreateAcm and
// CalcPktNum, which use the values. Fields that do not apply to the protocol keep the zero from
// ClearSite.
void SetSiteDiffProtInfo(Site &s, const AudDecSiteParam &p)
{
    if (s.protocol >= 13u && s.protocol <= 15u) {
        s.subFrameNum = 1u;
        s.g7221Mode = p.g7221Mode;
    } else if (s.protocol == 9u) {
        s.aacWinType = p.enWinType;
        s.aacPktMode = p.PktMode;
        s.aacLatmBandMode = p.LatmBandMode;
        // Zero is raised to 1 because CalcPktNum multiplies the packet time by this count for
        // protocol 9; a zero would make the packet time zero and the calculation fail.
        s.subFrameNum = p.SubFrameNum == 0u ? 1u : p.SubFrameNum;
    } else if (s.protocol != 17u) {
        s.subFrameNum = 1u;
    } else {
        s.subFrameNum = 1u;
    }
    AUDM_LOGI("[%s]set decoder diff params: aacld param PktMode:%d, LatmBandMode:%d, WinType:%d, SubFrameNum:%d", Name(),
              static_cast<int>(s.aacPktMode), static_cast<int>(s.aacLatmBandMode), static_cast<int>(s.aacWinType),
              static_cast<int>(s.subFrameNum));
}

// Derives payloadBytes and frameSamples from protocol, rate and frame time. A rate index above 7
// is the one failure; a protocol without a rule is logged, gets a frame length of 0 and still
// returns success.
uint32_t CalcFrameLen(Site &s)
{
    if (s.sampleRate > 7u) {
        AUDM_LOGE("Invalid Sample Rate <%#x>", s.sampleRate);
        return 1u;
    }
    const uint32_t p = s.protocol;
    if (p <= 4u) {
        s.payloadBytes = 160u;
    } else if (p == 6u) {
        s.payloadBytes = 40u;
    } else if (p == 8u) {
        s.payloadBytes = 20u;
    } else if (p == 9u || p == 11u || (p >= 13u && p <= 17u)) {
        // For these protocols no fixed payload size is derived; the field stays 0.
        s.payloadBytes = 0u;
    } else {
        // Kilobits per second times milliseconds is bits: 64 * 20 / 8 gives 160 bytes. The float
        // arithmetic keeps a fractional frame time until the final cut to an integer.
        s.payloadBytes = static_cast<uint32_t>(static_cast<float>(s.bitRateKbps) * s.frameMs / 8.0f);
    }
    const uint32_t hz = RateHz(s.sampleRate);
    if (p <= 4u || p == 6u || p == 8u || (p >= 13u && p <= 18u)) {
        // Samples per channel in one frame time: 8000 * 20 / 1000 gives 160, and 48000 * 10 / 1000
        // gives 480.
        s.frameSamples = static_cast<uint32_t>(static_cast<float>(hz) * s.frameMs / 1000.0f);
    } else if (p == 9u) {
        // Protocol 9 takes its frame length from the window type, not from frameMs: 480 samples
        // for type 1, otherwise 512.
        s.frameSamples = s.aacWinType == 1u ? 480u : 512u;
    } else if (p == 11u) {
        s.frameSamples = 0u;
    } else {
        s.frameSamples = 0u;
        AUDM_LOGE("[%s]Unknow Protocol, Get Send Frame Len Failed! DecProtocol[%#x]", Name(), p);
    }
    AUDM_LOGI("[%s]Dec ulSendFrameLen[%u]", Name(), s.frameSamples);
    return 0u;
}

// Needs frameSamples from CalcFrameLen and the fields from SetSiteDiffProtInfo, so both run
// earlier. On failure the handle stays null and the caller releases the site.
uint32_t CreateAcm(Site &s)
{
    if (s.protocol == 9u && s.sampleRate == 3u) {
        // Loss concealment is switched off in the record as well as in the decoder parameters for
        // protocol 9 at 32 kHz, so later readers of enablePLC see what the decoder was given.
        s.enablePLC = 0u;
        AUDM_LOGI("[%s]Dec site enablePLC[0x%x]", Name(), s.enablePLC);
    }
    AcmDecPara para;
    std::memset(&para, 0, sizeof(para));
    para.ulFrameLen = s.frameSamples;
    para.enAllocMemMode = ACM_MEM_AUTO;
    para.pfMalloc = CodecAlloc;
    para.pfFree = CodecFree;
    para.stDecInfo.enProtocol = s.protocol;
    para.stDecInfo.enSampleRate = s.sampleRate;
    para.stDecInfo.enTrack = s.channelCount;
    para.stDecInfo.enBitrate = s.bitRateKbps;
    para.stDecInfo.bEnablePlc = s.enablePLC;
    para.stDecInfo.fPackTimeLen = s.frameMs;
    para.stDecInfo.ulSubFrameNum = s.subFrameNum;
    para.stDecInfo.enWinType = s.aacWinType;
    para.stDecInfo.enPktMode = s.aacPktMode;
    para.stDecInfo.enLatmBandMode = s.aacLatmBandMode;
    para.stDecInfo.ulObjectType = s.g7221Mode;
    int32_t err = 0;
    s.decoderHandle = AcmDec_Create(&para, &err);
    if (s.decoderHandle == nullptr) {
        AUDM_LOGE("Create ACM Dec Error, Add Dec Site Failed! ulSiteIndex[%d] DecProtocol[%s], ErrCode[%#x]",
                  static_cast<int>(s.siteIndex), Proto(s.protocol), static_cast<unsigned>(err));
        return 1u;
    }
    return 0u;
}

// Called when a site is built and again by ResetFecPt. The media payload type is passed in because
// it can differ from the site's own payloadType. It is recorded in fecMediaPt on success alone,
// and ProcLoop compares the two to decide whether a rebuild is needed.
uint32_t CreateFec(Site &s, uint32_t mediaPt)
{
    s.fecPayloadType = AUD_DEC_FEC_PT;
    s.fecType = 1u;
    AcmFecDecParams fp = {};
    fp.context = s.siteIndex;
    fp.maxPktSize = 1280u;
    fp.fecPT = s.fecPayloadType;
    fp.mediaPT = mediaPt;
    fp.pfnOutRtpPktData = ProFecOut;
    s.fecHandle = AcmFec_DecCreate(&fp);
    if (s.fecHandle == nullptr) {
        AUDM_LOGE("Create ACM Fec Error, Add Dec Site Failed! ulSiteIndex[%d] DecProtocol[%s]",
                  static_cast<int>(s.siteIndex), Proto(s.protocol));
        return 1u;
    }
    s.fecMediaPt = mediaPt;
    return 0u;
}

// Builds the adaptive buffer in memory owned by the site: ask for the size, allocate and zero the
// block, create the buffer on it, then attach the decode callback and initialise. A failure after
// the allocation goes through ReleaseAjb, so neither handle nor memory is left behind.
uint32_t AjbCreate(Site &s)
{
    char version[JBX_JB_VERSION_SIZE + 1] = {0};
    if (JBX_JB_GetVersion(version, static_cast<int32_t>(sizeof(version))) != JBX_JB_OK) {
        AUDM_LOGE("[%s]JBX_JB_GetVersion Failed!", Name());
        return 1u;
    }
    AUDM_LOGI("[%s]JBX AJB Version:%s", Name(), version);
    const uint32_t size = JBX_JB_GetMemorySize();
    if (size < 1u) {
        return 1u;
    }
    s.ajbMemory = Alloc(size);
    if (s.ajbMemory == nullptr) {
        return 1u;
    }
    std::memset(s.ajbMemory, 0, size);
    // The creation parameters live in the site record, not on the stack, so they last as long as
    // the site does.
    JbxCreateParam &c = s.ajbCreateRecord;
    c.ulUserId = s.siteIndex;
    c.ulLogLevel = 1u;
    c.pfGetTimeMs = NowMs;
    c.pfPrint = AjbPrintf;
    c.pfFreePacket = AjbRtpMemFree;
    c.pfReserved1 = AjbReserved;
    c.pfReserved2 = AjbReserved;
    c.pMemory = s.ajbMemory;
    if (JBX_JB_Create(&s.ajbHandle, &c) != JBX_JB_OK || s.ajbHandle == nullptr) {
        // After a failed create the handle is forced to null, so ReleaseAjb frees the memory
        // without trying to destroy a buffer that was never made.
        s.ajbHandle = nullptr;
        ReleaseAjb(s);
        return 1u;
    }
    if (JBX_JB_SetDecodeCallback(s.ajbHandle, s.ajbHandle, AjbDecode) != JBX_JB_OK ||
        AjbInit(s.ajbHandle, s.sampleRate, s.channelCount, s.protocol) != 0) {
        ReleaseAjb(s);
        return 1u;
    }
    return 0u;
}

// Builds the fixed-depth buffer. With a video delay of 100 ms, a jitter delay of 60 ms and 20 ms
// packets, CalcPktNum gives 8, and the default jitter count is added to that.
uint32_t CreateClassicJb(Site &s)
{
    uint32_t packets = 0u;
    const uint32_t r = CalcPktNum(g_glb.videoDelay[s.siteIndex] + g_glb.jittDelay[s.siteIndex], s, &packets);
    if (r != 0u) {
        AUDM_LOGE("[%s]AudDecCalcJittNum() failed. lRet<%d>", Name(), static_cast<int>(r));
        // A failed calculation does not stop the creation; the buffer then starts at the default
        // depth with no extra packets for delay.
        packets = 0u;
    }
    s.jitterNum = packets + s.defaultJitterNum + (s.protocol == 18u ? 1u : 0u);
    AudioJitBufParams jp = {};
    jp.udwPayloadType = s.payloadType;
    jp.udwMaxCanSortPackets = 75u;
    jp.udwJitterNum = s.jitterNum;
    uint32_t err = 0u;
    s.jbHandle = AudioJitBufCreat(&jp, &err);
    if (s.jbHandle == nullptr) {
        AUDM_LOGE("Create Jitter Buff Failed. ErrCode[%#x]", err);
        return 1u;
    }
    AUDM_LOGI("Create JBXAjb Success.");
    return 0u;
}

// Exactly one kind of buffer is made per site, so code that uses the handles must test which of
// ajbHandle and jbHandle is set.
uint32_t EnableAjb(Site &s)
{
    AUDM_LOGI("[%s]dec site[%d], enableAjb:%u", Name(), static_cast<int>(s.siteIndex), s.ajbEnabled);
    uint32_t r = 0u;
    if (s.ajbEnabled != 0u) {
        r = AjbCreate(s);
        if (r != 0u) {
            AUDM_LOGE("Create JBXAjb Failed.");
        }
    } else {
        r = CreateClassicJb(s);
    }
    if (r != 0u) {
        AUDM_LOGE("create ajb failed, ret:0x%x", r);
    }
    return r;
}

// Makes the work and delivery buffers and, where the site rate differs from the output rate, a
// resampler. On failure it returns with whatever was made still in the record; AddDecoder's
// ReleaseSite frees it.
uint32_t CreateSrcAndBuffers(Site &s)
{
    // The per-site decode and delivery buffers: the largest decode, and that decode after
    // conversion to the output rate (up to six times more samples from 8 kHz).
    s.work = static_cast<int16_t *>(Alloc(kMaxDecodeSamples * sizeof(int16_t)));
    const uint32_t in = RateHz(s.sampleRate);
    const uint32_t out = RateHz(g_glb.outRate);
    // The rate ratio rounded up, plus one for headroom. From 8 kHz to 48 kHz it is 55999 / 8000 =
    // 6, plus 1 = 7; with equal rates it is 2. An unknown input rate would divide by zero, hence
    // the 1.
    const uint32_t factor = in == 0u ? 1u : (out + in - 1u) / in + 1u;
    s.deliverCap = kMaxDecodeSamples * (factor < 1u ? 1u : factor);
    s.deliver = static_cast<int16_t *>(Alloc(static_cast<size_t>(s.deliverCap) * sizeof(int16_t)));
    if (s.work == nullptr || s.deliver == nullptr) {
        return 1u;
    }
    // At equal rates srcHandle stays null, which is a valid state and not an error.
    if (s.sampleRate == g_glb.outRate) {
        return 0u;
    }
    s.srcHandle = AcmSrc_Create(s.channelCount, s.sampleRate, g_glb.outRate, 32u, 2u);
    if (s.srcHandle == nullptr) {
        AUDM_LOGE("Create Dec Src Failed, Add Dec Site Failed! siteIndex[%d] decProtocol[0x%x]",
                  static_cast<int>(s.siteIndex), s.protocol);
        return 1u;
    }
    return 0u;
}

// Builds a site step by step: record, frame length, codec, FEC, optional network adaptation,
// jitter buffer, then sample buffers and resampler. After the record is claimed, a failed required
// step calls ReleaseSite, so the site is either complete or free again. Bad input and an occupied
// site are refused before anything is changed.
void AddDecoder(AudSerMsg *msg)
{
    // The high byte of the sub id holds a number of bytes to take off the data length, and the low
    // byte stays as the sub id. With 0x0300 and a length of 200, the length becomes 197 and the
    // sub id 0. The result never drops below 0.
    const uint32_t cut = msg->uwSubMsgID >> 8;
    if (cut != 0u) {
        msg->sdwParam2 = msg->sdwParam2 > static_cast<int32_t>(cut) ? msg->sdwParam2 - static_cast<int32_t>(cut) : 0;
        msg->uwSubMsgID = static_cast<uint16_t>(msg->uwSubMsgID & 0xFFu);
    }
    const auto *p = static_cast<const AudDecSiteParam *>(AudSerMsgGetData(msg, sizeof(AudDecSiteParam)));
    if (p == nullptr) {
        AUDM_LOGE("Dec Info Is NULL, Add Decoder Failed!");
        return;
    }
    AudDecSiteParam prm;
    // The request is copied so that the rest of the work does not depend on the message block.
    std::memcpy(&prm, p, sizeof(prm));
    AUDM_LOGI("[%s]SiteIndex[%d] Protocol[%s] enWinType[%#x] SampleRate[%s] ChnNum[%#x] DecRate[%s]", Name(),
              static_cast<int>(prm.siteIndex), Proto(prm.protocol), prm.enWinType, AudGetSampleRateName(prm.sampleRate),
              prm.chnNum, AudGetBitRateName(prm.decRate));
    AUDM_LOGI("[%s]useFecDec[%d] FecDecRtpPt<%u> PTVal<%u> FecVer<%u> RedPT:[%d] is1V1A[%d]", Name(),
              static_cast<int>(prm.useFecDec), prm.FecDecRtpPt, prm.PTVal, prm.FecVer, static_cast<int>(prm.RedPT),
              static_cast<int>(prm.is1V1A));
    // Must come before the table is indexed; SetSiteInfo repeats no range check.
    if (prm.siteIndex >= AUD_DEC_SITE_NUM) {
        AUDM_LOGE("Bad Site Index, Add Decoder Failed! siteIndex[%d]", static_cast<int>(prm.siteIndex));
        return;
    }
    Site &s = g_sites[prm.siteIndex];
    // An occupied site is refused and keeps running. Replacing a decoder therefore takes a delete
    // first; going on here would let ClearSite wipe live handles.
    if (s.inUse != 0u) {
        AUDM_LOGE("Site Has In Conf, can't Add Dec Again! inUse[%d] siteIndex[%d]", static_cast<int>(s.inUse),
                  static_cast<int>(prm.siteIndex));
        return;
    }
    (void)SetSiteInfo(prm);
    SetSiteDiffProtInfo(s, prm);
    if (CalcFrameLen(s) != 0u) {
        AUDM_LOGE("AudDecSetSiteInfo fail, ret[%d]", 1);
        ReleaseSite(s, false);
        return;
    }
    if (CreateAcm(s) != 0u) {
        AUDM_LOGE("AudDecCreateAcm fail, ret[%d]", 1);
        ReleaseSite(s, false);
        return;
    }
    // The position is deliberate: CreateAcm above must see the rate and channel count that were
    // asked for, while the jitter buffer and resampler made below must see the decoder's output
    // format. Moving it either way would give one side the wrong format.
    if (s.protocol == 18u) {
        // The raw PCM decoder takes any of its frame formats up to the site's and always hands
        // out two 48 kHz channels: the buffer, the resampler and the delivery work on that.
        s.sampleRate = 5u;
        s.channelCount = 2u;
    }
    if (CreateFec(s, s.payloadType) != 0u) {
        AUDM_LOGE("AudDecCreateFEC fail, ret[%d]", 1);
        ReleaseSite(s, false);
        return;
    }
    if (s.netAteEnabled != 0u) {
        const uint32_t r = NetAteInit(s.siteIndex);
        // Network adaptation is optional. If it cannot start, its parts are released, the flag is
        // cleared and the site is still built.
        if (r != 0u) {
            AUDM_LOGE("AudDecNetATEInit Failed. lRet:[%d]", static_cast<int>(r));
            NetAteRelease(s);
            s.netAteEnabled = 0u;
        }
    }
    AUDM_LOGI("[%s]NotifyAjbEnable! bAjbEnalbe[%d]", Name(), static_cast<int>(s.ajbEnabled));
    (void)SendSimple(TASKIDX_AUDDEC, TASKIDX_AUDAO, AUD_MSG_SET_AJB_ENABLE, static_cast<intptr_t>(s.ajbEnabled), 0);
    if (EnableAjb(s) != 0u) {
        ReleaseSite(s, false);
        return;
    }
    if (CreateSrcAndBuffers(s) != 0u) {
        AUDM_LOGE("AudDecCreateAcmSrc fail, ret[%d]", 1);
        ReleaseSite(s, false);
        AUDM_LOGE("Failed To Create DecSrc");
        return;
    }
    // Empties the output queue before the hold is lifted, so frames left from an earlier decoder
    // on this site do not play.
    ClearDecOutQue(s.siteIndex);
    (void)SendSimple(TASKIDX_AUDMCTRL, TASKIDX_AUDMCTRL, AUD_MSG_DEC_HOLD, static_cast<intptr_t>(s.siteIndex), 0);
    AUDM_LOGI("[%s]Create Dec Site Success!!! ulSiteIndex[%d] DecProtocol[%s]", Name(), static_cast<int>(s.siteIndex),
              Proto(s.protocol));
}

// Releases the site, then tells the other tasks: a zeroed report goes to TASKIDX_AUDSWH, and a
// write position reset and the delete notice go to TASKIDX_AUDAO. Deleting an idle site is
// allowed; the release finds nothing and the notices are still sent.
void DelDecoder(AudSerMsg *msg)
{
    // The unsigned cast turns a negative index into a very large one, so the single upper bound
    // test below rejects both cases.
    const uint32_t site = static_cast<uint32_t>(msg->sdwParam1);
    AUDM_LOGI("[%s]Aud Pro Del Dec Msg, ulSiteIndex[%d]", Name(), static_cast<int>(site));
    if (site >= AUD_DEC_SITE_NUM) {
        AUDM_LOGE("[%s]Bad Site Index, Del Dec Failed! ulSiteIndex[%d]", Name(), static_cast<int>(site));
        return;
    }
    Site &s = g_sites[site];
    ReleaseSite(s, s.inUse != 0u);
    ClearDecOutQue(site);
    static const uint8_t kZero[AUD_DEC_REPORT_WORDS * 4u] = {0};
    const uint32_t r = SendData(TASKIDX_AUDDEC, TASKIDX_AUDSWH, AUDS_MSG_RESET_DEC_INFO, kZero, sizeof(kZero),
                                static_cast<uint16_t>(site));
    if (r == 0u) {
        AUDM_LOGI("Send reset ReportDecInfo Msg ok");
    } else {
        AUDM_LOGE("Send reset ReportDecInfo Msg Failed! ret[0x%x]", r);
    }
    (void)SendSimple(TASKIDX_AUDDEC, TASKIDX_AUDAO, AUD_MSG_MSC_RESET_WRT_POS, 0, 0);
    (void)SendSimple(TASKIDX_AUDDEC, TASKIDX_AUDAO, AUD_MSG_DEL_DECODER, msg->sdwParam1, msg->sdwParam2);
    AUDM_LOGI("[%s]Del Dec Site Success! ulSiteIndex[%d]", Name(), static_cast<int>(site));
}

// Shared lookup for the control messages: it returns the record only for a valid index in use, and
// otherwise logs and returns null.
Site *InUse(uint32_t site)
{
    if (site >= AUD_DEC_SITE_NUM) {
        AUDM_LOGE("[%s]Invalid SiteIndex[%u]", Name(), site);
        return nullptr;
    }
    if (g_sites[site].inUse == 0u) {
        AUDM_LOGE("[%s]Site is Unuse, SiteIndex[%u]", Name(), site);
        return nullptr;
    }
    return &g_sites[site];
}

// Recomputes the depth of a running classic buffer from both delays and applies it. The caller
// must have checked jbHandle. If CalcPktNum fails, packets is still 0 and the default depth is
// applied.
void UpdateClassicJitNum(Site &s)
{
    uint32_t packets = 0u;
    (void)CalcPktNum(g_glb.videoDelay[s.siteIndex] + g_glb.jittDelay[s.siteIndex], s, &packets);
    s.jitterNum = s.defaultJitterNum + packets;
    AudioJitBufParams jp = {};
    jp.udwJitterNum = s.jitterNum;
    (void)AudioJitBufControl(s.jbHandle, AUDIOJITBUF_CMD_JITTER, &jp);
}

void SetVASync(AudSerMsg *msg)
{
    const uint32_t site = static_cast<uint32_t>(msg->sdwParam1);
    const uint32_t delay = static_cast<uint32_t>(msg->sdwParam2);
    if (site >= AUD_DEC_SITE_NUM || delay > 300u) {
        AUDM_LOGE("[%s]Invalid SiteIndex[%u]", Name(), site);
        return;
    }
    // Stored before the site is checked, so a delay that arrives early is kept and CreateClassicJb
    // uses it when the site is made.
    g_glb.videoDelay[site] = delay;
    Site &s = g_sites[site];
    if (s.inUse == 0u) {
        AUDM_LOGE("[%s]Site is Unuse, Jitt Ctrl Failed! ulSiteIndex[%d]", Name(), static_cast<int>(site));
        return;
    }
    // A site with the adaptive buffer has no jbHandle and ends here; its new delay is remembered
    // but not applied.
    if (s.jbHandle == nullptr) {
        AUDM_LOGE("[%s]JittBuffHandle is NULL,Jitt Ctrl Failed! ulSiteIndex[%d]", Name(), static_cast<int>(site));
        return;
    }
    UpdateClassicJitNum(s);
}

void JittCtrl(AudSerMsg *msg)
{
    const uint32_t port = static_cast<uint32_t>(msg->sdwParam1);
    const uint32_t delay = static_cast<uint32_t>(msg->sdwParam2);
    const uint32_t low = port & 0xFFFFu;
    // The port needs 0xAA in its top byte and 1 to 39 in its low 16 bits, and the delay may be at
    // most 1000 ms. 0xAA000005 passes, while 0xAA000028 fails because its low part is 40.
    if ((port >> 24) != 0xAAu || low < 1u || low > 39u || delay >= 1001u) {
        AUDM_LOGE("[%s]set jit num param invalid: chnnel[0%x], decDelayms:%d", Name(), port, static_cast<int>(delay));
        return;
    }
    const int32_t ch = AudsGetCodecStreamChannel(port, AUDS_CODEC_DIRECT_DEC);
    if (ch < 0 || ch >= static_cast<int32_t>(AUD_DEC_SITE_NUM)) {
        AUDM_LOGE("[%s]dec site idx error", Name());
        return;
    }
    const uint32_t site = static_cast<uint32_t>(ch);
    g_glb.jittDelay[site] = delay;
    Site &s = g_sites[site];
    if (s.inUse == 0u || s.jbHandle == nullptr) {
        AUDM_LOGE("[%s]Site [%u] invalid, used[%u], handle ? %u", Name(), site, s.inUse, s.jbHandle != nullptr ? 1u : 0u);
        return;
    }
    UpdateClassicJitNum(s);
}

void SetDefJitNum(AudSerMsg *msg)
{
    uint32_t n = static_cast<uint32_t>(msg->sdwParam1);
    // Clamped to 1 to 50, so 0 becomes 1 and 80 becomes 50. Sites made from now on take the new
    // value; existing ones keep their copy.
    n = n == 0u ? 1u : (n > 50u ? 50u : n);
    AUDM_LOGI("[%s]Set Def Jit, Old:%u New:%u", Name(), g_glb.defJitNum, n);
    g_glb.defJitNum = n;
}

// The payload type is fixed when the FEC decoder is created, so a change means deleting it and
// making another. If the new one cannot be made, the whole site is released, because a site is not
// kept without its FEC decoder.
void ResetFecPt(uint32_t site, uint32_t mediaPt)
{
    if (site >= AUD_DEC_SITE_NUM || g_sites[site].fecHandle == nullptr) {
        AUDM_LOGE("[%s]Invalid SiteIndex[%u]", Name(), site);
        return;
    }
    Site &s = g_sites[site];
    (void)AcmFec_DecDelete(s.fecHandle);
    s.fecHandle = nullptr;
    if (CreateFec(s, mediaPt) != 0u) {
        ReleaseSite(s, false);
    }
}

// Turns stream loopback on or off for a decode site, then restarts network adaptation and the
// adaptive buffer so they do not carry state from the previous source into the new one.
void ProcLoop(AudSerMsg *msg)
{
    const uint32_t encPort = static_cast<uint32_t>(msg->sdwParam1);
    const uint32_t decPort = static_cast<uint32_t>(msg->sdwParam2);
    const int32_t enc = AudsCodecPortToChannel(encPort, AUDS_CODEC_DIRECT_ENC);
    const int32_t dec = AudsCodecPortToChannel(decPort, AUDS_CODEC_DIRECT_DEC);
    // Both channels must lie in 1 to 40, and the decode channel must also be below the table size
    // since it indexes g_sites directly.
    if (enc < 1 || enc > 40 || dec < 1 || dec > 40 || dec >= static_cast<int32_t>(AUD_DEC_SITE_NUM)) {
        AUDM_LOGE("invalid srcPort[0x%x] encodeChannel[%d] or dstPort[0x%x] decodeChannel[%d]", encPort, enc, decPort, dec);
        return;
    }
    Site &s = g_sites[dec];
    s.loop = msg->uwSubMsgID != 0u ? 1u : 0u;
    s.loopEncodeChannel = static_cast<uint32_t>(enc);
    // When the loop ends and the FEC decoder is set to another media type, a request to go back to
    // the site's own payloadType is posted. ProCtrlMsg handles that message through ResetFecPt, so
    // the swap happens in a later message and not here.
    if (s.loop == 0u && s.payloadType != s.fecMediaPt) {
        if (SendSimple(TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, AUD_MSG_RESET_DECFEC_PT, dec,
                       static_cast<int32_t>(s.payloadType)) != 0u) {
            return;
        }
    }
    (void)NetAteReset(static_cast<uint32_t>(dec));
    if (s.ajbHandle != nullptr) {
        (void)AjbInit(s.ajbHandle, s.sampleRate, s.channelCount, s.protocol);
    }
    AUDM_LOGI("reset netate/ajb, for set[%u] dec stream loop, loop[%u]", static_cast<uint32_t>(dec), s.loop);
}

void FecCtrl(AudSerMsg *msg)
{
    // The block holds three words: site, command and argument. The site word is checked before
    // use, and the site must have a FEC decoder.
    const auto *w = static_cast<const uint32_t *>(AudSerMsgBlock(msg, 12u));
    if (w == nullptr || w[0] >= AUD_DEC_SITE_NUM || g_sites[w[0]].fecHandle == nullptr) {
        AUDM_LOGE("[%s]Invalid SiteIndex[%u]", Name(), w != nullptr ? w[0] : 0u);
        return;
    }
    Site &s = g_sites[w[0]];
    uint32_t arg = w[2];
    if (w[1] == 1u) {
        // The new type is recorded only after the FEC decoder has accepted it, so fecType keeps
        // matching the decoder's setting.
        if (AcmFec_DecControl(s.fecHandle, 1u, &arg) == 0u) {
            s.fecType = w[2];
        }
    } else if (w[1] == 0u) {
        (void)AcmFec_DecControl(s.fecHandle, 0u, &arg);
    } else {
        AUDM_LOGE("[%s]AcmFecCmd Into default !", Name());
    }
}

void Quit(AudSerMsg *)
{
    AUDM_LOGI("[%s]DEC Task Rcv Quit Msg!", Name());
    // The acknowledgement is sent before the message loop is told to stop. If it cannot be sent,
    // that is logged and the task quits all the same.
    if (SendSimple(TASKIDX_AUDDEC, TASKIDX_AUDCTRL, AUD_MSG_QUIT_ACK, TASKIDX_AUDDEC, 0) != 0u) {
        AUDM_LOGE("[%s]DEC Snd Quit Ack To S_CTRL Failed.", Name());
    }
    AudsGetTaskInfo()->isLoop[TASKIDX_AUDDEC] = 0u;
    AUDM_LOGI("DEC TASK QUIT");
    (void)AudSerQuitTaskMsgLoop(TASKIDX_AUDDEC);
}

}  // namespace

// Converts a delay to whole packets, rounding down. 160 samples at 8 kHz are 20 ms, so a delay of
// 90 ms gives 4. On error the output is 0, so callers that ignore the result still get a usable
// number.
uint32_t CalcPktNum(uint32_t delayMs, const Site &s, uint32_t *packets)
{
    *packets = 0u;
    // Also protects the division below, since RateHz returns 0 for an index above 7.
    if (s.sampleRate > 7u) {
        return AUD_DEC_ERR_PARAM;
    }
    uint32_t pkt = s.frameSamples * 1000u / RateHz(s.sampleRate);
    if (s.protocol == 9u) {
        // A protocol 9 packet carries several frames. 512 samples at 48 kHz are 10 ms after
        // truncation, so two sub-frames count as 20 ms.
        pkt *= s.subFrameNum;
    }
    // Reached when frameSamples is 0, as CalcFrameLen leaves it for protocol 11, or when a frame
    // lasts under 1 ms. Dividing by it would fault.
    if (pkt == 0u) {
        AUDM_LOGE("[%s]ulPktTimeLen<0>!!! frameLen<%u> * AUD_MS_PER_SEC<%u> / SampleRate<%u>", Name(), s.frameSamples,
                  1000u, RateHz(s.sampleRate));
        return AUD_DEC_ERR;
    }
    *packets = delayMs / pkt;
    return 0u;
}

// Sets up a created buffer and is also used by ProcLoop to restart one in place. Bad input gives
// -1, otherwise the result is that of JBX_JB_Init; AjbCreate takes anything but 0 as failure.
int32_t AjbInit(JbxJb *handle, uint32_t rateEnum, uint32_t channels, uint32_t protocol)
{
    if (handle == nullptr || rateEnum >= 8u) {
        AUDM_LOGE("[%s]JBX_JB_Init failed! invalid enSampleRate:[%d]\n", Name(), static_cast<int>(rateEnum));
        return -1;
    }
    if (channels >= 5u) {
        AUDM_LOGE("[%s]JBX_JB_Init failed! invalid uwChannelNum:[%hu]\n", Name(), static_cast<unsigned short>(channels));
        return -1;
    }
    JbxInitParam ip = {};
    ip.ulMode = 1u;
    ip.ulStartupDelayMs = 100u;
    ip.ulMaxDelayMs = 4000u;
    ip.ulPlcType = 0u;
    // The AI concealment type needs both protocol 17 and the aiplc setting in the configuration;
    // otherwise the type stays 0.
    if (protocol == 17u) {
        const AudmXmlCfg *cfg = AudmGetXmlCfg();
        if (cfg != nullptr && cfg->aiplc != 0u) {
            ip.ulPlcType = JBX_JB_PLC_AI;
        }
    }
    return JBX_JB_Init(handle, &ip, RateHz(rateEnum), 0u, channels);
}

// Handles what arrives from TASKIDX_AUDCTRL. AudDecMsgHandler already holds Lock(), so the cases
// change the site records and globals directly.
void ProCtrlMsg(AudSerMsg *msg)
{
    switch (msg->uwMsgID) {
    case AUD_MSG_RTP_DATA: AudDecProAudioData(msg); break;
    case AUD_MSG_SET_SAMPLERATE_AND_FRAMELEN: {
        const uint32_t rate = static_cast<uint32_t>(msg->sdwParam1);
        const uint32_t frame = static_cast<uint32_t>(msg->sdwParam2);
        // The output rate may be 16 or 48 kHz and the frame code 0 to 2; any other combination is
        // ignored and the old settings stay.
        if ((rate == 1u || rate == 5u) && frame <= 2u) {
            g_glb.outRate = rate;
            g_glb.outFrame = frame;
            // Frame code 1 means 10 ms, and 0 and 2 mean 8 ms. At 48 kHz that is 480 or 384
            // samples, and at 16 kHz 160 or 128.
            AudDecSetOutFrameSamples(RateHz(rate) * (frame == 1u ? 10u : 8u) / 1000u);
        }
        break;
    }
    case AUD_MSG_DBG_RTP_RCV_SWITCH:
    case AUD_MSG_DBG_RTP_RCV_SET: (void)DebugMsg(msg); break;
    case AUD_MSG_QUIT: Quit(msg); break;
    case AUD_MSG_ADD_DECODER: AddDecoder(msg); break;
    case AUD_MSG_DEL_DECODER: DelDecoder(msg); break;
    case AUD_MSG_CHAN_SPK_QUIET:
        if (Site *s = InUse(static_cast<uint32_t>(msg->sdwParam1))) {
            s->micMute = static_cast<uint32_t>(msg->sdwParam2);
        }
        break;
    case AUD_MSG_PLC_SWITCH: break;
    case AUD_MSG_FEC_SWITCH:
        if (InUse(static_cast<uint32_t>(msg->sdwParam1)) != nullptr) {
            AUDM_LOGI("[%s]FEC Switch Dec Success!!! siteIndex<%u> fecEnable<%u>", Name(),
                      static_cast<uint32_t>(msg->sdwParam1), static_cast<uint32_t>(msg->sdwParam2));
        }
        break;
    case AUD_MSG_ADD_CODEC_CAP: {
        const auto *cap = static_cast<const AudDecCodecCap *>(AudSerMsgGetData(msg, sizeof(AudDecCodecCap)));
        if (cap == nullptr) {
            AUDM_CHECK_PTR_LOG("pstCodecCap");
            break;
        }
        // Both indexes come from the message and address the two-dimensional table, so they are
        // checked before the copy.
        if (cap->param.siteIndex > 39u || cap->capIndex > 29u) {
            AUDM_LOGE("Pro Add Codec Cap Failed, SiteIndex[%u] capIndex[u]", cap->param.siteIndex);
            break;
        }
        g_caps[cap->param.siteIndex][cap->capIndex] = *cap;
        break;
    }
    case AUD_MSG_DEL_CODEC_CAP: {
        const uint32_t site = static_cast<uint32_t>(msg->sdwParam1);
        // Site 0 is skipped, so its capabilities stay in place.
        if (site != 0u && site < AUD_DEC_SITE_NUM) {
            std::memset(g_caps[site], 0, sizeof(g_caps[site]));
        }
        break;
    }
    case AUD_MSG_OUTPUT_CHANNEL_GAIN: {
        const uint32_t site = static_cast<uint32_t>(msg->sdwParam1);
        AUDM_LOGI("Dec Output Channel Gain Set, ulSiteIndex [%d], outPutGainVal [%d]", static_cast<int>(site),
                  static_cast<int>(msg->sdwParam2));
        if (site >= AUD_DEC_SITE_NUM) {
            AUDM_LOGE("Dec Output Channel Gain Set For Invalid SiteIndex[%u]", site);
        } else if (g_sites[site].inUse == 0u) {
            AUDM_LOGE("Dec Output Channel Gain Set For Unuse SiteIndex[%u], Set Site Dec Failed!", site);
        } else {
            g_sites[site].outputGain = static_cast<uint32_t>(msg->sdwParam2);
        }
        break;
    }
    case AUD_MSG_DEC_HOLD:
        if (Site *s = InUse(static_cast<uint32_t>(msg->sdwParam1))) {
            s->hold = static_cast<uint32_t>(msg->sdwParam2);
            AUDM_LOGI("Hold Dec, Site[%u] Hold[%u]", s->siteIndex, s->hold);
        }
        break;
    case AUD_MSG_DEC_SITE_STREAM_INFO: {
        const auto *info = static_cast<const AudsCodecStreamInfo *>(AudSerMsgGetData(msg, sizeof(AudsCodecStreamInfo)));
        const uint32_t add = msg->uwSubMsgID != 0u ? 1u : 0u;
        if (info == nullptr || AudsDecStreamOnEncStreamRelease(info, AUDS_CODEC_DIRECT_DEC, add) != 0u) {
            AUDM_LOGE("update dec site stream info failed, add:%u", add);
        }
        break;
    }
    case AUD_MSG_DEV_STREAM_CONNECT:
        if (AudsDecodeStreamConnectOutput(static_cast<uint32_t>(msg->sdwParam1), static_cast<uint32_t>(msg->sdwParam2),
                                          1u) == 0u) {
            const int32_t ch = AudsGetCodecStreamChannel(static_cast<uint32_t>(msg->sdwParam1), AUDS_CODEC_DIRECT_DEC);
            AcmQueMgr *mgr = AudGetSysQueMgr();
            if (ch >= 0 && ch < static_cast<int32_t>(AUD_DEC_SITE_NUM) && mgr != nullptr) {
                (void)AcmQueClear(mgr, Q_DEC_OUT01_AO_MATRIX_F + static_cast<uint32_t>(ch), __FILE__, __LINE__);
            }
        }
        break;
    case AUD_MSG_DEV_STREAM_DISCONNECT:
        (void)AudsDecodeStreamConnectOutput(static_cast<uint32_t>(msg->sdwParam1), static_cast<uint32_t>(msg->sdwParam2), 0u);
        break;
    case AUD_MSG_STREAM_LOOP: ProcLoop(msg); break;
    case AUD_MSG_IN_STREAM_START:
        (void)AudsSetDecodeStreamStart(static_cast<uint32_t>(msg->sdwParam1), static_cast<uint32_t>(msg->sdwParam2));
        break;
    case AUD_MSG_SET_WATER_MARK_INFO: {
        const auto *w = static_cast<const uint32_t *>(AudSerMsgGetData(msg, 524u));
        const int32_t ch = w != nullptr ? AudsGetCodecStreamChannel(w[0], AUDS_CODEC_DIRECT_DEC) : -1;
        if (ch < 0 || ch > 39) {
            AUDM_LOGE("decChannel[%d] for decodePort[0x%x] is invalid", ch, w != nullptr ? w[0] : 0u);
        }
        break;
    }
    case AUD_MSG_RESET_DECFEC_PT:
        ResetFecPt(static_cast<uint32_t>(msg->sdwParam1), static_cast<uint32_t>(msg->sdwParam2));
        break;
    case AUD_MSG_SET_STREAM_HEAD_TYPE: {
        const int32_t ch = AudsGetCodecStreamChannel(static_cast<uint32_t>(msg->sdwParam1), AUDS_CODEC_DIRECT_DEC);
        if (ch >= 0 && ch < static_cast<int32_t>(AUD_DEC_SITE_NUM)) {
            // The record and its atomic copy are written together; AudDecGetSiteHeadType reads the
            // copy. The site need not be in use, but adding a decoder clears both, so a type set
            // earlier has to be sent again afterwards.
            g_sites[ch].streamHeadType = static_cast<uint32_t>(msg->sdwParam2);
            g_headType[ch].store(g_sites[ch].streamHeadType, std::memory_order_relaxed);
        }
        break;
    }
    case AUD_MSG_SYNC_VIDEO_DELAY: SetVASync(msg); break;
    case AUD_MSG_JITT_CTRL: JittCtrl(msg); break;
    case AUD_MSG_PLC_TEST:
        // The test switch is in the second parameter and the loss rate in the sub id.
        if (Site *s = InUse(static_cast<uint32_t>(msg->sdwParam1))) {
            s->testDropEnable = static_cast<uint32_t>(msg->sdwParam2);
            s->testLossRate = msg->uwSubMsgID;
        }
        break;
    case AUD_MSG_DEF_JIT_NUM: SetDefJitNum(msg); break;
    case AUD_MSG_FEC_DEC_CTRL: FecCtrl(msg); break;
    default:
        AUDM_LOGE("[%s]error msg! TaskID(0x%x) MsgID(0x%x).", Name(), msg->udwTaskID, static_cast<unsigned>(msg->uwMsgID));
        break;
    }
}

}  // namespace auddec

using namespace auddec;

// Resets the state and registers the memory and print hooks with the codec libraries. ClearSite
// releases nothing, so no site may still hold handles when this runs.
extern "C" void AudDecTaskInit(void)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    for (Site &s : g_sites) {
        ClearSite(s);
    }
    std::memset(g_caps, 0, sizeof(g_caps));
    g_glb = Globals();
    (void)AcmSrc_RegMemFunc(EngineAlloc, EngineFree, PrintF);
    (void)AcmSrc_SetTrace(0u, 0u);
    (void)AcmSrc_SetTrace(1u, 0u);
    (void)AcmSrc_SetTrace(2u, 0u);
    (void)AcmDec_SetTrace(0u, 0u);
    (void)AcmFec_RegMemFunc(FecAlloc, FecFree, PrintF);
    (void)AcmFec_SetTrace(0u, 0u);
    (void)AcmFec_SetTrace(1u, 0u);
    (void)AcmFec_SetTrace(2u, 0u);
}

// Entry for one task message. It parses the message before taking Lock(), then holds the lock
// through the dispatch so that AudDecCopySiteView and other lockers never see a half-applied
// change. A null or unparsable message returns an error; an unknown sender is logged and returns
// 0.
extern "C" int AudDecMsgHandler(TagMsgBlock *osMsg)
{
    if (osMsg == nullptr) {
        return static_cast<int>(AUD_DEC_ERR);
    }
    AudSerMsg msg = {};
    const uint32_t check = AudParseTaskMsg(osMsg, &msg, __FUNCTION__, AUD_TASK_LOG_MANAGER);
    if (check != 0u) {
        return static_cast<int>(check);
    }
    std::lock_guard<std::recursive_mutex> lock(Lock());
    g_glb.lastMsg = msg;
    switch (msg.udwTaskID) {
    case TASKIDX_AUDMCTRL:
    case TASKIDX_MSC:
        // These senders may deliver stream data only; any other id from them is dropped without a
        // log line.
        if (msg.uwMsgID == AUD_MSG_RTP_DATA) {
            AudDecProAudioData(&msg);
        }
        break;
    case TASKIDX_AUDAM:
    case TASKIDX_AUDSWH: AudDecProAudioData(&msg); break;
    case TASKIDX_AUDCTRL: ProCtrlMsg(&msg); break;
    case TASKIDX_AUDHALAO:
        AudDecGetOutData(&msg);
        // Must follow AudDecGetOutData: a thread in AudDecWaitTickAfter wakes on this count and
        // expects the frames of the tick to be there. It takes the tick mutex while Lock() is
        // held, so Lock() must not be taken by code that holds the tick mutex.
        NoteTickDone();
        break;
    default:
        AUDM_LOGE("[%s]error msg. udwTaskID[%u] uwMsgID[%u].", Name(), msg.udwTaskID, static_cast<unsigned>(msg.uwMsgID));
        break;
    }
    return 0;
}

extern "C" int32_t AudDecGetSiteHeadType(uint32_t site)
{
    if (site >= AUD_DEC_SITE_NUM) {
        AUDM_LOGE("[%s]Invalid SiteIndex[%u]", "AudDecGetSiteInfo", site);
        return -1;
    }
    // Reads the atomic copy without Lock(), so a stream writer does not wait for a decode in
    // progress. Relaxed order is enough because the value stands alone and no other data is
    // published with it.
    return static_cast<int32_t>(g_headType[site].load(std::memory_order_relaxed));
}

namespace {

// The ticks the task has handled, for the output task's driver: a period takes the frames the
// decode of the same tick delivers, so it must not start before that decode has ended.
struct TickSignal {
    std::mutex mu;
    std::condition_variable cv;
    uint64_t done = 0u;
    bool running = false;
};

TickSignal &Ticks()
{
    static TickSignal t;
    return t;
}

void SetRunning(bool on)
{
    TickSignal &t = Ticks();
    {
        // The flag changes under the mutex so that a waiter between testing its condition and
        // going to sleep cannot miss the wake-up. The notification comes after the unlock, so
        // woken threads do not block on it at once.
        std::lock_guard<std::mutex> lock(t.mu);
        t.running = on;
    }
    t.cv.notify_all();
}

// The decoder's entry of the stream paths' table, there while the task runs.
void InstallStreamPeer(bool on)
{
    // The lambda captures nothing and gets the flag through ctx. That pointer refers to this
    // call's parameter, so the edit has to finish before IAEStreamEditPeers returns.
    IAEStreamEditPeers(
        [](IAEStreamPeers *peers, void *ctx) {
            peers->decGetSiteHeadType = *static_cast<bool *>(ctx) ? AudDecGetSiteHeadType : nullptr;
        },
        &on);
}

}  // namespace

// Start-up order matters: wait for the control task, reset the state, then publish the stream
// entry and the running flag, and announce the task last. Messages are handled inside
// OsMsgTaskRoutineByName until the loop ends.
extern "C" int AudDecTaskEntry(OsTaskInfo *self)
{
    (void)self;
    AudWaitForCtrlTskInitOk(Name());
    AudDecTaskInit();
    InstallStreamPeer(true);
    SetRunning(true);
    (void)OsPthreadSetName(Name());
    AUDM_LOGI("[%s]AudDecTaskEntry Start OK!", Name());
    (void)AudSetTaskCpuAffinity(TASKIDX_AUDDEC);
    AudsAnnounceTaskInit(TASKIDX_AUDDEC);
    AudsGetTaskInfo()->isLoop[TASKIDX_AUDDEC] = 1u;
    AUDM_LOGI("[%s]DEC SysNotifyTaskStartup OK!", Name());
    if (OsMsgTaskRoutineByName(Name()) != 0u) {
        AUDM_LOGE("[%s]OsMsgTaskRoutineByName Failed", Name());
    }
    // Waiters are let go first, since no further tick will be counted, and then the stream paths
    // lose their entry into the decoder.
    SetRunning(false);
    InstallStreamPeer(false);
    return 0;
}

extern "C" uint64_t AudDecGetTickCount(void)
{
    TickSignal &t = Ticks();
    std::lock_guard<std::mutex> lock(t.mu);
    return t.done;
}

// Waits until more than seen ticks are done. Read AudDecGetTickCount before sending a tick and
// pass that value: with seen at 7 the call returns 1 once the count reaches 8, even if that
// happened before the wait began. It returns 0 on timeout, or at once if the task is not running
// and the count has not moved.
extern "C" uint32_t AudDecWaitTickAfter(uint64_t seen, uint32_t timeoutUs)
{
    TickSignal &t = Ticks();
    std::unique_lock<std::mutex> lock(t.mu);
    (void)t.cv.wait_for(lock, std::chrono::microseconds(timeoutUs), [&t, seen] { return t.done > seen || !t.running; });
    // The count is tested again because the wait also ends when the task stops, which does not
    // count as a finished tick.
    return t.done > seen ? 1u : 0u;
}

namespace auddec {

void NoteTickDone()
{
    TickSignal &t = Ticks();
    {
        std::lock_guard<std::mutex> lock(t.mu);
        ++t.done;
    }
    t.cv.notify_all();
}

}  // namespace auddec

extern "C" void AudDecSetAllocator(AudDecAllocFunc alloc, AudDecFreeFunc release)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    g_alloc = alloc;
    // A release function given without an allocator is ignored, so engine blocks are not passed to
    // a foreign release function.
    g_free = alloc != nullptr ? release : nullptr;
}

extern "C" uint32_t AudDecGetDefJitNum(void)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    return g_glb.defJitNum;
}

extern "C" uint32_t AudDecGetOutSampleRate(void)
{
    return g_glb.outRate;
}

extern "C" uint32_t AudsDecGetSamplesPerFrame(void)
{
    // Read with a relaxed atomic access so callers need not take Lock(). Writes from other threads
    // go through AudDecSetOutFrameSamples, which uses the matching atomic store.
    return __atomic_load_n(&g_glb.outSamples, __ATOMIC_RELAXED);
}

extern "C" void AudDecSetOutFrameSamples(uint32_t samples)
{
    __atomic_store_n(&g_glb.outSamples, samples, __ATOMIC_RELAXED);
}

// Copies one site's state under Lock(), so the fields belong to the same moment. Handles are
// reduced to 0 or 1 and never leave the task. An idle site is not an error: the call returns 0
// with inUse at 0, which the caller must check.
extern "C" uint32_t AudDecCopySiteView(uint32_t site, AudDecSiteView *out)
{
    if (site >= AUD_DEC_SITE_NUM || out == nullptr) {
        return AUD_DEC_ERR_PARAM;
    }
    std::lock_guard<std::recursive_mutex> lock(Lock());
    const Site &s = g_sites[site];
    std::memset(out, 0, sizeof(*out));
    out->inUse = s.inUse;
    out->hold = s.hold;
    out->protocol = s.protocol;
    out->sampleRate = s.sampleRate;
    out->channelCount = s.channelCount;
    out->payloadType = s.payloadType;
    out->fecPayloadType = s.fecPayloadType;
    out->fecMediaPt = s.fecMediaPt;
    out->redPayloadType = s.redPayloadType;
    out->fecVersion = s.fecVersion;
    out->ajbEnabled = s.ajbEnabled;
    out->hasAjb = s.ajbHandle != nullptr ? 1u : 0u;
    out->hasJb = s.jbHandle != nullptr ? 1u : 0u;
    out->hasSrc = s.srcHandle != nullptr ? 1u : 0u;
    out->hasFec = s.fecHandle != nullptr ? 1u : 0u;
    out->hasDecoder = s.decoderHandle != nullptr ? 1u : 0u;
    out->netAteEnabled = s.netAteEnabled;
    out->hasNetAte = s.netAteHandle != nullptr ? 1u : 0u;
    out->jitterNum = s.jitterNum;
    out->defaultJitterNum = s.defaultJitterNum;
    out->frameSamples = s.frameSamples;
    out->payloadBytes = s.payloadBytes;
    out->outputGain = s.outputGain;
    out->micMute = s.micMute;
    out->loop = s.loop;
    out->muteOutput = s.muteOutput;
    out->surplusSamples = s.surplusSamples;
    out->streamHeadType = s.streamHeadType;
    out->testDropEnable = s.testDropEnable;
    out->testLossRate = s.testLossRate;
    out->extVolumePresent = s.extVolumePresent;
    out->extVolume = s.extVolume;
    out->lastSsrc = s.lastSsrc;
    out->lastStep = s.lastStep;
    out->counters = s.counters;
    std::memcpy(out->report, s.report, sizeof(out->report));
    out->rebuiltTs = s.rebuiltTs;
    return 0u;
}

// Describes the codec configured for a site. A null info returns 1 and a channel out of range
// returns AUD_DEC_ERR_PARAM, with nothing written in either case.
extern "C" int32_t AudDecGetRecvCodec(int32_t channel, JBX_NETATE_CODEC_INFO *info)
{
    if (info == nullptr) {
        return 1;
    }
    if (channel < 0 || channel >= static_cast<int32_t>(AUD_DEC_SITE_NUM)) {
        return static_cast<int32_t>(AUD_DEC_ERR_PARAM);
    }
    const Site &s = g_sites[channel];
    std::memset(info->cCodecName, 0, sizeof(info->cCodecName));
    (void)AudGetProtocolCodecName(s.protocol, info->cCodecName, sizeof(info->cCodecName));
    info->iPayloadType = static_cast<int32_t>(s.payloadType);
    // Given in hertz, not as the rate index held in the record.
    info->iSampleFreq = static_cast<int32_t>(RateHz(s.sampleRate));
    info->iChannel = static_cast<int32_t>(s.channelCount + 1u);
    return 0;
}
