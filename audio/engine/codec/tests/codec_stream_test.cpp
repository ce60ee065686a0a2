// The codec stream registry with the engine's real frame queues, its real device table and a
// recording AUDCTRL on the real bus: the start shaping of decoded blocks, the slots' queues, the
// connect and release tables against recording callbacks, the bounds, the name tables and a
// decode thread and an encode thread working on the registry at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "audm_dev_caps.h"
#include "auds_codec_stream.h"
#include "auds_queue.h"
#include "auds_dectask.h"
#include "engine_bus.h"
#include "engine_log_capture.h"

// The decode task's samples per frame, set by the test through the decode task's setter.
namespace {
struct FrameSeam {
    // Nothing is stored here: assigning a number passes it straight to the decode task's setter.
    // The setting therefore outlives a test, which is why SetUp puts 160 back each time.
    FrameSeam &operator=(uint32_t v)
    {
        AudDecSetOutFrameSamples(v);
        return *this;
    }
};
FrameSeam g_frame;
}

namespace audtest {
namespace {

// One recorded callback, with the arguments in the order the registry passed them. {"map", {85,
// 104, 105, 1}} means output 85, inputs 104 and 105, switch on.
struct Call {
    std::string what;
    std::vector<uint32_t> args;
    bool operator==(const Call &o) const { return what == o.what && args == o.args; }
};
// The callbacks run on whichever thread calls the registry, so the list needs a lock once the
// encode thread connects streams.
std::mutex g_callsMu;
std::vector<Call> g_calls;
// What both callbacks return. Tests write it without the lock, which holds because they do so
// while no second thread of theirs is running.
uint32_t g_cbResult = 0;

uint32_t MapCtrl(uint32_t out, const uint32_t *ins, uint32_t count, uint32_t sw)
{
    std::vector<uint32_t> a = {out};
    // The input list has a variable length, so it is flattened between the output and the switch.
    // The switch is then the last element however many inputs there are.
    a.insert(a.end(), ins, ins + count);
    a.push_back(sw);
    std::lock_guard<std::mutex> lock(g_callsMu);
    g_calls.push_back({"map", a});
    return g_cbResult;
}
uint32_t MixerIn(uint32_t in, uint32_t mixerSwitch, uint32_t sw)
{
    std::lock_guard<std::mutex> lock(g_callsMu);
    g_calls.push_back({"mixer", {in, mixerSwitch, sw}});
    return g_cbResult;
}
// Swapping empties the list, so a result holds just the calls since the previous take. Tests also
// use it to throw away the calls made during their own preparation.
std::vector<Call> TakeCalls()
{
    std::lock_guard<std::mutex> lock(g_callsMu);
    std::vector<Call> out;
    out.swap(g_calls);
    return out;
}

// gtest finds this through the namespace of Call and prints readable calls when a comparison
// fails.
std::ostream &operator<<(std::ostream &os, const Call &c)
{
    os << c.what;
    for (uint32_t a : c.args) {
        os << " " << a;
    }
    return os;
}

class CodecStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The queues come first because the streams push their frames into them. AUDCTRL must be
        // registered before it starts, and clearing the log last leaves LogHas with lines of the
        // test body alone.
        ASSERT_EQ(AudsInitSysQue(), 0u);
        AudmDevCapsClear();
        ASSERT_EQ(ctrl_.RegResult(), 0u);
        ctrl_.Start();
        (void)AudsCodecStreamRegMapCtrlCb(MapCtrl);
        (void)AudsCodecStreamRegMixerInCtrlCb(MixerIn);
        g_frame = 160;
        g_cbResult = 0;
        ClearLog();
    }
    void TearDown() override
    {
        // The registry is global and outlives the fixture, so a stream left in use would show up
        // in the next test. Going through the normal release also switches its connections off.
        for (uint32_t site = 0; site < AUDS_CODEC_SITE_NUM; ++site) {
            for (uint32_t d = 0; d < 2; ++d) {
                if (AudsGetCodecStreamInfo(site, d)->inUse != 0u) {
                    const AudsCodecStreamInfo info = {AudsGetCodecStreamPort(site, d), site};
                    (void)AudsDecStreamOnEncStreamRelease(&info, d, 0);
                }
            }
        }
        // The releases above call the callbacks and can send messages themselves, so the recorders
        // are emptied after them and the queues are taken down last.
        TakeCalls();
        (void)ctrl_.Take();
        AudmDevCapsClear();
        (void)AudsUnInitSysQue();
    }
    static void Add(uint32_t port, uint32_t channel, uint32_t direct)
    {
        // The same registry function adds and releases: the last argument 1 adds the stream, 0
        // releases it. A failed assertion here leaves this helper but not the test that called it.
        const AudsCodecStreamInfo info = {port, channel};
        ASSERT_EQ(AudsDecStreamOnEncStreamRelease(&info, direct, 1), 0u);
    }
    static void OutDevice(uint32_t portId, uint32_t type)
    {
        // The entry is zeroed so that fields the tests don't set have a fixed value.
        std::vector<AudmDevCapacity> box(1);
        std::memset(box.data(), 0, sizeof(AudmDevCapacity));
        box[0].portId = portId;
        box[0].dev = type;
        // The adapter id is the low byte of the port, so 0x623 gives 0x23.
        box[0].adaptId = portId & 0xFFu;
        // This call reports success with a value other than 0, unlike the stream functions, where
        // 0 is success.
        ASSERT_NE(AudmAddOutDeviceCapacity(box.data()), 0u);
    }
    // The frames waiting in a queue: channel blocks of samples each.
    static std::vector<std::vector<int16_t>> Frames(uint32_t queue)
    {
        AcmQueMgr *mgr = AudGetSysQueMgr();
        std::vector<std::vector<int16_t>> out;
        // Drains the queue until it has nothing more to give. A second call straight after finds
        // it empty, so each check counts just the frames sent since the last one.
        for (;;) {
            uint32_t err = 0;
            AcmQueNode *n = AcmQueGet(mgr, queue, &err, __FILE__, __LINE__);
            if (n == nullptr) {
                break;
            }
            EXPECT_EQ(n->user1, AUDS_CODEC_FRAME_TYPE);
            const auto *p = static_cast<const int16_t *>(AcmQueNodePayload(n));
            // The samples are copied before the node goes back, because p points into the node's
            // own payload.
            out.emplace_back(p, p + n->channels * n->samples);
            EXPECT_EQ(AcmQueReturn(mgr, n, __FILE__, __LINE__), 0u);
        }
        return out;
    }
    // Messages AUDCTRL got (slave log lines aside), waiting for n.
    std::vector<Received> Ctrl(size_t n)
    {
        std::vector<Received> got;
        // Ends once n messages are in or a wait gives up, so the result can be shorter than n. It
        // can also be longer, since a whole batch is taken at once; callers therefore check the
        // size.
        while (got.size() < n && ctrl_.WaitCount(1)) {
            for (Received &r : ctrl_.Take()) {
                if (r.msg.uwMsgID != AUDS_MSG_SLAVE_LOG) {
                    got.push_back(std::move(r));
                }
            }
        }
        return got;
    }
    RecordingTask ctrl_{"AUDCTRL", 1024};
};

