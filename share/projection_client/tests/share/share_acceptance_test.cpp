// The session with a room device from the application's side: connect by address and password,
// play, stop and disconnect through the exported interface against the simulated device, which
// decodes and checks every frame the client sends.
#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "code_lookup.h"
#include "media_real_server.h"
#include "projection_client_capture.h"
#include "projection_client_capture_stream.h"
#include "projection_client_monitor.h"
#include "projection_env.h"
#include "room_peer.h"
#include "vyra_mediacontrol_codec_types.h"
#include "vyra_mediacontrol_msg.h"
#include "vyra_mediacontrol_types.h"
#include "vyra_test_hex.h"

// This program checks the conversation, not object lifetimes: at exit, OpenSSL's per-thread state
// of client and peer threads that are still winding down is sometimes reported as leaked on a
// loaded machine. The lifetimes of the TLS objects themselves are leak-checked by the channel and
// session test programs, which carry no such suppression.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:CRYPTO_zalloc\n";
}

namespace {

// The real media-control server with the test module, on the program's bus.
const ::testing::Environment *const g_server =
    ::testing::AddGlobalTestEnvironment(new projtest::realmedia::Environment(PROJECTION_PROC_NAME));

using projtest::EventsWithId;
using projtest::WaitForEvents;
using vyra::test::HexOf;

constexpr int kWaitMs = 15000;

uint32_t Le32(const std::string &b, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

uint32_t Be32(const std::string &b, size_t at)
{
    const auto *p = reinterpret_cast<const uint8_t *>(b.data() + at);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

class ShareAcceptance : public projtest::EngineTest {};

// Trusts the peer's CA and connects to its one address with its password.
void ConnectTo(const roompeer::RoomPeer &peer)
{
    CorvalinkTlsSettings tls;
    std::memset(&tls, 0, sizeof(tls));
    std::strcpy(tls.caDir, peer.CaDir().c_str());
    tls.verifyMode = 1;
    ASSERT_EQ(CorvalinkSetTls(&tls), 0u);
    char addr[1][CORVALINK_ADDR_TEXT_LEN] = {};
    std::strcpy(addr[0], peer.Address().c_str());
    std::vector<char> password(peer.Password().begin(), peer.Password().end());
    password.push_back('\0');
    ASSERT_EQ(CorvalinkConnect(0u, 1u, addr, password.data()), 0u);
    ASSERT_TRUE(WaitForEvents(CORVALINK_ON_CONNECTED, 1, kWaitMs));
}

TEST_F(ShareAcceptance, ConnectPlayStopDisconnectAgainstTheRoomDevice)
{
    roompeer::RoomPeer peer;
    ASSERT_TRUE(peer.Start());
    peer.UseTableAnswers();
    ConnectTo(peer);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitForEvents(CORVALINK_ON_SERVER_MOUSE_FEATURE_NOTIFY, 1, kWaitMs));
    ASSERT_TRUE(WaitForEvents(306u, 1, kWaitMs));
    EXPECT_EQ(EventsWithId(306u)[0].p1, 0u);
    ASSERT_TRUE(peer.WaitClientMsgs(30005, 1, kWaitMs));

    ASSERT_EQ(CorvalinkPlay(), 0u);
    ASSERT_TRUE(WaitForEvents(CORVALINK_ON_START_PLAY, 1, kWaitMs));
    ASSERT_TRUE(peer.WaitClientMsgs(20018, 1, kWaitMs));
    EXPECT_EQ(ProjectionClientGetAirStatus(), PROJECTION_AIR_STATUS_SHARING);

    ASSERT_EQ(CorvalinkStop(), 0u);
    ASSERT_TRUE(WaitForEvents(CORVALINK_ON_STOP_RESULT, 1, kWaitMs));
    ASSERT_TRUE(peer.WaitClientMsgs(20006, 1, kWaitMs));
    // The share's real-time report (20007 every 500 ms) ends with the share: its timer is gone.
    EXPECT_TRUE(vyra::test::WaitFor([] { return projtest::SawLine("Free FrameRateTimer success"); }, kWaitMs));

    ASSERT_EQ(CorvalinkDisconnect(), 0u);
    ASSERT_TRUE(WaitForEvents(CORVALINK_ON_DISCONNECT_RESULT, 1, kWaitMs));
    EXPECT_EQ(EventsWithId(CORVALINK_ON_DISCONNECT_RESULT)[0].p1, 0u);
    ASSERT_TRUE(peer.WaitClientMsgs(20001, 1, kWaitMs));

    // Every client frame: well formed, the session's tag and identifier, the bodies of their sizes.
    EXPECT_TRUE(peer.BadClientFrames().empty());
    std::vector<uint16_t> ids;
    for (const roompeer::ClientMsg &m : peer.ClientMsgs()) {
        SCOPED_TRACE(m.id);
        EXPECT_TRUE(m.error.empty()) << m.error;
        EXPECT_TRUE(m.transmitIdOk);
        EXPECT_TRUE(m.tagOk);
        EXPECT_EQ(m.outerLength, m.n + 12u);
        switch (m.id) {
            case 20000:
                EXPECT_EQ(m.body, std::string("meeting room pc") + '\0');
                break;
            case 20014:
                ASSERT_EQ(m.body.size(), 1416u);
                EXPECT_EQ(Le32(m.body, 0), 1u);
                EXPECT_EQ(Le32(m.body, 20), 1920u);
                EXPECT_EQ(Le32(m.body, 24), 1080u);
                EXPECT_EQ(Le32(m.body, 1372), 4u);
                EXPECT_EQ(Le32(m.body, 1384), 116u);
                break;
            case 20004:
                EXPECT_EQ(m.body.size(), 640u);
                break;
            case 20007:
                ASSERT_EQ(m.body.size(), 40u);
                EXPECT_EQ(Be32(m.body, 16), 1u) << "policy type";
                break;
            case 30005:
            case 20018:
                ASSERT_FALSE(m.body.empty());
                EXPECT_EQ(m.body.back(), '\0');
                EXPECT_NE(m.Text().find(m.id == 30005 ? "\"MediaCaps\"" : "\"screen_type\""), std::string::npos);
                break;
            case 30002:
            case 20005:
            case 20006:
            case 20001:
            case 20003:
                EXPECT_TRUE(m.body.empty());
                break;
            default:
                break;
        }
        if (m.id != 20003 && m.id != 40003) {
            ids.push_back(m.id);
        }
    }
    EXPECT_EQ(ids, (std::vector<uint16_t>{20000, 30005, 30002, 20014, 20004, 20007, 20005, 20018, 20006, 20001}));
    peer.Stop();
}

uint32_t OneLocalAddress(char (*out)[CORVALINK_ADDR_TEXT_LEN], uint32_t count)
{
    if (count == 0u) {
        return 0u;
    }
    std::snprintf(out[0], CORVALINK_ADDR_TEXT_LEN, "%s", "10.1.2.3");
    return 1u;
}

// A user who has only the room's projection code: the lookup server turns it into the device's
// address, and the connect to that address runs as with a typed-in address.
TEST_F(ShareAcceptance, ConnectByProjectionCodeThroughTheLookupServer)
{
    roompeer::RoomPeerOptions options;
    options.lookupServer = true;
    roompeer::RoomPeer peer;
    ASSERT_TRUE(peer.Start(options));
    ProjectionClientCodeSeamSetLocalAddrs(OneLocalAddress);

    CorvalinkTlsSettings tls;
    std::memset(&tls, 0, sizeof(tls));
    std::strcpy(tls.caDir, peer.CaDir().c_str());
    tls.verifyMode = 1;
    ASSERT_EQ(CorvalinkSetTls(&tls), 0u);

    projtest::ExpectDataLen(CORVALINK_ON_DISCOVER_RESULT, PROJECTION_DISCOVER_RESULT_LEN);
    ASSERT_EQ(CorvalinkDiscover("12345678", peer.Address().c_str(), peer.LookupPort()), 0u);
    ASSERT_TRUE(WaitForEvents(CORVALINK_ON_DISCOVER_RESULT, 1, kWaitMs));
    projtest::NotifyBarrier();
    const projtest::Event found = EventsWithId(CORVALINK_ON_DISCOVER_RESULT)[0];
    ASSERT_EQ(found.data.size(), size_t{PROJECTION_DISCOVER_RESULT_LEN});
    DiscoverResult result;
    std::memcpy(&result, found.data.data(), sizeof(result));
    ASSERT_GE(result.addrNum, 1u);
    EXPECT_EQ(std::string(result.addr[0]), peer.Address());

    const std::vector<roompeer::HttpRequest> lookups = peer.LookupRequests();
    ASSERT_EQ(lookups.size(), 1u);

    char addr[1][CORVALINK_ADDR_TEXT_LEN] = {};
    std::snprintf(addr[0], CORVALINK_ADDR_TEXT_LEN, "%s", result.addr[0]);
    std::vector<char> password(peer.Password().begin(), peer.Password().end());
    password.push_back('\0');
    ASSERT_EQ(CorvalinkConnect(0u, 1u, addr, password.data()), 0u);
    ASSERT_TRUE(WaitForEvents(CORVALINK_ON_CONNECTED, 1, kWaitMs));
    ASSERT_TRUE(peer.WaitClientMsgs(30005, 1, kWaitMs));

    ASSERT_EQ(CorvalinkDisconnect(), 0u);
    ASSERT_TRUE(WaitForEvents(CORVALINK_ON_DISCONNECT_RESULT, 1, kWaitMs));
    ASSERT_TRUE(peer.WaitClientMsgs(20001, 1, kWaitMs));
    EXPECT_TRUE(peer.BadClientFrames().empty());
    ProjectionClientCodeSeamSetLocalAddrs(nullptr);
    peer.Stop();
}

// ---- Sharing with the media-control service of the program --------------------------------------
//
// What the room device receives when the share starts is derived here from what this test told
// both sides: the encoder setting the peer answers (21004), the one screen the service lists and
// the largest picture its software encoder reports. Nothing is read back from the library.

constexpr uint32_t kScreenDevice = 0x1170001u;
constexpr uint32_t kScreenW = 1600u;
constexpr uint32_t kScreenH = 900u;
constexpr uint32_t kEncoderW = 1920u;  // the software encoder's largest picture
constexpr uint32_t kEncoderH = 1080u;
constexpr uint32_t kEncoderFps = 25u;  // from its macroblock rate below
constexpr uint32_t kEncoderBlocksPs = kEncoderW * kEncoderH * kEncoderFps / 256u;
constexpr uint32_t kProjectPort = 3456u;

std::atomic<uint64_t> g_now{0};

using projtest::realmedia::Record;

Json::Value ParseJson(const std::string &text)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
    return value;
}

std::string Hex(uint32_t v)
{
    char t[16];
    std::snprintf(t, sizeof(t), "%#x", v);
    return t;
}

// The service's answers: one screen whose cursor is captured apart (so the mouse shape travels as a
// stream of its own), the software encoder's limits (the video capability is the real video
// service's).
void ScriptMediaService()
{
    projtest::realmedia::Script(nullptr, 0, 2222u);
    projtest::realmedia::SetScreens(
        "{\"deviceNum\":1,\"deviceInfo\":[{\"deviceId\":" + std::to_string(kScreenDevice) +
        ",\"linkState\":1,\"posX\":0,\"posY\":0,\"resolution\":{\"width\":" + std::to_string(kScreenW) +
        ",\"height\":" + std::to_string(kScreenH) + "},\"fps\":60,\"screenId\":0,\"isSupportCursorCaptrue\":true}]}");
    projtest::realmedia::SetEncoderCapability({{0u, kEncoderW, kEncoderH, kEncoderBlocksPs}});
    (void)projtest::realmedia::TakeCalls();
}

class ShareMediaAcceptance : public projtest::EngineTest {
protected:
    void SetUp() override
    {
        ScriptMediaService();
        projtest::EngineTest::SetUp();
    }
    void TearDown() override
    {
        ProjectionClientSeamSetShareClock(nullptr);
        projtest::EngineTest::TearDown();
        projtest::realmedia::Script(nullptr, 0, 2222u);
        ScreenInfoManager::GetInstance().ClearForTest();
    }
};

// The capability body of 20004: the defaults of the share media block with this computer's
// capability folded in (two H.264 entries High and Baseline at level 4.0, 60 fps; H.265; the
// mouse outside a conference; the screen as the data size; no hardware encoder listed).
void ExpectCapabilityBody(const roompeer::CapabilityBody &c)
{
    EXPECT_EQ(c.bandwidth, 30000u);
    EXPECT_EQ(c.frameRate, 15u);
    EXPECT_EQ(c.picFormatBits, 0x20u);
    EXPECT_EQ(c.nonstdMultiPic, 0u);
    EXPECT_EQ(c.isCustomPicFormat, 0u);
    EXPECT_EQ(c.customPicFormatCount, 1u);
    EXPECT_EQ(c.customPicFormat[0].frameRate, kEncoderFps);
    EXPECT_EQ(c.customPicFormat[0].maxWidth, kEncoderW);
    EXPECT_EQ(c.customPicFormat[0].maxHeight, kEncoderH);
    EXPECT_EQ(c.customPicFormat[0].minWidth, 0u);
    EXPECT_EQ(c.customPicFormat[0].minHeight, 0u);
    for (size_t i = 1; i < 32; ++i) {
        EXPECT_EQ(c.customPicFormat[i].frameRate | c.customPicFormat[i].maxWidth | c.customPicFormat[i].maxHeight, 0u);
    }
    EXPECT_EQ(c.h264Svc, 0u);
    EXPECT_EQ(c.h264Num, 2u);
    const struct {
        uint8_t exist, profile, custom;
        uint16_t level;
        uint32_t fps;
    } h264[4] = {
        {1, 8, 106, 85, 60},   // High (100 → 8), level 4.0 (40 → 85)
        {1, 64, 106, 85, 60},  // Baseline (66 → 64)
        {0, 0, 0, 0, 0},
        {0, 64, 0, 85, 0},     // the default entry, emptied by the computer's empty fourth entry
    };
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(c.h264[i].isExist, h264[i].exist);
        EXPECT_EQ(c.h264[i].profile, h264[i].profile);
        EXPECT_EQ(c.h264[i].customByte, h264[i].custom);
        EXPECT_EQ(c.h264[i].level, h264[i].level);
        EXPECT_EQ(c.h264[i].frameRate, h264[i].fps);
        EXPECT_EQ(c.h264Hw[i].isExist | c.h264Hw[i].profile | c.h264Hw[i].level | c.h264Hw[i].frameRate, 0u);
    }
    EXPECT_EQ(c.reverseCtrl, 1u);
    EXPECT_EQ(c.dataVersion, "");
    EXPECT_EQ(c.dataWidth, kScreenW);
    EXPECT_EQ(c.dataHeight, kScreenH);
    EXPECT_EQ(c.dataFrameRate, 30u);
    EXPECT_EQ(c.h265IsExist, 1u);
    EXPECT_EQ(c.h265Payload, 125u);
    EXPECT_EQ(c.h265ProfileSpace, 0u);
    EXPECT_EQ(c.h265ProfileId, 1u);
    EXPECT_EQ(c.h265LevelId, 126u);
    EXPECT_EQ(c.h265MaxFps, 30u);
    EXPECT_EQ(c.h265MaxBr | c.h265MaxLumaPs | c.h265MaxLumaSr, 0u);
    EXPECT_EQ(c.mouseIsExist, 1u);
    EXPECT_EQ(c.mousePayload, 127u);
    EXPECT_EQ(c.mouseFrameRate, 60u);
    EXPECT_EQ(c.h264HwSvc, 0u);
    EXPECT_EQ(c.h264HwNum, 0u);
    EXPECT_TRUE(c.zeroGaps);
}

