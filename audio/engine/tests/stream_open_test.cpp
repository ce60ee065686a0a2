// Streams opened and closed through the engine manager on the real bus: the stand-in manager
// runs the engine's own stream handler, the stand-in switch its stop-send handler; the exact
// messages each open and close sends, the slot and RTCP pairing rules, the submix ports, the
// empty answer of an open without a stream, and the bounds of IsIAEStreamInit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "aud_ser_comm.h"
#include "audm_ready.h"
#include "engine_log_capture.h"
#include "iae_stream_seam.h"
#include "stream_test_env.h"

namespace {

using audtest::Conf;
using audtest::Peers;
using audtest::Seen;
using audtest::StandIn;

// The fields carry mostly different values (aacld holds 10 to 14), so a byte comparison of the
// stored attribute shows a lost or swapped field.
IAEStreamAttr RtpAttr(uint32_t direct, uint32_t track)
{
    IAEStreamAttr a = {};
    a.type = IAE_STREAM_RTP;
    a.direct = direct;
    a.track = track;
    a.protocol = 9;
    a.redPT = 127;
    a.payloadType = 99;
    a.sampleFreq = 48000;
    a.channels = 1;
    a.rate = 64000;
    a.fecFlag = 1;
    a.netateEnable = 1;
    for (uint32_t i = 0; i < 5; ++i) {
        a.aacld[i] = 10 + i;
    }
    a.g7221CCode = 3;
    a.opusTimestamp = 0x5A5A;
    return a;
}

// The track stays 0 here; tests that need one to match a stream or to find a log line set it
// afterwards.
IAEStreamAttr PlatformAttr(uint32_t type, uint32_t direct, uint32_t channel)
{
    IAEStreamAttr a = {};
    a.type = type;
    a.direct = direct;
    a.channel = channel;
    a.sampleFreq = 48000;
    a.channels = 2;
    return a;
}

// Packs the words in host byte order, as a message carries them: Words({0x1234, 7}) is eight
// bytes, the track and then the channel.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> w)
{
    std::vector<uint8_t> out(w.size() * 4);
    memcpy(out.data(), w.begin(), out.size());
    return out;
}

// Counts log lines that contain the text, not occurrences; a line holding it twice counts once.
size_t CountLog(const std::string &text)
{
    size_t n = 0;
    for (const audtest::LogLine &l : audtest::LogLines()) {
        n += l.text.find(text) != std::string::npos ? 1u : 0u;
    }
    return n;
}

class StreamOpen : public ::testing::Test {
protected:
    void SetUp() override
    {
        AudmSetEngineReady(1u);
        Conf().Reset();
        Peers().Reset();
        audtest::InstallPeers();
    }
    void TearDown() override
    {
        IAEStreamSetPeers(nullptr);
        AudmSetEngineReady(0u);
    }
    // The next n messages the stand-in manager kept.
    std::vector<Seen> Next(StandIn &task, size_t n)
    {
        // Take hands over whatever has arrived, so got can end up longer than n. The size check
        // therefore reports surplus messages that came along as well as missing ones; a wait that
        // yields nothing ends the loop.
        std::vector<Seen> got;
        while (got.size() < n && task.WaitCount(1u)) {
            for (Seen &s : task.Take()) {
                got.push_back(std::move(s));
            }
        }
        EXPECT_EQ(got.size(), n);
        return got;
    }
    StandIn audm_{"AUDMCTRL"};
    StandIn swh_{"AUDSWH"};
    audtest::ServiceTask svc_;
};

// A non-empty data selects a comparison of the message's bytes. The two parameters are then
// ignored, so the zeros written beside a Words list claim nothing about the message.
struct Expect {
    uint16_t id, sub;
    int64_t param1;
    int32_t param2;
    std::vector<uint8_t> data;
};

void ExpectSequence(const std::vector<Seen> &got, const std::vector<Expect> &want)
{
    // The assertion guards the indexing below. It leaves this helper only, so the calling test
    // carries on after a length mismatch.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("message " + std::to_string(i) + " id " + std::to_string(got[i].id));
        EXPECT_EQ(got[i].id, want[i].id);
        EXPECT_EQ(got[i].sub, want[i].sub);
        EXPECT_EQ(got[i].task, static_cast<uint32_t>(TASKIDX_API));
        if (want[i].data.empty()) {
            EXPECT_EQ(got[i].param1, want[i].param1);
            EXPECT_EQ(got[i].param2, want[i].param2);
        } else {
            EXPECT_EQ(got[i].data, want[i].data);
        }
    }
}

