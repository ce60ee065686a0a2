// The stream data paths with the engine's real frame queues and resampler: text to speech from
// the audio tests' speech against sox's conversion of it, the platform stream's write and read
// (both record layouts and the poll time-out through the clock seam), the outgoing-data cache
// and its overflow, the RTCP rings, and the HDMI and submix reads bounded by the caller's buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "acm_resample.h"
#include "aud_clock.h"
#include "aud_msg_ids.h"
#include "audio_swh.h"
#include "audm_conf.h"
#include "audm_ready.h"
#include "auds_queue.h"
#include "iae_impl_utils.h"
#include "iae_stream_data.h"
#include "stream_test_env.h"
#include "test_alloc_seam.h"
#include "vyra_test_paths.h"
#include "vyra_test_temp_dir.h"

namespace {

using audtest::Peers;

// The resampler's blocks counted: the first registration of the process is this one.
std::atomic<int> g_srcBlocks{0};
void *CountingMalloc(size_t size, const char *file, uint32_t line)
{
    ++g_srcBlocks;
    return AudioMemMalloc(size, file, line);
}
void CountingFree(void *p, const char *file, uint32_t line)
{
    AudioMemFree(p, file, line);
}
void NoPrint(const char *, ...) {}
const bool g_registered = AcmSrc_RegMemFunc(CountingMalloc, CountingFree, NoPrint) == ACM_SRC_OK;

// A sleeper that counts the 2 ms polls and never waits.
std::atomic<uint32_t> g_polls{0};
uint64_t FakeNow(void *)
{
    return 0;
}
void CountSleep(void *, uint32_t ms)
{
    if (ms == IAE_POLL_SLEEP_MS) {
        ++g_polls;
    }
}
const AudClockOps kNoWait = {FakeNow, CountSleep, nullptr};

uint32_t HdmiQueue(uint32_t type)
{
    return type == 24u ? uint32_t{Q_ANDR_HDMI_IN_F} : uint32_t{AUDS_QUE_NUM};
}

// The submix outputs: each fill writes a ramp starting at the port number.
uint32_t FillRamp(uint32_t port, void *data, uint32_t bytes, uint32_t, uint32_t)
{
    auto *s = static_cast<int16_t *>(data);
    for (uint32_t i = 0; i < bytes / 2u; ++i) {
        s[i] = static_cast<int16_t>(port * 100 + i);
    }
    return 0xF100u;
}

AcmQueMgr *Mgr()
{
    return AudGetSysQueMgr();
}

// Posts a node of samples to que.
void Produce(uint32_t que, const std::vector<int16_t> &samples)
{
    uint32_t err = ACM_QUE_ERR_UNSET;
    // A pool whose nodes hold the block (the six raw microphones need 4608 bytes).
    const uint32_t pool = samples.size() * 2u <= 2880u ? Q_RAW_DATA_8MS_E : Q_RAW_DATA_16MS_E;
    AcmQueNode *n = AcmQueGet(Mgr(), pool, &err, __FILE__, __LINE__);
    ASSERT_NE(n, nullptr);
    ASSERT_LE(samples.size() * 2u, 5760u);
    memcpy(AcmQueNodePayload(n), samples.data(), samples.size() * 2u);
    n->samples = static_cast<uint32_t>(samples.size());
    ASSERT_EQ(AcmQuePost(Mgr(), n, que), ACM_QUE_OK);
}

std::vector<int16_t> Take(uint32_t que)
{
    uint32_t err = ACM_QUE_ERR_UNSET;
    AcmQueNode *n = AcmQueGet(Mgr(), que, &err, __FILE__, __LINE__);
    if (n == nullptr) {
        return {};
    }
    const auto *p = static_cast<const int16_t *>(AcmQueNodePayload(n));
    std::vector<int16_t> out(p, p + n->samples * std::max<uint32_t>(n->channels, 1u));
    EXPECT_EQ(AcmQueReturn(Mgr(), n, __FILE__, __LINE__), ACM_QUE_OK);
    return out;
}

std::vector<int16_t> Block(int16_t base, uint32_t n = IAE_PRIM_FRAME_SAMPLES)
{
    std::vector<int16_t> v(n);
    for (uint32_t i = 0; i < n; ++i) {
        v[i] = static_cast<int16_t>(base + static_cast<int16_t>(i));
    }
    return v;
}

void SetSwitch(const char *text)
{
    IAEControlInfo info = {};
    info.subCmd = IAE_SUBCMD_STR_PARAM;
    info.extargs = const_cast<char *>(text);
    info.extLen = static_cast<uint32_t>(strlen(text));
    (void)IAEControl(&info);
}

class StreamData : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(g_registered);
        ASSERT_EQ(AudsInitSysQue(), 0u);
        AudmSetEngineReady(1u);
        Peers().Reset();
        IAEStreamPeers extra = {};
        extra.amGetStreamQueId = HdmiQueue;
        extra.aoFillOutput = FillRamp;
        audtest::InstallPeers(extra);
        IAERtcpCacheClear();
    }
    void TearDown() override
    {
        AudClockSetSeam(nullptr);
        IAEStreamSetPeers(nullptr);
        (void)AudsUnInitSysQue();
        AudmSetEngineReady(0u);
    }
    // Every message queued to the stand-in manager so far handled and dropped.
    void Drain()
    {
        EXPECT_TRUE(audm_.Flush());
        (void)audm_.Take();
    }
    // An rtp stream with a PCM codec description, on the lowest free conference channel.
    static IAEStreamAttr RtpAttr(uint32_t direct, uint32_t track)
    {
        IAEStreamAttr a = {};
        a.type = IAE_STREAM_RTP;
        a.direct = direct;
        a.track = track;
        a.protocol = AUD_PROTOCOL_PCM;
        a.payloadType = 116;
        a.sampleFreq = 16000;
        a.channels = 1;
        a.rate = 256000;
        return a;
    }
    IAEStream *OpenRtp(uint32_t direct, uint32_t track) { return OpenAttr(RtpAttr(direct, track)); }
    IAEStream *OpenAttr(const IAEStreamAttr &a)
    {
        IAEStream *s = svc_.Open(a);
        Drain();
        return s;
    }
    void CloseRtp(IAEStream *s)
    {
        const uint32_t conf = s->attr.direct == IAE_STREAM_SND ? AUD_CONF_DIRECT_SEND : AUD_CONF_DIRECT_RCV;
        const auto channel = static_cast<int32_t>(s->channel);
        svc_.Close(s);
        Drain();
        EXPECT_EQ(AudIsChannelOpen(conf, channel), 0u);
    }
    IAEStream *OpenPlatform(uint32_t type, uint32_t direct, uint32_t rate, uint32_t channels)
    {
        IAEStreamAttr a = {};
        a.type = type;
        a.direct = direct;
        a.sampleFreq = rate;
        a.channels = channels;
        return svc_.Open(a);
    }
    audtest::StandIn audm_{"AUDMCTRL", TASKIDX_AUDMCTRL};
    audtest::StandIn swh_{"AUDSWH", TASKIDX_AUDSWH};
    audtest::StandIn ctrl_{"AUDCTRL", TASKIDX_AUDCTRL};
    audtest::ServiceTask svc_;
};

