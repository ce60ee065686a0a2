// The audio decoder media and its control in the real media-control server, against the
// stand-in audio service through the real audio client (the audio devices' test rig).
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

#include "audio_codec_chr_statistics.h"
#include "audio_codec_impl.h"
#include "audio_codec_interface.h"
#include "media_control.h"
#include "media_stream.h"
#include "rtp_channel_notify.h"
#include "speaker_env.h"
#include "vyra_audio_msg.h"
#include "vyra_test_wait.h"

namespace spk_test {
namespace {

using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;
constexpr uint32_t kRcvChannel = 0xAA000007;

audtest::Bytes Codecs()
{
    audtest::Bytes b(VYRA_AUDIO_CODEC_CAP_LEN, 0);
    const uint32_t one = 1;
    std::memcpy(b.data() + 4, &one, 4);              // G.711U
    std::memcpy(b.data() + (1 + 10 * 17) * 4, &one, 4);  // Opus
    return b;
}

class AudioDecoderTest : public SpeakerTest {
protected:
    void SetUp() override
    {
        SpeakerTest::SetUp();
        audtest::AudioCtrl::Answer(AUD_SER_MSG_GET_CODEC_CAPABILITY, Codecs());
        audtest::AudioCtrl::Answer(AUD_SER_MSG_CREATE_RCV_CHANNEL, audtest::U32s({kRcvChannel}));
        for (uint32_t id : {AUD_SER_MSG_IN_STREAM_START, AUD_SER_MSG_RTP_DEC_BUF_ID, AUD_SER_MSG_RTP_BUF_DESOTRY,
                            AUD_SER_MSG_RTP_BUF_ACTIVE_ON}) {
            audtest::AudioCtrl::Answer(id, audtest::U32s({0}));
        }
    }
    static Media &Decoders()
    {
        Media *media = IMedia::GetMedia(static_cast<int>(kMediaAudioDec));
        EXPECT_NE(media, nullptr);
        return *media;
    }
    static AudioCodecInterface &Codec(MediaControl &control)
    {
        return *static_cast<AudioCodecInterface *>(control.Interfaces());
    }
    static int Set(MediaControl &control, const std::string &json)
    {
        std::unique_ptr<Parameters> set = Codec(control).CreateParam();
        EXPECT_EQ(set->InitMembers(json), 0) << json;
        return Codec(control).SetCodecParam(*set);
    }
};

TEST_F(AudioDecoderTest, SettingsTakeTheFirstBranchThatHolds)
{
    EXPECT_EQ(Decoders().Name(), "AudioDecoder");
    MediaControl *control = nullptr;
    std::vector<int> results;
    OnServer([&] {
        control = Decoders().OpenControl(0);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(Codec(*control).GetChannelId(), kRcvChannel);
        results = {
            // FEC before any codec: nothing to merge into.
            Set(*control, "{\"fec\":{\"enable\":true,\"version\":2}}"),
            // Codec and jitter depth: only the codec (the first branch).
            Set(*control, "{\"codecInfo\":{\"codecType\":0,\"sample\":0,\"channels\":1,\"bitrate\":64},\"jitNum\":3}"),
            // A second codec: a capability.
            Set(*control, "{\"codecInfo\":{\"codecType\":4,\"sample\":5,\"channels\":1,\"bitrate\":32}}"),
            // FEC after: merged into the codec and every capability, all resent.
            Set(*control, "{\"fec\":{\"enable\":true,\"version\":2}}"),
            Set(*control, "{\"jitNum\":4}"),
            Set(*control, "{\"delayEnable\":false}"),
            Set(*control, "{\"waterMark\":\"room\"}"),
        };
    });
    EXPECT_EQ(results, (std::vector<int>{-1, 0, 0, 0, 0, -1, 0}));
    EXPECT_TRUE(Logged("1|SetParam|m_codecParam is null"));
    (void)Posted(AUD_SER_MSG_JITT_CTRL);
    EXPECT_EQ(Requests(AUD_SER_MSG_SET_RCV_CODEC).size(), 2u);
    EXPECT_EQ(Requests(AUD_SER_MSG_SET_RCV_CODEC_CAP).size(), 2u);
    EXPECT_EQ(Posted(AUD_SER_MSG_JITT_CTRL), (Pairs{{kRcvChannel, 4}}));
    EXPECT_EQ(Posted(AUD_SER_MSG_SET_STREAM_DELAY), Pairs{});
    EXPECT_EQ(Requests(AUD_SER_MSG_SET_WATER_MARK_INFO).size(), 1u);

    // The lip-sync delay: the configured delay plus the extra one, applied once enabled.
    auto *manager = static_cast<AudioCodecManagerInterface *>(Decoders().Interfaces());
    ClearRequests();
    OnServer([&] {
        manager->SetExtraDelay(30);
        EXPECT_EQ(Set(*control, "{\"delayEnable\":true}"), 0);
    });
    EXPECT_EQ(Posted(AUD_SER_MSG_SET_STREAM_DELAY), (Pairs{{kRcvChannel, 30}}));
    // A second decoder with its delay enabled: the change reaches each of them.
    MediaControl *other = nullptr;
    OnServer([&] {
        other = Decoders().OpenControl(0);
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(Set(*other, "{\"delayEnable\":true}"), 0);
    });
    ClearRequests();
    SetConfig("AUDIO.AVSYNC", "120");
    WaitLogged("key AUDIO.AVSYNC value 120");
    EXPECT_EQ(Posted(AUD_SER_MSG_SET_STREAM_DELAY), (Pairs{{kRcvChannel, 150}, {kRcvChannel, 150}}));
    OnServer([&] {
        EXPECT_EQ(other->Print(), "channelId: 0xaa000007 AudDelay[enable: 1 time: 150]");
        Decoders().CloseControl(*other);
    });
    MediaControl *later = nullptr;
    OnServer([&] {
        later = Decoders().OpenControl(0);
        ASSERT_NE(later, nullptr);
        EXPECT_EQ(later->Print(), "channelId: 0xaa000007 AudDelay[enable: 0 time: 150]");
        Decoders().CloseControl(*later);
        manager->SetExtraDelay(0);
    });
    SetConfig("AUDIO.AVSYNC", "0");
    WaitLogged("key AUDIO.AVSYNC value 0");

    // Sources: duplicates recorded, one removal takes them all.
    ClearRequests();
    OnServer([&] {
        AudioCodecInterface &c = Codec(*control);
        results = {c.AddSource(0xBB000001), c.AddSource(0xBB000001), c.DelSource(0xBB000001), c.SendDtmf({'1'}, 0, 0)};
    });
    EXPECT_EQ(results, (std::vector<int>{0, 0, 0, -1}));
    EXPECT_TRUE(Logged("1|SendDtmf|Not used. Used encoder instead."));
    EXPECT_EQ(Posted(AUD_SER_MSG_DEV_STREAM_CONNECT), (Pairs{{0xBB000001, kRcvChannel}, {0xBB000001, kRcvChannel}}));
    EXPECT_EQ(Posted(AUD_SER_MSG_DEV_STREAM_DISCONNECT), (Pairs{{0xBB000001, kRcvChannel}}));

    // Started on its own (no raw-audio or transfer stream): the default speaker, the receive
    // stream, local playback; stopped: playback off, the receive stream stopped.
    ClearRequests();
    OnServer([&] {
        EXPECT_EQ(control->Start(), 0);
        EXPECT_EQ(control->Start(), 0);
        control->Suspend();
        (void)control->Stop();
    });
    EXPECT_TRUE(Logged("2|OnStart|audio decoder has been started."));
    EXPECT_EQ(Posted(AUD_SER_MSG_DEV_STREAM_CONNECT), (Pairs{{kRcvChannel, 0}}));
    EXPECT_EQ(Posted(AUD_SER_MSG_DEV_STREAM_DISCONNECT), (Pairs{{kRcvChannel, 0}, {kRcvChannel, 0}}));
    EXPECT_EQ(Posted(AUD_SER_MSG_IN_STREAM_START), (Pairs{{kRcvChannel, 1}, {kRcvChannel, 0}}));

    // Queues: activation only for its own two.
    ClearRequests();
    OnServer([&] {
        Media channelMedia(0x3000000, "peer_rtp");
        struct Peer : MediaControl {
            explicit Peer(IMedia &m) : MediaControl(m, 1) {}
            int OnStart(MediaStream *) override { return 0; }
            int OnStop(MediaStream *) override { return 0; }
            int OnCreate() override { return 0; }
            void OnDestroy() override {}
            void SetParam(Parameters &) override {}
        } rtp(channelMedia);
        std::vector<unsigned> queues = {0x61, 0x62, 0x63};
        control->ConnectQueue(queues, rtp);
        control->ActivateQueue(0x61, true);
        control->ActivateQueue(0x63, true);
        control->ActivateQueue(0x64, true);
    });
    EXPECT_EQ(Requests(AUD_SER_MSG_RTP_DEC_BUF_ID).size(), 2u);
    EXPECT_EQ(Requests(AUD_SER_MSG_RTP_BUF_ACTIVE_ON).size(), 2u);
    // {queue, channel, queue type}: the RTP queue as type 0 and the RTCP queue as type 1, set
    // without activation, then activated one by one.
    auto triples = [](uint32_t msgId) {
        std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> out;
        for (const audtest::Received &r : Requests(msgId)) {
            out.emplace_back(static_cast<uint32_t>(r.param1), static_cast<uint32_t>(r.param2), r.word >> 16);
        }
        return out;
    };
    const std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> queues = {{0x61, kRcvChannel, 0},
                                                                           {0x63, kRcvChannel, 1}};
    EXPECT_EQ(triples(AUD_SER_MSG_RTP_DEC_BUF_ID), queues);
    EXPECT_EQ(triples(AUD_SER_MSG_RTP_BUF_ACTIVE_ON), queues);
    EXPECT_TRUE(Logged("1|ActivateQueue|Activate audio decoder queue failed: 0xffffffff!"));

    // As an observer of the RTP channel it follows, the decoder cannot take another payload.
    auto *notify = dynamic_cast<RtpChannelNotify *>(control);
    ASSERT_NE(notify, nullptr);
    EXPECT_EQ(notify->kind, RtpChannelNotify::kRtpChannelKind);
    ClearRequests();
    OnServer([&] {
        std::vector<RtpFlowInfo> flows;
        notify->RecvIframeRequest(*control);
        notify->RecvFlowRequest(*control, flows);
        notify->RecvRateAdjustRequest(*control, 64);
        notify->RecvPayloadChanged(*control, 111);
        notify->RecvReduceSendBitRate(*control, 32);
    });
    EXPECT_TRUE(Logged("1|RecvPayloadConflict|payload conflict is not supported, audio decoder!"));
    EXPECT_EQ(Requests(AUD_SER_MSG_SET_RCV_CODEC).size(), 0u);

    OnServer([&] { Decoders().CloseControl(*control); });
    // The channel's deletion is posted: it may reach the audio service after the close returns.
    const auto deletions = [] {
        return Requests(AUD_SER_MSG_DEL_RCV_CODEC).size() + Posted(AUD_SER_MSG_DEL_RCV_CHANNEL).size();
    };
    EXPECT_TRUE(vyra::test::WaitFor([&] { return deletions() >= 2u; }, 30000));
    EXPECT_EQ(deletions(), 2u);
}

// A stream of one type, standing in for the stream plug-ins' audio streams.
class TypedGroup : public MediaStreamGroup {
public:
    explicit TypedGroup(int type) : MediaStreamGroup(type, 4) {}
};
class TypedStream : public MediaStream {
public:
    explicit TypedStream(MediaStreamGroup &group) : MediaStream(group, 1) {}
    int Start() override { return 0; }
    int Stop() override { return 0; }
    int Release() override { return 0; }
    std::string PrintStream() override { return ""; }
};

// Local playback for every stream but a transfer, the submix only for raw audio.
TEST_F(AudioDecoderTest, StartingFollowsTheStreamType)
{
    const uint32_t submix = 0xBB000010;
    Script([&](Engine &e) { e.outputs.push_back(Output(submix, "SUBMIX", 10)); });
    Restart();
    RaiseEvent(2, Words({submix, 1, 0}));
    struct Case {
        int type;
        Pairs connects;
    };
    const std::vector<Case> cases = {
        {0x4080000, {{kRcvChannel, 0}}},
        {0x4090000, {{kRcvChannel, submix}, {kRcvChannel, 0}}},
        {0x4280000, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        MediaControl *control = nullptr;
        OnServer([&] { control = Decoders().OpenControl(0); });
        ASSERT_NE(control, nullptr);
        TypedGroup group(c.type);
        ClearRequests();
        OnServer([&] {
            TypedStream stream(group);
            EXPECT_EQ(control->OnStart(&stream), 0);
        });
        EXPECT_EQ(Posted(AUD_SER_MSG_DEV_STREAM_CONNECT), c.connects);
        OnServer([&] {
            (void)control->Stop();
            Decoders().CloseControl(*control);
        });
    }
    RaiseEvent(2, Words({submix, 0, 0}));
}

// Without a speaker media the decoder still plays and stops: only the speaker's steps are
// left out, and the receive stream and local playback stop all the same.
TEST_F(AudioDecoderTest, WithoutASpeakerTheReceiveStreamAndLocalPlaybackStillStop)
{
    MediaControl *control = nullptr;
    OnServer([&] { control = Decoders().OpenControl(0); });
    ASSERT_NE(control, nullptr);
    Media absent(0x10f0000, "no speaker");
    Media *speaker = nullptr;
    ClearRequests();
    OnServer([&] {
        speaker = IMedia::GetMedia(0x10f0000);
        Media::RegisterMedia(absent, Parameters());
        EXPECT_EQ(control->Start(), 0);
        (void)control->Stop();
        Media::RegisterMedia(*speaker, Parameters());
    });
    EXPECT_TRUE(Logged("1|ActivateDefaultSpeaker|interface is null!"));
    EXPECT_TRUE(Logged("1|OnStop|interface is null!"));
    EXPECT_EQ(Posted(AUD_SER_MSG_IN_STREAM_START), (Pairs{{kRcvChannel, 1}, {kRcvChannel, 0}}));
    EXPECT_EQ(Posted(AUD_SER_MSG_DEV_STREAM_CONNECT), (Pairs{{kRcvChannel, 0}}));
    EXPECT_EQ(Posted(AUD_SER_MSG_DEV_STREAM_DISCONNECT), (Pairs{{kRcvChannel, 0}}));
    EXPECT_EQ(IMedia::GetMedia(0x10f0000), speaker);
    OnServer([&] { Decoders().CloseControl(*control); });
}

// The decoder of a transfer stream is the sending end of its sources.
TEST_F(AudioDecoderTest, OnATransferStreamTheChannelFeedsItsSources)
{
    const uint32_t source = 0xBB000002;
    struct Case {
        int type;
        Pairs connects;
        Pairs disconnects;
    };
    const std::vector<Case> cases = {
        {0x4280000, {{kRcvChannel, source}, {kRcvChannel, source}},
         {{source, kRcvChannel}, {source, kRcvChannel}, {kRcvChannel, source}}},
        {0x4080000, {{source, kRcvChannel}, {source, kRcvChannel}},
         {{source, kRcvChannel}, {source, kRcvChannel}, {source, kRcvChannel}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        TypedGroup group(c.type);
        TypedStream stream(group);
        MediaControl *control = nullptr;
        OnServer([&] { control = stream.CreateControl(static_cast<int>(kMediaAudioDec), 0); });
        ASSERT_NE(control, nullptr);
        ClearRequests();
        std::vector<int> results;
        OnServer([&] {
            AudioCodecInterface &codec = Codec(*control);
            results = {codec.AddSource(source), codec.AddSource(source)};
            // Both entries, in the engine's direction whatever the stream.
            codec.DisconnectAllSource();
            // One removal takes both: nothing is left to disconnect.
            results.push_back(codec.DelSource(source));
            codec.DisconnectAllSource();
        });
        EXPECT_EQ(results, (std::vector<int>{0, 0, 0}));
        EXPECT_EQ(Posted(AUD_SER_MSG_DEV_STREAM_CONNECT), c.connects);
        EXPECT_EQ(Posted(AUD_SER_MSG_DEV_STREAM_DISCONNECT), c.disconnects);
        OnServer([&] { stream.DestroyControl(static_cast<int>(kMediaAudioDec)); });
    }
    EXPECT_TRUE(Logged("transfer:VyraAudioStreamConnect src[0xaa000007] dst[0xbb000002]."));
    EXPECT_TRUE(Logged("transfer:VyraAudioStreamDisconnect src[0xaa000007] dst[0xbb000002]."));
}

TEST_F(AudioDecoderTest, TheRealTimeReportAndTheStatisticsComeFromTheEngine)
{
    MediaControl *control = nullptr;
    OnServer([&] { control = Decoders().OpenControl(0); });
    ASSERT_NE(control, nullptr);
    // Engine codec 17 (Opus), sample 5, 48 kbit/s, payload 111, word 5 = 7, word 6 = 9, and the
    // delay block 10, 20, 30, 40 in words 7 to 10.
    audtest::Bytes info = audtest::U32s({17, 5, 48, 0, 111, 7, 9, 10, 20, 30, 40});
    audtest::AudioCtrl::Answer(AUD_SER_MSG_GET_DEC_PARAM, info);
    AudioCodecBaseParameters real;
    int result = -1;
    OnServer([&] { result = Codec(*control).UpdateRealFromAudioCodec(real); });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(real.IsSet(AudioCodecImpl::kCodecInfo));
    EXPECT_EQ(real.codecType, AUDIO_CODEC_OPUS);
    EXPECT_EQ(real.sample, 5);
    EXPECT_EQ(real.bitrate, 48);
    EXPECT_EQ(real.realBitrate, 48u);
    EXPECT_EQ(real.payload, 111);
    EXPECT_EQ(real.realValue, 7.0f);
    EXPECT_EQ(real.realWord, 9u);
    // Held with the two halves exchanged; the consumer swaps them back into the engine's order.
    uint8_t held[16];
    std::memcpy(held, real.realDelay, 16);
    uint32_t engineOrder[4];
    std::memcpy(engineOrder, held + 8, 8);
    std::memcpy(engineOrder + 2, held, 8);
    EXPECT_EQ(engineOrder[0], 10u);
    EXPECT_EQ(engineOrder[1], 20u);
    EXPECT_EQ(engineOrder[2], 30u);
    EXPECT_EQ(engineOrder[3], 40u);

    // Statistics: 62 words of the engine into the 64 of the caller.
    std::vector<uint32_t> words(62);
    for (uint32_t i = 0; i < 62; ++i) {
        words[i] = 1000 + i;
    }
    audtest::Bytes stats(VYRA_AUDIO_RCV_STATISTICS_LEN, 0);
    std::memcpy(stats.data(), words.data(), 248);
    audtest::AudioCtrl::Answer(AUD_SER_MSG_GET_RECEIVE_STATISTICS, stats);
    AudioDecoderChrStatistics chr;
    std::memset(&chr, 0x5A, sizeof chr);
    OnServer([&] { result = Codec(*control).GetChrDecStatistics(chr); });
    EXPECT_EQ(result, 0);
    uint32_t out[64];
    std::memcpy(out, &chr, sizeof out);
    EXPECT_EQ(out[13], 1013u);
    EXPECT_EQ(out[14], 1015u);  // delay and jitter crossed
    EXPECT_EQ(out[15], 1014u);
    EXPECT_EQ(out[24], 1024u);
    EXPECT_EQ(out[25], 0xFFFFFFFFu);
    EXPECT_EQ(out[26], 1025u);
    EXPECT_EQ(out[27], 1026u);
    EXPECT_EQ(out[28], 0xFFFFFFFFu);
    EXPECT_EQ(std::memcmp(reinterpret_cast<uint8_t *>(&chr) + 116, stats.data() + 108, 10), 0);
    EXPECT_EQ(std::memcmp(reinterpret_cast<uint8_t *>(&chr) + 156, stats.data() + 148, 10), 0);
    EXPECT_EQ(std::memcmp(reinterpret_cast<uint8_t *>(&chr) + 208, stats.data() + 200, 9), 0);
    EXPECT_EQ(out[49], 1047u);
    EXPECT_EQ(out[51], 1049u);
    EXPECT_EQ(out[61], 1059u);
    EXPECT_EQ(out[63], 1061u);
    EXPECT_EQ(out[33], 0x5A5A5A5Au);  // unlisted words stay the caller's
    EXPECT_EQ(out[45], 0x5A5A5A5Au);
    OnServer([&] { Decoders().CloseControl(*control); });
}

} // namespace
} // namespace spk_test
