// The engine's sources linked to the speakers' ports and the submix fed with its sources, as
// the stand-in audio service sees the connect and disconnect requests.
#include "audio_codec_interface.h"
#include "media_json.h"
#include "mic_manager_interface.h"
#include "speaker_env.h"
#include "speaker_events.h"
#include "vyra_audio_msg.h"
#include "vyra_test_wait.h"

namespace spk_test {
namespace {

using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;

class SpeakerLinks : public SpeakerTest {
protected:
    static MicManagerInterface &Mic()
    {
        Media *media = IMedia::GetMedia(static_cast<int>(kDeviceMic));
        EXPECT_NE(media, nullptr);
        return *static_cast<MicManagerInterface *>(media->Interfaces());
    }
    static Pairs Connects() { return Posted(AUD_SER_MSG_DEV_STREAM_CONNECT); }
    static Pairs Disconnects() { return Posted(AUD_SER_MSG_DEV_STREAM_DISCONNECT); }
};

TEST_F(SpeakerLinks, EngineSourcesAreLinkedToTheFirstOutputOfTheirTypeAndUnlinkedTogether)
{
    Script([](Engine &e) { e.inputs = {Input(0xAA000011, "HDMI IN", 1)}; });
    struct Case {
        uint32_t inputType;
        uint32_t source;
        uint32_t outputType;
        int32_t result;
        Pairs connects;
        Pairs disconnects;
        const char *line;
    };
    const std::vector<Case> cases = {
        {1, 0xAA000101, 3, 0, {{0xAA000101, 0xBB000002}}, {},
         "VyraAudioStreamConnect newSrcId[0xaa000101] src[0xaa000011] dst[0xbb000002] ret[0]."},
        // Linked again (as another input type): requested again, recorded once.
        {3, 0xAA000101, 3, 0, {{0xAA000101, 0xBB000002}}, {}, nullptr},
        {6, 0xAA000102, 3, 0, {{0xAA000102, 0xBB000002}}, {}, "src[0xffffffff] dst[0xbb000002]"},
        // No output of type 9: the request goes with port -1, which the client refuses.
        {1, 0xAA000103, 9, 1, {}, {}, "dst[0xffffffff] ret[1]."},
        {12, 0, 3, -1, {}, {}, "1|LinkWirelessProjectionChannel|channelIds is empty"},
        {99, 0, 3, -1, {}, {}, "1|OnAudioEngineConnect|unsupported inputType 0x63."},
        // A source the client refuses: the link is recorded all the same.
        {1, 0x12000001, 3, 1, {}, {},
         "VyraAudioStreamConnect newSrcId[0x12000001] src[0xaa000011] dst[0xbb000002] ret[1]."},
        {18, 0, 3, -1, {}, {{0xAA000101, 0xBB000002}, {0xAA000102, 0xBB000002}},
         "VyraAudioStreamDisconnect src[0x12000001] dst[0xbb000002] ret[1]."},
        {18, 0, 3, -1, {}, {}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.inputType) + " -> " + std::to_string(c.outputType));
        ClearRequests();
        int32_t result = 7;
        OnServer([&] { result = Spk().OnAudioEngineConnect(AudLinkInfo{c.inputType, c.source, c.outputType}); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(Connects(), c.connects);
        EXPECT_EQ(Disconnects(), c.disconnects);
        if (c.line != nullptr) {
            EXPECT_TRUE(Logged(c.line)) << c.line;
        }
    }
    EXPECT_TRUE(Logged("LinkAudioChannel from src[0x12] to dst[0x3]."));

    // The recorded links outlive a rebuild of the table: an unlink after it still finds them.
    OnServer([] { (void)Spk().OnAudioEngineConnect(AudLinkInfo{1, 0xAA000105, 3}); });
    Restart();
    ClearRequests();
    OnServer([] { (void)Spk().OnAudioEngineConnect(AudLinkInfo{18, 0, 3}); });
    EXPECT_EQ(Disconnects(), (Pairs{{0xAA000105, 0xBB000002}}));

    // The engine's link event through the real binding.
    ClearRequests();
    RaiseEvent(10, Words({1, 0xAA000104, 2}));
    EXPECT_EQ(Connects(), (Pairs{{0xAA000104, 0xBB000003}}));
    OnServer([] { (void)Spk().OnAudioEngineConnect(AudLinkInfo{18, 0, 2}); });
}

// The wireless projection's source: the channels of the audio decoders of the raw-audio
// streams, linked to the output and unlinked with the rest of its links.
TEST_F(SpeakerLinks, TheProjectionSourceLinksTheDecoderChannelsOfTheRawAudioStreams)
{
    constexpr uint32_t kChannel = 0xAA000017;
    audtest::AudioCtrl::Answer(AUD_SER_MSG_CREATE_RCV_CHANNEL, audtest::U32s({kChannel}));
    audtest::AudioCtrl::Answer(AUD_SER_MSG_RTP_BUF_DESOTRY, audtest::U32s({0}));
    TestStream withDecoder(RawAudioGroup());
    TestStream without(RawAudioGroup());
    MediaControl *decoder = nullptr;
    OnServer([&] { decoder = withDecoder.CreateControl(static_cast<int>(kMediaAudioDec), 0); });
    ASSERT_NE(decoder, nullptr);
    ClearRequests();
    int32_t result = -1;
    OnServer([&] { result = Spk().OnAudioEngineConnect(AudLinkInfo{12, 0, 3}); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Connects(), (Pairs{{kChannel, 0xBB000002}}));
    EXPECT_TRUE(Logged("1|LinkWirelessProjectionChannel|decCodec is nullptr"));
    EXPECT_TRUE(Logged("VyraAudioStreamConnect src[0xaa000017] dst[0xbb000002] ret[0]."));
    ClearRequests();
    OnServer([&] { result = Spk().OnAudioEngineConnect(AudLinkInfo{18, 0, 3}); });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(Disconnects(), (Pairs{{kChannel, 0xBB000002}}));
    OnServer([&] { withDecoder.DestroyControl(static_cast<int>(kMediaAudioDec)); });
}

TEST_F(SpeakerLinks, TheSubmixFeedsItsSourcesWhileTheSubmixSpeakerIsConnected)
{
    Observer speaker(SpeakerNotify::kSpeakerKind);
    speaker.Listen(SpeakerMedia(), {false, 0, 0});
    Script([](Engine &e) {
        e.outputs.push_back(Output(0xBB000010, "SUBMIX", 10));
        e.inputs = {Input(0xAA000001, "TRS Mic", 0), Input(0xAA000003, "USB Mic", 4),
                    Input(0xAA000005, "Cast Mic", 10)};
    });
    Restart();
    OnServer([] { Mic().ReloadMicInfo(); });
    (void)speaker.Take();
    const uint32_t submix = 0xBB000010;

    // Registered while the submix speaker is out: nothing is connected.
    ClearRequests();
    OnServer([] { Spk().SwitchSubmixSources({0xAA000001, 0xAA000003}, true); });
    EXPECT_EQ(Connects(), Pairs{});

    // The submix speaker comes in: the line and cast inputs join; the line input stays out.
    RaiseEvent(2, Words({submix, 1, 0}));
    EXPECT_EQ(speaker.Take(), (std::vector<std::string>{"event {\n\t\"data\" : 1,\n\t\"event\" : 3\n}\n",
                                                        "port 0x10f0003 1 0 SUBMIX"}));
    EXPECT_EQ(Connects(), (Pairs{{0xAA000003, submix}, {0xAA000005, submix}}));

    // Line inputs into the submix, and out again, through the configuration service.
    ClearRequests();
    SetConfig("AUDIO.LINEIN_LOCALOUT", "1");
    ASSERT_TRUE(vyra::test::WaitFor([] { return !Requests(AUD_SER_MSG_DEV_STREAM_CONNECT).empty(); }, 30000));
    OnServer([] {});
    EXPECT_EQ(Connects(), (Pairs{{0xAA000001, submix}}));
    ClearRequests();
    SetConfig("AUDIO.LINEIN_LOCALOUT", "0");
    ASSERT_TRUE(vyra::test::WaitFor([] { return !Requests(AUD_SER_MSG_DEV_STREAM_DISCONNECT).empty(); }, 30000));
    OnServer([] {});
    EXPECT_EQ(Disconnects(), (Pairs{{0xAA000001, submix}}));

    // The submix speaker goes out: every connected source is disconnected and stays registered.
    ClearRequests();
    RaiseEvent(2, Words({submix, 0, 0}));
    EXPECT_EQ(Disconnects(), (Pairs{{0xAA000003, submix}, {0xAA000005, submix}}));
    ClearRequests();
    RaiseEvent(2, Words({submix, 1, 0}));
    EXPECT_EQ(Connects(), (Pairs{{0xAA000003, submix}, {0xAA000005, submix}}));

    // A source taken out is disconnected first; one never registered only refreshes.
    ClearRequests();
    OnServer([] {
        Spk().SwitchSubmixSource(0xAA000003, false);
        Spk().SwitchSubmixSource(0xAA000099, false);
    });
    EXPECT_EQ(Disconnects(), (Pairs{{0xAA000003, submix}}));
    EXPECT_EQ(Connects(), Pairs{});

    OnServer([] { Spk().SwitchSubmixSources({0xAA000001, 0xAA000005}, false); });
    RaiseEvent(2, Words({submix, 0, 0}));
    speaker.Quit(SpeakerMedia());
}

} // namespace
} // namespace spk_test
