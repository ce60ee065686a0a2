// The decode task AUDDEC on the real bus with its own thread and the engine's codec libraries:
// the engine manager, the output task, the packet switch, the automixer and the control task
// are recording tasks. Sites are added and deleted by their messages, packets arrive as the
// switch delivers them (real RTP from GStreamer over loopback UDP where the case needs a peer),
// and the output tick comes from a test sender in the name of the output HAL.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <sys/stat.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <opus/opus.h>
#include <spandsp/telephony.h>
#include <spandsp/bit_operations.h>
#include <spandsp/g711.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <future>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ao_road_support.h"
#include "aud_clock.h"
#include "aud_cap_points.h"
#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "aud_ser_comm.h"
#include "audm_dynlib.h"
#include "audm_xml_cfg.h"
#include "auds_codec_stream.h"
#include "auds_ctrltask.h"
#include "auds_dectask.h"
#include "auds_queue.h"
#include "concealment_metrics.h"
#include "dec_site_param.h"
#include "iae_stream_impl.h"
#include "engine_bus.h"
#include "engine_log_capture.h"
#include "jitter_traces.h"
#include "vyra_test_paths.h"
#include "vyra_test_signal.h"
#include "vyra_test_temp_dir.h"

extern char **environ;

namespace audtest {
namespace {

constexpr uint32_t kBarrierSite = 39u;

// ---- Allocation seam: counts, can fail the n-th call, tracks what is outstanding -------------
std::mutex g_allocMu;
std::set<void *> g_live;
uint32_t g_allocCalls = 0u;
uint32_t g_failAt = 0u; // 0: never
bool g_failed = false;

void *SeamAlloc(size_t size, const char *, uint32_t)
{
    std::lock_guard<std::mutex> lock(g_allocMu);
    ++g_allocCalls;
    if (g_failAt != 0u && g_allocCalls == g_failAt) {
        g_failed = true;
        return nullptr;
    }
    void *p = std::malloc(size);
    if (p != nullptr) {
        g_live.insert(p);
    }
    return p;
}
void SeamFree(void *p, const char *, uint32_t)
{
    std::lock_guard<std::mutex> lock(g_allocMu);
    g_live.erase(p);
    std::free(p);
}
void ResetSeam(uint32_t failAt)
{
    std::lock_guard<std::mutex> lock(g_allocMu);
    g_allocCalls = 0u;
    g_failAt = failAt;
    g_failed = false;
}

// ---- What the output path delivered ----------------------------------------------------------
std::mutex g_tapMu;
std::vector<std::vector<int16_t>> g_periods[AUD_DEC_SITE_NUM];

void Tap(uint32_t site, uint32_t channels, const int16_t *pcm, uint32_t samples)
{
    std::lock_guard<std::mutex> lock(g_tapMu);
    if (site < AUD_DEC_SITE_NUM) {
        g_periods[site].emplace_back(pcm, pcm + static_cast<size_t>(samples) * channels);
    }
}

std::vector<std::vector<int16_t>> TakePeriods(uint32_t site)
{
    std::lock_guard<std::mutex> lock(g_tapMu);
    std::vector<std::vector<int16_t>> out;
    out.swap(g_periods[site]);
    return out;
}

// The engine's log lines so far, for a failure message.
std::string DumpLog()
{
    std::string out;
    for (const LogLine &l : LogLines()) {
        out += l.module + ": " + l.text + "\n";
    }
    return out;
}

uint32_t Word(const std::vector<uint8_t> &d, size_t at)
{
    uint32_t w = 0;
    std::memcpy(&w, d.data() + at, 4);
    return w;
}

AudDecSiteParam Param(uint32_t site, uint32_t protocol, uint32_t rate, uint32_t channels, float frameMs,
                      uint32_t pt = 0u)
{
    return DecSiteParam(site, protocol, rate, channels, frameMs, pt);
}

// An RTP packet: version 2, the given header fields and payload.
std::vector<uint8_t> Rtp(uint32_t pt, uint16_t seq, uint32_t ts, const std::vector<uint8_t> &payload,
                         uint32_t ssrc = 0x11223344u)
{
    std::vector<uint8_t> p(12 + payload.size());
    p[0] = 0x80;
    p[1] = static_cast<uint8_t>(pt & 0x7F);
    p[2] = static_cast<uint8_t>(seq >> 8);
    p[3] = static_cast<uint8_t>(seq);
    for (int i = 0; i < 4; ++i) {
        p[4 + i] = static_cast<uint8_t>(ts >> (24 - 8 * i));
        p[8 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
    }
    std::copy(payload.begin(), payload.end(), p.begin() + 12);
    return p;
}

// A µ-law payload of a 1 kHz tone at 8 kHz (its silence is 0xFF).
std::vector<uint8_t> UlawTone(size_t n, size_t offset)
{
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) {
        const double v = 8000.0 * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i + offset) / 8000.0);
        int s = static_cast<int>(v);
        const int sign = s < 0 ? 0x80 : 0;
        if (s < 0) {
            s = -s;
        }
        s += 132;
        if (s > 32635) {
            s = 32635;
        }
        int exp = 7;
        for (int mask = 0x4000; (s & mask) == 0 && exp > 0; mask >>= 1) {
            --exp;
        }
        const int mant = (s >> (exp + 3)) & 0x0F;
        out[i] = static_cast<uint8_t>(~(sign | (exp << 4) | mant));
    }
    return out;
}

class DecTask : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::memset(AudmDynLibGetMgr(), 0, sizeof(AudmDynLibMgr));
        const std::string dir = std::string(CODEC_LIB_DIR) + "/";
        for (const char *lib : {"libvyra_codec_g711.so", "libvyra_codec_g722.so", "libvyra_codec_opus.so",
                                "libvyra_codec_aacld.so"}) {
            ASSERT_EQ(AudmDynLibLoadCodec(dir.c_str(), lib), 0) << lib;
        }
    }
    static void TearDownTestSuite()
    {
        AudmDynLibUnloadAll();
        std::memset(AudmDynLibGetMgr(), 0, sizeof(AudmDynLibMgr));
    }
    void SetUp() override
    {
        Self() = this;
        ASSERT_EQ(AudsInitSysQue(), 0u);
        for (RecordingTask *t : {&mctrl_, &ctrl_, &ao_, &swh_, &am_}) {
            ASSERT_EQ(t->RegResult(), 0u);
            t->Start();
        }
        AudsGetTaskInfo()->isInit[TASKIDX_AUDCTRL] = 1u;
        AudDecSetAllocator(SeamAlloc, SeamFree);
        ResetSeam(0u);
        AudDecSetOutTap(Tap);
        for (uint32_t s = 0; s < AUD_DEC_SITE_NUM; ++s) {
            (void)TakePeriods(s);
        }
        ClearLog();
        ASSERT_EQ(OsMsgRegTask("AUDDEC", 4096, AudDecMsgHandler), 0u);
        task_ = std::thread([] { (void)AudDecTaskEntry(nullptr); });
        Barrier();
    }
    void TearDown() override
    {
        for (uint32_t s = 0; s < AUD_DEC_SITE_NUM; ++s) {
            Ctl(AUD_MSG_DEL_DECODER, s, 0);
        }
        Barrier();
        (void)OsMsgUnregTask(nullptr, 0, "AUDDEC");
        task_.join();
        AudDecSetOutTap(nullptr);
        {
            std::lock_guard<std::mutex> lock(g_allocMu);
            EXPECT_TRUE(g_live.empty()) << g_live.size() << " blocks of the sites left";
        }
        AudDecSetAllocator(nullptr, nullptr);
        AudmXmlLoaderCfg()->isCorvalink = 0;
        (void)AudsUnInitSysQue();
    }

    static void Ctl(uint16_t id, intptr_t p1, int32_t p2, uint16_t sub = 0u, uint32_t src = TASKIDX_AUDCTRL)
    {
        AudSerMsg m = {};
        m.uwMsgID = id;
        m.uwSubMsgID = sub;
        m.sdwParam1 = p1;
        m.sdwParam2 = p2;
        ASSERT_EQ(AudsTransferMsg(src, TASKIDX_AUDDEC, &m, 0u), 0u);
    }
    static void Data(uint16_t id, const void *data, uint32_t length, uint32_t src = TASKIDX_AUDCTRL, uint16_t sub = 0u)
    {
        AudSerMsg m = {};
        m.uwMsgID = id;
        m.uwSubMsgID = sub;
        m.sdwParam1 = reinterpret_cast<intptr_t>(data);
        m.sdwParam2 = static_cast<int32_t>(length);
        ASSERT_EQ(AudsTransferMsg(src, TASKIDX_AUDDEC, &m, 1u), 0u);
    }
    // A packet as the switch hands it over: {site, length, packet}.
    static void Packet(uint32_t site, const std::vector<uint8_t> &pkt, uint32_t src = TASKIDX_AUDSWH)
    {
        std::vector<uint8_t> rec(8 + pkt.size());
        const uint32_t head[2] = {site, static_cast<uint32_t>(pkt.size())};
        std::memcpy(rec.data(), head, 8);
        if (!pkt.empty()) {
            std::memcpy(rec.data() + 8, pkt.data(), pkt.size());
        }
        Data(AUD_MSG_RTP_DATA, rec.data(), static_cast<uint32_t>(rec.size()), src);
    }
    static void Tick(uint32_t n = 1u)
    {
        for (uint32_t i = 0; i < n; ++i) {
            Ctl(AUD_MSG_DEC_GET_DATA_TIMER, 0, 0, 0u, TASKIDX_AUDHALAO);
        }
    }
    // Everything sent to AUDDEC before has been handled: the delete of an unused site is
    // forwarded to the output task behind them.
    void Barrier()
    {
        Ctl(AUD_MSG_DEL_DECODER, kBarrierSite, 0x5A5A);
        for (;;) {
            ASSERT_TRUE(ao_.WaitCount(1)) << "no barrier";
            bool seen = false;
            for (Received &r : ao_.Take()) {
                if (r.msg.uwMsgID == AUD_MSG_DEL_DECODER && r.msg.sdwParam2 == 0x5A5A) {
                    seen = true;
                    // The write-position reset just before it belongs to the barrier too.
                    if (!aoSeen_.empty() && aoSeen_.back().msg.uwMsgID == AUD_MSG_MSC_RESET_WRT_POS) {
                        aoSeen_.pop_back();
                    }
                } else {
                    aoSeen_.push_back(std::move(r));
                }
            }
            if (seen) {
                break;
            }
        }
    }
    void AddSite(const AudDecSiteParam &p, bool release = true)
    {
        Data(AUD_MSG_ADD_DECODER, &p, sizeof(p));
        if (release) {
            Ctl(AUD_MSG_DEC_HOLD, p.siteIndex, 0);
        }
        Barrier();
    }
    // Everything a recording task got so far: a marker sent after the barrier arrives behind
    // whatever the decode task sent it before.
    static std::vector<Received> Drain(RecordingTask &t, uint32_t taskIdx)
    {
        AudSerMsg m = {};
        m.uwMsgID = 4242u;
        EXPECT_EQ(AudsTransferMsg(TASKIDX_AUDDBG, taskIdx, &m, 0u), 0u);
        std::vector<Received> out;
        for (;;) {
            if (!t.WaitCount(1)) {
                ADD_FAILURE() << "no marker";
                return out;
            }
            for (Received &r : t.Take()) {
                if (r.msg.uwMsgID == 4242u && r.msg.udwTaskID == TASKIDX_AUDDBG) {
                    return out;
                }
                out.push_back(std::move(r));
            }
        }
    }
    static AudDecSiteView View(uint32_t site)
    {
        AudDecSiteView v;
        EXPECT_EQ(AudDecCopySiteView(site, &v), 0u);
        return v;
    }
    static std::vector<Received> Without(std::vector<Received> in, uint16_t id)
    {
        std::vector<Received> out;
        for (Received &r : in) {
            if (r.msg.uwMsgID != id) {
                out.push_back(std::move(r));
            }
        }
        return out;
    }
    // Messages of one id a recording task got so far.
    static std::vector<Received> Of(RecordingTask &t, uint16_t id, std::vector<Received> *keep = nullptr)
    {
        const uint32_t idx = &t == &Self()->mctrl_ ? TASKIDX_AUDMCTRL
                             : &t == &Self()->ctrl_ ? TASKIDX_AUDCTRL
                             : &t == &Self()->swh_  ? TASKIDX_AUDSWH
                                                    : TASKIDX_AUDAM;
        std::vector<Received> out;
        for (Received &r : Drain(t, idx)) {
            if (r.msg.uwMsgID == id) {
                out.push_back(r);
            }
            if (keep != nullptr) {
                keep->push_back(r);
            }
        }
        return out;
    }

    // One network trace's run of a stream of 20 ms packets through our relay into a site.
    struct TraceRun {
        jitter::TraceKind kind;
        double median;       // median segment SNR of the site's output against x
        size_t delivered;    // packets the trace delivered
        double peerMedian;   // GStreamer's jitter buffer and decoder on the same trace
    };
    struct TracePeer {
        std::string caps;   // the RTP caps of the stream
        std::string decode; // depayloader and decoder
    };
    std::vector<TraceRun> ThroughTraces(const std::vector<std::vector<uint8_t>> &packets, const std::vector<int16_t> &x,
                                        const AudDecSiteParam &site, const TracePeer &peer, const std::string &scratch);

    static DecTask *&Self()
    {
        static DecTask *self = nullptr;
        return self;
    }

    RecordingTask mctrl_{"AUDMCTRL", 8192};
    RecordingTask ctrl_{"AUDCTRL", 8192};
    RecordingTask ao_{"AUDAO", 8192};
    RecordingTask swh_{"AUDSWH", 8192};
    RecordingTask am_{"AUDAM", 8192};
    std::vector<Received> aoSeen_;
    std::thread task_;
};

// ---- Sites ------------------------------------------------------------------------------------

