// RTCP feedback of the peer as engine events, and application-control data both ways.
#include "strm_feedback.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "rtp_pool.h"
#include "strm_bwadapt.h"
#include "strm_bwdetect.h"
#include "rtp_util.h"
#include "strm_pass.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_mediaprocess_toolkit.h"
#include "vyra_rtp.h"

namespace {

// Sizes both the stack array and the bulk read in StrmSendAppCtrlQueues, so one pass takes at most
// 64 buffers from each queue.
constexpr uint32_t kAppCtrlRead = 64;
constexpr uint32_t kIncoming = 0; // tables by direction: send streams take in, receive streams give out
constexpr uint32_t kOutgoing = 1;

// Turns the RTP handle that an RTCP callback carries into the session's channel. The handlers call
// it with StrmLock held and raise no engine event when it returns null.
StrmChannel *ChannelOfInstance(StrmSession *session, uint32_t rtpHandle)
{
    // Handle 0 stands for "no RTP instance", so it must not be compared: a channel that has no
    // instance yet would match it.
    if (session == nullptr || rtpHandle == 0) {
        return nullptr;
    }
    for (StrmChannel &channel : session->channels) {
        // A slot counts only while its back pointer names this session; the handle alone does not
        // decide.
        if (channel.session == session && channel.rtpInstance == rtpHandle) {
            return &channel;
        }
    }
    return nullptr;
}

// A failed conversion leaves an empty string, so callers can use the text without checking; size
// must be at least 1.
void AddrText(const TransSockAddr &addr, char *out, uint32_t size)
{
    if (RtpUtilAddrToStr(reinterpret_cast<const sockaddr *>(&addr), out, size) == nullptr) {
        out[0] = '\0';
    }
}

// The flow list of the records, at most 42 entries; addressOf gives each entry's address.
template <typename AddressOf>
uint32_t BuildFlowList(const RtcpRateRecord *records, uint32_t count, MediaProcessFlowList *list, AddressOf addressOf)
{
    // The clearing also gives an empty address to entries for which addressOf writes nothing.
    std::memset(list, 0, sizeof(*list));
    uint32_t sum = 0;
    // Records beyond the list's capacity are left out of the sum as well: of 50 records, 42 are
    // listed and the returned rate is the total of those 42.
    for (uint32_t i = 0; i < count && list->count < MEDIAPROCESS_FLOW_ENTRIES; ++i) {
        MediaProcessFlowEntry &e = list->entry[list->count++];
        e.ssrc = records[i].handle != 0 ? RtpGetSSRC(records[i].handle) : 0u;
        e.rate = records[i].kbps;
        addressOf(records[i], e.addr, sizeof(e.addr));
        sum += records[i].kbps;
    }
    return sum;
}

// Common path of TMMBR (request) and TMMBN (indication): find the channel, build the list, tell
// bandwidth detection about an indication, then raise the event with the list. The list lives on
// this stack, so the pointer is good only during the callback, which runs under StrmLock.
void FlowEvent(void *owner, const RtcpRateRecord *records, uint32_t count, bool request)
{
    if (records == nullptr || count == 0) {
        return;
    }
    StrmLock guard;
    auto *session = static_cast<StrmSession *>(owner);
    // The first record alone selects the channel; the event carries that channel's stream number
    // even if later records have other handles.
    StrmChannel *channel = ChannelOfInstance(session, records[0].handle);
    MediaProcessFlowList list;
    uint32_t sum = 0;
    if (request) {
        // A request shows the address stored in each record. The bytes are copied into a local
        // first, which gives the address structure its proper alignment.
        sum = BuildFlowList(records, count, &list, [](const RtcpRateRecord &r, char *out, uint32_t size) {
            TransSockAddr addr;
            std::memcpy(&addr, r.source, sizeof(addr));
            AddrText(addr, out, size);
        });
    } else {
        // An indication shows the channel's current remote RTP address for every entry, or an
        // empty one when no channel was found.
        sum = BuildFlowList(records, count, &list, [channel](const RtcpRateRecord &, char *out, uint32_t size) {
            if (channel != nullptr) {
                AddrText(channel->remoteRtpInUse, out, size);
            }
        });
    }
    // A flow indication answers the user's pending request of that video session.
    if (!request && channel != nullptr && session->owner != nullptr &&
        (session->mediaType == MEDIAPROCESS_MEDIA_VIDEO || session->mediaType == MEDIAPROCESS_MEDIA_AUX)) {
        // The leaf lock is taken inside StrmLock; code that needs both must keep this order, or
        // two threads could block each other.
        std::lock_guard<std::mutex> leaf(StrmBdLeafLock(session->owner));
        RTP_RecvTMMBN(session->owner->bdDetect, session->mediaType == MEDIAPROCESS_MEDIA_VIDEO ? 1u : 2u);
    }
    // Tested after the bandwidth detection step, so a session without a callback still has its
    // pending request answered.
    if (channel == nullptr || session->callback == nullptr) {
        return;
    }
    const uint32_t ssrc = list.entry[0].ssrc;
    if (request) {
        STRM_INFO("Video rtcp tmmbr, %#x %#x %#x receive remote flow request %ukbps", channel->strmNo,
                  channel->rtpInstance, ssrc, sum);
    } else {
        STRM_INFO("Video rtcp tmmbn, %#x %#x %#x receive remote flow indication %ukbps", channel->strmNo,
                  channel->rtpInstance, ssrc, sum);
    }
    session->callback(request ? STRM_EVENT_FLOW_REQUEST : STRM_EVENT_FLOW_INDICATION, channel->strmNo, &list);
}

} // namespace