// Block b (1-based) of a stream: channel ch holds b * 100 + ch * 10 + i % 7 + 1.
std::vector<int16_t> Block(uint32_t b, uint32_t channels, uint32_t samples)
{
    std::vector<int16_t> pcm(channels * samples);
    for (uint32_t ch = 0; ch < channels; ++ch) {
        for (uint32_t i = 0; i < samples; ++i) {
            // Channels lie one after the other, not interleaved: in Block(3, 2, 80), sample 8 of
            // channel 1 sits at index 88 and holds 300 + 10 + 1 + 1 = 312. No value is 0, so audio
            // can't be mistaken for the silence of the start.
            pcm[ch * samples + i] = static_cast<int16_t>(b * 100 + ch * 10 + i % 7 + 1);
        }
    }
    return pcm;
}

TEST_F(CodecStream, TheStartDropsNineBlocksSilencesSixThenAudioFlows)
{
    // Blocks equal to, shorter than and longer than a frame. Eleven blocks pass the start, giving
    // 11 frames, then 880 / 160 = 5, then 5280 / 240 = 22, then 1760 / 480 = 3 per case; what
    // doesn't fill a frame stays behind.
    const struct {
        uint32_t channels, block, frame;
    } cases[] = {{1, 160, 160}, {2, 80, 160}, {3, 480, 240}, {2, 160, 480}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " x " + std::to_string(c.block) + " / " + std::to_string(c.frame));
        g_frame = c.frame;
        Add(AUDS_CODEC_DEC_PORT_BASE, 0, AUDS_CODEC_DIRECT_DEC); // channel 0 plays locally from the start
        ASSERT_EQ(AudsSetDecodeStreamStart(AUDS_CODEC_DEC_PORT_BASE, 1), 0u);
        // What should come out, per channel: blocks 10..15 as silence, then the blocks themselves.
        std::vector<std::vector<int16_t>> want(c.channels);
        for (uint32_t b = 1; b <= 20; ++b) {
            const std::vector<int16_t> pcm = Block(b, c.channels, c.block);
            // The call returns 0 for the dropped and the silenced blocks too, so a caller can't
            // tell from the result whether audio went out.
            ASSERT_EQ(AudsDecodeSiteOutDataSendOut(0, c.channels, pcm.data(), c.block), 0u) << b;
            // Blocks 1 to 9 add nothing to the expected stream, not even silence.
            for (uint32_t ch = 0; ch < c.channels && b >= 10; ++ch) {
                for (uint32_t i = 0; i < c.block; ++i) {
                    want[ch].push_back(b <= 15 ? 0 : pcm[ch * c.block + i]);
                }
            }
        }
        const std::vector<std::vector<int16_t>> got = Frames(Q_DEC_OUT01_AO_MATRIX_F);
        // Whole frames only: with 2 x 160 / 480, the last 320 samples of each channel are still
        // held in the stream and are not compared.
        const size_t frames = want[0].size() / c.frame;
        ASSERT_EQ(got.size(), frames);
        size_t silent = 0, real = 0;
        for (size_t f = 0; f < frames; ++f) {
            std::vector<int16_t> expect;
            for (uint32_t ch = 0; ch < c.channels; ++ch) {
                // A frame keeps the channel-after-channel layout but is cut across blocks. With 2
                // x 80 / 160, frame 0 has channel 0 of blocks 10 and 11, then channel 1 of the
                // same two blocks.
                expect.insert(expect.end(), want[ch].begin() + f * c.frame, want[ch].begin() + (f + 1) * c.frame);
            }
            EXPECT_EQ(got[f], expect) << f;
            bool zero = true;
            // A frame that holds some silence and some audio counts as real.
            for (int16_t v : expect) {
                zero = zero && v == 0;
            }
            (zero ? silent : real) += 1;
        }
        // The 6 and 5 hold just where one block makes one frame. With 2 x 160 / 480, the 960
        // silent samples of a channel make 2 frames.
        if (c.block == c.frame && c.channels == 1) {
            EXPECT_EQ(silent, 6u); // the Part's 20-block case: 9 dropped, 6 silent, 5 real
            EXPECT_EQ(real, 5u);
        }
        const AudsCodecStream *r = AudsGetCodecStreamInfo(0, AUDS_CODEC_DIRECT_DEC);
        // The counter runs in frames, not in blocks handed in.
        EXPECT_EQ(r->slots[0].sent, frames);
        EXPECT_EQ(r->slots[0].failed, 0u);
        const AudsCodecStreamInfo info = {AUDS_CODEC_DEC_PORT_BASE, 0};
        // Releasing the channel lets the next case add it anew, so that its first nine blocks are
        // dropped again. After the last case it leaves channel 0 out of use for the check below.
        ASSERT_EQ(AudsDecStreamOnEncStreamRelease(&info, AUDS_CODEC_DIRECT_DEC, 0), 0u);
    }
    // Not started, not in use: nothing.
    const std::vector<int16_t> pcm = Block(1, 1, 160);
    EXPECT_EQ(AudsDecodeSiteOutDataSendOut(0, 1, pcm.data(), 160), 0u);
    EXPECT_TRUE(Frames(Q_DEC_OUT01_AO_MATRIX_F).empty());
}