TEST_F(DecTask, AddAndDeleteChooseTheBufferAndReleaseEverything)
{
    struct Case {
        const char *name;
        uint32_t protocol, rate, channels;
        float frameMs;
        uint32_t ajb, src;
    };
    const Case cases[] = {
        {"aac-ld stereo", 9u, 5u, 2u, 10.0f, 0u, 0u},
        {"g722 16 kHz", 4u, 1u, 1u, 20.0f, 1u, 1u},
        {"g711u 8 kHz", 0u, 0u, 1u, 20.0f, 1u, 1u},
        {"opus 48 kHz", 17u, 5u, 1u, 20.0f, 1u, 0u},
        // Not one of the adaptive buffer's rates: the classic one, resampled to the output.
        {"aac-ld 44.1 kHz", 9u, 4u, 1u, 10.0f, 0u, 1u},
    };
    const uint32_t site = 3u;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        (void)Drain(mctrl_, TASKIDX_AUDMCTRL);
        (void)Drain(swh_, TASKIDX_AUDSWH);
        aoSeen_.clear();
        AudDecSiteParam p = Param(site, c.protocol, c.rate, c.channels, c.frameMs, 8u);
        if (c.rate == 4u) {
            p.enablePLC = 0u; // the concealment library has no 44.1 kHz mode
        }
        AddSite(p, false);
        AudDecSiteView v = View(site);
        ASSERT_EQ(v.inUse, 1u) << DumpLog();
        EXPECT_EQ(v.hold, 1u);
        EXPECT_EQ(v.ajbEnabled, c.ajb);
        EXPECT_EQ(v.hasAjb, c.ajb);
        EXPECT_EQ(v.hasJb, 1u - c.ajb);
        EXPECT_EQ(v.hasSrc, c.src);
        EXPECT_EQ(v.fecPayloadType, AUD_DEC_FEC_PT);
        EXPECT_EQ(v.fecMediaPt, 8u);
        EXPECT_EQ(v.hasDecoder, 1u);
        // The output task hears of the buffer kind, the engine manager is asked to release the hold.
        ASSERT_EQ(aoSeen_.size(), 1u);
        EXPECT_EQ(aoSeen_[0].msg.uwMsgID, AUD_MSG_SET_AJB_ENABLE);
        EXPECT_EQ(aoSeen_[0].msg.sdwParam1, static_cast<intptr_t>(c.ajb));
        EXPECT_EQ(aoSeen_[0].msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AUDDEC));
        auto holds = Of(mctrl_, AUD_MSG_DEC_HOLD);
        ASSERT_EQ(holds.size(), 1u);
        EXPECT_EQ(holds[0].msg.sdwParam1, static_cast<intptr_t>(site));
        EXPECT_EQ(holds[0].msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AUDMCTRL));
        Ctl(AUD_MSG_DEC_HOLD, site, 0);
        Barrier();
        EXPECT_EQ(View(site).hold, 0u);
        // A second add of a site in use changes nothing.
        AddSite(Param(site, 0u, 0u, 1u, 20.0f), false);
        EXPECT_EQ(View(site).protocol, c.protocol);

        aoSeen_.clear();
        Ctl(AUD_MSG_DEL_DECODER, site, 0);
        Barrier();
        EXPECT_EQ(View(site).inUse, 0u);
        ASSERT_EQ(aoSeen_.size(), 2u);
        EXPECT_EQ(aoSeen_[0].msg.uwMsgID, AUD_MSG_MSC_RESET_WRT_POS);
        EXPECT_EQ(aoSeen_[1].msg.uwMsgID, AUD_MSG_DEL_DECODER);
        EXPECT_EQ(aoSeen_[1].msg.sdwParam1, static_cast<intptr_t>(site));
        std::vector<Received> resets;
        for (Received &r : Of(swh_, AUDS_MSG_RESET_DEC_INFO)) {
            if (r.msg.uwSubMsgID == site) {
                resets.push_back(r);
            }
        }
        ASSERT_EQ(resets.size(), 1u);
        ASSERT_EQ(resets[0].data.size(), 304u);
        EXPECT_EQ(resets[0].data, std::vector<uint8_t>(304, 0));
        std::lock_guard<std::mutex> lock(g_allocMu);
        EXPECT_TRUE(g_live.empty());
    }
}

TEST_F(DecTask, NetAteRunsOnOpusSitesAndItsFailureIsNotFatal)
{
    AudDecSiteParam p = Param(4u, 17u, 5u, 1u, 20.0f, 111u);
    p.netAteEnable = 1u;
    AddSite(p);
    EXPECT_EQ(View(4u).hasNetAte, 1u);
    EXPECT_EQ(View(4u).netAteEnabled, 1u);
    // 8 kHz is not a NetATE rate: the site runs without it.
    AudDecSiteParam q = Param(5u, 0u, 0u, 1u, 20.0f);
    q.netAteEnable = 1u;
    AddSite(q);
    AudDecSiteView v = View(5u);
    EXPECT_EQ(v.inUse, 1u);
    EXPECT_EQ(v.netAteEnabled, 0u);
    EXPECT_EQ(v.hasNetAte, 0u);
    EXPECT_TRUE(LogHas("Audm", "AudDecNetATEInit Failed. lRet:[1]"));
}

TEST_F(DecTask, EveryCreationStepFailingLeavesTheSiteFreeAndNothingAllocated)
{
    AudDecSiteParam p = Param(6u, 17u, 5u, 1u, 20.0f, 111u);
    p.netAteEnable = 1u;
    uint32_t failures = 0u;
    for (uint32_t k = 1u; k < 64u; ++k) {
        SCOPED_TRACE(k);
        ResetSeam(k);
        AddSite(p, false);
        bool failed;
        {
            std::lock_guard<std::mutex> lock(g_allocMu);
            failed = g_failed;
        }
        AudDecSiteView v = View(6u);
        if (!failed) {
            EXPECT_EQ(v.inUse, 1u);
            ResetSeam(0u);
            Ctl(AUD_MSG_DEL_DECODER, 6u, 0);
            Barrier();
            break;
        }
        ++failures;
        if (v.inUse != 0u) {
            // Only the NetATE buffer may fail without failing the site.
            EXPECT_EQ(v.hasNetAte, 0u);
            EXPECT_EQ(v.hasDecoder, 1u);
            EXPECT_EQ(v.hasAjb, 1u);
            ResetSeam(0u);
            Ctl(AUD_MSG_DEL_DECODER, 6u, 0);
            Barrier();
        }
        std::lock_guard<std::mutex> lock(g_allocMu);
        EXPECT_TRUE(g_live.empty()) << g_live.size() << " blocks left";
    }
    EXPECT_GE(failures, 4u);
}

TEST_F(DecTask, JitterNumbersFollowTheDelaysAndTheDefaultIsClamped)
{
    struct Clamp {
        uint32_t in, out;
    };
    for (const Clamp &c : {Clamp{0u, 1u}, Clamp{80u, 50u}, Clamp{50u, 50u}, Clamp{7u, 7u}}) {
        Ctl(AUD_MSG_DEF_JIT_NUM, c.in, 0);
        Barrier();
        EXPECT_EQ(AudDecGetDefJitNum(), c.out) << c.in;
    }
    Ctl(AUD_MSG_DEF_JIT_NUM, 3, 0);
    Barrier();
    // AAC-LD stereo at 48 kHz with 480-sample frames: 10 ms packets on the classic buffer.
    AddSite(Param(7u, 9u, 5u, 2u, 10.0f, 8u));
    EXPECT_EQ(View(7u).hasJb, 1u);
    EXPECT_EQ(View(7u).jitterNum, 3u);
    Ctl(AUD_MSG_SYNC_VIDEO_DELAY, 7, 100);
    Barrier();
    EXPECT_EQ(View(7u).jitterNum, 13u);
    Ctl(AUD_MSG_SYNC_VIDEO_DELAY, 7, 301); // above 300: refused
    Barrier();
    EXPECT_EQ(View(7u).jitterNum, 13u);
    Ctl(AUD_MSG_JITT_CTRL, 0xAB000007, 100); // not a decode port
    Ctl(AUD_MSG_JITT_CTRL, 0xAA000007, 1001); // delay too long
    Barrier();
    EXPECT_TRUE(LogHas("Audm", "[AUDDEC]set jit num param invalid: chnnel[0ab000007], decDelayms:100"));
    EXPECT_TRUE(LogHas("Audm", "[AUDDEC]set jit num param invalid: chnnel[0aa000007], decDelayms:1001"));
    // Rate 3 is not an output rate: nothing changes.
    Ctl(AUD_MSG_SET_SAMPLERATE_AND_FRAMELEN, 3, 0);
    Barrier();
    EXPECT_EQ(AudsDecGetSamplesPerFrame(), 384u);
    Ctl(AUD_MSG_SET_SAMPLERATE_AND_FRAMELEN, 5, 1);
    Barrier();
    EXPECT_EQ(AudsDecGetSamplesPerFrame(), 480u);
}

// ---- Receive path -----------------------------------------------------------------------------

TEST_F(DecTask, SenderGateAndHold)
{
    AddSite(Param(8u, 0u, 0u, 1u, 20.0f), false);
    ASSERT_EQ(View(8u).inUse, 1u) << DumpLog();
    Packet(8u, Rtp(0, 1, 160, UlawTone(160, 0)));
    Barrier();
    EXPECT_EQ(View(8u).counters.holdDrops, 1u);
    EXPECT_EQ(View(8u).counters.received, 0u);
    Ctl(AUD_MSG_DEC_HOLD, 8, 0);
    Packet(8u, Rtp(0, 2, 320, UlawTone(160, 0)), TASKIDX_AUDAM); // not looping: the local encoder is refused
    Packet(8u, Rtp(0, 3, 480, UlawTone(160, 0)), TASKIDX_AUDSWH);
    Packet(8u, Rtp(0, 4, 640, UlawTone(160, 0)), TASKIDX_AUDMCTRL);
    Barrier();
    AudDecSiteView v = View(8u);
    EXPECT_EQ(v.counters.received, 2u);
    EXPECT_EQ(v.counters.jbInserted, 2u);
}

TEST_F(DecTask, LoopingSitesTakeOnlyTheLocalEncoder)
{
    // Site 24 fed by encoder channel 24 through the codec stream registry's ports.
    const AudsCodecStreamInfo dec = {AUDS_CODEC_DEC_PORT_BASE + 24u, 24u};
    const AudsCodecStreamInfo enc = {AUDS_CODEC_ENC_PORT_BASE + 24u, 24u};
    ASSERT_EQ(AudsDecStreamOnEncStreamRelease(&enc, AUDS_CODEC_DIRECT_ENC, 1u), 0u);
    Data(AUD_MSG_DEC_SITE_STREAM_INFO, &dec, sizeof(dec), TASKIDX_AUDCTRL, 1u);
    AddSite(Param(24u, 0u, 0u, 1u, 20.0f));
    Ctl(AUD_MSG_STREAM_LOOP, static_cast<intptr_t>(enc.codecPort), static_cast<int32_t>(dec.codecPort), 1u);
    Barrier();
    ASSERT_EQ(View(24u).loop, 1u) << DumpLog();
    struct Case {
        uint32_t sender;
        bool taken;
    };
    const Case cases[] = {{TASKIDX_AUDSWH, false}, {TASKIDX_AUDCTRL, false}, {TASKIDX_AUDAM, true}};
    uint16_t seq = 0;
    uint32_t taken = 0u;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sender);
        Packet(24u, Rtp(0, seq, seq * 160u, UlawTone(160, 0)), c.sender);
        ++seq;
        Barrier();
        taken += c.taken ? 1u : 0u;
        EXPECT_EQ(View(24u).counters.received, taken);
    }
    // Switched off, the site takes the far end again and refuses the local encoder.
    Ctl(AUD_MSG_STREAM_LOOP, static_cast<intptr_t>(enc.codecPort), static_cast<int32_t>(dec.codecPort), 0u);
    Packet(24u, Rtp(0, seq, seq * 160u, UlawTone(160, 0)), TASKIDX_AUDAM);
    ++seq;
    Packet(24u, Rtp(0, seq, seq * 160u, UlawTone(160, 0)), TASKIDX_AUDSWH);
    Barrier();
    EXPECT_EQ(View(24u).loop, 0u);
    EXPECT_EQ(View(24u).counters.received, taken + 1u);
    (void)AudsDecStreamOnEncStreamRelease(&enc, AUDS_CODEC_DIRECT_ENC, 0u);
    Data(AUD_MSG_DEC_SITE_STREAM_INFO, &dec, sizeof(dec), TASKIDX_AUDCTRL, 0u);
    Barrier();
}

TEST_F(DecTask, PayloadTypeAdaptationStartsAtTheThirtyFirstMismatch)
{
    AddSite(Param(9u, 0u, 0u, 1u, 20.0f, 0u));
    AudDecCodecCap cap = {};
    cap.valid = 1u;
    cap.param = Param(9u, 1u, 0u, 1u, 20.0f, 8u);
    cap.capIndex = 2u;
    Data(AUD_MSG_ADD_CODEC_CAP, &cap, sizeof(cap));
    (void)Drain(ctrl_, TASKIDX_AUDCTRL);
    (void)Drain(mctrl_, TASKIDX_AUDMCTRL);
    for (uint16_t i = 0; i < 30; ++i) {
        Packet(9u, Rtp(8, i, i * 160u, UlawTone(160, 0)));
    }
    Barrier();
    EXPECT_TRUE(Without(Drain(ctrl_, TASKIDX_AUDCTRL), 5u).empty());
    EXPECT_EQ(View(9u).counters.ptMismatch, 30u);
    Packet(9u, Rtp(8, 30, 30 * 160u, UlawTone(160, 0)));
    Barrier();
    auto toCtrl = Without(Drain(ctrl_, TASKIDX_AUDCTRL), 5u);
    ASSERT_EQ(toCtrl.size(), 2u);
    EXPECT_EQ(toCtrl[0].msg.uwMsgID, AUD_MSG_DEL_DECODER);
    EXPECT_EQ(toCtrl[0].msg.sdwParam1, 9);
    EXPECT_EQ(toCtrl[0].msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AUDMCTRL));
    EXPECT_EQ(toCtrl[1].msg.uwMsgID, AUD_MSG_ADD_DECODER);
    ASSERT_EQ(toCtrl[1].data.size(), 136u);
    AudDecSiteParam sent;
    std::memcpy(&sent, toCtrl[1].data.data(), sizeof(sent));
    EXPECT_EQ(sent.PTVal, 8u);
    EXPECT_EQ(sent.protocol, 1u);
    EXPECT_EQ(sent.enablePLC, 1u);
    auto holds = Of(mctrl_, AUD_MSG_DEC_HOLD);
    ASSERT_EQ(holds.size(), 1u);
    EXPECT_EQ(holds[0].msg.sdwParam1, 9);
    EXPECT_EQ(holds[0].msg.sdwParam2, 0);
    EXPECT_EQ(View(9u).counters.adaptCount, 1u);
}

TEST_F(DecTask, LossTestDropsBySequenceNumber)
{
    struct Case {
        uint16_t rate;
        std::set<uint16_t> dropped; // remainders of the sequence numbers 0..99 that go
        uint16_t modulo;
    };
    const Case cases[] = {{20u, {1, 2}, 10u}, {25u, {1}, 4u}, {90u, {}, 1u}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate);
        AddSite(Param(10u, 0u, 0u, 1u, 20.0f));
        Ctl(AUD_MSG_PLC_TEST, 10, 1, c.rate);
        for (uint16_t s = 0; s < 100; ++s) {
            Packet(10u, Rtp(0, s, s * 160u, UlawTone(160, 0)));
        }
        Barrier();
        uint32_t expect = 0u;
        for (uint16_t s = 0; s < 100; ++s) {
            expect += c.dropped.count(static_cast<uint16_t>(s % c.modulo)) != 0u ? 0u : 1u;
        }
        EXPECT_EQ(View(10u).counters.rtpReceived, expect);
        Ctl(AUD_MSG_DEL_DECODER, 10, 0);
        Barrier();
    }
}