// The result tells whether a channel matched, not whether the packet went out: a failed send is
// logged and the call still returns 0.
uint32_t StreamSsnSendAppCtrlData(uint32_t userId, uint32_t mediaType, uint32_t strmNo, const uint8_t *data,
                                  uint32_t len)
{
    StrmLock guard;
    StrmUser *user = StrmGetUser(userId);
    if (user == nullptr || mediaType >= STRM_SESSION_NUM) {
        STRM_ERR("Not found user %u", userId);
        return 1;
    }
    StrmSession &session = user->sessions[mediaType];
    uint32_t ret = 1;
    for (StrmChannel &channel : session.channels) {
        if (channel.session != &session || channel.strmNo != strmNo || channel.rtcpChannel == 0) {
            continue;
        }
        ret = 0;
        if (RtcpSendApplicationSpecPkt(channel.rtcpChannel, channel.rtpInstance, data, len) != 0) {
            STRM_ERR("RtcpSendApplicationSpecPkt error, ulStrmNo:%u rtcp:%#x,rtp:%#x,streamType=%u", strmNo,
                     channel.rtcpChannel, channel.rtpInstance, mediaType);
        }
    }
    return ret;
}

// The stream must belong to the given user and have an RTCP channel before the data is even looked
// at. The record is copied into local entries because data is a plain byte pointer with no
// promised alignment.
uint32_t StreamSsnSendMultiFlowRequest(uint32_t userId, uint32_t strmNo, const uint8_t *data, uint32_t len)
{
    StrmLock guard;
    StrmUser *user = StrmGetUser(userId);
    if (user == nullptr) {
        STRM_ERR("Not found user %u", userId);
        return 1;
    }
    StrmChannel *channel = StrmGetChannel(strmNo);
    if (channel == nullptr || channel->strmNo != strmNo || channel->session == nullptr ||
        channel->session->owner != user || channel->rtcpChannel == 0) {
        STRM_ERR("StrmCheckChannelByStrmNo %#x falied", strmNo);
        return 1;
    }
    uint32_t count = 0;
    // Must come before the subtraction below, which is unsigned and would wrap to a huge room for
    // a record shorter than its count field.
    if (data == nullptr || len < sizeof(count)) {
        return 1;
    }
    std::memcpy(&count, data, sizeof(count));
    const uint32_t room = (len - sizeof(count)) / sizeof(RtcpFlowEntry);
    RtcpFlowEntry entries[MEDIAPROCESS_FLOW_ENTRIES];
    // The smallest of three limits wins: what the record claims, what its bytes can hold and what
    // the local array can hold. A count of 50 with bytes for 10 entries gives 10; with bytes for
    // 60 it gives 42.
    const uint32_t n = std::min({count, room, MEDIAPROCESS_FLOW_ENTRIES});
    std::memcpy(entries, data + sizeof(count), n * sizeof(RtcpFlowEntry));
    return RtcpSendCompFeekBack(channel->rtcpChannel, RTCP_RTPFB_TMMBR, entries, n);
}

