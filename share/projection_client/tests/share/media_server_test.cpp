// The projection against the real media-control server: the server runs on the bus of this
// program with the plug-ins of the test's own library list (the test-only module in place of the
// device, codec, channel and stream plug-ins), reached through the real media-control client.
// This computer's screens reach the SDK's screen records; a share opens, parameterises, starts,
// stops and frees its streams as the module records them.
#include <gtest/gtest.h>

#include <cerrno>
#include <json/json.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <filesystem>
#include <string>
#include <vector>

#include "byom_streams.h"
#include "conference_family.h"
#include "media_real_server.h"
#include "mirror_cast.h"
#include "mirror_session.h"
#include "session_values.h"
#include "media_server.h"
#include "projection_client_capture.h"
#include "projection_client_internal.h"
#include "projection_client_capture_stream.h"
#include "projection_client_device.h"
#include "projection_client_monitor.h"
#include "session_links.h"
#include "share_media_seams.h"
#include "share_session_setup.h"
#include "video_service_boot.h"
#include "projtest_share_media.h"
#include "vyra_mediacontrol_client.h"
#include "vyra_mediacontrol_types.h"
#include "vyra_om_cust_util.h"
#include "vyra_os_msg.h"
#include "vyra_test_fresh_process.h"
#include "vyra_test_hex.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

namespace {

constexpr char kBusName[] = "sysctrl";
constexpr int kWaitMs = 30000;

const ::testing::Environment *const g_env =
    ::testing::AddGlobalTestEnvironment(new projtest::realmedia::Environment(kBusName));

int IgnoreEvent(uint32_t, const char *)
{
    return 0;
}

// This program's client is up before its tests (the engine's start-up is not part of them).
class ClientUp : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(vyra::test::WaitFor([] { return VyraMediaInitialize(IgnoreEvent) == 2; }, kWaitMs));
    }
};
const ::testing::Environment *const g_client = ::testing::AddGlobalTestEnvironment(new ClientUp);

std::string Entry(uint32_t deviceId, uint32_t w, uint32_t h, uint32_t screenId)
{
    return "{\"deviceId\":" + std::to_string(deviceId) + ",\"linkState\":1,\"posX\":" + std::to_string(w / 2) +
           ",\"posY\":0,\"resolution\":{\"width\":" + std::to_string(w) + ",\"height\":" + std::to_string(h) +
           "},\"fps\":60,\"screenId\":" + std::to_string(screenId) + "}";
}

std::string List(size_t n)
{
    const uint32_t sizes[4][2] = {{1920u, 1080u}, {1280u, 720u}, {1600u, 900u}, {800u, 600u}};
    std::string text = "{\"deviceNum\":" + std::to_string(n) + ",\"deviceInfo\":[";
    for (size_t i = 0; i < n; ++i) {
        text += (i ? "," : "") + Entry(0x1170001u + uint32_t(i), sizes[i][0], sizes[i][1], i == 0 ? 0u : 1u);
    }
    return text + "]}";
}

std::string TakeCalls()
{
    return projtest::realmedia::TakeCalls();
}

TEST(RealServerScreens, TheServiceListsTheScreensTheSdkReceives)
{
    for (size_t n : {0u, 1u, 3u, 4u}) {
        SCOPED_TRACE(n);
        projtest::realmedia::SetScreens(List(n).c_str());
        (void)TakeCalls();
        ScreenInfoManager &screens = ScreenInfoManager::GetInstance();
        screens.ClearForTest();
        screens.Refresh();
        EXPECT_NE(TakeCalls().find("device info 0x1170000"), std::string::npos) << "asked by the device's id";
        EXPECT_EQ(screens.GetScreenList().size(), n) << "a list of none is no list: nothing is kept";
        CorvalinkScreenCaptureInfo info;
        std::memset(&info, 0xEE, sizeof(info));
        ASSERT_EQ(ProjectionClientCapGetScreenInfo(&info), 0u);
        EXPECT_EQ(info.count, n < 3 ? n : 3u) << "at most three records";
        const uint32_t sizes[3][2] = {{1920u, 1080u}, {1280u, 720u}, {1600u, 900u}};
        // Each record carries the sixth word of the video capability, which the video service
        // answered for query type 5.
        const std::vector<ScreenRecord> listed = screens.GetScreenList();
        for (const ScreenRecord &record : listed) {
            EXPECT_EQ(record.capability, projtest::realmedia::VideoCapabilityByte(5u)) << record.deviceId;
        }
        for (uint32_t i = 0; i < info.count; ++i) {
            EXPECT_EQ(info.screens[i].width, int32_t(sizes[i][0]));
            EXPECT_EQ(info.screens[i].height, int32_t(sizes[i][1]));
            EXPECT_EQ(info.screens[i].x, int32_t(sizes[i][0] / 2));
            EXPECT_EQ(info.screens[i].linkState, 1);
        }
        CorvalinkScreenCaptureEntry one{};
        if (n >= 3) {
            ASSERT_EQ(ProjectionClientGetScreenInfoById(0x1170003u, &one), 0u);
            EXPECT_EQ(one.width, 1600);
        }
        EXPECT_EQ(ProjectionClientGetScreenInfoById(0x1179999u, &one), 1u) << "an unknown device";
    }
    ScreenInfoManager::GetInstance().ClearForTest();
}

// The server's video capability record holds in each query type's entry what the video
// service's main control answers that query (the entry after type 5 is the client's own); the
// background-resource entry follows the service once its resources are ready.
TEST(RealServerVideoCapability, EachEntryIsWhatTheVideoServiceAnswers)
{
    constexpr uint32_t kEntryOfType[] = {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u};
    constexpr uint32_t kTypes = sizeof(kEntryOfType) / sizeof(kEntryOfType[0]);
    static_assert(VYRA_MEDIA_VIDEO_CAP_LEN == 9u * sizeof(uint32_t), "nine words");
    auto record = [] {
        std::vector<uint32_t> words(9u, 0xEEEEEEEEu);
        EXPECT_EQ(VyraMediaGetVideoCapability(words.data()), 0);
        return words;
    };
    const std::vector<uint32_t> before = record();
    for (uint32_t type = 0; type < kTypes; ++type) {
        const uint8_t answer = projtest::realvideo::AskCapability(type);
        ASSERT_NE(answer, 0xFFu) << "main control answers type " << type;
        EXPECT_EQ(before[kEntryOfType[type]], answer) << "type " << type;
    }
    projtest::realvideo::PostBackgroundReady();
    // Answered after the notice: main control handles its messages in order.
    ASSERT_EQ(projtest::realvideo::AskCapability(0u), 1u);
    const std::vector<uint32_t> after = record();
    EXPECT_EQ(after[0], 1u) << "the background resources are ready";
    for (uint32_t type = 1; type < kTypes; ++type) {
        EXPECT_EQ(after[kEntryOfType[type]], before[kEntryOfType[type]]) << "type " << type;
    }
}