TEST_F(DecTask, PacketTimeChangeNeedsFourInOrderSteps)
{
    // G.722 runs an 8 kHz RTP clock for 16 kHz audio: 160 per 20 ms packet is no change.
    AddSite(Param(11u, 4u, 1u, 1u, 20.0f, 9u));
    for (uint16_t s = 0; s < 8; ++s) {
        Packet(11u, Rtp(9, s, s * 160u, std::vector<uint8_t>(160, 0x55)));
    }
    Barrier();
    EXPECT_TRUE(Of(ctrl_, AUD_MSG_DEL_DECODER).empty());
    // G.711 with 10 ms steps on a 20 ms site: the fourth equal step re-creates the decoder.
    AddSite(Param(12u, 0u, 0u, 1u, 20.0f));
    (void)Drain(ctrl_, TASKIDX_AUDCTRL);
    for (uint16_t s = 0; s < 4; ++s) {
        Packet(12u, Rtp(0, s, s * 80u, UlawTone(80, 0)));
    }
    Barrier();
    EXPECT_TRUE(Of(ctrl_, AUD_MSG_DEL_DECODER).empty());
    Packet(12u, Rtp(0, 4, 4 * 80u, UlawTone(80, 0)));
    Barrier();
    std::vector<Received> all;
    auto dels = Of(ctrl_, AUD_MSG_DEL_DECODER, &all);
    ASSERT_EQ(dels.size(), 1u);
    EXPECT_EQ(dels[0].msg.sdwParam1, 12);
    bool added = false;
    for (const Received &r : all) {
        if (r.msg.uwMsgID == AUD_MSG_ADD_DECODER) {
            ASSERT_EQ(r.data.size(), 136u);
            AudDecSiteParam p;
            std::memcpy(&p, r.data.data(), sizeof(p));
            EXPECT_FLOAT_EQ(p.frameMs, 10.0f);
            EXPECT_EQ(p.siteIndex, 12u);
            added = true;
        }
    }
    EXPECT_TRUE(added);
}

// A header-recovery extension: the original type, sequence number and time stamp.
std::vector<uint8_t> WithRecovery(uint16_t profile, uint32_t innerPt, const std::vector<uint8_t> &payload)
{
    std::vector<uint8_t> p = Rtp(0, 100, 16000, {});
    p[0] |= 0x10;
    const uint8_t ext[12] = {static_cast<uint8_t>(profile >> 8), static_cast<uint8_t>(profile), 0, 2,
                             'h', static_cast<uint8_t>(innerPt), 0x12, 0x34, 0, 0, 0x10, 0};
    p.insert(p.end(), ext, ext + 12);
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

TEST_F(DecTask, HeaderRecoveryOnlyForFecVersionTwo)
{
    struct Case {
        const char *name;
        uint32_t fecVer;
        uint16_t profile;
        uint32_t innerPt;
        uint32_t inserted;
    };
    // The restored type 8 is not the site's: a restored header shows as a refused packet.
    const Case cases[] = {
        {"far-end profile restored", 2u, 0x4857u, 8u, 0u},
        {"own profile restored", 2u, 0x5156u, 8u, 0u},
        {"restored to the site type", 2u, 0x4857u, 0u, 1u},
        {"fec version 1 only removes it", 1u, 0x4857u, 8u, 1u},
        {"other profile only removed", 2u, 0xBEDEu, 8u, 1u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AudDecSiteParam p = Param(13u, 0u, 0u, 1u, 20.0f);
        p.FecVer = c.fecVer;
        AddSite(p);
        Packet(13u, WithRecovery(c.profile, c.innerPt, UlawTone(160, 0)));
        Barrier();
        AudDecSiteView v = View(13u);
        EXPECT_EQ(v.counters.extPackets, 1u);
        EXPECT_EQ(v.counters.jbInserted, c.inserted);
        Ctl(AUD_MSG_DEL_DECODER, 13, 0);
        Barrier();
    }
}

TEST_F(DecTask, MalformedRecordsAndPacketsAreRefusedWithoutReadingPastThem)
{
    AddSite(Param(14u, 0u, 0u, 1u, 20.0f));
    // Records of 9..19 bytes whose inner length claims more than they carry.
    for (uint32_t n = 9; n <= 19; ++n) {
        std::vector<uint8_t> rec(n, 0x80);
        const uint32_t head[2] = {14u, 200u};
        std::memcpy(rec.data(), head, 8);
        Data(AUD_MSG_RTP_DATA, rec.data(), n, TASKIDX_AUDSWH);
    }
    // Short packets with an honest length: 1..11 bytes, and a header whose CSRC list does not fit.
    for (uint32_t n = 1; n < 12; ++n) {
        Packet(14u, std::vector<uint8_t>(n, 0x80));
    }
    std::vector<uint8_t> csrcs = Rtp(0, 1, 160, {});
    csrcs[0] = 0x8F; // 15 CSRCs announced, none present
    Packet(14u, csrcs);
    // Exactly 12 bytes reaches neither buffer.
    Packet(14u, Rtp(0, 2, 320, {}));
    Barrier();
    AudDecSiteView v = View(14u);
    EXPECT_EQ(v.counters.jbInserted, 0u);
    EXPECT_EQ(v.counters.decoded, 0u);
}

TEST_F(DecTask, CsrcsExtensionAndPaddingAreTakenOffBeforeDecoding)
{
    AudDecSiteParam prm = Param(15u, 0u, 0u, 1u, 20.0f);
    AddSite(prm);
    // Two CSRCs, a one-word extension and four bytes of padding around a tone payload.
    std::vector<uint8_t> p = Rtp(0, 1, 160, {});
    p[0] = static_cast<uint8_t>(0x80 | 0x20 | 0x10 | 2);
    const uint8_t extra[] = {1, 2, 3, 4, 5, 6, 7, 8, 0xBE, 0xDE, 0, 1, 0x10, 0xAA, 0, 0};
    p.insert(p.end(), extra, extra + sizeof(extra));
    const std::vector<uint8_t> tone = UlawTone(160, 0);
    p.insert(p.end(), tone.begin(), tone.end());
    const uint8_t pad[] = {0, 0, 0, 4};
    p.insert(p.end(), pad, pad + 4);
    Packet(15u, p);
    Barrier();
    EXPECT_EQ(View(15u).counters.jbInserted, 1u);
    EXPECT_EQ(View(15u).counters.extPackets, 1u);
}

TEST_F(DecTask, FecPacketsKeepTheirTypeInsideTheProjectionClient)
{
    AudmXmlLoaderCfg()->isCorvalink = 1;
    AddSite(Param(16u, 0u, 0u, 1u, 20.0f));
    // A parity packet of the FEC type: counted as FEC, never decoded as media.
    Packet(16u, Rtp(AUD_DEC_FEC_PT, 7, 1120, std::vector<uint8_t>(40, 0x33)));
    Barrier();
    AudDecSiteView v = View(16u);
    EXPECT_EQ(v.counters.fecReceived, 1u);
    EXPECT_EQ(v.counters.jbInserted, 0u);
    // A packet of the RED type keeps it too: it is not decoded as the site's media.
    AudDecSiteParam p = Param(17u, 0u, 0u, 1u, 20.0f);
    p.RedPT = 96u;
    AddSite(p);
    Packet(17u, Rtp(96, 1, 160, UlawTone(160, 0)));
    Packet(17u, Rtp(0, 2, 320, UlawTone(160, 0)));
    Barrier();
    EXPECT_EQ(View(17u).counters.jbInserted, 1u);
}

// ---- Output path ------------------------------------------------------------------------------

double ToneSnrDb(const std::vector<int16_t> &x, double hz, double rate)
{
    // Least-squares fit of a sine and cosine at hz; the residue is the noise.
    double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0, xx = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double s = std::sin(2 * M_PI * hz * static_cast<double>(i) / rate);
        const double c = std::cos(2 * M_PI * hz * static_cast<double>(i) / rate);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        xs += x[i] * s;
        xc += x[i] * c;
        xx += static_cast<double>(x[i]) * x[i];
    }
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det;
    const double b = (xc * ss - xs * sc) / det;
    const double fit = a * xs + b * xc;
    const double noise = xx - fit;
    return 10.0 * std::log10(fit / (noise > 1e-9 ? noise : 1e-9));
}

std::vector<int16_t> Join(const std::vector<std::vector<int16_t>> &periods, size_t skip)
{
    std::vector<int16_t> out;
    for (size_t i = skip; i < periods.size(); ++i) {
        out.insert(out.end(), periods[i].begin(), periods[i].end());
    }
    return out;
}

TEST_F(DecTask, TwentyMsFramesCoverSeveralEightMsTicksAndSiteZeroIsNeverReported)
{
    // Site 0 and site 18, the same G.711 stream: one 20 ms frame is 160 samples at the site
    // rate against 64 per tick, so its surplus carries the site across the next ticks.
    for (uint32_t site : {0u, 18u}) {
        AddSite(Param(site, 0u, 0u, 1u, 20.0f, 0u));
    }
    (void)Drain(swh_, TASKIDX_AUDSWH);
    uint32_t sent = 0u;
    for (uint32_t tick = 0; tick < 250u; ++tick) {
        while (sent * 20u <= tick * 8u + 100u) { // 100 ms ahead of play-out
            for (uint32_t site : {0u, 18u}) {
                Packet(site, Rtp(0, static_cast<uint16_t>(sent), sent * 160u, UlawTone(160, sent * 160u)));
            }
            ++sent;
        }
        Tick();
    }
    Barrier();
    auto periods = TakePeriods(18u);
    ASSERT_FALSE(periods.empty());
    uint32_t samples = 0u;
    for (const auto &p : periods) {
        samples += static_cast<uint32_t>(p.size());
    }
    // Each delivery is at least one period at the output rate; together they never run ahead
    // of the ticks by more than one frame.
    for (const auto &p : periods) {
        EXPECT_GE(p.size(), 384u);
    }
    EXPECT_LE(samples, 250u * 384u + 960u);
    EXPECT_GE(samples, 200u * 384u);
    auto reports = Of(swh_, AUDS_MSG_REPORT_DEC_INFO);
    ASSERT_EQ(reports.size(), 2u); // ticks 125 and 250, site 18 only
    for (const Received &r : reports) {
        EXPECT_EQ(r.msg.uwSubMsgID, 18u);
        ASSERT_EQ(r.data.size(), 304u);
        EXPECT_EQ(Word(r.data, 8), 18u);  // site
        EXPECT_EQ(Word(r.data, 12), 0u);  // protocol g711u
        EXPECT_EQ(Word(r.data, 16), 0u);  // 8 kHz
        EXPECT_EQ(Word(r.data, 24), 1u);  // channels
    }
    // The received count persists in words 16..17 between reports.
    uint64_t r1 = 0, r2 = 0;
    std::memcpy(&r1, reports[0].data.data() + 64, 8);
    std::memcpy(&r2, reports[1].data.data() + 64, 8);
    EXPECT_GT(r2, r1);
    EXPECT_GT(r1, 0u);
}

// ---- Debug side ---------------------------------------------------------------------------------

TEST_F(DecTask, ReceiveTimeRecordStatisticsLineAndSitePrinter)
{
    const uint32_t site = 18u;
    AddSite(Param(site, 0u, 0u, 1u, 20.0f, 0u));
    // Short buffers are refused either way.
    std::vector<uint8_t> rec(AUD_DEC_RTP_RCV_INFO_LEN);
    EXPECT_EQ(AudDecCopyRtpRcvInfo(rec.data(), AUD_DEC_RTP_RCV_INFO_LEN - 1u), AUD_DEC_ERR_PARAM);
    EXPECT_EQ(AudDecSetRtpRcvInfo(rec.data(), AUD_DEC_RTP_RCV_INFO_LEN - 1u), AUD_DEC_ERR_PARAM);
    EXPECT_EQ(AudDecCopyRtpRcvInfo(nullptr, AUD_DEC_RTP_RCV_INFO_LEN), AUD_DEC_ERR_PARAM);
    // Disarmed, nothing is recorded; armed, each taken packet adds its sequence number.
    Packet(site, Rtp(0, 1u, 160u, UlawTone(160, 0)));
    ASSERT_EQ(AudDecSetRtpRcvInfoSwitch(1u), 0u);
    for (uint16_t seq = 2u; seq < 7u; ++seq) {
        Packet(site, Rtp(0, seq, seq * 160u, UlawTone(160, seq * 160u)));
    }
    Packet(site, Rtp(0, 9u, 9u * 160u, UlawTone(160, 0)), TASKIDX_AUDAM); // refused by the gate
    Barrier();
    auto *info = reinterpret_cast<AudDecRtpRcvInfo *>(rec.data());
    ASSERT_EQ(AudDecCopyRtpRcvInfo(rec.data(), AUD_DEC_RTP_RCV_INFO_LEN), 0u);
    ASSERT_EQ(info->count, 5u);
    for (uint32_t i = 0; i < 5u; ++i) {
        EXPECT_EQ(info->seq[i], 2u + i);
        EXPECT_GT(info->time[i].sec, 0u);
        EXPECT_LT(info->time[i].usec, 1000000u);
    }
    EXPECT_EQ(info->gapUs[0], 0u);
    // A record put in near its end fills up and stops itself.
    info->count = AUD_DEC_RTP_RCV_NUM - 2u;
    ASSERT_EQ(AudDecSetRtpRcvInfo(rec.data(), AUD_DEC_RTP_RCV_INFO_LEN), 0u);
    for (uint16_t seq = 7u; seq < 10u; ++seq) {
        Packet(site, Rtp(0, seq, seq * 160u, UlawTone(160, seq * 160u)));
    }
    Barrier();
    std::memset(rec.data(), 0, rec.size());
    ASSERT_EQ(AudDecCopyRtpRcvInfo(rec.data(), AUD_DEC_RTP_RCV_INFO_LEN), 0u);
    EXPECT_EQ(info->count, AUD_DEC_RTP_RCV_NUM);
    EXPECT_EQ(info->seq[AUD_DEC_RTP_RCV_NUM - 2u], 7u);
    EXPECT_EQ(info->seq[AUD_DEC_RTP_RCV_NUM - 1u], 8u);
    EXPECT_EQ(info->seq[0], 2u); // what was there stays
    ASSERT_EQ(AudDecSetRtpRcvInfoSwitch(0u), 0u);

    // The statistics line at ticks 125, 250 ... while under 1250.
    ClearLog();
    Tick(260u);
    Barrier();
    uint32_t lines = 0u;
    for (const LogLine &l : LogLines()) {
        if (l.text.rfind("DS[18, ", 0) == 0u) {
            ++lines;
            EXPECT_NE(l.text.find("rP[9]"), std::string::npos) << l.text;
            EXPECT_NE(l.text.find(" DecVol["), std::string::npos) << l.text;
        }
    }
    EXPECT_EQ(lines, 2u) << DumpLog();

    char text[2048];
    EXPECT_EQ(AudDecPrintSiteNetInfo(0u, text, sizeof(text)), AUD_DEC_ERR_PARAM);
    EXPECT_EQ(AudDecPrintSiteNetInfo(40u, text, sizeof(text)), AUD_DEC_ERR_PARAM);
    ASSERT_EQ(AudDecPrintSiteNetInfo(site, text, sizeof(text)), 0u);
    const std::string printed(text);
    EXPECT_EQ(printed.rfind("site[18] ", 0), 0u) << printed;
    EXPECT_NE(printed.find("reportOk[2]"), std::string::npos) << printed;
    EXPECT_NE(printed.find("chr_decPtFailCnt[0]"), std::string::npos) << printed;
    char small[16];
    ASSERT_EQ(AudDecPrintSiteNetInfo(site, small, sizeof(small)), 0u);
    EXPECT_EQ(std::strlen(small), sizeof(small) - 1u);
}

// The stream write path asks the decode task for a site's head type through the stream paths'
// table: the task puts its entry there while it runs. A site marked 2 (text to speech) has its
// writes queued for playback instead of going to the switch; without the task a write fails.
TEST_F(DecTask, TheStreamWritePathReadsTheHeadTypeFromTheRunningTask)
{
    const uint32_t site = 7u;
    EXPECT_EQ(IAEStreamGetPeers().decGetSiteHeadType, &AudDecGetSiteHeadType);
    EXPECT_EQ(AudDecGetSiteHeadType(site), 0);
    EXPECT_EQ(AudDecGetSiteHeadType(AUD_DEC_SITE_NUM), -1);
    const AudsCodecStreamInfo info = {AUDS_CODEC_DEC_PORT_BASE + site, site};
    ASSERT_EQ(AudsDecStreamOnEncStreamRelease(&info, AUDS_CODEC_DIRECT_DEC, 1u), 0u);
    IAEStream *s = IAEStreamRecord(IAE_STREAM_RCV, IAE_STREAM_RTP, site);
    ASSERT_NE(s, nullptr);
    s->attr.type = IAE_STREAM_RTP;
    s->attr.direct = IAE_STREAM_RCV;
    s->streamIndex = site;
    s->channel = site;
    s->closed.store(0u);
    s->inUse.store(1u);
    AcmQueMgr *mgr = AudGetSysQueMgr();
    auto ttsNodes = [mgr]() {
        uint32_t err = 0u;
        return AcmQueGetNodeNum(mgr, Q_AO_OUT_TTS_F, &err);
    };
    std::vector<int16_t> tts(128, 1000);
    const uint32_t bytes = static_cast<uint32_t>(tts.size() * sizeof(int16_t));
    // RTP: to the switch, nothing queued for playback.
    EXPECT_EQ(IAEStreamWrite(s, tts.data(), bytes), 0);
    EXPECT_EQ(ttsNodes(), 0u);
    Ctl(AUD_MSG_SET_STREAM_HEAD_TYPE, AUDS_CODEC_DEC_PORT_BASE + site, 2);
    Barrier();
    EXPECT_EQ(AudDecGetSiteHeadType(site), 2);
    EXPECT_EQ(IAEStreamWrite(s, tts.data(), bytes), 0);
    EXPECT_EQ(ttsNodes(), 1u);
    // A new site on the channel starts as RTP again.
    AddSite(Param(site, 0u, 0u, 1u, 20.0f, 0u));
    EXPECT_EQ(AudDecGetSiteHeadType(site), 0);
    // The task ended: its entry is gone and the write fails.
    Ctl(AUD_MSG_DEL_DECODER, site, 0);
    Barrier();
    (void)OsMsgUnregTask(nullptr, 0, "AUDDEC");
    task_.join();
    EXPECT_EQ(IAEStreamGetPeers().decGetSiteHeadType, nullptr);
    EXPECT_EQ(IAEStreamWrite(s, tts.data(), bytes), -1);
    s->inUse.store(0u);
    (void)AudsDecStreamOnEncStreamRelease(&info, AUDS_CODEC_DIRECT_DEC, 0u);
    // Started again for the tear-down.
    ASSERT_EQ(OsMsgRegTask("AUDDEC", 4096, AudDecMsgHandler), 0u);
    task_ = std::thread([] { (void)AudDecTaskEntry(nullptr); });
    Barrier();
    EXPECT_EQ(IAEStreamGetPeers().decGetSiteHeadType, &AudDecGetSiteHeadType);
}

TEST_F(DecTask, CapturePointsTakeTheDecoderInputAndItsPcm)
{
    const uint32_t site = 5u;
    const uint32_t in = 112u + site, out = 75u + site;
    vyra::test::TempDir dir("dectask_cap");
    const std::string root = dir.path() + "/";
    ASSERT_EQ(AudioSetCapFileName(in, root.c_str(), "dectest_in"), 0u);
    ASSERT_EQ(AudioSetCapFileName(out, root.c_str(), "dectest_out"), 0u);
    AudioCapOpenTargetId(1, in);
    AudioCapOpenTargetId(1, out);
    AddSite(Param(site, 0u, 0u, 1u, 20.0f, 0u));
    for (uint16_t seq = 0u; seq < 12u; ++seq) {
        Packet(site, Rtp(0, seq, seq * 160u, UlawTone(160, seq * 160u)));
        Tick(3u);
    }
    Barrier();
    const AudDecSiteView v = View(site);
    // Switched off, the files close at the points' next write.
    AudioCapOpenTargetId(0, in);
    AudioCapOpenTargetId(0, out);
    Packet(site, Rtp(0, 12u, 12u * 160u, UlawTone(160, 12u * 160u)));
    Tick(3u);
    Barrier();
    // What the files got: 160 bytes of µ-law per decoded packet, 160 samples of PCM per frame.
    uint64_t inBytes = 0u, outBytes = 0u;
    std::vector<std::string> names;
    if (DIR *d = opendir(root.c_str())) {
        while (dirent *e = readdir(d)) {
            const std::string name = e->d_name;
            struct stat st = {};
            if (stat((root + "/" + name).c_str(), &st) != 0) {
                continue;
            }
            if (name.rfind("dectest_in", 0) == 0u) {
                inBytes += static_cast<uint64_t>(st.st_size);
                names.push_back(name);
            } else if (name.rfind("dectest_out", 0) == 0u) {
                outBytes += static_cast<uint64_t>(st.st_size);
                names.push_back(name);
            }
        }
        closedir(d);
    }
    for (const std::string &n : names) {
        (void)unlink((root + "/" + n).c_str());
    }
    ASSERT_GT(v.counters.decoded, 0u) << DumpLog();
    EXPECT_EQ(inBytes, static_cast<uint64_t>(v.counters.decoded) * 160u) << root;
    EXPECT_EQ(outBytes, static_cast<uint64_t>(v.counters.decodeCalls) * 160u * 2u) << root;
}

// ---- Raw PCM sites ------------------------------------------------------------------------------

// A 10 ms raw PCM frame of a 1 kHz tone: native 16-bit samples, channels interleaved.
std::vector<uint8_t> PcmTone(uint32_t hz, uint32_t channels, uint32_t frame)
{
    const uint32_t n = hz / 100u;
    std::vector<uint8_t> out(static_cast<size_t>(n) * channels * 2u);
    for (uint32_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(frame * n + i) / hz;
        const auto v = static_cast<int16_t>(9000.0 * std::sin(2.0 * M_PI * 1000.0 * t));
        for (uint32_t c = 0; c < channels; ++c) {
            std::memcpy(out.data() + (static_cast<size_t>(i) * channels + c) * 2u, &v, 2u);
        }
    }
    return out;
}

TEST_F(DecTask, RawPcmSitesTakeTheAdaptiveBufferAndPlayTheirFramesAtTheOutputRate)
{
    struct Case {
        const char *name;
        uint32_t rateEnum, hz, channels;
    };
    const Case cases[] = {
        {"48 kHz stereo", 5u, 48000u, 2u},
        {"16 kHz mono", 1u, 16000u, 1u},
        {"44.1 kHz stereo", 4u, 44100u, 2u},
    };
    const uint32_t site = 12u;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The raw PCM row conceals at 48 kHz whatever the stream's rate.
        AudDecSiteParam p = Param(site, 18u, c.rateEnum, c.channels, 10.0f, 100u);
        p.enablePLC = 1u;
        AddSite(p);
        AudDecSiteView v = View(site);
        ASSERT_EQ(v.inUse, 1u) << DumpLog();
        EXPECT_EQ(v.ajbEnabled, 1u);
        EXPECT_EQ(v.hasAjb, 1u);
        EXPECT_EQ(v.hasJb, 0u);
        EXPECT_EQ(v.hasDecoder, 1u);
        // Frames in their rhythm against 8 ms ticks, 60 ms ahead of play-out; the RTP clock is
        // the audio rate (44.1 kHz frames hold 441 samples).
        const uint32_t step = c.hz / 100u;
        uint32_t sent = 0u;
        for (uint32_t tick = 0; tick < 150u; ++tick) {
            while (sent < 110u && sent * 10u <= tick * 8u + 60u) {
                Packet(site, Rtp(100u, static_cast<uint16_t>(sent), sent * step, PcmTone(c.hz, c.channels, sent)));
                ++sent;
            }
            Tick();
        }
        Barrier();
        v = View(site);
        EXPECT_EQ(v.counters.received, 110u);
        EXPECT_EQ(v.counters.dropped, 0u);
        EXPECT_EQ(v.counters.decodeErrors, 0u) << DumpLog();
        auto periods = TakePeriods(site);
        ASSERT_GT(periods.size(), 100u) << DumpLog();
        // Whatever the frame's format, each 10 ms frame is delivered whole as two 48 kHz
        // channels (480 samples each, one after the other), the tone at 1 kHz.
        std::vector<int16_t> x;
        for (size_t i = 40; i < 100; ++i) {
            const std::vector<int16_t> &p = periods[i];
            ASSERT_EQ(p.size(), 960u) << i << "\n" << DumpLog();
            x.insert(x.end(), p.begin(), p.begin() + 480);
        }
        const double snr = ToneSnrDb(x, 1000.0, 48000.0);
        std::printf("pcm %s: tone SNR %.1f dB\n", c.name, snr);
        EXPECT_GE(snr, 30.0);
        Ctl(AUD_MSG_DEL_DECODER, site, 0);
        Barrier();
        EXPECT_EQ(View(site).inUse, 0u);
    }
}

