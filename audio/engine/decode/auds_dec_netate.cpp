// The decode task's network estimator (NetATE) of a site: its creation, reset and release, and
// its service on every output tick (its RTCP to the switch, its delay to the automixer, its
// packets on into the site's jitter buffer).
#include <cstring>

#include "aud_msg_ids.h"
#include "audm_log.h"
#include "auds_dec_internal.h"

namespace auddec {

namespace {

// Used by both NetAteInit and NetAteReset, so a reset estimator gets the same settings as a new
// one. Minimum and maximum packet size are equal and follow the site's rate index: 320 for index
// 1, otherwise 960.
JBX_NETATE_PARAMS NetAteParamsOf(const Site &s)
{
    JBX_NETATE_PARAMS p = {};
    const int32_t frame = s.sampleRate == 1u ? 320 : 960;
    p.iAutoEnable = 1;
    p.iInitBitRate = 64000;
    p.iMinBitRate = 7000;
    p.iMaxBitRate = 120000;
    p.iMaxPacketSize = frame;
    p.iMinPacketSize = frame;
    p.iRedDepth = 0;
    p.iMaxRedDepth = 10;
    p.iBurstCoverage = 950;
    p.iLongLossThreshold = 50;
    return p;
}

// Log callback handed to the estimator. Its level is printed as a number, and the text goes out at
// information level whatever that number is.
void NetAtePrintf(int32_t level, const char *text)
{
    if (text != nullptr) {
        AUDM_LOGI("[NetATE][%d]%s", static_cast<int>(level), text);
    }
}
// Stands in as the estimator's set-codec callback: it reports success and changes nothing in the
// site.
int32_t ReturnZero(int32_t, const JBX_NETATE_CODEC_INFO *)
{
    return 0;
}

}  // namespace

// Runs before the site's PCM is read in the same tick, so a packet inserted here can already be
// played in that tick. At most one packet is moved per call.
void NetAteService(Site &s)
{
    if (s.netAteHandle == nullptr) {
        return;
    }
    // RTCP is asked for on every 25th tick of the site, while the delay and the packet below are
    // handled on each call.
    if (s.tickCount % 25u == 0u) {
        struct {
            uint32_t site;
            uint32_t length;
            uint8_t bytes[1924 + 128];
        } rec = {};
        int32_t len = 0;
        int32_t ver = 0;
        // The length limit keeps the rounded record inside rec: 1924 bytes plus the 8 leading
        // bytes make 1932, rounded up to 2048, and rec holds 2060.
        if (JBX_NetATE_Recv_GetRTCP(s.netAteHandle, rec.bytes, &len, &ver) == JBX_NETATE_OK && len > 0 && len <= 1924) {
            ++s.counters.rtcpSent;
            rec.site = s.siteIndex;
            rec.length = static_cast<uint32_t>(len);
            const uint32_t data = 8u + static_cast<uint32_t>(len);
            // The message goes out in multiples of 128 bytes, with the padding count in the upper
            // byte of sub. For 100 bytes of RTCP, data is 108, rounded is 128, and sub is 20
            // shifted left by 8. The padding is zero because rec was cleared.
            const uint32_t rounded = (data + 127u) / 128u * 128u;
            const uint16_t sub = static_cast<uint16_t>((rounded - data) << 8);
            const uint32_t r = SendData(TASKIDX_AUDAM, TASKIDX_AUDSWH, AUDS_MSG_RTCP_STREAM, &rec, rounded, sub);
            if (r != 0u) {
                AUDM_LOGE("[%s]trans rtcp data msg to swh failed, ret:0x%x", Name(), r);
            }
        }
    }
    int32_t delay = 0;
    if (JBX_NetATE_GetTotalDelay(s.netAteHandle, &delay) == JBX_NETATE_OK && delay != 0) {
        (void)SendSimple(TASKIDX_AUDDEC, TASKIDX_AUDAM, AUD_MSG_TOTAL_DELAY_PACKAPP, s.siteIndex, delay);
    }
    int32_t lf[2] = {0, 0};
    // ReadPeriod uses this same buffer later in the tick, so nothing may rely on the packet
    // staying here after this function returns.
    uint8_t *pkt = s.packetBuffer;
    if (JBX_NetATE_Recv_GetRTP(s.netAteHandle, pkt, lf) != JBX_NETATE_OK || lf[1] == 0 || lf[0] <= 0 ||
        lf[0] > static_cast<int32_t>(AUD_DEC_PKT_BUF)) {
        return;
    }
    uint32_t len = static_cast<uint32_t>(lf[0]);
    // The steps below read and rewrite header fields, so the fixed header and CSRC list must be
    // known to fit first.
    if (!HeaderFits(pkt, len)) {
        ++s.counters.dropped;
        return;
    }
    if (s.protocol == 17u) {
        OpusToSiteClock(s, pkt);
        OpusDecAdapt(s, pkt);
    }
    // Decided on the packet as it arrived, before the header recovery and the CSRC removal change
    // it. The CSRC list has to go because the decode side skips a fixed 12-byte header.
    const bool restore = IsRecoveryExt(s, pkt, len);
    if (RecoveryRtpHdr(&len, pkt, s, restore) != 0u || DropCsrcs(pkt, &len) != 0u) {
        AUDM_LOGE("[%s]Failed to Recovery Rtp Header! rtn<%#x>", Name(), AUD_DEC_ERR_PARAM);
        ++s.counters.dropped;
        return;
    }
    // The site uses one of two jitter buffers, chosen by ajbEnabled, and the one chosen has to
    // exist before the packet is handed on.
    if ((s.ajbEnabled != 0u && s.ajbHandle == nullptr) || (s.ajbEnabled == 0u && s.jbHandle == nullptr)) {
        AUDM_LOGE(s.ajbEnabled != 0u ? "[%s]ACM AJB Is NULL,Pro Audio Data Failed! uwSiteIndex[%d]"
                                     : "[%s]Jitt Buff Handle Is NULL,Pro Audio Data Failed! uwSiteIndex[%d]",
                  Name(), static_cast<int>(s.siteIndex));
        ++s.counters.dropped;
        return;
    }
    const uint32_t r = InsertIntoJb(s, pkt, len);
    if (r != 0u) {
        AUDM_LOGE("[%s]AudDecProcNetATEJBOutData Jitt Buff Pro Err, Pro Audio Data Failed! rtn[0x%x]", Name(), r);
        ++s.counters.dropped;
    }
}

// Sets the estimator up in steps: memory, receive side, parameters, redundancy payload type, FEC
// decoder. A failure after the allocation goes through NetAteRelease, so the site is left with no
// handle and no buffer. Returns 0 on success.
uint32_t NetAteInit(uint32_t site)
{
    if (site >= AUD_DEC_SITE_NUM) {
        AUDM_LOGE("ulSiteIndex[%d]", static_cast<int>(site));
        return AUD_DEC_ERR_PARAM;
    }
    Site &s = g_sites[site];
    // Checked before the allocation, so a refused rate leaves nothing to undo.
    if (s.sampleRate != 1u && s.sampleRate != 5u) {
        AUDM_LOGE("NetATE Unsurport SampleRate:[%d]", static_cast<int>(s.sampleRate));
        return 1u;
    }
    s.netAteBuffer = Alloc(JBX_NETATE_MEM_SIZE);
    if (s.netAteBuffer == nullptr) {
        AUDM_LOGE("AudDecNetATEInitStru fail, return[%d]", static_cast<int>(AUD_DEC_ERR_ALLOC));
        return 1u;
    }
    std::memset(s.netAteBuffer, 0, JBX_NETATE_MEM_SIZE);
    // Filled in the site itself instead of a local, because NetAteReset starts the estimator again
    // from the same record and the same memory.
    JBX_NETATE_INIT &in = s.netAteParams;
    in.iChannel = static_cast<int32_t>(site);
    in.iLogLevel = 1;
    in.pfGetCodec = AudDecGetRecvCodec;
    in.pfSetCodec = ReturnZero;
    in.pfGetTime = NowMs;
    in.pfPrint = NetAtePrintf;
    in.pMem = s.netAteBuffer;
    in.ucFec3Flag = s.fecVersion == 3u ? 1u : 0u;
    int32_t r = JBX_NetATE_Recv_Init(&s.netAteHandle, &in);
    if (r != JBX_NETATE_OK || s.netAteHandle == nullptr) {
        AUDM_LOGE("AudDecNetATEInit failed iRet:[%d]", static_cast<int>(r));
        NetAteRelease(s);
        return 1u;
    }
    const JBX_NETATE_PARAMS prm = NetAteParamsOf(s);
    if ((r = JBX_NetATE_SetParams(s.netAteHandle, &prm)) != JBX_NETATE_OK) {
        AUDM_LOGE("AudDecNetATEInit JBX_NetATE_SetParams failed, ulSiteIndex:[%u] iRet:[%d] iAutoEnable:[%d], iRedDepth:[%d]",
                  site, static_cast<int>(r), static_cast<int>(prm.iAutoEnable), static_cast<int>(prm.iRedDepth));
        NetAteRelease(s);
        return 1u;
    }
    if ((r = JBX_NetATE_SetRedPt(s.netAteHandle, static_cast<int32_t>(s.redPayloadType))) != JBX_NETATE_OK) {
        AUDM_LOGE("AudDecNetATEInit JBX_NetATE_SetRedPt failed, ulSiteIndex:[%u] iRet:[%d] pt:[%d]", site,
                  static_cast<int>(r), static_cast<int>(s.redPayloadType));
        NetAteRelease(s);
        return 1u;
    }
    if ((r = JBX_NetATE_CreateFec3DecodeHandle(s.netAteHandle)) != JBX_NETATE_OK) {
        AUDM_LOGE("AudDecNetATEInit JBX_NetATE_CreateFec3DecodeHandle failed iRet:[%d]", static_cast<int>(r));
        NetAteRelease(s);
        return 1u;
    }
    return 0u;
}

// The handle is finished with before the buffer is freed, since the estimator was given that
// buffer as its memory. Both pointers are cleared, so NetAteService and NetAteReset then find no
// estimator and return early.
void NetAteRelease(Site &s)
{
    if (s.netAteHandle != nullptr) {
        (void)JBX_NetATE_DeleteFec3DecodeHandle(s.netAteHandle);
        s.netAteHandle = nullptr;
    }
    Free(s.netAteBuffer);
    s.netAteBuffer = nullptr;
}

// Restarts the estimator in the memory it already has, without a new allocation. A site that has
// no estimator counts as success. Each step runs only if the one before it succeeded.
uint32_t NetAteReset(uint32_t site)
{
    if (site >= AUD_DEC_SITE_NUM || g_sites[site].netAteHandle == nullptr) {
        return 0u;
    }
    Site &s = g_sites[site];
    int32_t r = JBX_NetATE_Recv_Init(&s.netAteHandle, &s.netAteParams);
    const JBX_NETATE_PARAMS prm = NetAteParamsOf(s);
    if (r == JBX_NETATE_OK) {
        r = JBX_NetATE_SetParams(s.netAteHandle, &prm);
    }
    if (r == JBX_NETATE_OK) {
        r = JBX_NetATE_SetRedPt(s.netAteHandle, static_cast<int32_t>(s.redPayloadType));
    }
    if (r == JBX_NETATE_OK) {
        r = JBX_NetATE_ResetFec3DecodeHandle(s.netAteHandle);
    }
    if (r != JBX_NETATE_OK) {
        AUDM_LOGE("AudDecNetATEReset failed, ulSiteIndex:[%u] iRet:[%d]", site, static_cast<int>(r));
        NetAteRelease(s);
        // With the flag cleared the output tick stops calling the estimator, and CalcLossInfo goes
        // back to the site's own counters.
        s.netAteEnabled = 0u;
        return 1u;
    }
    return 0u;
}

}  // namespace auddec
