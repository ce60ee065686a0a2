// One received RTCP datagram through the RTCP instance of a stream-layer session, with the
// stream layer's own feedback handlers registered as the stream layer registers them
// (StrmSetFeedback): flow requests and indications (TMMBR/TMMBN) and key-frame requests of a
// video session, the far end's loss reports and APP packets of an audio session. Each session
// has two send and two receive channels of SSRCs 1 to 4. The first input byte: bit 0 the RTCP
// flag of the match, bit 2 the audio session; the rest is the datagram. Every engine event names
// a channel of the sessions and carries no more than the datagram could.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_rtp_pool.h"
#include "fuzz_rtp_records.h"
#include "rtp_com_internal.h"
#include "stream/strm_feedback.h"
#include "stream/strm_model.h"
#include "vyra_mediaprocess_protocol.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_os_lock.h"
#include "vyra_rtcp.h"
#include "vyra_rtp.h"

namespace {

struct Session {
    StrmSession *session = nullptr;
    uint32_t rtcp = 0;
    uint32_t strmNo[4] = {};
};

OsMutex g_lock;
Session g_sessions[2];
size_t g_size = 0;

void Violated(const char *what)
{
    std::fprintf(stderr, "stream feedback: %s\n", what);
    std::abort();
}

bool KnownStream(uint32_t strmNo)
{
    for (const Session &s : g_sessions) {
        for (uint32_t n : s.strmNo) {
            if (n == strmNo) {
                return true;
            }
        }
    }
    return false;
}

void OnEvent(uint32_t type, uint32_t strmNo, void *data)
{
    if (!KnownStream(strmNo)) {
        Violated("an event of no stream of the sessions");
    }
    if (type == STRM_EVENT_FLOW_REQUEST || type == STRM_EVENT_FLOW_INDICATION) {
        const auto *list = static_cast<const MediaProcessFlowList *>(data);
        if (list == nullptr || list->count == 0 || list->count > MEDIAPROCESS_FLOW_ENTRIES ||
            12u + 8u * list->count > g_size) {
            Violated("a flow list the datagram cannot hold");
        }
    } else if (type == STRM_EVENT_SEND_LOSS) {
        float percent = 0.0f;
        std::memcpy(&percent, data, sizeof(percent));
        if (!(percent >= 0.0f && percent <= 100.0f)) {
            Violated("a loss outside 0 to 100 %");
        }
    } else if (type != STRM_EVENT_FAST_UPDATE) {
        Violated("an event the feedback does not send");
    }
}

void SetUpSession(Session &s, uint32_t mediaType, StrmUser *user)
{
    s.session = StrmAllocSession(user, mediaType);
    if (s.session == nullptr ||
        RtpCreateInstance(s.session, &g_lock, RTP_COM_TYPE_RTCP, RTP_COM_DIR_SENDRECV, &s.rtcp, 0, 0) != 0) {
        Violated("no session");
    }
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t dir = i < 2 ? MEDIAPROCESS_DIR_SEND : MEDIAPROCESS_DIR_RECV;
        s.strmNo[i] = MediaProcessMakeStrmNo(mediaType, dir, i);
        StrmChannel *channel = StrmAllocChannel(s.session, s.strmNo[i]);
        uint32_t rtp = 0;
        if (channel == nullptr ||
            RtpCreateInstance(s.session, &g_lock, RTP_COM_TYPE_RTP,
                              i < 2 ? RTP_COM_DIR_SEND : RTP_COM_DIR_RECV, &rtp, 0x10100, 0) != 0 ||
            RtpSetSsrcValue(rtp, i + 1u, 0) != 0 || RtpSetIsRunning(rtp, 1) != 0 ||
            RtcpAttachRtpChannel(s.rtcp, rtp) != 0) {
            Violated("no channel");
        }
        channel->rtpInstance = rtp;
        channel->rtcpChannel = s.rtcp;
        channel->enabled = 1;
        StrmSetFeedback(channel);
    }
}

void Setup()
{
    if (!FuzzRtpPoolStart("fzsf", 256) || RtpInit() != 0 || StrmGlobalInit() != 0) {
        Violated("no pool, registry or stream records");
    }
    (void)OsMutexInitRecursive(&g_lock);
    StrmSetEventCallback(OnEvent);
    uint32_t userId = 0;
    if (StreamInitStrmUser(0, &userId) != 0) {
        Violated("no stream user");
    }
    StrmUser *user = StrmGetUser(userId);
    SetUpSession(g_sessions[0], MEDIAPROCESS_MEDIA_VIDEO, user);
    SetUpSession(g_sessions[1], MEDIAPROCESS_MEDIA_AUDIO, user);
    std::atexit(RtpComResetForTest);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = (Setup(), true);
    (void)ready;
    if (size < 1 || size > 4097) {
        return 0;
    }
    QueueBuffer *b = FuzzRtpPacket(data + 1, static_cast<uint32_t>(size - 1));
    if (b == nullptr) {
        return 0;
    }
    const uint32_t len = b->len;
    g_size = len;
    const Session &s = g_sessions[(data[0] & 4u) != 0 ? 1 : 0];
    TransMatch m;
    std::memset(&m, 0, sizeof(m));
    m.packet = b;
    m.rtcp = data[0] & 1u;
    (void)RtcpRecvData(s.rtcp, &m);
    (void)RtpApiFreeBuffer(b);
    return 0;
}
