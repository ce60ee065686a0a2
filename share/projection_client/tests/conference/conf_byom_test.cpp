// BYOM devices: the 50001 requests per device as the device reads them, the checks before an
// open (usability, mirroring, trust, media capabilities), the device's answers (51001) and
// notices (51002), and the virtual camera's picture.
#include <json/json.h>

#include <sstream>

#include "conf_support.h"

using namespace conftest;
using projtest::Event;
using projtest::EventsWithId;
using projtest::NotifyBarrier;

namespace {

// SetUp stores this port in the HTTPS client manager, and the open test expects it back as
// BYOMPort. It only has to be the same value in both places.
constexpr uint32_t kRtpPort = 2250;

// Checks the framing first, then parses. The text is built from a bare pointer, so it ends at the
// first NUL; this is why the terminator is checked before it. The EXPECTs do not stop the test, so
// a request that fails to parse still comes back as a value whose fields then fail in the caller.
Json::Value ParseRequest(const Sent &s)
{
    EXPECT_FALSE(s.body.empty());
    EXPECT_EQ(s.body.back(), 0u) << "50001 carries its NUL";
    const std::string text(reinterpret_cast<const char *>(s.body.data()));
    EXPECT_EQ(text.back(), '\n');
    // The first newline must also be the last character, so the JSON sits on one line and ends
    // with exactly one newline.
    EXPECT_EQ(text.find('\n'), text.size() - 1u) << "compact JSON";
    Json::Value v;
    std::istringstream in(text);
    EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &v, nullptr)) << text;
    return v;
}

// Fixture in which an open can succeed: BYOM usable, media capabilities received, a port known and
// the state CONNECT. The refusal tests take away one of these conditions at a time, so a new
// precondition of an open has to be met in SetUp as well. Requests are read through OnlyRequest,
// and the device's replies are played in through Answer.
class Byom : public ConfTest {
protected:
    void SetUp() override
    {
        ConfTest::SetUp();
        ProjectionClientByomSeamSetUsable(1);
        // What the capability negotiation leaves for BYOM: the device's 31005 handled, with its
        // receive parameters.
        SetMediaCapsReceived(1u);
        // These values come back in the open request's BYOMCaps, so the numbers here and in the
        // open test must change together. Two are not passed on as they stand: the bandwidth, and
        // the size when the caller asks for less.
        ByomRecvParams p{};
        p.videoCodecType = 1;
        p.profile = 66;
        p.level = 301;
        p.width = 1920;
        p.height = 1080;
        p.frameRate = 30;
        // Larger than the 4096 the camera request is expected to carry, so a request that simply
        // copied this value would fail the test.
        p.bandwidth = 8192;
        p.fecs = 2;
        p.audio = {4, 1, 48000, 16, 0, 1};
        {
            // The parameters are replaced as a whole under byomLock, and the inner scope releases
            // the lock before SetUp goes on.
            std::lock_guard<std::mutex> guard(M()->devCap.byomLock);
            M()->devCap.byomRecv = p;
        }
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs without
        // the manager.
        ASSERT_NE(ProjectionClientGetHttpsClientGlbMngr(), nullptr);
        ProjectionClientGetHttpsClientGlbMngr()->localRtpPort = kRtpPort;
        SetAirStatus(PROJECTION_C_STATUS_CONNECT);
    }
    static void SetMediaCapsReceived(uint32_t value)
    {
        // The flag is written under capsWaitLock. 1 lets an open pass the capability check, 0
        // makes it fail with the 31005 reason.
        ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
        (void)pthread_mutex_lock(&cfg->capsWaitLock);
        cfg->byomMediaCapFlag = value;
        (void)pthread_mutex_unlock(&cfg->capsWaitLock);
    }
    // One 50001 request as the device read it.
    Json::Value OnlyRequest()
    {
        // Looks at everything sent since the last ClearSent, so a test that has already caused a
        // message must clear before calling this. With any count but one it returns a null value,
        // whose numbers read as 0, and the count check has already failed the test.
        std::vector<Sent> sent = SentMessages();
        EXPECT_EQ(sent.size(), 1u);
        if (sent.size() != 1u) {
            return Json::Value();
        }
        EXPECT_EQ(sent[0].id, 50001u);
        return ParseRequest(sent[0]);
    }
    void Answer(uint32_t dev, uint32_t result, uint32_t action)
    {
        // The device names itself in "cmdId", while the requests spell it "cmdID". Result 0 means
        // success; action 1 answers an open and 0 a close.
        FeedJson(51001, "{\"rootType\":\"BYOMCapsRsp\",\"cmdId\":" + std::to_string(dev) +
                            ",\"result\":" + std::to_string(result) + ",\"responseCmdType\":" + std::to_string(action) +
                            "}");
    }
};

