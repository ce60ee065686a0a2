// The send-timing extension and the receive delay estimator.
#include "strm_timing.h"

#include "strm_bwdetect.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "rtp/rtp_instance_internal.h"
#include "rtp_pool.h"
#include "rtp_util.h"
#include "strm_bwadapt.h"
#include "strm_requests.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_rtp.h"
#include "vyra_rtp_transport.h"

namespace {

constexpr uint32_t kHeader = 12;
constexpr uint8_t kExtensionBit = 0x10;
constexpr uint8_t kCsrcMask = 0x0F;
constexpr uint32_t kBlockHead = 4; // profile and length
constexpr uint32_t kElementAt = kHeader + kBlockHead;
constexpr uint32_t kMarksAt = 17;
constexpr uint32_t kCounterAt = 18;
constexpr uint32_t kTimeAt = 20;
constexpr uint32_t kBytesAt = 24;
constexpr uint32_t kLongIdAt = 28;
constexpr uint32_t kValueAt = 30;
constexpr uint8_t kElementLen = 0x0A; // 11 data bytes
constexpr uint8_t kKeyFrameMark = 0x80;
constexpr uint8_t kRetransmissionMark = 0x40;

std::atomic<StrmTimingClock> g_clock{nullptr};

uint32_t NowMs()
{
    const StrmTimingClock clock = g_clock.load(std::memory_order_acquire);
    return clock != nullptr ? clock() : RtpUtilGetMsTime();
}

uint16_t Be16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

uint32_t Be32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

void Put16(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

void Put32(uint8_t *p, uint32_t v)
{
    Put16(p, v >> 16);
    Put16(p + 2, v & 0xFFFFu);
}

uint32_t BlockLen(bool longForm)
{
    return kBlockHead + 4u * (longForm ? STRM_EXT_LONG_WORDS : STRM_EXT_SHORT_WORDS);
}

void WriteStampFields(uint8_t *packet, const StrmExtStamp &s)
{
    packet[kMarksAt] = s.marks;
    Put32(packet + kTimeAt, s.timeMs);
    Put32(packet + kBytesAt, s.bytes);
}

StrmChannel *ChannelOf(StrmSession *session, uint32_t handle)
{
    if (session == nullptr || handle == 0) {
        return nullptr;
    }
    for (StrmChannel &channel : session->channels) {
        if (channel.session == session && channel.rtpInstance == handle) {
            return &channel;
        }
    }
    return nullptr;
}

void Stamp(StrmSession *session, StrmChannel *channel, QueueBuffer *buf, uint32_t isKeyFrame,
           uint32_t isRetransmission, uint16_t value, bool longForm);

void Write(void *owner, uint32_t handle, uint32_t event, QueueBuffer *buf, uint32_t isKeyFrame,
           uint32_t isRetransmission, uint16_t value, bool longForm)
{
    auto *session = static_cast<StrmSession *>(owner);
    if (event != RTP_NOTIFY_SENT || buf == nullptr || session == nullptr) {
        return;
    }
    StrmChannel *channel = ChannelOf(session, handle);
    Stamp(session, channel, buf, isKeyFrame, isRetransmission, value, longForm);
    // The channel's packet hook sees the packet as it leaves, its block in place.
    if (channel != nullptr && channel->packetHook != nullptr) {
        channel->packetHook(channel->strmNo, buf);
    }
}

void Stamp(StrmSession *session, StrmChannel *channel, QueueBuffer *buf, uint32_t isKeyFrame,
           uint32_t isRetransmission, uint16_t value, bool longForm)
{
    if (session->ext[MEDIAPROCESS_DIR_SEND] == 0) {
        return;
    }
    StrmExtStamp s{};
    s.id = static_cast<uint8_t>(session->ext[MEDIAPROCESS_DIR_SEND]);
    s.marks = static_cast<uint8_t>((isKeyFrame != 0 ? kKeyFrameMark : 0u) | (isRetransmission != 0 ? kRetransmissionMark : 0u));
    s.counter = static_cast<uint16_t>(session->extPacketCount + 1u);
    s.timeMs = NowMs();
    uint32_t sent = channel != nullptr && channel->rtpTransport != 0 ? TransportGetBytes(channel->rtpTransport, 1) : 0u;
    // The transport counts a batch of packets once it has left, so within a batch the last
    // stamp is further along than the transport's count.
    if (channel != nullptr && static_cast<int32_t>(channel->extBytes - sent) > 0) {
        sent = channel->extBytes;
    }
    s.longForm = longForm;
    s.value = value;
    // This packet counts as it will leave, block included.
    const bool carries = buf->len >= kHeader && (buf->data[0] & kExtensionBit) != 0;
    s.bytes = sent + buf->len + (carries ? 0u : BlockLen(longForm));
    if (StrmExtStampBuffer(buf, s) == 0) {
        session->extPacketCount += 1;
        if (channel != nullptr) {
            channel->extBytes = s.bytes;
        }
    }
}

} // namespace

uint32_t StrmExtBlockWords(const uint8_t *packet, uint32_t len)
{
    if (packet == nullptr || len < kElementAt || (packet[0] & kExtensionBit) == 0 || (packet[0] & kCsrcMask) != 0 ||
        Be16(packet + kHeader) != STRM_EXT_PROFILE) {
        return 0;
    }
    const uint32_t words = Be16(packet + kHeader + 2);
    return static_cast<uint64_t>(kElementAt) + 4ull * words <= len ? words : 0u;
}

uint32_t StrmExtRestamp(uint8_t *packet, uint32_t len, const StrmExtStamp &stamp)
{
    const uint32_t words = StrmExtBlockWords(packet, len);
    if (words < (stamp.longForm ? STRM_EXT_LONG_WORDS : STRM_EXT_SHORT_WORDS)) {
        return 1;
    }
    WriteStampFields(packet, stamp);
    return 0;
}

uint32_t StrmExtStampBuffer(QueueBuffer *buf, const StrmExtStamp &s)
{
    if (buf == nullptr || buf->data == nullptr || buf->len < kHeader) {
        return 1;
    }
    if ((buf->data[0] & kExtensionBit) != 0) {
        return StrmExtRestamp(buf->data, buf->len, s);
    }
    if ((buf->data[0] & kCsrcMask) != 0) {
        return 1; // the block would not stand right after the fixed header
    }
    const int32_t n = static_cast<int32_t>(BlockLen(s.longForm));
    if (RtpApiMoveHeadroom(buf, -n) != -n) {
        return 1;
    }
    uint8_t *p = buf->data;
    std::memmove(p, p + n, kHeader);
    p[0] = static_cast<uint8_t>(p[0] | kExtensionBit);
    std::memset(p + kHeader, 0, static_cast<size_t>(n));
    Put16(p + kHeader, STRM_EXT_PROFILE);
    Put16(p + kHeader + 2, s.longForm ? STRM_EXT_LONG_WORDS : STRM_EXT_SHORT_WORDS);
    p[kElementAt] = static_cast<uint8_t>(s.id << 4 | kElementLen);
    Put16(p + kCounterAt, s.counter);
    WriteStampFields(p, s);
    if (s.longForm) {
        p[kLongIdAt] = STRM_EXT_LONG_ID;
        Put16(p + kValueAt, s.value);
    }
    return 0;
}

uint32_t StrmExtSendTime(const uint8_t *packet, uint32_t len)
{
    if (StrmExtBlockWords(packet, len) >= STRM_EXT_SHORT_WORDS) {
        return Be32(packet + kTimeAt);
    }
    return packet != nullptr && len >= kHeader ? Be32(packet + 4) : 0u;
}

void StrmExtWriter(void *owner, uint32_t handle, uint32_t event, QueueBuffer *buf, uint32_t isKeyFrame,
                   uint32_t isRetransmission, uint16_t value)
{
    Write(owner, handle, event, buf, isKeyFrame, isRetransmission, value, false);
}

void StrmExtWriterLong(void *owner, uint32_t handle, uint32_t event, QueueBuffer *buf, uint32_t isKeyFrame,
                       uint32_t isRetransmission, uint16_t value)
{
    Write(owner, handle, event, buf, isKeyFrame, isRetransmission, value, true);
}

void StrmAudioSendTimeStamper(void *owner, uint32_t, uint32_t event, QueueBuffer *buf, uint32_t, uint32_t, uint16_t)
{
    auto *session = static_cast<StrmSession *>(owner);
    if (event != RTP_NOTIFY_SENT || buf == nullptr || session == nullptr || session->owner == nullptr ||
        session->owner->appId != STRM_APP_WIREDLESS || session->ext[MEDIAPROCESS_DIR_SEND] == 0) {
        return;
    }
    if (StrmExtBlockWords(buf->data, buf->len) >= STRM_EXT_SHORT_WORDS) {
        Put32(buf->data + kTimeAt, NowMs());
    }
}

uint32_t StrmExtTimeReader(QueueBuffer *buf)
{
    return buf != nullptr ? StrmExtSendTime(buf->data, buf->len) : 0u;
}

bool StrmDelayEstimate(StrmDelayEstimator *e, const uint8_t *packet, uint32_t len, uint32_t arrivalMs,
                       uint32_t clockRate)
{
    if (e == nullptr || packet == nullptr || len < kHeader) {
        return false;
    }
    const bool block = StrmExtBlockWords(packet, len) >= STRM_EXT_SHORT_WORDS;
    const uint32_t sender = StrmExtSendTime(packet, len);
    const uint32_t ssrc = Be32(packet + 8);
    int32_t g = static_cast<int32_t>(sender - e->prevSendTime);
    g = g > STRM_EXT_SENDER_CLAMP ? STRM_EXT_SENDER_CLAMP : (g < -STRM_EXT_SENDER_CLAMP ? -STRM_EXT_SENDER_CLAMP : g);
    const int32_t arrival = static_cast<int32_t>(arrivalMs - e->prevArrivalTime);
    bool measured = false;
    if (e->primed != 0 && block) {
        e->lastDelay = arrival - g;
        measured = true;
    } else if (e->primed != 0 && clockRate != 0 && g != 0 && ssrc == e->prevSsrc) {
        e->lastDelay = arrival - static_cast<int32_t>(static_cast<int64_t>(g) * 1000 / clockRate);
        measured = true;
    }
    if (measured) {
        const uint32_t magnitude = static_cast<uint32_t>(std::abs(static_cast<int64_t>(e->lastDelay)));
        e->maxDelay = magnitude > e->maxDelay ? magnitude : e->maxDelay;
        e->minDelay = magnitude < e->minDelay ? magnitude : e->minDelay;
    }
    e->prevSendTime = sender;
    e->prevArrivalTime = arrivalMs;
    e->prevSsrc = ssrc;
    e->primed = 1;
    return measured && block;
}

void StrmDelaySecond(StrmDelayEstimator *e)
{
    if (e == nullptr) {
        return;
    }
    const uint32_t diff = e->maxDelay >= e->minDelay ? e->maxDelay - e->minDelay : 0u;
    if (e->jitter < diff) {
        e->jitter = (800u * e->jitter + 200u * diff) / 1000u;
    } else {
        e->jitter = (600u * e->jitter + 400u * diff) / 1000u;
    }
    const uint32_t last = static_cast<uint32_t>(std::abs(static_cast<int64_t>(e->lastDelay)));
    e->maxDelay = last;
    e->minDelay = last;
}

void StrmRecvDelayNotify(void *owner, uint32_t handle, uint32_t event, QueueBuffer *buf, uint32_t, uint32_t, uint16_t)
{
    auto *session = static_cast<StrmSession *>(owner);
    if (event != RTP_NOTIFY_RECEIVED || buf == nullptr || session == nullptr ||
        session->mediaType == MEDIAPROCESS_MEDIA_AUDIO) {
        return;
    }
    StrmChannel *channel = ChannelOf(session, handle);
    if (channel == nullptr) {
        return;
    }
    StrmDelayEstimator *e = channel->ownDelayEstimate != 0 ? &channel->delay : &session->delay;
    const uint32_t now = NowMs();
    StrmUser *user = session->owner;
    if (user == nullptr) {
        return;
    }
    // This runs under the transport's lock, not the stream lock: the user's leaf lock guards the
    // estimator (the session second reads it) and the adaptation record that main video's delay
    // from the extension feeds.
    {
        std::lock_guard<std::mutex> leaf(StrmBdLeafLock(user));
        if (StrmDelayEstimate(e, buf->data, buf->len, now, channel->clockRate) &&
            session->mediaType == MEDIAPROCESS_MEDIA_VIDEO && user->bdDetect != nullptr) {
            (void)RTP_UpdateVideoDelayAndJitter(user->bdDetect, e->lastDelay, now);
        }
    }
    // The packet hook, unless the packet is older than the newest one the instance took (this
    // runs under the instance's lock, which keeps that number).
    if (channel->packetHook != nullptr && buf->len >= kHeader) {
        const uint16_t seq = Be16(buf->data + 2);
        if (channel->hookSeqSet == 0 || static_cast<int16_t>(static_cast<uint16_t>(seq - channel->hookSeq)) >= 0) {
            channel->hookSeq = seq;
            channel->hookSeqSet = 1;
            channel->packetHook(channel->strmNo, buf);
        }
    }
}

void StrmSetTimingHooks(StrmChannel *channel)
{
    if (channel == nullptr || channel->rtpInstance == 0 || channel->session == nullptr) {
        return;
    }
    const StrmSession *session = channel->session;
    const bool send = MediaProcessStrmDirection(channel->strmNo) == MEDIAPROCESS_DIR_SEND;
    if (session->mediaType == MEDIAPROCESS_MEDIA_AUDIO) {
        if (send) {
            (void)RtpSetStreamNotify(channel->rtpInstance, StrmAudioSendTimeStamper);
        }
        return;
    }
    if (send) {
        const bool longForm = RtpTerminalRole() && StrmAdaptForTp() != 0;
        (void)RtpSetStreamNotify(channel->rtpInstance, longForm ? StrmExtWriterLong : StrmExtWriter);
        return;
    }
    (void)RtpSetStreamNotify(channel->rtpInstance, StrmRecvDelayNotify);
    (void)RtpSetPktSndTmCallback(channel->rtpInstance,
                                 session->ext[MEDIAPROCESS_DIR_RECV] != 0 ? StrmExtTimeReader : nullptr);
}

void StrmSetTimingClockForTest(StrmTimingClock clock)
{
    g_clock.store(clock, std::memory_order_release);
}
