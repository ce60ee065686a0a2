/*
 * Builders of the stream documents and records (see projection_client_transportadapt.h).
 */
#include "projection_client_transportadapt.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "projection_client_internal.h"
#include "session_links.h"
#include "vyra_mediacontrol_client.h"

namespace {

// The position in this table is the value written into the audio codec document, so inserting or
// reordering a rate changes the number sent for every rate after it.
const uint32_t kSampleRates[] = {8000u, 16000u, 22500u, 32000u, 44100u, 48000u};
constexpr uint32_t kAudioBitrate = 64u;
constexpr uint32_t kOpusMinRate = 24u;
constexpr uint32_t kJitter = 900u;
constexpr uint32_t kMultiplexLen = 2u;
// Seven bits keep the shifted index at or below 127 * 8 = 1016, so it cannot spill into bit 10,
// which kMuxFlag occupies.
constexpr uint32_t kSessionIndexMask = 0x7fu;
constexpr uint32_t kMuxFlag = 1024u;

Json::Value Endpoint(const std::string &addr, uint32_t port)
{
    Json::Value v(Json::objectValue);
    v["addressStr"] = addr;
    v["port"] = port;
    return v;
}

// Kind 4, BYOM audio, is left out on purpose of the test: the RTP document adds it by hand for its
// nack choice, while the crypto payload type lets it fall through to the channel's own value.
bool IsAudioShare(uint32_t kind)
{
    return kind == WIRELESS_AUDIO || kind == WIRELESS_AUDIO_2;
}

}  // namespace

Json::Value ProjectionClientVideoEncoderDoc(const VideoEncoderDocInputs &in)
{
    Json::Value doc(Json::objectValue);
    doc["protocol"] = 1u;
    // The hardware flag moves three members together: non-zero gives device 1, codec 3, profile
    // 100, and zero gives device 2, codec 1, profile 66. Changing one without the others would mix
    // the two sets.
    doc["codecDeviceType"] = in.hardware != 0u ? 1u : 2u;
    doc["codecType"] = in.hardware != 0u ? 3u : 1u;
    doc["profile"] = in.hardware != 0u ? 100u : 66u;
    doc["payload"] = MEDIA_PT_VIDEO_ENCODER;
    doc["maxLevel"] = in.level;
    doc["resolution"]["width"] = in.width;
    doc["resolution"]["height"] = in.height;
    doc["bitRate"] = in.bitRate;
    doc["frameRate"] = in.frameRate;
    doc["packetMode"] = 0u;
    doc["sliceMode"] = in.newTerminal != 0u ? 1u : 2u;
    doc["fec"] = in.fec;
    // Sent as a JSON boolean, unlike netAte in the audio document, which is written as the number
    // it came in as.
    doc["effectPriority"] = in.effectPriority != 0u;
    PC_LOGI("protocol %d, codecType %d, payload %d, profile %u, maxLevel %u fec %d", 1, doc["codecType"].asInt(),
            static_cast<int>(MEDIA_PT_VIDEO_ENCODER), doc["profile"].asUInt(), in.level, in.fec);
    PC_LOGI("width %u, height %u, bitRate %u, frameRate %u, packetMode %d, effectPriority %d", in.width, in.height,
            in.bitRate, in.frameRate, 0, in.effectPriority != 0u ? 1 : 0);
    return doc;
}

// The "not found" answer is the table length, so it stays distinct from every real index even when
// the table grows. 44100 gives 4; 11025 matches nothing and gives 6. The caller writes that 6 into
// the document without treating it as an error.
uint32_t ProjectionClientSampleRateIndex(uint32_t rate)
{
    const uint32_t n = static_cast<uint32_t>(sizeof(kSampleRates) / sizeof(kSampleRates[0]));
    for (uint32_t i = 0; i < n; ++i) {
        if (kSampleRates[i] == rate) {
            return i;
        }
    }
    return n;
}