TEST_F(ShareMediaAcceptance, TheDeviceReceivesTheNegotiatedShareAndTheStreamsItsKeys)
{
    // The device's media cipher: its 31005 sets the mode, and the session answer's "AES-MODE"
    // decides when the capability is submitted.
    const struct {
        uint32_t encryptCtr;
        const char *aesMode;
        uint32_t cipher;  // of both key entries of the air record
    } cases[] = {{1u, "\"1\"", 11u}, {0u, "\"0\"", 1u}, {0u, "\"1\"", 11u}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.encryptCtr) + " " + c.aesMode);
        ScriptMediaService();
        projtest::ClearEvents();
        projtest::ClearLines();

        roompeer::RoomPeerOptions options;
        options.standEncrypt = true;  // the keys, IV and AAD as bytes of their own
        roompeer::RoomPeer peer;
        ASSERT_TRUE(peer.Start(options));
        peer.UseTableAnswers();
        peer.SetHttpAnswer(roompeer::kActionSession, roompeer::HttpAnswer::Ok(roompeer::JsonWith(
                                                         peer.DefaultSessionAnswer(), "AES-MODE", c.aesMode)));
        peer.SetAutoAnswer(30005,
                           {roompeer::DeviceMsg::Json(31005, roompeer::MediaCapsJson(c.encryptCtr, kProjectPort))});
        roompeer::EncoderSetting setting;
        setting.proto = 1;
        setting.level = 85;
        setting.profile = 8;
        setting.fps = 30;
        setting.bw = 4096;
        setting.w = 1280;
        setting.h = 720;
        setting.fr = 15;
        peer.SetAutoAnswer(20004, {roompeer::DeviceMsg::Data(21004, roompeer::EncoderRecord(setting))});

        ConnectTo(peer);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(peer.WaitClientMsgs(30005, 1, kWaitMs));

        ASSERT_EQ(CorvalinkPlay(), 0u);
        ASSERT_TRUE(WaitForEvents(CORVALINK_ON_START_PLAY, 1, kWaitMs));
        ASSERT_TRUE(peer.WaitClientMsgs(20018, 1, kWaitMs));
        ASSERT_TRUE(projtest::WaitFor([] { return ProjectionClientGetAirStatus() == PROJECTION_AIR_STATUS_SHARING; }, kWaitMs));

        std::optional<roompeer::ClientMsg> submit = peer.NextClientMsg(20004, kWaitMs);
        ASSERT_TRUE(submit);
        std::optional<roompeer::CapabilityBody> caps = roompeer::DecodeCapabilityBody(submit->body);
        ASSERT_TRUE(caps) << submit->body.size();
        ExpectCapabilityBody(*caps);

        // Out of a conference the encoder's largest picture at its own rate; the data size of
        // the device's setting; the screen.
        std::optional<roompeer::ClientMsg> aux = peer.NextClientMsg(20007, kWaitMs);
        ASSERT_TRUE(aux);
        std::optional<roompeer::EncodeReport> report = roompeer::DecodeEncodeReport(aux->body);
        ASSERT_TRUE(report);
        roompeer::EncodeReport expected;
        expected.format = 0;
        expected.frameRate = kEncoderFps;
        expected.width = kEncoderW;
        expected.height = kEncoderH;
        expected.type = 1;
        expected.dataFrameRate = setting.fr;
        expected.dataWidth = setting.w;
        expected.dataHeight = setting.h;
        expected.screenWidth = kScreenW;
        expected.screenHeight = kScreenH;
        EXPECT_TRUE(*report == expected)
            << report->format << " " << report->frameRate << " " << report->width << "x" << report->height << " "
            << report->type << " " << report->dataFrameRate << " " << report->dataWidth << "x" << report->dataHeight
            << " " << report->screenWidth << "x" << report->screenHeight;

        std::optional<roompeer::ClientMsg> screenType = peer.NextClientMsg(20018, kWaitMs);
        ASSERT_TRUE(screenType);
        std::optional<roompeer::ScreenTypeEvent> event = roompeer::DecodeScreenTypeEvent(screenType->body);
        ASSERT_TRUE(event) << screenType->Text();
        EXPECT_EQ(event->eventId, 992440753u);
        EXPECT_EQ(event->faultType, "STATICS");
        EXPECT_EQ(event->faultLevel, "IMPORTANT");
        EXPECT_EQ(event->privacyLevel, "PUBLIC");
        EXPECT_EQ(event->platform, "Loomer");
        EXPECT_EQ(event->paramId, 0u);
        EXPECT_EQ(event->name, "screen_type");
        EXPECT_EQ(event->type, 0u) << "the display screen of the configuration: the first";

        // The streams: video from the listed screen, then the mouse, each created, given its
        // documents and the air record, then started.
        Record opened = projtest::realmedia::RecordUntilStarts(2);
        const uint32_t v = ProjectionClientGetStreamId(WIRELESS_VIDEO);
        const uint32_t mo = ProjectionClientGetStreamId(WIRELESS_MOUSE);
        ASSERT_NE(v, MEDIA_ID_NONE);
        ASSERT_NE(mo, MEDIA_ID_NONE);
        const std::vector<std::string> video = {"create 0x4010000 source " + Hex(SCREEN_DEVICE_IN) + " " + Hex(v),
                                                "screen 0", "capture " + Hex(v) + " adapt 0",
                                                "param " + Hex(v) + " 0x2020000", "param " + Hex(v) + " 0x2020000",
                                                "param " + Hex(v) + " 0x3000000", "crypto " + Hex(v),
                                                "start " + Hex(v)};
        const std::vector<std::string> mouse = {"create 0x40b0000 " + Hex(mo),
                                                "param " + Hex(mo) + " " + Hex(VYRA_MEDIA_CODEC_MOUSE_ENC),
                                                "param " + Hex(mo) + " " + Hex(VYRA_MEDIA_CODEC_MOUSE_ENC),
                                                "param " + Hex(mo) + " 0x3000000", "crypto " + Hex(mo),
                                                "start " + Hex(mo)};
        std::vector<std::string> both = video;
        both.insert(both.end(), mouse.begin(), mouse.end());
        // What the service made for the screens at start-up comes before the share.
        auto first = std::find(opened.script.begin(), opened.script.end(), video[0]);
        ASSERT_NE(first, opened.script.end());
        ASSERT_GE(static_cast<size_t>(opened.script.end() - first), both.size());
        EXPECT_EQ(std::vector<std::string>(first, first + static_cast<std::ptrdiff_t>(both.size())), both);

        // The encoder document: the encoder's picture at the device's rate (no session was
        // created by the application, so the open keeps the rate).
        const Json::Value enc = opened.Doc(v, MEDIA_PARAM_VIDEO_ENCODER);
        EXPECT_EQ(enc["resolution"]["width"].asUInt(), kEncoderW);
        EXPECT_EQ(enc["resolution"]["height"].asUInt(), kEncoderH);
        EXPECT_EQ(enc["frameRate"].asUInt(), kEncoderFps);
        EXPECT_EQ(enc["bitRate"].asUInt(), setting.bw);
        EXPECT_EQ(enc["maxLevel"].asUInt(), 40u);
        // The RTP document: the device's address and the port it announced.
        for (uint32_t stream : {v, mo}) {
            const Json::Value rtp = opened.Doc(stream, MEDIA_PARAM_RTP_CHANNEL);
            EXPECT_EQ(rtp["remoteRtp"]["addressStr"].asString(), peer.Address());
            EXPECT_EQ(rtp["remoteRtp"]["port"].asUInt(), kProjectPort);
            EXPECT_EQ(rtp["localRtp"]["port"].asUInt(), 2222u);
            EXPECT_EQ(rtp["localRtcp"]["port"].asUInt(), 2222u);
        }
        // The air record (type 3) with the key, IV and AAD the device issued, as the channel
        // received it: two key entries of the cipher, the first the session's key at the channel's
        // payload type.
        const roompeer::SessionScript keys = peer.Session();
        ASSERT_GE(opened.crypto.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            const uint32_t stream = i == 0 ? v : mo;
            std::istringstream words(opened.crypto[i]);
            std::string crypto, id, type, kind;
            uint32_t recordType = 0u;
            words >> crypto >> id >> type >> recordType;
            EXPECT_EQ(id, Hex(stream));
            EXPECT_EQ(recordType, 3u);
            std::vector<std::vector<std::string>> entries;
            std::string iv, aad;
            while (words >> kind) {
                if (kind == "key") {
                    std::vector<std::string> e(4);
                    words >> e[0] >> e[1] >> e[2] >> e[3];
                    entries.push_back(e);
                } else if (kind == "iv") {
                    words >> iv;
                } else if (kind == "aad") {
                    words >> aad;
                }
            }
            ASSERT_EQ(entries.size(), 2u) << opened.crypto[i];
            EXPECT_EQ(entries[0][0], std::to_string(c.cipher));
            EXPECT_EQ(entries[0][1], opened.Doc(stream, MEDIA_PARAM_RTP_CHANNEL)["payload"].asString())
                << "the channel's payload type";
            EXPECT_EQ(entries[0][2], "32");
            EXPECT_EQ(entries[0][3], HexOf(keys.keyBytes));
            EXPECT_EQ(entries[1][0], std::to_string(c.cipher));
            EXPECT_EQ(iv, HexOf(keys.ivBytes));
            EXPECT_EQ(iv.size(), 32u);
            EXPECT_EQ(aad, HexOf(keys.aadBytes));
            EXPECT_EQ(aad.size(), 32u);
        }
        EXPECT_EQ(projtest::CountLines("share media protection uses one IV"), 1u);

        // The device asks for key frames (one a second), a frame and code rate, a lower
        // bandwidth: each reaches the video stream.
        ProjectionClientSeamSetShareClock([] { return g_now.load(); });
        (void)projtest::realmedia::TakeCalls();
        g_now.store(100000u);
        ASSERT_TRUE(peer.Send(roompeer::KeyFrameRequestMsg()));
        Record frames = projtest::realmedia::RecordUntil("key frame ", 1);
        g_now.store(100200u);
        ASSERT_TRUE(peer.Send(roompeer::KeyFrameRequestMsg()));
        ASSERT_TRUE(projtest::WaitFor([] { return projtest::CountLines("skip i frame request in one sec") == 1u; },
                                      kWaitMs));
        g_now.store(101300u);
        ASSERT_TRUE(peer.Send(roompeer::KeyFrameRequestMsg()));
        ASSERT_TRUE(WaitForEvents(50u, 3, kWaitMs));
        projtest::MainBarrier();
        ASSERT_TRUE(projtest::WaitFor([&] {
            frames.Add(projtest::realmedia::TakeCalls());
            return frames.Count("key frame ") >= 2u;
        }, kWaitMs));
        EXPECT_EQ(frames.Count("key frame "), 2u) << "the second request came within the second";
        EXPECT_EQ(frames.Count("key frame " + Hex(v)), 2u);

        // 21012: the channel's bandwidth, then the share's encoder document at the new code rate
        // and at the new frame rate, each with the encode size (the video service takes no update
        // without it).
        ASSERT_TRUE(peer.Send(roompeer::FrameCodeRateMsg(20u, 3000u)));
        const auto encoderDocs = [&](const Record &r) {
            std::vector<Json::Value> own;
            for (const Json::Value &d : r.Docs(v, MEDIA_PARAM_VIDEO_ENCODER)) {
                if (d.isMember("resolution")) {
                    own.push_back(d);
                }
            }
            return own;
        };
        // Each encoder document is followed by the encoder's line bandwidth, sent as a document
        // of the same type: a step is over when both of its last pair arrived.
        const auto lineBandwidths = [&](const Record &r) {
            std::vector<uint32_t> own;
            for (const Json::Value &d : r.Docs(v, MEDIA_PARAM_VIDEO_ENCODER)) {
                if (d.isMember("lineBdw")) {
                    own.push_back(d["lineBdw"].asUInt());
                }
            }
            return own;
        };
        Record rates;
        ASSERT_TRUE(projtest::WaitFor([&] {
            rates.Add(projtest::realmedia::TakeCalls());
            return encoderDocs(rates).size() >= 2u && lineBandwidths(rates).size() >= 2u;
        }, kWaitMs));
        EXPECT_EQ(lineBandwidths(rates), (std::vector<uint32_t>{3000u, 3000u}));
        EXPECT_EQ(rates.Docs(v, MEDIA_PARAM_RTP_CHANNEL), (std::vector<Json::Value>{ParseJson("{\"maxChannelBandwidth\":3000}")}));
        const std::vector<Json::Value> codecs = encoderDocs(rates);
        ASSERT_EQ(codecs.size(), 2u);
        EXPECT_EQ(codecs[0]["bitRate"].asUInt(), 3000u) << codecs[0].toStyledString();
        EXPECT_EQ(codecs[1]["bitRate"].asUInt(), 3000u) << codecs[1].toStyledString();
        EXPECT_EQ(codecs[1]["frameRate"].asUInt(), 20u) << codecs[1].toStyledString();
        EXPECT_NE(codecs[1]["resolution"]["width"].asUInt() * codecs[1]["resolution"]["height"].asUInt(), 0u);
        EXPECT_EQ(rates.Count("create "), 0u) << "the share goes on";

        ASSERT_TRUE(peer.Send(roompeer::RecreateEncoderMsg(roompeer::FlowControlRecord(2000u))));
        ASSERT_TRUE(WaitForEvents(51u, 1, kWaitMs));
        Record flow;
        ASSERT_TRUE(projtest::WaitFor([&] {
            flow.Add(projtest::realmedia::TakeCalls());
            return !flow.Docs(v, MEDIA_PARAM_RTP_CHANNEL).empty() && !encoderDocs(flow).empty() &&
                   !lineBandwidths(flow).empty();
        }, kWaitMs));
        EXPECT_EQ(flow.Doc(v, MEDIA_PARAM_RTP_CHANNEL)["maxChannelBandwidth"].asUInt(), 2048u)
            << "the channel's bandwidth is at least 2048";
        EXPECT_EQ(encoderDocs(flow)[0]["bitRate"].asUInt(), 2000u) << encoderDocs(flow)[0].toStyledString();
        EXPECT_EQ(lineBandwidths(flow)[0], 2000u);
        EXPECT_EQ(flow.Count("create "), 0u) << "the share goes on";

        // Stop: 20006, and every stream stopped and freed.
        ASSERT_EQ(CorvalinkStop(), 0u);
        ASSERT_TRUE(WaitForEvents(CORVALINK_ON_STOP_RESULT, 1, kWaitMs));
        ASSERT_TRUE(peer.WaitClientMsgs(20006, 1, kWaitMs));
        const Record stopped = projtest::realmedia::RecordUntil("free ", 2);
        for (uint32_t stream : {v, mo}) {
            EXPECT_EQ(stopped.Count("stop " + Hex(stream)), 1u) << Hex(stream);
            EXPECT_EQ(stopped.Count("free " + Hex(stream)), 1u) << Hex(stream);
        }
        EXPECT_EQ(ProjectionClientGetStreamId(WIRELESS_VIDEO), MEDIA_ID_NONE);

        ASSERT_EQ(CorvalinkDisconnect(), 0u);
        ASSERT_TRUE(WaitForEvents(CORVALINK_ON_DISCONNECT_RESULT, 1, kWaitMs));
        ASSERT_TRUE(peer.WaitClientMsgs(20001, 1, kWaitMs));
        EXPECT_TRUE(peer.BadClientFrames().empty());
        ProjectionClientSeamSetShareClock(nullptr);
        peer.Stop();
    }
}