// First in this program: eight threads write the first text-to-speech blocks at once; one
// resampler is made (its block and one channel memory).
TEST_F(StreamData, TtsResamplerIsMadeOnceUnderConcurrentWriters)
{
    IAEStream *s = OpenRtp(IAE_STREAM_RCV, 0x11);
    ASSERT_NE(s, nullptr);
    Peers().headType = 2;
    const int before = g_srcBlocks.load();
    std::vector<int16_t> pcm(IAE_TTS_IN_SAMPLES, 100);
    std::atomic<int> ok{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t) {
        writers.emplace_back([&] { ok += IAEStreamWrite(s, pcm.data(), 256) == 0 ? 1 : 0; });
    }
    for (std::thread &t : writers) {
        t.join();
    }
    EXPECT_EQ(ok.load(), 8);
    EXPECT_EQ(g_srcBlocks.load() - before, 2);
    uint32_t err = ACM_QUE_ERR_UNSET;
    EXPECT_EQ(AcmQueGetNodeNum(Mgr(), Q_AO_OUT_TTS_F, &err), 8u);
    CloseRtp(s);
}

bool Shell(const std::string &cmd)
{
    return std::system(cmd.c_str()) == 0;
}

std::vector<int16_t> ReadRaw(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<int16_t> out(bytes.size() / 2);
    memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

// Largest normalised correlation of a and b over lags -maxLag..maxLag.
double BestCorrelation(const std::vector<int16_t> &a, const std::vector<int16_t> &b, int maxLag, int *bestLag)
{
    double best = -1;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double ab = 0, aa = 0, bb = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            const long j = static_cast<long>(i) + lag;
            if (j < 0 || j >= static_cast<long>(b.size())) {
                continue;
            }
            ab += double(a[i]) * b[j];
            aa += double(a[i]) * a[i];
            bb += double(b[j]) * b[j];
        }
        const double c = aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
        if (c > best) {
            best = c;
            *bestLag = lag;
        }
    }
    return best;
}

