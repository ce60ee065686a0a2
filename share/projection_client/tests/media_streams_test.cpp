// The share streams through the real media-control client against the test program's media-control
// service: the open order with every document and record the streams receive, the close, the
// policies (HID mode, BYOM, share audio), a failing step undoing only its own stream, the ports,
// the encode parameters in use, the start-up's retries and its snapshot queues.
#include <unistd.h>

#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "media_service_stand_in.h"
#include "media_test_bytes.h"
#include "projection_client_capture.h"
#include "projection_client_capture_stream.h"
#include "projection_client_monitor.h"
#include "projection_env.h"
#include "session_links.h"
#include "vyra_mediacontrol_client.h"
#include "vyra_mediacontrol_codec_types.h"
#include "vyra_mediacontrol_msg.h"
#include "vyra_os_queue.h"

namespace mediastreams {
namespace {

using projtest::SawLine;
using projtest::media::Call;
using projtest::media::CallsOf;

// These ids go into the scripted microphone list as decimal numbers and come back as the streamId
// of the requests, so a case can tell which of the three devices the client picked.
constexpr uint32_t kShareMic = 0x10e0005u;
constexpr uint32_t kByomMic = 0x10e0006u;
constexpr uint32_t kKeyMic = 0x10e0007u;

// The form has to match what Script() writes, because the expected request lists are compared as
// plain strings: 0x4010000 gives "0x4010000", lower case and without leading zeros. Zero would
// come out as "0", with no prefix. The longest result, "0xffffffff", takes 11 bytes with its NUL.
std::string Hex(uint32_t v)
{
    char t[16];
    std::snprintf(t, sizeof(t), "%#x", v);
    return t;
}

using projtest::media::Docs;

Json::Value Parse(const std::string &text)
{
    return projtest::media::ParseJson(text);
}

// Each test starts with one session whose addresses, ports and keys are known patterns, an audio
// policy of 1, three microphones on offer and an empty request record. The tests then open and
// close the share themselves and compare what reached the service with these patterns.
class MediaStreamsTest : public projtest::EngineTest {
protected:
    void SetUp() override
    {
        projtest::EngineTest::SetUp();
        // An ASSERT that fails in the base SetUp leaves that function alone, so without this check
        // the lines below would go on with a half-built environment.
        if (HasFatalFailure()) {
            return;
        }
        // The list is in place while the session is created; the Reset further down drops it with
        // the other scripts, which is why the same list is set a second time.
        projtest::media::SetDevices(MEDIA_DEVICE_MICROPHONE,
                                    "{\"deviceNum\":3,\"deviceInfo\":[{\"deviceId\":" + std::to_string(kShareMic) +
                                        ",\"deviceName\":\"Corvalink\"},{\"deviceId\":" + std::to_string(kByomMic) +
                                        ",\"deviceName\":\"VyraByom\"},{\"deviceId\":" + std::to_string(kKeyMic) +
                                        ",\"deviceName\":\"CorvalinkKey\"}]}");
        HttpsClientGlbMngr *h = ProjectionClientGetHttpsClientGlbMngr();
        ASSERT_NE(h, nullptr);
        // Local and remote get different addresses and ports, so an RTP document that mixes up the
        // two sides cannot pass the checks of the first test.
        std::strcpy(h->localAddr, "127.0.0.1");
        std::strcpy(h->connectAddr.addrText, "127.0.0.9");
        h->remoteRtpPort = 3456u;
        h->localRtpPort = 2224u;
        ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
        ASSERT_NE(m, nullptr);
        MediaKeyBlock &k = m->mediaKeyBlock;
        // The two keys, the IV and the AAD each count up from their own start value, so a byte
        // taken from the wrong field or offset shows up. Key 0 begins 0x10, 0x11; key 1 begins
        // 0x40, 0x41; byte 15 of the AAD is 0xAF, which the open test looks for in the sent
        // record.
        for (uint32_t i = 0; i < MEDIA_CRYPTO_KEY_LEN; ++i) {
            k.key[0][i] = uint8_t(0x10 + i);
            k.key[1][i] = uint8_t(0x40 + i);
        }
        for (uint32_t i = 0; i < MEDIA_CRYPTO_IV_LEN; ++i) {
            k.iv[i] = uint8_t(0x80 + i);
            k.aad[i] = uint8_t(0xA0 + i);
        }
        ProjectionClientSetEncryptFlag(1u);
        // With policy 1 the plain share both creates and starts its audio stream; with 0 the
        // stream is created but not started, as the table of the audio test shows.
        ProjectionClientGetGlbCfg()->audioSwitch = 1u;
        // The 7 is a marker: the check for 0 after the call proves that the call wrote the id,
        // which a start value of 0 would hide.
        uint32_t id = 7u;
        ASSERT_EQ(ProjectionClientCreateSession(1u, &id), 0u);
        EXPECT_EQ(id, 0u);
        // Requests made while the session was set up must not count in the tests, which compare
        // whole request lists and exact numbers of calls.
        projtest::media::Reset();
        projtest::media::SetDevices(MEDIA_DEVICE_MICROPHONE,
                                    "{\"deviceNum\":3,\"deviceInfo\":[{\"deviceId\":" + std::to_string(kShareMic) +
                                        ",\"deviceName\":\"Corvalink\"},{\"deviceId\":" + std::to_string(kByomMic) +
                                        ",\"deviceName\":\"VyraByom\"},{\"deviceId\":" + std::to_string(kKeyMic) +
                                        ",\"deviceName\":\"CorvalinkKey\"}]}");
    }
    // googletest runs this even after a failed ASSERT, so a share may or may not still be open
    // here; the close result is ignored for that reason. The close comes before the base class
    // takes its environment down.
    void TearDown() override
    {
        ProjectionClientSetEncryptFlag(0u);
        (void)CloseMediaChannel();
        ProjectionSetIsSupportHid(0u);
        ProjectionClientSeamSetShareClock(nullptr);
        projtest::EngineTest::TearDown();
    }
    // The stream requests since the last Reset, after the posted ones have arrived.
    static std::vector<std::string> Script(size_t starts)
    {
        // Starts are posted and may arrive after the open has returned. A start is the last
        // request of its stream, so once the expected number is in, the requests before them are
        // in as well and the list can be compared.
        EXPECT_TRUE(projtest::media::WaitCalls(STREAM_START, starts));
        return projtest::media::Script();
    }
};

// One complete open is followed on the wire: ids, request order, devices, documents and key
// records. A second open at the end must send nothing.
TEST_F(MediaStreamsTest, OpenCreatesParameterisesAndStartsVideoMouseAudioInOrder)
{
    ASSERT_EQ(ProjectionClientOpenMediaChannel(0u, 0u), 0u);
    const uint32_t v = ProjectionClientGetStreamId(WIRELESS_VIDEO);
    const uint32_t mo = ProjectionClientGetStreamId(WIRELESS_MOUSE);
    const uint32_t a = ProjectionClientGetStreamId(WIRELESS_AUDIO);
    ASSERT_NE(v, MEDIA_ID_NONE);
    ASSERT_NE(mo, MEDIA_ID_NONE);
    ASSERT_NE(a, MEDIA_ID_NONE);
    // The mask keeps the type part of the id and drops the top four bits and the low sixteen,
    // which differ from stream to stream. An id of the form 0x401xxxx is thus a video encode
    // stream.
    EXPECT_EQ(v & 0x0FFF0000u, MEDIA_STREAM_VIDEO_ENCODE);
    EXPECT_EQ(mo & 0x0FFF0000u, MEDIA_STREAM_MOUSE);
    EXPECT_EQ(a & 0x0FFF0000u, MEDIA_STREAM_AUDIO_SHARE);
    // One stream is finished before the next is created: create, parameters, keys, start. The
    // whole list is compared, so an additional, missing or swapped request fails as well. The two
    // video and two mouse requests of equal type are separate documents, examined further down.
    const std::vector<std::string> expected = {
        "create 0x4010000", "param " + Hex(v) + " 0x1170000", "param " + Hex(v) + " 0x2020000",
        "param " + Hex(v) + " 0x2020000", "param " + Hex(v) + " 0x3000000", "crypto " + Hex(v), "start " + Hex(v),
        "create 0x40b0000", "param " + Hex(mo) + " " + Hex(VYRA_MEDIA_CODEC_MOUSE_ENC),
        "param " + Hex(mo) + " " + Hex(VYRA_MEDIA_CODEC_MOUSE_ENC), "param " + Hex(mo) + " 0x3000000",
        "crypto " + Hex(mo), "start " + Hex(mo), "create 0x4070000", "param " + Hex(a) + " 0x2000000",
        "param " + Hex(a) + " 0x3000000", "crypto " + Hex(a), "start " + Hex(a)};
    EXPECT_EQ(Script(3), expected);
    // The audio stream comes from the share microphone, which is switched on before its start.
    const std::vector<Call> fromDevice = CallsOf(CREATE_STREAM_FROM_DEVICE_ID);
    ASSERT_EQ(fromDevice.size(), 1u);
    EXPECT_EQ(fromDevice[0].streamId, kShareMic);
    // Commands are compared as parsed values, so member order and spacing in the text do not
    // matter, while the order of the two commands does.
    std::vector<Json::Value> commands;
    for (const Call &c : CallsOf(DEVICE_CONTROL)) {
        EXPECT_EQ(c.streamId, kShareMic);
        commands.push_back(Parse(c.text));
    }
    EXPECT_EQ(commands, (std::vector<Json::Value>{Parse(R"({"cmd":"activateDevice","enable":true})"),
                                                  Parse(R"({"cmd":"setMicMute","isMute":1})")}));
    EXPECT_EQ(CallsOf(CREATE_STREAM_FROM_SRC)[0].streamId, MEDIA_DEVICE_SCREEN_IN);

    // The video documents: rates lowered to 95 % on open, the encode size of the configuration.
    const std::vector<Json::Value> enc = Docs(v, MEDIA_PARAM_VIDEO_ENCODER);
    // Both documents arrive under the same parameter type and are told apart by position alone:
    // first the encode settings, then the options. The ASSERT protects the two indexes.
    ASSERT_EQ(enc.size(), 2u);
    EXPECT_EQ(enc[0]["payload"].asUInt(), 96u);
    // The configured maximum of 2560 times 95 / 100 is 2432. The same figure has to appear as
    // lineBdw in the option record and as maxChannelBandwidth in the RTP document.
    EXPECT_EQ(enc[0]["bitRate"].asUInt(), 2432u);
    EXPECT_EQ(enc[0]["maxLevel"].asUInt(), 40u);
    EXPECT_EQ(enc[0]["resolution"]["width"].asUInt(), 1280u);
    EXPECT_EQ(enc[0]["resolution"]["height"].asUInt(), 720u);
    EXPECT_EQ(enc[0]["frameRate"].asUInt(), 15u);
    EXPECT_EQ(enc[0]["sliceMode"].asUInt(), 2u);
    EXPECT_TRUE(enc[0]["effectPriority"].asBool());
    EXPECT_EQ(enc[1]["lineBdw"].asUInt(), 2432u) << "the option record";
    EXPECT_EQ(enc[1]["scaleMode"].asUInt(), 2u) << "software codec device";
    // With at(0) a document that never came raises an exception, which fails the test instead of
    // reading past an empty vector.
    const Json::Value screen = Docs(v, MEDIA_PARAM_SCREEN_IN).at(0);
    EXPECT_EQ(screen["screenId"].asUInt(), 0u);
    EXPECT_EQ(screen["adaptMode"].asUInt(), 0u);
    const Json::Value rtp = Docs(v, MEDIA_PARAM_RTP_CHANNEL).at(0);
    EXPECT_EQ(rtp["userContextId"].asUInt(), 1u);
    EXPECT_EQ(rtp["maxChannelBandwidth"].asUInt(), 2432u);
    EXPECT_EQ(rtp["payload"].asUInt(), 96u);
    EXPECT_EQ(rtp["nack"].asUInt(), 1u);
    EXPECT_EQ(rtp["jitter"].asUInt(), 900u);
    EXPECT_EQ(rtp["localRtp"]["addressStr"].asString(), "127.0.0.1");
    // RTP and RTCP are announced on the same local port, 2224; the multiplex ids 2 and 3 below are
    // what differs between them.
    EXPECT_EQ(rtp["localRtp"]["port"].asUInt(), 2224u);
    EXPECT_EQ(rtp["localRtcp"]["port"].asUInt(), 2224u);
    EXPECT_EQ(rtp["remoteRtp"]["addressStr"].asString(), "127.0.0.9");
    EXPECT_EQ(rtp["remoteRtp"]["port"].asUInt(), 3456u);
    EXPECT_EQ(rtp["rtpMultiplexId"].asUInt(), 2u);
    EXPECT_EQ(rtp["rtcpMultiplexId"].asUInt(), 3u);
    EXPECT_EQ(Docs(mo, MEDIA_PARAM_RTP_CHANNEL).at(0)["rtcpMultiplexId"].asUInt(), 3u) << "the mouse shares it";
    const std::vector<Json::Value> mouse = Docs(mo, VYRA_MEDIA_CODEC_MOUSE_ENC);
    ASSERT_EQ(mouse.size(), 2u);
    EXPECT_EQ(mouse[0]["frameRate"].asUInt(), 60u);
    EXPECT_FALSE(mouse[1]["isMouseIndependent"].asBool());

    // The keys the session received, in the air record with the GCM cipher, on the wire.
    const std::vector<Call> crypto = CallsOf(CRYPTO_SET_PARAM);
    // One record per stream, in the order the streams were opened, so index 0 is the video, 1 the
    // mouse and 2 the audio.
    ASSERT_EQ(crypto.size(), 3u);
    const std::vector<uint8_t> &b = crypto[0].body;
    ASSERT_EQ(b.size(), 4u + sizeof(VyraMediaCryptoInfo));
    // Four bytes precede the record in the body. From r on: one word, then two key entries of 140
    // bytes, which puts the next word at 4 + 2 * 140 = 284.
    const uint8_t *r = b.data() + 4;
    EXPECT_EQ(mediatest::Le32(r), 3u);
    for (uint32_t e = 0; e < 2; ++e) {
        // Inside an entry the cipher word is at 0, the key has 128 bytes of room from 4, its
        // length is at 132 and the payload type is the byte at 136. Entry 1 therefore starts at r
        // + 144.
        const uint8_t *entry = r + 4 + 140 * e;
        EXPECT_EQ(mediatest::Le32(entry), 11u);
        EXPECT_EQ(mediatest::Le32(entry + 132), 32u);
        EXPECT_EQ(entry[136], 96u);
        for (uint32_t i = 0; i < 32; ++i) {
            ASSERT_EQ(entry[4 + i], uint8_t((e == 0 ? 0x10 : 0x40) + i));
        }
    }
    EXPECT_EQ(mediatest::Le32(r + 284), 2u);
    // The IV starts at 288 and has 128 bytes of room, so its length sits at 416; the AAD follows
    // at 420 in the same shape, with its length at 548.
    EXPECT_EQ(r[288], 0x80u);
    EXPECT_EQ(mediatest::Le32(r + 416), 16u);
    EXPECT_EQ(r[420 + 15], 0xAFu);
    EXPECT_EQ(mediatest::Le32(r + 548), 16u);
    // The offset adds the 4 bytes before the record, the 4 of its first word and the 136 up to the
    // payload type of the first key entry.
    EXPECT_EQ(crypto[2].body[4 + 4 + 136], 116u) << "the audio payload without network adaptation";
    // Three key records were sent, yet the notice is logged a single time.
    EXPECT_EQ(projtest::CountLines("share media protection uses one IV"), 1u);

    // A second open changes nothing.
    projtest::media::Reset();
    EXPECT_EQ(ProjectionClientOpenMediaChannel(0u, 0u), 0u);
    EXPECT_TRUE(SawLine("air enc had opened"));
    // A request posted by mistake could still be on its way; the Barrier lets it arrive before the
    // record is checked for being empty.
    projtest::media::Barrier();
    EXPECT_TRUE(projtest::media::Script().empty());
}

// Closing goes audio, video, mouse, which is not the reverse of opening, and stops a stream before
// freeing it. The test also covers closing twice and the rates of the next open.
TEST_F(MediaStreamsTest, CloseStopsAndFreesEveryStreamAndReopensWithLowerRates)
{
    ASSERT_EQ(ProjectionClientOpenMediaChannel(0u, 0u), 0u);
    const uint32_t v = ProjectionClientGetStreamId(WIRELESS_VIDEO);
    const uint32_t mo = ProjectionClientGetStreamId(WIRELESS_MOUSE);
    const uint32_t a = ProjectionClientGetStreamId(WIRELESS_AUDIO);
    // The starts belong to the open, so they have to be in before Reset clears the record for the
    // close.
    ASSERT_TRUE(projtest::media::WaitCalls(STREAM_START, 3));
    projtest::media::Reset();
    EXPECT_EQ(CloseMediaChannel(), 0u);
    EXPECT_EQ(projtest::media::Script(),
              (std::vector<std::string>{"stop " + Hex(a), "free " + Hex(a), "stop " + Hex(v), "free " + Hex(v),
                                        "stop " + Hex(mo), "free " + Hex(mo)}));
    for (uint32_t kind : {0u, 1u, 2u, 5u}) {
        EXPECT_EQ(ProjectionClientGetStreamId(kind), MEDIA_ID_NONE);
    }
    // With nothing left to close the call still reports success and just logs the fact.
    EXPECT_EQ(CloseMediaChannel(), 0u);
    EXPECT_TRUE(SawLine("air enc had closed"));

    // Each open after a close lowers the rates once more (1920/2560 → 1824/2432 → 1732/2310).
    projtest::media::Reset();
    ASSERT_EQ(ProjectionClientOpenMediaChannel(0u, 0u), 0u);
    const uint32_t v2 = ProjectionClientGetStreamId(WIRELESS_VIDEO);
    EXPECT_NE(v2, v);
    // The reduction works on the rate already lowered, not on the configured one, and drops the
    // fraction: 2432 * 0.95 = 2310.4 gives 2310, and for the average rate 1824 * 0.95 = 1732.8
    // gives 1732.
    EXPECT_EQ(Docs(v2, MEDIA_PARAM_VIDEO_ENCODER).at(0)["bitRate"].asUInt(), 2310u);
    ProjectionClientWithShareStreams([](ShareStreamState &s) { EXPECT_EQ(s.video.avgRate, 1732u); });
}

// HID mode, the BYOM state and the audio policy together decide which microphone is used, whether
// an audio stream exists and whether it is started. The cases share one session, so each sets all
// of these values anew and closes the share again.
TEST_F(MediaStreamsTest, AudioByHidModeByomAndSharePolicy)
{
    const struct {
        const char *name;
        bool hid;
        bool byom;
        uint32_t policy;
        uint32_t device;      // the microphone looked up (0: none created from a device)
        bool audioStream;
        bool audioStarted;
    } cases[] = {
        {"plain share with audio", false, false, 1u, kShareMic, true, true},
        {"policy 0: created, not started", false, false, 0u, kShareMic, true, false},
        {"BYOM carries the audio", false, true, 1u, kByomMic, true, false},
        {"HID mode: only the key's device", true, false, 1u, 0u, false, false},
    };
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ProjectionSetIsSupportHid(c.hid ? 1u : 0u);
        // The three BYOM values are switched together; the table covers BYOM fully on and fully
        // off, not the mixtures.
        m->devCap.byomDriverStatus.store(c.byom ? 1u : 0u);
        m->devCap.isSupportBYOM.store(c.byom ? 1u : 0u);
        m->devCap.byomSwitchStatus.store(c.byom ? 1u : 0u);
        ProjectionClientGetGlbCfg()->audioSwitch = c.policy;
        projtest::media::Reset();
        // Reset has just dropped the device list, and without it the lookup would find no
        // microphone.
        projtest::media::SetDevices(MEDIA_DEVICE_MICROPHONE,
                                    "{\"deviceNum\":3,\"deviceInfo\":[{\"deviceId\":" + std::to_string(kShareMic) +
                                        ",\"deviceName\":\"Corvalink\"},{\"deviceId\":" + std::to_string(kByomMic) +
                                        ",\"deviceName\":\"VyraByom\"},{\"deviceId\":" + std::to_string(kKeyMic) +
                                        ",\"deviceName\":\"CorvalinkKey\"}]}");
        ASSERT_EQ(ProjectionClientOpenMediaChannel(0u, 0u), 0u);
        const uint32_t a = ProjectionClientGetStreamId(WIRELESS_AUDIO);
        EXPECT_EQ(a != MEDIA_ID_NONE, c.audioStream);
        const std::vector<Call> fromDevice = CallsOf(CREATE_STREAM_FROM_DEVICE_ID);
        EXPECT_EQ(fromDevice.size(), c.device != 0u ? 1u : 0u);
        // The EXPECT above does not end the test, so the index needs its own guard against an
        // empty list.
        if (c.device != 0u && !fromDevice.empty()) {
            EXPECT_EQ(fromDevice[0].streamId, c.device);
        }
        // Video and mouse are started in all four cases, which makes two; the audio adds the third
        // where it is started.
        ASSERT_TRUE(projtest::media::WaitCalls(STREAM_START, c.audioStarted ? 3u : 2u));
        // WaitCalls is satisfied at two starts and would not notice a late third. The Barrier
        // brings in whatever was posted before it, so that an unwanted audio start is seen by the
        // loop below.
        projtest::media::Barrier();
        bool started = false;
        for (const Call &s : CallsOf(STREAM_START)) {
            started = started || (a != MEDIA_ID_NONE && s.streamId == a);
        }
        EXPECT_EQ(started, c.audioStarted);
        if (c.hid) {
            // No stream is created in HID mode, but the key's microphone was still looked up and
            // its id kept in the audio state, where the close finds it.
            ProjectionClientWithShareStreams([](ShareStreamState &s) { EXPECT_EQ(s.audio.deviceId, kKeyMic); });
            EXPECT_TRUE(SawLine("no need create audio stream"));
        }
        // From here on the record holds the requests of the close alone. In HID mode that means
        // two frees, video and mouse, as there is no audio stream to free.
        projtest::media::Reset();
        EXPECT_EQ(CloseMediaChannel(), 0u);
        if (c.hid) {
            // Close only switches the key's microphone off.
            EXPECT_TRUE(CallsOf(FREE_STREAM).size() == 2u);
            for (const Call &d : CallsOf(DEVICE_CONTROL)) {
                EXPECT_EQ(d.streamId, kKeyMic);
            }
        }
        (void)ProjectionClientFreeAudioShareStream();
    }
    // TearDown of this fixture does not touch the BYOM values, so they are put back here for the
    // tests that follow.
    m->devCap.byomDriverStatus.store(0u);
    m->devCap.isSupportBYOM.store(0u);
    m->devCap.byomSwitchStatus.store(0u);
}

// A failed create and a failed free are scripted in turn, and the next open shows what state was
// left behind.
TEST_F(MediaStreamsTest, AFailingStepUndoesOnlyItsOwnStream)
{
    // The mouse cannot be created: the video stream stays, the mouse is not there, the share is
    // not open (a new open tries again).
    projtest::media::SetResult(CREATE_STREAM, 1u);
    // The result 1 hits the mouse alone, because the video is created with CREATE_STREAM_FROM_SRC
    // and the audio with CREATE_STREAM_FROM_DEVICE_ID, which are different requests.
    EXPECT_EQ(ProjectionClientOpenMediaChannel(0u, 0u), 1u);
    const uint32_t v = ProjectionClientGetStreamId(WIRELESS_VIDEO);
    EXPECT_NE(v, MEDIA_ID_NONE);
    EXPECT_EQ(ProjectionClientGetStreamId(WIRELESS_MOUSE), MEDIA_ID_NONE);
    EXPECT_TRUE(CallsOf(FREE_STREAM).empty());
    projtest::media::SetResult(CREATE_STREAM, 0u);
    projtest::media::Reset();
    EXPECT_EQ(ProjectionClientOpenMediaChannel(0u, 0u), 0u);
    EXPECT_TRUE(SawLine("type 1 exist, streamId"));
    // The second open keeps the video stream it finds, under the same id, and fills in what was
    // missing.
    EXPECT_EQ(ProjectionClientGetStreamId(WIRELESS_VIDEO), v);
    EXPECT_NE(ProjectionClientGetStreamId(WIRELESS_MOUSE), MEDIA_ID_NONE);

    // A video stream the service cannot free keeps the share open.
    projtest::media::SetResult(FREE_STREAM, 1u);
    // The close returns 0 although the free failed; the failure shows in the log line and in the
    // next open, which finds the share still open and creates nothing.
    EXPECT_EQ(CloseMediaChannel(), 0u);
    EXPECT_TRUE(SawLine("StopAndFreeStream video failed[1]!"));
    // This also takes back the scripted FREE_STREAM result, so the close in TearDown gets normal
    // answers again.
    projtest::media::Reset();
    EXPECT_EQ(ProjectionClientOpenMediaChannel(0u, 0u), 0u);
    EXPECT_TRUE(SawLine("air enc had opened"));
    EXPECT_TRUE(CallsOf(CREATE_STREAM_FROM_SRC).empty());
}

TEST_F(MediaStreamsTest, PortsOfTheSession)
{
    // The local port the service grants becomes the session's; the request asks for 2222..2231.
    projtest::media::SetGrantedPort(2227u);
    ASSERT_EQ(ProjectionClientRequestLocalRtpPort(), 0u);
    EXPECT_EQ(ProjectionClientGetHttpsClientGlbMngr()->localRtpPort, 2227u);
    const std::vector<Call> req = CallsOf(REQ_LOCAL_ADDRESS);
    ASSERT_EQ(req.size(), 1u);
    // The size is settled first because the checks below read at raw offsets. The body is one
    // word, the address text from 4, then four 16-bit ports from 108 to 116, the last of them the
    // upper end of the range.
    ASSERT_EQ(req[0].body.size(), 116u);
    const uint8_t *r = req[0].body.data();
    EXPECT_EQ(mediatest::Le32(r), 0u);
    EXPECT_STREQ(reinterpret_cast<const char *>(r + 4), "127.0.0.1");
    EXPECT_EQ(mediatest::Le16(r + 108), 2222u);
    EXPECT_EQ(mediatest::Le16(r + 110), 2222u);
    EXPECT_EQ(mediatest::Le16(r + 112), 2222u);
    EXPECT_EQ(mediatest::Le16(r + 114), 2231u);

    // A remote port reset re-sends the RTP document of each existing stream; the same port nothing.
    ASSERT_EQ(ProjectionClientOpenMediaChannel(0u, 0u), 0u);
    ASSERT_TRUE(projtest::media::WaitCalls(STREAM_START, 3));
    projtest::media::Reset();
    // 3456 is the remote port SetUp stored, so nothing changes and nothing may be sent; 4000 below
    // is a real change and yields one document for each of the three streams.
    ProjectionClientResetRemoteRtpPort(3456u);
    projtest::media::Barrier();
    EXPECT_TRUE(projtest::media::Script().empty());
    ProjectionClientResetRemoteRtpPort(4000u);
    ASSERT_TRUE(projtest::media::WaitCalls(STREAM_SET_PARAM, 3));
    for (uint32_t kind : {0u, 1u, 2u}) {
        const std::vector<Json::Value> docs = Docs(ProjectionClientGetStreamId(kind), MEDIA_PARAM_RTP_CHANNEL);
        ASSERT_EQ(docs.size(), 1u) << kind;
        EXPECT_EQ(docs[0]["remoteRtp"]["port"].asUInt(), 4000u);
        // The local side has to keep the granted 2227 while the remote port changes.
        EXPECT_EQ(docs[0]["localRtp"]["port"].asUInt(), 2227u);
    }

    // The port in use is released once, with its own number.
    ProjectionClientGetHttpsClientGlbMngr()->localRtpPortInUse.store(2227);
    ProjectionClientFreeLocalRtpPort();
    ProjectionClientFreeLocalRtpPort();
    const std::vector<Call> freed = CallsOf(FREE_LOCAL_ADDRESS);
    ASSERT_EQ(freed.size(), 1u);
    EXPECT_EQ(mediatest::Le16(freed[0].body.data() + 108), 2227u);
    EXPECT_TRUE(SawLine("port invalid"));
}

// A device is found by the name in its own description (the list gives the ids): a preset name
// must be the whole name, any other is found inside one (an empty one in the first); a device
// whose description cannot be read is passed over.
TEST_F(MediaStreamsTest, DevicesAreFoundByTheNameInTheirOwnDescription)
{
    // The order matters: "Corvalink Pro" stands before "Corvalink", so a preset name matched by
    // mere containment would return 0x10e0011 where 0x10e0013 is expected.
    const std::string three = "{\"deviceNum\":3,\"deviceInfo\":[{\"deviceId\":" + std::to_string(0x10e0011u) +
                              ",\"deviceName\":\"Corvalink Pro\"},{\"deviceId\":" + std::to_string(0x10e0012u) +
                              ",\"deviceName\":\"USB Mic Array\"},{\"deviceId\":" + std::to_string(0x10e0013u) +
                              ",\"deviceName\":\"Corvalink\"}]}";
    const struct {
        const char *list;  // "" for the three above
        const char *wanted;
        // Descriptions are read in list order, so this number says how many devices from the front
        // are unreadable. With "Mic" and 2, the first and second reads fail, the third device is
        // "Corvalink", which does not contain "Mic", and the result is -1.
        uint32_t failFirstReads;
        int32_t found;
        const char *line;
    } cases[] = {
        {"", "Corvalink", 0u, 0x10e0013, "matched dev Corvalink"},
        {"", "Mic", 0u, 0x10e0012, "include dev USB Mic Array"},
        {"", "", 0u, 0x10e0011, "include dev Corvalink Pro"},
        {"", "Mic", 2u, -1, "VyraMediaGetDeviceInfoById deviceId 0x10e0012, failed:1"},
        {"", "Pro", 1u, -1, "VyraMediaGetDeviceInfoById deviceId 0x10e0011, failed:1"},
        {"", "VyraByom", 0u, -1, "current dev Corvalink target VyraByom ispreset 1"},
        {"{\"deviceNum\":0,\"deviceInfo\":[]}", "Corvalink", 0u, -1, "deviceNum is 0"},
        {"{\"deviceInfo\":[]}", "Corvalink", 0u, -1, "no member named deviceNum"},
        {"{\"deviceNum\":1,\"deviceInfo\":[]}", "Corvalink", 0u, -1, "get deviceInfo failed"},
        {"[1,", "Corvalink", 0u, -1, "parse json failed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.wanted) + " " + c.list);
        projtest::media::Reset();
        // Log lines of an earlier case would otherwise satisfy the SawLine check of this one.
        projtest::ClearLines();
        projtest::media::SetDevices(MEDIA_DEVICE_MICROPHONE, *c.list != '\0' ? std::string(c.list) : three);
        projtest::media::FailNext(DEVICES_INFO_ID, c.failFirstReads);
        EXPECT_EQ(ProjectionClientGetDevicesInfo(MEDIA_DEVICE_MICROPHONE, c.wanted), c.found);
        EXPECT_TRUE(SawLine(c.line));
    }
}

TEST_F(MediaStreamsTest, StartUpReachesTheServiceWithinItsRetries)
{
    projtest::SetFastSleeps(true);
    // Answered on the 50th try: started, with the BYOM block and this computer's tables.
    ProjectionClientUninitMediaService();
    EXPECT_EQ(ProjectionClientGetByomBasicBlock(), nullptr);
    projtest::media::Reset();
    projtest::ClearLines();
    // The limit is 50 tries, so 49 failures are the most that a start-up can survive; the Never
    // answered part below shows the other side of that edge.
    projtest::media::FailNext(INITIALIZE, 49u);
    EXPECT_EQ(ProjectionClientInitMediaService(), 0u);
    EXPECT_EQ(CallsOf(INITIALIZE).size(), 50u);
    EXPECT_EQ(projtest::CountLines("VyraMediaInitialize failed:"), 49u);
    EXPECT_TRUE(SawLine("total wait 9600 ms."));
    EXPECT_TRUE(SawLine("VyraMediaInitialize succeed ret:0x2."));
    EXPECT_NE(ProjectionClientGetByomBasicBlock(), nullptr);
    // The row count depends on the computer the test runs on, hence a set of accepted values in
    // place of one.
    const uint32_t rows = ProjectionClientFrameAdjustRowCount(0u);
    EXPECT_TRUE(rows == 98u || rows == 100u || rows == 103u || rows == 105u) << rows;
    EXPECT_EQ(ProjectionClientFrameAdjustRowCount(1u), 0u) << "the second table stays empty";
    EXPECT_EQ(ProjectionClientGetStreamId(WIRELESS_VIDEO), MEDIA_ID_NONE);

    // Never answered: 50 tries, then start-up fails with the media block's defaults and no BYOM
    // block.
    ProjectionClientUninitMediaService();
    projtest::media::Reset();
    projtest::ClearLines();
    // Unlike FailNext, this result does not wear off, so no number of tries can succeed.
    projtest::media::SetResult(INITIALIZE, 1u);
    EXPECT_EQ(ProjectionClientInitMediaService(), 1u);
    EXPECT_EQ(CallsOf(INITIALIZE).size(), 50u);
    EXPECT_TRUE(SawLine("VyraMediaInitialize exceed max retry time 50 return."));
    EXPECT_NE(ProjectionClientGetAirBasicBlock(), nullptr);
    EXPECT_EQ(ProjectionClientGetByomBasicBlock(), nullptr);

    // Without the media block a stream's keys are not sent at all (the cipher is unknown).
    ProjectionClientUninitMediaService();
    projtest::media::Reset();
    // The channel is made up by hand: a video type with the number 7, and no stream was opened for
    // it. The call has to give up before sending, which the Barrier and the empty record confirm.
    ChannelParams channel{};
    channel.streamId = MEDIA_STREAM_VIDEO_ENCODE | 7u;
    channel.payloadType = 96u;
    EXPECT_EQ(ProjectionClientSetStreamCrypto(WIRELESS_VIDEO, &channel), 1u);
    projtest::media::Barrier();
    EXPECT_TRUE(CallsOf(CRYPTO_SET_PARAM).empty());
    projtest::media::SetResult(INITIALIZE, 0u);

    // Answered at once: one try, nothing waited.
    projtest::media::Reset();
    // The failure lines of the 50 tries above must be gone before the check that none was logged.
    projtest::ClearLines();
    EXPECT_EQ(ProjectionClientInitMediaService(), 0u);
    EXPECT_EQ(CallsOf(INITIALIZE).size(), 1u);
    EXPECT_FALSE(SawLine("VyraMediaInitialize failed:"));
    EXPECT_NE(ProjectionClientGetByomBasicBlock(), nullptr);
    projtest::SetFastSleeps(false);
}

// The snapshot queues come from the shared-memory map the service names in its transfer device's
// document; without it the start-up goes on without them.
TEST_F(MediaStreamsTest, StartUpAttachesTwoSnapshotQueuesOfTheServicesMap)
{
    // The process id in the name keeps test programs running at the same time from sharing a map,
    // and static makes it once per process. The returned text is the name that the first case
    // hands to the client.
    static const char *map = OsShmAdvancedQueueServerInit(("dpsnap" + std::to_string(getpid())).c_str());
    ASSERT_NE(map, nullptr);
    const struct {
        const char *why;
        std::string doc;  // empty: the service lists no transfer device
        const char *line;
    } cases[] = {
        {"the map named", "{\"typeName\":\"" + std::string(map) + "\"}", "OsShmAdvancedBuffCreateQueue primary id"},
        {"no transfer device", "", "get serverNameParam failed!"},
        {"not JSON", "{\"typeName\":", "parse json failed"},
        {"no name", "{\"typeName\":3}", "Get server name failed!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // Each case needs a start-up of its own, so the state left by the previous one, including
        // its queue ids, is taken down first.
        ProjectionClientUninitMediaService();
        projtest::media::Reset();
        projtest::ClearLines();
        if (!c.doc.empty()) {
            projtest::media::SetDevices(0x1140000u, c.doc);
        }
        // All four cases expect success, since missing snapshot queues do not stop the start-up.
        EXPECT_EQ(ProjectionClientInitMediaService(), 0u);
        EXPECT_TRUE(SawLine(c.line));
        uint32_t primary = 0u;
        uint32_t secondary = 0u;
        // The ids are copied out of the callback because a failing ASSERT inside the lambda would
        // leave the lambda and not the test.
        ProjectionClientWithShareStreams([&](ShareStreamState &s) {
            primary = s.primarySnapshotQueue;
            secondary = s.secondarySnapshotQueue;
        });
        // rfind from position 0 is a starts-with test. It holds for the first case alone, where
        // typeName is a quoted string; 3, a cut-off document and an empty one all go to the other
        // branch.
        if (c.doc.rfind("{\"typeName\":\"", 0) == 0) {
            ASSERT_NE(primary, MEDIA_ID_NONE);
            ASSERT_NE(secondary, MEDIA_ID_NONE);
            EXPECT_NE(primary, secondary);
            OsShmPoolHandle pool;
            // Being different from MEDIA_ID_NONE does not prove a queue; looking up both ids shows
            // that they exist in shared memory.
            EXPECT_EQ(OSShmAdvancedGetQueinfoByID(primary, &pool), 0);
            EXPECT_EQ(OSShmAdvancedGetQueinfoByID(secondary, &pool), 0);
        } else {
            EXPECT_EQ(primary, MEDIA_ID_NONE);
            EXPECT_EQ(secondary, MEDIA_ID_NONE);
            EXPECT_TRUE(SawLine("GetShmServerName failed!"));
        }
    }
}

}  // namespace
}  // namespace mediastreams