// This computer's encoder limit, from the video encoder the service lists: the largest picture
// at the frame rate its macroblock rate allows there.
TEST(RealServerEncoder, TheLocalCapabilityIsTheSoftwareEncodersLargestPicture)
{
    ASSERT_EQ(ProjectionClientCfgInit(), 0u);
    (void)TakeCalls();
    ProjectionClientUpdateLocalVideoCaps(1u);
    EXPECT_NE(TakeCalls().find("encoder capability"), std::string::npos);
    const ProjectionLocalVideoCaps local = ProjectionClientGetLocalVideoCaps();
    EXPECT_EQ(local.valid, 1u);
    EXPECT_EQ(local.width, 2560u);
    EXPECT_EQ(local.height, 1440u);
    EXPECT_EQ(local.frameRate, 30u);
    ProjectionClientFreeCfg();
}

std::mutex g_linesLock;
std::vector<std::string> g_lines;

void KeepLine(uint32_t, const char *, uint32_t, const char *text)
{
    std::lock_guard<std::mutex> guard(g_linesLock);
    g_lines.push_back(text != nullptr ? text : "");
}

size_t CountLines(const std::string &part)
{
    std::lock_guard<std::mutex> guard(g_linesLock);
    return static_cast<size_t>(std::count_if(g_lines.begin(), g_lines.end(),
                                             [&](const std::string &l) { return l.find(part) != std::string::npos; }));
}

// The media service's start-up against the real server: answered on the first try, so nothing is
// waited; the listed screen is read for its display stream, and the BYOM block exists; the stop
// frees both.
TEST(RealServerStartUp, TheServiceAnswersTheFirstTry)
{
    projtest::realmedia::SetScreens(List(1).c_str());
    ScreenInfoManager::GetInstance().ClearForTest();
    (void)TakeCalls();
    {
        std::lock_guard<std::mutex> guard(g_linesLock);
        g_lines.clear();
    }
    ProjectionClientLogSeamSetTap(KeepLine);
    EXPECT_EQ(ProjectionClientInitMediaService(), 0u);
    ProjectionClientLogSeamSetTap(nullptr);
    EXPECT_EQ(CountLines("VyraMediaInitialize succeed ret:0x2."), 1u);
    EXPECT_EQ(CountLines("VyraMediaInitialize failed:"), 0u) << "nothing waited";
    EXPECT_EQ(CountLines("create stream from devId 0x1170001"), 1u) << "the listed screen's display stream";
    const std::string started = TakeCalls();
    EXPECT_NE(started.find("device info 0x1170000"), std::string::npos);
    const size_t made = started.find("create 0x41a0000 device 0x1170001 ");
    ASSERT_NE(made, std::string::npos) << started;
    const std::string display = started.substr(made + 34, started.find('\n', made) - made - 34);
    EXPECT_NE(ProjectionClientGetByomBasicBlock(), nullptr);
    ProjectionClientUninitMediaService();
    EXPECT_EQ(ProjectionClientGetByomBasicBlock(), nullptr);
    EXPECT_NE(TakeCalls().find("free " + display), std::string::npos) << "the display stream goes with the stop";
    ScreenInfoManager::GetInstance().ClearForTest();
}

void NoSleep(uint32_t) {}