Json::Value ProjectionClientAudioCodecDoc(const AudioDocInputs &in, uint32_t *payload)
{
    const bool opus = in.codecType == MEDIA_AUDIO_CODEC_OPUS;
    // The payload type depends on the codec alone: codec 4 gives 116 and any other gives 20. The
    // same value goes into the document and to the caller, so the two cannot differ.
    const uint32_t pt = opus ? MEDIA_PT_AUDIO_OPUS : MEDIA_PT_AUDIO_OTHER;
    Json::Value doc(Json::objectValue);
    Json::Value &info = doc["codecInfo"];
    info["codecType"] = in.codecType;
    info["channels"] = in.channels;
    info["sample"] = ProjectionClientSampleRateIndex(in.sampleRate);
    info["bitrate"] = kAudioBitrate;
    info["payload"] = pt;
    info["netAteEnable"] = in.netAte;
    if (opus) {
        doc["opus"]["minRate"] = kOpusMinRate;
        PC_LOGI("<pre_research> uiPayloadType: %u", pt);
    }
    PC_LOGI("codecType %u, channels %u, sample rate %u, bitrate %u, payload %u, netAteEnable %d", in.codecType,
            in.channels, in.sampleRate, kAudioBitrate, pt, static_cast<int>(in.netAte));
    // The output is optional; a caller that only needs the document passes null.
    if (payload != nullptr) {
        *payload = pt;
    }
    return doc;
}

// The id is the session index times 8 plus an offset chosen by kind and direction. Video share on
// index 5 gives 40 + 2 = 42 for RTP and 43 for RTCP. An index above 127 wraps, so 130 yields the
// same ids as 2. The largest result, 1016 + 1025 = 2041, fits the 16-bit return type.
uint16_t ProjectionClientMultiplexId(uint32_t kind, uint32_t sessionIndex, uint32_t netAte, bool rtcp)
{
    const uint32_t base = (sessionIndex & kSessionIndexMask) * 8u;
    uint32_t offset = 0u;
    switch (kind) {
        case WIRELESS_AUDIO:
            // Without netAte the RTCP offset is 3, the same one that video, mouse and the second
            // audio kind use, so these share one RTCP id per session. With netAte it becomes 1025,
            // the RTCP offset of BYOM audio.
            offset = rtcp ? (netAte != 0u ? kMuxFlag + 1u : 3u) : 0u;
            break;
        case WIRELESS_VIDEO:
            offset = rtcp ? 3u : 2u;
            break;
        case WIRELESS_MOUSE:
            offset = rtcp ? 3u : 4u;
            break;
        case BYOM_VIDEO:
            offset = rtcp ? 7u : 6u;
            break;
        case BYOM_AUDIO:
            offset = rtcp ? kMuxFlag + 1u : kMuxFlag;
            break;
        case WIRELESS_AUDIO_2:
            // Unlike kind 0, this kind ignores netAte and keeps the shared RTCP offset.
            offset = rtcp ? 3u : 0u;
            break;
        default:
            // Returned whole, without the session index, so kinds outside 0 to 5 get the same id
            // in every session. The mirror kind does not depend on it, because the RTP document
            // takes its ids from mirrorMux.
            return 1u;
    }
    const uint16_t id = static_cast<uint16_t>(base + offset);
    PC_LOGI("Set mul: Index=%u Type=%u Resv=%u Flag=%u", (id >> 3) & kSessionIndexMask, (id >> 1) & 3u,
            (id >> 13) & 7u, id);
    return id;
}

// BYOM and mirror video take the upper limit whatever the rate is. The other known kinds clamp the
// share video rate, audio and mouse included: 0 becomes 2048, 6000 stays 6000 and 30000 becomes
// 20480. An unknown kind gets the lower limit.
uint32_t ProjectionClientRtpBandwidth(uint32_t kind, uint32_t videoMaxRate)
{
    if (kind == BYOM_VIDEO || kind == MIRROR_VIDEO) {
        return MEDIA_RTP_BANDWIDTH_MAX;
    }
    if (kind < PROJECTION_STREAM_KIND_COUNT) {
        return std::min(std::max(videoMaxRate, MEDIA_RTP_BANDWIDTH_MIN), MEDIA_RTP_BANDWIDTH_MAX);
    }
    return MEDIA_RTP_BANDWIDTH_MIN;
}