TEST_F(StreamOpen, RtpOpenAndCloseSendTheExactSequence)
{
    for (uint32_t direct : {IAE_STREAM_RCV, IAE_STREAM_SND}) {
        SCOPED_TRACE(direct == IAE_STREAM_RCV ? "rcv" : "snd");
        Conf().Reset();
        Peers().Reset();
        // The channel (7) differs from the slot the stream gets (1), so a place that uses one for
        // the other fails the checks below.
        Conf().nextChannel = 7;
        const bool snd = direct == IAE_STREAM_SND;
        const IAEStreamAttr attr = RtpAttr(direct, 0x1234);
        IAEStream *h = svc_.Open(attr);
        ASSERT_NE(h, nullptr);
        // The handle is the address of the engine's own record, and the first RTP stream lands in
        // slot 1, not 0. This is why h can still be read after the close further down.
        EXPECT_EQ(h, IAEStreamRecord(direct, IAE_STREAM_RTP, 1));
        EXPECT_EQ(IsIAEStreamInit(IAE_STREAM_RTP, direct, 1), 1);
        EXPECT_EQ(h->channel, 7u);
        EXPECT_EQ(h->streamIndex, 1u);
        EXPECT_EQ(h->dataLogLimit.period, IAE_STREAM_LOG_PERIOD);
        EXPECT_EQ(memcmp(&h->attr, &attr, sizeof(attr)), 0);
        {
            // The lock covers only the reading of the recorded calls; the block ends before the
            // stream is closed.
            std::lock_guard<std::mutex> lock(Conf().mu);
            ASSERT_EQ(Conf().creates.size(), 1u);
            EXPECT_EQ(Conf().creates[0].direct, snd ? 0u : 1u); // the conference module's own directions
            EXPECT_EQ(Conf().creates[0].track, 0x1234u);
            ASSERT_EQ(Conf().codecs.size(), 1u);
            EXPECT_EQ(Conf().codecs[0].send, snd);
            EXPECT_EQ(Conf().codecs[0].channel, 7u);
            // The codec is expected to get 56 bytes of the attribute starting at byte 12. A field
            // added or moved in IAEStreamAttr shifts this window and needs the two numbers changed
            // with it.
            const auto *desc = reinterpret_cast<const uint8_t *>(&attr) + 12;
            EXPECT_EQ(Conf().codecs[0].desc, std::vector<uint8_t>(desc, desc + 56));
        }
        const auto init = Peers().Calls("swhInit");
        ASSERT_EQ(init.size(), 1u);
        EXPECT_EQ(init[0].a, direct);
        EXPECT_EQ(init[0].b, IAE_STREAM_RTP);
        EXPECT_EQ(init[0].c, 1u);
        const uint16_t info = snd ? IAE_MSG_ENC_SITE_STREAM_INFO : IAE_MSG_DEC_SITE_STREAM_INFO;
        const uint16_t hold = snd ? IAE_MSG_ENC_HOLD : IAE_MSG_DEC_HOLD;
        // An open announces the site with sub 1 and then sends the hold message with param2 0. The
        // close below mirrors it with sub 0 and param2 1.
        ExpectSequence(Next(audm_, 2), {{info, 1, 0, 0, Words({0x1234, 7})}, {hold, 0, 7, 0, {}}});

        svc_.Close(h);
        EXPECT_EQ(IsIAEStreamInit(IAE_STREAM_RTP, direct, 1), 0);
        EXPECT_EQ(h->closed.load(), 1u);
        EXPECT_EQ(h->attr.track, 0u); // the copy is cleared
        // The close message still carries track 0x1234 although the record's copy ends up cleared,
        // so the engine has to take the track before it clears the attribute.
        std::vector<Expect> close = {{info, 0, 0, 0, Words({0x1234, 7})}};
        // Receive streams drop two capabilities as well, which makes six close messages against
        // four for a send stream. The order counts: the capabilities go before the hold, and the
        // codec goes before its channel.
        if (!snd) {
            close.push_back({IAE_MSG_DEL_DEC_CAP, 0, 7, 0, {}});
            close.push_back({IAE_MSG_DEL_CODEC_CAP, 0, 7, 0, {}});
        }
        close.push_back({hold, 0, 7, 1, {}});
        close.push_back({snd ? uint16_t{IAE_MSG_DEL_SEND_CODEC} : uint16_t{IAE_MSG_DEL_RCV_CODEC}, 0, 7, 0, {}});
        close.push_back({snd ? uint16_t{IAE_MSG_DEL_SEND_CHANNEL} : uint16_t{IAE_MSG_DEL_RCV_CHANNEL}, 0, 7, 0, {}});
        ExpectSequence(Next(audm_, close.size()), close);
        // Stop-send goes to the switch for send streams only, from the engine manager.
        const std::vector<Seen> stop = swh_.Take();
        if (snd) {
            ASSERT_EQ(stop.size(), 1u);
            EXPECT_EQ(stop[0].id, IAE_MSG_STOP_SEND_STREAM);
            EXPECT_EQ(stop[0].task, static_cast<uint32_t>(TASKIDX_AUDMCTRL));
            EXPECT_EQ(stop[0].param1, 7);
            EXPECT_EQ(stop[0].param2, static_cast<int32_t>(IAE_STREAM_RTP));
        } else {
            EXPECT_TRUE(stop.empty());
        }
    }
}