// A start whose event registrar thread the system refuses: every try of the start is a failed
// try with its own line, the start ends with 1 instead of an exception leaving the library, and
// the next start gets the thread and reaches the service. A fresh process: the registrar thread
// of this one may already run.
TEST(RealServerStartUp, ARefusedRegistrarThreadFailsTheStartAndTheNextStartGetsIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ProjectionClientSeamSetSleep(NoSleep);
            ProjectionClientLogSeamSetTap(KeepLine);
            ProjectionClientSeamRefuseRegistrarThread(true);
            EXPECT_EQ(ProjectionClientInitMediaService(), 1u);
            EXPECT_EQ(CountLines("media event registrar thread not started"), 50u);
            EXPECT_EQ(CountLines("VyraMediaInitialize failed:0xffffffff"), 50u);
            EXPECT_EQ(CountLines("VyraMediaInitialize exceed max retry time 50 return."), 1u);
            EXPECT_EQ(ProjectionClientGetByomBasicBlock(), nullptr);
            ProjectionClientUninitMediaService();
            ProjectionClientSeamRefuseRegistrarThread(false);
            {
                std::lock_guard<std::mutex> guard(g_linesLock);
                g_lines.clear();
            }
            EXPECT_EQ(ProjectionClientInitMediaService(), 0u);
            EXPECT_EQ(CountLines("VyraMediaInitialize succeed ret:0x2."), 1u);
            EXPECT_EQ(CountLines("media event registrar thread not started"), 0u);
            EXPECT_NE(ProjectionClientGetByomBasicBlock(), nullptr);
            ProjectionClientUninitMediaService();
            ProjectionClientLogSeamSetTap(nullptr);
            ProjectionClientSeamSetSleep(nullptr);
            vyra::test::EndFreshProcess();
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace

namespace shareopen {

class RealServerShare : public ::testing::Test {
protected:
    void SetUp() override
    {
        script_(nullptr, 0, 2226u);
        projtest::realmedia::SetScreens(List(1).c_str());
        ScreenInfoManager::GetInstance().ClearForTest();
        uint32_t id = 0u;
        projtest::InitAndStartShareSession(&id);
        if (HasFatalFailure()) {
            return;
        }
        (void)TakeCalls();
        {
            std::lock_guard<std::mutex> guard(g_linesLock);
            g_lines.clear();
        }
        ProjectionClientLogSeamSetTap(KeepLine);
    }
    void TearDown() override
    {
        ProjectionClientLogSeamSetTap(nullptr);
        (void)CloseMediaChannel();
        ProjectionClientSetEncryptFlag(0u);
        ProjectionClientUninitMediaService();
        ProjectionClientTcpUninit();
        ProjectionClientHttpsUninit();
        ProjectionClientFreeCfg();
        ScreenInfoManager::GetInstance().ClearForTest();
        script_(nullptr, 0, 2222u);
    }
    static void script_(const char *kind, int result, unsigned port)
    {
        projtest::realmedia::Script(kind, result, port);
    }
};

std::string Hex(uint32_t v)
{
    char t[16];
    std::snprintf(t, sizeof(t), "%#x", v);
    return t;
}

// The hex text of n counting bytes from first (as the module's key lines show the keys).
std::string HexRun(uint8_t first, uint32_t n)
{
    std::vector<uint8_t> run(n);
    for (uint32_t i = 0; i < n; ++i) {
        run[i] = uint8_t(first + i);
    }
    return vyra::test::HexOf(run);
}

using projtest::realmedia::Record;
using projtest::realmedia::RecordUntilStarts;

TEST_F(RealServerShare, OpenCreatesParameterisesAndStartsVideoMouseAudioInOrder)
{
    ASSERT_EQ(ProjectionClientOpenMediaChannel(0u, 0u), 0u);
    const uint32_t v = ProjectionClientGetStreamId(WIRELESS_VIDEO);
    const uint32_t mo = ProjectionClientGetStreamId(WIRELESS_MOUSE);
    const uint32_t a = ProjectionClientGetStreamId(WIRELESS_AUDIO);
    ASSERT_NE(v, MEDIA_ID_NONE);
    ASSERT_NE(mo, MEDIA_ID_NONE);
    ASSERT_NE(a, MEDIA_ID_NONE);
    Record r = RecordUntilStarts(3);
    const std::vector<std::string> expected = {
        "create 0x4010000 source 0x1170000 " + Hex(v), "screen 0", "capture " + Hex(v) + " adapt 0",
        "param " + Hex(v) + " 0x2020000", "param " + Hex(v) + " 0x2020000", "param " + Hex(v) + " 0x3000000",
        "crypto " + Hex(v), "start " + Hex(v), "create 0x40b0000 " + Hex(mo), "param " + Hex(mo) + " 0x2050000",
        "param " + Hex(mo) + " 0x2050000", "param " + Hex(mo) + " 0x3000000", "crypto " + Hex(mo),
        "start " + Hex(mo), "create 0x4070000 device 0x10e0001 " + Hex(a), "param " + Hex(a) + " 0x2000000",
        "param " + Hex(a) + " 0x3000000", "crypto " + Hex(a), "mic activate 0x10e0001 1", "mic mute 0x10e0001 1",
        "start " + Hex(a)};
    EXPECT_EQ(r.script, expected);

    // The documents as the encoder and the channel received them: rates lowered to 95 % on open,
    // the configuration's encode size, the session's addresses.
    const Json::Value &enc = r.Doc(v, 0x2020000u);
    EXPECT_EQ(enc["payload"].asUInt(), 96u);
    EXPECT_EQ(enc["bitRate"].asUInt(), 2432u);
    EXPECT_EQ(enc["maxLevel"].asUInt(), 40u);
    EXPECT_EQ(enc["resolution"]["width"].asUInt(), 1280u);
    EXPECT_EQ(enc["resolution"]["height"].asUInt(), 720u);
    EXPECT_EQ(enc["frameRate"].asUInt(), 15u);
    EXPECT_EQ(enc["sliceMode"].asUInt(), 2u);
    EXPECT_TRUE(enc["effectPriority"].asBool());
    // Nothing in a session chooses the share's FEC mode: the configuration's 0 goes to the encoder
    // and the channel, which the video service takes as SEC2, the STND scheme.
    ASSERT_TRUE(enc["fec"].isIntegral());
    EXPECT_EQ(enc["fec"].asInt(), 0);
    EXPECT_EQ(r.Doc(v, 0x2020000u, 1)["lineBdw"].asUInt(), 2432u) << "the option record";
    EXPECT_EQ(r.Doc(v, 0x2020000u, 1)["scaleMode"].asUInt(), 2u) << "software codec device";
    const Json::Value &rtp = r.Doc(v, 0x3000000u);
    EXPECT_EQ(rtp["userContextId"].asUInt(), 1u);
    EXPECT_EQ(rtp["maxChannelBandwidth"].asUInt(), 2432u);
    EXPECT_EQ(rtp["payload"].asUInt(), 96u);
    EXPECT_EQ(rtp["nack"].asUInt(), 1u);
    EXPECT_EQ(rtp["jitter"].asUInt(), 900u);
    ASSERT_TRUE(rtp["antiLossType"].isIntegral());
    EXPECT_EQ(rtp["antiLossType"].asInt(), 0);
    EXPECT_EQ(rtp["localRtp"]["addressStr"].asString(), "127.0.0.1");
    EXPECT_EQ(rtp["localRtp"]["port"].asUInt(), 2224u);
    EXPECT_EQ(rtp["localRtcp"]["port"].asUInt(), 2224u);
    EXPECT_EQ(rtp["remoteRtp"]["addressStr"].asString(), "127.0.0.9");
    EXPECT_EQ(rtp["remoteRtp"]["port"].asUInt(), 3456u);
    EXPECT_EQ(rtp["rtpMultiplexId"].asUInt(), 2u);
    EXPECT_EQ(rtp["rtcpMultiplexId"].asUInt(), 3u);
    EXPECT_EQ(r.Doc(mo, 0x3000000u)["rtcpMultiplexId"].asUInt(), 3u) << "the mouse shares it";
    EXPECT_EQ(r.Doc(mo, 0x2050000u)["frameRate"].asUInt(), 60u);
    EXPECT_FALSE(r.Doc(mo, 0x2050000u, 1)["isMouseIndependent"].asBool());

    // The keys the session received reach each channel with the GCM cipher, the IV and the AAD.
    const std::string keys = " key 11 %u 32 " + HexRun(0x10, 32) + " key 11 %u 32 " + HexRun(0x40, 32) + " iv " +
                             HexRun(0x80, 16) + " aad " + HexRun(0xA0, 16);
    ASSERT_EQ(r.crypto.size(), 3u);
    const struct {
        uint32_t id;
        unsigned payload;
    } channels[] = {{v, 96u}, {mo, 0u}, {a, 116u}};
    for (size_t i = 0; i < 3; ++i) {
        char line[512];
        std::snprintf(line, sizeof(line), ("crypto %s type 3" + keys).c_str(), Hex(channels[i].id).c_str(),
                      channels[i].payload, channels[i].payload);
        EXPECT_EQ(r.crypto[i], line);
    }
    EXPECT_EQ(CountLines("share media protection uses one IV"), 1u) << "warned once per open";

    // A second open changes nothing.
    EXPECT_EQ(ProjectionClientOpenMediaChannel(0u, 0u), 0u);
    EXPECT_EQ(CountLines("air enc had opened"), 1u);
    EXPECT_EQ(TakeCalls(), "");
}

TEST_F(RealServerShare, CloseStopsAndFreesEveryStream)
{
    ASSERT_EQ(ProjectionClientOpenMediaChannel(0u, 0u), 0u);
    const uint32_t v = ProjectionClientGetStreamId(WIRELESS_VIDEO);
    const uint32_t mo = ProjectionClientGetStreamId(WIRELESS_MOUSE);
    const uint32_t a = ProjectionClientGetStreamId(WIRELESS_AUDIO);
    (void)RecordUntilStarts(3);
    EXPECT_EQ(CloseMediaChannel(), 0u);
    Record r;
    r.Add(TakeCalls());
    EXPECT_EQ(r.script, (std::vector<std::string>{"stop " + Hex(a), "mic mute 0x10e0001 0",
                                                  "mic activate 0x10e0001 0", "free " + Hex(a), "stop " + Hex(v),
                                                  "free " + Hex(v), "stop " + Hex(mo), "free " + Hex(mo)}));
    for (uint32_t kind : {0u, 1u, 2u, 5u}) {
        EXPECT_EQ(ProjectionClientGetStreamId(kind), MEDIA_ID_NONE);
    }
    EXPECT_EQ(CloseMediaChannel(), 0u);
    EXPECT_EQ(CountLines("air enc had closed"), 1u);
    EXPECT_EQ(TakeCalls(), "") << "nothing left to close";

    // Each open after a close lowers the rates once more (1920/2560 -> 1824/2432 -> 1732/2310).
    ASSERT_EQ(ProjectionClientOpenMediaChannel(0u, 0u), 0u);
    const uint32_t v2 = ProjectionClientGetStreamId(WIRELESS_VIDEO);
    EXPECT_NE(v2, v);
    EXPECT_EQ(RecordUntilStarts(3).Doc(v2, 0x2020000u)["bitRate"].asUInt(), 2310u);
    ProjectionClientWithShareStreams([](ShareStreamState &s) { EXPECT_EQ(s.video.avgRate, 1732u); });
}

// A video or pointer stream the service refuses to make fails the open and undoes nothing made
// before it; the next open makes only what is missing. A refused audio stream leaves the share
// open with its picture and pointer, without sound.
TEST_F(RealServerShare, ARefusedStreamFailsTheOpenAndKeepsWhatWasMade)
{
    const struct {
        const char *refused;
        bool videoStays;
        bool mouseStays;
    } cases[] = {
        {"create 0x4010000", false, false},
        {"create 0x40b0000", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.refused);
        script_(c.refused, 1, 0u);
        EXPECT_EQ(ProjectionClientOpenMediaChannel(0u, 0u), 1u);
        const uint32_t v = ProjectionClientGetStreamId(WIRELESS_VIDEO);
        const uint32_t mo = ProjectionClientGetStreamId(WIRELESS_MOUSE);
        EXPECT_EQ(v != MEDIA_ID_NONE, c.videoStays);
        EXPECT_EQ(mo != MEDIA_ID_NONE, c.mouseStays);
        EXPECT_EQ(ProjectionClientGetStreamId(WIRELESS_AUDIO), MEDIA_ID_NONE);
        const size_t made = (c.videoStays ? 1u : 0u) + (c.mouseStays ? 1u : 0u);
        Record failed = RecordUntilStarts(made);
        EXPECT_EQ(failed.Count("free "), 0u) << "nothing made is undone";
        EXPECT_EQ(failed.Count(std::string(c.refused) + " refused"), 1u);

        script_(nullptr, 0, 2226u);
        ASSERT_EQ(ProjectionClientOpenMediaChannel(0u, 0u), 0u);
        if (c.videoStays) {
            EXPECT_EQ(ProjectionClientGetStreamId(WIRELESS_VIDEO), v);
            EXPECT_GE(CountLines("type 1 exist, streamId"), 1u) << "the kept stream is used as it is";
        }
        if (c.mouseStays) {
            EXPECT_EQ(ProjectionClientGetStreamId(WIRELESS_MOUSE), mo);
        }
        Record again = RecordUntilStarts(3u - made);
        EXPECT_EQ(again.Count("create "), 3u - made) << "only what was missing";
        EXPECT_EQ(again.Count("start "), 3u - made);
        EXPECT_EQ(CloseMediaChannel(), 0u);
        Record closed;
        closed.Add(TakeCalls());
        EXPECT_EQ(closed.Count("free "), 3u);
    }
    // The audio stream refused: the share opens with the other two.
    script_("create 0x4070000", 1, 0u);
    EXPECT_EQ(ProjectionClientOpenMediaChannel(0u, 0u), 0u);
    EXPECT_NE(ProjectionClientGetStreamId(WIRELESS_VIDEO), MEDIA_ID_NONE);
    EXPECT_NE(ProjectionClientGetStreamId(WIRELESS_MOUSE), MEDIA_ID_NONE);
    EXPECT_EQ(ProjectionClientGetStreamId(WIRELESS_AUDIO), MEDIA_ID_NONE);
    Record opened = RecordUntilStarts(2u);
    EXPECT_EQ(opened.Count("create 0x4070000 refused"), 1u);
    EXPECT_EQ(opened.Count("free "), 0u);
    EXPECT_GE(CountLines("the share opens without audio"), 1u);
    script_(nullptr, 0, 2226u);
    EXPECT_EQ(CloseMediaChannel(), 0u);
    Record closed;
    closed.Add(TakeCalls());
    EXPECT_EQ(closed.Count("free "), 2u);
}

TEST_F(RealServerShare, TheLocalPortIsTheOneTheChannelGrants)
{
    ASSERT_EQ(ProjectionClientRequestLocalRtpPort(), 0u);
    EXPECT_EQ(ProjectionClientGetHttpsClientGlbMngr()->localRtpPort, 2226u);
    EXPECT_EQ(TakeCalls(), "local address 127.0.0.1 2222\n") << "asked for the range's first port";
}

}  // namespace shareopen

namespace receive {

using projtest::realmedia::Record;
using shareopen::Hex;

// The receive side against the real server: the BYOM camera and microphone decode streams, the
// virtual camera stream, and the mirror's decoder stream, each created, parameterised, protected
// and started as the module records it.
class RealServerReceive : public shareopen::RealServerShare {
protected:
    static ByomRecvParams CameraParams(uint32_t format, uint32_t profile)
    {
        ByomRecvParams p{};
        p.videoCodecType = format;
        p.profile = profile;
        p.level = 301u;
        p.width = 1280u;
        p.height = 720u;
        p.frameRate = 30u;
        p.bandwidth = 4096u;
        p.fecs = 2u;
        p.audio.codecType = 4u;
        p.audio.channels = 2u;
        p.audio.sampleRate = 48000u;
        p.audio.pcm = 0u;
        return p;
    }
    // The record until the stream has started (starts are posted).
    static Record UntilStarted(uint32_t id)
    {
        return projtest::realmedia::RecordUntil("start " + Hex(id), 1u);
    }
};

TEST(ReceiveTables, PayloadTypeByFormatAndProfile)
{
    const struct {
        uint32_t format;
        uint32_t profile;
        bool known;
        uint32_t payload;
    } rows[] = {{1u, 66u, true, 105u}, {1u, 77u, true, 106u}, {1u, 100u, true, 107u}, {1u, 88u, false, 0u},
                {2u, 2u, true, 124u},  {2u, 1u, true, 123u},  {2u, 0u, true, 123u},    {3u, 66u, false, 0u},
                {0u, 66u, false, 0u}};
    for (const auto &r : rows) {
        SCOPED_TRACE(std::to_string(r.format) + "/" + std::to_string(r.profile));
        uint32_t payload = 0u;
        EXPECT_EQ(ProjectionClientVideoCodecPayload(r.format, r.profile, &payload), r.known);
        if (r.known) {
            EXPECT_EQ(payload, r.payload);
        }
    }
}

TEST(ReceiveTables, AntiLossByKindAndFecMode)
{
    const struct {
        uint32_t kind;
        int32_t fec;
        uint32_t value;
    } rows[] = {{BYOM_VIDEO, 0, 1u},   {BYOM_VIDEO, 1, 2u},   {BYOM_VIDEO, 2, 4u},  {BYOM_VIDEO, 3, 0u},
                {BYOM_VIDEO, -1, 0u},  {MIRROR_VIDEO, 0, 0u}, {MIRROR_VIDEO, 2, 0u}};
    for (const auto &r : rows) {
        EXPECT_EQ(ProjectionClientDecoderAntiLoss(r.kind, r.fec), r.value) << r.kind << " " << r.fec;
    }
}

TEST_F(RealServerReceive, ByomCameraAndMicrophoneStreamsOpenWithTheirDocumentsAndStop)
{
    ProjectionClientGetGlbCfg()->fecMode = 1;
    const ByomRecvParams p = CameraParams(1u, 77u);
    WriteByomCapsParam(&p);
    ASSERT_EQ(ProjectionClientOpenByomChannel(BYOM_VIDEO), 0u);
    const uint32_t v = ProjectionClientGetStreamId(BYOM_VIDEO);
    ASSERT_NE(v, MEDIA_ID_NONE);
    Record r = UntilStarted(v);
    EXPECT_EQ(r.script, (std::vector<std::string>{"create 0x4020000 " + Hex(v), "param " + Hex(v) + " 0x2030000",
                                                  "param " + Hex(v) + " 0x2030000", "param " + Hex(v) + " 0x3000000",
                                                  "crypto " + Hex(v), "start " + Hex(v)}));
    const Json::Value &dec = r.Doc(v, 0x2030000u);
    EXPECT_EQ(dec["payload"].asUInt(), 106u) << "H.264 Main";
    EXPECT_EQ(dec["profile"].asInt(), 77);
    EXPECT_EQ(dec["maxLevel"].asInt(), 301);
    EXPECT_EQ(dec["packetMode"].asInt(), 1);
    EXPECT_EQ(dec["resolution"]["width"].asInt(), 1280);
    EXPECT_EQ(dec["resolution"]["height"].asInt(), 720);
    EXPECT_EQ(dec["bitRate"].asInt(), 4096);
    EXPECT_EQ(dec["frameRate"].asInt(), 30);
    EXPECT_EQ(r.Doc(v, 0x2030000u, 1)["fec"].asInt(), 1) << "FEC mode 1: anti-loss value 2";
    const Json::Value &rtp = r.Doc(v, 0x3000000u);
    EXPECT_EQ(rtp["userContextId"].asUInt(), 2u);
    EXPECT_EQ(rtp["payload"].asUInt(), 106u);
    EXPECT_EQ(rtp["maxChannelBandwidth"].asUInt(), 20480u);
    EXPECT_EQ(rtp["rtpMultiplexId"].asUInt(), 6u);
    EXPECT_EQ(rtp["rtcpMultiplexId"].asUInt(), 7u);
    ASSERT_EQ(r.crypto.size(), 1u);
    EXPECT_NE(r.crypto[0].find(" key 11 106 32 "), std::string::npos) << r.crypto[0];

    ASSERT_EQ(ProjectionClientOpenByomChannel(BYOM_AUDIO), 0u);
    const uint32_t a = ProjectionClientGetStreamId(BYOM_AUDIO);
    ASSERT_NE(a, MEDIA_ID_NONE);
    Record audio = UntilStarted(a);
    EXPECT_EQ(audio.script,
              (std::vector<std::string>{"create 0x4080000 " + Hex(a), "param " + Hex(a) + " 0x2010000",
                                        "param " + Hex(a) + " 0x3000000", "crypto " + Hex(a), "start " + Hex(a)}));
    EXPECT_EQ(audio.Doc(a, 0x3000000u)["rtpMultiplexId"].asUInt(), 1024u);

    EXPECT_EQ(ProjectionClientStopByomStream(BYOM_VIDEO), 0u);
    EXPECT_EQ(ProjectionClientStopByomStream(BYOM_AUDIO), 0u);
    Record stopped;
    stopped.Add(TakeCalls());
    EXPECT_EQ(stopped.script, (std::vector<std::string>{"stop " + Hex(v), "free " + Hex(v), "stop " + Hex(a),
                                                        "free " + Hex(a)}));
    EXPECT_EQ(ProjectionClientGetStreamId(BYOM_VIDEO), MEDIA_ID_NONE);
    EXPECT_EQ(ProjectionClientGetStreamId(BYOM_AUDIO), MEDIA_ID_NONE);
    EXPECT_EQ(ProjectionClientStopByomStream(BYOM_VIDEO), 0u) << "nothing left to stop";
    EXPECT_EQ(TakeCalls(), "");
}

TEST_F(RealServerReceive, OpenAndStopResults)
{
    const ByomRecvParams p = CameraParams(1u, 100u);
    WriteByomCapsParam(&p);
    EXPECT_EQ(ProjectionClientOpenByomChannel(WIRELESS_AUDIO_2), 1u);
    EXPECT_EQ(CountLines("[BYOM] streamType 5 not support!"), 1u);
    EXPECT_EQ(ProjectionClientOpenByomChannel(MIRROR_VIDEO), 1u);

    // A refused creation: nothing made, nothing kept.
    script_("create 0x4020000", 1, 0u);
    EXPECT_EQ(ProjectionClientOpenByomChannel(BYOM_VIDEO), 1u);
    EXPECT_EQ(ProjectionClientGetStreamId(BYOM_VIDEO), MEDIA_ID_NONE);
    EXPECT_EQ(CountLines("[BYOM] ProjectionClientOpenByomChannel failed[1]!"), 1u);
    script_(nullptr, 0, 2226u);
    (void)TakeCalls();
    // A profile without a payload type: the decoder parameters fail the open, and the stream made
    // is stopped and freed again.
    const ByomRecvParams odd = CameraParams(1u, 88u);
    WriteByomCapsParam(&odd);
    EXPECT_EQ(ProjectionClientOpenByomChannel(BYOM_VIDEO), 1u);
    EXPECT_EQ(CountLines("<BYOM> CastGetVideoCodecParam failed, ret = 1"), 1u);
    EXPECT_EQ(ProjectionClientGetStreamId(BYOM_VIDEO), MEDIA_ID_NONE);
    Record r = projtest::realmedia::RecordUntil("free ", 1u);
    EXPECT_EQ(r.Count("create 0x4020000"), 1u);
    EXPECT_EQ(r.Count("start "), 0u);

    // Without the BYOM block: open and stop 8, the others 1.
    ProjectionClientUninitMediaService();
    EXPECT_EQ(ProjectionClientOpenByomChannel(BYOM_VIDEO), 8u);
    EXPECT_EQ(ProjectionClientStopByomStream(BYOM_AUDIO), 8u);
    EXPECT_EQ(AirCM_SetByomCommonCaps(), 1u);
    EXPECT_EQ(CreateAndStartVirtualPicStream(), 1u);
    EXPECT_EQ(CreatAndStartVirtualDisplayStream(), 1u);
    EXPECT_EQ(ProjectionClientFreeVirtualStreams(), 1u);
    ASSERT_EQ(ProjectionClientInitMediaService(), 0u);
}

TEST_F(RealServerReceive, TheVirtualCameraShowsThePlaceholderThenTheCameraStream)
{
    ASSERT_EQ(CreateAndStartVirtualPicStream(), 0u);
    uint32_t pic = MEDIA_ID_NONE;
    (void)ProjectionClientWithVirtualCameraStream([&](uint32_t &id) {
        pic = id;
        return 0u;
    });
    ASSERT_NE(pic, MEDIA_ID_NONE);
    Record r = UntilStarted(pic);
    ASSERT_EQ(r.script.size(), 3u);
    EXPECT_EQ(r.script[0], "create 0x4250000 source 0x1130000 " + Hex(pic));
    const std::string shown = "picture " + Hex(pic) + " ";
    ASSERT_EQ(r.script[1].rfind(shown, 0), 0u) << r.script[1];
    const std::string path = r.script[1].substr(shown.size());
    // The installation's file, under the folder of the running program.
    const std::string program = std::filesystem::canonical("/proc/self/exe").parent_path().string();
    EXPECT_EQ(path, program + "/config/video/vcamera_invalid.dat");

    SetDefaultImage();
    EXPECT_EQ(TakeCalls(), "default image " + Hex(pic) + " " + path + "\n");

    EXPECT_EQ(ProjectionClientFreeVirtualStreams(), 0u);
    EXPECT_EQ(TakeCalls(), "stop " + Hex(pic) + "\nfree " + Hex(pic) + "\n");

    // With video from the device the virtual camera forks the camera stream.
    const ByomRecvParams p = CameraParams(2u, 2u);
    WriteByomCapsParam(&p);
    ASSERT_EQ(ProjectionClientOpenByomChannel(BYOM_VIDEO), 0u);
    const uint32_t v = ProjectionClientGetStreamId(BYOM_VIDEO);
    Record camera = UntilStarted(v);
    EXPECT_EQ(camera.Doc(v, 0x2030000u)["payload"].asUInt(), 124u) << "H.265 with profile word 2";
    ASSERT_EQ(CreatAndStartVirtualDisplayStream(), 0u);
    uint32_t fork = MEDIA_ID_NONE;
    (void)ProjectionClientWithVirtualCameraStream([&](uint32_t &id) {
        fork = id;
        return 0u;
    });
    Record forked = UntilStarted(fork);
    EXPECT_EQ(forked.script,
              (std::vector<std::string>{"create 0x4250000 fork " + Hex(v) + " " + Hex(fork), "start " + Hex(fork)}));
    EXPECT_EQ(ProjectionClientFreeVirtualStreams(), 0u);
    EXPECT_EQ(ProjectionClientStopByomStream(BYOM_VIDEO), 0u);
    (void)TakeCalls();
}

// The device's picture torn down for the placeholder, and the placeholder refused by the service:
// the camera shows nothing, so it no longer counts as showing a picture and a BYOM disable
// switches it off (before, it kept the device-picture state and stayed on).
TEST_F(RealServerReceive, APlaceholderThatCannotStartLeavesACameraThatADisableSwitchesOff)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    ASSERT_NE(m, nullptr);
    ProjectionVDevResetForTest();
    ProjectionVDevSetCameraState(4u);  // the device's picture shows
    m->byom.displayMode.store(2u);
    script_("create 0x4250000", 1, 0u);
    EXPECT_EQ(ProjectionClientByomShowPlaceholderPicture(), 1u);
    EXPECT_EQ(m->byom.displayMode.load(), 0u);
    EXPECT_EQ(ProjectionVDevGetCameraState(), 2u);
    EXPECT_EQ(ProjectionVDevDisableCamera(), 0u);
    EXPECT_EQ(ProjectionVDevGetCameraState(), 0u);

    // The placeholder itself still stays on through a disable.
    script_("create 0x4250000", 0, 0u);
    ProjectionVDevSetCameraState(4u);
    m->byom.displayMode.store(2u);
    EXPECT_EQ(ProjectionClientByomShowPlaceholderPicture(), 0u);
    EXPECT_EQ(ProjectionVDevGetCameraState(), 3u);
    EXPECT_EQ(ProjectionVDevDisableCamera(), 0u);
    EXPECT_EQ(ProjectionVDevGetCameraState(), 3u);
    EXPECT_EQ(ProjectionClientFreeVirtualStreams(), 0u);
    m->byom.displayMode.store(0u);
    ProjectionVDevResetForTest();
    (void)TakeCalls();
}

// The switch from the placeholder to the device's picture failing after the placeholder was
// freed: the camera shows nothing and says so (mode 0, no picture state, the camera stream it
// opened closed again), and the placeholder asked for next is made again (before, mode 1 stayed
// and the placeholder was taken for still showing, so the camera stayed black).
TEST_F(RealServerReceive, AFailedSwitchToTheDevicePictureLetsThePlaceholderShowAgain)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    ASSERT_NE(m, nullptr);
    ProjectionVDevResetForTest();
    ProjectionVDevSetCameraState(2u);  // opened, nothing shown yet
    const ByomRecvParams p = CameraParams(2u, 2u);
    WriteByomCapsParam(&p);
    const auto virtualStream = [] {
        uint32_t v = MEDIA_ID_NONE;
        (void)ProjectionClientWithVirtualCameraStream([&](uint32_t &id) {
            v = id;
            return 0u;
        });
        return v;
    };
    struct Row {
        const char *refused;  // the step of the switch the service refuses
        const char *line;
    };
    for (const Row &r : {Row{"create 0x4250000", "<BYOM+> CreatAndStartVirtualDisplayStream failed"},
                         Row{"create 0x4020000", "<BYOM+> OpenMediaDecoder failed"}}) {
        SCOPED_TRACE(r.refused);
        ASSERT_EQ(ProjectionClientByomShowPlaceholderPicture(), 0u);
        ASSERT_EQ(m->byom.displayMode.load(), 1u);
        ASSERT_NE(virtualStream(), MEDIA_ID_NONE);
        {
            std::lock_guard<std::mutex> guard(g_linesLock);
            g_lines.clear();
        }
        script_(r.refused, 1, 0u);
        EXPECT_EQ(ProjectionClientByomShowDevicePicture(), 1u);
        EXPECT_EQ(CountLines(r.line), 1u);
        script_(r.refused, 0, 0u);
        EXPECT_EQ(m->byom.displayMode.load(), 0u);
        EXPECT_EQ(virtualStream(), MEDIA_ID_NONE);
        EXPECT_EQ(ProjectionClientGetStreamId(BYOM_VIDEO), MEDIA_ID_NONE) << "the camera stream closed again";
        EXPECT_EQ(ProjectionVDevGetCameraState(), 2u);

        // The placeholder asked for after the failure shows again.
        EXPECT_EQ(ProjectionClientByomShowPlaceholderPicture(), 0u);
        EXPECT_NE(virtualStream(), MEDIA_ID_NONE);
        EXPECT_EQ(m->byom.displayMode.load(), 1u);
        EXPECT_EQ(ProjectionVDevGetCameraState(), 3u);
        EXPECT_EQ(ProjectionClientFreeVirtualStreams(), 0u);
        m->byom.displayMode.store(0u);
        ProjectionVDevSetCameraState(2u);
    }
    ProjectionVDevResetForTest();
    (void)TakeCalls();
}