uint32_t ProjectionClientUserContextId(uint32_t kind)
{
    switch (kind) {
        case BYOM_VIDEO:
            return 2u;
        case MIRROR_VIDEO:
            return 3u;
        default:
            return kind < PROJECTION_STREAM_KIND_COUNT ? 1u : 0xffffffffu;
    }
}

Json::Value ProjectionClientRtpDoc(const RtpDocInputs &in)
{
    PC_LOGI("SetMediaStreamRtpParam streamType = %d", static_cast<int>(in.kind));
    Json::Value doc(Json::objectValue);
    // The member is absent, not zero, when hidMode is off.
    if (in.hidMode != 0u) {
        doc["transportProtocol"] = 1u;
    }
    doc["userContextId"] = ProjectionClientUserContextId(in.kind);
    doc["extendRtpHeaderId"] = 1u;
    const uint32_t bandwidth = ProjectionClientRtpBandwidth(in.kind, in.videoMaxRate);
    PC_LOGI("get type %d video bandwidth is %u", static_cast<int>(in.kind), bandwidth);
    doc["maxLineBandwidth"] = bandwidth;
    doc["maxChannelBandwidth"] = bandwidth;
    doc["payload"] = in.payload;
    doc["iKarstType"] = 0u;
    const bool audio = IsAudioShare(in.kind) || in.kind == BYOM_AUDIO;
    // Only audio kinds give up nack, and with it the jitter member. For video and mouse a non-zero
    // netAte changes nothing here.
    if (audio && in.netAte != 0u) {
        PC_LOGI("DisableNack");
        doc["nack"] = 0u;
    } else {
        PC_LOGI("EnableNack");
        doc["nack"] = 1u;
        doc["jitter"] = kJitter;
    }
    PC_LOGI("uiLocalRtpPort = %d", static_cast<int>(in.localPort));
    // All three conditions are needed. A kind 6 stream without the mirror flag or port is
    // addressed like an ordinary stream, from localPort to remoteAddr, yet still takes its
    // multiplex ids from mirrorMux below.
    const bool mirror = in.kind == MIRROR_VIDEO && in.mirror != 0u && in.mirrorPort != 0u;
    const uint32_t localPort = mirror ? in.mirrorPort : in.localPort;
    doc["localRtp"] = Endpoint(in.localAddr, localPort);
    // RTP and RTCP use one local port, so the multiplex ids set further down are what differs
    // between them.
    doc["localRtcp"] = Endpoint(in.localAddr, localPort);
    if (mirror) {
        doc["castType"] = 1u;
        Json::Value member(Json::objectValue);
        member["remoteRtp"] = Endpoint(in.remoteAddr, in.remotePort);
        member["remoteRtcp"] = Endpoint(in.remoteAddr, in.remotePort);
        doc["multiMember"].append(member);
        // In the mirror case the two directions part: RTP names the mirror address with the mirror
        // port, the same number as the local port, while RTCP stays with the device address and
        // port. The device's own endpoint for both is in the single multiMember entry.
        doc["remoteRtp"] = Endpoint(in.mirrorRemoteAddr, in.mirrorPort);
        doc["remoteRtcp"] = Endpoint(in.remoteAddr, in.remotePort);
        char masked[PROJECTION_ADDR_TEXT_LEN] = {0};
        (void)ProjectionClientMaskAddressForLog(in.mirrorRemoteAddr.c_str(),
                                                static_cast<uint32_t>(in.mirrorRemoteAddr.size()), masked,
                                                sizeof(masked));
        PC_LOGI("MIRROR_VIDEO addr[%s] port[%u]", masked, in.mirrorPort);
    } else {
        doc["remoteRtp"] = Endpoint(in.remoteAddr, in.remotePort);
        doc["remoteRtcp"] = Endpoint(in.remoteAddr, in.remotePort);
    }
    doc["multiplexLen"] = kMultiplexLen;
    if (in.kind == MIRROR_VIDEO) {
        doc["rtpMultiplexId"] = in.mirrorMux[0];
        doc["rtcpMultiplexId"] = in.mirrorMux[1];
    } else {
        doc["rtpMultiplexId"] = ProjectionClientMultiplexId(in.kind, in.sessionIndex, in.netAte, false);
        doc["rtcpMultiplexId"] = ProjectionClientMultiplexId(in.kind, in.sessionIndex, in.netAte, true);
    }
    doc["antiLossType"] = in.fec;
    return doc;
}