TEST_F(DecTask, ClassicPathTicksAllocateNothingAndReportEachFailedFrame)
{
    // AAC-LD stereo runs on the classic buffer; its packets here are not AAC-LD, so every
    // decode fails, and each failure is reported once.
    AddSite(Param(21u, 9u, 5u, 2u, 10.0f, 96u));
    ASSERT_EQ(View(21u).hasJb, 1u);
    (void)Drain(mctrl_, TASKIDX_AUDMCTRL);
    for (uint16_t s = 0; s < 6; ++s) {
        Packet(21u, Rtp(96, s, s * 480u, std::vector<uint8_t>(60, static_cast<uint8_t>(0xA5 + s))));
    }
    Barrier();
    uint32_t before;
    {
        std::lock_guard<std::mutex> lock(g_allocMu);
        before = g_allocCalls;
    }
    Tick(40);
    Barrier();
    {
        std::lock_guard<std::mutex> lock(g_allocMu);
        EXPECT_EQ(g_allocCalls, before) << "the tick allocated";
    }
    AudDecSiteView v = View(21u);
    EXPECT_GT(v.counters.decodeErrors, 0u);
    std::printf("classic: %u decode calls, %u errors, %u concealed\n", v.counters.decodeCalls, v.counters.decodeErrors,
                v.counters.concealed);
    auto errs = Of(mctrl_, AUDS_MSG_DECODE_ERR);
    EXPECT_EQ(errs.size(), v.counters.decodeErrors);
    for (const Received &r : errs) {
        ASSERT_EQ(r.data.size(), 12u);
        EXPECT_EQ(Word(r.data, 0), 1u);
        EXPECT_EQ(Word(r.data, 4), 1u);
        EXPECT_EQ(Word(r.data, 8), 128u);
        EXPECT_EQ(r.msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AUDCTRL));
    }
}

TEST_F(DecTask, LongLossMutesUntilTheNextDecodedFrame)
{
    AddSite(Param(22u, 0u, 0u, 1u, 20.0f));
    uint16_t seq = 0;
    for (; seq < 10; ++seq) {
        Packet(22u, Rtp(0, seq, seq * 160u, UlawTone(160, seq * 160u)));
    }
    Tick(30);
    Barrier();
    EXPECT_EQ(View(22u).muteOutput, 0u);
    // No more packets: concealment runs until more than 30 frames in a row are lost.
    for (int i = 0; i < 200 && View(22u).counters.consecutiveLost <= 30u; ++i) {
        Tick(5);
        Barrier();
    }
    AudDecSiteView v = View(22u);
    ASSERT_GT(v.counters.consecutiveLost, 30u);
    EXPECT_EQ(v.muteOutput, 1u);
    (void)TakePeriods(22u);
    Tick(10);
    Barrier();
    for (const auto &p : TakePeriods(22u)) {
        for (int16_t x : p) {
            ASSERT_EQ(x, 0);
        }
    }
    // The stream comes back: the first decoded frame clears the mute.
    for (uint16_t k = 0; k < 20; ++k, ++seq) {
        Packet(22u, Rtp(0, seq, seq * 160u, UlawTone(160, seq * 160u)));
    }
    for (int i = 0; i < 200 && View(22u).muteOutput != 0u; ++i) {
        Tick(5);
        Barrier();
    }
    EXPECT_EQ(View(22u).muteOutput, 0u);
    EXPECT_EQ(View(22u).counters.consecutiveLost, 0u);
}

