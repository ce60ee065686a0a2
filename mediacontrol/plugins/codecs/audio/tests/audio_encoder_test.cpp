// The audio encoder media and its control in the real media-control server, against the
// stand-in audio service through the real audio client (the audio devices' test rig).
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <tuple>

#include "audio_codec_chr_statistics.h"
#include "audio_codec_impl.h"
#include "audio_codec_interface.h"
#include "media_control.h"
#include "media_json.h"
#include "speaker_env.h"
#include "vyra_audio_msg.h"
#include "vyra_test_wait.h"

namespace spk_test {
namespace {

using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;
using Triples = std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>;
constexpr uint32_t kSendChannel = 0xBB000005;

// The engine's codec list: G.711U (0) and Opus (17), FEC features 1 and 3 present.
audtest::Bytes CodecList(bool withFlags2)
{
    // The reply is laid out in 32-bit words: a codec's record takes 10 of them starting at word 1,
    // so codec 17 begins at word 1 + 170 = 171. The three FEC flags follow at words 191 to 193.
    // The copies in put are unchecked, so a new word has to stay inside the buffer.
    audtest::Bytes b(VYRA_AUDIO_CODEC_CAP_LEN, 0);
    auto put = [&](size_t word, uint32_t v) { std::memcpy(b.data() + word * 4, &v, 4); };
    put(1 + 10 * 0, 1);
    put(1 + 10 * 17, 1);
    put(1 + 10 * 9, 2);  // a supported word of 2 counts as absent
    put(191, 1);
    // A 2 here, not 0, shows that a flag has to be exactly 1 to count. With flags 1, 2, 1 the
    // capability test gets FEC version 5, that is 1 + 4, without the 2 of the middle flag.
    put(192, withFlags2 ? 1 : 2);
    put(193, 1);
    return b;
}

// A control of another media, the peer of a queue connection.
class PeerControl : public MediaControl {
public:
    // The encoder chooses how to wire its queues by the peer's media, so the type id given to that
    // Media is what matters and the overrides below do nothing.
    explicit PeerControl(IMedia &media) : MediaControl(media, 1) {}
    int OnStart(MediaStream *) override { return 0; }
    int OnStop(MediaStream *) override { return 0; }
    int OnCreate() override { return 0; }
    void OnDestroy() override {}
    void SetParam(Parameters &) override {}
};

class BandwidthObserver : public AudioEncoderNotify {
public:
    void RecvBandwidthNotify(MediaControl &control, int32_t bandwidth) override
    {
        // The relay holds the control's lock: another thread cannot take it.
        bool locked = true;
        // The probe needs its own thread, because a try_lock from the thread that already holds
        // the lock would prove nothing. A successful probe unlocks at once, and join() finishes
        // before locked is read, so the plain bool has no race.
        std::thread([&] {
            if (control.GetLock().try_lock()) {
                locked = false;
                control.GetLock().unlock();
            }
        }).join();
        calls.push_back({&control, bandwidth, locked});
    }
    struct Call {
        MediaControl *control;
        int32_t bandwidth;
        bool locked;
    };
    // Filled in during the notification and read by the tests after OnServer, which they rely on
    // to have run the lambda to its end.
    std::vector<Call> calls;
};

class AudioEncoderTest : public SpeakerTest {
protected:
    void SetUp() override
    {
        SpeakerTest::SetUp();
        // Opening a control creates its send channel, so this answer has to be in place before the
        // first OpenControl.
        audtest::AudioCtrl::Answer(AUD_SER_MSG_CREATE_SEND_CHANNEL, audtest::U32s({kSendChannel}));
        for (uint32_t id : {AUD_SER_MSG_OUT_STREAM_START, AUD_SER_MSG_RTP_BUF_DESOTRY, AUD_SER_MSG_RTP_BUF_ACTIVE_ON,
                            AUD_SER_MSG_RTP_ENC_BUF_ID}) {
            audtest::AudioCtrl::Answer(id, audtest::U32s({0}));
        }
        audtest::AudioCtrl::Answer(AUD_SER_MSG_GET_ENC_PARAM, audtest::Bytes(VYRA_AUDIO_ENC_PARAM_INFO_LEN, 0));
    }
    static Media &Encoders()
    {
        Media *media = IMedia::GetMedia(static_cast<int>(kMediaAudioEnc));
        EXPECT_NE(media, nullptr);
        return *media;
    }
    static AudioCodecInterface &Codec(MediaControl &control)
    {
        // The cast is unchecked: it holds for controls opened from the audio encoder media, whose
        // Interfaces() gives the codec interface.
        return *static_cast<AudioCodecInterface *>(control.Interfaces());
    }
    // The packet-buffer requests of msgId at the audio service: {buffer, channel, queue type}.
    static Triples QueueRequests(uint32_t msgId)
    {
        Triples out;
        for (const audtest::Received &r : Requests(msgId)) {
            // The queue type sits in the upper half of the word, so 0x00010000 gives type 1. The
            // lower half is dropped and is not checked by these tests.
            out.emplace_back(static_cast<uint32_t>(r.param1), static_cast<uint32_t>(r.param2), r.word >> 16);
        }
        return out;
    }
};

// The codec list is asked once per client session: this test asks it first.
TEST_F(AudioEncoderTest, ACapabilityTheEngineHasFillsTheListAndAFailureKeepsIt)
{
    EXPECT_EQ(Encoders().Name(), "AudioEncMan");
    auto *manager = static_cast<AudioCodecManagerInterface *>(Encoders().Interfaces());
    std::vector<std::unique_ptr<Parameters>> list;
    // One entry is put in beforehand so that a failing call which emptied or extended the list
    // would show up in its size.
    list.push_back(std::make_unique<Parameters>());
    uint32_t maxChannel = 77;
    int result = 0;
    // A one-byte reply makes the client call fail with 1, which the manager turns into -1.
    audtest::AudioCtrl::Answer(AUD_SER_MSG_GET_CODEC_CAPABILITY, audtest::Bytes(1, 0));
    OnServer([&] { result = manager->GetCapabilty(list, maxChannel); });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_TRUE(Logged("1|GetCapabilty|VyraAudioGetCodecCapability err ret[1]"));

    // The failed attempt must not count as the session's one request: this second call has to
    // reach the service again to see the full list.
    audtest::AudioCtrl::Answer(AUD_SER_MSG_GET_CODEC_CAPABILITY, CodecList(false));
    list.clear();
    OnServer([&] { result = manager->GetCapabilty(list, maxChannel); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(maxChannel, 77u);  // never written
    // Two entries, G.711U and then Opus in the order of their engine numbers. Codec 9, whose
    // supported word is 2, is left out.
    ASSERT_EQ(list.size(), 2u);
    MediaJson g711, opus;
    ASSERT_EQ(g711.Deserialize(list[0]->ToString()), 0);
    ASSERT_EQ(opus.Deserialize(list[1]->ToString()), 0);
    EXPECT_EQ(g711["codecType"].AsString(), "G711U");
    EXPECT_EQ(g711["audioChannels"].AsInt(), 0);
    EXPECT_EQ(g711["sampleRates"][0].AsUInt(), 0u);
    EXPECT_EQ(opus["codecType"].AsString(), "OPUS");
    EXPECT_EQ(opus["audioChannels"].AsInt(), 1);
    EXPECT_EQ(opus["sampleRates"][0].AsUInt(), 5u);
    EXPECT_EQ(g711["fec"]["version"].AsUInt(), 5u);  // flags 1 and 3: the second was 2
    EXPECT_EQ(opus["fec"]["version"].AsUInt(), 5u);
}

TEST_F(AudioEncoderTest, TheControlDrivesItsSendChannel)
{
    audtest::AudioCtrl::Answer(AUD_SER_MSG_GET_CODEC_CAPABILITY, CodecList(true));
    MediaControl *control = nullptr;
    OnServer([&] {
        control = Encoders().OpenControl(0);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(Codec(*control).GetChannelId(), kSendChannel);
        EXPECT_EQ(control->Print(), "channelId: 0xbb000005");
        EXPECT_EQ(control->Start(), 0);
        // Starting again is harmless: it returns 0 and logs, but the single start request expected
        // below shows that nothing more is sent to the engine.
        EXPECT_EQ(control->Start(), 0);
    });
    EXPECT_TRUE(Logged("2|OnStart|audio encoder has been started."));
    EXPECT_EQ(Posted(AUD_SER_MSG_OUT_STREAM_START), (Pairs{{kSendChannel, 1}}));

    // Codec settings: gain (refused by nothing here), then a FEC-only set resending the record.
    ClearRequests();
    // Starts at -1 so that a call that was never made cannot pass for a success.
    int result = -1;
    OnServer([&] {
        std::unique_ptr<Parameters> set = Codec(*control).CreateParam();
        ASSERT_EQ(set->InitMembers("{\"codecInfo\":{\"codecType\":0,\"payload\":0,\"bitrate\":64,\"sample\":0,"
                                   "\"channels\":1},\"gain\":40}"),
                  0);
        result = Codec(*control).SetCodecParam(*set);
    });
    EXPECT_EQ(result, 0);
    // The gain and the codec travel as separate messages, although one parameter set carried both.
    EXPECT_EQ(Posted(AUD_SER_MSG_SET_ENC_SEND_GAIN), (Pairs{{kSendChannel, 40}}));
    std::vector<audtest::Received> codecs = Requests(AUD_SER_MSG_SET_SEND_CODEC);
    ASSERT_EQ(codecs.size(), 1u);
    ClearRequests();
    // Neither set names a codec, so the encoder has to add the FEC settings to the codec record
    // kept from the previous step and send it again. That gives two codec requests, one per set,
    // while the separate FEC switch is posted for version 2 and not for version 4.
    OnServer([&] {
        std::unique_ptr<Parameters> fec = Codec(*control).CreateParam();
        ASSERT_EQ(fec->InitMembers("{\"fec\":{\"enable\":true,\"version\":2}}"), 0);
        result = Codec(*control).SetCodecParam(*fec);
        std::unique_ptr<Parameters> fec4 = Codec(*control).CreateParam();
        ASSERT_EQ(fec4->InitMembers("{\"fec\":{\"enable\":true,\"version\":4}}"), 0);
        (void)Codec(*control).SetCodecParam(*fec4);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Posted(AUD_SER_MSG_FEC_SWITCH), (Pairs{{kSendChannel, 1}}));  // version 2 only
    codecs = Requests(AUD_SER_MSG_SET_SEND_CODEC);
    ASSERT_EQ(codecs.size(), 2u);

    // Queues by peer.
    Media channelMedia(0x3000000, "peer_rtp");
    // The transfer and camera ids share the upper byte 0x01, which is the class 16777216
    // (0x1000000) in the error logged for the camera. The transfer peer is accepted all the same,
    // so the class alone does not decide.
    Media transferMedia(0x1140000, "peer_transfer");
    Media cameraMedia(0x1010000, "peer_camera");
    PeerControl rtp(channelMedia), transfer(transferMedia), camera(cameraMedia);
    ClearRequests();
    OnServer([&] {
        // An RTP peer has to bring three queues. Two are refused as a whole, so neither 0x71 nor
        // 0x72 appears in the requests below.
        std::vector<unsigned> two = {0x71, 0x72};
        control->ConnectQueue(two, rtp);
        std::vector<unsigned> three = {0x81, 0x82, 0x83};
        control->ConnectQueue(three, rtp);
        std::vector<unsigned> one = {0x91};
        control->ConnectQueue(one, transfer);
        control->ConnectQueue(one, camera);
    });
    EXPECT_TRUE(Logged("1|ConnectQueue|queue num not correct! given:2, need:3"));
    EXPECT_TRUE(Logged("1|ConnectQueue|audio enc, class type:16777216 error!"));
    EXPECT_TRUE(Logged("audio enc, set transfer bufId:0x91"));
    // Two requests come from the RTP peer and one from the transfer peer. The middle RTP queue,
    // 0x82, is never passed on, and the transfer buffer is set without being activated.
    EXPECT_EQ(Requests(AUD_SER_MSG_RTP_ENC_BUF_ID).size(), 3u);
    EXPECT_EQ(Requests(AUD_SER_MSG_RTP_BUF_ACTIVE_ON).size(), 2u);
    // {buffer, channel, queue type}: the RTP channel's data and control queues as types 0 and 1,
    // the transfer device's buffer as type 0.
    EXPECT_EQ(QueueRequests(AUD_SER_MSG_RTP_ENC_BUF_ID),
              (Triples{{0x81, kSendChannel, 0}, {0x83, kSendChannel, 1}, {0x91, kSendChannel, 0}}));
    EXPECT_EQ(QueueRequests(AUD_SER_MSG_RTP_BUF_ACTIVE_ON),
              (Triples{{0x81, kSendChannel, 0}, {0x83, kSendChannel, 1}}));

    // Sources are counted.
    ClearRequests();
    std::vector<int> results;
    OnServer([&] {
        AudioCodecInterface &c = Codec(*control);
        // The first add connects and the second raises the count to 2. The first removal brings it
        // back to 1, which is logged as still occupied, and the second disconnects. A third finds
        // nothing and returns -1. Source 0xAA000002 stays connected on purpose, for the closing
        // step at the end.
        results = {c.AddSource(0xAA000001), c.AddSource(0xAA000001), c.DelSource(0xAA000001),
                   c.DelSource(0xAA000001), c.DelSource(0xAA000001), c.AddSource(0xAA000002)};
    });
    EXPECT_EQ(results, (std::vector<int>{0, 0, 0, 0, -1, 0}));
    EXPECT_EQ(Posted(AUD_SER_MSG_DEV_STREAM_CONNECT), (Pairs{{0xAA000001, kSendChannel}, {0xAA000002, kSendChannel}}));
    EXPECT_EQ(Posted(AUD_SER_MSG_DEV_STREAM_DISCONNECT), (Pairs{{0xAA000001, kSendChannel}}));
    EXPECT_TRUE(Logged("input[0xaa000001] is occupied by times[1]."));

    // DTMF: 65 digits pass the control, which the client's 64-digit record refuses; 66 are refused.
    OnServer([&] {
        AudioCodecInterface &c = Codec(*control);
        results = {c.SendDtmf(std::vector<char>(64, '1'), 101, 0), c.SendDtmf(std::vector<char>(65, '1'), 101, 0),
                   c.SendDtmf(std::vector<char>(66, '1'), 101, 0)};
    });
    EXPECT_EQ(results, (std::vector<int>{0, -1, -1}));
    // Both refusals return -1, so the logs tell them apart: 66 digits are stopped in the control,
    // while 65 get as far as the client call, which fails with 0x1.
    EXPECT_TRUE(Logged("1|SendDtmf|dial.numberLen[66] is error!"));
    EXPECT_TRUE(Logged("1|SendDtmf|VyraAudioStreamSendDtmf failed:0x1"));

    // Statistics: floats, 64-bit counts, a loss as float and the low half of the redundancy word.
    std::vector<uint32_t> words(14, 0);
    // These three values are copied as raw float bits, unlike the loss in word 10, which is the
    // integer 3 and is converted to 3.0.
    const float vel = 1.5f, nel = 2.5f, scale = 0.25f;
    std::memcpy(&words[0], &vel, 4);
    std::memcpy(&words[1], &nel, 4);
    std::memcpy(&words[2], &scale, 4);
    // The 64-bit counts come low word first: 5 and then 1 make 0x100000005. Putting a value in the
    // high word shows that it is not cut off.
    words[4] = 5;
    words[5] = 1;
    words[6] = 7;
    words[8] = 50;
    words[9] = 64000;
    words[10] = 3;
    // The low half, 2, becomes the redundancy depth. The 7 in the upper half is there to show up
    // if the whole word were converted.
    words[11] = 0x00070002;
    words[12] = 48;
    audtest::Bytes stats(VYRA_AUDIO_SND_STATISTICS_LEN, 0);
    std::memcpy(stats.data(), words.data(), words.size() * 4);
    audtest::AudioCtrl::Answer(AUD_SER_MSG_GET_SEND_STATISTICS, stats);
    AudioEncoderChrStatistics chr{};
    OnServer([&] { result = Codec(*control).GetChrEncStatistics(chr); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(chr.srcSndVEL, 1.5f);
    EXPECT_EQ(chr.srcSndNEL, 2.5f);
    EXPECT_EQ(chr.srcChnInputVolumeScale, 0.25f);
    EXPECT_EQ(chr.srcAudioPktCount, 0x100000005ull);
    EXPECT_EQ(chr.srcAudioBytesCount, 7ull);
    EXPECT_EQ(chr.srcAudioPktRate, 50u);
    EXPECT_EQ(chr.srcAudioBitRate, 64000u);
    EXPECT_EQ(chr.srcLossFormRtcp, 3.0f);
    EXPECT_EQ(chr.srcRedudancyDepth, 2.0f);
    EXPECT_EQ(chr.encRate, 48u);

    // The bandwidth of its channel reaches the control's observers under its lock.
    BandwidthObserver observer;
    observer.Listen(*control);
    auto *manager = static_cast<AudioCodecManagerInterface *>(Encoders().Interfaces());
    OnServer([&] {
        // The second call names a channel that no open control has, so it must be ignored and the
        // observer records a single call.
        manager->NotifyBandwidth(kSendChannel, 640);
        manager->NotifyBandwidth(0xBB000006, 320);
    });
    ASSERT_EQ(observer.calls.size(), 1u);
    EXPECT_EQ(observer.calls[0].control, control);
    EXPECT_EQ(observer.calls[0].bandwidth, 640);
    EXPECT_TRUE(observer.calls[0].locked);
    // The observer is a local object, so it is detached while the control is still open, before
    // the control is closed below.
    observer.Quit(*control);

    // Closing: the buffers, the sources, the send codec, the channel.
    ClearRequests();
    OnServer([&] {
        (void)control->Stop();
        (void)control->Stop();
        Encoders().CloseControl(*control);
    });
    EXPECT_TRUE(Logged("2|OnStop|audio encoder has been stop."));
    // This matches the three buffers set above, but the number does not depend on them: the next
    // test connects no queue and still sees three per control.
    EXPECT_EQ(Requests(AUD_SER_MSG_RTP_BUF_DESOTRY).size(), 3u);
    // The source 0xAA000001 was already disconnected when its count ran out, so closing releases
    // just the one left over.
    EXPECT_EQ(Posted(AUD_SER_MSG_DEV_STREAM_DISCONNECT), (Pairs{{0xAA000002, kSendChannel}}));
    EXPECT_EQ(Requests(AUD_SER_MSG_DEL_SEND_CODEC).size(), 1u);
    EXPECT_EQ(Posted(AUD_SER_MSG_DEL_SEND_CHANNEL), (Pairs{{kSendChannel, 0}}));
}

// Every encoder on the reported channel hears its bandwidth; a refused gain leaves the codec
// record to be sent all the same.
TEST_F(AudioEncoderTest, TwoEncodersOnOneChannelBothHearTheBandwidthAndARefusedGainStillSetsTheCodec)
{
    audtest::AudioCtrl::Answer(AUD_SER_MSG_GET_CODEC_CAPABILITY, CodecList(true));
    MediaControl *first = nullptr;
    MediaControl *second = nullptr;
    OnServer([&] {
        first = Encoders().OpenControl(0);
        second = Encoders().OpenControl(0);
    });
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    BandwidthObserver a, b;
    a.Listen(*first);
    b.Listen(*second);
    auto *manager = static_cast<AudioCodecManagerInterface *>(Encoders().Interfaces());
    // One call has to reach both controls, since they hold the same channel id. A search that
    // stopped at the first match would leave one observer without a call.
    OnServer([&] { manager->NotifyBandwidth(kSendChannel, 960); });
    ASSERT_EQ(a.calls.size(), 1u);
    ASSERT_EQ(b.calls.size(), 1u);
    EXPECT_EQ(a.calls[0].control, first);
    EXPECT_EQ(b.calls[0].control, second);
    EXPECT_EQ(b.calls[0].bandwidth, 960);
    EXPECT_TRUE(a.calls[0].locked);
    EXPECT_TRUE(b.calls[0].locked);
    a.Quit(*first);
    b.Quit(*second);

    ClearRequests();
    int result = -1;
    OnServer([&] {
        std::unique_ptr<Parameters> set = Codec(*first).CreateParam();
        ASSERT_EQ(set->InitMembers("{\"codecInfo\":{\"codecType\":0,\"sample\":0,\"channels\":1,\"bitrate\":64},"
                                   "\"gain\":101}"),
                  0);
        // The refused gain does not show in the return value, which stays 0. It is seen in the log
        // and in the absence of a gain message, while the codec request still goes out.
        result = Codec(*first).SetCodecParam(*set);
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(Logged("1|SetParam|set gain 101 error, ret = 1"));
    EXPECT_EQ(Posted(AUD_SER_MSG_SET_ENC_SEND_GAIN), Pairs{});
    EXPECT_EQ(Requests(AUD_SER_MSG_SET_SEND_CODEC).size(), 1u);

    // Closing: the three buffers first, the sources, then the send codec and the channel.
    OnServer([&] { ASSERT_EQ(Codec(*first).AddSource(0xAA000003), 0); });
    (void)Posted(AUD_SER_MSG_DEV_STREAM_CONNECT);
    // Remembers where the log stands, so that the loop below looks at the closing requests alone.
    const size_t mark = audtest::AudioCtrl::All().size();
    OnServer([&] {
        Encoders().CloseControl(*first);
        Encoders().CloseControl(*second);
    });
    // Checked before the log is copied, because the sequence below needs both channel deletions to
    // be in it.
    EXPECT_EQ(Posted(AUD_SER_MSG_DEL_SEND_CHANNEL), (Pairs{{kSendChannel, 0}, {kSendChannel, 0}}));
    const std::vector<audtest::Received> all = audtest::AudioCtrl::All();
    std::vector<uint32_t> order;
    const uint32_t destroy = AUD_SER_MSG_RTP_BUF_DESOTRY, codec = AUD_SER_MSG_DEL_SEND_CODEC,
                   channel = AUD_SER_MSG_DEL_SEND_CHANNEL;
    for (size_t i = mark; i < all.size(); ++i) {
        const uint32_t id = all[i].msgId;
        // Other messages are filtered out, so the test fixes the relative order of these four
        // kinds and nothing else.
        if (id == destroy || id == codec || id == channel || id == AUD_SER_MSG_DEV_STREAM_DISCONNECT) {
            order.push_back(id);
        }
    }
    // The first control gives six entries and the second five, as it has no source to disconnect.
    // The second was never given a codec, yet its send codec is deleted too.
    EXPECT_EQ(order, (std::vector<uint32_t>{destroy, destroy, destroy, AUD_SER_MSG_DEV_STREAM_DISCONNECT, codec,
                                            channel, destroy, destroy, destroy, codec, channel}));
    EXPECT_TRUE(Logged("VyraAudioStreamDisconnect ret[0] src[0xaa000003] dst[0xbb000005]"));
}

} // namespace
} // namespace spk_test
