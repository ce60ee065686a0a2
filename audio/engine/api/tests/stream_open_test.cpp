// Streams opened and closed through the engine manager on the real bus: the stand-in manager
// runs the engine's own stream handler and conference channels, the stand-in switch its
// stop-send handler; the exact messages each open and close sends, the channel and slot limits
// and the RTCP pairing rules, the submix ports and plug state, the empty answer of an open
// without a stream, and the bounds of IsIAEStreamInit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "aud_ser_comm.h"
#include "audio_device.h"
#include "audio_swh.h"
#include "auds_codec_stream.h"
#include "audm_conf.h"
#include "audm_dev_caps.h"
#include "audm_ready.h"
#include "engine_log_capture.h"
#include "stream_test_env.h"

namespace {

using audtest::Peers;
using audtest::Seen;
using audtest::StandIn;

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

std::vector<uint8_t> Words(std::initializer_list<uint32_t> w)
{
    std::vector<uint8_t> out(w.size() * 4);
    memcpy(out.data(), w.begin(), out.size());
    return out;
}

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
        Peers().Reset();
        audtest::InstallPeers();
    }
    void TearDown() override
    {
        // Every channel an open made was deleted again by its close.
        EXPECT_TRUE(audm_.Flush());
        for (uint32_t direct : {AUD_CONF_DIRECT_SEND, AUD_CONF_DIRECT_RCV}) {
            for (int32_t ch = 1; ch <= static_cast<int32_t>(AUD_CONF_MAX_CHANNEL); ++ch) {
                EXPECT_EQ(AudIsChannelOpen(direct, ch), 0u) << direct << "/" << ch;
                (void)AudDeleteChannel(direct, ch);
            }
        }
        IAEStreamSetPeers(nullptr);
        AudmSetEngineReady(0u);
    }
    // The next n messages the stand-in manager kept.
    std::vector<Seen> Next(StandIn &task, size_t n)
    {
        std::vector<Seen> got;
        while (got.size() < n && task.WaitCount(1u)) {
            for (Seen &s : task.Take()) {
                got.push_back(std::move(s));
            }
        }
        EXPECT_EQ(got.size(), n);
        return got;
    }
    StandIn audm_{"AUDMCTRL", TASKIDX_AUDMCTRL};
    StandIn swh_{"AUDSWH", TASKIDX_AUDSWH};
    audtest::ServiceTask svc_;
};

struct Expect {
    uint16_t id, sub;
    int64_t param1;
    int32_t param2;
    std::vector<uint8_t> data;       // compared whole, or only its first bytes with dataLen
    uint32_t task = TASKIDX_API;
    size_t dataLen = 0;              // a data message of this length starting with data
};

void ExpectSequence(const std::vector<Seen> &got, const std::vector<Expect> &want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("message " + std::to_string(i) + " id " + std::to_string(got[i].id));
        EXPECT_EQ(got[i].id, want[i].id);
        EXPECT_EQ(got[i].sub, want[i].sub);
        EXPECT_EQ(got[i].task, want[i].task);
        if (want[i].dataLen != 0u) {
            ASSERT_EQ(got[i].data.size(), want[i].dataLen);
            EXPECT_EQ(std::vector<uint8_t>(got[i].data.begin(), got[i].data.begin() + want[i].data.size()),
                      want[i].data);
        } else if (want[i].data.empty()) {
            EXPECT_EQ(got[i].param1, want[i].param1);
            EXPECT_EQ(got[i].param2, want[i].param2);
        } else {
            EXPECT_EQ(got[i].data, want[i].data);
        }
    }
}

// The input work state the 3A work mode reads: 0 (below 2).
uint32_t AiWorkState(uint32_t, void *data)
{
    static_cast<uint32_t *>(data)[0] = 0u;
    return 0u;
}

constexpr uint32_t kMgr = TASKIDX_AUDMCTRL;