TEST_F(DecTask, NetAteFeedbackGoesToTheSwitchEveryTwentyFifthTickInBlocksOf128)
{
    AudDecSiteParam p = Param(23u, 17u, 5u, 1u, 20.0f, 111u);
    p.netAteEnable = 1u;
    AddSite(p);
    ASSERT_EQ(View(23u).hasNetAte, 1u);
    (void)Drain(swh_, TASKIDX_AUDSWH);
    uint32_t sent = 0u;
    for (uint32_t tick = 0; tick < 200u; ++tick) {
        while (sent * 20u <= tick * 8u + 60u) {
            if (sent % 7u != 3u) { // some losses for the feedback to carry
                Packet(23u, Rtp(111, static_cast<uint16_t>(sent), sent * 960u, std::vector<uint8_t>(40, 0x78)));
            }
            ++sent;
        }
        Tick();
    }
    Barrier();
    auto rtcp = Of(swh_, AUDS_MSG_RTCP_STREAM);
    AudDecSiteView v = View(23u);
    EXPECT_EQ(rtcp.size(), v.counters.rtcpSent);
    EXPECT_GT(rtcp.size(), 0u);
    EXPECT_LE(rtcp.size(), 200u / 25u);
    for (const Received &r : rtcp) {
        EXPECT_EQ(r.msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AUDAM));
        ASSERT_GE(r.data.size(), 8u);
        EXPECT_EQ(Word(r.data, 0), 23u);
        const uint32_t len = Word(r.data, 4);
        const uint32_t rounded = (8u + len + 127u) / 128u * 128u;
        EXPECT_EQ(r.data.size(), rounded);
        EXPECT_EQ(static_cast<uint32_t>(r.msg.uwSubMsgID >> 8), rounded - 8u - len);
    }
    // The packets reached the jitter buffer through NetATE, at most one per tick.
    EXPECT_GT(v.counters.jbInserted, 0u);
    EXPECT_LE(v.counters.jbInserted, 200u);
}

// NetATE holds a burst of packets back and the output path takes at most one of them into the
// jitter buffer per tick, whatever NetATE holds: checked after every tick, not only in total.
TEST_F(DecTask, AtMostOneRepairedPacketEntersTheJitterBufferPerTick)
{
    AudDecSiteParam p = Param(25u, 17u, 5u, 1u, 20.0f, 111u);
    p.netAteEnable = 1u;
    AddSite(p);
    ASSERT_EQ(View(25u).hasNetAte, 1u);
    constexpr uint32_t kBurst = 12u;
    uint32_t sent = 0u;
    uint32_t last = View(25u).counters.jbInserted;
    uint32_t ticksWithOne = 0u;
    for (uint32_t round = 0; round < 3u; ++round) {
        for (uint32_t i = 0; i < kBurst; ++i, ++sent) {
            Packet(25u, Rtp(111, static_cast<uint16_t>(sent), sent * 960u, std::vector<uint8_t>(40, 0x78)));
        }
        for (uint32_t tick = 0; tick < 2u * kBurst; ++tick) {
            Tick();
            Barrier();
            const uint32_t now = View(25u).counters.jbInserted;
            ASSERT_LE(now - last, 1u) << "round " << round << " tick " << tick;
            ticksWithOne += now - last;
            last = now;
        }
    }
    // The burst did come through, one packet a tick.
    EXPECT_GT(ticksWithOne, 1u);
}

// ---- Real peers over loopback UDP -------------------------------------------------------------

using audroad::ReadRaw;
using audroad::UdpReceiver;

// Runs a GStreamer pipeline to its end (the sender writes every datagram before it exits).
// gst-launch-1.0 with the pipeline (words split at spaces); 0 when it cannot start.
pid_t SpawnGst(const std::string &pipeline, bool eosOnInterrupt)
{
    std::vector<std::string> args = audroad::GstArgs(pipeline, eosOnInterrupt);
    std::vector<char *> argv;
    for (std::string &s : args) {
        argv.push_back(&s[0]);
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawnp(&pid, "gst-launch-1.0", nullptr, nullptr, argv.data(), environ) == 0 ? pid : 0;
}

bool WaitOk(pid_t pid)
{
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool RunGst(const std::string &pipeline)
{
    return WaitOk(SpawnGst(pipeline, false));
}

struct PeerCase {
    const char *name;
    const char *encoder; // after the raw caps
    uint32_t srcRate;
    uint32_t samplesPerBuffer;
    uint32_t protocol, rateEnum, pt;
    uint32_t tsPerPacket;
    double minSnrDb;
    uint32_t channels;
    float frameMs;
};

class DecTaskPeer : public DecTask, public ::testing::WithParamInterface<PeerCase> {};

TEST_P(DecTaskPeer, GStreamerRtpOverUdpDecodesToTheTone)
{
    const PeerCase &c = GetParam();
    UdpReceiver rx;
    ASSERT_GT(rx.port, 0);
    const std::string pipe = "audiotestsrc num-buffers=60 wave=sine freq=440 volume=0.3 samplesperbuffer=" +
                             std::to_string(c.samplesPerBuffer) + " ! audio/x-raw,format=S16LE,rate=" +
                             std::to_string(c.srcRate) + ",channels=" + std::to_string(c.channels) + " ! " + c.encoder +
                             " ! udpsink host=127.0.0.1 port=" + std::to_string(rx.port);
    ASSERT_TRUE(RunGst(pipe)) << pipe;
    auto packets = rx.Drain();
    ASSERT_GE(packets.size(), 50u);
    const uint32_t site = 20u;
    AddSite(Param(site, c.protocol, c.rateEnum, c.channels, c.frameMs, c.pt));
    // Packets in their rhythm against 8 ms ticks, 100 ms ahead of play-out.
    const uint32_t ms = static_cast<uint32_t>(c.frameMs);
    const uint32_t ticks = static_cast<uint32_t>(packets.size()) * ms / 8u + 40u;
    size_t sent = 0;
    for (uint32_t tick = 0; tick < ticks; ++tick) {
        while (sent < packets.size() && sent * ms <= tick * 8u + 100u) {
            Packet(site, packets[sent++]);
        }
        Tick();
    }
    Barrier();
    AudDecSiteView v = View(site);
    EXPECT_EQ(v.counters.received, packets.size());
    EXPECT_EQ(v.counters.dropped, 0u);
    EXPECT_GT(v.counters.decoded, packets.size() * 3u / 4u);
    auto periods = TakePeriods(site);
    ASSERT_GT(periods.size(), 60u);
    // The steady middle: after start-up, before the stream runs out; the first channel (each
    // period is planar).
    std::vector<std::vector<int16_t>> mid;
    for (size_t i = 30; i < 60; ++i) {
        const std::vector<int16_t> &p = periods[i];
        mid.emplace_back(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(p.size() / c.channels));
    }
    const std::vector<int16_t> x = Join(mid, 0);
    double energy = 0;
    for (int16_t s : x) {
        energy += static_cast<double>(s) * s;
    }
    ASSERT_GT(energy / static_cast<double>(x.size()), 1e5) << "silence";
    const double snr = ToneSnrDb(x, 440.0, 48000.0);
    std::printf("%s: tone SNR %.1f dB over %zu samples\n", c.name, snr, x.size());
    EXPECT_GE(snr, c.minSnrDb);
}

INSTANTIATE_TEST_SUITE_P(
    Peers, DecTaskPeer,
    ::testing::Values(PeerCase{"pcmu", "mulawenc ! rtppcmupay pt=0 min-ptime=20000000 max-ptime=20000000", 8000u, 160u,
                               0u, 0u, 0u, 160u, 25.0, 1u, 20.0f},
                      PeerCase{"opus", "opusenc bitrate=32000 frame-size=20 ! rtpopuspay pt=111", 48000u, 960u, 17u,
                               5u, 111u, 960u, 15.0, 1u, 20.0f},
                      // G.722's RTP clock runs at 8 kHz for 16 kHz audio.
                      PeerCase{"g722", "avenc_g722 ! rtpg722pay pt=9 min-ptime=20000000 max-ptime=20000000", 16000u,
                               320u, 4u, 1u, 9u, 160u, 25.0, 1u, 20.0f},
                      // 60 ms stereo frames: 5760 samples per channel in one decode, delivered whole.
                      PeerCase{"opus60stereo", "opusenc bitrate=64000 frame-size=60 ! rtpopuspay pt=111", 48000u,
                               2880u, 17u, 5u, 111u, 2880u, 15.0, 2u, 60.0f}),
    [](const ::testing::TestParamInfo<PeerCase> &i) { return std::string(i.param.name); });

// y48 at twice its rate: the even samples are y48's, the odd ones lie half-way between two of
// them (a four-tap interpolator, flat to within 0.01 dB below 4 kHz at 48 kHz).
std::vector<int16_t> HalfSampleGrid(const std::vector<int16_t> &y48)
{
    std::vector<int16_t> y96(y48.size() * 2u);
    auto at = [&y48](long i) { return i < 0 || i >= static_cast<long>(y48.size()) ? 0.0 : static_cast<double>(y48[i]); };
    for (size_t i = 0; i < y48.size(); ++i) {
        const long k = static_cast<long>(i);
        const double h = (9.0 * (at(k) + at(k + 1)) - at(k - 1) - at(k + 2)) / 16.0;
        y96[2u * i] = y48[i];
        y96[2u * i + 1u] = static_cast<int16_t>(h > 32767.0 ? 32767.0 : (h < -32768.0 ? -32768.0 : std::lround(h)));
    }
    return y96;
}

// Each 250 ms segment with speech in it of the 8 kHz reference x against y48 (48 kHz) brought
// back to 8 kHz by keeping every sixth sample, aligned on its own within +-0.5 s: the lag and
// phase with the best normalised correlation (on every fourth sample), then the SNR there with
// the least-squares gain. The phase runs in half samples of 48 kHz: an up-sampler whose delay is
// a whole number of 48 kHz samples plus a half (any even-length linear-phase filter) would
// otherwise be compared one twelfth of an 8 kHz sample off, which alone caps speech near 24 dB.
// A segment without a match counts -100 dB.
std::vector<double> SegmentSnrs(const std::vector<int16_t> &x, const std::vector<int16_t> &y48)
{
    const std::vector<int16_t> y = HalfSampleGrid(y48);
    const size_t step = 12u; // one 8 kHz sample on the half-sample grid
    std::vector<double> snrs;
    const size_t seg = 2000;
    for (size_t at = 0; at + seg <= x.size(); at += seg) {
        double ex = 0;
        for (size_t i = 0; i < seg; ++i) {
            ex += static_cast<double>(x[at + i]) * x[at + i];
        }
        if (ex / seg < 1e5) {
            continue; // a pause
        }
        double best = 0;
        size_t bestStart = 0;
        bool found = false;
        auto tryAt = [&](size_t from) {
            if (from + seg * step > y.size()) {
                return false;
            }
            // Every fourth sample, added by the optimised support code: this search was most of
            // the program's time.
            vyra_test::Sums sums;
            vyra_test::AddProducts(x.data() + at, 4, y.data() + from, 4 * step, (seg + 3) / 4, sums);
            const double xy = sums.xy, yy = sums.yy;
            if (xy > 0 && yy > 0 && xy / std::sqrt(yy) > best) {
                best = xy / std::sqrt(yy);
                bestStart = from;
                found = true;
            }
            return true;
        };
        // The lag in whole 8 kHz samples, then every half-sample phase around it.
        for (size_t lag = 0; lag <= 4000 && tryAt((at + lag) * step); ++lag) {
        }
        if (found) {
            const size_t coarse = bestStart;
            for (size_t from = coarse >= step ? coarse - step : 0; from <= coarse + step; ++from) {
                (void)tryAt(from);
            }
        }
        if (!found) {
            snrs.push_back(-100.0);
            continue;
        }
        double fxy = 0, fyy = 0;
        for (size_t i = 0; i < seg; ++i) {
            const double v = y[bestStart + i * step];
            fxy += x[at + i] * v;
            fyy += v * v;
        }
        const double g = fxy / fyy;
        double err = 0;
        for (size_t i = 0; i < seg; ++i) {
            const double d = x[at + i] - g * y[bestStart + i * step];
            err += d * d;
        }
        snrs.push_back(10.0 * std::log10(ex / (err > 1e-9 ? err : 1e-9)));
    }
    return snrs;
}

// espeak-ng speech sent by GStreamer over loopback UDP: the RTP packets, and the signal at rate
// that the encoder got (a tee of the same pipeline).
bool MakeSpeech(uint32_t rate, const std::string &encoder, std::vector<std::vector<uint8_t>> *packets,
                std::vector<int16_t> *x)
{
    const vyra::test::TempDir scratch("auddec_speech");
    const char *dirTemplate = scratch.path().c_str();
    if (scratch.path().empty()) {
        return false;
    }
    const std::string dir = dirTemplate;
    const std::string wav = dir + "/speech.wav";
    const std::string ref = dir + "/ref.raw";
    bool ok = audroad::RunProgram({"espeak-ng", "-w", wav,
                       "The quick brown fox jumps over the lazy dog. The room plays on the computer."});
    if (ok) {
        UdpReceiver rx;
        ok = RunGst("filesrc location=" + wav + " ! wavparse ! audioconvert ! audioresample ! "
                    "audio/x-raw,format=S16LE,rate=" + std::to_string(rate) +
                    ",channels=1 ! tee name=t t. ! queue ! filesink location=" + ref + " t. ! queue ! " + encoder +
                    " ! udpsink host=127.0.0.1 port=" + std::to_string(rx.port));
        *packets = rx.Drain();
    }
    if (ok) {
        *x = ReadRaw(ref);
    }
    (void)unlink(wav.c_str());
    (void)unlink(ref.c_str());
    (void)rmdir(dir.c_str());
    return ok && packets->size() > 100u && !x->empty();
}

// Speech from espeak-ng, sent by GStreamer as G.711 over loopback UDP, against the 8 kHz signal
// GStreamer encoded (taken from the same pipeline). The output at 48 kHz is brought back to 8 kHz
// by keeping every sixth sample (the decoder's band ends at 4 kHz); each segment is aligned on its
// own (the adaptive buffer may stretch time) and the median segment SNR is checked, beside ffmpeg
// decoding the same µ-law bytes (kept in a WAV file by the same pipeline) to 48 kHz with its own
// resampler, measured the same way.
TEST_F(DecTask, SpeechOverG711FromGStreamerKeepsItsWaveform)
{
    vyra::test::TempDir dir("dectask_mulaw");
    const std::string mu = dir.path() + "/speech.wav";
    const std::string ffOut = dir.path() + "/ffmpeg.raw";
    std::vector<std::vector<uint8_t>> packets;
    std::vector<int16_t> x;
    ASSERT_TRUE(MakeSpeech(8000u,
                           "mulawenc ! tee name=e e. ! queue ! wavenc ! filesink location=" + mu +
                               " e. ! queue ! rtppcmupay pt=0 min-ptime=20000000 max-ptime=20000000",
                           &packets, &x));
    ASSERT_GT(packets.size(), 100u);
    auto median = [&x](const std::vector<int16_t> &y48) {
        std::vector<double> snrs = SegmentSnrs(x, y48);
        EXPECT_GE(snrs.size(), 4u);
        std::sort(snrs.begin(), snrs.end());
        return snrs.empty() ? -100.0 : snrs[snrs.size() / 2];
    };
    ASSERT_TRUE(audroad::RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", mu, "-f", "s16le", "-ac", "1", "-ar",
                         "48000", ffOut}));
    const double ffmpeg = median(ReadRaw(ffOut));
    const uint32_t site = 25u;
    AddSite(Param(site, 0u, 0u, 1u, 20.0f, 0u));
    size_t sent = 0;
    const uint32_t ticks = static_cast<uint32_t>(packets.size()) * 20u / 8u + 60u;
    for (uint32_t tick = 0; tick < ticks; ++tick) {
        while (sent < packets.size() && sent * 20u <= tick * 8u + 100u) {
            Packet(site, packets[sent++]);
        }
        Tick();
    }
    Barrier();
    const std::vector<int16_t> y48 = Join(TakePeriods(site), 0);
    ASSERT_GT(y48.size(), x.size() * 5u);
    const double ours = median(y48);
    std::printf("speech over G.711: median segment SNR %.1f dB, ffmpeg on the same bytes %.1f dB\n", ours, ffmpeg);
    EXPECT_GE(ours, 25.0);
    EXPECT_NEAR(ours, ffmpeg, 0.5);
}

