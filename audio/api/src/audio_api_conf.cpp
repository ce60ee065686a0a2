/*
 * Requests for audio channels: creation and deletion, codecs with their parameter check and the
 * codec capability cache, streams, statistics, and the shared-memory packet queues.
 */
#include <atomic>
#include <cstring>

#include "audio_api_internal.h"

// Checks the arguments of channel, codec, stream and queue calls, sends them to the service as
// posted or synchronous requests, and reports 0 for success. The create calls hand out a port
// whose top bits tell its direction, and later calls test that direction before they send. The
// codec setters also run CheckCodecParam against a capability table, which is fetched on demand
// and then kept in the shared layer info under the layer lock. Stopping a stream and the queue id
// calls wait for a result word, while starting a stream or deleting a channel or codec reports
// only whether the message was posted.
#define AUD_API_MODULE "audio_api_conf"

namespace {

// Written to the caller's port before a create request. Its top byte is 0 and it is not 1, so
// neither channel check accepts it when the reply leaves it as it was.
constexpr uint32_t kPortPreset = 0xCCDDEEu;
// Codec numbers, which are also the entry indexes in the capability table.
constexpr uint32_t kCodecAacLd = 9, kCodecG7221C = 13, kCodecG719 = 16, kCodecOpus = 17;
// Each codec number has one entry of this many bytes in the capability table, with its supported
// word 4 bytes in.
constexpr uint32_t kCapEntryLen = 40;
// Byte offsets of single words outside the per-codec lookup, read here for the summary log line.
constexpr uint32_t kCapNetate = 764, kCapFec2 = 768, kCapFec3 = 772;
constexpr uint32_t kCodecBlockLen = 4u + sizeof(VyraAudioCodecParam);
// Makes the capability summary appear once per process, even if the cache is fetched again later.
std::atomic<bool> g_capSummaryLogged{false};

// Copies the word out because the byte buffer need not be aligned for a uint32_t. The offset is
// not checked, so the caller must keep off + 4 inside the table.
uint32_t CapWord(const uint8_t *cap, uint32_t off)
{
    uint32_t v;
    memcpy(&v, cap + off, sizeof(v));
    return v;
}

// Codec 9 is read at 9 * 40 + 4 = 364. The codec number must already be known to be in range.
uint32_t CodecSupported(const uint8_t *cap, uint32_t codec)
{
    return CapWord(cap, codec * kCapEntryLen + 4u);
}

const char *QueTypeName(uint32_t queType)
{
    return queType == 0u ? "rtp" : (queType == 1u ? "rtcp" : "Unknow");
}

/* 0 when the parameters may be sent. */
uint32_t CheckCodecParam(const VyraAudioCodecParam *p)
{
    // Head types 1 and 2 are accepted without a look at the other fields and without fetching the
    // capability table.
    if (p->headType == 1u || p->headType == 2u) {
        return 0;
    }
    uint8_t cap[VYRA_AUDIO_CODEC_CAP_LEN];
    // Served from the cache once that is filled; before that, this check waits for a synchronous
    // reply. A failed fetch refuses the parameters, since callers take any nonzero result as a
    // refusal.
    const uint32_t ret = VyraAudioGetCodecCapability(cap);
    if (ret != 0u) {
        AUD_API_LOG(AUD_LOG_ERROR, "VyraAudioGetCodecCapability memcpy_s failed: %d", static_cast<int>(ret));
        return ret;
    }
    // The range test on codec has to stay first: the || chain stops there, so CodecSupported is
    // not asked for an entry past the known codecs. Payload types run from 0 to 127, and fecFlag
    // may be 0, 2 or 3 but not 1.
    if (p->codec >= VYRA_AUDIO_CODEC_NUM || CodecSupported(cap, p->codec) == 0u || (p->chnl != 1u && p->chnl != 2u) ||
        p->redPT >= 128u || p->pt >= 128u || p->netate > 1u || (p->fecFlag != 0u && p->fecFlag != 2u && p->fecFlag != 3u)) {
        return 1;
    }
    switch (p->codec) {
        case kCodecAacLd:
            return (p->Frame == 2u && p->Pkt == 3u && p->LatmBand == 1u && p->BR <= 1u && p->WinType <= 1u) ? 0u : 1u;
        case kCodecG7221C:
            return p->g7221CCode <= 1u ? 0u : 1u;
        case kCodecG719:
            // Narrower than the general test above: two channels pass there but are refused for
            // this codec.
            return (p->sample == 48000u && p->chnl == 1u && p->rate == 64000u) ? 0u : 1u;
        case kCodecOpus:
            // minRate counts only when netate is 1. With netate 0 a minRate of 50 passes; with
            // netate 1 only 0 and 24 do.
            return (p->netate != 1u || p->minRate == 0u || p->minRate == 24u) ? 0u : 1u;
        default:
            // Codecs without a case of their own need only the general tests above.
            return 0;
    }
}

// Reads p without a null test, so callers must have checked it before.
void LogCodecParam(const char *name, uint32_t port, const VyraAudioCodecParam *p)
{
    AUD_API_LOG(AUD_LOG_INFO,
                "%s, port:0x%x, codec:%s:%d, redPT:%d, pt:%d, sample:%d, chnl:%u, rate:%d, fecFlag:%d, netate:%d, "
                "volumeEnable:%d, doaFlag:%d aacld{Frame:%u, Pkt:%u, LatmBand:%u, BR:%u, WinType:%u}, g7221CCode:%u, "
                "opusTimestamp:%u minRate:%u, headType:%d",
                name, port, AudSerGetProtocolName(p->codec), static_cast<int>(p->codec), static_cast<int>(p->redPT),
                static_cast<int>(p->pt), static_cast<int>(p->sample), p->chnl, static_cast<int>(p->rate),
                static_cast<int>(p->fecFlag), static_cast<int>(p->netate), static_cast<int>(p->volumeEnable),
                static_cast<int>(p->doaFlag), p->Frame, p->Pkt, p->LatmBand, p->BR, p->WinType, p->g7221CCode,
                static_cast<uint32_t>(p->opusTimestamp), p->minRate, static_cast<int>(p->headType));
}

/* The 80-byte block {port, parameters}. */
uint32_t SendCodecBlock(uint16_t id, uint32_t port, const VyraAudioCodecParam *p)
{
    // The block is a local, so this relies on AudApiPostData being done with the bytes when it
    // returns.
    uint8_t block[kCodecBlockLen];
    memcpy(block, &port, 4);
    memcpy(block + 4, p, sizeof(*p));
    return AudApiPostData(id, block, sizeof(block));
}

/* A request whose reply is a result word preset to 1: the word, or 1 without a valid reply. */
uint32_t SyncWord(uint16_t id, uint32_t p1, uint32_t p2, uint16_t sub = 0)
{
    uint32_t word = 1;
    if (AudApiSync(id, p1, p2, &word, sizeof(word), sub) != 0u) {
        return 1;
    }
    // The service's word is handed on unchanged, so callers may see failure codes other than 1.
    return word;
}

}  // namespace