// 39 receive streams fill slots 1..39; the 40th finds no slot. RTCP pairs with the rtp stream of
// the opposite direction in slots 1..38, never with slot 39.
TEST_F(StreamOpen, SlotsAndRtcpPairing)
{
    std::vector<IAEStream *> open;
    for (uint32_t i = 1; i <= 39; ++i) {
        // Channel and slot are kept equal here, and the track is 1000 plus the slot, so track 1038
        // later stands for the stream in slot 38.
        Conf().nextChannel = i;
        const IAEStreamAttr attr = RtpAttr(IAE_STREAM_RCV, 1000 + i);
        open.push_back(svc_.Open(attr));
        ASSERT_EQ(open.back(), IAEStreamRecord(IAE_STREAM_RCV, IAE_STREAM_RTP, i)) << i;
    }
    (void)Next(audm_, 2 * 39);
    const IAEStreamAttr extra = RtpAttr(IAE_STREAM_RCV, 2000);
    EXPECT_EQ(svc_.Open(extra), nullptr);
    EXPECT_TRUE(audtest::EngineLogHas("no usable rtp stream"));
    EXPECT_TRUE(audtest::EngineLogHas("request iae stream failed, type:rtp, direct:rcv"));

    // The channel passed in is 0; the opened RTCP stream must take both its channel and its slot,
    // 38, from the RTP stream with the same track.
    IAEStreamAttr rtcp = PlatformAttr(IAE_STREAM_RTCP, IAE_STREAM_SND, 0);
    rtcp.track = 1000 + 38;
    IAEStream *paired = svc_.Open(rtcp);
    ASSERT_EQ(paired, IAEStreamRecord(IAE_STREAM_SND, IAE_STREAM_RTCP, 38));
    EXPECT_EQ(paired->channel, 38u);
    EXPECT_EQ(paired->streamIndex, 38u);
    EXPECT_EQ(IsIAEStreamInit(IAE_STREAM_RTCP, IAE_STREAM_SND, 38), 1);
    rtcp.track = 1000 + 39; // slot 39
    EXPECT_EQ(svc_.Open(rtcp), nullptr);
    EXPECT_TRUE(audtest::EngineLogHas("no match rtp stream for rtcp stream track[1039]"));
    // A receive RTCP stream would need a send RTP stream with its track. Track 1005 is open, but
    // for receiving, so the open gives null.
    rtcp.direct = IAE_STREAM_RCV; // same direction as the rtp streams: no pair
    rtcp.track = 1000 + 5;
    EXPECT_EQ(svc_.Open(rtcp), nullptr);

    svc_.Close(paired);
    EXPECT_EQ(IsIAEStreamInit(IAE_STREAM_RTCP, IAE_STREAM_SND, 38), 0);
    // One message in total: the refused opens and the receive streams add none, and the stop names
    // the RTCP type with the channel taken over from the pair.
    const std::vector<Seen> stop = swh_.Take();
    ASSERT_EQ(stop.size(), 1u);
    EXPECT_EQ(stop[0].param1, 38);
    EXPECT_EQ(stop[0].param2, static_cast<int32_t>(IAE_STREAM_RTCP));
    // Closing a receive RTP stream sends six messages, so the 39 closes below are drained as 6 *
    // 39 = 234.
    for (IAEStream *s : open) {
        svc_.Close(s);
    }
    (void)Next(audm_, 6 * 39);
    for (uint32_t i = 1; i <= 39; ++i) {
        EXPECT_EQ(IsIAEStreamInit(IAE_STREAM_RTP, IAE_STREAM_RCV, i), 0);
    }
}