TEST_F(StreamOpen, RtpOpenAndCloseSendTheExactSequence)
{
    AudConfBindAiCmdControl(AiWorkState);
    for (uint32_t direct : {IAE_STREAM_RCV, IAE_STREAM_SND}) {
        SCOPED_TRACE(direct == IAE_STREAM_RCV ? "rcv" : "snd");
        Peers().Reset();
        AudSwhGetStreamStatus(direct, IAE_STREAM_RTP, 1)->capacity = 0u;
        const bool snd = direct == IAE_STREAM_SND;
        const uint32_t conf = snd ? AUD_CONF_DIRECT_SEND : AUD_CONF_DIRECT_RCV;
        // Channels 1..6 are taken: the open gets the lowest free one, 7.
        for (uint32_t i = 1; i <= 6; ++i) {
            uint32_t ch = 0;
            ASSERT_EQ(AudCreateChannel(conf, 0xE0 + i, &ch), 0);
            ASSERT_EQ(ch, i);
        }
        const IAEStreamAttr attr = RtpAttr(direct, 0x1234);
        IAEStream *h = svc_.Open(attr);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h, IAEStreamRecord(direct, IAE_STREAM_RTP, 1));
        EXPECT_EQ(IsIAEStreamInit(IAE_STREAM_RTP, direct, 1), 1);
        EXPECT_EQ(h->channel, 7u);
        EXPECT_EQ(h->streamIndex, 1u);
        EXPECT_EQ(h->dataLogLimit.period, IAE_STREAM_LOG_PERIOD);
        EXPECT_EQ(memcmp(&h->attr, &attr, sizeof(attr)), 0);
        // The switch's record of the stream was reset for it.
        const AudSwhStreamStatus *st = AudSwhGetStreamStatus(direct, IAE_STREAM_RTP, 1);
        ASSERT_NE(st, nullptr);
        EXPECT_EQ(st->capacity, AUD_SWH_AGG_BUF_SIZE);
        EXPECT_EQ(st->fill, 0u);
        EXPECT_EQ(st->noRoom, 0u);
        const uint16_t info = snd ? AUD_MSG_ENC_SITE_STREAM_INFO : AUD_MSG_DEC_SITE_STREAM_INFO;
        const uint16_t hold = snd ? AUD_MSG_ENC_HOLD : AUD_MSG_DEC_HOLD;
        std::vector<Expect> open = {{info, 1, 0, 0, Words({0x1234, 7})}};
        if (snd) {
            open.push_back({AUD_MSG_ADD_ENCODER, 0, 0, 0, Words({7}), kMgr, sizeof(AudmAddEncoderMsg)});
            open.push_back({AUD_MSG_3A_WORK_MODE, 0, 0, 1, {}, kMgr});
            open.push_back({AUD_MSG_ENCODE_STATUS, 0, 1, 0, {}, kMgr});
        } else {
            open.push_back({AUD_MSG_ADD_DECODER, 0, 0, 0, Words({7}), kMgr, sizeof(AudmAddDecoderMsg)});
        }
        open.push_back({hold, 0, 7, 0, {}});
        ExpectSequence(Next(audm_, open.size()), open);
        // The conference tables: the channel record holds the stream's track and codec
        // description, the payload-type table the stream's payload type.
        AudConfChannel *rec = nullptr;
        ASSERT_EQ(AudGetChannel(conf, 7, &rec), 0);
        EXPECT_EQ(rec->track, 0x1234u);
        EXPECT_EQ(rec->redPT, 127u);
        EXPECT_EQ(rec->netAdaptEnable, 1u);
        const AudConfCodecParam &p = snd ? rec->send : rec->rcv;
        EXPECT_EQ(p.payloadType, 99u);
        EXPECT_EQ(p.sampleFreq, 48000u);
        EXPECT_EQ(p.channels, 1u);
        EXPECT_EQ(p.rate, 64000u);
        EXPECT_EQ(p.fecFlag, 1u);
        const uint32_t options[6] = {10, 11, 12, 13, 14, 3};
        EXPECT_EQ(memcmp(p.options, options, sizeof(options)), 0);
        EXPECT_EQ(snd ? AudConfGetSendPt(AUD_PROTOCOL_AAC_LD) : AudConfGetRcvPt(AUD_PROTOCOL_AAC_LD), 99u);

        svc_.Close(h);
        EXPECT_EQ(IsIAEStreamInit(IAE_STREAM_RTP, direct, 1), 0);
        EXPECT_EQ(h->closed.load(), 1u);
        EXPECT_EQ(h->attr.track, 0u); // the copy is cleared
        std::vector<Expect> close = {{info, 0, 0, 0, Words({0x1234, 7})}};
        if (!snd) {
            close.push_back({AUD_MSG_DEL_DEC_CAP, 0, 7, 0, {}});
            close.push_back({AUD_MSG_DEL_CODEC_CAP, 0, 7, 0, {}});
        }
        close.push_back({hold, 0, 7, 1, {}});
        close.push_back({snd ? uint16_t{AUD_MSG_DEL_SEND_CODEC} : uint16_t{AUD_MSG_DEL_RCV_CODEC}, 0, 7, 0, {}});
        close.push_back({snd ? uint16_t{AUD_MSG_DEL_SEND_CHANNEL} : uint16_t{AUD_MSG_DEL_RCV_CHANNEL}, 0, 7, 0, {}});
        // The conference module's answer to the codec delete: the site's encoder or decoder goes,
        // the payload-type table is restored whole; the last encoder ends the encode status.
        if (snd) {
            close.push_back({AUD_MSG_DEL_ENCODER, 0, 7, 0, {}, kMgr});
            close.push_back({AUD_MSG_3A_WORK_MODE, 0, 0, 1, {}, kMgr});
            close.push_back({AUD_MSG_ENCODE_STATUS, 0, 0, 0, {}, kMgr});
        } else {
            close.push_back({AUD_MSG_DEL_DECODER, 0, 7, 0, {}, kMgr});
        }
        ExpectSequence(Next(audm_, close.size()), close);
        EXPECT_EQ(AudIsChannelOpen(conf, 7), 0u);
        EXPECT_EQ(snd ? AudConfGetSendPt(AUD_PROTOCOL_AAC_LD) : AudConfGetRcvPt(AUD_PROTOCOL_AAC_LD), 98u);
        // Stop-send goes to the switch for send streams only, from the engine manager.
        const std::vector<Seen> stop = swh_.Take();
        if (snd) {
            ASSERT_EQ(stop.size(), 1u);
            EXPECT_EQ(stop[0].id, AUD_MSG_STOP_SEND_STREAM);
            EXPECT_EQ(stop[0].task, static_cast<uint32_t>(TASKIDX_AUDMCTRL));
            EXPECT_EQ(stop[0].param1, 7);
            EXPECT_EQ(stop[0].param2, static_cast<int32_t>(IAE_STREAM_RTP));
        } else {
            EXPECT_TRUE(stop.empty());
        }
        for (int32_t i = 1; i <= 6; ++i) {
            ASSERT_EQ(AudDeleteChannel(conf, i), 0);
        }
    }
    AudConfBindAiCmdControl(nullptr);
}