// Failures found here return 0xFFFFFFFF, while those found by StreamSsnSendMultiFlowRequest return
// 1 or the RTCP result. Callers should therefore test for nonzero, not for one value.
extern "C" uint32_t MediaProcessSendMultiFlowRequest(uint32_t strmNo, const MediaProcessMultiFlowInfo *info)
{
    const int32_t userId = StrmGetUserIdOfStream(strmNo);
    if (userId <= 0 || info == nullptr) {
        STRM_ERR("Get userId failed!");
        return static_cast<uint32_t>(-1);
    }
    return StreamSsnSendMultiFlowRequest(static_cast<uint32_t>(userId), strmNo, reinterpret_cast<const uint8_t *>(info),
                                         sizeof(*info));
}

// Runs with the global lock held by the caller, and StreamSsnSendAppCtrlData takes StrmLock once
// more for every buffer.
void StrmSendAppCtrlQueues(StrmUser *user)
{
    for (const StrmAppCtrlQueue &entry : user->appCtrlQueues[kOutgoing]) {
        if (entry.strmNo == 0 || entry.queueId == 0) {
            continue;
        }
        QueueBuffer *bufs[kAppCtrlRead];
        const uint32_t n = RtpQueueReadBulk(entry.queueId, 0, bufs, kAppCtrlRead);
        if (n != 0) {
            StrmNoteAppCtrlRead();
        }
        // Each buffer read now belongs to this loop and is freed whatever the send returned, so
        // data that matched no channel is dropped and not tried again.
        for (uint32_t i = 0; i < n; ++i) {
            (void)StreamSsnSendAppCtrlData(user->userId, MEDIAPROCESS_MEDIA_AUDIO, entry.strmNo, bufs[i]->data,
                                           bufs[i]->len);
            (void)RtpApiFreeBuffer(bufs[i]);
        }
    }
}

// Chooses the callbacks by media type and direction. Without an RTCP channel there is nothing to
// register on, so it has to be called again once the channel gets one.
void StrmSetFeedback(StrmChannel *channel)
{
    if (channel == nullptr || channel->rtcpChannel == 0 || channel->session == nullptr) {
        return;
    }
    if (channel->session->mediaType != MEDIAPROCESS_MEDIA_AUDIO) {
        (void)RtcpSetFirNotify(channel->rtcpChannel, StrmVideoRtcpFir);
        (void)RtcpSetTmmbrNotify(channel->rtcpChannel, StrmVideoRtcpTmmbr);
        (void)RtcpSetTmmbnNotify(channel->rtcpChannel, StrmVideoRtcpTmmbn);
        return;
    }
    // Loss reports concern what this side sends, so an audio receive stream gets just the APP
    // handler registered after this.
    if (MediaProcessStrmDirection(channel->strmNo) == MEDIAPROCESS_DIR_SEND) {
        (void)RtcpSetSndLostNotify(channel->rtcpChannel, StrmAudioRtcpSendLoss);
    }
    (void)RtcpSetStreamNotify(channel->rtcpChannel, StrmAppCtrlRecv);
}

void StrmVideoRtcpTmmbr(void *owner, const RtcpRateRecord *records, uint32_t count)
{
    FlowEvent(owner, records, count, true);
}

void StrmVideoRtcpTmmbn(void *owner, const RtcpRateRecord *records, uint32_t count)
{
    FlowEvent(owner, records, count, false);
}