// A UDP port bound on the loopback by some process (read from the kernel's socket table).
bool UdpPortBound(uint16_t port)
{
    FILE *f = std::fopen("/proc/net/udp", "r");
    if (f == nullptr) {
        return false;
    }
    char line[512];
    char want[16];
    std::snprintf(want, sizeof(want), ":%04X ", static_cast<unsigned>(port));
    bool found = false;
    while (!found && std::fgets(line, sizeof(line), f) != nullptr) {
        const char *local = std::strchr(line, ':');
        found = local != nullptr && std::strstr(local + 1, want) != nullptr && std::strstr(local + 1, want) < local + 16;
    }
    std::fclose(f);
    return found;
}

// GStreamer's rtpjitterbuffer and decoder on one trace: our relay sends the packets on the wall
// clock at the trace's arrival times (the peer's buffer runs on real time); the decoded 48 kHz
// mono signal, empty when the peer failed.
std::vector<int16_t> GstJitterBufferOnTrace(const std::vector<std::vector<uint8_t>> &packets,
                                            const std::vector<const jitter::TracePacket *> &order,
                                            const std::string &outFile, const std::string &caps,
                                            const std::string &decode)
{
    uint16_t port = 0;
    {
        UdpReceiver probe;
        port = probe.port;
    }
    const pid_t pid = SpawnGst("udpsrc address=127.0.0.1 port=" + std::to_string(port) +
                                   " caps=application/x-rtp,media=audio," + caps +
                                   " ! rtpjitterbuffer latency=100 do-lost=true ! " + decode +
                                   " ! audioconvert ! audioresample ! "
                                   "audio/x-raw,format=S16LE,rate=48000,channels=1 ! filesink location=" + outFile,
                               true);
    std::vector<int16_t> y;
    if (pid <= 0) {
        return y;
    }
    struct Reap {
        pid_t pid;
        bool done = false;
        ~Reap()
        {
            if (!done) {
                (void)kill(pid, SIGKILL);
                (void)waitpid(pid, nullptr, 0);
            }
        }
    } reap{pid};
    // The peer is ready once its socket is bound (it may take long on a busy machine).
    for (int i = 0; i < 6000 && !UdpPortBound(port); ++i) {
        (void)poll(nullptr, 0, 10);
    }
    const int tx = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    const auto start = std::chrono::steady_clock::now();
    for (const jitter::TracePacket *p : order) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(static_cast<int64_t>(p->arrivalMs * 1000.0)));
        const std::vector<uint8_t> &pkt = packets[p->index];
        (void)sendto(tx, pkt.data(), pkt.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to));
    }
    close(tx);
    // Everything sent: an interrupt makes the peer drain its buffer and finish its file.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    (void)kill(pid, SIGINT);
    int status = 0;
    reap.done = waitpid(pid, &status, 0) == pid;
    return ReadRaw(outFile);
}

// The stream through the traces T0 (no jitter), T1 and T3: our deterministic relay takes every
// packet the trace delivers at its arrival time on the 8 ms tick clock and sends it over loopback
// UDP; what arrives goes to the decode task as the switch hands it over. Each trace's median
// segment SNR, and GStreamer's on the same trace beside it (not for T0).
std::vector<DecTask::TraceRun> DecTask::ThroughTraces(const std::vector<std::vector<uint8_t>> &packets,
                                                      const std::vector<int16_t> &x, const AudDecSiteParam &param,
                                                      const TracePeer &peer, const std::string &scratch)
{
    std::vector<TraceRun> runs = {{jitter::TraceKind::T0, -100.0, 0, -100.0},
                                  {jitter::TraceKind::T1, -100.0, 0, -100.0},
                                  {jitter::TraceKind::T3, -100.0, 0, -100.0}};
    UdpReceiver rx;
    const int tx = socket(AF_INET, SOCK_DGRAM, 0);
    EXPECT_GE(tx, 0);
    if (tx < 0) {
        return {};
    }
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(rx.port);
    const uint32_t site = param.siteIndex;
    // Each trace's packets in the order they arrive.
    std::vector<jitter::Trace> traces;
    std::vector<std::vector<const jitter::TracePacket *>> orders;
    for (const TraceRun &run : runs) {
        traces.push_back(jitter::MakeTrace(run.kind, static_cast<double>(packets.size()) / 50.0, 178u));
    }
    for (const jitter::Trace &trace : traces) {
        std::vector<const jitter::TracePacket *> order;
        for (const jitter::TracePacket &p : trace.packets) {
            if (!p.lost && p.index < packets.size()) {
                order.push_back(&p);
            }
        }
        std::stable_sort(order.begin(), order.end(), [](const jitter::TracePacket *a, const jitter::TracePacket *b) {
            return a->arrivalMs < b->arrivalMs;
        });
        orders.push_back(std::move(order));
    }
    // The peer's buffer runs on real time, the length of the stream for each trace, while our relay
    // runs on its tick clock: the peer's runs go on beside ours, each with a file of its own.
    std::vector<std::future<std::vector<int16_t>>> peerRuns(runs.size());
    for (size_t r = 0; r < runs.size(); ++r) {
        if (runs[r].kind != jitter::TraceKind::T0) {
            peerRuns[r] = std::async(std::launch::async, GstJitterBufferOnTrace, std::cref(packets),
                                     std::cref(orders[r]), scratch + "." + std::to_string(r),
                                     peer.caps, peer.decode);
        }
    }
    for (size_t r = 0; r < runs.size(); ++r) {
        TraceRun &run = runs[r];
        SCOPED_TRACE(jitter::TraceName(run.kind));
        const std::vector<const jitter::TracePacket *> &order = orders[r];
        AddSite(param);
        size_t next = 0;
        const double endMs = order.empty() ? 0.0 : order.back()->arrivalMs + 400.0;
        bool ok = true;
        for (uint32_t tick = 0; ok && tick * 8.0 < endMs; ++tick) {
            for (; ok && next < order.size() && order[next]->arrivalMs <= tick * 8.0; ++next) {
                const std::vector<uint8_t> &pkt = packets[order[next]->index];
                ok = sendto(tx, pkt.data(), pkt.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to)) ==
                     static_cast<ssize_t>(pkt.size());
                pollfd pf = {rx.fd, POLLIN, 0};
                ok = ok && poll(&pf, 1, 60000) == 1;
                for (const std::vector<uint8_t> &got : rx.Drain()) {
                    Packet(site, got);
                    ++run.delivered;
                }
            }
            Tick();
        }
        EXPECT_TRUE(ok) << "relay";
        Barrier();
        const std::vector<int16_t> y48 = Join(TakePeriods(site), 0);
        std::vector<double> snrs = SegmentSnrs(x, y48);
        EXPECT_GE(snrs.size(), 4u);
        if (!snrs.empty()) {
            std::sort(snrs.begin(), snrs.end());
            run.median = snrs[snrs.size() / 2];
        }
        // The peer's figure is printed beside ours, never asserted.
        if (peerRuns[r].valid()) {
            const std::vector<int16_t> g = peerRuns[r].get();
            std::vector<double> gs = g.empty() ? std::vector<double>() : SegmentSnrs(x, g);
            if (!gs.empty()) {
                std::sort(gs.begin(), gs.end());
                run.peerMedian = gs[gs.size() / 2];
            }
        }
        Ctl(AUD_MSG_DEL_DECODER, site, 0);
        Barrier();
    }
    close(tx);
    return runs;
}

// The same Opus speech through network traces: our deterministic relay takes every packet the
// trace delivers at its arrival time on the 8 ms tick clock and sends it over loopback UDP; what
// arrives goes to the decode task as the switch hands it over. The median segment SNR of each
// trace is printed beside the trace without jitter.
TEST_F(DecTask, OpusSpeechThroughNetworkTracesOverUdp)
{
    // The encoded stream is also kept in an Ogg file that ffmpeg decodes in the same run.
    vyra::test::TempDir dir("dectask_ogg");
    const std::string ogg = dir.path() + "/speech.ogg";
    const std::string ffOut = dir.path() + "/ffmpeg.raw";
    std::vector<std::vector<uint8_t>> packets;
    std::vector<int16_t> ref48;
    ASSERT_TRUE(MakeSpeech(48000u,
                           "opusenc bitrate=32000 frame-size=20 ! tee name=e e. ! queue ! oggmux ! filesink location=" +
                               ogg + " e. ! queue ! rtpopuspay pt=111",
                           &packets, &ref48));
    std::vector<int16_t> x;
    for (size_t i = 0; i < ref48.size(); i += 6u) {
        x.push_back(ref48[i]);
    }
    double ffMedian = -100.0;
    {
        ASSERT_TRUE(audroad::RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", ogg, "-f", "s16le", "-ac", "1",
                             "-ar", "48000", ffOut}));
        const std::vector<int16_t> y = ReadRaw(ffOut);
        std::vector<double> snrs = SegmentSnrs(x, y);
        ASSERT_GE(snrs.size(), 4u);
        std::sort(snrs.begin(), snrs.end());
        ffMedian = snrs[snrs.size() / 2];
        std::printf("opus 32k speech decoded by ffmpeg: median segment SNR %.1f dB\n", ffMedian);
    }
    const std::vector<TraceRun> runs =
        ThroughTraces(packets, x, Param(26u, 17u, 5u, 1u, 20.0f, 111u),
                      {"clock-rate=48000,encoding-name=OPUS,payload=111", "rtpopusdepay ! opusdec plc=true"},
                      dir.path() + "/gst.raw");
    ASSERT_EQ(runs.size(), 3u);
    for (const TraceRun &run : runs) {
        std::printf("opus 32k speech, %s: %zu of %zu packets, median segment SNR %.1f dB", jitter::TraceName(run.kind),
                    run.delivered, packets.size(), run.median);
        if (run.kind != jitter::TraceKind::T0) {
            std::printf(" (rtpjitterbuffer ! opusdec on the same trace: %.1f dB)", run.peerMedian);
        }
        std::printf("\n");
    }
    // Opus 32k keeps 15 dB of the waveform; jitter alone loses nothing (the buffer's stretching
    // may cost a little of the match), and 5 % burst loss is concealed, not silenced.
    EXPECT_GE(runs[0].median, 15.0);
    EXPECT_NEAR(runs[0].median, ffMedian, 0.5);
    EXPECT_GE(runs[1].median, runs[0].median - 3.0);
    EXPECT_GE(runs[2].median, runs[0].median - 10.0);
}

// espeak-ng speech sent by GStreamer as G.711 and as G.722 through the same traces: without jitter
// the output keeps the waveform as ffmpeg decoding the same bytes does (resampled to 48 kHz by
// its own resampler, measured the same way); jitter alone costs little and burst loss is
// concealed. Segments are compared at 8 kHz (G.722's upper band is not scored).
TEST_F(DecTask, G711AndG722SpeechThroughNetworkTracesOverUdp)
{
    struct Case {
        const char *name;
        uint32_t rate;        // of the signal GStreamer encodes
        const char *encode;   // the encoder; its bytes go to the file below and on to the payloader
        const char *payload;  // the payloader
        std::vector<std::string> ffInput; // how ffmpeg reads the file
        uint32_t protocol, rateEnum, pt;
        TracePeer peer;
        double minSnrDb;
    };
    const std::vector<Case> cases = {
        {"G.711", 8000u, "mulawenc ! tee name=e e. ! queue ! wavenc", "rtppcmupay pt=0", {}, 0u, 0u, 0u,
         {"clock-rate=8000,encoding-name=PCMU,payload=0", "rtppcmudepay ! mulawdec"}, 25.0},
        {"G.722", 16000u, "avenc_g722 ! tee name=e e.", "rtpg722pay pt=9", {"-f", "g722"}, 4u, 1u, 9u,
         {"clock-rate=8000,encoding-name=G722,payload=9", "rtpg722depay ! avdec_g722"}, 25.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vyra::test::TempDir dir("dectask_traces");
        const std::string coded = dir.path() + "/speech.coded";
        const std::string ffOut = dir.path() + "/ffmpeg.raw";
        std::vector<std::vector<uint8_t>> packets;
        std::vector<int16_t> ref;
        ASSERT_TRUE(MakeSpeech(c.rate,
                               std::string(c.encode) + " ! queue ! filesink location=" + coded + " e. ! queue ! " +
                                   c.payload + " min-ptime=20000000 max-ptime=20000000",
                               &packets, &ref));
        std::vector<int16_t> x;
        for (size_t i = 0; i < ref.size(); i += c.rate / 8000u) {
            x.push_back(ref[i]);
        }
        std::vector<std::string> ff = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
        ff.insert(ff.end(), c.ffInput.begin(), c.ffInput.end());
        ff.insert(ff.end(), {"-i", coded, "-f", "s16le", "-ac", "1", "-ar", "48000", ffOut});
        ASSERT_TRUE(audroad::RunProgram(ff));
        std::vector<double> ffSnrs = SegmentSnrs(x, ReadRaw(ffOut));
        ASSERT_GE(ffSnrs.size(), 4u);
        std::sort(ffSnrs.begin(), ffSnrs.end());
        const double ffMedian = ffSnrs[ffSnrs.size() / 2];

        const std::vector<TraceRun> runs =
            ThroughTraces(packets, x, Param(27u, c.protocol, c.rateEnum, 1u, 20.0f, c.pt), c.peer, dir.path() + "/gst.raw");
        ASSERT_EQ(runs.size(), 3u);
        std::printf("%s speech decoded by ffmpeg: median segment SNR %.1f dB\n", c.name, ffMedian);
        for (const TraceRun &run : runs) {
            std::printf("%s speech, %s: %zu of %zu packets, median segment SNR %.1f dB", c.name,
                        jitter::TraceName(run.kind), run.delivered, packets.size(), run.median);
            if (run.kind != jitter::TraceKind::T0) {
                std::printf(" (rtpjitterbuffer and GStreamer's decoder on the same trace: %.1f dB)", run.peerMedian);
            }
            std::printf("\n");
        }
        EXPECT_GE(runs[0].median, c.minSnrDb);
        EXPECT_NEAR(runs[0].median, ffMedian, 0.5);
        EXPECT_GE(runs[1].median, runs[0].median - 3.0);
        EXPECT_GE(runs[2].median, runs[0].median - 10.0);
    }
}

// ---- AAC-LD -------------------------------------------------------------------------------------
// No AAC-LD encoder exists here: silent access units are written from the ER AAC-LD syntax, sent
// over loopback UDP as RTP and handed to the decode task as the switch hands packets over.

struct BitWriter {
    std::vector<uint8_t> bytes;
    uint32_t bits = 0u;
    void Put(uint32_t value, uint32_t count)
    {
        for (uint32_t i = count; i-- > 0u;) {
            if (bits % 8u == 0u) {
                bytes.push_back(0u);
            }
            if (((value >> i) & 1u) != 0u) {
                bytes.back() = static_cast<uint8_t>(bytes.back() | (0x80u >> (bits % 8u)));
            }
            ++bits;
        }
    }
};

// One silent access unit: per channel an individual channel stream with global gain 100, a long
// window without bands and no pulse, TNS or gain-control data (22 bits); a channel pair starts
// with common_window 0.
std::vector<uint8_t> SilentAacldUnit(uint32_t channels)
{
    BitWriter w;
    if (channels == 2u) {
        w.Put(0u, 1u);
    }
    for (uint32_t c = 0; c < channels; ++c) {
        w.Put(100u, 8u); // global_gain
        w.Put(0u, 1u);   // ics_reserved_bit
        w.Put(0u, 2u);   // window_sequence: only long
        w.Put(0u, 1u);   // window_shape
        w.Put(0u, 6u);   // max_sfb
        w.Put(0u, 1u);   // predictor_data_present
        w.Put(0u, 3u);   // pulse, TNS, gain control
    }
    return w.bytes;
}

// The packets through a real UDP socket pair on the loopback, as they arrive.
std::vector<std::vector<uint8_t>> OverLoopback(const std::vector<std::vector<uint8_t>> &packets)
{
    UdpReceiver rx;
    const int tx = socket(AF_INET, SOCK_DGRAM, 0);
    EXPECT_GE(tx, 0);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(rx.port);
    std::vector<std::vector<uint8_t>> got;
    for (const auto &p : packets) {
        EXPECT_EQ(sendto(tx, p.data(), p.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to)),
                  static_cast<ssize_t>(p.size()));
        pollfd pfd = {rx.fd, POLLIN, 0};
        if (poll(&pfd, 1, 30000) <= 0) {
            ADD_FAILURE() << "a datagram did not arrive";
            break;
        }
        for (auto &d : rx.Drain()) {
            got.push_back(std::move(d));
        }
    }
    close(tx);
    return got;
}

