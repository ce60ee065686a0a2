// The audio loops (audm_loop.h). Every message goes to AUDMCTRL itself, which forwards it to the
// codec side or to AUDCTRL.
#include "aud_msg_ids.h"
#include "audm_loop.h"

#include <atomic>
#include <cstring>

#include "aud_engine_msg.h"
#include "audio_swh.h"
#include "audm_codec_blocks.h"
#include "audm_conf.h"
#include "audm_conf_internal.h"
#include "audm_log.h"

// The conference site's encoder parameters belong to the decoder task; bound by name when it is
// linked into the engine. Without it the G.722.1 loop keeps its own rate.
extern "C" {
// A weak symbol without a definition has the address null, so a caller must compare the function
// with null before calling it, as CodecOf does.
__attribute__((weak, visibility("hidden"))) void AudGetConfSiteEncParamInfo(uint32_t *rateIdx, uint32_t *bitRate);
}

namespace {

constexpr uint32_t kLoopInPort = 0xaa000000u;
constexpr uint32_t kLoopOutPort = 0xbb000000u;
// Copied whole into the encoder message, with the size taken from this array, so the word count
// here and in the message's netAdapt field must stay equal.
constexpr uint32_t kNetAdapt[AUDM_NET_ADAPT_WORDS] = {1, 64000, 7000, 120000, 320, 320, 0, 10, 950, 50};

std::atomic<uint32_t> g_loopParam{0};
// Written at the end of AudmSetAudioLoop, once a request was accepted, and by AudmLoopReset. It is
// atomic, so AudmGetLoopType can read it without a lock.
std::atomic<uint32_t> g_loopType{0};

// With isData 0, p1 and p2 are plain values; with 1, they are a block's address and its length.
// The result is that of the transfer, and the callers take 0 as success.
uint32_t Post(uint16_t id, intptr_t p1, int32_t p2, uint16_t sub = 0, uint32_t isData = 0)
{
    AudSerMsg m = {};
    m.uwMsgID = id;
    m.uwSubMsgID = sub;
    m.sdwParam1 = p1;
    m.sdwParam2 = p2;
    return AudmTransferMsg(TASKIDX_AUDMCTRL, TASKIDX_AUDMCTRL, &m, isData);
}

// The message carries the block's address, not its content. The callers pass local objects, so the
// address is good only until the calling function returns.
uint32_t PostBlock(uint16_t id, uint16_t sub, const void *block, uint32_t len)
{
    return Post(id, reinterpret_cast<intptr_t>(block), static_cast<int32_t>(len), sub, 1u);
}

// The settings that the encoder and the decoder of one local loop share. The fixed bitRate values
// are in kbit/s, for example 64 for G.711 and 8 for G.729. aacld selects the extra AAC-LD fields
// in both messages.
struct LoopCodec {
    uint32_t rateIdx;
    uint32_t bitRate;
    uint32_t channels;
    bool aacld;
};

// Fills c and returns true when the protocol has a loop; otherwise c is left as it was. Only
// AAC-LD takes the caller's channel count, so a request for G.711 with 2 channels still gives a
// mono loop.
bool CodecOf(uint32_t protocol, uint32_t channels, LoopCodec *c)
{
    switch (protocol) {
    case AUD_PROTOCOL_G711U:
    case AUD_PROTOCOL_G711A:
        *c = {0, 64, 1, false};
        return true;
    case AUD_PROTOCOL_G722_48K:
        *c = {1, 48, 1, false};
        return true;
    case AUD_PROTOCOL_G722_56K:
    case AUD_PROTOCOL_G722_64K:
        *c = {1, 64, 1, false};
        return true;
    case AUD_PROTOCOL_G728:
        *c = {0, 16, 1, false};
        return true;
    case AUD_PROTOCOL_G729A:
        *c = {0, 8, 1, false};
        return true;
    case AUD_PROTOCOL_AAC_LD:
        *c = {5, 64, channels, true};
        return true;
    case AUD_PROTOCOL_G7221_C:
    case AUD_PROTOCOL_G7221_B32:
    case AUD_PROTOCOL_G7221_B24:
        *c = {1, protocol == AUD_PROTOCOL_G7221_B24 ? 24u : 32u, 1, false};
        // c already holds index 1 and a rate of 24 or 32, so the call may replace usable values
        // but is not needed to get them. Without the null check, an engine linked without the
        // decoder task would jump to address 0.
        if (AudGetConfSiteEncParamInfo != nullptr) {
            AudGetConfSiteEncParamInfo(&c->rateIdx, &c->bitRate);
        }
        return true;
    case AUD_PROTOCOL_OPUS:
        *c = {5, AudmGetOpusLoopRate(), 1, false};
        return true;
    default:
        return false;
    }
}

// Connects the loop's streams for direct 1 and disconnects them for 0; direct also travels as the
// sub-message id. A failed step is logged and the next ones still run, so the caller learns
// nothing of a failure here.
void StreamUpdate(uint32_t direct)
{
    const uint32_t dec[2] = {kLoopInPort, 0u};
    const uint32_t enc[2] = {kLoopOutPort, 0u};
    uint32_t ret = PostBlock(AUD_MSG_DEC_SITE_STREAM_INFO, static_cast<uint16_t>(direct), dec, sizeof(dec));
    if (ret != 0u) {
        AUDM_LOGE("update decodec stream info for local codec loop[%u] failed, ret:%d", direct, static_cast<int>(ret));
    }
    ret = PostBlock(AUD_MSG_ENC_SITE_STREAM_INFO, static_cast<uint16_t>(direct), enc, sizeof(enc));
    if (ret != 0u) {
        AUDM_LOGE("update encodec stream info for local codec loop[%u] failed, ret:%d", direct, static_cast<int>(ret));
    }
    AUDM_LOGW("update codec stream info for local codec loop[%u], ret:%d", direct, static_cast<int>(ret));
    // Only the decoder's port is connected or disconnected, because the decoded sound is what gets
    // played locally.
    ret = Post(direct != 0u ? AUD_MSG_DEV_STREAM_CONNECT : AUD_MSG_DEV_STREAM_DISCONNECT,
               static_cast<intptr_t>(kLoopInPort), 0);
    if (ret != 0u) {
        AUDM_LOGE("set decoder local play for local codec loop[%u] failed, ret:%d", direct, static_cast<int>(ret));
    } else {
        AUDM_LOGW("set decoder local play for local codec loop[%u] ok", direct);
    }
    // Runs for a start and a stop alike: RTP and RTCP for each of the two directions, four status
    // initialisations per loop change.
    for (uint32_t d = 0; d < 2u; ++d) {
        const char *name = audconf::DirectName(d);
        const uint32_t rtp = AudSwhInitStreamStatus(d, AUD_SWH_TYPE_RTP, 0u);
        if (rtp != 0u) {
            AUDM_LOGE("init local codec loop decoder rtp stream swh status failed, direct:%s, ret:0x%x", name, rtp);
        }
        const uint32_t rtcp = AudSwhInitStreamStatus(d, AUD_SWH_TYPE_RTCP, 0u);
        if (rtcp != 0u) {
            AUDM_LOGE("init local codec loop decoder rtcp stream swh status failed, direct:%s, ret:0x%x", name, rtcp);
        }
    }
}

}  // namespace