TEST_F(StreamData, TtsUtteranceMatchesSoxAndPushesBack)
{
    // The audio tests' 16 kHz speech, and sox's conversion of that same file to 48 kHz.
    const std::string speech = std::string(AUDIO_SIGNALS_DIR) + "/speech_16000.raw";
    const vyra::test::TempDir scratch("aud_tts");
    ASSERT_FALSE(scratch.path().empty());
    const char *dir = scratch.path().c_str();
    const std::string d = dir;
    ASSERT_TRUE(Shell("sox -R -D -t raw -r 16000 -c 1 -b 16 -e signed-integer -L " + speech +
                      " -r 48000 -b 16 -e signed-integer -L -t raw " + d + "/u48.raw"));
    const std::vector<int16_t> in = ReadRaw(speech);
    const std::vector<int16_t> ref = ReadRaw(d + "/u48.raw");
    (void)Shell("rm -rf " + d);
    ASSERT_GT(in.size(), 16000u);

    IAEStream *s = OpenRtp(IAE_STREAM_RCV, 0x22);
    ASSERT_NE(s, nullptr);
    Peers().headType = 2;
    std::vector<int16_t> out;
    for (size_t pos = 0; pos + IAE_TTS_IN_SAMPLES <= in.size(); pos += IAE_TTS_IN_SAMPLES) {
        ASSERT_EQ(IAEStreamWrite(s, in.data() + pos, IAE_TTS_IN_SAMPLES * 2), 0);
        const std::vector<int16_t> frame = Take(Q_AO_OUT_TTS_F);
        ASSERT_EQ(frame.size(), 384u);
        out.insert(out.end(), frame.begin(), frame.end());
    }
    int lag = 0;
    const std::vector<int16_t> head(out.begin(), out.begin() + std::min<size_t>(out.size(), 48000));
    const double c = BestCorrelation(head, ref, 200, &lag);
    printf("text to speech 16 -> 48 kHz against sox: correlation %.4f at lag %d samples\n", c, lag);
    EXPECT_GE(c, 0.99);

    // Back-pressure: the write after which the queue holds capacity - 1 nodes answers -2.
    const uint32_t cap = AcmQueGetCapacity(Mgr(), Q_AO_OUT_TTS_F);
    for (uint32_t n = 1; n + 1 < cap; ++n) {
        ASSERT_EQ(IAEStreamWrite(s, in.data(), IAE_TTS_IN_SAMPLES * 2), 0) << n;
    }
    EXPECT_EQ(IAEStreamWrite(s, in.data(), IAE_TTS_IN_SAMPLES * 2), -2);
    // A short write is not read past its end.
    EXPECT_EQ(IAEStreamWrite(s, in.data(), 100), -1);
    CloseRtp(s);
}