// The device's screen mirrored on the computer: the user's start goes out as 50003 with the
// mirror decode capability, the device's 51003 keys, multiplex ids and address open the mirror's
// decoder stream (kind 6) at the media-control service with those keys, 50005 asks the device for
// its stream; a key update (43000) reaches the stream and is answered by 44000; the device's
// release (52001) closes the stream and tells the application its reason.
TEST_F(ShareMediaAcceptance, TheDeviceMirrorsItsScreenWithTheKeysItIssued)
{
    roompeer::RoomPeer peer;
    ASSERT_TRUE(peer.Start());
    peer.UseTableAnswers();
    // Mirror authorisation mode 2: a start needs no trust.
    std::string caps = roompeer::MediaCapsJson();
    const std::string mode = "\"mirrorControlType\":1";
    caps.replace(caps.find(mode), mode.size(), "\"mirrorControlType\":2");
    // The device encodes its screen in H.264 High up to 1080p.
    caps.insert(caps.size() - 1u, ",\"mirrorProjection\":{\"videoEncodeCaps\":[{\"codecType\":1,\"profile\":100,"
                                  "\"level\":301,\"maxResolution\":{\"width\":1920,\"height\":1080},\"frameRate\":30,"
                                  "\"bandWidth\":4096,\"fecs\":2}]}");
    peer.SetAutoAnswer(30005, {roompeer::DeviceMsg::Json(31005, caps)});
    roompeer::MirrorAnswer answer;
    peer.SetAutoAnswerFn(50003, [answer](const roompeer::ClientMsg &m) {
        std::optional<roompeer::MirrorRequest> r = roompeer::DecodeMirrorRequest(m.body);
        if (!r || r->cmdId != 1u) {
            return std::vector<roompeer::DeviceMsg>{};
        }
        return std::vector<roompeer::DeviceMsg>{roompeer::DeviceMsg::Json(51003, roompeer::MirrorResultJson(answer))};
    });
    ConnectTo(peer);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(peer.WaitClientMsgs(30005, 1, kWaitMs));
    projtest::ExpectDataLen(CORVALINK_ON_START_MIRROR_CONTROL, 8u);

    ASSERT_EQ(CorvalinkStartReverseShareing(), 0u);
    std::optional<roompeer::ClientMsg> request = peer.NextClientMsg(50003, kWaitMs);
    ASSERT_TRUE(request);
    std::optional<roompeer::MirrorRequest> asked = roompeer::DecodeMirrorRequest(request->body);
    ASSERT_TRUE(asked) << request->body;
    EXPECT_EQ(asked->cmdId, 1u);
    EXPECT_EQ(asked->codecType, 1u);
    EXPECT_EQ(asked->width, 1920u);
    EXPECT_EQ(asked->height, 1080u);
    std::optional<roompeer::ClientMsg> streamReq = peer.NextClientMsg(50005, kWaitMs);
    ASSERT_TRUE(streamReq);
    EXPECT_TRUE(streamReq->body.empty());
    ASSERT_TRUE(WaitForEvents(CORVALINK_ON_START_MIRROR_CONTROL, 1, kWaitMs));
    EXPECT_EQ(ProjectionClientGetAirStatus(), PROJECTION_C_STATUS_MIRRORING);
    EXPECT_NE(TransFlowCtrlViewForTest().state, FLOW_STATE_IDLE) << "the receive started the bandwidth machine";

    const uint32_t d = ProjectionClientGetStreamId(MIRROR_VIDEO);
    ASSERT_NE(d, MEDIA_ID_NONE);
    const Record opened = projtest::realmedia::RecordUntil("start " + Hex(d), 1);
    EXPECT_EQ(opened.Count("create 0x4020000 " + Hex(d)), 1u);
    const Json::Value &rtp = opened.Doc(d, 0x3000000u);
    EXPECT_EQ(rtp["userContextId"].asUInt(), 3u);
    EXPECT_EQ(rtp["rtpMultiplexId"].asUInt(), answer.rtpMultiplexId);
    EXPECT_EQ(rtp["rtcpMultiplexId"].asUInt(), answer.rtcpMultiplexId);
    EXPECT_EQ(rtp["remoteRtp"]["addressStr"].asString(), peer.Address());
    EXPECT_EQ(opened.Doc(d, 0x2030000u)["payload"].asUInt(), 107u);
    ASSERT_EQ(opened.crypto.size(), 1u);
    const std::string keys = " key 11 127 32 " + HexOf(answer.key) + " key 11 127 32 " + HexOf(answer.key) +
                             " iv " + HexOf(answer.iv) + " aad " + HexOf(answer.aad);
    EXPECT_EQ(opened.crypto[0], "crypto " + Hex(d) + " type 3" + keys) << "the keys the device issued";

    // A key update: the stream gets the new keys, the device its answer.
    const std::string key2(32, '\x61');
    const std::string iv2(16, '\x62');
    const std::string aad2(16, '\x63');
    ASSERT_TRUE(peer.SendJson(43000, roompeer::MirrorKeyUpdateJson(key2, iv2, aad2)));
    std::optional<roompeer::ClientMsg> updated = peer.NextClientMsg(44000, kWaitMs);
    ASSERT_TRUE(updated);
    std::optional<roompeer::MirrorKeyUpdateAnswer> ack = roompeer::DecodeMirrorKeyUpdateAnswer(updated->body);
    ASSERT_TRUE(ack) << updated->body;
    EXPECT_EQ(ack->rootType, "mirrorKeyUpdateRsp");
    EXPECT_EQ(ack->result, 0u);
    EXPECT_EQ(ack->key, roompeer::Base64(key2));
    const Record rekeyed = projtest::realmedia::RecordUntil("crypto " + Hex(d), 1);
    ASSERT_EQ(rekeyed.crypto.size(), 1u);
    EXPECT_EQ(rekeyed.crypto[0], "crypto " + Hex(d) + " type 3 key 11 127 32 " + HexOf(key2) + " key 11 127 32 " +
                                     HexOf(key2) + " iv " + HexOf(iv2) + " aad " + HexOf(aad2));

    // The device's release: reason 102 is the application's 418; the stream is gone.
    projtest::ClearEvents();
    ASSERT_TRUE(peer.SendJson(52001, roompeer::MirrorReleaseJson(102u)));
    const Record released = projtest::realmedia::RecordUntil("free " + Hex(d), 1);
    EXPECT_EQ(released.Count("stop " + Hex(d)), 2u) << "the preview's stop and the stream's";
    ASSERT_TRUE(WaitForEvents(CORVALINK_ON_CONNECT_RESULT, 1, kWaitMs));
    EXPECT_EQ(EventsWithId(CORVALINK_ON_CONNECT_RESULT)[0].p1, 418u);
    // The session's own records follow on the library's thread.
    EXPECT_TRUE(vyra::test::WaitFor(
        [] {
            return ProjectionClientGetStreamId(MIRROR_VIDEO) == MEDIA_ID_NONE &&
                   ProjectionClientGetAirStatus() == PROJECTION_C_STATUS_CONNECT &&
                   TransFlowCtrlViewForTest().state == FLOW_STATE_IDLE;
        },
        kWaitMs));
    EXPECT_EQ(ProjectionClientGetStreamId(MIRROR_VIDEO), MEDIA_ID_NONE);
    EXPECT_EQ(ProjectionClientGetAirStatus(), PROJECTION_C_STATUS_CONNECT);
    EXPECT_EQ(TransFlowCtrlViewForTest().state, FLOW_STATE_IDLE) << "and its end stopped it";

    ASSERT_EQ(CorvalinkDisconnect(), 0u);
    ASSERT_TRUE(WaitForEvents(CORVALINK_ON_DISCONNECT_RESULT, 1, kWaitMs));
    EXPECT_TRUE(peer.BadClientFrames().empty());
    peer.Stop();
}