// 39 receive streams take channels 1..39 and slots 1..39; the 40th finds no channel. A channel
// deleted under an open stream is free again, but then the open finds no slot, and the channel
// it took is given back. RTCP pairs with the rtp stream of the opposite direction in slots
// 1..38, never with slot 39.
TEST_F(StreamOpen, ChannelsSlotsAndRtcpPairing)
{
    std::vector<IAEStream *> open;
    for (uint32_t i = 1; i <= 39; ++i) {
        const IAEStreamAttr attr = RtpAttr(IAE_STREAM_RCV, 1000 + i);
        open.push_back(svc_.Open(attr));
        ASSERT_EQ(open.back(), IAEStreamRecord(IAE_STREAM_RCV, IAE_STREAM_RTP, i)) << i;
        EXPECT_EQ(open.back()->channel, i);
    }
    (void)Next(audm_, 3 * 39);
    const IAEStreamAttr extra = RtpAttr(IAE_STREAM_RCV, 2000);
    EXPECT_EQ(svc_.Open(extra), nullptr);
    EXPECT_TRUE(audtest::EngineLogHas("AudCreateSendChn over max channel num"));
    EXPECT_TRUE(audtest::EngineLogHas("create channel failed: 6, channel: 0"));

    // The service deletes channel 5 while its stream stays open.
    AudSerMsg del = {};
    del.uwMsgID = AUD_MSG_DEL_RCV_CHANNEL;
    del.sdwParam1 = 5;
    ASSERT_EQ(AudmTransferMsg(TASKIDX_API, TASKIDX_AUDMCTRL, &del, 0u), 0u);
    ASSERT_TRUE(audm_.Flush());
    (void)audm_.Take();
    EXPECT_EQ(AudIsChannelOpen(AUD_CONF_DIRECT_RCV, 5), 0u);
    EXPECT_EQ(svc_.Open(extra), nullptr);
    EXPECT_TRUE(audtest::EngineLogHas("no usable rtp stream"));
    EXPECT_TRUE(audtest::EngineLogHas("request iae stream failed, type:rtp, direct:rcv"));
    ASSERT_TRUE(audm_.Flush());
    EXPECT_EQ(AudIsChannelOpen(AUD_CONF_DIRECT_RCV, 5), 0u); // not kept by the failed open
    EXPECT_TRUE(audm_.Take().empty());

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
    rtcp.direct = IAE_STREAM_RCV; // same direction as the rtp streams: no pair
    rtcp.track = 1000 + 5;
    EXPECT_EQ(svc_.Open(rtcp), nullptr);

    svc_.Close(paired);
    EXPECT_EQ(IsIAEStreamInit(IAE_STREAM_RTCP, IAE_STREAM_SND, 38), 0);
    const std::vector<Seen> stop = swh_.Take();
    ASSERT_EQ(stop.size(), 1u);
    EXPECT_EQ(stop[0].param1, 38);
    EXPECT_EQ(stop[0].param2, static_cast<int32_t>(IAE_STREAM_RTCP));
    for (IAEStream *s : open) {
        svc_.Close(s);
    }
    (void)Next(audm_, 7 * 39);
    for (uint32_t i = 1; i <= 39; ++i) {
        EXPECT_EQ(IsIAEStreamInit(IAE_STREAM_RTP, IAE_STREAM_RCV, i), 0);
    }
}