TEST_F(StreamOpen, SubmixOpenAndCloseDriveOutputPorts85And86)
{
    const IAEStreamAttr attr = PlatformAttr(IAE_STREAM_SUBMIX, IAE_STREAM_SND, 0);
    IAEStream *h = svc_.Open(attr);
    // A submix stream sits in the slot given by its channel, 0, unlike RTP streams, whose slots
    // are assigned from 1 upwards.
    ASSERT_EQ(h, IAEStreamRecord(IAE_STREAM_SND, IAE_STREAM_SUBMIX, 0));
    const auto reset = Peers().Calls("resetSrc");
    ASSERT_EQ(reset.size(), 2u);
    EXPECT_EQ(reset[0].a, 85u);
    EXPECT_EQ(reset[1].a, 86u);
    for (const char *what : {"portMap", "portUsed"}) {
        const auto calls = Peers().Calls(what);
        ASSERT_EQ(calls.size(), 2u) << what;
        EXPECT_EQ(calls[0].a, 85u);
        EXPECT_EQ(calls[1].a, 86u);
        EXPECT_EQ(calls[0].b, 1u);
        EXPECT_EQ(calls[1].b, 1u);
    }
    svc_.Close(h);
    EXPECT_EQ(IsIAEStreamInit(IAE_STREAM_SUBMIX, IAE_STREAM_SND, 0), 0);
    // The recorder keeps the calls of the open, so entries 0 and 1 are the open's and entries 2
    // and 3 are the close's, where the flag goes from 1 to 0.
    for (const char *what : {"portMap", "portUsed"}) {
        const auto calls = Peers().Calls(what);
        ASSERT_EQ(calls.size(), 4u) << what;
        EXPECT_EQ(calls[2].b, 0u);
        EXPECT_EQ(calls[3].b, 0u);
    }
    std::lock_guard<std::mutex> lock(Conf().mu);
    // One open and one close give two plug records for adapter 23: state 1 first, then state 0.
    ASSERT_EQ(Conf().plugs.size(), 2u);
    EXPECT_EQ(Conf().plugs[0].adapter, 23u);
    EXPECT_EQ(Conf().plugs[0].state, 1u);
    EXPECT_EQ(Conf().plugs[1].state, 0u);
}