uint32_t RateHz(uint32_t rateEnum)
{
    return rateEnum == 1u ? 16000u : (rateEnum == 3u ? 32000u : 48000u);
}

AudDecSiteParam AacldParam(uint32_t site, uint32_t rateEnum, uint32_t channels, uint32_t winType, uint32_t subFrames = 1u)
{
    const uint32_t frame = winType == 1u ? 480u : 512u;
    AudDecSiteParam p = Param(site, 9u, rateEnum, channels, static_cast<float>(frame) * 1000.0f /
                                                             static_cast<float>(RateHz(rateEnum)), 96u);
    p.enWinType = winType;
    p.SubFrameNum = subFrames;
    return p;
}

TEST_F(DecTask, SilentAacldUnitsFollowTheSyntax)
{
    // The single-channel unit is the codec library's own test unit.
    EXPECT_EQ(SilentAacldUnit(1u), (std::vector<uint8_t>{0x64, 0x00, 0x00}));
    EXPECT_EQ(SilentAacldUnit(2u), (std::vector<uint8_t>{0x32, 0x00, 0x00, 0xC8, 0x00, 0x00}));
}

// AAC-LD from the network: stereo takes the classic buffer (whatever the default), mono the
// adaptive one; every decode of a classic site is delivered whole in one period (at the output
// rate: 32 kHz is resampled), and the timestamps are rebuilt from the sequence numbers at
// 10 ms per packet.
TEST_F(DecTask, AacldOverUdpTakesItsBufferAndIsDeliveredWhole)
{
    struct Row {
        const char *name;
        uint32_t rateEnum, channels, winType;
        bool classic, resampled;
        uint32_t deliveredPerChannel; // 0: the adaptive buffer's own periods
    };
    const Row rows[] = {
        {"stereo 48 kHz 512", 5u, 2u, 0u, true, false, 512u},
        {"stereo 48 kHz 480", 5u, 2u, 1u, true, false, 480u},
        {"stereo 32 kHz 512", 3u, 2u, 0u, true, true, 768u},
        {"mono 48 kHz 480", 5u, 1u, 1u, false, false, 0u},
    };
    const uint32_t site = 30u;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        (void)TakePeriods(site);
        const AudDecSiteParam p = AacldParam(site, row.rateEnum, row.channels, row.winType);
        AddSite(p);
        AudDecSiteView v = View(site);
        ASSERT_EQ(v.inUse, 1u) << DumpLog();
        EXPECT_EQ(v.hasJb, row.classic ? 1u : 0u);
        EXPECT_EQ(v.hasAjb, row.classic ? 0u : 1u);
        EXPECT_EQ(v.hasSrc, row.resampled ? 1u : 0u);
        const uint32_t frame = row.winType == 1u ? 480u : 512u;
        EXPECT_EQ(v.frameSamples, frame);
        std::vector<uint8_t> unit = SilentAacldUnit(row.channels);
        // The receive path takes packets above 16 bytes only: the 3-byte mono unit is followed by
        // zero bytes, which the decoder leaves unread.
        unit.resize(std::max<size_t>(unit.size(), 5u), 0u);
        std::vector<std::vector<uint8_t>> sent;
        for (uint16_t k = 0; k < 40u; ++k) {
            sent.push_back(Rtp(96u, static_cast<uint16_t>(k + 7u), 5000u + k * frame, unit));
        }
        const auto packets = OverLoopback(sent);
        ASSERT_EQ(packets.size(), sent.size());
        (void)Drain(ctrl_, TASKIDX_AUDCTRL);
        const float ms = p.frameMs;
        const uint32_t ticks = static_cast<uint32_t>(static_cast<float>(packets.size()) * ms / 8.0f) + 40u;
        size_t fed = 0;
        for (uint32_t tick = 0; tick < ticks; ++tick) {
            while (fed < packets.size() && static_cast<float>(fed) * ms <= static_cast<float>(tick * 8u + 100u)) {
                Packet(site, packets[fed++]);
            }
            Tick();
        }
        Barrier();
        v = View(site);
        EXPECT_EQ(v.counters.received, packets.size());
        EXPECT_EQ(v.counters.dropped, 0u);
        EXPECT_EQ(v.counters.decodeErrors, 0u) << DumpLog();
        EXPECT_GE(v.counters.decoded, 36u) << DumpLog();
        // Sequence numbers 7..46 at 10 ms of the site's rate each.
        EXPECT_EQ(v.rebuiltTs, 39u * RateHz(row.rateEnum) / 100u);
        const auto periods = TakePeriods(site);
        ASSERT_GE(periods.size(), 30u);
        size_t samples = 0;
        for (const auto &pcm : periods) {
            if (row.deliveredPerChannel != 0u) {
                ASSERT_EQ(pcm.size(), static_cast<size_t>(row.deliveredPerChannel) * row.channels);
            }
            for (int16_t x : pcm) {
                ASSERT_EQ(x, 0);
            }
            samples += pcm.size() / row.channels;
        }
        std::printf("%s: %u decoded, %zu periods, %zu samples per channel delivered\n", row.name,
                    v.counters.decoded, periods.size(), samples);
        // The decoder's format is the site's: nothing is re-created.
        for (const Received &r : Drain(ctrl_, TASKIDX_AUDCTRL)) {
            EXPECT_NE(r.msg.uwMsgID, AUD_MSG_ADD_DECODER);
        }
        Ctl(AUD_MSG_DEL_DECODER, site, 0);
        Barrier();
    }
}

// The timestamp of an AAC-LD packet is rebuilt from its sequence number: sub-frames x 10 ms of
// the site's rate per step, across the 16-bit wrap and backwards; an in-order packet whose
// timestamp step is not frame x sub-frames is reported to the automixer.
TEST_F(DecTask, AacldTimestampsAreRebuiltFromTheSequenceNumbers)
{
    const uint32_t site = 31u;
    AddSite(AacldParam(site, 5u, 2u, 1u, 2u));
    ASSERT_EQ(View(site).inUse, 1u) << DumpLog();
    (void)Drain(am_, TASKIDX_AUDAM);
    struct Step {
        uint16_t seq;
        uint32_t ts;
        uint32_t rebuilt;
    };
    const Step steps[] = {
        {65534u, 0x10000000u, 0u}, {65535u, 0x10000000u + 1000u, 960u}, {0u, 0x10000000u + 2000u, 1920u},
        {2u, 0x10000000u + 3920u, 3840u}, {1u, 0x10000000u + 2960u, 2880u},
    };
    const std::vector<uint8_t> unit = SilentAacldUnit(2u);
    for (const Step &st : steps) {
        SCOPED_TRACE(st.seq);
        Packet(site, Rtp(96u, st.seq, st.ts, unit));
        Barrier();
        EXPECT_EQ(View(site).rebuiltTs, st.rebuilt);
    }
    const auto infos = Of(am_, AUD_MSG_AAC_LD_PKT_INFO);
    ASSERT_EQ(infos.size(), 2u);
    for (const Received &r : infos) {
        ASSERT_EQ(r.data.size(), 16u);
        EXPECT_EQ(Word(r.data, 0), site);
        EXPECT_EQ(Word(r.data, 4), 1000u);
        EXPECT_EQ(Word(r.data, 8), 480u);
        EXPECT_EQ(Word(r.data, 12), 2u);
        EXPECT_EQ(r.msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AUDCTRL));
    }
}

// A site whose AAC-LD decoder settled on another format than the site's is made again with the
// decoder's: the delete and a 136-byte add go to the control task in the name of the engine
// manager, once; the site made from that record matches its decoder and stays.
TEST_F(DecTask, AacldDecoderCheckRecreatesTheSiteWithTheDecodersFormat)
{
    struct Row {
        const char *name;
        uint32_t rateEnum, channels, winType;
        bool recreated;
        uint32_t decRate, decWinType;
    };
    const Row rows[] = {
        {"window type 2: the decoder runs 512-sample frames", 5u, 2u, 2u, true, 5u, 0u},
        {"16 kHz: the decoder runs at 48 kHz", 1u, 2u, 1u, true, 5u, 1u},
        {"the site's own format", 5u, 2u, 1u, false, 5u, 1u},
    };
    const uint32_t site = 32u;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ClearLog();
        const AudDecSiteParam p = AacldParam(site, row.rateEnum, row.channels, row.winType);
        AddSite(p);
        ASSERT_EQ(View(site).inUse, 1u) << DumpLog();
        (void)Drain(ctrl_, TASKIDX_AUDCTRL);
        const std::vector<uint8_t> unit = SilentAacldUnit(row.channels);
        auto play = [&](uint16_t first) {
            for (uint16_t k = 0; k < 12u; ++k) {
                Packet(site, Rtp(96u, static_cast<uint16_t>(first + k), (first + k) * 512u, unit));
                Tick(2);
            }
            Tick(20);
            Barrier();
        };
        play(0u);
        EXPECT_GT(View(site).counters.decoded, 0u) << DumpLog();
        const auto toCtrl = Without(Drain(ctrl_, TASKIDX_AUDCTRL), 5u);
        if (!row.recreated) {
            EXPECT_TRUE(toCtrl.empty());
            EXPECT_FALSE(LogHas("Audm", "DecAdapt: siteIndex[32]"));
            Ctl(AUD_MSG_DEL_DECODER, site, 0);
            Barrier();
            continue;
        }
        ASSERT_EQ(toCtrl.size(), 2u) << DumpLog();
        EXPECT_EQ(toCtrl[0].msg.uwMsgID, AUD_MSG_DEL_DECODER);
        EXPECT_EQ(toCtrl[0].msg.sdwParam1, static_cast<intptr_t>(site));
        EXPECT_EQ(toCtrl[0].msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AUDMCTRL));
        EXPECT_EQ(toCtrl[1].msg.uwMsgID, AUD_MSG_ADD_DECODER);
        EXPECT_EQ(toCtrl[1].msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AUDMCTRL));
        EXPECT_EQ(toCtrl[1].msg.uwSubMsgID, 0u);
        ASSERT_EQ(toCtrl[1].data.size(), 136u);
        AudDecSiteParam sent;
        std::memcpy(&sent, toCtrl[1].data.data(), sizeof(sent));
        EXPECT_EQ(sent.siteIndex, site);
        EXPECT_EQ(sent.protocol, 9u);
        EXPECT_EQ(sent.PTVal, 96u);
        EXPECT_EQ(sent.FecDecRtpPt, AUD_DEC_FEC_PT);
        EXPECT_EQ(sent.RedPT, 127u);
        EXPECT_EQ(sent.decRate, p.decRate);
        EXPECT_EQ(sent.frameMs, p.frameMs);
        EXPECT_EQ(sent.enablePLC, p.enablePLC);
        EXPECT_EQ(sent.sampleRate, row.decRate);
        EXPECT_EQ(sent.chnNum, row.channels);
        EXPECT_EQ(sent.enWinType, row.decWinType);
        EXPECT_EQ(sent.SubFrameNum, 1u);
        EXPECT_EQ(sent.PktMode, 0u);
        EXPECT_TRUE(LogHas("Audm", "DecAdapt: siteIndex[32]"));
        // The control task hands both on; the new site's decoder agrees with it.
        Ctl(AUD_MSG_DEL_DECODER, site, 0);
        Data(AUD_MSG_ADD_DECODER, toCtrl[1].data.data(), 136u);
        Ctl(AUD_MSG_DEC_HOLD, site, 0);
        Barrier();
        const AudDecSiteView v = View(site);
        ASSERT_EQ(v.inUse, 1u);
        EXPECT_EQ(v.sampleRate, row.decRate);
        play(100u);
        EXPECT_GT(View(site).counters.decoded, 0u);
        EXPECT_EQ(View(site).counters.decodeErrors, 0u);
        EXPECT_TRUE(Without(Drain(ctrl_, TASKIDX_AUDCTRL), 5u).empty());
        Ctl(AUD_MSG_DEL_DECODER, site, 0);
        Barrier();
    }
}