TEST_F(Byom, OpenRequestCarriesTheCapabilitiesOfEachDevice)
{
    // Device numbers are 1 for the camera, 2 for the microphone, 4 for the speaker and 0 for all
    // of them. Only the matching capability blocks may appear, so the request for 0 carries all
    // three.
    const struct {
        uint32_t dev;
        bool video, mic, speaker;
    } cases[] = {{1, true, false, false}, {2, false, true, false}, {4, false, false, true}, {0, true, true, true}};
    for (const auto &c : cases) {
        // OnlyRequest insists on one message, so the request of the previous round has to go
        // first.
        ClearSent();
        ASSERT_EQ(ProjectionByomOpenDevice(c.dev, 1280, 2160), 0u) << c.dev;
        Json::Value v = OnlyRequest();
        EXPECT_EQ(v["rootType"].asString(), "BYOMCapsReq");
        EXPECT_EQ(v["cmdID"].asUInt(), c.dev);
        EXPECT_EQ(v["requestCmd"].asUInt(), 1u);
        EXPECT_EQ(v["BYOMPort"].asUInt(), kRtpPort);
        const Json::Value &caps = v["BYOMCaps"];
        ASSERT_TRUE(caps.isObject()) << c.dev;
        EXPECT_EQ(caps.isMember("videoEncode"), c.video) << c.dev;
        EXPECT_EQ(caps.isMember("audioEncode"), c.mic) << c.dev;
        EXPECT_EQ(caps.isMember("audioDecode"), c.speaker) << c.dev;
        if (c.video) {
            const Json::Value &ve = caps["videoEncode"];
            EXPECT_EQ(ve["codecType"].asUInt(), 1u);
            EXPECT_EQ(ve["profile"].asUInt(), 66u);
            EXPECT_EQ(ve["level"].asUInt(), 301u);
            EXPECT_EQ(ve["frameRate"].asUInt(), 30u);
            EXPECT_EQ(ve["bandWidth"].asUInt(), 4096u);
            EXPECT_EQ(ve["fecs"].asUInt(), 2u);
            // The smaller of the configured and the requested size.
            EXPECT_EQ(ve["resolution"]["width"].asUInt(), 1280u);
            // Each side is limited on its own: width min(1920, 1280) = 1280 and height min(1080,
            // 2160) = 1080. The result therefore need not keep the shape of either size.
            EXPECT_EQ(ve["resolution"]["height"].asUInt(), 1080u);
        }
        if (c.mic) {
            const Json::Value &ae = caps["audioEncode"];
            EXPECT_EQ(ae["codecType"].asUInt(), 4u);
            EXPECT_EQ(ae["channels"].asUInt(), 1u);
            EXPECT_EQ(ae["sampleRate"].asUInt(), 48000u);
            EXPECT_EQ(ae["isPCMData"].asUInt(), 0u);
            EXPECT_EQ(ae["netATE"].asUInt(), 1u);
            // Bit rate and payload are not among the values SetUp stored, so the client supplies
            // them itself, and the same ones for both audio directions.
            EXPECT_EQ(ae["bitrate"].asUInt(), 64000u);
            EXPECT_EQ(ae["payload"].asUInt(), 116u);
        }
        if (c.speaker) {
            const Json::Value &ad = caps["audioDecode"];
            EXPECT_EQ(ad["codecType"].asUInt(), 4u);
            EXPECT_EQ(ad["channels"].asUInt(), 1u);
            EXPECT_EQ(ad["sampleRate"].asUInt(), 48000u);
            EXPECT_EQ(ad["isPCMData"].asUInt(), 0u);
            EXPECT_EQ(ad["netATE"].asUInt(), 1u);
            EXPECT_EQ(ad["bitrate"].asUInt(), 64000u);
            EXPECT_EQ(ad["payload"].asUInt(), 116u);
        }
    }
}

TEST_F(Byom, CloseRequestCarriesNoCapabilities)
{
    // No device is opened first: a close goes out even when no open came before it.
    for (uint32_t dev : {1u, 2u, 4u, 0u}) {
        ClearSent();
        ASSERT_EQ(ProjectionByomCloseDevice(dev), 0u) << dev;
        Json::Value v = OnlyRequest();
        EXPECT_EQ(v["cmdID"].asUInt(), dev);
        EXPECT_EQ(v["requestCmd"].asUInt(), 0u);
        // Asks with isMember because operator[] on a non-const value would create the missing key.
        EXPECT_FALSE(v.isMember("BYOMCaps")) << dev;
    }
}