// Adds the encoder, then the decoder, then switches the loop on, so that both ends have been
// requested before the loop message is queued. The result is 1 also when one of the two add
// messages can't be sent, and the loop is then not switched on.
extern "C" int32_t AudConfSetLocalLoop(uint32_t protocol, uint32_t channels)
{
    LoopCodec c = {};
    if (!CodecOf(protocol, channels, &c)) {
        AUDM_LOGE("[%s]invalid loop protocol[%u]", __FUNCTION__, protocol);
        return 1;
    }
    // One payload type serves both messages, since the decoder has to recognise what this encoder
    // produces.
    const uint32_t pt = AudConfGetSendPt(protocol);
    AudmAddEncoderMsg enc = {};
    enc.siteIndex = 0u;
    enc.open = 1u;
    enc.payloadType = pt;
    enc.fecEnable = 0u;
    enc.fecPt = 120u;
    enc.fecVersion = 2u;
    enc.netAdaptEnable = 1u;
    enc.redPt = 127u;
    enc.encProtocol = protocol;
    enc.sampleRateIdx = c.rateIdx;
    enc.channels = c.channels;
    enc.bitRate = c.bitRate;
    // For other codecs these fields stay 0 from the initialiser. The decoder block below sets the
    // same four values; change them together, or the two ends no longer agree on the stream
    // format.
    if (c.aacld) {
        enc.aacldWord = 2u;
        enc.aacldSubFrames = 1u;
        enc.codecOption5 = 3u;
        enc.aacldPackMode = 1u;
    }
    std::memcpy(enc.netAdapt, kNetAdapt, sizeof(kNetAdapt));
    uint32_t ret = PostBlock(AUD_MSG_ADD_ENCODER, 0u, &enc, sizeof(enc));
    if (ret != 0u) {
        AUDM_LOGE("Transfer add encoder msg failed, return[%d]\r\n", static_cast<int>(ret));
        return 1;
    }
    AUDM_LOGI("[%s]AddEnc: site[%u] encPrtl[%s] chn[%u] ok. ", "AudConfAddEncoder", 0u,
              audconf::ProtocolName(protocol), enc.channels);
    AudmAddDecoderMsg dec = {};
    dec.siteIndex = 0u;
    dec.open = 1u;
    dec.payloadType = pt;
    dec.fecEnable = 0u;
    dec.fecPt = 120u;
    dec.isDecoder = 1u;
    dec.fecVersion = 2u;
    dec.netAdaptEnable = 1u;
    dec.redPt = 127u;
    dec.decProtocol = protocol;
    dec.sampleRateIdx = protocol == AUD_PROTOCOL_OPUS ? 5u : c.rateIdx;
    dec.channels = c.channels;
    dec.bitRate = c.bitRate;
    // Mode 0 needs AAC-LD at rate index 3. CodecOf gives AAC-LD index 5, so this loop's decoder
    // gets mode 1.
    dec.mode = (c.aacld && c.rateIdx == 3u) ? 0u : 1u;
    dec.frameLen = 20.0f;
    if (c.aacld) {
        dec.aacldWord = 2u;
        dec.aacldSubFrames = 1u;
        dec.codecOption5 = 3u;
        dec.aacldPackMode = 1u;
    }
    ret = PostBlock(AUD_MSG_ADD_DECODER, 0u, &dec, sizeof(dec));
    if (ret != 0u) {
        AUDM_LOGE("AudmTransferMsg fail, return[%d]\r\n", static_cast<int>(ret));
        return 1;
    }
    (void)Post(AUD_MSG_SET_LOOP, AUDM_LOOP_LOCAL_CODEC, 0);
    (void)Post(AUD_MSG_ENC_HOLD, 0, 0);
    (void)Post(AUD_MSG_DEC_HOLD, 0, 0);
    // The results of the last three posts are dropped, so 0 means that both add messages were
    // accepted, not that the loop is already running.
    return 0;
}

