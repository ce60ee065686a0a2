// What the share tests have in common: the running engine with a control channel whose frames
// are captured and decoded by the test's own reader of the wire format, device messages fed
// through the real receive path, and the bus broadcasts of internal message 41 recorded.
#ifndef PROJECTION_CLIENT_SHARE_TEST_SUPPORT_H
#define PROJECTION_CLIENT_SHARE_TEST_SUPPORT_H

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ctrl_frame_test_wire.h"
#include "projection_client_capture_stream.h"
#include "projection_env.h"
#include "session_links.h"
#include "share_internal.h"
#include "share_media_seams.h"
#include "vyra_mediacontrol_msg.h"

namespace sharetest {

using ctrltest::Bytes;

// The program's media-control service (the real server with the test module, or the scripted
// service of the program that needs answers the real one cannot give): its answers back to the
// defaults and its record forgotten; the video encode streams created since then.
void ShareMediaReset();
size_t ShareMediaVideoStreamsCreated();

// A JSON text parsed (a text that does not parse fails the test).
inline Json::Value ParseJson(const std::string &text)
{
    Json::Value v;
    Json::CharReaderBuilder b;
    std::string err;
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    EXPECT_TRUE(r->parse(text.data(), text.data() + text.size(), &v, &err)) << text;
    return v;
}

constexpr int32_t kSocket = 5;
constexpr uint32_t kSerial = 7;
constexpr char kTransmitId[] = "TRANSMIT-0123456789";
constexpr size_t kIdBytes = 31;  // identifier bytes of every client message (no standard encryption)

// One client message as read back from the captured bytes.
struct ClientMsg {
    uint16_t id = 0;
    uint16_t sub = 0;
    Bytes idField;  // the identifier bytes in front of the body
    Bytes body;
    std::string Text() const { return std::string(body.begin(), body.end()); }
};

inline uint32_t Be32(const uint8_t *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

inline uint32_t Le32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint16_t Le16(const uint8_t *p)
{
    return uint16_t(p[0] | p[1] << 8);
}

struct Capture {
    std::mutex mu;
    Bytes stream;
    std::vector<Bytes> broadcasts;  // bodies of internal message 41
};

inline Capture &Cap()
{
    static Capture *c = new Capture;  // the engine's threads may still write at exit
    return *c;
}

inline bool GetContext(CtrlFrameSendContext *ctx)
{
    std::memset(ctx, 0, sizeof(*ctx));
    ctx->ctrlSocket = kSocket;
    ctx->serial = kSerial;
    std::memcpy(ctx->transmitId, kTransmitId, sizeof(kTransmitId));
    return true;
}

inline void Write(const uint8_t *frame, uint32_t length)
{
    std::lock_guard<std::mutex> lock(Cap().mu);
    Cap().stream.insert(Cap().stream.end(), frame, frame + length);
}

inline uint32_t RecordBroadcast(uint32_t, const uint8_t *body, uint32_t len)
{
    std::lock_guard<std::mutex> lock(Cap().mu);
    Cap().broadcasts.emplace_back(body, body + len);
    return 0u;
}

// Reads every frame of the captured stream: tag "[07]", LE length, "dddd", BE id, BE sub id,
// BE N, identifier, body. A frame that breaks the format fails the test.
// While a share runs, two timers report to the device on their own: the encoder's real-time
// parameters (20007 of type 0, every half second) and the presentation check (30003, every
// second). A case that takes longer than that on a busy machine would see them among the answers
// it is checking, so Sent() leaves them out; SentWithReports() keeps them.
inline bool IsTimerReport(const ClientMsg &m);
inline std::vector<ClientMsg> SentWithReports()
{
    Bytes s;
    {
        std::lock_guard<std::mutex> lock(Cap().mu);
        s = Cap().stream;
    }
    std::vector<ClientMsg> out;
    size_t at = 0;
    while (at < s.size()) {
        EXPECT_GE(s.size() - at, 20u);
        if (s.size() - at < 20u) {
            break;
        }
        EXPECT_EQ(std::string(s.begin() + at, s.begin() + at + 4), "[07]");
        const uint32_t inner = Le32(&s[at + 4]);
        const uint8_t *b = &s[at + 8];
        EXPECT_EQ(std::string(b, b + 4), "dddd");
        const uint32_t n = Be32(b + 8);
        EXPECT_EQ(inner, n + 12u);
        EXPECT_GE(n, kIdBytes);
        ClientMsg m;
        m.id = uint16_t(b[4] << 8 | b[5]);
        m.sub = uint16_t(b[6] << 8 | b[7]);
        m.idField.assign(b + 12, b + 12 + kIdBytes);
        m.body.assign(b + 12 + kIdBytes, b + 12 + n);
        out.push_back(std::move(m));
        at += 8u + inner;
    }
    return out;
}

inline bool IsTimerReport(const ClientMsg &m)
{
    if (m.id == PROJECTION_C_TCP_CLT_2_SRV_SHARING_PPT) {
        return true;
    }
    // The type of an encoder report is its fifth big-endian word: 0 real-time, 1 policy.
    return m.id == PROJECTION_C_TCP_CLT_2_SRV_AUX_PARAMETER && m.body.size() >= 20u &&
           (m.body[16] | m.body[17] | m.body[18] | m.body[19]) == 0u;
}

inline std::vector<ClientMsg> Sent()
{
    std::vector<ClientMsg> out = SentWithReports();
    out.erase(std::remove_if(out.begin(), out.end(), IsTimerReport), out.end());
    return out;
}

inline std::vector<uint16_t> SentIds()
{
    std::vector<uint16_t> ids;
    for (const ClientMsg &m : Sent()) {
        ids.push_back(m.id);
    }
    return ids;
}

inline void ClearSent()
{
    std::lock_guard<std::mutex> lock(Cap().mu);
    Cap().stream.clear();
    Cap().broadcasts.clear();
}

constexpr uint32_t kBarrierBroadcast = 0xFFFFu;

inline std::vector<uint32_t> RecordedBroadcasts()
{
    std::lock_guard<std::mutex> lock(Cap().mu);
    std::vector<uint32_t> ids;
    for (const Bytes &b : Cap().broadcasts) {
        ids.push_back(b.size() >= 4 ? Le32(b.data()) : 0u);
    }
    return ids;
}

// The broadcast event ids posted so far (first word of each message 41 body). The dispatcher
// handles its messages in order, so once a marker posted now has come through, so has every
// broadcast before it.
inline std::vector<uint32_t> Broadcasts()
{
    auto markers = [] {
        std::vector<uint32_t> ids = RecordedBroadcasts();
        return size_t(std::count(ids.begin(), ids.end(), kBarrierBroadcast));
    };
    const size_t before = markers();
    EXPECT_EQ(ProjectionClientNotifySubscriber(kBarrierBroadcast, nullptr, 0u), 0u);
    EXPECT_TRUE(projtest::WaitFor([&] { return markers() > before; }));
    std::vector<uint32_t> ids = RecordedBroadcasts();
    ids.erase(std::remove(ids.begin(), ids.end(), kBarrierBroadcast), ids.end());
    return ids;
}

inline ProjectionClientTcpGlbMngr *Mngr()
{
    return ProjectionClientGetTcpClientGlbMngr();
}

// Hands device bytes to the receive path as the reader thread does.
inline void Feed(const Bytes &frame)
{
    ProjectionClientTcpGlbMngr *m = Mngr();
    ASSERT_NE(m, nullptr);
    CtrlFrameSessionFlags flags{&m->shareDataSubmitted, &m->heartMissCount, &m->heartAcked};
    ASSERT_EQ(CtrlFrameReceive(&m->recv, flags, frame.data(), uint32_t(frame.size())), CTRL_RECV_OK);
}

inline void FeedCompact(uint16_t id, uint32_t p1 = 0, uint32_t p2 = 0)
{
    Feed(ctrltest::Frame(ctrltest::CompactMsg(id, p1, p2)));
}

inline void FeedData(uint16_t id, const Bytes &data)
{
    Feed(ctrltest::Frame(ctrltest::DataMsg(id, data)));
}

inline void FeedJson(uint16_t id, const std::string &json)
{
    FeedData(id, ctrltest::JsonText(json));
}

// A 21004/21008 record of 92 bytes (little-endian), optionally with the extension text.
struct EncoderSetting {
    uint32_t proto = 6, level = 113, profile = 8, format = 77, fps = 30, bw = 8192;
    uint32_t w = 1920, h = 1080, fr = 30;
    uint8_t mouseIsExist = 1;
    uint16_t mouseMaxFps = 0;
    Bytes Encode(const std::string &ext = std::string(), bool withExt = false) const
    {
        Bytes b(92, 0);
        const uint32_t head[] = {proto, level, profile, format, fps, bw, 0, 1, 1};
        for (size_t i = 0; i < 9; ++i) {
            std::memcpy(&b[4 * i], &head[i], 4);
        }
        std::memcpy(&b[52], &w, 4);
        std::memcpy(&b[56], &h, 4);
        std::memcpy(&b[60], &fr, 4);
        b[88] = mouseIsExist;
        std::memcpy(&b[90], &mouseMaxFps, 2);
        if (withExt) {
            ctrltest::PutLe32(b, uint32_t(ext.size() + 1));
            ctrltest::PutText(b, ext);
            b.push_back(0);
            while (b.size() < 100) {
                b.push_back(0);
            }
        }
        return b;
    }
};

// The running engine with the capturing channel bound and the projection state at "connect".
class ShareTest : public projtest::EngineTest {
protected:
    void SetUp() override
    {
        projtest::EngineTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ClearSent();
        MediaSeamResetForTest();
        ShareMediaReset();
        CtrlFrameBindChannel(&channel_);
        ProjectionClientSeamSetHandler(PROJECTION_MSG_SUBSCRIBER, RecordBroadcast);
        projtest::ExpectDataLen(CORVALINK_ON_REMOTE_DEV_CAPABILITYS_NOTIFY, DEVICE_CAP_RECORD_LEN);
        projtest::ExpectDataLen(CORVALINK_ON_CAST_AUTH_REPORT, PROJECTION_CAST_AUTH_LEN);
        projtest::ExpectDataLen(51u, 92u);
        projtest::ExpectDataLen(CORVALINK_ON_VERSION_RESULT, 64u);
        SetAirStatus(PROJECTION_C_STATUS_CONNECT);
    }
    void TearDown() override
    {
        ProjectionClientFreeShareTimeoutTimer();
        projtest::NotifyBarrier();
        ProjectionClientSeamSetHandler(PROJECTION_MSG_SUBSCRIBER, nullptr);
        CtrlFrameBindChannel(nullptr);
        projtest::EngineTest::TearDown();
    }
    // What the media-control service saw of the share channel: video streams created, updates
    // of the running channel, closes asked for (also of a channel that was not open), real-time
    // frame timers stopped.
    static size_t VideoStreamsCreated() { return ShareMediaVideoStreamsCreated(); }
    static size_t ChannelOpens()
    {
        return projtest::CountLines("Open appHandle Channel") + projtest::CountLines("air enc had opened");
    }
    static size_t ChannelUpdates() { return projtest::CountLines("pDestCaps isNeedDeleteEncoder"); }
    static size_t ChannelCloses()
    {
        return projtest::CountLines("close media channel success") + projtest::CountLines("air enc had closed");
    }
    static size_t RealtimeTimerStops() { return projtest::CountLines("Free pRealFrameRateTimer success"); }
    // Waits until every event posted so far has reached the callback.
    static void Settle() { projtest::NotifyBarrier(); }
    // The error codes (event 0, p1) delivered so far.
    static std::vector<uint32_t> Errors()
    {
        Settle();
        std::vector<uint32_t> codes;
        for (const projtest::Event &e : projtest::EventsWithId(CORVALINK_ON_ERROR_NOTIFY)) {
            codes.push_back(e.p1);
        }
        return codes;
    }
    static size_t Count(uint32_t eventId)
    {
        Settle();
        return projtest::EventsWithId(eventId).size();
    }

    // Drives the share from "connect" to "send": play, token, record, encoder setting, 21010, 21006.
    void StartSharing()
    {
        ASSERT_EQ(ProjectionClientPlayProc(PROJECTION_MSG_PLAY, nullptr, 0), 0u);
        FeedCompact(PROJECTION_C_TCP_SRV_2_CLT_RST_TOKEN_REQ_RST, 0);
        FeedData(PROJECTION_C_TCP_SRV_2_CLT_SUBMIT_DATA, EncoderSetting().Encode());
        FeedCompact(PROJECTION_C_TCP_SRV_2_CLT_SEND_AUX, 0);
        FeedCompact(PROJECTION_C_TCP_SRV_2_CLT_SEND_AUX_IND);
        ASSERT_EQ(GetAirStatus(), uint32_t{PROJECTION_C_STATUS_SEND});
        ASSERT_EQ(Broadcasts(), std::vector<uint32_t>{65616u});
    }

    CtrlFrameChannel channel_{GetContext, Write, nullptr, nullptr};
};

}  // namespace sharetest

#endif  // PROJECTION_CLIENT_SHARE_TEST_SUPPORT_H