TEST_F(StreamData, RtpAndRtcpWritesGoThroughTheSwitch)
{
    IAEStream *s = OpenRtp(IAE_STREAM_RCV, 0x33);
    ASSERT_NE(s, nullptr);
    // A raw PCM stream: one fragment, its 28-byte prefix marking the frame's last, then the bytes
    // that become the RTP packet.
    std::vector<uint8_t> frag(28 + 12 + 6, 0);
    frag[0] = 0x00;
    frag[1] = 0x80;
    const uint8_t body[18] = {0x80, 0x60, 1, 2, 0, 0, 0, 9, 0x78, 0x56, 0x34, 0x12, 10, 11, 12, 13, 14, 15};
    std::memcpy(frag.data() + 28, body, sizeof(body));
    EXPECT_EQ(IAEStreamWrite(s, frag.data(), static_cast<uint32_t>(frag.size())), 0);
    std::vector<audtest::Seen> got;
    while (got.empty() && ctrl_.WaitCount(1)) {
        for (audtest::Seen &m : ctrl_.Take()) {
            if (m.id == AUD_MSG_RTP_DATA) {
                got.push_back(std::move(m));
            }
        }
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].task, static_cast<uint32_t>(TASKIDX_AUDMCTRL));
    ASSERT_EQ(got[0].data.size(), 8u + sizeof(body));
    uint32_t site = 0, length = 0;
    std::memcpy(&site, got[0].data.data(), 4);
    std::memcpy(&length, got[0].data.data() + 4, 4);
    EXPECT_EQ(site, s->streamIndex);
    EXPECT_EQ(length, sizeof(body));
    const uint8_t head[12] = {0x80, 0x80 | 116, 0, 1, 0, 0, 0x01, 0xE0, 0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(std::vector<uint8_t>(got[0].data.begin() + 8, got[0].data.begin() + 20),
              std::vector<uint8_t>(head, head + 12));
    EXPECT_EQ(std::vector<uint8_t>(got[0].data.begin() + 20, got[0].data.end()),
              std::vector<uint8_t>(body + 12, body + 18));
    Peers().headType = -1; // no decoder site
    EXPECT_EQ(IAEStreamWrite(s, frag.data(), static_cast<uint32_t>(frag.size())), -1);
    Peers().headType = 0;

    IAEStreamAttr rtcp = {};
    rtcp.type = IAE_STREAM_RTCP;
    rtcp.direct = IAE_STREAM_SND;
    rtcp.track = 0x33;
    IAEStream *r = svc_.Open(rtcp);
    ASSERT_NE(r, nullptr);
    Drain();
    const uint8_t pkt[12] = {0x80, 0xC8, 0, 2};
    EXPECT_EQ(IAEStreamWrite(r, pkt, sizeof(pkt)), 0);
    ASSERT_TRUE(audm_.WaitCount(1));
    got = audm_.Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, AUD_MSG_RTCP_STREAM);
    ASSERT_EQ(got[0].data.size(), 8u + sizeof(pkt));
    EXPECT_EQ(std::vector<uint8_t>(got[0].data.begin() + 8, got[0].data.end()), std::vector<uint8_t>(pkt, pkt + 12));
    // More than the switch's received RTCP record holds: counted as a failed send.
    std::vector<uint8_t> big(AUD_SWH_RTCP_DATA_MAX + 1, 0x80);
    const AudSwhStreamStatus *st = AudSwhGetStreamStatus(IAE_STREAM_SND, IAE_STREAM_RTCP, r->streamIndex);
    EXPECT_EQ(st->sendFailed, 0u);
    EXPECT_EQ(IAEStreamWrite(r, big.data(), static_cast<uint32_t>(big.size())), 0);
    EXPECT_EQ(st->sendFailed, 1u);
    EXPECT_EQ(st->sent, 1u);

    EXPECT_EQ(IAEStreamWrite(s, nullptr, 12), -1);
    EXPECT_EQ(IAEStreamWrite(s, frag.data(), 0), -1);
    EXPECT_EQ(IAEStreamWrite(nullptr, frag.data(), 12), -1);
    svc_.Close(r);
    Drain();
    CloseRtp(s);
    EXPECT_EQ(IAEStreamWrite(s, frag.data(), static_cast<uint32_t>(frag.size())), -1); // closed
}

TEST_F(StreamData, PlatformWriteDeinterleavesAndCounts)
{
    IAEStream *s = OpenPlatform(IAE_STREAM_ANDROID, IAE_STREAM_RCV, 48000, 2);
    ASSERT_NE(s, nullptr);
    std::vector<int16_t> stereo(768);
    for (int i = 0; i < 384; ++i) {
        stereo[2 * i] = static_cast<int16_t>(i);
        stereo[2 * i + 1] = static_cast<int16_t>(-1 - i);
    }
    const uint32_t calls = IAEGetAppPlayCallTime()->callCount.load();
    EXPECT_EQ(IAEStreamWrite(s, stereo.data(), 1536), 1536);
    EXPECT_EQ(IAEStreamWrite(s, stereo.data(), 1535), -1);
    EXPECT_EQ(IAEGetAppPlayCallTime()->callCount.load(), calls + 2u); // the refused write is counted too
    const std::vector<int16_t> node = Take(Q_AI_ANDROID_PLAY_F);
    ASSERT_EQ(node.size(), 768u);
    for (int i = 0; i < 384; ++i) {
        ASSERT_EQ(node[i], i);
        ASSERT_EQ(node[384 + i], -1 - i);
    }
    EXPECT_TRUE(Take(Q_AI_ANDROID_PLAY_F).empty());
    // Writes that the platform stream does not take.
    IAEStream *vad = nullptr;
    (void)vad;
    svc_.Close(s);
}