TEST_F(CodecStream, BoundsOfASendOut)
{
    Add(AUDS_CODEC_DEC_PORT_BASE + 4, 4, AUDS_CODEC_DIRECT_DEC);
    ASSERT_EQ(AudsSetDecodeStreamStart(AUDS_CODEC_DEC_PORT_BASE + 4, 1), 0u);
    g_frame = 480;
    // Room for four channels of 5761 samples, one sample more than a channel's buffer takes, so
    // even the refused calls name memory that exists.
    std::vector<int16_t> pcm(4 * 5761, 1);
    // Four channels are refused, while the three of the start test are accepted.
    EXPECT_EQ(AudsDecodeSiteOutDataSendOut(4, 4, pcm.data(), 160), AUDS_CODEC_ERR_PARAM);
    EXPECT_EQ(AudsDecodeSiteOutDataSendOut(40, 1, pcm.data(), 160), AUDS_CODEC_ERR_ARG);
    // The size is checked even while the start would still drop the block: this is the first
    // accepted-looking block after the start and it already counts as an overflow.
    EXPECT_EQ(AudsDecodeSiteOutDataSendOut(4, 1, pcm.data(), 5761), AUDS_CODEC_ERR_NO_ROOM);
    EXPECT_EQ(AudsGetCodecStreamInfo(4, 0)->overflows, 1u);
    // Uses up the nine dropped blocks. The refused block above did not count as one of them:
    // otherwise the ninth block of 100 would be kept, and the fill below would be 5100 - 10 x 480
    // = 300 instead of 200.
    for (uint32_t b = 0; b < 9; ++b) {
        ASSERT_EQ(AudsDecodeSiteOutDataSendOut(4, 1, pcm.data(), 100), 0u);
    }
    // Kept: 5000 - 10 x 480 = 200; then 200 + 5561 passes the 5760 of the buffer.
    ASSERT_EQ(AudsDecodeSiteOutDataSendOut(4, 1, pcm.data(), 5000), 0u);
    // No slot is enabled yet, but the frames are still taken out of the buffer, so an unconnected
    // stream doesn't fill up.
    EXPECT_EQ(AudsGetCodecStreamInfo(4, 0)->fill, 200u);
    EXPECT_EQ(AudsDecodeSiteOutDataSendOut(4, 1, pcm.data(), 5561), AUDS_CODEC_ERR_NO_ROOM);
    EXPECT_EQ(AudsGetCodecStreamInfo(4, 0)->overflows, 2u);
    // 200 + 5560 is exactly 5760 and fits. Twelve frames of 480 use it up, so the next step starts
    // from an empty buffer.
    EXPECT_EQ(AudsDecodeSiteOutDataSendOut(4, 1, pcm.data(), 5560), 0u);
    // A frame length the decode task cannot have: counted per enabled slot, nothing sent.
    ASSERT_EQ(AudsDecodeStreamConnectOutput(AUDS_CODEC_DEC_PORT_BASE + 4, 0, 1), 0u);
    g_frame = 481;
    EXPECT_EQ(AudsDecodeSiteOutDataSendOut(4, 1, pcm.data(), 480), 0u);
    EXPECT_EQ(AudsGetCodecStreamInfo(4, 0)->slots[0].failed, 1u);
    // 480 samples are less than one frame of 481, yet they don't wait for more: with a refused
    // frame length the held samples are thrown away.
    EXPECT_EQ(AudsGetCodecStreamInfo(4, 0)->fill, 0u);
    EXPECT_EQ(AudsSetDecodeStreamStart(AUDS_CODEC_DEC_PORT_BASE + 9, 1), AUDS_CODEC_ERR_PARAM);
}

