// The engine's capabilities mirrored and reported, its microphone events as JSON, the
// capability switches, the speakerphone of the wireless-audio set-up and the links to the room
// device's output.
#include <cstring>

#include "audio_codec_interface.h"
#include "media_json.h"
#include "mic_env.h"
#include "vyra_audio_msg.h"
#include "vyra_test_wait.h"

namespace mic_test {
namespace {

using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;
using spk_test::Logged;
using spk_test::Words;

class MicCapability : public MicTest {};

MediaJson Json(const std::string &call)
{
    MediaJson j;
    EXPECT_EQ(j.Deserialize(call.substr(call.find(' ') + 1)), 0) << call;
    return j;
}

TEST_F(MicCapability, TheEnginesCapabilitiesAreMirroredAndTheirChangesReported)
{
    spk_test::Script([](spk_test::Engine &e) {
        e.capability = std::vector<uint32_t>(16, 0);
        e.capability[1] = 1;
        e.capability[2] = 2;
        e.capability[7] = 1;
        e.capability[9] = 5;  // a value of 3 or more reads 0
        e.capability[14] = 1;
    });
    std::vector<uint32_t> caps;
    OnServer([&] {
        Mic().ReloadMicInfo();
        for (uint32_t i : {0u, 1u, 2u, 6u, 8u, 9u, 12u}) {
            caps.push_back(Mic().GetAudioSupportCap(i));
        }
    });
    EXPECT_EQ(caps, (std::vector<uint32_t>{1, 2, 0, 1, 1, 0, 1}));  // 12 reads index 0
    EXPECT_TRUE(Logged("VyraAudioGetCapability ret 0 AcousticBaffle[1], muteDetect[2], waterMark[5], aiDenoise[1], "
                       "fenceCir[1], fenceT[0]"));

    MicObserver mic(MicNotify::kMicKind);
    mic.Listen(MicMedia(), {false, 0, 0});
    // The same words: only indexes 3 to 7 are told.
    std::vector<uint32_t> words(16, 0);
    words[1] = 1;
    words[2] = 2;
    words[9] = 5;
    words[14] = 1;
    std::vector<uint8_t> record(64);
    std::memcpy(record.data(), words.data(), 64);
    RaiseEvent(13, record);
    std::vector<std::string> calls = mic.Take();
    ASSERT_EQ(calls.size(), 5u);
    for (size_t i = 0; i < calls.size(); ++i) {
        MediaJson j = Json(calls[i]);
        EXPECT_EQ(j["event"].AsUInt(), 3u + i);
        EXPECT_EQ(j["cap"].AsUInt(), i == 3 ? 1u : 0u);  // index 6: the AI denoise word at load
    }
    EXPECT_TRUE(Logged("1|BusinessNotifyEvent|m_audioSupportCap[6]=1"));
    // The mute detection changed: told with the rest.
    words[2] = 0;
    std::memcpy(record.data(), words.data(), 64);
    RaiseEvent(13, record);
    calls = mic.Take();
    ASSERT_EQ(calls.size(), 6u);
    MediaJson first = Json(calls[0]);
    EXPECT_EQ(first["event"].AsUInt(), 1u);
    EXPECT_EQ(first["cap"].AsUInt(), 0u);
    mic.Quit(MicMedia());
}

TEST_F(MicCapability, EngineEventsReachTheObserversAsJson)
{
    MicObserver mic(MicNotify::kMicKind);
    mic.Listen(MicMedia(), {false, 0, 0});
    std::vector<uint8_t> code(40, 'C');  // no terminator within the code block
    code[2] = '7';
    struct Case {
        uint32_t event;
        std::vector<uint8_t> data;
        std::string json;
    };
    const std::vector<Case> cases = {
        {12, Words({4}), "{\"data\":4,\"event\":0}"},
        {11, Words({1}), "{\"data\":1,\"event\":1}"},
        {14, Words({1}), "{\"event\":5}"},
        {23, Words({2}), "{\"event\":10,\"status\":2}"},
        {21, code, "{\"event\":4,\"projectionCode\":\"CC7CCCCCCCCCCCCC\"}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.event);
        RaiseEvent(c.event, c.data);
        const std::vector<std::string> calls = mic.Take();
        ASSERT_EQ(calls.size(), 1u);
        MediaJson expected;
        ASSERT_EQ(expected.Deserialize(c.json), 0);
        EXPECT_TRUE(Json(calls[0]) == expected) << calls[0];
    }
    EXPECT_TRUE(Logged("project code notify"));
    // Event ids other than their own are refused.
    OnServer([] {
        const uint32_t one = 1;
        Mic().RecvMuteDetection(12, &one);
        Mic().RecvHowling(11, &one);
    });
    EXPECT_TRUE(Logged("1|RecvMuteDetection|Microphone receivce error eventId[12]"));
    EXPECT_TRUE(Logged("1|RecvHowling|Microphone receivce error eventId[11]"));
    EXPECT_TRUE(mic.Take().empty());
    mic.Quit(MicMedia());

    ClearRequests();
    OnServer([] { Mic().SetProjectionCode("12345678"); });
    (void)Posted(AUD_SER_MSG_SET_ULTRA_PROJECTION_INFO);
    EXPECT_EQ(Requests(AUD_SER_MSG_SET_ULTRA_PROJECTION_INFO).size(), 1u);
    EXPECT_TRUE(Logged("set project code ret 0"));
}

TEST_F(MicCapability, CapabilitySwitchesReachTheEngineOnlyWhenTheyChange)
{
    ClearRequests();
    OnServer([] {
        Mic().RefreshAudioCapbility(16, 1);
        Mic().RefreshAudioCapbility(0xFFFFFFFFu, 1);
    });
    EXPECT_EQ(Posted(AUD_SER_MSG_SET_AUDIO_CAP), Pairs{});
    // Enabled, but the set-up does not allow it (no camera is the video source): closed, once.
    OnServer([] {
        Mic().RefreshAudioCapbility(7, 1);
        Mic().RefreshAudioCapbility(7, 1);
        Mic().RefreshAudioCapbility(7, 0);
    });
    EXPECT_EQ(Posted(AUD_SER_MSG_SET_AUDIO_CAP), (Pairs{{7, 0}}));
    EXPECT_TRUE(Logged("switch cap 7 into close"));
}

TEST_F(MicCapability, TheSpeakerphoneFollowsTheWirelessAudioSetUp)
{
    int result = 0;
    OnServer([&] { result = Mic().SwitchSonnex(0x1150000, 0x10f0001, 1); });
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(Logged("1|SwitchSonnex|type[0x10f0000] isn't SonnexType"));

    const uint32_t typeC = 0x1090100;
    ClearRequests();
    OnServer([&] {
        // The stream flag alone: no device carries the wireless audio.
        EXPECT_EQ(Mic().SwitchSonnex(0x41a0000, typeC, 1), 0);
        // Both flags with the speakerphone's link down: the device is taken, its input stays out.
        EXPECT_EQ(Mic().SwitchSonnex(0x1150000, typeC, 1), 0);
        // Again: nothing changes, nothing is asked.
        EXPECT_EQ(Mic().SwitchSonnex(0x1150000, typeC, 1), 0);
    });
    EXPECT_EQ(Posted(AUD_SER_MSG_DEV_STREAM_DISCONNECT), (Pairs{{0xAA000006, 0}}));
    EXPECT_EQ(Posted(AUD_SER_MSG_DEV_STREAM_CONNECT), Pairs{});
    EXPECT_TRUE(Logged("old state[0], new state[0],old deviceId[0x1090100], new deviceId[0x1090100]"));

    // The speakerphone's link comes up: its input joins stream endpoint 0.
    ClearRequests();
    RaiseEvent(1, Words({0xAA000006, 1, 0}));
    EXPECT_EQ(Posted(AUD_SER_MSG_DEV_STREAM_CONNECT), (Pairs{{0xAA000006, 0}}));
    EXPECT_TRUE(Logged("enable sonnex[aa000006]"));
    ClearRequests();
    OnServer([&] { EXPECT_EQ(Mic().SwitchSonnex(0x41a0000, typeC, 0), 0); });
    EXPECT_EQ(Posted(AUD_SER_MSG_DEV_STREAM_DISCONNECT), (Pairs{{0xAA000006, 0}}));
    RaiseEvent(1, Words({0xAA000006, 0, 0}));
}

TEST_F(MicCapability, InputsAreLinkedToTheRoomDevicesOutputByName)
{
    spk_test::Script([](spk_test::Engine &e) {
        e.inputs.push_back(spk_test::Input(0xAA000020, "HDMI IN", 1));
        e.outputs.push_back(spk_test::Output(0xBB000008, "Android HDMI", 8));
    });
    Restart();
    OnServer([] { Mic().ReloadMicInfo(); });
    ClearRequests();
    OnServer([] {
        // No raw-audio stream and no input of that name.
        Mic().ConnectToAndroid("WIRELESS", 1);
        Mic().ConnectToAndroid("HDMI IN", 1);
        // A name of another type ends the walk.
        Mic().ConnectToAndroid("USB Mic", 1);
        Mic().ConnectToAndroid("HDMI IN", 0);
    });
    EXPECT_EQ(Posted(AUD_SER_MSG_DEV_STREAM_CONNECT), (Pairs{{0xAA000020, 0xBB000008}}));
    EXPECT_EQ(Posted(AUD_SER_MSG_DEV_STREAM_DISCONNECT), (Pairs{{0xAA000020, 0xBB000008}}));
    EXPECT_TRUE(Logged("connect 0xaa000020 to 0xbb000008, ret = 0"));
}

// The wireless projection's audio: the decoder channels of the raw-audio streams that run or
// are suspended reach the room device's output.
TEST_F(MicCapability, TheWirelessInputLinksTheDecodersOfRunningRawAudioStreams)
{
    spk_test::Script([](spk_test::Engine &e) { e.outputs.push_back(spk_test::Output(0xBB000008, "Android HDMI", 8)); });
    Restart();
    audtest::AudioCtrl::Answer(AUD_SER_MSG_RTP_BUF_DESOTRY, audtest::U32s({0}));
    spk_test::TestStream running(spk_test::RawAudioGroup());
    spk_test::TestStream suspended(spk_test::RawAudioGroup());
    spk_test::TestStream created(spk_test::RawAudioGroup());
    spk_test::TestStream noDecoder(spk_test::RawAudioGroup());
    const std::vector<std::pair<spk_test::TestStream *, uint32_t>> decoders = {
        {&running, 0xAA000021}, {&suspended, 0xAA000022}, {&created, 0xAA000023}};
    for (const auto &d : decoders) {
        audtest::AudioCtrl::Answer(AUD_SER_MSG_CREATE_RCV_CHANNEL, audtest::U32s({d.second}));
        MediaControl *control = nullptr;
        OnServer([&] { control = d.first->CreateControl(static_cast<int>(kMediaAudioDec), 0); });
        ASSERT_NE(control, nullptr);
    }
    OnServer([&] {
        running.RunStatusNotify(IMediaStream::RUNNING);
        suspended.RunStatusNotify(IMediaStream::SUSPEND);
        noDecoder.RunStatusNotify(IMediaStream::RUNNING);
    });
    ClearRequests();
    OnServer([] {
        Mic().ConnectToAndroid("WIRELESS", 1);
        Mic().ConnectToAndroid("WIRELESS", 0);
        // Another name reaches no stream.
        Mic().ConnectToAndroid("WIRELESS 2", 1);
    });
    EXPECT_EQ(Posted(AUD_SER_MSG_DEV_STREAM_CONNECT), (Pairs{{0xAA000021, 0xBB000008}, {0xAA000022, 0xBB000008}}));
    EXPECT_EQ(Posted(AUD_SER_MSG_DEV_STREAM_DISCONNECT), (Pairs{{0xAA000021, 0xBB000008}, {0xAA000022, 0xBB000008}}));
    EXPECT_TRUE(Logged("1|ConnectWireLessToAndroid|audioDec is nullprt!"));
    OnServer([&] {
        for (const auto &d : decoders) {
            d.first->DestroyControl(static_cast<int>(kMediaAudioDec));
        }
    });
}

} // namespace
} // namespace mic_test