TEST_F(StreamData, PlatformReadLayouts)
{
    IAEStream *s = OpenPlatform(IAE_STREAM_ANDROID, IAE_STREAM_SND, 48000, 8);
    ASSERT_NE(s, nullptr);
    std::vector<int16_t> frame(3072);
    EXPECT_EQ(IAEStreamRead(s, frame.data(), 6000), -1);

    // aec off: the microphone in all eight channels, the auxiliary input in channel 6.
    SetSwitch("vendor.example-audio-ext-aec-enable=0");
    Produce(Q_ANDROID_RECORD_MIC_F, Block(1000));
    Produce(Q_ANDROID_RECORD_AUX_F, Block(5000));
    ASSERT_EQ(IAEStreamRead(s, frame.data(), 6144), 6144);
    for (uint32_t k = 0; k < 384; ++k) {
        for (uint32_t c = 0; c < 8; ++c) {
            ASSERT_EQ(frame[k * 8 + c], c == 6 ? 5000 + int(k) : 1000 + int(k)) << k << "/" << c;
        }
    }
    // aec on: microphone in 7, the six raw microphones in 0..5, the reference in 6.
    SetSwitch("vendor.example-audio-ext-aec-enable=1");
    Produce(Q_ANDROID_RECORD_MIC_F, Block(1000));
    std::vector<int16_t> raw;
    for (int c = 0; c < 6; ++c) {
        const std::vector<int16_t> b = Block(static_cast<int16_t>(2000 + 500 * c));
        raw.insert(raw.end(), b.begin(), b.end());
    }
    Produce(Q_ANDROID_RECORD_MIC_RAW_F, raw);
    Produce(Q_ANDROID_RECORD_REFDATA_F, Block(-3000));
    ASSERT_EQ(IAEStreamRead(s, frame.data(), 6144), 6144);
    for (uint32_t k = 0; k < 384; ++k) {
        for (uint32_t c = 0; c < 6; ++c) {
            ASSERT_EQ(frame[k * 8 + c], 2000 + 500 * int(c) + int(k));
        }
        ASSERT_EQ(frame[k * 8 + 6], -3000 + int(k));
        ASSERT_EQ(frame[k * 8 + 7], 1000 + int(k));
    }
    // No microphone node for 500 polls: -1 with aec off; with aec on, silence in channel 7 and
    // the reference still in channel 6.
    AudClockSetSeam(&kNoWait);
    g_polls = 0;
    Produce(Q_ANDROID_RECORD_REFDATA_F, Block(-3000));
    std::fill(frame.begin(), frame.end(), int16_t{0x55});
    ASSERT_EQ(IAEStreamRead(s, frame.data(), 6144), 6144);
    EXPECT_EQ(g_polls.load(), 500u);
    for (uint32_t k = 0; k < 384; ++k) {
        ASSERT_EQ(frame[k * 8 + 7], 0);
        ASSERT_EQ(frame[k * 8 + 0], 0);
        ASSERT_EQ(frame[k * 8 + 6], -3000 + int(k));
    }
    SetSwitch("vendor.example-audio-ext-aec-enable=0");
    g_polls = 0;
    EXPECT_EQ(IAEStreamRead(s, frame.data(), 6144), -1);
    EXPECT_EQ(g_polls.load(), 500u);
    EXPECT_TRUE(audtest::EngineLogHas("IAEStreamRead ToPrimHal timeout, sleepTime: 1000"));
    svc_.Close(s);
}

// With up-recordplay on, channel 7 carries microphone and reference mixed at gain 2906 (Q13).
TEST_F(StreamData, UpRecordPlayMixesIntoChannel7)
{
    IAEStream *s = OpenPlatform(IAE_STREAM_ANDROID, IAE_STREAM_SND, 48000, 8);
    ASSERT_NE(s, nullptr);
    SetSwitch("vendor.example-audio-ext-aec-enable=0;vendor.example-audio-ext-up-recordplay-enable=1");
    Produce(Q_ANDROID_RECORD_MIC_F, Block(1000));
    Produce(Q_ANDROID_RECORD_REFDATA_F, Block(3000));
    std::vector<int16_t> frame(3072);
    ASSERT_EQ(IAEStreamRead(s, frame.data(), 6144), 6144);
    for (int k = 0; k < 384; ++k) {
        ASSERT_EQ(frame[k * 8 + 7], static_cast<int16_t>((1000 + k + 3000 + k) * 2906 / 8192)) << k;
        ASSERT_EQ(frame[k * 8 + 0], 1000 + k);
    }
    SetSwitch("vendor.example-audio-ext-up-recordplay-enable=0");
    svc_.Close(s);
}