TEST_F(Byom, OpenChecksRefuseBeforeAnythingIsSent)
{
    projtest::ExpectDataLen(CORVALINK_ON_ERROR_NOTIFY, 0);
    // Mirroring: the device-while-mirroring error, 35 for the speaker.
    SetAirStatus(PROJECTION_C_STATUS_MIRRORING);
    // The two refusals differ only in the device, which shows in the error code: 34 for the
    // camera, 35 for the speaker.
    EXPECT_EQ(ProjectionByomOpenDevice(1, 1920, 1080), 1u);
    EXPECT_EQ(ProjectionByomOpenDevice(4, 0, 0), 1u);
    NotifyBarrier();
    std::vector<Event> errors = EventsWithId(CORVALINK_ON_ERROR_NOTIFY);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].p1, 34u);
    EXPECT_EQ(errors[1].p1, 35u);
    SetAirStatus(PROJECTION_C_STATUS_CONNECT);

    // The state is back to CONNECT, so only the usability check can refuse here; the log line
    // confirms which check it was.
    ProjectionClientByomSeamSetUsable(0);
    EXPECT_EQ(ProjectionByomOpenDevice(4, 0, 0), 1u);
    EXPECT_TRUE(projtest::SawLine("[BYOM][50001] Open failed, Reason: Not supported [40004] !"));
    ProjectionClientByomSeamSetUsable(1);

    // Usability is restored before the capability flag is dropped, again to leave a single reason
    // for the refusal.
    SetMediaCapsReceived(0u);
    EXPECT_EQ(ProjectionByomOpenDevice(2, 0, 0), 1u);
    EXPECT_TRUE(projtest::SawLine("[BYOM][50001] Open failed, Reason: No media capability [31005] !"));
    // Nothing was cleared along the way, so this covers all four refused opens.
    EXPECT_TRUE(SentMessages().empty());
}

TEST_F(Byom, CameraNeedsTrustAndTheSpeakerDoesNot)
{
    // The open test gets its camera request through with neither a serial nor a trust state set.
    // With a serial set here, the same open has to pass the trust check.
    SetSerial("SN-ROOM-0001");
    // Not trusted yet: the open asks for trust and fails.
    EXPECT_EQ(ProjectionByomOpenDevice(1, 1920, 1080), 1u);
    std::vector<Sent> sent = SentMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 60000u);
    // Refused: no open of camera or microphone, and no second trust request; the speaker opens.
    M()->trust.byomTrustStatus.store(CONF_TRUST_REFUSED);
    // Drops the 60000 from the first attempt; otherwise the empty check below could not show that
    // a refusal sends no second trust request.
    ClearSent();
    EXPECT_EQ(ProjectionByomOpenDevice(1, 1920, 1080), 1u);
    EXPECT_EQ(ProjectionByomOpenDevice(2, 0, 0), 1u);
    EXPECT_TRUE(SentMessages().empty());
    EXPECT_EQ(ProjectionByomOpenDevice(4, 0, 0), 0u);
    EXPECT_EQ(OnlyRequest()["cmdID"].asUInt(), 4u);
    // Trusted: the camera opens.
    M()->trust.byomTrustStatus.store(CONF_TRUST_TRUSTED);
    ClearSent();
    EXPECT_EQ(ProjectionByomOpenDevice(1, 1920, 1080), 0u);
    EXPECT_EQ(OnlyRequest()["cmdID"].asUInt(), 1u);
}

TEST_F(Byom, FailedOpenAnswerPutsThePlaceholderOnTheCamera)
{
    projtest::ExpectDataLen(CORVALINK_ON_ERROR_NOTIFY, 0);
    // The registered callback is a precondition: without it an answer is ignored, as the end of
    // the next test shows.
    ProjectionClientSeamSetVDevCameraStatus(2u);
    M()->byomCallbackRegistered.store(true);
    Answer(1, 0, 1);  // the camera opened: the device's picture
    // Camera state 4 goes with display mode 2, the device's picture; state 3 goes with mode 1, the
    // placeholder.
    EXPECT_EQ(ProjectionVDevGetCameraState(), 4u);
    EXPECT_EQ(M()->byom.displayMode.load(), 2u);
    EXPECT_EQ(M()->byom.flags.load(), static_cast<uint32_t>(BYOM_FLAG_CAMERA));

    projtest::ClearEvents();
    Answer(1, 5, 1);  // a refused open: the placeholder, and the reason reported
    EXPECT_EQ(ProjectionVDevGetCameraState(), 3u);
    EXPECT_EQ(M()->byom.displayMode.load(), 1u);
    NotifyBarrier();
    std::vector<Event> errors = EventsWithId(CORVALINK_ON_ERROR_NOTIFY);
    ASSERT_EQ(errors.size(), 1u);
    // The device's result 5 is not passed on as it is; the application sees error code 200.
    EXPECT_EQ(errors[0].p1, 200u);
}

