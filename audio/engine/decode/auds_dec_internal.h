// The decode task's site table and what its three parts (control, receive, output) share.
#ifndef AUDS_DEC_INTERNAL_H
#define AUDS_DEC_INTERNAL_H

#include <cstdint>
#include <mutex>

#include "acm_resample.h"
#include "auds_dectask.h"
#include "auds_jitterbuffer.h"
#include "jbx_jb_api.h"
#include "jbx_netate.h"
#include "vyra_audio_msg.h"

namespace auddec {

// The largest decode of one packet: 120 ms at 48 kHz, two channels.
constexpr uint32_t kMaxDecodeSamples = 5760u * 2u;
constexpr uint32_t kRxMax = 4088u;
constexpr uint32_t kNetAteParamWords = 10u;

struct Site {
    uint32_t inUse;
    uint32_t siteIndex;
    uint32_t channelCount;
    uint32_t protocol;
    uint32_t bitRateKbps;
    uint32_t sampleRate;
    uint8_t loop;
    uint8_t muteOutput;
    uint32_t loopEncodeChannel;
    uint32_t hold;
    uint32_t is1V1A;
    uint32_t micMute;
    uint32_t payloadType;
    uint32_t fecRtpPt; // as the parameters named it (logged)
    uint32_t fecPayloadType;
    uint32_t fecType;
    // Loss bookkeeping of the report period.
    uint32_t prevRtpReceived;
    uint32_t prevFecRecovered;
    uint32_t prevConcealed;
    uint32_t periodLost;
    uint32_t totalLost;
    uint32_t lossRate;
    uint32_t fecVersion;
    uint32_t frameSamples;
    uint32_t surplusSamples;
    uint32_t enablePLC;
    uint32_t adaptCheckCount;
    uint32_t adaptDone;
    uint32_t tickCount;
    uint32_t frameBytes;
    uint32_t aacWinType, aacPktMode, aacLatmBandMode, subFrameNum, g7221Mode;
    void *decoderHandle;
    uint32_t ajbEnabled;
    JbxJb *ajbHandle;
    JbxCreateParam ajbCreateRecord;
    void *ajbMemory;
    AudioJitBuf *jbHandle;
    uint32_t defaultJitterNum;
    uint32_t jitterNum;
    AcmSrc *srcHandle;
    void *fecHandle;
    float frameMs;
    uint32_t testDropEnable;
    uint16_t testLossRate;
    JBX_NETATE_INIT netAteParams;
    void *netAteHandle;
    void *netAteBuffer;
    uint32_t redPayloadType;
    uint32_t netAteEnabled;
    uint32_t extVolumePresent, extVolumeLen, extVolume;
    // Timestamp state.
    uint32_t haveLastSeq;
    uint16_t lastSeq;
    uint32_t lastTs;
    uint32_t lastStep;
    uint32_t prevStep;
    uint32_t lastSsrc;
    uint32_t stepCountdown;
    uint32_t rebuiltTs;
    // An Opus stream's timestamps arrive on the 48 kHz clock: the last one taken, what it became
    // on the site's clock, and whether there was one.
    uint32_t opusTsIn, opusTsOut, opusTsSeen;
    uint32_t maxStep;
    uint32_t payloadBytes;
    uint8_t packetBuffer[AUD_DEC_PKT_BUF];
    uint32_t outputGain;
    uint8_t lastGood[AUD_DEC_PKT_BUF];
    uint32_t lastGoodLen;
    uint8_t lastGoodValid;
    uint32_t reportOk, reportFailed, outTickCount;
    uint32_t reportProtocol;
    uint8_t protocolTrans;
    uint32_t keptWord;
    uint32_t fecMediaPt;
    uint32_t firstPlayCount;
    uint32_t streamHeadType;
    uint32_t ptMismatchRun;
    uint32_t firstFecLogged, firstRtpLogged;
    uint32_t levelSum;
    uint32_t levelCount;
    float levelAverage;
    uint32_t lastDecodedSamples;
    uint64_t receivedU64;
    AudDecSiteCounters counters;
    uint32_t report[AUD_DEC_REPORT_WORDS];
    // The decode and delivery buffers, made with the site: no allocation per tick.
    int16_t *work;    // kMaxDecodeSamples
    int16_t *deliver; // kMaxDecodeSamples at the output rate (x 6 for 8 kHz -> 48 kHz)
    uint32_t deliverCap;
};

struct Globals {
    uint32_t outRate = 5u;
    uint32_t outFrame = 0u;
    uint32_t outSamples = 384u;
    uint32_t defJitNum = 1u; // the clamp's floor: a classic buffer refuses 0
    uint32_t ajbDefault1 = 1u;
    uint32_t ajbDefault = 1u;
    uint32_t videoDelay[AUD_DEC_SITE_NUM] = {};
    uint32_t jittDelay[AUD_DEC_SITE_NUM] = {};
    uint32_t tick = 0u;
    uint32_t activeSites = 0u;
    AudSerMsg lastMsg = {};
    uint32_t forceFecV1 = 0u;
};

extern Site g_sites[AUD_DEC_SITE_NUM];
// One output tick handled (the driver of the output task may start its period).
void NoteTickDone();
extern AudDecCodecCap g_caps[AUD_DEC_SITE_NUM][AUD_DEC_CAP_NUM];
extern Globals g_glb;
// Held by the message handler around each message and by the copy-out readers.
std::recursive_mutex &Lock();
// Debug side (auds_dec_debug): the receive-time record, its setter messages, the statistics line.
void RtpRcvRecord(uint16_t seq);
bool DebugMsg(const AudSerMsg *msg);
void StatsLine(Site &s);

const char *Name();
uint32_t RateHz(uint32_t rateEnum);
void *Alloc(size_t size);
void Free(void *block);
uint32_t NowMs();

// Control part.
uint32_t CalcPktNum(uint32_t delayMs, const Site &s, uint32_t *packets);
int32_t AjbInit(JbxJb *handle, uint32_t rateEnum, uint32_t channels, uint32_t protocol);
uint32_t SendSimple(uint32_t src, uint32_t dst, uint16_t id, intptr_t p1, int32_t p2, uint16_t sub = 0u);
uint32_t SendData(uint32_t src, uint32_t dst, uint16_t id, const void *data, uint32_t length, uint16_t sub = 0u);
void ProCtrlMsg(AudSerMsg *msg);

// Receive part (auds_dec_receive).
constexpr uint32_t kRtpHdrLen = 12u; // the fixed RTP header
// The fixed header and its CSRC list fit in the packet.
bool HeaderFits(const uint8_t *packet, uint32_t length);
int32_t ProFecOut(const uint8_t *packet, uint32_t length, uintptr_t site, uint32_t recovered);
uint32_t AdaptGxDecoder(uint32_t site, uint32_t step);
uint32_t InsertIntoJb(Site &s, const uint8_t *packet, uint32_t length);
uint32_t RecoveryRtpHdr(uint32_t *length, uint8_t *packet, Site &s, bool restore);
// The recovery profile's header extension leads the packet; the CSRC list taken out.
bool IsRecoveryExt(const Site &s, const uint8_t *packet, uint32_t length);
uint32_t DropCsrcs(uint8_t *packet, uint32_t *length);
// An Opus packet's timestamp into the site's clock, and the decoder's frame-length adaptation.
void OpusToSiteClock(Site &s, uint8_t *packet);
void OpusDecAdapt(Site &s, const uint8_t *packet);

// Network estimator part (auds_dec_netate).
uint32_t NetAteInit(uint32_t site);
void NetAteRelease(Site &s);
uint32_t NetAteReset(uint32_t site);
// Once per output tick: its RTCP, its delay and its next packet into the site's jitter buffer.
void NetAteService(Site &s);

// Output part (auds_dec_output).
int32_t AjbDecode(void *user, JbxDecodeRecord *record);

// AAC-LD decoder check (auds_dec_aacld): the site's own parameters as an add-decoder record, and
// the check run after each decode of an AAC-LD site.
void FillSiteParam(const Site &s, AudDecSiteParam *param);
void CheckDecoderInfo(Site &s);

}  // namespace auddec

extern "C" int32_t AudDecGetRecvCodec(int32_t channel, JBX_NETATE_CODEC_INFO *info);

#endif