TEST_F(CodecStream, TheDeviceSlotSendsOnlyWhileAndroidPlayIsOff)
{
    // Type 24 is reached through the mixer and type 19 is the android output, as the connect table
    // below also shows.
    OutDevice(0x500, 24);
    OutDevice(0x501, 19);
    const uint32_t port = AUDS_CODEC_DEC_PORT_BASE + 5;
    Add(port, 5, AUDS_CODEC_DIRECT_DEC);
    // Taking the notice here keeps it out of the next Ctrl call, which expects the android
    // message.
    ASSERT_EQ(Ctrl(1).size(), 1u); // the add's notice
    ASSERT_EQ(AudsSetDecodeStreamStart(port, 1), 0u);
    ASSERT_EQ(AudsDecodeStreamConnectOutput(port, 0x500, 1), 0u);
    EXPECT_EQ(TakeCalls(), (std::vector<Call>{{"mixer", {69 + 5, 24, 1}}}));
    const std::vector<int16_t> pcm = Block(1, 1, 160);
    for (uint32_t b = 0; b < 12; ++b) {
        ASSERT_EQ(AudsDecodeSiteOutDataSendOut(5, 1, pcm.data(), 160), 0u);
    }
    // Blocks 10 to 12 of the twelve are sent. They are silent, but silence travels to the queue
    // like audio does.
    EXPECT_EQ(Frames(47 + 5).size(), 3u);
    EXPECT_TRUE(Frames(287 + 5).empty());
    // Connecting the android output succeeds without a mixer call; AUDCTRL learns of it from a
    // message carrying the queue number, 287 plus the channel.
    ASSERT_EQ(AudsDecodeStreamConnectOutput(port, 0x501, 1), 0u);
    const std::vector<Received> msg = Ctrl(1);
    ASSERT_EQ(msg.size(), 1u);
    EXPECT_EQ(msg[0].msg.uwMsgID, AUD_MSG_ANDROID_OUT_DECODE_SOURCE);
    EXPECT_EQ(msg[0].msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AUDDEC));
    EXPECT_EQ(msg[0].msg.sdwParam1, 287 + 5);
    EXPECT_EQ(msg[0].msg.sdwParam2, 1);
    for (uint32_t b = 0; b < 4; ++b) {
        ASSERT_EQ(AudsDecodeSiteOutDataSendOut(5, 1, pcm.data(), 160), 0u);
    }
    // The device slot was never disconnected, yet its queue stays empty as soon as android play is
    // on.
    EXPECT_TRUE(Frames(47 + 5).empty());
    EXPECT_EQ(Frames(287 + 5).size(), 4u);
    const AudsCodecStream *r = AudsGetCodecStreamInfo(5, 0);
    // Slot 3 is the device slot and slot 2 android play. The counts add up to the 7 blocks after
    // the nine dropped ones, so each frame went to one of the two and not to both.
    EXPECT_EQ(r->slots[3].sent, 3u);
    EXPECT_EQ(r->slots[2].sent, 4u);
    EXPECT_EQ(r->slots[0].enable, 0u);
}