TEST_F(RealServerReceive, TheMirrorDecoderStreamOpensWithTheMirrorKeysAndCloses)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    {
        std::lock_guard<std::mutex> lock(ProjectionClientCtrlChannelLock());
        MediaKeyBlock &k = m->mirrorKeyBlock;
        for (uint32_t i = 0; i < 32u; ++i) {
            k.key[0][i] = uint8_t(0xC0 + i);
            k.key[1][i] = uint8_t(0xC0 + i);
        }
        for (uint32_t i = 0; i < 16u; ++i) {
            k.iv[i] = uint8_t(0x20 + i);
            k.aad[i] = uint8_t(0x30 + i);
        }
        k.index = 0;
    }
    ProjectionClientInitCapabilities(); /* the capabilities as a 31005 resets them */
    ASSERT_EQ(AirCM_SetMirrorCastCommonCaps(), 0u);
    ASSERT_TRUE(ProjectionClientWithMirrorBlock([](MirrorBasic &b) {
        b.decoder.rtpMultiplexId = 0x1234u;
        b.decoder.rtcpMultiplexId = 0x1235u;
    }));
    ProjectionClientSetEncryptFlag(1u);
    ASSERT_EQ(ProjectionClientOpenMirrorChannel(), 0u) << [] {
        std::lock_guard<std::mutex> guard(g_linesLock);
        std::string all;
        for (const std::string &l : g_lines) {
            all += l + "\n";
        }
        return all;
    }();
    const uint32_t d = ProjectionClientGetStreamId(MIRROR_VIDEO);
    ASSERT_NE(d, MEDIA_ID_NONE);
    Record r = UntilStarted(d);
    EXPECT_EQ(r.script, (std::vector<std::string>{"create 0x4020000 " + Hex(d), "param " + Hex(d) + " 0x2030000",
                                                  "param " + Hex(d) + " 0x2030000", "param " + Hex(d) + " 0x3000000",
                                                  "crypto " + Hex(d), "start " + Hex(d)}));
    const Json::Value &dec = r.Doc(d, 0x2030000u);
    EXPECT_EQ(dec["payload"].asUInt(), 107u) << "the mirror's default: H.264 High";
    EXPECT_EQ(dec["resolution"]["width"].asInt(), 1920);
    EXPECT_EQ(r.Doc(d, 0x2030000u, 1)["fec"].asInt(), 3) << "anti-loss value 0 whatever the FEC mode";
    const Json::Value &rtp = r.Doc(d, 0x3000000u);
    EXPECT_EQ(rtp["userContextId"].asUInt(), 3u);
    EXPECT_EQ(rtp["rtpMultiplexId"].asUInt(), 0x1234u);
    EXPECT_EQ(rtp["rtcpMultiplexId"].asUInt(), 0x1235u);
    EXPECT_FALSE(rtp.isMember("castType")) << "unicast";
    const std::string keys = " key 11 127 32 " + shareopen::HexRun(0xC0, 32) + " key 11 127 32 " +
                             shareopen::HexRun(0xC0, 32) + " iv " + shareopen::HexRun(0x20, 16) + " aad " +
                             shareopen::HexRun(0x30, 16);
    ASSERT_EQ(r.crypto.size(), 1u);
    EXPECT_EQ(r.crypto[0], "crypto " + Hex(d) + " type 3" + keys) << "the mirror crypto context, not the share's";
    uint32_t open = 0u;
    (void)ProjectionClientWithMirrorBlock([&](MirrorBasic &b) { open = b.decoderOpen; });
    EXPECT_EQ(open, 1u);
    EXPECT_EQ(ProjectionClientOpenMirrorChannel(), 0u);
    EXPECT_EQ(CountLines("[MIRROR] air enc had opened"), 1u);

    // A key update reaches the open stream.
    {
        std::lock_guard<std::mutex> lock(ProjectionClientCtrlChannelLock());
        m->mirrorKeyBlock.key[0][0] = 0x01u;
    }
    EXPECT_EQ(ProjectionClientApplyMirrorCrypto(), 0u);
    Record updated = projtest::realmedia::RecordUntil("crypto ", 1u);
    ASSERT_EQ(updated.crypto.size(), 1u);
    EXPECT_NE(updated.crypto[0].find(" key 11 127 32 01c1c2"), std::string::npos) << updated.crypto[0];

    EXPECT_EQ(ProjectionClientCloseMirrorChannel(), 0u);
    Record closed;
    closed.Add(TakeCalls());
    EXPECT_EQ(closed.Count("free " + Hex(d)), 1u) << closed.lines.size();
    EXPECT_EQ(ProjectionClientGetStreamId(MIRROR_VIDEO), MEDIA_ID_NONE);
    (void)ProjectionClientWithMirrorBlock([&](MirrorBasic &b) { open = b.decoderOpen; });
    EXPECT_EQ(open, 0u);
    EXPECT_EQ(ProjectionClientCloseMirrorChannel(), 0u);
    EXPECT_EQ(CountLines("[MIRROR] air dec had closed"), 1u);
    EXPECT_EQ(ProjectionClientApplyMirrorCrypto(), 1u) << "no stream to protect";
}