TEST_F(StreamOpen, IsIAEStreamInitBounds)
{
    const IAEStreamAttr edge = PlatformAttr(IAE_STREAM_ANDROID, IAE_STREAM_RCV, 39);
    IAEStream *h = svc_.Open(edge);
    ASSERT_EQ(h, IAEStreamRecord(IAE_STREAM_RCV, IAE_STREAM_ANDROID, 39));
    // The first row is the stream just opened. The next five each change one value of it:
    // direction, slot, type, then a direction and a channel past their ranges. Type 0xFFFFFFFF
    // would pass an upper bound check done on signed numbers, where it is -1. The last row is in
    // range but not open.
    struct Case {
        uint32_t type, direct, channel;
        int want;
    } cases[] = {{3, 0, 39, 1}, {3, 1, 39, 0}, {3, 0, 38, 0}, {7, 0, 39, 0}, {3, 2, 39, 0},
                 {3, 0, 40, 0}, {0xFFFFFFFFu, 0, 0, 0}, {0, 0, 0, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(IsIAEStreamInit(c.type, c.direct, c.channel), c.want) << c.type << "/" << c.direct << "/" << c.channel;
    }
    // The valid stream stays open meanwhile, and each copy differs from it in one field, so the
    // null comes from channel 40 or from direction 2 alone.
    IAEStreamAttr beyond = edge;
    beyond.channel = 40;
    EXPECT_EQ(svc_.Open(beyond), nullptr);
    beyond = edge;
    beyond.direct = 2;
    EXPECT_EQ(svc_.Open(beyond), nullptr);
    svc_.Close(h);
    EXPECT_EQ(IsIAEStreamInit(3, 0, 39), 0);
}

// An open that yields no stream is answered at once with an empty answer: the request itself
// succeeds (ret 0) and the handle is null, instead of the request running into its time-out.
TEST_F(StreamOpen, OpenWithoutStreamIsAnsweredEmpty)
{
    const uint32_t timeout = AudSerGetSyncTimeout();
    AudSerSetSyncTimeout(20000u); // a missing answer would end in this time-out: ret would not be 0
    // Each request has its own track, 0xa1 to 0xa3, so that the log checks below can tell the
    // three answers apart.
    IAEStreamAttr raw = PlatformAttr(IAE_STREAM_RAW, IAE_STREAM_RCV, 0);
    raw.track = 0xA1;
    EXPECT_EQ(svc_.Open(raw), nullptr);
    IAEStreamAttr vad = PlatformAttr(IAE_STREAM_VAD, IAE_STREAM_SND, 0);
    vad.track = 0xA2;
    EXPECT_EQ(svc_.Open(vad), nullptr);
    IAEStreamAttr bad = PlatformAttr(7, IAE_STREAM_SND, 0);
    bad.track = 0xA3;
    EXPECT_EQ(svc_.Open(bad), nullptr);
    // The time-out is put back before the log checks. The checks above are EXPECTs, so a failure
    // there still reaches this line.
    AudSerSetSyncTimeout(timeout);
    EXPECT_TRUE(audtest::EngineLogHas("open stream [type:raw:0 direct:rcv:0 track:0xa1] end, ret:0x0"));
    EXPECT_TRUE(audtest::EngineLogHas("open stream [type:vad:2 direct:snd:1 track:0xa2] end, ret:0x0"));
    EXPECT_TRUE(audtest::EngineLogHas("open stream [type:Unknow:7 direct:snd:1 track:0xa3] end, ret:0x0"));
    EXPECT_TRUE(audtest::EngineLogHas("resp for open stream[type:raw direct:rcv track:0xa1] pro, stream is null"));
    EXPECT_TRUE(audtest::EngineLogHas("IAEStreamDoOpen invalid param, direct: snd:1, type: Unknow:7, track: 0xa3"));
}

TEST_F(StreamOpen, CloseOfNullSendsNoRequest)
{
    // The log may already hold such lines, so the test compares the difference from this count and
    // not an absolute number.
    const size_t before = CountLog("IAEStreamMsgPro enter");
    svc_.Close(nullptr);
    EXPECT_TRUE(audtest::EngineLogHas("IAEStreamClose null stream"));
    // A raw open after it is one request: had the close sent one, it would have been handled first.
    const IAEStreamAttr raw = PlatformAttr(IAE_STREAM_RAW, IAE_STREAM_RCV, 0);
    EXPECT_EQ(svc_.Open(raw), nullptr);
    EXPECT_EQ(CountLog("IAEStreamMsgPro enter"), before + 1u);
}

TEST_F(StreamOpen, FailedCodecSetUpClosesTheStreamAgain)
{
    Conf().nextChannel = 4;
    // The channel is created before the codec set-up fails, so the engine has something to undo,
    // although the caller just sees null.
    Conf().codecResult = -1;
    const IAEStreamAttr attr = RtpAttr(IAE_STREAM_SND, 0x77);
    EXPECT_EQ(svc_.Open(attr), nullptr);
    EXPECT_EQ(IsIAEStreamInit(IAE_STREAM_RTP, IAE_STREAM_SND, 1), 0);
    EXPECT_TRUE(audtest::EngineLogHas("set codec failed: -1"));
    // The site information went out, then the close of what was opened; no hold release.
    const std::vector<Seen> got = Next(audm_, 5);
    // Message 0 is the announcement of the open. Messages 1 to 4 are the ordinary close of a send
    // stream: site information with sub 0, hold with param2 1, codec, channel.
    EXPECT_EQ(got[0].id, IAE_MSG_ENC_SITE_STREAM_INFO);
    EXPECT_EQ(got[0].sub, 1u);
    EXPECT_EQ(got[1].id, IAE_MSG_ENC_SITE_STREAM_INFO);
    EXPECT_EQ(got[1].sub, 0u);
    EXPECT_EQ(got[2].id, IAE_MSG_ENC_HOLD);
    EXPECT_EQ(got[2].param2, 1);
    EXPECT_EQ(got[3].id, IAE_MSG_DEL_SEND_CODEC);
    EXPECT_EQ(got[4].id, IAE_MSG_DEL_SEND_CHANNEL);
    EXPECT_EQ(swh_.Take().size(), 1u);
}

// The switch's handlers: stop-send bounds, and a send stop by MSG_OUT_STREAM_START.
TEST_F(StreamOpen, SwitchHandlersFlipClosed)
{
    // The handlers are called directly on the test's thread, without the bus. For stop-send,
    // param1 is the channel and param2 the stream type; channel 40, type 7 and a null message each
    // return 1.
    AudSerMsg m = {};
    m.sdwParam1 = 40;
    m.sdwParam2 = 1;
    EXPECT_EQ(AudSwhStopSendStream(&m), 1u);
    m.sdwParam1 = 3;
    m.sdwParam2 = 7;
    EXPECT_EQ(AudSwhStopSendStream(&m), 1u);
    EXPECT_EQ(AudSwhStopSendStream(nullptr), 1u);
    m.sdwParam2 = IAE_STREAM_RTP;
    EXPECT_EQ(AudSwhStopSendStream(&m), 0u);
    // No stream was opened on channel 3 in this test; the handler sets the record's closed flag
    // all the same.
    EXPECT_EQ(IAEStreamRecord(IAE_STREAM_SND, IAE_STREAM_RTP, 3)->closed.load(), 1u);
    // Here param2 is no longer a type: 1 starts the stream and clears closed, 0 stops it and sets
    // closed again.
    m.sdwParam2 = 1; // start
    EXPECT_EQ(IAEStopSendRtpStream(&m), 0u);
    EXPECT_EQ(IAEStreamRecord(IAE_STREAM_SND, IAE_STREAM_RTP, 3)->closed.load(), 0u);
    m.sdwParam2 = 0;
    EXPECT_EQ(IAEStopSendRtpStream(&m), 0u);
    EXPECT_EQ(IAEStreamRecord(IAE_STREAM_SND, IAE_STREAM_RTP, 3)->closed.load(), 1u);
    EXPECT_TRUE(audtest::EngineLogHas("Stop[1] Send Stream[type:rtp channel:3] success, clear queCache:0"));
}

}  // namespace