extern "C" uint32_t AudConfSetRemoteLoop(uint32_t param)
{
    // The loop type takes the first parameter, so the caller's param travels in the second, as it
    // does in the stop message.
    const uint32_t ret = Post(AUD_MSG_SET_LOOP, AUDM_LOOP_REMOTE, static_cast<int32_t>(param));
    if (ret != 0u) {
        AUDM_LOGE("[%s]Audm Set Remote Codec Loop Failed, ret[0x%x]", "AudConfSetRemoteLoop", ret);
    }
    return ret;
}

// Starts or stops a loop by type. A failing branch returns at once, before the two stores at the
// end, so the kept type still names the last accepted request.
extern "C" int32_t AudmSetAudioLoop(const AudmAudioLoop *loop)
{
    if (loop == nullptr) {
        AUDM_CHECK_PTR_LOG("loopParaPtr");
        return -3;
    }
    switch (loop->type) {
    case AUDM_LOOP_NONE: {
        AUDM_LOGW("set none loop start");
        const uint32_t ret = Post(AUD_MSG_SET_LOOP, 0, static_cast<int32_t>(loop->param));
        if (ret != 0u) {
            AUDM_LOGE("send set loop msg for stop loop failed, ret:0x%x", ret);
            AUDM_LOGE("[%s]Stop Audio Loop Fail!", __FUNCTION__);
            return -1;
        }
        // The streams are taken down only after the stop message was accepted; after a failed stop
        // they stay connected for the loop that is still kept.
        StreamUpdate(0u);
        break;
    }
    case AUDM_LOOP_RESERVED:
        AUDM_LOGE("[%s]Not support yet, You can do it!!!", __FUNCTION__);
        break;
    case AUDM_LOOP_LOCAL_CODEC:
        AUDM_LOGW("set local codec loop start");
        if (AudConfSetLocalLoop(loop->protocol, loop->channels) != 0) {
            AUDM_LOGE("[%s]Start Local Loop Fail!", __FUNCTION__);
            return -1;
        }
        // Comes after the local loop's start, since the connected port belongs to the decoder
        // added there.
        StreamUpdate(1u);
        break;
    case AUDM_LOOP_REMOTE:
        if (AudConfSetRemoteLoop(loop->param) != 0u) {
            AUDM_LOGE("[%s]Start Remote Loop Fail!", __FUNCTION__);
            return -1;
        }
        break;
    default:
        AUDM_LOGE("[%s]Invalid Loop Type !!!", __FUNCTION__);
        return -1;
    }
    g_loopParam.store(loop->param);
    g_loopType.store(loop->type);
    return 0;
}

extern "C" uint32_t AudmGetLoopType(void)
{
    return g_loopType.load();
}

extern "C" void AudmLoopReset(void)
{
    g_loopParam.store(0u);
    g_loopType.store(0u);
}