TEST_F(Byom, AnswersKeepTheDeviceFlags)
{
    ProjectionClientSeamSetVDevCameraStatus(2u);
    M()->byomCallbackRegistered.store(true);
    // An answer for device 0 sets two flags, not three: the speaker's flag comes only with its own
    // answer, after which the flags read 7.
    Answer(0, 0, 1);  // all opened: camera and microphone
    EXPECT_EQ(M()->byom.flags.load(), static_cast<uint32_t>(BYOM_FLAG_CAMERA | BYOM_FLAG_MIC));
    EXPECT_EQ(M()->byomStatus.load(), 1u);
    Answer(4, 0, 1);
    EXPECT_EQ(M()->byom.flags.load(), 7u);
    Answer(1, 0, 0);  // camera closed: placeholder
    EXPECT_EQ(M()->byom.flags.load(), static_cast<uint32_t>(BYOM_FLAG_MIC | BYOM_FLAG_SPEAKER));
    EXPECT_EQ(ProjectionVDevGetCameraState(), 3u);
    // The speaker is still open here, yet byomStatus falls to 0: it does not keep the status up
    // once camera and microphone are closed.
    Answer(2, 0, 0);  // microphone closed too: the status callback hears 0
    EXPECT_EQ(M()->byom.flags.load(), static_cast<uint32_t>(BYOM_FLAG_SPEAKER));
    EXPECT_EQ(M()->byomStatus.load(), 0u);
    Answer(4, 0, 0);
    EXPECT_EQ(M()->byom.flags.load(), 0u);

    // Without a registered status callback an answer changes nothing.
    M()->byomCallbackRegistered.store(false);
    Answer(4, 0, 1);
    EXPECT_EQ(M()->byom.flags.load(), 0u);
}

TEST_F(Byom, DeviceNoticeClosesTheDeviceItStopped)
{
    // The flags are set directly, so the notice finds three open devices without any open or
    // answer being played first.
    M()->byom.flags.store(7u);
    FeedJson(51002, "{\"rootType\":\"BYOMNotice\",\"deviceType\":2}");
    Json::Value v = OnlyRequest();
    EXPECT_EQ(v["cmdID"].asUInt(), 2u);
    EXPECT_EQ(v["requestCmd"].asUInt(), 0u);
    // The flag is gone as soon as the notice is handled, without waiting for a 51001 answer to the
    // close.
    EXPECT_EQ(M()->byom.flags.load(), static_cast<uint32_t>(BYOM_FLAG_CAMERA | BYOM_FLAG_SPEAKER));
    ClearSent();
    FeedJson(51002, "{\"rootType\":\"BYOMNotice\",\"deviceType\":0}");
    EXPECT_EQ(OnlyRequest()["cmdID"].asUInt(), 0u);
    EXPECT_EQ(M()->byom.flags.load(), 0u);
    ClearSent();
    // 3 is not a device number and is not read as camera plus microphone. A missing deviceType
    // must not be taken for 0 either, since that would close everything.
    FeedJson(51002, "{\"rootType\":\"BYOMNotice\",\"deviceType\":3}");
    FeedJson(51002, "{\"rootType\":\"BYOMNotice\"}");
    EXPECT_TRUE(SentMessages().empty());
}

TEST_F(Byom, StopAllClosesEveryOpenDevice)
{
    M()->byom.flags.store(BYOM_FLAG_CAMERA | BYOM_FLAG_SPEAKER);
    M()->byomCallbackRegistered.store(false);
    ProjectionByomStopAllDevices();  // without the status callback: nothing
    EXPECT_TRUE(SentMessages().empty());
    M()->byomCallbackRegistered.store(true);
    M()->trust.byomTrustStatus.store(CONF_TRUST_TRUSTED);
    ProjectionByomStopAllDevices();
    std::vector<Sent> sent = SentMessages();
    // One request per open device, camera before speaker, and none for the microphone, whose flag
    // is clear. A single close for device 0 would fail here.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(ParseRequest(sent[0])["cmdID"].asUInt(), 1u);
    EXPECT_EQ(ParseRequest(sent[1])["cmdID"].asUInt(), 4u);
    EXPECT_EQ(ParseRequest(sent[1])["requestCmd"].asUInt(), 0u);
}

TEST_F(Byom, CameraWatchAsksForTheStartBandwidthOnce)
{
    // The second tick has to find the request already made and stay silent.
    ProjectionClientByomCameraWatchTickForTest();
    ProjectionClientByomCameraWatchTickForTest();
    EXPECT_EQ(projtest::CountLines("Send  RTCP_RTPFB_TMMBR 0 --> 4096"), 1u);
    // The shorter text also matches requests with other numbers, so a second one such as from 4096
    // to something else would be counted here.
    EXPECT_EQ(projtest::CountLines("Send  RTCP_RTPFB_TMMBR"), 1u);
}

}  // namespace