TEST_F(StreamOpen, SubmixOpenAndCloseDriveOutputPorts85And86)
{
    AudmDevCapsClear();
    AudmDevCapacity plug;
    memset(&plug, 0, sizeof(plug));
    plug.portId = 0xBB000023u;
    plug.adaptId = 23u;
    ASSERT_EQ(AudmAddOutDeviceCapacity(&plug), 1u);
    const IAEStreamAttr attr = PlatformAttr(IAE_STREAM_SUBMIX, IAE_STREAM_SND, 0);
    IAEStream *h = svc_.Open(attr);
    ASSERT_EQ(h, IAEStreamRecord(IAE_STREAM_SND, IAE_STREAM_SUBMIX, 0));
    EXPECT_EQ(AudIsOutPortPlugged(23u), 1u);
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
    for (const char *what : {"portMap", "portUsed"}) {
        const auto calls = Peers().Calls(what);
        ASSERT_EQ(calls.size(), 4u) << what;
        EXPECT_EQ(calls[2].b, 0u);
        EXPECT_EQ(calls[3].b, 0u);
    }
    // Output adapter 23 was plugged by the open and pulled by the close; each change went to
    // the engine manager as an output device event of its port.
    EXPECT_EQ(AudIsOutPortPlugged(23u), 0u);
    ASSERT_TRUE(audm_.Flush());
    std::vector<Seen> events;
    for (Seen &e : audm_.Take()) {
        if (e.id != AUDS_MSG_SLAVE_LOG) {
            events.push_back(std::move(e));
        }
    }
    ASSERT_EQ(events.size(), 2u);
    for (const Seen &e : events) {
        EXPECT_EQ(e.id, 12u);
        EXPECT_EQ(static_cast<uint32_t>(e.param1), 0xBB000023u);
    }
    AudmDevCapsClear();
}