// A multicast mirror receives on the group's port from the group's address; its control goes to
// the device.
TEST_F(RealServerReceive, AMulticastMirrorStreamReceivesFromTheGroup)
{
    HttpsClientGlbMngr *h = ProjectionClientGetHttpsClientGlbMngr();
    {
        std::lock_guard<std::mutex> guard(h->textLock);
        std::snprintf(h->castIp, sizeof(h->castIp), "%s", "239.1.2.3");
        h->castPort = 5004u;
    }
    MirrorSessionSetMulticastForTest(true);
    ProjectionClientInitCapabilities();
    ASSERT_EQ(AirCM_SetMirrorCastCommonCaps(), 0u);
    ASSERT_EQ(ProjectionClientOpenMirrorChannel(), 0u);
    MirrorSessionSetMulticastForTest(false);
    const uint32_t d = ProjectionClientGetStreamId(MIRROR_VIDEO);
    const Record r = UntilStarted(d);
    const Json::Value &rtp = r.Doc(d, 0x3000000u);
    EXPECT_EQ(rtp["castType"].asUInt(), 1u);
    EXPECT_EQ(rtp["localRtp"]["port"].asUInt(), 5004u);
    EXPECT_EQ(rtp["localRtcp"]["port"].asUInt(), 5004u);
    EXPECT_EQ(rtp["remoteRtp"]["addressStr"].asString(), "239.1.2.3");
    EXPECT_EQ(rtp["remoteRtp"]["port"].asUInt(), 5004u);
    EXPECT_EQ(rtp["remoteRtcp"]["addressStr"].asString(), "127.0.0.9");
    EXPECT_EQ(rtp["remoteRtcp"]["port"].asUInt(), 3456u);
    ASSERT_EQ(rtp["multiMember"].size(), 1u);
    EXPECT_EQ(rtp["multiMember"][0]["remoteRtp"]["addressStr"].asString(), "127.0.0.9");
    EXPECT_EQ(rtp["multiMember"][0]["remoteRtcp"]["port"].asUInt(), 3456u);
    EXPECT_EQ(ProjectionClientCloseMirrorChannel(), 0u);
    h->castPort = 0u;
    (void)TakeCalls();
}