TEST_F(CodecStream, ConnectTable)
{
    OutDevice(0x623, 23);
    OutDevice(0x624, 24);
    OutDevice(0x626, 26);
    OutDevice(0x619, 19);
    OutDevice(0x607, 7);
    const uint32_t dec = AUDS_CODEC_DEC_PORT_BASE + 3;
    // Port 3 is put on channel 2 on purpose, so the numbers below show what they follow: mixer
    // input 71 is 69 + 2, and map inputs 104 and 105 are 100 + 2 x 2 and the one after it.
    Add(dec, 2, AUDS_CODEC_DIRECT_DEC);
    // The mixer switch follows the encoder's channel, not its port: 27 + 2 = 29 for this one and
    // 27 + 6 = 33 for port 1 on channel 6.
    Add(AUDS_CODEC_ENC_PORT_BASE + 2, 2, AUDS_CODEC_DIRECT_ENC);
    Add(1, 6, AUDS_CODEC_DIRECT_ENC);
    (void)Ctrl(1);
    TakeCalls();
    // Local play feeds one input to each of two outputs, while the matrix device below gets both
    // inputs on both of its outputs.
    const std::vector<Call> local = {{"map", {0, 104, 1}}, {"map", {2, 105, 1}}};
    const struct {
        const char *name;
        uint32_t decPort, outPort;
        uint32_t code;
        std::vector<Call> calls;
    } cases[] = {
        {"local play", dec, 0, 0, local},
        {"remote play to an encoder", dec, AUDS_CODEC_ENC_PORT_BASE + 2, 0, {{"mixer", {71, 29, 1}}}},
        {"remote play to port 1", dec, 1, 0, {{"mixer", {71, 33, 1}}}},
        {"an encoder not in use", dec, AUDS_CODEC_ENC_PORT_BASE + 9, AUDS_CODEC_ERR_NOT_USED, {}},
        {"matrix device", dec, 0x623, 0, {{"map", {85, 104, 105, 1}}, {"map", {86, 104, 105, 1}}}},
        {"mixer device", dec, 0x624, 0, {{"mixer", {71, 24, 1}}}},
        {"local device", dec, 0x626, 0, local},
        {"android device", dec, 0x619, 0, {}},
        {"another device type", dec, 0x607, AUDS_CODEC_ERR_PARAM, {}},
        {"no such device", dec, 0x777, AUDS_CODEC_ERR_PARAM, {}},
        {"not a decode port", AUDS_CODEC_DEC_PORT_BASE + 40, 0, AUDS_CODEC_ERR_ARG, {}},
        {"a decode port not added", AUDS_CODEC_DEC_PORT_BASE + 9, 0, AUDS_CODEC_ERR_CHANNEL, {}},
    };
    // The cases run on the same stream and none disconnects, so the enabled slots pile up to the
    // four checked afterwards. Taking the calls in each round keeps one case's calls out of the
    // next.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AudsDecodeStreamConnectOutput(c.decPort, c.outPort, 1), c.code);
        EXPECT_EQ(TakeCalls(), c.calls);
    }
    const std::vector<Received> android = Ctrl(1);
    ASSERT_EQ(android.size(), 1u);
    EXPECT_EQ(android[0].msg.uwMsgID, AUD_MSG_ANDROID_OUT_DECODE_SOURCE);
    // 287 plus channel 2, again the channel and not the port.
    EXPECT_EQ(android[0].msg.sdwParam1, 289);
    const AudsCodecStream *r = AudsGetCodecStreamInfo(2, 0);
    EXPECT_EQ(r->slots[0].enable, 1u);
    EXPECT_EQ(r->slots[1].enable, 1u);
    EXPECT_EQ(r->slots[2].enable, 1u);
    EXPECT_EQ(r->slots[3].enable, 1u);
    // A failing map is reported and the slot stays as set; without callbacks 0xEF00A.
    g_cbResult = 0x77;
    // The callback's own code comes back unchanged to the caller.
    EXPECT_EQ(AudsDecodeStreamConnectOutput(dec, 0, 0), 0x77u);
    EXPECT_TRUE(LogHas("Audm", "set local play matrix inport[104] map[0] to outPort[0] failed, ret:0x77"));
    EXPECT_EQ(AudsGetCodecStreamInfo(2, 0)->slots[0].enable, 0u);
    g_cbResult = 0;
    (void)AudsCodecStreamRegMapCtrlCb(nullptr);
    (void)AudsCodecStreamRegMixerInCtrlCb(nullptr);
    // Both kinds of route need their callback: local play the map one, the mixer device the mixer
    // one.
    EXPECT_EQ(AudsDecodeStreamConnectOutput(dec, 0, 1), AUDS_CODEC_ERR_NO_CB);
    EXPECT_EQ(AudsDecodeStreamConnectOutput(dec, 0x624, 1), AUDS_CODEC_ERR_NO_CB);
    EXPECT_TRUE(LogHas("Audm", "mapCtrlCb not register"));
    EXPECT_TRUE(LogHas("Audm", "mixerInCtrlCb not register"));
    (void)AudsCodecStreamRegMapCtrlCb(MapCtrl);
    (void)AudsCodecStreamRegMixerInCtrlCb(MixerIn);
    // This may match a line from early in the test, since the log is cleared just in SetUp.
    EXPECT_TRUE(LogHas("Audm", "set decodePort[0xaa000003] connect[1] to outPort[0x0] success"));
}