TEST_F(StreamData, CacheDropsTheOldestAndRefusesWhatHasNoPool)
{
    IAEStream *s = OpenRtp(IAE_STREAM_SND, 0x44);
    ASSERT_NE(s, nullptr);
    uint8_t buf[2048];
    EXPECT_EQ(IAEStreamRead(s, buf, sizeof(buf)), -1); // empty: at once
    const uint32_t cap = AcmQueGetCapacity(Mgr(), Q_IAE_ENCODE_0 + 1);
    for (uint32_t i = 0; i <= cap; ++i) {
        std::vector<uint8_t> pkt(100 + i, static_cast<uint8_t>(i));
        IAEOnData(pkt.data(), static_cast<uint32_t>(pkt.size()), IAE_STREAM_RTP, 1);
    }
    EXPECT_TRUE(audtest::EngineLogHas("IAECacheData que is full"));
    for (uint32_t i = 1; i <= cap; ++i) {
        ASSERT_EQ(IAEStreamRead(s, buf, sizeof(buf)), static_cast<int32_t>(100 + i));
        EXPECT_EQ(buf[0], static_cast<uint8_t>(i)); // packet 0 was dropped
    }
    EXPECT_EQ(IAEStreamRead(s, buf, sizeof(buf)), -1);
    std::vector<uint8_t> big(2049, 7);
    IAEOnData(big.data(), 2049, IAE_STREAM_RTP, 1);
    EXPECT_TRUE(audtest::EngineLogHas("get buffer from que node failed, from bufQueId: 407, bufSize: 0"));
    EXPECT_EQ(IAEStreamRead(s, buf, sizeof(buf)), -1);
    std::vector<uint8_t> k2(2048, 9);
    IAEOnData(k2.data(), 2048, IAE_STREAM_RTP, 1);
    EXPECT_EQ(IAEStreamRead(s, buf, 1000), -1); // does not fit the caller's buffer
    // Data for a stream that is not open is not kept.
    IAEOnData(k2.data(), 10, IAE_STREAM_RTP, 9);
    EXPECT_TRUE(audtest::EngineLogHas("invalid rtp stream for type: 1, channel: 9"));
    IAEOnData(k2.data(), 10, IAE_STREAM_RTP, 40);
    EXPECT_TRUE(audtest::EngineLogHas("invalid rtp stream type: 1, channel: 40"));

    // RTCP waits in its own ring, same rule.
    IAEStream *rcvRtp = OpenRtp(IAE_STREAM_RCV, 0x55);
    IAEStreamAttr rtcp = {};
    rtcp.type = IAE_STREAM_RTCP;
    rtcp.direct = IAE_STREAM_SND;
    rtcp.track = 0x55;
    IAEStream *r = svc_.Open(rtcp);
    ASSERT_EQ(r, IAEStreamRecord(IAE_STREAM_SND, IAE_STREAM_RTCP, 1));
    for (uint32_t i = 0; i <= IAE_RTCP_RING_DEPTH; ++i) {
        std::vector<uint8_t> pkt(60 + i, static_cast<uint8_t>(i));
        IAEOnData(pkt.data(), static_cast<uint32_t>(pkt.size()), IAE_STREAM_RTCP, 1);
    }
    for (uint32_t i = 1; i <= IAE_RTCP_RING_DEPTH; ++i) {
        ASSERT_EQ(IAEStreamRead(r, buf, sizeof(buf)), static_cast<int32_t>(60 + i));
        EXPECT_EQ(buf[0], static_cast<uint8_t>(i));
    }
    EXPECT_EQ(IAEStreamRead(r, buf, sizeof(buf)), -1);
    // Nothing of it reached the rtp stream's queue.
    EXPECT_EQ(IAEStreamRead(s, buf, sizeof(buf)), -1);
    svc_.Close(r);
    CloseRtp(rcvRtp);
    CloseRtp(s);
}