extern "C" {

// The caller's buffer must have room for VYRA_AUDIO_CODEC_CAP_LEN bytes, as no length is passed.
// It is written only on success, and always from the cache, whether that was filled just now or
// earlier.
VYRA_AUDIO_API_API uint32_t VyraAudioGetCodecCapability(uint8_t *record)
{
    if (record == nullptr) {
        AudLayerPrintNullPtr(AUD_API_MODULE, __LINE__, "codecCapability");
        return 1;
    }
    AudLayerInfo *l = AudGetLayerInfo();
    // The flag is read without the lock, so two threads may both find it 0 and both fetch. That
    // costs a second request, and the later table replaces the earlier one.
    if (l->codecCapValid.load() == 0u) {
        // Fetching into a local keeps the layer lock free during the wait and leaves the shared
        // cache as it was when the request fails.
        uint8_t cap[VYRA_AUDIO_CODEC_CAP_LEN];
        const uint32_t start = AudGetCurTimes();
        const uint32_t ret = AudApiSync(AUD_SER_MSG_GET_CODEC_CAPABILITY, 0, 0, cap, sizeof(cap));
        const uint32_t took = AudElapsed(start);
        if (ret != 0u) {
            AUD_API_LOG(AUD_LOG_ERROR, "Layer get codecCapability respdata failed: %d,uTime:%u", static_cast<int>(ret),
                        took);
            return ret;
        }
        AudLayerLock();
        memcpy(l->codecCapCache, cap, sizeof(cap));
        // Set under the same lock as the copy. A caller that sees 1 still takes the lock before
        // reading, so it gets a complete table.
        l->codecCapValid.store(1);
        AudLayerUnlock();
        // exchange returns the old value, so with several threads here only one gets false and
        // logs.
        if (!g_capSummaryLogged.exchange(true)) {
            AUD_API_LOG(AUD_LOG_INFO,
                        "GetCodecCapability ret:%d, g711[%u] g72264k[%u] g72248k[%u]         g719[%u] g729a[%u] "
                        "g7221c[%u] aacld[%u] opus[%u] pcm[%u] netate[%u] fec2.0[%u] fec3.0[%u], uTime:%u",
                        static_cast<int>(ret), CodecSupported(cap, 1), CodecSupported(cap, 4), CodecSupported(cap, 2),
                        CodecSupported(cap, 16), CodecSupported(cap, 8), CodecSupported(cap, 13),
                        CodecSupported(cap, 9), CodecSupported(cap, 17), CodecSupported(cap, 18),
                        CapWord(cap, kCapNetate), CapWord(cap, kCapFec2), CapWord(cap, kCapFec3), took);
        }
    }
    // The lock keeps another thread's refill from mixing two tables in the caller's record.
    AudLayerLock();
    memcpy(record, l->codecCapCache, VYRA_AUDIO_CODEC_CAP_LEN);
    AudLayerUnlock();
    return 0;
}

// The reply is written straight into *port, so after a failure *port may hold the preset or a
// refused value. Callers must go by the return value, not by the port.
VYRA_AUDIO_API_API uint32_t VyraAudioCreateSendChannel(uint32_t *port)
{
    if (port == nullptr) {
        AudLayerPrintNullPtr(AUD_API_MODULE, __LINE__, "channelPtr");
        return 1;
    }
    *port = kPortPreset;
    const uint32_t start = AudGetCurTimes();
    const uint32_t ret = AudApiSync(AUD_SER_MSG_CREATE_SEND_CHANNEL, 0, 0, port, sizeof(*port));
    // A zero result alone is not enough. If the reply left the preset, or holds a receive port
    // such as 0xAA000001, the call fails and the line below can show a result of 0.
    if (ret == 0u && AudIsSendChannel(*port)) {
        AUD_API_LOG(AUD_LOG_INFO, "create enc port:0x%x ok, uTime:%u", *port, AudElapsed(start));
        return 0;
    }
    AUD_API_LOG(AUD_LOG_ERROR, "create enc failed: %d. uTime:%u", static_cast<int>(ret), AudElapsed(start));
    return 1;
}

VYRA_AUDIO_API_API uint32_t VyraAudioCreateRcvChannel(uint32_t *port)
{
    if (port == nullptr) {
        AudLayerPrintNullPtr(AUD_API_MODULE, __LINE__, "channelPtr");
        return 1;
    }
    *port = kPortPreset;
    const uint32_t start = AudGetCurTimes();
    const uint32_t ret = AudApiSync(AUD_SER_MSG_CREATE_RCV_CHANNEL, 0, 0, port, sizeof(*port));
    // Mirror of the send side: 0xAA000001 is accepted, while port 1 and 0xBB000001 are refused
    // even when the request itself succeeded.
    if (ret == 0u && AudIsRcvChannel(*port)) {
        AUD_API_LOG(AUD_LOG_INFO, "create dec port:0x%x ok, uTime:%u", *port, AudElapsed(start));
        return 0;
    }
    AUD_API_LOG(AUD_LOG_ERROR, "create dec failed: %d.uTime:%u", static_cast<int>(ret), AudElapsed(start));
    return 1;
}

VYRA_AUDIO_API_API uint32_t VyraAudioDelSendChannel(uint32_t port)
{
    if (!AudIsSendChannel(port)) {
        AUD_API_LOG(AUD_LOG_ERROR, "enc error param. port[0x%x]", port);
        return 1;
    }
    // Posted, not synchronous: 0 means the message was handed over, not that the channel is
    // already gone.
    const uint32_t ret = AudApiPostPlain(AUD_SER_MSG_DEL_SEND_CHANNEL, port, 0);
    AUD_API_LOG(ret == 0u ? AUD_LOG_INFO : AUD_LOG_ERROR, "del enc port[0x%x],ret:%d", port, static_cast<int>(ret));
    return ret;
}

VYRA_AUDIO_API_API uint32_t VyraAudioDelRcvChannel(uint32_t port)
{
    if (!AudIsRcvChannel(port)) {
        AUD_API_LOG(AUD_LOG_ERROR, "dec error param. port[0x%x]", port);
        return 1;
    }
    const uint32_t ret = AudApiPostPlain(AUD_SER_MSG_DEL_RCV_CHANNEL, port, 0);
    AUD_API_LOG(ret == 0u ? AUD_LOG_INFO : AUD_LOG_ERROR, "del dec port[0x%x], ret:%d", port, static_cast<int>(ret));
    return ret;
}

// Takes the same parameter block and the same checks as VyraAudioSetRcvCodec but sends another
// message id, and it reduces any failure of the post to 1.
VYRA_AUDIO_API_API uint32_t VyraAudioSetRcvCodecCap(uint32_t port, const VyraAudioCodecParam *p)
{
    if (p == nullptr) {
        AudLayerPrintNullPtr(AUD_API_MODULE, __LINE__, "codecCapPtr");
        return 1;
    }
    AUD_API_LOG(AUD_LOG_INFO,
                "%s, 0x%x, cd:%s:%d, rPT:%d, pt:%d, samp:%d, chl:%u, rt:%d, fec:%d, net:%d, volumeEnable:%d, doaFlag:%d",
                "RcvCap", port, AudSerGetProtocolName(p->codec), static_cast<int>(p->codec), static_cast<int>(p->redPT),
                static_cast<int>(p->pt), static_cast<int>(p->sample), p->chnl, static_cast<int>(p->rate),
                static_cast<int>(p->fecFlag), static_cast<int>(p->netate), static_cast<int>(p->volumeEnable),
                static_cast<int>(p->doaFlag));
    // The port is tested first, so a wrong port is refused without a capability request.
    if (!AudIsRcvChannel(port) || CheckCodecParam(p) != 0u) {
        AUD_API_LOG(AUD_LOG_ERROR, "error param. port[0x%x]", port);
        return 1;
    }
    const uint32_t ret = SendCodecBlock(AUD_SER_MSG_SET_RCV_CODEC_CAP, port, p);
    if (ret != 0u) {
        AUD_API_LOG(AUD_LOG_ERROR, "send msg Failed! ret[0x%x]", ret);
        return 1;
    }
    return 0;
}

VYRA_AUDIO_API_API uint32_t VyraAudioSetSendCodec(uint32_t port, const VyraAudioCodecParam *p)
{
    if (p == nullptr) {
        AudLayerPrintNullPtr(AUD_API_MODULE, __LINE__, "encParamPtr");
        return 1;
    }
    // Logged before the checks, so the parameters of a refused request can be found in the log as
    // well.
    LogCodecParam("SndCodec", port, p);
    if (!AudIsSendChannel(port) || CheckCodecParam(p) != 0u) {
        AUD_API_LOG(AUD_LOG_ERROR, "error param. port[0x%x]", port);
        return 1;
    }
    const uint32_t ret = SendCodecBlock(AUD_SER_MSG_SET_SEND_CODEC, port, p);
    AUD_API_LOG(AUD_LOG_INFO, "set codec send port:0x%x, codecType[%d] ret:%d", port, static_cast<int>(p->codec),
                static_cast<int>(ret));
    // The code from the post appears only in the log; the caller gets 1.
    if (ret != 0u) {
        AUD_API_LOG(AUD_LOG_ERROR, "send msg Failed! ret[0x%x]", ret);
        return 1;
    }
    return 0;
}

VYRA_AUDIO_API_API uint32_t VyraAudioSetRcvCodec(uint32_t port, const VyraAudioCodecParam *p)
{
    if (p == nullptr) {
        AudLayerPrintNullPtr(AUD_API_MODULE, __LINE__, "decParamPtr");
        return 1;
    }
    LogCodecParam("RcvCodec", port, p);
    if (!AudIsRcvChannel(port) || CheckCodecParam(p) != 0u) {
        AUD_API_LOG(AUD_LOG_ERROR, "error param. port:0x%x", port);
        return 1;
    }
    const uint32_t ret = SendCodecBlock(AUD_SER_MSG_SET_RCV_CODEC, port, p);
    AUD_API_LOG(ret == 0u ? AUD_LOG_INFO : AUD_LOG_ERROR, "set codec recv port:0x%x, codecType[%d] ret:%d", port,
                static_cast<int>(p->codec), static_cast<int>(ret));
    // Unlike the send side, this returns the post's own nonzero code, so callers should test for 0
    // rather than for 1.
    return ret;
}

namespace {

using PortCheck = bool (*)(uint32_t);

/* A plain (port, p2) request after a port check, logged "<format>" with port and result. */
uint32_t PortRequest(PortCheck check, const char *refusal, uint16_t id, uint32_t port, uint32_t p2, const char *done)
{
    if (!check(port)) {
        // The refusal text must hold exactly one conversion, for the port. The done text below
        // needs two, the port and then the result as an int, because the arguments are fixed here
        // and not by the callers.
        AUD_API_LOG(AUD_LOG_ERROR, refusal, port);
        return 1;
    }
    const uint32_t ret = AudApiPostPlain(id, port, p2);
    AUD_API_LOG(ret == 0u ? AUD_LOG_INFO : AUD_LOG_ERROR, done, port, static_cast<int>(ret));
    return ret;
}

}  // namespace

VYRA_AUDIO_API_API uint32_t VyraAudioDelSendCodec(uint32_t port)
{
    return PortRequest(AudIsSendChannel, "del enc error param. port:0x%x", AUD_SER_MSG_DEL_SEND_CODEC, port, 0,
                       "del enc port:0x%x,ret:%d");
}

VYRA_AUDIO_API_API uint32_t VyraAudioDelRcvCodec(uint32_t port)
{
    return PortRequest(AudIsRcvChannel, "del dec error param. port:0x%x", AUD_SER_MSG_DEL_RCV_CODEC, port, 0,
                       "del dec port:0x%x,ret:%d");
}

VYRA_AUDIO_API_API uint32_t VyraAudioStartSendStream(uint32_t port)
{
    // The 1 asks for a start; VyraAudioStopSendStream sends the same message id with 0.
    return PortRequest(AudIsSendChannel, "start enc error param. port:0x%x", AUD_SER_MSG_OUT_STREAM_START, port, 1,
                       "start enc Stream, port:0x%x ret:%d");
}

VYRA_AUDIO_API_API uint32_t VyraAudioStartRcvStream(uint32_t port)
{
    // The 1 asks for a start; the matching stop sends the same id with 0 and waits for an answer.
    return PortRequest(AudIsRcvChannel, "start dec error param. port:0x%x", AUD_SER_MSG_IN_STREAM_START, port, 1,
                       "start dec Stream, port:0x%x ret:%d");
}

// Synchronous, unlike the start: the caller is held until the service's result word arrives, and
// gets 1 when there is no valid reply.
VYRA_AUDIO_API_API uint32_t VyraAudioStopSendStream(uint32_t port)
{
    if (!AudIsSendChannel(port)) {
        AUD_API_LOG(AUD_LOG_ERROR, "stop enc error param. port:0x%x", port);
        return 1;
    }
    // Written before the request, which may block, so the log also shows when the wait began.
    AUD_API_LOG(AUD_LOG_INFO, "stop enc Stream start, port:0x%x", port);
    const uint32_t start = AudGetCurTimes();
    const uint32_t word = SyncWord(AUD_SER_MSG_OUT_STREAM_START, port, 0);
    AUD_API_LOG(AUD_LOG_INFO, "stop enc Stream ret =%d, port:0x%x, uTime:%u", static_cast<int>(word), port,
                AudElapsed(start));
    return word;
}

VYRA_AUDIO_API_API uint32_t VyraAudioStopRcvStream(uint32_t port)
{
    if (!AudIsRcvChannel(port)) {
        AUD_API_LOG(AUD_LOG_ERROR, "stop dec error param. port:0x%x", port);
        return 1;
    }
    AUD_API_LOG(AUD_LOG_INFO, "stop dec Stream start, port:0x%x", port);
    const uint32_t start = AudGetCurTimes();
    // Start message with 0 as its second parameter, sent synchronously, so the word tells how the
    // stop itself went.
    const uint32_t word = SyncWord(AUD_SER_MSG_IN_STREAM_START, port, 0);
    AUD_API_LOG(AUD_LOG_INFO, "stop dec Stream ret = %d, port:0x%x, uTime:%u", static_cast<int>(word), port,
                AudElapsed(start));
    return word;
}

VYRA_AUDIO_API_API uint32_t VyraAudioSetFec(uint32_t port, uint8_t enable)
{
    if (!AudIsSendChannel(port)) {
        AUD_API_LOG(AUD_LOG_INFO, "error param, port:0x%x enable:%d", port, enable);
        return 1;
    }
    // The enable value is passed on as given; only the port is checked.
    const uint32_t ret = AudApiPostPlain(AUD_SER_MSG_FEC_SWITCH, port, enable);
    AUD_API_LOG(ret == 0u ? AUD_LOG_INFO : AUD_LOG_ERROR, "set fec, port:0x%x enable:%d, ret:%d", port, enable,
                static_cast<int>(ret));
    return ret;
}

VYRA_AUDIO_API_API uint32_t VyraAudioSetJitNum(uint32_t port, uint32_t value)
{
    // The limit is inclusive: 1000 is sent, while 1001 is refused rather than clamped.
    if (!AudIsRcvChannel(port) || value > 1000u) {
        AUD_API_LOG(AUD_LOG_ERROR, "set jit num param invalid: chnnel[0%x], val:%d", port, static_cast<int>(value));
        return 1;
    }
    const uint32_t ret = AudApiPostPlain(AUD_SER_MSG_JITT_CTRL, port, value);
    if (ret != 0u) {
        AUD_API_LOG(AUD_LOG_ERROR, "send msg Failed! ret[0x%x]", ret);
        return 1;
    }
    return 0;
}

VYRA_AUDIO_API_API uint32_t VyraAudioStreamDelay(uint32_t port, uint32_t delay)
{
    // Receive channels only, with 0 to 400 accepted. The port is tested by direction, so a send
    // port is refused whatever the delay.
    if (!AudIsRcvChannel(port) || delay > 400u) {
        AUD_API_LOG(AUD_LOG_ERROR, "inPort or outPort[0x%x] val[%u] is invalid", port, delay);
        return 1;
    }
    const uint32_t ret = AudApiPostPlain(AUD_SER_MSG_SET_STREAM_DELAY, port, delay);
    AUD_API_LOG(ret == 0u ? AUD_LOG_INFO : AUD_LOG_ERROR, "stream [0x%x] delay [%u] send ret = %d", port, delay,
                static_cast<int>(ret));
    return ret;
}

VYRA_AUDIO_API_API uint32_t VyraAudioStreamGain(uint32_t port, uint32_t gain)
{
    // Send channels only; a gain of 100 is sent and 101 is refused.
    if (!AudIsSendChannel(port) || gain > 100u) {
        AUD_API_LOG(AUD_LOG_ERROR, "outPort[0x%x] val[%u] is invalid", port, gain);
        return 1;
    }
    const uint32_t ret = AudApiPostPlain(AUD_SER_MSG_SET_ENC_SEND_GAIN, port, gain);
    AUD_API_LOG(ret == 0u ? AUD_LOG_INFO : AUD_LOG_ERROR, "stream [0x%x] gain [%u] send ret = %d", port, gain,
                static_cast<int>(ret));
    return ret;
}

// The caller's buffer must hold VYRA_AUDIO_ENC_PARAM_INFO_LEN bytes, since its size is not passed.
VYRA_AUDIO_API_API uint32_t VyraAudioGetEncParamInfo(uint32_t port, uint8_t *info)
{
    if (info == nullptr) {
        AudLayerPrintNullPtr(AUD_API_MODULE, __LINE__, "encParamPtr");
        return 1;
    }
    if (!AudIsSendChannel(port)) {
        AUD_API_LOG(AUD_LOG_ERROR, "error param! port:0x%x", port);
        return 1;
    }
    // Cleared only after both checks, so a refused call leaves the buffer alone, while a request
    // that fails later has already wiped the old contents.
    memset(info, 0, VYRA_AUDIO_ENC_PARAM_INFO_LEN);
    return AudApiSync(AUD_SER_MSG_GET_ENC_PARAM, port, 0, info, VYRA_AUDIO_ENC_PARAM_INFO_LEN);
}

VYRA_AUDIO_API_API uint32_t VyraAudioGetDecParamInfo(uint32_t port, uint8_t *info)
{
    if (info == nullptr) {
        AudLayerPrintNullPtr(AUD_API_MODULE, __LINE__, "decParamPtr");
        return 1;
    }
    if (!AudIsRcvChannel(port)) {
        AUD_API_LOG(AUD_LOG_ERROR, "error param! port:0x%x", port);
        return 1;
    }
    // The decoder block has its own length constant, so a buffer sized for the encoder call must
    // not be assumed to fit.
    memset(info, 0, VYRA_AUDIO_DEC_PARAM_INFO_LEN);
    return AudApiSync(AUD_SER_MSG_GET_DEC_PARAM, port, 0, info, VYRA_AUDIO_DEC_PARAM_INFO_LEN);
}

VYRA_AUDIO_API_API uint32_t VyraAudioGetStatistics(uint8_t *stats)
{
    if (stats == nullptr) {
        AUD_API_LOG(AUD_LOG_ERROR, "statistics error param. status is nullptr");
        return 1;
    }
    // No port is involved here; the request carries two zero parameters, and the per-channel
    // figures come from the two calls below.
    memset(stats, 0, VYRA_AUDIO_STATISTICS_LEN);
    return AudApiSync(AUD_SER_MSG_GET_STATISTICS, 0, 0, stats, VYRA_AUDIO_STATISTICS_LEN);
}

VYRA_AUDIO_API_API uint32_t VyraAudioGetSndStatistics(uint32_t port, uint8_t *stats)
{
    // A bad port and a null buffer share one log line that shows only the port, so a valid port in
    // it points to a null buffer.
    if (!AudIsSendChannel(port) || stats == nullptr) {
        AUD_API_LOG(AUD_LOG_ERROR, "statistics error param. port[0x%x]", port);
        return 1;
    }
    memset(stats, 0, VYRA_AUDIO_SND_STATISTICS_LEN);
    return AudApiSync(AUD_SER_MSG_GET_SEND_STATISTICS, port, 0, stats, VYRA_AUDIO_SND_STATISTICS_LEN);
}

VYRA_AUDIO_API_API uint32_t VyraAudioGetRcvStatistics(uint32_t port, uint8_t *stats)
{
    if (!AudIsRcvChannel(port) || stats == nullptr) {
        AUD_API_LOG(AUD_LOG_ERROR, "statistics error param. port[0x%x]", port);
        return 1;
    }
    // Clears exactly the length that is requested next; the two must stay the same constant so
    // that no stale bytes remain.
    memset(stats, 0, VYRA_AUDIO_RCV_STATISTICS_LEN);
    return AudApiSync(AUD_SER_MSG_GET_RECEIVE_STATISTICS, port, 0, stats, VYRA_AUDIO_RCV_STATISTICS_LEN);
}

/* ---- Packet queues ---------------------------------------------------------------------------- */

VYRA_AUDIO_API_API uint32_t VyraAudioSetServerName(const char *name)
{
    if (name == nullptr) {
        AudLayerPrintNullPtr(AUD_API_MODULE, __LINE__, "serverNamePtr");
        return 1;
    }
    // The scan stops one byte past the limit. A name of exactly the maximum length passes, and a
    // longer one gives maximum + 1 without being read further.
    const size_t len = strnlen(name, VYRA_AUDIO_SERVER_NAME_MAX + 1u);
    if (len > VYRA_AUDIO_SERVER_NAME_MAX) {
        AUD_API_LOG(AUD_LOG_ERROR, "serverName length illegal");
        return 1;
    }
    // One more than the length, so the terminating zero travels with the name. An empty name is
    // accepted and sent as a single byte.
    const uint32_t ret = AudApiPostData(AUD_SER_MSG_RTP_SHM_SERVER_NAME, name, static_cast<uint32_t>(len + 1u));
    AUD_API_LOG(ret == 0u ? AUD_LOG_INFO : AUD_LOG_ERROR, "set buffer queue servername:%s, ret:%d", name,
                static_cast<int>(ret));
    return ret;
}

VYRA_AUDIO_API_API uint32_t VyraAudioSetEncRtpPacktBufId(uint32_t port, uint32_t queType, uint32_t queId)
{
    if (queType >= 2u) {
        AUD_API_LOG(AUD_LOG_ERROR, "invalid queType:%u", queType);
        // This refusal value differs from the 1 of the decoder call, so callers must test for
        // nonzero.
        return 0xFFFFFFFFu;
    }
    const uint32_t start = AudGetCurTimes();
    // The queue id goes first and the port second, the reverse of the function's own parameters,
    // and the queue type travels as the sub id.
    const uint32_t word = SyncWord(AUD_SER_MSG_RTP_ENC_BUF_ID, queId, port, static_cast<uint16_t>(queType));
    AUD_API_LOG(word == 0u ? AUD_LOG_INFO : AUD_LOG_ERROR,
                "set enc queid port:0x%x, queType:%s, queId:0x%x, ret=%d, uTime:%u", port, QueTypeName(queType), queId,
                static_cast<int>(word), AudElapsed(start));
    return word;
}

VYRA_AUDIO_API_API uint32_t VyraAudioSetDecRtpPacktBufId(uint32_t port, uint32_t queType, uint32_t queId)
{
    if (queType >= 2u) {
        AUD_API_LOG(AUD_LOG_ERROR, "invalid queType:%u", queType);
        return 1;
    }
    const uint32_t start = AudGetCurTimes();
    // Same layout as the encoder request: queue id, then port, with the queue type as sub id. The
    // port is not checked by direction here.
    const uint32_t word = SyncWord(AUD_SER_MSG_RTP_DEC_BUF_ID, queId, port, static_cast<uint16_t>(queType));
    AUD_API_LOG(word == 0u ? AUD_LOG_INFO : AUD_LOG_ERROR,
                "set dec queid port:0x%x, queType:%s, queId:0x%x, ret:0x%x,uTime:%u", port, QueTypeName(queType), queId,
                word, AudElapsed(start));
    return word;
}

VYRA_AUDIO_API_API uint32_t VyraAudioCreateDecRtpPacktBuf(uint32_t *queId)
{
    if (queId == nullptr) {
        AUD_API_LOG(AUD_LOG_ERROR, "queIdPtr is null");
        return 1;
    }
    *queId = 0;
    const uint32_t start = AudGetCurTimes();
    const uint32_t ret = AudApiSync(AUD_SER_MSG_RTP_BUF_CREATE, 0, 0, queId, sizeof(*queId));
    // Queue id 0 stands for no queue. It is also the preset, so a reply that leaves it 0 is a
    // failure even when the request returned 0.
    if (ret == 0u && *queId != 0u) {
        AUD_API_LOG(AUD_LOG_INFO, "create queId[0x%x] succ,uTime:%u", *queId, AudElapsed(start));
        return 0;
    }
    AUD_API_LOG(AUD_LOG_ERROR, "create queId[0x%x] fail, uTime:%u", *queId, AudElapsed(start));
    return 1;
}

VYRA_AUDIO_API_API uint32_t VyraAudioDestroyRtpPacktBuf(uint32_t queId)
{
    AUD_API_LOG(AUD_LOG_INFO, "destroy que[0x%x]", queId);
    const uint32_t start = AudGetCurTimes();
    // The queue id is the second parameter here and the first is 0, unlike in the requests that
    // pair a queue with a port.
    const uint32_t word = SyncWord(AUD_SER_MSG_RTP_BUF_DESOTRY, 0, queId);
    AUD_API_LOG(word == 0u ? AUD_LOG_INFO : AUD_LOG_ERROR, "DestroyRtpPacktBuf:%#x, ret = %d,uTime:%u", queId,
                static_cast<int>(word), AudElapsed(start));
    return word;
}

VYRA_AUDIO_API_API uint32_t VyraAudioActivateRtpPacktBuf(uint32_t port, uint32_t queType, uint32_t queId,
                                                         uint8_t activate)
{
    // Only exactly 1 activates; any other value, 2 included, sends the deactivation.
    const uint16_t id = activate == 1u ? AUD_SER_MSG_RTP_BUF_ACTIVE_ON : AUD_SER_MSG_RTP_BUF_ACTIVE_OFF;
    const uint32_t start = AudGetCurTimes();
    // The queue type is not checked here. It is cut to 16 bits for the sub id, and the log names
    // anything above 1 "Unknow".
    const uint32_t word = SyncWord(id, queId, port, static_cast<uint16_t>(queType));
    AUD_API_LOG(word == 0u ? AUD_LOG_INFO : AUD_LOG_ERROR,
                "activate[%d] queId[0x%x] by queId[0x%x] & queType[%s] err[0x%x],uTime:%u", activate, queId, port,
                QueTypeName(queType), word, AudElapsed(start));
    // Any nonzero word becomes 1 for the caller; the service's own code is kept only in the log
    // line.
    return word == 0u ? 0u : 1u;
}

}  // extern "C"