TEST_F(CodecStream, AddAndReleaseTable)
{
    const uint32_t dec = AUDS_CODEC_DEC_PORT_BASE + 3;
    Add(dec, 3, AUDS_CODEC_DIRECT_DEC);
    Add(AUDS_CODEC_DEC_PORT_BASE + 8, 8, AUDS_CODEC_DIRECT_DEC);
    std::vector<Received> got = Ctrl(2);
    ASSERT_EQ(got.size(), 2u);
    for (const Received &m : got) {
        EXPECT_EQ(m.msg.uwMsgID, AUD_MSG_TRIGGER_CLOUD_CONF_AUX_EVENT);
        EXPECT_EQ(m.msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AUDDEC));
    }
    // This pointer is kept across the release further down, where the same entry is read again to
    // see it reset.
    const AudsCodecStream *r = AudsGetCodecStreamInfo(3, 0);
    EXPECT_EQ(r->inUse, 1u);
    EXPECT_EQ(r->codecPort, dec);
    EXPECT_EQ(r->channel, 3);
    EXPECT_EQ(r->capacity, AUDS_CODEC_ACC_CAPACITY);
    // Slots in order: local play, remote play, android play, device. Remote play and the device
    // share the queue 47 + channel.
    const uint32_t queues[4] = {148 + 3, 47 + 3, 287 + 3, 47 + 3};
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(r->slots[k].queId, queues[k]);
        EXPECT_EQ(r->slots[k].enable, 0u);
    }
    // Channel 0: local play on; its android queue is the "none" queue.
    Add(0, 0, AUDS_CODEC_DIRECT_DEC);
    EXPECT_EQ(AudsGetCodecStreamInfo(0, 0)->slots[0].enable, 1u);
    EXPECT_EQ(AudsGetCodecStreamInfo(0, 0)->slots[2].queId, 407u);
    // The lookup works within one direction, so a port known as a decoder is not found among the
    // encoders and gives -1.
    EXPECT_EQ(AudsGetCodecStreamChannel(dec, 0), 3);
    EXPECT_EQ(AudsGetCodecStreamChannel(dec, 1), -1);
    EXPECT_EQ(AudsCodecPortToChannel(dec, 0), 3);
    EXPECT_EQ(AudsCodecPortToChannel(0, 0), -1); // a loop port is no decode-form port
    EXPECT_EQ(AudsGetCodecStreamChannel(0, 0), 0);

    // Releasing an encoder turns remote play towards it off for every decode stream in use.
    Add(AUDS_CODEC_ENC_PORT_BASE + 2, 2, AUDS_CODEC_DIRECT_ENC);
    TakeCalls();
    const AudsCodecStreamInfo enc = {AUDS_CODEC_ENC_PORT_BASE + 2, 2};
    ASSERT_EQ(AudsDecStreamOnEncStreamRelease(&enc, AUDS_CODEC_DIRECT_ENC, 0), 0u);
    // No remote play was ever connected in this test, but the switch-off still goes to the decode
    // streams in use, 0, 3 and 8, in channel order. Switch 29 is 27 plus the encoder's channel 2.
    EXPECT_EQ(TakeCalls(), (std::vector<Call>{{"mixer", {69 + 0, 29, 0}}, {"mixer", {69 + 3, 29, 0}},
                                              {"mixer", {69 + 8, 29, 0}}}));
    const AudsCodecStreamInfo loop = {AUDS_CODEC_ENC_PORT_BASE, 0};
    Add(AUDS_CODEC_ENC_PORT_BASE, 0, AUDS_CODEC_DIRECT_ENC);
    ASSERT_EQ(AudsDecStreamOnEncStreamRelease(&loop, AUDS_CODEC_DIRECT_ENC, 0), 0u);
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_TRUE(LogHas("Audm", "local loop enc stream release, no need set all dec stream disconnect encodePort[0xbb000000]"));

    // Releasing a decode stream: local play off, remote play off towards switches 27..38, and
    // with the watermark on, MSG_SET_WATER_MARK_ENABLE to AUDCTRL.
    const_cast<AudsCodecStream *>(r)->watermark = 1u;
    const AudsCodecStreamInfo info = {dec, 3};
    ASSERT_EQ(AudsDecStreamOnEncStreamRelease(&info, AUDS_CODEC_DIRECT_DEC, 0), 0u);
    // Channel 3 has map inputs 100 + 2 x 3 = 106 and 107. Local play is switched off although it
    // was never on for this stream.
    std::vector<Call> want = {{"map", {0, 106, 0}}, {"map", {2, 107, 0}}};
    // The release doesn't look up which encoders are in use: it switches off all twelve, one call
    // per switch.
    for (uint32_t sw = 27; sw <= 38; ++sw) {
        want.push_back({"mixer", {69 + 3, sw, 0}});
    }
    EXPECT_EQ(TakeCalls(), want);
    got = Ctrl(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg.uwMsgID, AUD_MSG_SET_WATER_MARK_ENABLE);
    EXPECT_EQ(got[0].msg.sdwParam1, 0);
    EXPECT_EQ(got[0].msg.sdwParam2, 0);
    EXPECT_EQ(r->inUse, 0u);
    EXPECT_EQ(r->watermark, 0u);
    EXPECT_EQ(r->codecPort, AUDS_CODEC_PORT_NONE);
    EXPECT_EQ(r->channel, -1);
    EXPECT_EQ(AudsGetCodecStreamPort(3, 0), AUDS_CODEC_PORT_NONE);
    EXPECT_TRUE(LogHas("Audm", "dec stream release, set decodePort[0xaa000003] disconnect all outPort success"));
    EXPECT_TRUE(LogHas("Audm", "del codec chnl, chnl[3]-codecPort[0xaa000003] success"));

    // Bounds.
    const AudsCodecStreamInfo bad = {dec, 40};
    // A channel or direction out of range and a null info give different codes.
    EXPECT_EQ(AudsDecStreamOnEncStreamRelease(&bad, 0, 1), AUDS_CODEC_ERR_CHANNEL);
    EXPECT_EQ(AudsDecStreamOnEncStreamRelease(&info, 2, 1), AUDS_CODEC_ERR_CHANNEL);
    EXPECT_EQ(AudsDecStreamOnEncStreamRelease(nullptr, 0, 1), AUDS_CODEC_ERR_ARG);
    EXPECT_EQ(AudsGetCodecStreamInfo(40, 0), nullptr);
    EXPECT_EQ(AudsGetCodecStreamInfo(0, 2), nullptr);
    EXPECT_EQ(AudsGetCodecStreamPort(40, 0), AUDS_CODEC_PORT_NONE);
    // This check takes 1 to 40, while the registry counts from 0: channel 0 was added above, and
    // 40 is refused as an index.
    const uint32_t valid[][2] = {{0, 0}, {1, 1}, {39, 1}, {40, 1}, {41, 0}};
    for (const auto &v : valid) {
        EXPECT_EQ(AudsIsValidSiteChannel(v[0]), v[1]) << v[0];
    }
}

