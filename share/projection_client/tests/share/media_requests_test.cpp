// The running share on the room device's requests, with the engine against the real media-control
// server and the test module: the I-frame limiter, the data rate, the frame rate and the mouse
// shapes reach the streams' controls; the device's encoder setting derives the channel and its
// flow-control form moves only the rate, in a conference by the encoding policy; the screen-size
// watch updates the share only when the shared screen's size changes; the real-time frame timer
// reports to the application.
#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "media_real_server.h"
#include "projection_client_capture.h"
#include "projection_client_capture_stream.h"
#include "projection_client_monitor.h"
#include "ctrl_channel.h"
#include "projection_env.h"
#include "share_session_setup.h"
#include "session_links.h"
#include "vyra_mediacontrol_client.h"
#include "vyra_mediacontrol_codec_types.h"
#include "vyra_mediacontrol_msg.h"

namespace sharerequests {
namespace {

using projtest::SawLine;
using projtest::realmedia::Record;
using projtest::realmedia::RecordUntil;

std::string Hex(uint32_t v)
{
    char t[16];
    std::snprintf(t, sizeof(t), "%#x", v);
    return t;
}

Json::Value Parse(const std::string &text)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
    return value;
}

std::string Screens(uint32_t w0, uint32_t h0, uint32_t w1, uint32_t h1)
{
    auto entry = [](uint32_t id, uint32_t screen, uint32_t w, uint32_t h) {
        return "{\"deviceId\":" + std::to_string(id) + ",\"linkState\":1,\"posX\":0,\"posY\":0,\"resolution\":{" +
               "\"width\":" + std::to_string(w) + ",\"height\":" + std::to_string(h) + "},\"fps\":30,\"screenId\":" +
               std::to_string(screen) + "}";
    };
    return "{\"deviceNum\":2,\"deviceInfo\":[" + entry(0x1170001u, 0u, w0, h0) + "," + entry(0x1170002u, 1u, w1, h1) +
           "]}";
}

class ShareRequests : public projtest::EngineTest {
protected:
    void SetUp() override
    {
        projtest::realmedia::Script(nullptr, 0, 2222u);
        projtest::realmedia::SetScreens(Screens(1920u, 1080u, 1920u, 1080u));
        projtest::EngineTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        uint32_t id = 0u;
        projtest::StartShareSession(&id);
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_EQ(ProjectionClientOpenMediaChannel(0u, 0u), 0u);
        video_ = ProjectionClientGetStreamId(WIRELESS_VIDEO);
        mouse_ = ProjectionClientGetStreamId(WIRELESS_MOUSE);
        (void)projtest::realmedia::RecordUntilStarts(3);
    }
    void TearDown() override
    {
        ProjectionClientSetEncryptFlag(0u);
        (void)CloseMediaChannel();
        ProjectionClientSeamSetShareClock(nullptr);
        ScreenInfoManager::GetInstance().ClearForTest();
        projtest::EngineTest::TearDown();
    }
    // What the module saw up to now: a synchronous request behind the posted ones before it.
    Record Settled() const
    {
        (void)VyraMediaGetStreamState(video_);
        Record r;
        r.Add(projtest::realmedia::TakeCalls());
        return r;
    }
    uint32_t video_ = MEDIA_ID_NONE;
    uint32_t mouse_ = MEDIA_ID_NONE;
};

std::atomic<uint64_t> g_now{0};

TEST_F(ShareRequests, DeviceRequestsOnTheRunningShare)
{
    // I-frames: at most one a second, counted from the last forwarded request.
    ProjectionClientSeamSetShareClock([] { return g_now.load(); });
    (void)Settled();
    for (uint64_t at : {10000u, 10200u, 11200u}) {
        g_now.store(at);
        EXPECT_EQ(ProjectionClientForceSendIFrame(), 0u);
    }
    EXPECT_EQ(Settled().Count("key frame " + Hex(video_)), 2u);
    EXPECT_EQ(projtest::CountLines("skip i frame request in one sec"), 1u);

    // The data rate: the current average sends nothing, another one the bandwidth document and
    // the share's encoder document at the new rate (the encode size, the frame rate in force).
    uint32_t frameRate = 0u;
    ProjectionClientWithShareStreams([&](ShareStreamState &s) { frameRate = s.video.frameRate; });
    const uint32_t width = ProjectionClientGetGlbCfg()->encodeWidth;
    const uint32_t height = ProjectionClientGetGlbCfg()->encodeHeight;
    ASSERT_NE(width * height, 0u);
    EXPECT_EQ(ProjectionClientChangeDataRate(0u, 1824u, 0u), 0u);
    EXPECT_EQ(ProjectionClientChangeDataRate(0u, 4096u, 0u), 0u);
    Record rate = Settled();
    const std::vector<Json::Value> bw = rate.Docs(video_, MEDIA_PARAM_RTP_CHANNEL);
    ASSERT_EQ(bw.size(), 1u);
    EXPECT_EQ(bw[0], Parse("{\"maxChannelBandwidth\":4096}"));
    // The encoder's documents: the encoder's own (with its size) and its options.
    const auto encoderDocs = [](const std::vector<Json::Value> &docs) {
        std::vector<Json::Value> own;
        for (const Json::Value &d : docs) {
            if (d.isMember("resolution")) {
                own.push_back(d);
            }
        }
        return own;
    };
    const std::vector<Json::Value> rated = encoderDocs(rate.Docs(video_, MEDIA_PARAM_VIDEO_ENCODER));
    ASSERT_EQ(rated.size(), 1u);
    EXPECT_EQ(rated[0]["bitRate"].asUInt(), 4096u);
    EXPECT_EQ(rated[0]["frameRate"].asUInt(), frameRate);
    EXPECT_EQ(rated[0]["resolution"]["width"].asUInt(), width);
    EXPECT_EQ(rated[0]["resolution"]["height"].asUInt(), height);
    ProjectionClientWithShareStreams([](ShareStreamState &s) {
        EXPECT_EQ(s.video.maxRate, 4096u);
        EXPECT_EQ(s.video.avgRate, 4096u);
    });

    // The frame rate: only a change reaches the encoder, as its document at the new rate.
    EXPECT_EQ(ProjectionClientChangeFrameRate(0u, frameRate, 0u), 0u);
    EXPECT_TRUE(Settled().lines.empty());
    EXPECT_EQ(ProjectionClientChangeFrameRate(0u, 25u, 0u), 0u);
    Record fps = Settled();
    const std::vector<Json::Value> enc = encoderDocs(fps.Docs(video_, MEDIA_PARAM_VIDEO_ENCODER));
    ASSERT_EQ(enc.size(), 1u);
    EXPECT_EQ(enc[0]["frameRate"].asUInt(), 25u);
    EXPECT_EQ(enc[0]["bitRate"].asUInt(), 4096u);
    EXPECT_EQ(enc[0]["resolution"]["width"].asUInt(), width);
    EXPECT_EQ(enc[0]["resolution"]["height"].asUInt(), height);

    // Mouse shapes: only 0, 252, 253 and 255, and only a change, reach the mouse stream.
    ProjectionClientGetGlbCfg()->mouseShape = 1u;
    const struct {
        uint32_t shape;
        bool sent;
    } shapes[] = {{254u, false}, {100u, false}, {0u, true}, {0u, false}, {252u, true}, {253u, true}, {255u, true}};
    for (const auto &c : shapes) {
        SCOPED_TRACE(c.shape);
        EXPECT_EQ(ProjectionClientSetMouseShape(c.shape), 0u);
        Record r = Settled();
        if (c.sent) {
            const std::vector<Json::Value> f = r.Docs(mouse_, VYRA_MEDIA_CODEC_MOUSE_ENC);
            ASSERT_EQ(f.size(), 2u);
            EXPECT_EQ(f[0]["mouseShape"].asUInt(), c.shape);
        } else {
            EXPECT_TRUE(r.lines.empty());
        }
    }
}

// A 92-byte common encoder information record.
std::vector<uint8_t> EncoderInfo(uint32_t proto, uint32_t level, uint32_t profile, uint32_t format, uint32_t fps,
                                 uint32_t bw, uint32_t w, uint32_t h, uint32_t fr, uint8_t mouse, uint16_t mouseFps)
{
    std::vector<uint8_t> b(92, 0);
    const uint32_t head[] = {proto, level, profile, format, fps, bw, 1u, 0u, 1u};
    std::memcpy(b.data(), head, sizeof(head));
    std::memcpy(&b[52], &w, 4);
    std::memcpy(&b[56], &h, 4);
    std::memcpy(&b[60], &fr, 4);
    b[88] = mouse;
    std::memcpy(&b[90], &mouseFps, 2);
    return b;
}

TEST_F(ShareRequests, DeviceEncoderSettingDerivesTheChannelAndFlowControlMovesOnlyTheRate)
{
    const ProjectionLocalVideoCaps local = ProjectionClientGetLocalVideoCaps();
    (void)Settled();

    // A full setting: H.264 (protocol 6 → code 5), level 113 → 51, profile 8 → High, 8192 kbit/s.
    uint32_t ask = 0u;
    std::vector<uint8_t> full = EncoderInfo(6u, 113u, 8u, 57u, 30u, 8192u, 1920u, 1080u, 15u, 1u, 0u);
    ASSERT_EQ(ProjectionClientSetMediaCapsParams(full.data(), &ask, 0u), 0u);
    EXPECT_EQ(ask, 1u);
    ProjectionClientWithShareStreams([&](ShareStreamState &s) {
        EXPECT_EQ(s.video.protocolCode, 5u);
        EXPECT_EQ(s.video.levelIdc, 51u);
        EXPECT_EQ(s.video.profileIdc, 100u);
        EXPECT_EQ(s.video.avgRate, 8192u);
        EXPECT_EQ(s.video.maxRate, 8192u);
        EXPECT_EQ(s.video.width, local.width) << "out of a conference: this computer's limits";
        EXPECT_EQ(s.video.height, local.height);
        EXPECT_EQ(s.skipFrame, 1u);
        EXPECT_EQ(s.dataSize.width, 1920u);
        EXPECT_EQ(s.dataSize.frameRate, 15u);
    });
    EXPECT_EQ(ProjectionClientGetGlbCfg()->mouseCapFlag, 1u);
    EXPECT_EQ(ProjectionClientGetGlbCfg()->mouseMaxFps, 60u) << "a zero mouse rate counts as 60";
    Record derived = Settled();
    ASSERT_GE(derived.Docs(video_, MEDIA_PARAM_VIDEO_ENCODER).size(), 1u);
    const Json::Value &enc = derived.Doc(video_, MEDIA_PARAM_VIDEO_ENCODER);
    EXPECT_EQ(enc["bitRate"].asUInt(), 8192u);
    EXPECT_EQ(enc["maxLevel"].asUInt(), 51u);
    EXPECT_EQ(derived.Doc(video_, MEDIA_PARAM_RTP_CHANNEL)["maxChannelBandwidth"].asUInt(), 8192u);

    // Flow control: only the bandwidth; the rate moves, then lowered to 95 %; the same again
    // changes nothing.
    std::vector<uint8_t> flow = EncoderInfo(6u, 0u, 0u, 0u, 0u, 3000u, 0u, 0u, 0u, 1u, 0u);
    ASSERT_EQ(ProjectionClientSetMediaCapsParams(flow.data(), &ask, 0u), 0u);
    ProjectionClientWithShareStreams([&](ShareStreamState &s) {
        EXPECT_EQ(s.video.maxRate, 3000u);
        EXPECT_EQ(s.video.avgRate, 2850u);
        EXPECT_EQ(s.video.levelIdc, 51u) << "the stored setting's level is kept";
    });
    EXPECT_EQ(Settled().Docs(video_, MEDIA_PARAM_RTP_CHANNEL).size(), 1u);
    ASSERT_EQ(ProjectionClientSetMediaCapsParams(flow.data(), &ask, 0u), 0u);
    EXPECT_TRUE(Settled().lines.empty());
    ProjectionClientWithShareStreams([&](ShareStreamState &s) { EXPECT_EQ(s.video.avgRate, 2850u); });
}

// The encode parameters in use: the encoder's own report replaces the channel's size; the policy's
// keep the device's data size.
TEST_F(ShareRequests, EncodeParametersInUseComeFromTheEncodersReport)
{
    uint32_t ask = 0u;
    std::vector<uint8_t> full = EncoderInfo(6u, 113u, 8u, 57u, 30u, 8192u, 1920u, 1080u, 15u, 1u, 0u);
    ASSERT_EQ(ProjectionClientSetMediaCapsParams(full.data(), &ask, 0u), 0u);
    projtest::realmedia::SetEncoderReport(1280u, 720u, 25u);
    CtrlAuxParameter real{};
    ASSERT_EQ(GetActualEncodeParams(0u, &real), 0u);
    EXPECT_EQ(real.format, 31u) << "1280 x 720";
    EXPECT_EQ(real.encodeWidth, 1280u);
    EXPECT_EQ(real.encodeHeight, 720u);
    EXPECT_EQ(real.frameRate, 25u);
    EXPECT_EQ(real.dataWidth, 0u) << "a real-time report has no data size";
    CtrlAuxParameter policy{};
    ASSERT_EQ(GetActualEncodeParams(1u, &policy), 0u);
    EXPECT_EQ(policy.format, 0u);
    EXPECT_EQ(policy.type, 1u);
    EXPECT_EQ(policy.dataWidth, 1920u);
    EXPECT_EQ(policy.dataFrameRate, 15u);
    // An encoder without a report: the channel's own size and rate stand.
    projtest::realmedia::SetEncoderReport(0u, 0u, 0u);
    const ProjectionLocalVideoCaps local = ProjectionClientGetLocalVideoCaps();
    CtrlAuxParameter unread{};
    ASSERT_EQ(GetActualEncodeParams(0u, &unread), 0u);
    EXPECT_EQ(unread.encodeWidth, local.width);
    EXPECT_EQ(unread.encodeHeight, local.height);
    // An encoder that has not made a picture yet reports zeros: each zero leaves the decided
    // value, the device is never told 0 x 0 or 0 frames/s.
    struct ZeroCase {
        unsigned w, h, fps;
        uint32_t wantW, wantH, wantFps;
    };
    const ZeroCase zeros[] = {
        {0u, 0u, 25u, local.width, local.height, 25u},
        {1280u, 0u, 25u, local.width, local.height, 25u},
        {0u, 720u, 25u, local.width, local.height, 25u},
    };
    for (const ZeroCase &z : zeros) {
        projtest::realmedia::SetEncoderReport(z.w, z.h, z.fps);
        CtrlAuxParameter early{};
        ASSERT_EQ(GetActualEncodeParams(0u, &early), 0u);
        EXPECT_EQ(early.encodeWidth, z.wantW) << z.w << "x" << z.h;
        EXPECT_EQ(early.encodeHeight, z.wantH) << z.w << "x" << z.h;
        EXPECT_EQ(early.frameRate, z.wantFps) << z.w << "x" << z.h;
    }
}

std::atomic<uint32_t> g_sizeNotes{0};
std::atomic<uint32_t> g_reports{0};

TEST_F(ShareRequests, ScreenSizeWatchUpdatesTheShareOnlyWhenTheSizeChanges)
{
    // The test ticks the watch itself.
    ProjectionClientStopScreenSizeTimer();
    ScreenInfoManager &screens = ScreenInfoManager::GetInstance();
    ASSERT_TRUE(screens.RefreshFrom(Screens(1920u, 1080u, 1920u, 1080u).c_str(), 4096u, 0u));
    ProjectionClientSetAirBasicCallback([](uint32_t) { g_sizeNotes.fetch_add(1u); });
    g_sizeNotes.store(0u);
    SetAirStatus(PROJECTION_C_STATUS_SEND);

    ProjectionClientScreenSizeTick();  // the first look is a change
    EXPECT_EQ(g_sizeNotes.load(), 1u);
    (void)Settled();
    ProjectionClientScreenSizeTick();
    EXPECT_EQ(g_sizeNotes.load(), 1u) << "the same size";
    // Another screen of the same size: noted, no update.
    ProjectionClientSetScreenNum(2u);
    ProjectionClientGetGlbCfg()->displayScreen = 1u;
    ProjectionClientScreenSizeTick();
    EXPECT_TRUE(SawLine("screen change from 0 to 1."));
    EXPECT_EQ(g_sizeNotes.load(), 1u);
    EXPECT_TRUE(Settled().lines.empty());
    // A new size of the screen shared: the encoder is told again, then the application.
    ASSERT_TRUE(screens.RefreshFrom(Screens(1920u, 1080u, 1280u, 720u).c_str(), 4096u, 0u));
    ProjectionClientScreenSizeTick();
    EXPECT_EQ(g_sizeNotes.load(), 2u);
    EXPECT_TRUE(SawLine("screen update size"));
    EXPECT_FALSE(Settled().Docs(video_, MEDIA_PARAM_VIDEO_ENCODER).empty());
    // Outside a share a change updates nothing.
    SetAirStatus(PROJECTION_C_STATUS_CONNECT);
    ASSERT_TRUE(screens.RefreshFrom(Screens(1920u, 1080u, 800u, 600u).c_str(), 4096u, 0u));
    ProjectionClientScreenSizeTick();
    EXPECT_EQ(g_sizeNotes.load(), 2u);
    EXPECT_TRUE(Settled().lines.empty());

    ProjectionClientSetScreenNum(1u);
    ProjectionClientSetAirBasicCallback(ProjectionClientScreenSizeEncoderReport);
}

// In a conference the encode size is the encoding policy's proposal for the device's capability,
// bounded by this computer's limits, at the policy's rate.
TEST_F(ShareRequests, InAConferenceTheEncodingPolicyProposesTheSize)
{
    ScreenInfoManager &screens = ScreenInfoManager::GetInstance();
    ASSERT_TRUE(screens.RefreshFrom(Screens(1920u, 1080u, 1280u, 720u).c_str(), 4096u, 0u));
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    ASSERT_NE(m, nullptr);
    m->confState.store(1u);
    // This computer's limit: the module's software encoder's largest picture, 2560 x 1440 at 30.
    ProjectionClientUpdateLocalVideoCaps(1u);
    const ProjectionLocalVideoCaps local = ProjectionClientGetLocalVideoCaps();
    ASSERT_EQ(local.width, 2560u);
    ASSERT_EQ(local.frameRate, 30u);
    // Level code 71 (3600 macroblocks, 1280 x 720) cannot hold the 1920 x 1080 screen: the level's
    // size; the device's 15 fps at format 57 (1920 x 1080) scale to 33, rounded to 30, which a
    // conference allows.
    uint32_t ask = 0u;
    std::vector<uint8_t> info = EncoderInfo(1u, 71u, 8u, 57u, 15u, 4096u, 640u, 360u, 10u, 1u, 60u);
    ASSERT_EQ(ProjectionClientSetMediaCapsParams(info.data(), &ask, 1u), 0u);
    ProjectionClientWithShareStreams([&](ShareStreamState &s) {
        EXPECT_EQ(s.video.width, 1280u);
        EXPECT_EQ(s.video.height, 720u);
        EXPECT_EQ(s.video.frameRate, 30u);
        EXPECT_EQ(s.dataSize.width, 640u) << "the device's own data size";
    });
    EXPECT_TRUE(SawLine(" 4 use screen"));
    m->confState.store(0u);
    screens.ClearForTest();
    // Out of the conference again: this computer's limit.
    ASSERT_EQ(ProjectionClientSetMediaCapsParams(info.data(), &ask, 0u), 0u);
    ProjectionClientWithShareStreams([&](ShareStreamState &s) {
        EXPECT_EQ(s.video.width, 2560u);
        EXPECT_EQ(s.video.height, 1440u);
        EXPECT_EQ(s.video.frameRate, 30u);
    });
}

// The RTCP watch of the heartbeat tick, while sharing with a device that prioritises RTP, reads
// the packets the share video channel received from its statistics: five ticks without a new
// RTCP packet mark the media path lost; a new packet clears it; unreadable statistics count 0.
TEST_F(ShareRequests, RtcpWatchReadsTheShareChannelsStatistics)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    auto received = [](unsigned packets) {
        const unsigned values[8] = {2048u, 0u, 0u, 1u, 2u, 0u, 900u, packets};
        projtest::realmedia::SetStatistics(values);
    };
    m->supportRTPPriority.store(1u);
    SetAirStatus(PROJECTION_C_STATUS_SEND);
    received(40u);
    ProjectionClientCtrlSeamHeartbeatTick();  // a new count
    EXPECT_EQ(m->rtcpLastCount.load(), 40u);
    EXPECT_EQ(m->rtcpMissCount.load(), 0u);
    for (uint32_t tick = 1; tick <= 5; ++tick) {
        ProjectionClientCtrlSeamHeartbeatTick();
        EXPECT_EQ(m->rtcpMissCount.load(), tick);
        EXPECT_EQ(m->rtcpLost.load(), tick > 4 ? 1u : 0u) << tick;
    }
    received(41u);
    ProjectionClientCtrlSeamHeartbeatTick();
    EXPECT_EQ(m->rtcpMissCount.load(), 0u);
    EXPECT_EQ(m->rtcpLost.load(), 0u);
    // Statistics the service cannot read count no packet.
    projtest::realmedia::SetStatistics(nullptr);
    ProjectionClientCtrlSeamHeartbeatTick();
    EXPECT_EQ(m->rtcpLastCount.load(), 0u);
    EXPECT_EQ(m->rtcpMissCount.load(), 0u);
    // Not sharing: the watch is off.
    received(50u);
    SetAirStatus(PROJECTION_C_STATUS_CONNECT);
    ProjectionClientCtrlSeamHeartbeatTick();
    EXPECT_EQ(m->rtcpLastCount.load(), 0u);
    // Without a share video stream there is nothing to read.
    SetAirStatus(PROJECTION_C_STATUS_SEND);
    (void)CloseMediaChannel();
    ProjectionClientCtrlSeamHeartbeatTick();
    EXPECT_EQ(m->rtcpLastCount.load(), 0u);
    m->supportRTPPriority.store(0u);
    SetAirStatus(PROJECTION_C_STATUS_FREE);
    projtest::realmedia::SetStatistics(nullptr);
}

