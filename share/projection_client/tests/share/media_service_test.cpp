// The media service's start-up and the session's ports with the engine against the real
// media-control server and the test module: the start-up tries the service until it answers
// (the server's task taken off the bus and brought back on a chosen try), keeps the media block
// when it never does and sends no keys without it; the local port is the one the channel grants
// for the request's range, a new remote port re-sends each stream's RTP document and the port in
// use is released once.
#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "media_real_server.h"
#include "media_server.h"
#include "media_test_bytes.h"
#include "projection_client_capture.h"
#include "projection_client_capture_stream.h"
#include "projection_env.h"
#include "share_session_setup.h"
#include "session_links.h"
#include "vyra_mediacontrol_client.h"
#include "vyra_mediacontrol_msg.h"

namespace mediaservice {
namespace {

using projtest::SawLine;
using projtest::realmedia::Record;

// The start-up's failed tries, and the try after which the server's task is back on the bus
// (0: never). The log line of a failed try is written before the pause that precedes the next.
std::atomic<int> g_failedTries{0};
std::atomic<int> g_backAfter{0};

void CountFailedTries(const char *text)
{
    if (std::strstr(text, "VyraMediaInitialize failed:") == nullptr) {
        return;
    }
    if (++g_failedTries == g_backAfter.load()) {
        EXPECT_EQ(MediaSrvMsgInit(), 0);
    }
}

// The module's record once every request posted before it from this thread has been handled: a
// synchronous request on the same queue goes after them (its own line is left out).
Record Settled()
{
    char info[4096] = {};
    (void)VyraMediaGetDeviceInfoById(MEDIA_DEVICE_SCREEN_IN, info, sizeof(info));
    Record r;
    r.Add(projtest::realmedia::TakeCalls());
    return r;
}

class MediaService : public projtest::EngineTest {
protected:
    void SetUp() override
    {
        projtest::realmedia::Script(nullptr, 0, 2222u);
        projtest::EngineTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        uint32_t id = 0u;
        projtest::StartShareSession(&id);
        if (HasFatalFailure()) {
            return;
        }
        (void)projtest::realmedia::TakeCalls();
    }
    void TearDown() override
    {
        projtest::SetLineWatch(nullptr);
        projtest::SetFastSleeps(false);
        ProjectionClientSetEncryptFlag(0u);
        (void)CloseMediaChannel();
        projtest::EngineTest::TearDown();
        projtest::realmedia::Script(nullptr, 0, 2222u);
    }
};

TEST_F(MediaService, StartUpReachesTheServiceWithinItsRetries)
{
    projtest::SetFastSleeps(true);
    projtest::SetLineWatch(CountFailedTries);
    // Answered on the 50th try: started, with the BYOM block and this computer's tables.
    ProjectionClientUninitMediaService();
    EXPECT_EQ(ProjectionClientGetByomBasicBlock(), nullptr);
    ASSERT_EQ(MediaSrvMsgDestory(), 0);
    projtest::ClearLines();
    g_failedTries = 0;
    g_backAfter = 49;
    EXPECT_EQ(ProjectionClientInitMediaService(), 0u);
    EXPECT_EQ(g_failedTries.load() + 1, 50) << "answered on the 50th try";
    EXPECT_EQ(projtest::CountLines("VyraMediaInitialize failed:"), 49u);
    EXPECT_TRUE(SawLine("total wait 9600 ms."));
    EXPECT_TRUE(SawLine("VyraMediaInitialize succeed ret:0x2."));
    EXPECT_NE(ProjectionClientGetByomBasicBlock(), nullptr);
    const uint32_t rows = ProjectionClientFrameAdjustRowCount(0u);
    EXPECT_TRUE(rows == 98u || rows == 100u || rows == 103u || rows == 105u) << rows;
    EXPECT_EQ(ProjectionClientFrameAdjustRowCount(1u), 0u) << "the second table stays empty";
    EXPECT_EQ(ProjectionClientGetStreamId(WIRELESS_VIDEO), MEDIA_ID_NONE);

    // Never answered: 50 tries, then start-up fails with the media block's defaults and no BYOM
    // block.
    ProjectionClientUninitMediaService();
    ASSERT_EQ(MediaSrvMsgDestory(), 0);
    projtest::ClearLines();
    g_failedTries = 0;
    g_backAfter = 0;
    EXPECT_EQ(ProjectionClientInitMediaService(), 1u);
    EXPECT_EQ(g_failedTries.load(), 50);
    EXPECT_TRUE(SawLine("VyraMediaInitialize exceed max retry time 50 return."));
    EXPECT_NE(ProjectionClientGetAirBasicBlock(), nullptr);
    EXPECT_EQ(ProjectionClientGetByomBasicBlock(), nullptr);
    ASSERT_EQ(MediaSrvMsgInit(), 0);

    // Without the media block a stream's keys are not sent at all (the cipher is unknown), though
    // the service is there to take them.
    ProjectionClientUninitMediaService();
    (void)projtest::realmedia::TakeCalls();
    ChannelParams channel{};
    channel.streamId = MEDIA_STREAM_VIDEO_ENCODE | 7u;
    channel.payloadType = 96u;
    EXPECT_EQ(ProjectionClientSetStreamCrypto(WIRELESS_VIDEO, &channel), 1u);
    EXPECT_EQ(Settled().Count("crypto "), 0u);

    // Answered at once: one try, nothing waited.
    projtest::ClearLines();
    g_failedTries = 0;
    EXPECT_EQ(ProjectionClientInitMediaService(), 0u);
    EXPECT_EQ(g_failedTries.load(), 0) << "one try";
    EXPECT_FALSE(SawLine("VyraMediaInitialize failed:"));
    EXPECT_NE(ProjectionClientGetByomBasicBlock(), nullptr);
}

TEST_F(MediaService, PortsOfTheSession)
{
    // The local port the channel grants becomes the session's; the request asks for 2222..2231.
    projtest::realmedia::Script(nullptr, 0, 2227u);
    ASSERT_EQ(ProjectionClientRequestLocalRtpPort(), 0u);
    EXPECT_EQ(ProjectionClientGetHttpsClientGlbMngr()->localRtpPort, 2227u);
    EXPECT_EQ(Settled().Count("local address "), 1u);
    const std::vector<uint8_t> r = projtest::realmedia::LastLocalAddress();
    ASSERT_EQ(r.size(), 112u);
    EXPECT_STREQ(reinterpret_cast<const char *>(r.data()), "127.0.0.1");
    EXPECT_EQ(mediatest::Le16(r.data() + 104), 2222u);
    EXPECT_EQ(mediatest::Le16(r.data() + 106), 2222u);
    EXPECT_EQ(mediatest::Le16(r.data() + 108), 2222u);
    EXPECT_EQ(mediatest::Le16(r.data() + 110), 2231u);

    // A remote port reset re-sends the RTP document of each existing stream; the same port nothing.
    ASSERT_EQ(ProjectionClientOpenMediaChannel(0u, 0u), 0u);
    (void)projtest::realmedia::RecordUntilStarts(3);
    ProjectionClientResetRemoteRtpPort(3456u);
    EXPECT_TRUE(Settled().lines.empty());
    ProjectionClientResetRemoteRtpPort(4000u);
    const Record reset = projtest::realmedia::RecordUntil("param ", 3);
    EXPECT_EQ(reset.Count("param "), 3u);
    for (uint32_t kind : {0u, 1u, 2u}) {
        const std::vector<Json::Value> docs = reset.Docs(ProjectionClientGetStreamId(kind), MEDIA_PARAM_RTP_CHANNEL);
        ASSERT_EQ(docs.size(), 1u) << kind;
        EXPECT_EQ(docs[0]["remoteRtp"]["port"].asUInt(), 4000u);
        EXPECT_EQ(docs[0]["localRtp"]["port"].asUInt(), 2227u);
    }

    // The port in use is released once, with its own number.
    ProjectionClientGetHttpsClientGlbMngr()->localRtpPortInUse.store(2227);
    ProjectionClientFreeLocalRtpPort();
    ProjectionClientFreeLocalRtpPort();
    const Record freed = Settled();
    EXPECT_EQ(freed.Count("free address "), 1u);
    EXPECT_EQ(freed.Count("free address 2227"), 1u);
    EXPECT_TRUE(SawLine("port invalid"));
}

constexpr uint32_t kShareMic = 0x10e0005u;
constexpr uint32_t kByomMic = 0x10e0006u;
constexpr uint32_t kKeyMic = 0x10e0007u;

std::string Hex(uint32_t v)
{
    char t[16];
    std::snprintf(t, sizeof(t), "%#x", v);
    return t;
}

TEST_F(MediaService, AudioByHidModeByomAndSharePolicy)
{
    const struct {
        const char *name;
        bool hid;
        bool byom;
        uint32_t policy;
        uint32_t device;      // the microphone looked up (0: none created from a device)
        bool audioStream;
        bool audioStarted;
        bool netAdaptation;
    } cases[] = {
        {"plain share with audio", false, false, 1u, kShareMic, true, true, false},
        {"policy 0: created, not started", false, false, 0u, kShareMic, true, false, false},
        {"BYOM carries the audio", false, true, 1u, kByomMic, true, false, false},
        {"HID mode: only the key's device", true, false, 1u, 0u, false, false, false},
        {"network adaptation", false, false, 1u, kShareMic, true, true, true},
        {"BYOM with network adaptation", false, true, 1u, kByomMic, true, false, true},
    };
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    const uint32_t netAdaptation = ProjectionClientGetGlbCfg()->netAteEnable;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ProjectionSetIsSupportHid(c.hid ? 1u : 0u);
        m->devCap.byomDriverStatus.store(c.byom ? 1u : 0u);
        m->devCap.isSupportBYOM.store(c.byom ? 1u : 0u);
        m->devCap.byomSwitchStatus.store(c.byom ? 1u : 0u);
        ProjectionClientGetGlbCfg()->audioSwitch = c.policy;
        ProjectionClientGetGlbCfg()->netAteEnable = c.netAdaptation ? 1u : 0u;
        projtest::realmedia::SetMicrophones({{kShareMic, "Corvalink"}, {kByomMic, "VyraByom"}, {kKeyMic, "CorvalinkKey"}});
        (void)projtest::realmedia::TakeCalls();
        ASSERT_EQ(ProjectionClientOpenMediaChannel(0u, 0u), 0u);
        const uint32_t a = ProjectionClientGetStreamId(WIRELESS_AUDIO);
        EXPECT_EQ(a != MEDIA_ID_NONE, c.audioStream);
        Record opened = projtest::realmedia::RecordUntilStarts(c.audioStarted ? 3u : 2u);
        const Record rest = Settled();
        opened.lines.insert(opened.lines.end(), rest.lines.begin(), rest.lines.end());
        EXPECT_EQ(opened.Count("create 0x4070000 device "), c.device != 0u ? 1u : 0u);
        if (c.device != 0u) {
            EXPECT_EQ(opened.Count("create 0x4070000 device " + Hex(c.device) + " "), 1u);
        }
        EXPECT_EQ(a != MEDIA_ID_NONE && opened.Count("start " + Hex(a)) == 1u, c.audioStarted);
        if (a != MEDIA_ID_NONE) {
            // With network adaptation the audio goes without retransmission or jitter buffer,
            // under the adaptive payload type.
            const Json::Value &rtp = opened.Doc(a, MEDIA_PARAM_RTP_CHANNEL).isNull()
                                         ? rest.Doc(a, MEDIA_PARAM_RTP_CHANNEL)
                                         : opened.Doc(a, MEDIA_PARAM_RTP_CHANNEL);
            ASSERT_TRUE(rtp.isObject()) << "no RTP document for the audio";
            EXPECT_EQ(rtp["nack"].asUInt(), c.netAdaptation ? 0u : 1u);
            EXPECT_EQ(rtp.isMember("jitter"), !c.netAdaptation);
            std::string crypto;
            const std::vector<std::string> *both[] = {&opened.crypto, &rest.crypto};
            for (const std::vector<std::string> *lines : both) {
                for (const std::string &line : *lines) {
                    if (line.rfind("crypto " + Hex(a) + " ", 0) == 0) {
                        crypto = line;
                    }
                }
            }
            const std::string pt = c.netAdaptation ? " 127 32 " : " 116 32 ";
            EXPECT_NE(crypto.find(pt), std::string::npos) << crypto;
        }
        EXPECT_EQ(opened.Count("start "), c.audioStarted ? 3u : 2u);
        if (c.hid) {
            ProjectionClientWithShareStreams([](ShareStreamState &s) { EXPECT_EQ(s.audio.deviceId, kKeyMic); });
            EXPECT_TRUE(SawLine("no need create audio stream"));
        }
        EXPECT_EQ(CloseMediaChannel(), 0u);
        const Record closed = Settled();
        if (c.hid) {
            // Close only switches the key's microphone off.
            EXPECT_EQ(closed.Count("free "), 2u);
            EXPECT_EQ(closed.Count("mic "), closed.Count("mic mute " + Hex(kKeyMic) + " ") +
                                                closed.Count("mic activate " + Hex(kKeyMic) + " "));
        }
        (void)ProjectionClientFreeAudioShareStream();
    }
    ProjectionSetIsSupportHid(0u);
    ProjectionClientGetGlbCfg()->netAteEnable = netAdaptation;
    m->devCap.byomDriverStatus.store(0u);
    m->devCap.isSupportBYOM.store(0u);
    m->devCap.byomSwitchStatus.store(0u);
}

// A device is found by the name in its own description (the list gives the ids): a preset name
// must be the whole name, any other is found inside one (an empty one in the first); a device
// whose description cannot be read is passed over (the service's failure in the line); an empty
// list finds nothing.
TEST_F(MediaService, DevicesAreFoundByTheNameInTheirOwnDescription)
{
    const std::vector<std::pair<uint32_t, std::string>> three = {
        {0x10e0011u, "Corvalink Pro"}, {0x10e0012u, "USB Mic Array"}, {0x10e0013u, "Corvalink"}};
    const struct {
        bool empty;  // no microphone at all, else the three above
        const char *wanted;
        unsigned failFirstReads;
        int32_t found;
        const char *line;
    } cases[] = {
        {false, "Corvalink", 0u, 0x10e0013, "matched dev Corvalink"},
        {false, "Mic", 0u, 0x10e0012, "include dev USB Mic Array"},
        {false, "", 0u, 0x10e0011, "include dev Corvalink Pro"},
        {false, "Mic", 2u, -1, "VyraMediaGetDeviceInfoById deviceId 0x10e0012, failed:-1"},
        {false, "Pro", 1u, -1, "VyraMediaGetDeviceInfoById deviceId 0x10e0011, failed:-1"},
        {false, "VyraByom", 0u, -1, "current dev Corvalink target VyraByom ispreset 1"},
        {true, "Corvalink", 0u, -1, "deviceNum is 0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.wanted) + (c.empty ? " (none)" : ""));
        projtest::ClearLines();
        projtest::realmedia::SetMicrophones(c.empty ? decltype(three){} : three, c.failFirstReads);
        EXPECT_EQ(ProjectionClientGetDevicesInfo(MEDIA_DEVICE_MICROPHONE, c.wanted), c.found);
        EXPECT_TRUE(SawLine(c.line));
    }
}

TEST_F(MediaService, EncoderLimitsFromTheMediaService)
{
    // The video encoder's capability: every encoder codec type reaches 1920 x 1080 at 486000
    // macroblocks per second.
    projtest::realmedia::SetEncoderCapability({{0u, 1920u, 1080u, 486000u}, {1u, 1920u, 1080u, 486000u}});
    ProjectionClientUpdateLocalVideoCaps(1u);
    const ProjectionLocalVideoCaps caps = ProjectionClientGetLocalVideoCaps();
    EXPECT_EQ(caps.width, 1920u);
    EXPECT_EQ(caps.height, 1080u);
    EXPECT_EQ(caps.frameRate, 60u);
    EXPECT_EQ(caps.valid, 1u);
    // Without the list the limits fall back again, marked invalid.
    projtest::realmedia::SetEncoderCapabilityUnreadable();
    ProjectionClientUpdateLocalVideoCaps(1u);
    EXPECT_EQ(ProjectionClientGetLocalVideoCaps().valid, 0u);
}

}  // namespace
}  // namespace mediaservice