TEST_F(CodecStream, DebugPrintout)
{
    Add(AUDS_CODEC_DEC_PORT_BASE + 1, 1, AUDS_CODEC_DIRECT_DEC);
    std::vector<char> text(200000);
    const uint32_t n = AudsPrintCodecStreamInOutCfg(text.data(), static_cast<uint32_t>(text.size()));
    // The returned length is used to build the string, so the search covers just what the function
    // reports as written.
    const std::string s(text.data(), n);
    for (const char *want : {"SiteType", "Channel", "CodecPort", "InUsed", "Start", "UpdateTime", "0xaa000001",
                             "0xccddee", "BufLen[5760]", "PortName[local_play]", "PortName[remote_play]",
                             "PortName[android_play]", "DstQueId[149]"}) {
        EXPECT_NE(s.find(want), std::string::npos) << want;
    }
    char small[10];
    // The result counts the characters without the terminator, hence 9 for a space of 10.
    EXPECT_EQ(AudsPrintCodecStreamInOutCfg(small, sizeof(small)), 9u);
    EXPECT_EQ(AudsPrintCodecStreamInOutCfg(nullptr, 10), 0u);
    EXPECT_EQ(AudsPrintCodecStreamInOutCfg(small, 0), 0u);
}

TEST_F(CodecStream, ADecodeThreadAndAnEncodeThreadAtOnce)
{
    const uint32_t port = AUDS_CODEC_DEC_PORT_BASE + 1;
    Add(port, 1, AUDS_CODEC_DIRECT_DEC);
    ASSERT_EQ(AudsSetDecodeStreamStart(port, 1), 0u);
    // Slot 0 is off by default on channel 1, so without this nothing would reach the queue being
    // drained.
    ASSERT_EQ(AudsDecodeStreamConnectOutput(port, 0, 1), 0u);
    std::atomic<bool> stop{false};
    std::thread decode([&] {
        const std::vector<int16_t> pcm = Block(3, 1, 160);
        for (int i = 0; i < 2000; ++i) {
            EXPECT_EQ(AudsDecodeSiteOutDataSendOut(1, 1, pcm.data(), 160), 0u);
            // One block makes one frame here, so draining every 50 blocks keeps at most 50 waiting
            // in the local play queue. The check for zero failures at the end relies on that.
            if (i % 50 == 0) {
                (void)Frames(148 + 1);
            }
        }
        // Ends the encode loop, so the registry sees both threads for as long as blocks are being
        // sent.
        stop = true;
    });
    std::thread encode([&] {
        for (uint32_t i = 0; !stop; ++i) {
            // Port and channel move together through five encoders: i = 7 gives port 4 on channel
            // 4.
            const AudsCodecStreamInfo info = {AUDS_CODEC_ENC_PORT_BASE + 2 + i % 5, 2 + i % 5};
            EXPECT_EQ(AudsDecStreamOnEncStreamRelease(&info, AUDS_CODEC_DIRECT_ENC, 1), 0u);
            // The order matters: connecting needs the encoder in use, and releasing it then
            // switches off remote play on the very stream the other thread is sending through.
            EXPECT_EQ(AudsDecodeStreamConnectOutput(port, info.codecPort, 1), 0u);
            EXPECT_EQ(AudsDecStreamOnEncStreamRelease(&info, AUDS_CODEC_DIRECT_ENC, 0), 0u);
        }
    });
    decode.join();
    encode.join();
    const AudsCodecStream *r = AudsGetCodecStreamInfo(1, 0);
    EXPECT_EQ(r->slots[0].failed, 0u);
    EXPECT_GT(r->slots[0].sent, 0u);
}