TEST_F(ShareRequests, RealtimeFrameTimerReportsToTheApplication)
{
    RegisterRealTimeReportCallBack([] { g_reports.fetch_add(1u); });
    g_reports.store(0u);
    ProjectionClientRealtimeFrameTick();
    EXPECT_EQ(g_reports.load(), 1u);
    // The timer itself ticks on the timer thread until it is stopped with the share.
    ASSERT_EQ(ProjectionClientStartRealtimeFrameTimer(), 0u);
    EXPECT_TRUE(projtest::WaitFor([] { return g_reports.load() >= 3u; }, 30000));
    (void)Settled();
    EXPECT_EQ(ProjectionClientStopRealtimeFrameTimer(), 0u);
    EXPECT_TRUE(SawLine("Free pRealFrameRateTimer success"));
    const Record closed = Settled();
    EXPECT_EQ(closed.Count("free " + Hex(video_)), 1u) << "the share closes with its timer";
    EXPECT_EQ(closed.Count("free " + Hex(mouse_)), 1u);
    RegisterRealTimeReportCallBack(nullptr);
    ProjectionClientRealtimeFrameTick();
    EXPECT_TRUE(SawLine("realTimeReportCallBack is null."));
    RegisterRealTimeReportCallBack(ProjectionClientRealTimeEncoderReport);
}

}  // namespace
}  // namespace sharerequests