// The room device's camera as this computer's virtual camera: a meeting application opening the
// virtual camera makes the client ask the device for its camera (50001 with the clamped size); the
// device's answer opens the camera's decode stream and feeds the virtual camera from it; closing
// the virtual camera closes the device's camera.
TEST_F(ShareMediaAcceptance, TheDevicesCameraFeedsTheVirtualCamera)
{
    constexpr uint32_t kVirtualCamera = 0x11a0001u;
    projtest::realmedia::SetSpeakers({{0x10f0002u, "VyraSpeakerphone(App)"}, {0x10f0003u, "VyraByom"}});
    projtest::realmedia::SetMicrophones({{0x10e0001u, "Corvalink"}, {0x10e0005u, "VyraByom"}});
    projtest::realmedia::SetVirtualCameras("{\"deviceNum\":1,\"deviceInfo\":[{\"deviceId\":" +
                                           std::to_string(kVirtualCamera) + "}]}");
    roompeer::RoomPeer peer;
    ASSERT_TRUE(peer.Start());
    peer.UseTableAnswers();
    peer.SetAutoAnswerFn(50001, [](const roompeer::ClientMsg &m) {
        std::optional<roompeer::ByomRequest> r = roompeer::DecodeByomRequest(m.body);
        if (!r) {
            return std::vector<roompeer::DeviceMsg>{};
        }
        return std::vector<roompeer::DeviceMsg>{
            roompeer::DeviceMsg::Json(51001, roompeer::ByomResultJson(r->cmdId, 0u, r->requestCmd))};
    });
    ConnectTo(peer);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(peer.WaitClientMsgs(30005, 1, kWaitMs));
    std::string deviceCaps = roompeer::DeviceCapsJson();
    const std::string off = "\"isSupport\":0";
    deviceCaps.replace(deviceCaps.find(off), off.size(), "\"isSupport\":1");
    ASSERT_TRUE(peer.SendJson(40004, deviceCaps));
    ASSERT_TRUE(projtest::WaitFor([] { return ProjectionClientIsByomUsable() == 1u; }, kWaitMs));

    ASSERT_EQ(projtest::realmedia::Raise("resolution", kVirtualCamera, 3840u, 2160u,
                                         "{\"deviceId\":" + std::to_string(kVirtualCamera) +
                                             ",\"plugStatus\":1,\"format\":{\"width\":3840,\"height\":2160,\"fps\":30}}"),
              0);
    std::optional<roompeer::ClientMsg> open;
    std::optional<roompeer::ByomRequest> asked;
    ASSERT_TRUE(projtest::WaitFor([&] {
        open = peer.NextClientMsg(50001, 100);
        asked = open ? roompeer::DecodeByomRequest(open->body) : std::nullopt;
        return asked && asked->requestCmd == 1u;
    }, kWaitMs));
    EXPECT_EQ(asked->cmdId, 1u);
    ASSERT_TRUE(asked->hasVideo);
    EXPECT_EQ(asked->width, 1920u) << "4K is asked as 1080p";
    EXPECT_EQ(asked->height, 1080u);

    // The answer opens the camera's decode stream and forks the virtual camera from it.
    ASSERT_TRUE(projtest::WaitFor([] { return ProjectionClientGetStreamId(BYOM_VIDEO) != MEDIA_ID_NONE; }, kWaitMs));
    const uint32_t v = ProjectionClientGetStreamId(BYOM_VIDEO);
    const Record opened = projtest::realmedia::RecordUntil("create 0x4250000 fork " + Hex(v), 1);
    EXPECT_EQ(opened.Count("create 0x4020000 " + Hex(v)), 1u);
    EXPECT_EQ(opened.Doc(v, 0x3000000u)["userContextId"].asUInt(), 2u);
    EXPECT_EQ(opened.Doc(v, 0x2030000u)["resolution"]["width"].asUInt(), 1920u);

    // The meeting application lets the virtual camera go: the device's camera is closed.
    ASSERT_EQ(projtest::realmedia::Raise("plug", kVirtualCamera, 0u, 0u,
                                         "{\"deviceId\":" + std::to_string(kVirtualCamera) +
                                             ",\"deviceName\":\"cam\",\"plugStatus\":0,\"isUsed\":0}"),
              0);
    std::optional<roompeer::ByomRequest> closed;
    ASSERT_TRUE(projtest::WaitFor([&] {
        std::optional<roompeer::ClientMsg> m = peer.NextClientMsg(50001, 100);
        closed = m ? roompeer::DecodeByomRequest(m->body) : std::nullopt;
        // (the replays of the microphone's and speaker's state close those too)
        return closed && closed->requestCmd == 0u && closed->cmdId == 1u;
    }, kWaitMs));
    EXPECT_FALSE(closed->hasVideo);

    ASSERT_EQ(CorvalinkDisconnect(), 0u);
    ASSERT_TRUE(WaitForEvents(CORVALINK_ON_DISCONNECT_RESULT, 1, kWaitMs));
    EXPECT_TRUE(peer.BadClientFrames().empty());
    peer.Stop();
}

}  // namespace