// Plain lookups, so no fixture, queues or bus are needed.
TEST(CodecNames, Tables)
{
    // The position is the protocol number, and 19 is the first one without a protocol.
    const char *protocols[] = {"g711u", "g711a", "g722_48k", "g722_56k", "g722_64k", "g7231", "g728",
                               "g729",  "g729a", "aac_ld",   "aac_lc",   "qva_ld",   "arm",   "g7221_c",
                               "g7221_b24", "g7221_b32", "g719", "opus", "pcm", "Unknow"};
    // Several protocols share a payload name, such as 2, 3 and 4, which all give G722. The table
    // is one shorter because the unknown protocol gives no name.
    const char *payloads[] = {"PCMU",   "PCMA",   "G722",   "G722",   "G722", "G7231", "G728",
                              "G729X",  "G729",   "AAC_LD", "AAC_LC", "QVA_LD", "AMR", "G722_1",
                              "G722_1", "G722_1", "G719",   "opus",   "PCM"};
    for (uint32_t p = 0; p < 20; ++p) {
        EXPECT_STREQ(AudGetProtocolName(p), protocols[p]) << p;
        char buf[16] = {};
        const int32_t ret = AudGetProtocolCodecName(p, buf, sizeof(buf));
        if (p < 19) {
            EXPECT_EQ(ret, 0);
            EXPECT_STREQ(buf, payloads[p]) << p;
        } else {
            // An unknown protocol returns 1, which keeps it apart from the -1 for a missing
            // buffer.
            EXPECT_EQ(ret, 1);
        }
    }
    EXPECT_EQ(AudGetProtocolCodecName(0, nullptr, 10), -1);
    const char *rates[] = {"8000", "16000", "22050", "32000", "44100", "48000", "Unknow"};
    // Sample rates are looked up by index, not in hertz: 5 gives "48000".
    for (uint32_t i = 0; i < 7; ++i) {
        EXPECT_STREQ(AudGetSampleRateName(i), rates[i]);
    }
    const struct {
        uint32_t kbps;
        const char *name;
    } bits[] = {{7, "7k"},   {8, "8k"},   {16, "16k"}, {24, "24k"},  {30, "30k"},   {32, "32k"}, {36, "36k"},
                {40, "40k"}, {48, "48k"}, {56, "56k"}, {63, "63k"},  {64, "64k"},   {88, "88k"}, {96, "96k"},
                {112, "112k"}, {128, "128k"}, {0, "Unknow"}, {65, "Unknow"}, {129, "Unknow"}};
    // Bit rates are looked up by the kbit/s value itself, and a value between two entries, such as
    // 65, is not rounded to a neighbour.
    for (const auto &b : bits) {
        EXPECT_STREQ(AudGetBitRateName(b.kbps), b.name) << b.kbps;
    }
    const char *fec[] = {"100%", "66%", "50%", "33%", "Unknow"};
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_STREQ(AudGetFecRateName(i), fec[i]);
    }
}

}  // namespace
}  // namespace audtest