// The application's own surface going away is told to the screen device, whose window it was.
TEST_F(RealServerReceive, ADestroyedSurfaceReachesTheScreenDevice)
{
    MirrorSurfaceResetForTest();
    const auto notice = [](uint32_t kind, const std::string &text) {
        std::vector<uint8_t> b(12, 0u);
        const int32_t mode = 1;
        const auto length = static_cast<uint32_t>(text.size());
        std::memcpy(&b[0], &kind, 4);
        std::memcpy(&b[4], &mode, 4);
        std::memcpy(&b[8], &length, 4);
        b.insert(b.end(), text.begin(), text.end());
        b.push_back(0u);
        return MirrorDealSurfaceInfo(b.data(), static_cast<uint32_t>(b.size()));
    };
    (void)TakeCalls();
    ASSERT_EQ(notice(0u, R"({"surfaceId":3221225481,"size":{"x":0,"y":0,"width":640,"height":480}})"), 0u);
    ASSERT_EQ(notice(2u, ""), 0u);
    const Record r = projtest::realmedia::RecordUntil("window destroyed ", 1u);
    EXPECT_EQ(r.Count("window destroyed 3221225481"), 1u) << "the surface's id, all of its 32 bits";
    MirrorSurfaceResetForTest();
}

// The watch's timer only hands the tick over: the tick runs on the watch's worker, which asks the
// service for the decoder stream's frames and loss.
TEST_F(RealServerReceive, TheWatchTicksRunOnTheirOwnWorker)
{
    ASSERT_EQ(StartTimerforRealTimeDecFrame(), 0u);
    EXPECT_TRUE(MirrorWatchdogRunning());
    const uint64_t before = MirrorWatchdogTicksForTest();
    for (int i = 0; i < 3; ++i) {
        MirrorWatchdogFireForTest();
        ASSERT_TRUE(MirrorWatchdogWaitTicksForTest(before + uint64_t(i) + 1u, kWaitMs));
    }
    MirrorWatchdogStop();
    EXPECT_FALSE(MirrorWatchdogRunning());
    EXPECT_EQ(CountLines("[MIRROR] Free realFrameRateDecTimer success"), 1u);
    const uint64_t after = MirrorWatchdogTicksForTest();
    MirrorWatchdogFireForTest();
    EXPECT_FALSE(MirrorWatchdogWaitTicksForTest(after + 1u, 200u)) << "no tick after the stop";
}

// A watch whose worker cannot start is not left with a timer that nobody serves: the start fails,
// nothing runs, and the next start works.
TEST_F(RealServerReceive, AWatchWhoseWorkerFailsToStartIsNotRunning)
{
    MirrorWatchdogFailWorkerStartForTest();
    EXPECT_EQ(StartTimerforRealTimeDecFrame(), 1u);
    EXPECT_FALSE(MirrorWatchdogRunning());
    EXPECT_EQ(CountLines("[MIRROR] watch worker start failed: " + std::to_string(EAGAIN)), 1u);
    ASSERT_EQ(StartTimerforRealTimeDecFrame(), 0u);
    EXPECT_TRUE(MirrorWatchdogRunning());
    const uint64_t before = MirrorWatchdogTicksForTest();
    MirrorWatchdogFireForTest();
    EXPECT_TRUE(MirrorWatchdogWaitTicksForTest(before + 1u, kWaitMs));
    MirrorWatchdogStop();
    EXPECT_FALSE(MirrorWatchdogRunning());
}

}  // namespace receive