// The owner of an out stream hears of each packet the cache takes, through its out-data callback
// without data; the packet itself waits for IAEStreamRead. A packet the cache refuses, or one for
// a stream without a callback, brings no notice of data.
struct CachedNotices {
    std::atomic<uint32_t> calls{0};
    std::atomic<uint32_t> withData{0};
    std::atomic<void *> user{nullptr};
};
CachedNotices g_cached;
void OnCachedNotice(const void *data, uint32_t length, void *user)
{
    g_cached.calls.fetch_add(1);
    if (data != nullptr || length != 0u) {
        g_cached.withData.fetch_add(1);
    }
    g_cached.user.store(user);
}

TEST_F(StreamData, CachedPacketsAreNoticedToTheOutStreamsOwner)
{
    IAEStreamAttr a = RtpAttr(IAE_STREAM_SND, 0x66);
    int owner = 0;
    a.serviceCallback = reinterpret_cast<void *>(&OnCachedNotice);
    a.serviceUserData = &owner;
    g_cached.calls.store(0);
    g_cached.withData.store(0);
    IAEStream *s = OpenAttr(a);
    ASSERT_NE(s, nullptr);
    const uint32_t channel = s->channel;
    std::vector<uint8_t> pkt(120, 5);
    IAEOnData(pkt.data(), static_cast<uint32_t>(pkt.size()), IAE_STREAM_RTP, channel);
    IAEOnData(pkt.data(), static_cast<uint32_t>(pkt.size()), IAE_STREAM_RTP, channel);
    EXPECT_EQ(g_cached.calls.load(), 2u);
    EXPECT_EQ(g_cached.withData.load(), 0u);
    EXPECT_EQ(g_cached.user.load(), &owner);
    uint8_t buf[2048];
    EXPECT_EQ(IAEStreamRead(s, buf, sizeof(buf)), 120);
    EXPECT_EQ(IAEStreamRead(s, buf, sizeof(buf)), 120);
    EXPECT_EQ(IAEStreamRead(s, buf, sizeof(buf)), -1);
    // Null data is not cached: no notice.
    IAEOnData(nullptr, 0u, IAE_STREAM_RTP, channel);
    EXPECT_EQ(g_cached.calls.load(), 2u);
    CloseRtp(s);
    // A stream without a callback is read as before, without notices.
    IAEStream *plain = OpenRtp(IAE_STREAM_SND, 0x67);
    ASSERT_NE(plain, nullptr);
    IAEOnData(pkt.data(), static_cast<uint32_t>(pkt.size()), IAE_STREAM_RTP, plain->channel);
    EXPECT_EQ(IAEStreamRead(plain, buf, sizeof(buf)), 120);
    EXPECT_EQ(g_cached.calls.load(), 2u);
    CloseRtp(plain);
}

TEST_F(StreamData, HdmiReadIsBoundedAndFailsToSilence)
{
    IAEStream *s = OpenPlatform(IAE_STREAM_HDMI, IAE_STREAM_SND, 48000, 2);
    ASSERT_NE(s, nullptr);
    std::vector<int16_t> buf(768, 0x55);
    EXPECT_EQ(IAEStreamRead(s, buf.data(), 1000), -1);
    AudClockSetSeam(&kNoWait);
    g_polls = 0;
    EXPECT_EQ(IAEStreamRead(s, buf.data(), 1536), 1536);
    EXPECT_EQ(g_polls.load(), 500u);
    EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](int16_t v) { return v == 0; })); // silence, not stale bytes
    std::vector<int16_t> planar = Block(0, 384);
    const std::vector<int16_t> right = Block(-2000, 384);
    planar.insert(planar.end(), right.begin(), right.end());
    Produce(Q_ANDR_HDMI_IN_F, planar);
    EXPECT_EQ(IAEStreamRead(s, buf.data(), 1536), 1536);
    for (int k = 0; k < 384; ++k) {
        ASSERT_EQ(buf[2 * k], k);
        ASSERT_EQ(buf[2 * k + 1], -2000 + k);
    }
    EXPECT_EQ(IAEGetHdmiReadCount() >= 3u, true);
    svc_.Close(s);
}