// Keeps the first and last groups of an address with exactly three dots; out is terminated for any
// size above 0.
void StrmMaskFirAddress(const char *address, char *out, uint32_t size)
{
    if (out == nullptr || size == 0) {
        return;
    }
    if (address == nullptr || address[0] == '\0') {
        std::snprintf(out, size, "unknown");
        return;
    }
    const char *first = std::strchr(address, '.');
    const char *last = std::strrchr(address, '.');
    const char *second = first != nullptr ? std::strchr(first + 1, '.') : nullptr;
    // Accepts the text only if the dot after the second one is also the last. "a.b.c.d" has dots
    // at 1, 3 and 5 and passes; one, two or four dots, or an IPv6 text without dots, go to the
    // general filter.
    if (first == nullptr || second == nullptr || second == last || std::strchr(second + 1, '.') != last) {
        MediaIpAdapterFilterIpStr(address, out, size);
        return;
    }
    // last points at the dot itself, so "a.b.c.d" becomes "a" + ".*.*" + ".d".
    std::snprintf(out, size, "%.*s.*.*%s", static_cast<int>(first - address), address, last);
}

// Raises the fast-update event for the channel's stream, without data. The sender's address is
// looked up just for the log line.
void StrmVideoRtcpFir(void *owner, uint32_t rtpHandle)
{
    StrmLock guard;
    auto *session = static_cast<StrmSession *>(owner);
    StrmChannel *channel = ChannelOfInstance(session, rtpHandle);
    if (channel == nullptr) {
        return;
    }
    TransSockAddr source;
    std::memset(&source, 0, sizeof(source));
    char text[64] = {};
    // If no source is known, text stays empty and StrmMaskFirAddress turns it into "unknown"; the
    // event is raised all the same.
    if (RtcpGetLastFirSourceAddr(channel->rtcpChannel, reinterpret_cast<uint8_t *>(&source)) == 0) {
        AddrText(source, text, sizeof(text));
    }
    char masked[64];
    StrmMaskFirAddress(text, masked, sizeof(masked));
    STRM_INFO("Video rtcp fir, %#x %#x %#x receive remote fast-update from %s", channel->strmNo,
              channel->rtcpChannel, RtpGetSSRC(rtpHandle), masked);
    if (session->callback != nullptr) {
        session->callback(STRM_EVENT_FAST_UPDATE, channel->strmNo, nullptr);
    }
}

// The value arrives in tenths and is reported as a float: 125 becomes 12.5. The event is a local,
// valid during the callback only.
void StrmAudioRtcpSendLoss(void *owner, uint32_t rtpHandle, uint32_t value)
{
    StrmLock guard;
    auto *session = static_cast<StrmSession *>(owner);
    StrmChannel *channel = ChannelOfInstance(session, rtpHandle);
    if (channel == nullptr || session->callback == nullptr) {
        return;
    }
    // The event's receiver copies 8 bytes, the layout of the FEC event: the value, then a zero.
    struct {
        float percent;
        uint32_t zero;
    } event{static_cast<float>(value) / 10.0f, 0u};
    session->callback(STRM_EVENT_SEND_LOSS, channel->strmNo, &event);
}

// Copies one received APP packet to every incoming queue of the session's user; other RTCP
// notifications are ignored.
void StrmAppCtrlRecv(void *owner, uint32_t, uint32_t event, QueueBuffer *buf, uint32_t, uint32_t, uint16_t)
{
    if (event != RTCP_NOTIFY_APP || buf == nullptr) {
        return;
    }
    StrmLock guard;
    auto *session = static_cast<StrmSession *>(owner);
    StrmUser *user = session != nullptr ? session->owner : nullptr;
    if (user == nullptr) {
        return;
    }
    // Each queue gets a copy of its own: the RTCP parser shows this APP packet only during
    // the call and moves the buffer's view back afterwards.
    for (const StrmAppCtrlQueue &entry : user->appCtrlQueues[kIncoming]) {
        if (entry.strmNo == 0 || entry.queueId == 0) {
            continue;
        }
        QueueBuffer *copy = RtpApiAllocBuffer();
        // The order matters: allocate, copy, then write. After a successful write the copy belongs
        // to the queue and must not be freed here. The first failure ends the loop, so the
        // remaining queues do not get this packet.
        if (copy == nullptr || RtpApiDeepCopyBuffer(buf, copy) != 0 || RtpQueueWriteOne(entry.queueId, copy) != 0) {
            (void)RtpApiFreeBuffer(copy);
            return;
        }
    }
}