namespace {

// Stands in for the codec stream lookup: it reports one receive stream, on channel 3, and returns
// 0 for every other pair without touching the outputs.
uint32_t CodecStreamOn3(uint32_t channel, uint32_t direct, uint32_t *port, uint32_t *codecChannel)
{
    if (channel != 3u || direct != IAE_STREAM_RCV) {
        return 0u;
    }
    *port = 0xBEEF;
    *codecChannel = 3u;
    return 1u;
}

TEST_F(StreamOpen, ReleaseOfAllCodecStreams)
{
    // Just the lookup is filled in; the other entries stay null. TearDown removes these peers like
    // the ones SetUp installed.
    IAEStreamPeers extra = {};
    extra.getCodecStreamInfo = CodecStreamOn3;
    audtest::InstallPeers(extra);
    const IAEStreamAttr android = PlatformAttr(IAE_STREAM_ANDROID, IAE_STREAM_RCV, 2);
    ASSERT_NE(svc_.Open(android), nullptr);
    EXPECT_EQ(IAEReleaseAllCodecStream(), 0);
    // The port from the lookup, 0xBEEF, takes the place of the track in the site information. Four
    // messages are expected, not the six of a receive RTP close: no capability is deleted.
    ExpectSequence(Next(audm_, 4), {{IAE_MSG_DEC_SITE_STREAM_INFO, 0, 0, 0, Words({0xBEEF, 3})},
                                    {IAE_MSG_DEC_HOLD, 0, 3, 1, {}},
                                    {IAE_MSG_DEL_RCV_CODEC, 0, 3, 0, {}},
                                    {IAE_MSG_DEL_RCV_CHANNEL, 0, 3, 0, {}}});
    // The release also closes the ANDROID stream opened above, which the lookup never reported.
    EXPECT_EQ(IsIAEStreamInit(IAE_STREAM_ANDROID, IAE_STREAM_RCV, 2), 0);
    // This slot was not opened in the test, yet its closed flag must read 1 after the release.
    EXPECT_EQ(IAEStreamRecord(IAE_STREAM_SND, IAE_STREAM_HDMI, 7)->closed.load(), 1u);
    EXPECT_TRUE(audtest::EngineLogHas("Release AllCodecStream end"));
}

}  // namespace
