// The switch's stream status table and its send path: packets pass through as given, or raw PCM
// fragments are gathered into one RTP packet per frame, then go to the stream's send callback.
#include <arpa/inet.h>
#include <sys/mman.h>

#include <cstring>
#include <type_traits>

#include "audio_swh.h"
#include "audm_log.h"
#include "auds_codec_stream.h"
#include "auds_enctask.h"
#include "vyra_audio_common.h"


namespace {

constexpr uint32_t kLogStep = 20u;
constexpr uint32_t kHeadTypeUnlimited = 1u;

static_assert(std::is_trivial<AudSwhStreamStatus>::value, "the table's records start as zero bytes");
constexpr size_t kTableBytes =
    sizeof(AudSwhStreamStatus) * AUD_SWH_DIRECT_NUM * AUD_SWH_TYPE_NUM * AUD_SWH_CHANNEL_NUM;

// One record per (direction, type, channel), direction-major; about 2.3 MB, made once for the
// process. Fresh zero pages rather than a cleared block: only the records of streams that ran
// become resident (a share's first stream made the whole table resident, and it stayed).
AudSwhStreamStatus *Table()
{
    static AudSwhStreamStatus *table = []() -> AudSwhStreamStatus * {
        void *t = mmap(nullptr, kTableBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (t == MAP_FAILED) {
            AUDM_LOGE("[%s]no memory for the stream status table", "AudSwhGetStreamStatus");
            return nullptr;
        }
        return static_cast<AudSwhStreamStatus *>(t);
    }();
    return table;
}

// Every word of a record that the debug reader looks at is written with relaxed atomics.
uint32_t Load(const uint32_t &w)
{
    return __atomic_load_n(&w, __ATOMIC_RELAXED);
}
void Store(uint32_t &w, uint32_t v)
{
    __atomic_store_n(&w, v, __ATOMIC_RELAXED);
}
uint32_t Bump(uint32_t &w)
{
    return __atomic_add_fetch(&w, 1u, __ATOMIC_RELAXED);
}

bool LiftsRoomLimit(uint32_t channel)
{
    return AudEncGetStreamHeadType(channel) == kHeadTypeUnlimited;
}

// The last fragment closes the frame: the buffer becomes an RTP packet with the stream's own
// sequence number and timestamp.
void MakeRtpHeader(AudSwhStreamStatus *r)
{
    uint32_t seq = Load(r->rtpSeq);
    uint32_t ts = Load(r->rtpTimestamp);
    if (static_cast<uint64_t>(ts) + AUD_SWH_AGG_TS_STEP >= 0xFFFFFFFFull) {
        seq = 0u;
        ts = 0u;
    } else {
        seq += 1u;
        ts += AUD_SWH_AGG_TS_STEP;
    }
    Store(r->rtpSeq, seq);
    Store(r->rtpTimestamp, ts);
    uint8_t *b = r->buffer;
    uint32_t ssrc = 0u;
    std::memcpy(&ssrc, b + 8, sizeof(ssrc));
    b[0] = static_cast<uint8_t>(0x80u | (b[0] & 0x2Fu)); // version 2, padding and CSRC count kept
    b[1] = static_cast<uint8_t>(0x80u | AUD_SWH_AGG_PAYLOAD_TYPE);
    const uint16_t seqNet = htons(static_cast<uint16_t>(seq));
    const uint32_t tsNet = htonl(ts);
    const uint32_t ssrcNet = htonl(ssrc);
    std::memcpy(b + 2, &seqNet, sizeof(seqNet));
    std::memcpy(b + 4, &tsNet, sizeof(tsNet));
    std::memcpy(b + 8, &ssrcNet, sizeof(ssrcNet));
}

}  // namespace

extern "C" AudSwhStreamStatus *AudSwhGetStreamStatus(uint32_t direct, uint32_t type, uint32_t channel)
{
    AudSwhStreamStatus *t = Table();
    if (t == nullptr || direct >= AUD_SWH_DIRECT_NUM || type >= AUD_SWH_TYPE_NUM || channel >= AUD_SWH_CHANNEL_NUM) {
        return nullptr;
    }
    return &t[(direct * AUD_SWH_TYPE_NUM + type) * AUD_SWH_CHANNEL_NUM + channel];
}

extern "C" uint32_t AudSwhInitStreamStatus(uint32_t direct, uint32_t type, uint32_t channel)
{
    AudSwhStreamStatus *r = AudSwhGetStreamStatus(direct, type, channel);
    if (r == nullptr) {
        AUDM_LOGE("[%s]invalid stream direct[%u] type[%u] channel[%u]", __FUNCTION__, direct, type, channel);
        return AUD_SWH_ERR_PARAM;
    }
    std::memset(r, 0, sizeof(*r));
    __atomic_thread_fence(__ATOMIC_RELEASE);
    Store(r->capacity, AUD_SWH_AGG_BUF_SIZE);
    return 0u;
}

extern "C" uint32_t AudSwhSendStream(uint32_t type, uint32_t direct, uint32_t channel, const void *packet,
                                     uint32_t bytes, AudSwhSendCallback callback, uint32_t aggregate)
{
    AudSwhStreamStatus *r = AudSwhGetStreamStatus(direct, type, channel);
    if (r == nullptr || packet == nullptr) {
        AUDM_LOGE("[%s]invalid param, direct[%u] type[%u] channel[%u]", __FUNCTION__, direct, type, channel);
        return AUD_SWH_ERR_PARAM;
    }
    const char *dirName = AudGetStreamDirectName(direct);
    const char *typeName = AudGetStreamTypeName(type);
    Store(r->lastSize, bytes);
    const uint32_t fill = Load(r->fill);
    const uint32_t capacity = Load(r->capacity);
    // The aggregation copy is always bounded by the buffer; only a packet passed on as it is may
    // exceed the room when its site asks for that.
    const bool roomChecked = aggregate != 0u || !LiftsRoomLimit(channel);
    if (roomChecked && static_cast<uint64_t>(fill) + bytes > capacity) {
        Bump(r->copyFailed);
        Bump(r->noRoom);
        Store(r->fill, 0u);
        AUDM_LOGE("[%s]no room, direct[%s] channel[%u] type[%s] fill[%u] size[%u]", __FUNCTION__, dirName, channel,
                  typeName, fill, bytes);
        return AUD_SWH_ERR_NO_ROOM;
    }
    Bump(r->received);
    const void *out = packet;
    uint32_t outLen = bytes;
    if (aggregate != 0u) {
        const auto *frag = static_cast<const uint8_t *>(packet);
        if (bytes < AUD_SWH_FRAG_PREFIX) {
            // Shorter than its own prefix: nothing to copy, and the frame it belonged to is lost.
            Bump(r->copyFailed);
            Store(r->fill, 0u);
            AUDM_LOGE("[%s]fragment shorter than its prefix, direct[%s] channel[%u] type[%s] size[%u]", __FUNCTION__,
                      dirName, channel, typeName, bytes);
            return AUD_SWH_ERR_PARAM;
        }
        const uint32_t body = bytes - AUD_SWH_FRAG_PREFIX;
        std::memcpy(r->buffer + fill, frag + AUD_SWH_FRAG_PREFIX, body);
        uint16_t word0 = 0u;
        std::memcpy(&word0, frag, sizeof(word0));
        const uint32_t total = fill + body;
        if ((word0 & AUD_SWH_FRAG_LAST) == 0u) {
            Store(r->fill, total);
            const uint32_t n = Bump(r->notCompleted);
            if (AudStreamProCntLog(n, kLogStep)) {
                AUDM_LOGI("audioengine swh direct[%s] notCompleted: channel[%d] type[%s]  notCompleted[%d]", dirName,
                          static_cast<int>(channel), typeName, static_cast<int>(n));
            }
            return 0u;
        }
        if (total < 12u) {
            // A frame too short to carry the RTP header it is given.
            Bump(r->copyFailed);
            Store(r->fill, 0u);
            AUDM_LOGE("[%s]aggregated frame of %u bytes has no room for its header, channel[%u]", __FUNCTION__, total,
                      channel);
            return AUD_SWH_ERR_PARAM;
        }
        MakeRtpHeader(r);
        out = r->buffer;
        outLen = total;
    }
    Store(r->fill, 0u);
    if (callback == nullptr) {
        Bump(r->sendFailed);
        return AUD_SWH_ERR_PARAM;
    }
    if (callback(channel, out, outLen) != 0) {
        const uint32_t n = Bump(r->sendFailed);
        if (AudStreamProCntLog(n, kLogStep)) {
            AUDM_LOGE("swh direct[%s] fail: channel[%d] type[%s] sendFailed[%d] sendDataSize[%d]", dirName,
                      static_cast<int>(channel), typeName, static_cast<int>(n), static_cast<int>(outLen));
        }
    } else {
        const uint32_t n = Bump(r->sent);
        if (type != AUD_SWH_TYPE_RTCP && AudStreamProCntLog(n, kLogStep)) {
            AUDM_LOGI("swh direct[%s] ok: chnl[%d] type[%s] sendOK[%d] sendDataSize[%d]", dirName,
                      static_cast<int>(channel), typeName, static_cast<int>(n), static_cast<int>(outLen));
        }
    }
    return 0u;
}