Json::Value ProjectionClientLocalAddressDoc(const std::string &addr, uint32_t port)
{
    Json::Value doc(Json::objectValue);
    doc["localRtp"] = Endpoint(addr, port);
    doc["localRtcp"] = Endpoint(addr, port);
    return doc;
}

Json::Value ProjectionClientScreenInputDoc(uint32_t screenId, uint32_t adaptFlag, uint32_t displayMode)
{
    Json::Value doc(Json::objectValue);
    doc["screenId"] = screenId;
    // The value is 4 only when the adapt flag is set and the display mode is 0; a flag of 1 with
    // mode 1 gives 0.
    doc["adaptMode"] = adaptFlag != 0u && displayMode == 0u ? 4u : 0u;
    return doc;
}

std::string ProjectionClientDocText(const Json::Value &doc)
{
    return doc.toStyledString();
}

// For the share audio kinds and the mirror the channel's payload type is ignored: share audio gets
// 127 with netAte and 116 without, the mirror 127. The remaining kinds pass theirs through, cut to
// 8 bits.
uint8_t ProjectionClientCryptoPayloadType(uint32_t kind, uint32_t netAte, uint32_t channelPayload)
{
    if (IsAudioShare(kind)) {
        return static_cast<uint8_t>(netAte != 0u ? MEDIA_PT_ADAPTIVE_AUDIO : MEDIA_PT_AUDIO_OPUS);
    }
    if (kind == MIRROR_VIDEO) {
        return static_cast<uint8_t>(MEDIA_PT_ADAPTIVE_AUDIO);
    }
    return static_cast<uint8_t>(channelPayload);
}

void ProjectionClientFillCryptoRecord(const MediaKeyBlock &keys, uint32_t encryptFlag, uint8_t payloadType,
                                      VyraMediaCryptoInfo *out)
{
    // Clearing the whole record first means that key bytes past the copied slot, and members not
    // set below, are zero and not leftovers of an earlier use.
    OPENSSL_cleanse(out, sizeof(*out));
    out->type = MEDIA_CRYPTO_TYPE_AIR;
    for (uint32_t i = 0; i < 2u; ++i) {
        VyraMediaCryptoKey &entry = out->keys[i];
        entry.cipherAlgorith = encryptFlag != 0u ? MEDIA_CIPHER_AES_GCM_256 : MEDIA_CIPHER_AES_CBC_4096;
        // The copy takes the 33-byte slot with its terminator, while keylen states 32. The IV and
        // additional data follow the same pattern, 17 bytes copied and 16 declared. The two
        // entries differ only in their key.
        std::memcpy(entry.key, keys.key[i], MEDIA_KEY_SLOT_LEN);
        entry.keylen = MEDIA_CRYPTO_KEY_LEN;
        entry.pt = payloadType;
    }
    out->keyNum = 2u;
    std::memcpy(out->iv, keys.iv, MEDIA_KEY_IV_LEN);
    out->ivlen = MEDIA_CRYPTO_IV_LEN;
    std::memcpy(out->add, keys.aad, MEDIA_KEY_AAD_LEN);
    out->addlen = MEDIA_CRYPTO_AAD_LEN;
}