TEST_F(StreamData, SubmixReadIsBoundedByTheBuffer)
{
    struct Case {
        uint32_t rate, channels, bufferSize;
        int32_t want;
    } cases[] = {{48000, 2, 1536, 1536}, {44100, 2, 4096, 1764}, {192000, 2, 3840, 0}, {192000, 2, 6144, 6144},
                 {48000, 1, 768, 768},   {48000, 3, 4096, 0},    {192000, 1, 3840, 3072}};
    for (const Case &c : cases) {
        IAEStream *s = OpenPlatform(IAE_STREAM_SUBMIX, IAE_STREAM_SND, c.rate, c.channels);
        ASSERT_NE(s, nullptr);
        std::vector<int16_t> buf(c.bufferSize / 2 + 8, 0x7777);
        EXPECT_EQ(IAEStreamRead(s, buf.data(), c.bufferSize), c.want) << c.rate << "/" << c.channels;
        EXPECT_EQ(buf[c.bufferSize / 2], 0x7777); // nothing past the buffer
        if (c.want > 0 && c.channels == 2) {
            const uint32_t half = static_cast<uint32_t>(c.want) / 4u;
            EXPECT_EQ(buf[0], 8500);
            EXPECT_EQ(buf[half], 8600); // all left samples, then all right
        }
        if (c.want > 0 && c.channels == 1) {
            EXPECT_EQ(buf[1], static_cast<int16_t>((8501 + 8601) * 4105 / 8192));
        }
        svc_.Close(s);
    }
    EXPECT_TRUE(audtest::EngineLogHas("readDataLen[6144] out of range[3840]"));
}

}  // namespace

namespace {

TEST_F(StreamData, OutStreamStartEmptiesTheChannelsCache)
{
    const uint8_t pkt[40] = {1};
    for (int i = 0; i < 3; ++i) {
        IAECacheData(pkt, sizeof(pkt), IAE_STREAM_RTP, 5);
    }
    uint32_t err = ACM_QUE_ERR_UNSET;
    ASSERT_EQ(AcmQueGetNodeNum(Mgr(), Q_IAE_ENCODE_0 + 5, &err), 3u);
    AudSerMsg m = {};
    m.sdwParam1 = 5;
    m.sdwParam2 = 0;
    EXPECT_EQ(IAEStopSendRtpStream(&m), 0u);
    EXPECT_EQ(AcmQueGetNodeNum(Mgr(), Q_IAE_ENCODE_0 + 5, &err), 0u);
    EXPECT_EQ(IAEStreamRecord(IAE_STREAM_SND, IAE_STREAM_RTP, 5)->closed.load(), 1u);
    EXPECT_TRUE(audtest::EngineLogHas("Stop[1] Send Stream[type:rtp channel:5] success, clear queCache:3"));
    // The nodes went back to their pool.
    EXPECT_EQ(AcmQueGetNodeNum(Mgr(), Q_DATA_1K_E, &err), AcmQueGetCapacity(Mgr(), Q_DATA_1K_E));
}

// The platform write path takes nothing from the heap per frame: operator new is counted over
// a thousand writes (the frame queues' nodes are preallocated). Only the writing thread's
// allocations count: the bus tasks of the process allocate on their own threads.
std::atomic<uint64_t> g_news{0};
bool CountNew(size_t)
{
    g_news.fetch_add(1u, std::memory_order_relaxed);
    return true;
}

TEST_F(StreamData, PlatformWriteAllocatesNothingPerFrame)
{
    IAEStream *s = OpenPlatform(IAE_STREAM_ANDROID, IAE_STREAM_RCV, 48000, 2);
    ASSERT_NE(s, nullptr);
    std::vector<int16_t> stereo(768, 3);
    ASSERT_EQ(IAEStreamWrite(s, stereo.data(), 1536), 1536); // warm
    (void)Take(Q_AI_ANDROID_PLAY_F);
    g_news = 0;
    audtest::SetThreadAllocHook(CountNew);
    int ok = 0;
    for (int i = 0; i < 1000; ++i) {
        ok += IAEStreamWrite(s, stereo.data(), 1536) == 1536 ? 1 : 0;
        uint32_t err = ACM_QUE_ERR_UNSET;
        AcmQueNode *n = AcmQueGet(Mgr(), Q_AI_ANDROID_PLAY_F, &err, __FILE__, __LINE__);
        if (n != nullptr) {
            (void)AcmQueReturn(Mgr(), n, __FILE__, __LINE__);
        }
    }
    audtest::SetThreadAllocHook(nullptr);
    EXPECT_EQ(ok, 1000);
    EXPECT_EQ(g_news.load(), 0u);
    svc_.Close(s);
}

}  // namespace