TEST_F(StreamOpen, IsIAEStreamInitBounds)
{
    const IAEStreamAttr edge = PlatformAttr(IAE_STREAM_ANDROID, IAE_STREAM_RCV, 39);
    IAEStream *h = svc_.Open(edge);
    ASSERT_EQ(h, IAEStreamRecord(IAE_STREAM_RCV, IAE_STREAM_ANDROID, 39));
    struct Case {
        uint32_t type, direct, channel;
        int want;
    } cases[] = {{3, 0, 39, 1}, {3, 1, 39, 0}, {3, 0, 38, 0}, {7, 0, 39, 0}, {3, 2, 39, 0},
                 {3, 0, 40, 0}, {0xFFFFFFFFu, 0, 0, 0}, {0, 0, 0, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(IsIAEStreamInit(c.type, c.direct, c.channel), c.want) << c.type << "/" << c.direct << "/" << c.channel;
    }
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
    IAEStreamAttr raw = PlatformAttr(IAE_STREAM_RAW, IAE_STREAM_RCV, 0);
    raw.track = 0xA1;
    EXPECT_EQ(svc_.Open(raw), nullptr);
    IAEStreamAttr vad = PlatformAttr(IAE_STREAM_VAD, IAE_STREAM_SND, 0);
    vad.track = 0xA2;
    EXPECT_EQ(svc_.Open(vad), nullptr);
    IAEStreamAttr bad = PlatformAttr(7, IAE_STREAM_SND, 0);
    bad.track = 0xA3;
    EXPECT_EQ(svc_.Open(bad), nullptr);
    AudSerSetSyncTimeout(timeout);
    EXPECT_TRUE(audtest::EngineLogHas("open stream [type:raw:0 direct:rcv:0 track:0xa1] end, ret:0x0"));
    EXPECT_TRUE(audtest::EngineLogHas("open stream [type:vad:2 direct:snd:1 track:0xa2] end, ret:0x0"));
    EXPECT_TRUE(audtest::EngineLogHas("open stream [type:Unknow:7 direct:snd:1 track:0xa3] end, ret:0x0"));
    EXPECT_TRUE(audtest::EngineLogHas("resp for open stream[type:raw direct:rcv track:0xa1] pro, stream is null"));
    EXPECT_TRUE(audtest::EngineLogHas("IAEStreamDoOpen invalid param, direct: snd:1, type: Unknow:7, track: 0xa3"));
}

TEST_F(StreamOpen, CloseOfNullSendsNoRequest)
{
    const size_t before = CountLog("IAEStreamMsgPro enter");
    svc_.Close(nullptr);
    EXPECT_TRUE(audtest::EngineLogHas("IAEStreamClose null stream"));
    // A raw open after it is one request: had the close sent one, it would have been handled first.
    const IAEStreamAttr raw = PlatformAttr(IAE_STREAM_RAW, IAE_STREAM_RCV, 0);
    EXPECT_EQ(svc_.Open(raw), nullptr);
    EXPECT_EQ(CountLog("IAEStreamMsgPro enter"), before + 1u);
}

// A codec description the conference module refuses (a protocol no site takes, a bit rate the
// protocol's row refuses): the open closes what it opened, the channel is deleted again.
TEST_F(StreamOpen, FailedCodecSetUpClosesTheStreamAgain)
{
    struct Case {
        uint32_t direct, protocol, rate;
        const char *refusal;
    } cases[] = {{IAE_STREAM_SND, AUD_PROTOCOL_G729, 8000, "invalid enc protocol(g729) ~!"},
                 {IAE_STREAM_RCV, AUD_PROTOCOL_G711A, 32000, "invalid dec protocol[Unknow] ~!"}};
    for (const Case &c : cases) {
        const bool snd = c.direct == IAE_STREAM_SND;
        SCOPED_TRACE(snd ? "snd" : "rcv");
        audtest::ClearLog();
        IAEStreamAttr attr = RtpAttr(c.direct, 0x77);
        attr.protocol = c.protocol;
        attr.rate = c.rate;
        EXPECT_EQ(svc_.Open(attr), nullptr);
        EXPECT_EQ(IsIAEStreamInit(IAE_STREAM_RTP, c.direct, 1), 0);
        EXPECT_TRUE(audtest::EngineLogHas(c.refusal));
        EXPECT_TRUE(audtest::EngineLogHas("set codec failed: -1"));
        // The site information went out, then the close of what was opened; no hold release,
        // no codec block.
        const uint16_t info = snd ? AUD_MSG_ENC_SITE_STREAM_INFO : AUD_MSG_DEC_SITE_STREAM_INFO;
        std::vector<Expect> want = {{info, 1, 0, 0, Words({0x77, 1})}, {info, 0, 0, 0, Words({0x77, 1})}};
        if (!snd) {
            want.push_back({AUD_MSG_DEL_DEC_CAP, 0, 1, 0, {}});
            want.push_back({AUD_MSG_DEL_CODEC_CAP, 0, 1, 0, {}});
        }
        want.push_back({snd ? uint16_t{AUD_MSG_ENC_HOLD} : uint16_t{AUD_MSG_DEC_HOLD}, 0, 1, 1, {}});
        want.push_back({snd ? uint16_t{AUD_MSG_DEL_SEND_CODEC} : uint16_t{AUD_MSG_DEL_RCV_CODEC}, 0, 1, 0, {}});
        want.push_back({snd ? uint16_t{AUD_MSG_DEL_SEND_CHANNEL} : uint16_t{AUD_MSG_DEL_RCV_CHANNEL}, 0, 1, 0, {}});
        ExpectSequence(Next(audm_, want.size()), want);
        ASSERT_TRUE(audm_.Flush());
        EXPECT_TRUE(audm_.Take().empty());
        EXPECT_EQ(AudIsChannelOpen(snd ? AUD_CONF_DIRECT_SEND : AUD_CONF_DIRECT_RCV, 1), 0u);
        EXPECT_EQ(swh_.Take().size(), snd ? 1u : 0u);
    }
}

// The switch's handlers: stop-send bounds, and a send stop by MSG_OUT_STREAM_START.
TEST_F(StreamOpen, SwitchHandlersFlipClosed)
{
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
    EXPECT_EQ(IAEStreamRecord(IAE_STREAM_SND, IAE_STREAM_RTP, 3)->closed.load(), 1u);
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

TEST_F(StreamOpen, ReleaseOfAllCodecStreams)
{
    // The decode stream of site 3 in the codec stream registry.
    const AudsCodecStreamInfo info = {0xBEEF, 3};
    ASSERT_EQ(AudsDecStreamOnEncStreamRelease(&info, AUDS_CODEC_DIRECT_DEC, 1), 0u);
    const IAEStreamAttr android = PlatformAttr(IAE_STREAM_ANDROID, IAE_STREAM_RCV, 2);
    ASSERT_NE(svc_.Open(android), nullptr);
    EXPECT_EQ(IAEReleaseAllCodecStream(), 0);
    ExpectSequence(Next(audm_, 4), {{AUD_MSG_DEC_SITE_STREAM_INFO, 0, 0, 0, Words({0xBEEF, 3})},
                                    {AUD_MSG_DEC_HOLD, 0, 3, 1, {}},
                                    {AUD_MSG_DEL_RCV_CODEC, 0, 3, 0, {}},
                                    {AUD_MSG_DEL_RCV_CHANNEL, 0, 3, 0, {}}});
    EXPECT_EQ(IsIAEStreamInit(IAE_STREAM_ANDROID, IAE_STREAM_RCV, 2), 0);
    EXPECT_EQ(IAEStreamRecord(IAE_STREAM_SND, IAE_STREAM_HDMI, 7)->closed.load(), 1u);
    EXPECT_TRUE(audtest::EngineLogHas("Release AllCodecStream end"));
    ASSERT_EQ(AudsDecStreamOnEncStreamRelease(&info, AUDS_CODEC_DIRECT_DEC, 0), 0u);
}

}  // namespace