// Two sub-frames of stereo 512-sample frames in one packet time: the concealment of a missing
// packet gives both sub-frames of both channels (2048 samples, 4096 bytes) in one decode, which
// the site delivers whole.
TEST_F(DecTask, AacldTwoSubFrameStereoFrameIsDeliveredWhole)
{
    const uint32_t site = 33u;
    AddSite(AacldParam(site, 5u, 2u, 0u, 2u));
    ASSERT_EQ(View(site).hasJb, 1u) << DumpLog();
    (void)TakePeriods(site);
    Tick(12);
    Barrier();
    const AudDecSiteView v = View(site);
    EXPECT_GT(v.counters.concealed, 0u) << DumpLog();
    EXPECT_EQ(v.counters.decodeErrors, 0u) << DumpLog();
    EXPECT_FALSE(LogHas("Audm", "to out buf failed"));
    const auto periods = TakePeriods(site);
    ASSERT_FALSE(periods.empty());
    for (const auto &pcm : periods) {
        ASSERT_EQ(pcm.size(), 2u * 2u * 512u);
    }
}

// The first three decoder calls of an Opus site give silence (the decoder's start-up), whatever
// the packets hold; the fourth is the stream's own. Read at the site's decoded-PCM capture point.
TEST_F(DecTask, OpusFirstThreeDecoderCallsAreSilent)
{
    UdpReceiver rx;
    ASSERT_GT(rx.port, 0);
    const std::string pipe = "audiotestsrc num-buffers=20 wave=sine freq=440 volume=0.3 samplesperbuffer=960"
                             " ! audio/x-raw,format=S16LE,rate=48000,channels=1"
                             " ! opusenc bitrate=32000 frame-size=20 ! rtpopuspay pt=111"
                             " ! udpsink host=127.0.0.1 port=" + std::to_string(rx.port);
    ASSERT_TRUE(RunGst(pipe)) << pipe;
    const auto packets = rx.Drain();
    ASSERT_GE(packets.size(), 15u);
    const uint32_t site = 34u;
    const uint32_t out = 75u + site;
    vyra::test::TempDir dir("dectask_opus_start");
    const std::string root = dir.path() + "/";
    ASSERT_EQ(AudioSetCapFileName(out, root.c_str(), "opus_start"), 0u);
    AudioCapOpenTargetId(1, out);
    AddSite(Param(site, 17u, 5u, 1u, 20.0f, 111u));
    for (size_t i = 0; i < 10u; ++i) {
        Packet(site, packets[i]);
    }
    size_t sent = 10u;
    for (uint32_t tick = 0; tick < 100u; ++tick) {
        if (sent < packets.size() && tick % 5u == 0u) {
            Packet(site, packets[sent++]);
            Packet(site, packets[sent < packets.size() ? sent++ : sent - 1u]);
        }
        Tick();
    }
    Barrier();
    AudioCapOpenTargetId(0, out);
    Packet(site, packets.back());
    Tick(3u);
    Barrier();
    std::vector<std::string> names;
    if (DIR *d = opendir(root.c_str())) {
        while (dirent *e = readdir(d)) {
            if (std::string(e->d_name).rfind("opus_start", 0) == 0u) {
                names.emplace_back(e->d_name);
            }
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    std::vector<int16_t> pcm;
    for (const std::string &n : names) {
        const std::vector<int16_t> part = ReadRaw(root + n);
        pcm.insert(pcm.end(), part.begin(), part.end());
        (void)unlink((root + n).c_str());
    }
    const AudDecSiteView v = View(site);
    ASSERT_GE(v.counters.decoded, 4u) << DumpLog();
    ASSERT_GE(pcm.size(), 4u * 960u) << DumpLog();
    for (size_t i = 0; i < 3u * 960u; ++i) {
        ASSERT_EQ(pcm[i], 0) << "sample " << i;
    }
    double energy = 0;
    for (size_t i = 3u * 960u; i < 4u * 960u; ++i) {
        energy += static_cast<double>(pcm[i]) * pcm[i];
    }
    EXPECT_GT(energy / 960.0, 1e5) << "the fourth call is silent too";
}

// ---- Concealment ----------------------------------------------------------------------------------

// The network's timeline for the decode task: 8 ms of it per output tick.
std::atomic<uint64_t> g_netMs{100000u};
uint64_t NetNow(void *)
{
    return g_netMs.load();
}
void NetSleep(void *, uint32_t ms)
{
    g_netMs += ms;
}
const AudClockOps kNetClock{NetNow, NetSleep, nullptr};

struct NetClock {
    NetClock() { AudClockSetSeam(&kNetClock); }
    ~NetClock() { AudClockSetSeam(nullptr); }
};

// An Opus site (48 kHz, as the device's microphone sends it) at 5 % random loss, packets from
// libopus's encoder 60 ms ahead of play-out, against libopus decoding the same packets with its
// own concealment on the same losses: no click beyond libopus's (none above -30 dB on a tone),
// near-silent windows at most libopus's + 2, and a stereo site's second channel as its first.
TEST_F(DecTask, OpusConcealmentAtFivePercentLossIsLikeLibopus)
{
    NetClock clock;
    constexpr double kSeconds = 30.0;
    constexpr uint32_t kRate = 48000u;
    const auto speech = audio_metrics::ReadRaw(std::string(AUDIO_SIGNALS_DIR) + "/speech_48000.raw");
    std::vector<int16_t> speechRun;
    while (speechRun.size() < static_cast<size_t>(kSeconds * kRate)) {
        speechRun.insert(speechRun.end(), speech.begin(), speech.end());
    }
    speechRun.resize(static_cast<size_t>(kSeconds * kRate));
    const auto tone = audio_metrics::Tone(440.0, kRate, static_cast<size_t>(kSeconds * kRate), 10000.0);
    struct Case {
        const char *name;
        const std::vector<int16_t> *pcm;
        uint32_t channels; /* the same signal on every channel */
    } cases[] = {
        {"tone 440 Hz", &tone, 1u},
        {"speech (espeak-ng)", &speechRun, 1u},
        {"tone 440 Hz, stereo", &tone, 2u},
        {"speech, stereo", &speechRun, 2u},
    };
    const uint32_t site = 14u;
    for (const Case &sig : cases) {
        SCOPED_TRACE(sig.name);
        const uint32_t channels = sig.channels;
        int err = 0;
        OpusEncoder *enc = opus_encoder_create(kRate, static_cast<int>(channels), OPUS_APPLICATION_VOIP, &err);
        ASSERT_NE(enc, nullptr);
        std::vector<std::vector<uint8_t>> payloads;
        std::vector<int16_t> in(960u * channels);
        for (size_t at = 0; at + 960u <= sig.pcm->size(); at += 960u) {
            for (size_t i = 0; i < 960u; ++i) {
                for (uint32_t c = 0; c < channels; ++c) {
                    in[i * channels + c] = (*sig.pcm)[at + i];
                }
            }
            uint8_t buf[1500];
            const opus_int32 n = opus_encode(enc, in.data(), 960, buf, sizeof(buf));
            ASSERT_GT(n, 0);
            payloads.emplace_back(buf, buf + n);
        }
        opus_encoder_destroy(enc);
        std::mt19937 rng(4242);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::vector<bool> lost(payloads.size());
        for (size_t i = 50; i < lost.size(); ++i) {
            lost[i] = unit(rng) < 0.05;
        }
        OpusDecoder *ref = opus_decoder_create(kRate, static_cast<int>(channels), &err);
        OpusDecoder *clean = opus_decoder_create(kRate, static_cast<int>(channels), &err);
        std::vector<int16_t> refOut;
        std::vector<int16_t> cleanOut;
        int16_t frame[5760 * 2];
        /* The first channel of libopus's interleaved output. */
        auto keep = [&](std::vector<int16_t> &to, int n) {
            for (int i = 0; i < n; ++i) {
                to.push_back(frame[static_cast<size_t>(i) * channels]);
            }
        };
        for (size_t i = 0; i < payloads.size(); ++i) {
            const auto &pl = payloads[i];
            int n = lost[i] ? opus_decode(ref, nullptr, 0, frame, 960, 0)
                            : opus_decode(ref, pl.data(), static_cast<opus_int32>(pl.size()), frame, 5760, 0);
            keep(refOut, n);
            n = opus_decode(clean, pl.data(), static_cast<opus_int32>(pl.size()), frame, 5760, 0);
            keep(cleanOut, n);
        }
        opus_decoder_destroy(ref);
        opus_decoder_destroy(clean);

        AddSite(Param(site, 17u, 5u, channels, 20.0f, 111u));
        (void)TakePeriods(site);
        /* Every packet not lost arrives 60 ms ahead of its play-out, in order. */
        std::vector<uint32_t> arrivals;
        for (uint32_t i = 0; i < payloads.size(); ++i) {
            if (!lost[i]) {
                arrivals.push_back(i);
            }
        }
        size_t sent = 0u;
        const uint32_t ticks = static_cast<uint32_t>(payloads.size()) * 20u / 8u;
        for (uint32_t tick = 0; tick < ticks; ++tick) {
            while (sent < arrivals.size() && arrivals[sent] * 20u <= tick * 8u + 60u) {
                const uint32_t i = arrivals[sent];
                Packet(site, Rtp(111u, static_cast<uint16_t>(i), i * 960u, payloads[i]));
                ++sent;
            }
            Tick();
            // Every packet sent so far has its arrival time before the clock moves on.
            Barrier();
            g_netMs += 8u;
        }
        /* Each channel of each delivery (the channels one after the other). */
        std::vector<std::vector<int16_t>> outs(channels);
        for (const auto &p : TakePeriods(site)) {
            const size_t per = p.size() / channels;
            for (uint32_t c = 0; c < channels; ++c) {
                outs[c].insert(outs[c].end(), p.begin() + static_cast<long>(c * per),
                               p.begin() + static_cast<long>((c + 1) * per));
            }
        }
        const std::vector<int16_t> &out = outs[0];
        Ctl(AUD_MSG_DEL_DECODER, site, 0);
        Barrier();
        const double level = concealment::Level(cleanOut);
        const size_t from = 2u * kRate;
        const size_t to = static_cast<size_t>((kSeconds - 1.0) * kRate);
        const auto cleanF = concealment::Measure(cleanOut, level, from, to);
        const auto refF = concealment::Measure(refOut, level, from, to);
        /* The site's output measured over the same stretch of the signal. */
        const long lag = concealment::Lag(cleanOut, out, from);
        const auto siteF = concealment::Measure(out, level, static_cast<size_t>(static_cast<long>(from) + lag),
                                                static_cast<size_t>(static_cast<long>(to) + lag));
        std::printf("%-20s | clicks (worst above 8 kHz) | near-silent 5 ms windows, %.0f s at 5 %% loss\n", sig.name,
                    kSeconds);
        std::printf("  no loss            | %3zu (%6.1f dB) | %4zu\n", cleanF.clicks, cleanF.worstHighDb, cleanF.quiet);
        std::printf("  libopus + its PLC  | %3zu (%6.1f dB) | %4zu\n", refF.clicks, refF.worstHighDb, refF.quiet);
        std::printf("  decoder site       | %3zu (%6.1f dB) | %4zu   (%.1f ms behind the signal)\n", siteF.clicks,
                    siteF.worstHighDb, siteF.quiet, lag / 48.0);
        EXPECT_GE(static_cast<long>(out.size()), static_cast<long>(to) + lag);
        /* The channels carry the same signal (libopus codes the pair jointly, so not to the bit). */
        for (uint32_t c = 1; c < channels; ++c) {
            ASSERT_EQ(outs[c].size(), outs[0].size());
            double diff = 0.0;
            double energy = 0.0;
            for (size_t i = from; i < to; ++i) {
                diff += (double(outs[c][i]) - outs[0][i]) * (double(outs[c][i]) - outs[0][i]);
                energy += double(outs[0][i]) * outs[0][i];
            }
            EXPECT_GE(10.0 * std::log10((energy + 1.0) / (diff + 1.0)), 20.0) << "channel " << c;
        }
        EXPECT_LE(siteF.clicks, refF.clicks);
        EXPECT_LE(siteF.worstHighDb, std::max(concealment::kClickDb, std::max(cleanF.worstHighDb, refF.worstHighDb) + 1.0));
        EXPECT_LE(siteF.quiet, refF.quiet + 2u);
    }
}

// A G.711 site whose stream jumps under the same SSRC (a gateway switching sources: sequence
// number and timestamp start anywhere), packets from spandsp's encoder: the new source plays
// within one packet time + 100 ms of where the old one ended.
TEST_F(DecTask, SameSsrcJumpOnAG711SitePlaysTheNewSourceAtOnce)
{
    NetClock clock;
    constexpr uint32_t kBefore = 300u;
    constexpr uint32_t kPackets = 500u;
    const uint32_t site = 15u;
    struct Jump {
        const char *name;
        int32_t seqStep;
        int64_t tsStep; /* samples */
    } jumps[] = {
        {"both back", -3000, -8000 * 600},
        {"both forward", 20000, 8000 * 3600},
        {"timestamp back 5 s", 0, -8000 * 5},
    };
    for (const Jump &j : jumps) {
        SCOPED_TRACE(j.name);
        AddSite(Param(site, 0u, 0u, 1u, 20.0f, 0u));
        ASSERT_EQ(View(site).hasAjb, 1u);
        (void)TakePeriods(site);
        const auto tone = audio_metrics::Tone(1000.0, 8000, kPackets * 160u, 8000.0);
        uint32_t sent = 0u;
        for (uint32_t tick = 0; tick < kPackets * 20u / 8u; ++tick) {
            while (sent < kPackets && sent * 20u <= tick * 8u + 60u) {
                std::vector<uint8_t> payload(160);
                for (size_t i = 0; i < payload.size(); ++i) {
                    payload[i] = linear_to_ulaw(tone[sent * 160u + i]);
                }
                const bool after = sent >= kBefore;
                const uint16_t seq = static_cast<uint16_t>(1000 + sent + (after ? j.seqStep : 0));
                const uint32_t ts = static_cast<uint32_t>(5000 + int64_t{sent} * 160 + (after ? j.tsStep : 0));
                Packet(site, Rtp(0u, seq, ts, payload));
                ++sent;
            }
            Tick();
            Barrier();
            g_netMs += 8u;
        }
        std::vector<int16_t> out;
        for (const auto &p : TakePeriods(site)) {
            out.insert(out.end(), p.begin(), p.end());
        }
        Ctl(AUD_MSG_DEL_DECODER, site, 0);
        Barrier();
        /* The longest near-silent stretch once the tone plays (1 ms steps of 5 ms windows). */
        const double level = concealment::Level(out);
        size_t run = 0;
        size_t longest = 0;
        for (size_t at = 48000u; at + concealment::kWindow <= out.size() - 48000u; at += 48u) {
            const double e = audio_metrics::Energy(&out[at], concealment::kWindow) * concealment::kWindow;
            run = e < level * concealment::kQuietShare ? run + 1u : 0u;
            longest = std::max(longest, run);
        }
        const double gapMs = longest == 0u ? 0.0 : static_cast<double>(longest) + 4.0;
        std::printf("G.711 site, same-SSRC jump %-20s: longest silence %.0f ms\n", j.name, gapMs);
        EXPECT_LE(gapMs, 20.0 + 100.0);
    }
}

}  // namespace
}  // namespace audtest