void ProjectionClientLocalAddressRecord(const char *ip, uint16_t port, VyraMediaLocalAddress *out)
{
    std::memset(out, 0, sizeof(*out));
    if (ip != nullptr) {
        // At most 39 characters are copied, and the memset above leaves the fortieth byte zero, so
        // a longer text is cut but still terminated. A null address leaves the text empty.
        std::strncpy(out->ip, ip, MEDIA_LOCAL_ADDR_TEXT_LEN - 1u);
    }
    out->rtpPort = port;
    out->rtcpPort = port;
    out->port3 = static_cast<uint16_t>(MEDIA_LOCAL_PORT_LOW);
    out->port4 = static_cast<uint16_t>(MEDIA_LOCAL_PORT_HIGH);
}

namespace {

// Atomic because the watch may be set on one thread while a send ends on another.
std::atomic<ProjectionCryptoRecordWatch> g_cryptoWatch{nullptr};

/* The record holds session keys: wiped whichever way the send ends. */
struct CryptoRecordGuard {
    VyraMediaCryptoInfo record{};
    ~CryptoRecordGuard()
    {
        OPENSSL_cleanse(&record, sizeof(record));
        // Loaded once into a local, so the pointer tested is the pointer called even if the watch
        // is cleared in between. The record it receives is already wiped and is valid only during
        // the call.
        ProjectionCryptoRecordWatch watch = g_cryptoWatch.load();
        if (watch != nullptr) {
            watch(&record);
        }
    }
};

}  // namespace

// One watch is held at a time: a new one replaces the last, and null turns the call off.
void ProjectionClientSeamWatchCryptoRecord(ProjectionCryptoRecordWatch watch)
{
    g_cryptoWatch.store(watch);
}

uint32_t ProjectionClientSendStreamCrypto(uint32_t kind, uint32_t streamId, uint32_t channelPayload,
                                          uint32_t encryptFlag, uint32_t netAte)
{
    const uint8_t pt = ProjectionClientCryptoPayloadType(kind, netAte, channelPayload);
    PC_LOGI("SetMediaStreamCrypto %d", static_cast<int>(pt));
    // Declared ahead of the first return, so its destructor runs on the failure paths as well as
    // after a successful send.
    CryptoRecordGuard guard;
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        PC_LOGE("TcpClientGlbMngr is null");
        return 1u;
    }
    {
        // The lock covers only the copy of the keys, which keeps the key block from changing
        // halfway through for writers that hold the same lock. It is released before the logging
        // and the service call, which work on the local copy.
        std::lock_guard<std::mutex> lock(ProjectionClientCtrlChannelLock());
        const MediaKeyBlock &keys = kind == MIRROR_VIDEO ? m->mirrorKeyBlock : m->mediaKeyBlock;
        ProjectionClientFillCryptoRecord(keys, encryptFlag, pt, &guard.record);
    }
    const VyraMediaCryptoInfo &r = guard.record;
    // The log lines carry types, counts and lengths only; key, IV and additional data bytes must
    // stay out of them.
    PC_LOGI("streamType %u type %u, keyNum %u, ivlen %u, addlen %u", kind, r.type, r.keyNum, r.ivlen, r.addlen);
    for (uint32_t i = 0; i < r.keyNum; ++i) {
        PC_LOGI("num [%u], cipherAlgorith %d, keylen %u, pt %u", i, static_cast<int>(r.keys[i].cipherAlgorith),
                r.keys[i].keylen, static_cast<uint32_t>(r.keys[i].pt));
    }
    const int ret = VyraMediaSetCryptoInfo(streamId, &guard.record);
    // The service's own code is only logged. The caller sees 1 both for this failure and for a
    // missing manager, and 0 for success.
    if (ret != 0) {
        PC_LOGE("set %d mediaStream crypto param failed, ret %d", static_cast<int>(kind), ret);
        return 1u;
    }
    return 0u;
}
