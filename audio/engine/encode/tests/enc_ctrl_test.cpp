// The encoder sites' control on the real bus.
#include "aud_msg_ids.h"
#include "enc_test_rig.h"
#include "acm_queue.h"
#include "auds_aimix.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

namespace audtest {
namespace {

TEST_F(EncCtrl, SiteParamRecordIsReadFieldByField)
{
    static_assert(sizeof(AudmAddEncoderMsg) == 128, "the add block");
    Req r{3, 9, 5, 1, 48};
    r.aacSub = 2;
    r.winType = 1;
    r.brMode = 1;
    r.fecVer = 3;
    r.tsFlag = 1;
    ASSERT_EQ(Add(r), 0u) << "AAC-LD encoders are refused by the codec manager";
    const AudEncSiteInfo &s = Site(3);
    EXPECT_EQ(s.InUse, 0u);
    EXPECT_TRUE(LogHas("Audm", "AudEncCreateAcm fail, return[1]"));

    Req o{4, 17, 5, 2, 64};
    o.fecVer = 3;
    o.tsFlag = 1;
    o.fecPt = 111;
    ASSERT_EQ(Add(o), 0u);
    const AudEncSiteInfo &t = Site(4);
    EXPECT_EQ(t.InUse, 1u);
    EXPECT_EQ(t.SiteIndex, 4u);
    EXPECT_EQ(t.EncProtocol, 17u);
    EXPECT_EQ(t.EncSampleRate, 5u);
    EXPECT_EQ(t.EncChnNum, 2u);
    EXPECT_EQ(t.EncRate, 64u);
    EXPECT_EQ(t.PTVal, 96u);
    EXPECT_EQ(t.FecVer, 3u);
    EXPECT_EQ(t.lTimestampFlag, 1u);
    EXPECT_EQ(t.FecPTVal, 120u) << "the requested FEC payload type is replaced";
    EXPECT_EQ(t.bUseFecEnc, 1u);
    EXPECT_EQ(t.bEnableFec, 0u);
    EXPECT_EQ(t.FecMakeMode, 1u);
    EXPECT_EQ(t.RedPT, 101u);
    EXPECT_EQ(t.SendFrameLen, 960u);
    EXPECT_EQ(t.TimeStampOffset, 960u);
    EXPECT_FLOAT_EQ(t.SendTimeLen, 20.0f);
    EXPECT_EQ(t.volumeGainLevel, 50u);
    EXPECT_EQ(t.volumeGainValue, 8192);
    EXPECT_EQ(t.inputGain, 8192);
    EXPECT_NE(t.EncHandle, nullptr);
    EXPECT_NE(t.SrcHandle, nullptr);
    EXPECT_NE(t.DtmfSrcHandle, nullptr);
    EXPECT_NE(t.FecEncHandle, nullptr);
    EXPECT_EQ(t.NetATEHandle, nullptr);
    EXPECT_TRUE(LogHas("Audm", "acm_fec_create, fecPt:120, rtpPt:96"));
}

TEST_F(EncCtrl, AddAndDeleteTable)
{
    struct Case {
        const char *name;
        Req req;
        uint32_t netAteModule;
        uint32_t inUse, netAte;
        const char *log;
    };
    const Case cases[] = {
        {"site 40", {40, 0, 0, 1, 64}, 1, 0, 0, "Bad Site Index, Add Encoder Failed! siteIndex[40]"},
        {"g711u", {5, 0, 0, 1, 64}, 1, 1, 0, "AddEnc Site[5]"},
        {"opus 22.05k with NetATE", {6, 17, 2, 1, 32, 1}, 1, 0, 0, "NetATE Unsurport SampleRate[22050]"},
        {"opus 22.05k without NetATE", {6, 17, 2, 1, 32, 0}, 1, 1, 0, "AddEnc Site[6]"},
        {"opus 48k with NetATE", {7, 17, 5, 1, 32, 1}, 1, 1, 1, "NetATE Init Success!"},
        {"module NetATE off", {8, 17, 5, 1, 32, 1}, 0, 1, 0, "AddEnc Site[8]"},
        {"rate index 8", {9, 0, 8, 1, 64}, 1, 0, 0, "Invalid Enc SampleRate <"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ClearLog();
        AudEncSetNetATEEnable(c.netAteModule);
        EXPECT_EQ(Add(c.req), 0u) << "results never go back to the sender";
        EXPECT_TRUE(LogHas("Audm", c.log));
        if (c.req.site < AUD_ENC_SITE_NUM) {
            const AudEncSiteInfo &s = Site(c.req.site);
            EXPECT_EQ(s.InUse, c.inUse);
            EXPECT_EQ(s.NetATEHandle != nullptr ? 1u : 0u, c.netAte);
            EXPECT_EQ(s.NetATEEnable, c.netAte);
            if (c.inUse == 0u) {
                EXPECT_EQ(s.EncHandle, nullptr);
                EXPECT_EQ(s.inputGain, 8192);
            }
            if (c.netAteModule == 0u) {
                EXPECT_EQ(s.NetATEParam[1], 0u) << "parameters not copied";
            }
        }
    }
    AudEncSetNetATEEnable(1u);
    // The same site twice: refused, the first stays as it was.
    void *enc = Site(5).EncHandle;
    ClearLog();
    EXPECT_EQ(Add({5, 17, 5, 1, 32}), 0u);
    EXPECT_TRUE(LogHas("Audm", "Site Has In Conf, can't Add Enc Again! inUse[1] siteIndex[5]"));
    EXPECT_EQ(Site(5).EncProtocol, 0u);
    EXPECT_EQ(Site(5).EncHandle, enc);

    // Delete: the site is zeroed and the switch gets the 104 zero bytes of the reset report.
    (void)swh_.Take();
    Send(AUD_MSG_SET_ENC_SEND_GAIN, kPort(5), 100);
    Send(AUD_MSG_INPUT_CHANNEL_GAIN, 5, AUD_MSG_SET_INPUT_DEVICES);
    EXPECT_EQ(Send(AUD_MSG_DEL_ENCODER, 5, 0), 0u);
    EXPECT_EQ(Site(5).InUse, 0u);
    EXPECT_EQ(Site(5).volumeGainLevel, 0u);
    EXPECT_EQ(Site(5).inputGain, 8192);
    const auto reset = Of(swh_, AUDS_MSG_RESET_ENC_INFO, 1);
    ASSERT_EQ(reset.size(), 1u);
    EXPECT_EQ(reset[0].msg.uwSubMsgID, 5u);
    EXPECT_EQ(reset[0].data, std::vector<uint8_t>(104, 0u));
    EXPECT_TRUE(LogHas("Audm", "Del Site Success! ulSiteIndex[5]"));
    ClearLog();
    Send(AUD_MSG_DEL_ENCODER, 5, 0);
    EXPECT_TRUE(LogHas("Audm", "Site Isn't In Use"));
}

TEST_F(EncCtrl, UnknownIdAndNullMessage)
{
    AudSerMsg m = {};
    m.uwMsgID = 1599;
    EXPECT_EQ(AudEncProCtrlMsg(&m), AUD_ENC_ERR_UNKNOWN);
    EXPECT_EQ(AudEncProCtrlMsg(nullptr), AUD_ENC_ERR_NULL_DATA);
    m.uwMsgID = AUD_MSG_CHAN_MIC_MUTE;
    m.sdwParam1 = 39;
    EXPECT_EQ(AudEncProCtrlMsg(&m), 0u) << "a failing handler's result is not passed on";
}

// Each allocation of an add fails once in turn: the site ends zeroed, every block is given back.
TEST_F(EncCtrl, RollBackAtEveryAllocation)
{
    const Req reqs[] = {{10, 17, 5, 1, 32, 1}, {11, 2, 1, 1, 64}};
    for (const Req &r : reqs) {
        g_failAt = 0;
        g_allocs = 0;
        const int liveBefore = g_live.load();
        ASSERT_EQ(Add(r), 0u);
        ASSERT_EQ(Site(r.site).InUse, 1u);
        const int total = g_allocs.load();
        ASSERT_GT(total, 2);
        Send(AUD_MSG_DEL_ENCODER, r.site, 0);
        EXPECT_EQ(g_live.load(), liveBefore);
        for (int n = 1; n <= total; ++n) {
            SCOPED_TRACE(n);
            g_allocs = 0;
            g_failAt = n;
            Add(r);
            g_failAt = 0;
            EXPECT_EQ(Site(r.site).InUse, 0u);
            EXPECT_EQ(Site(r.site).EncHandle, nullptr);
            EXPECT_EQ(Site(r.site).FecEncHandle, nullptr);
            EXPECT_EQ(g_live.load(), liveBefore) << "what the earlier steps made is released";
        }
    }
}

TEST_F(EncCtrl, FecHysteresisAndBandwidthReport)
{
    ASSERT_EQ(Add({1, 0, 0, 1, 64}), 0u);
    ASSERT_EQ(Add({2, 0, 0, 1, 64}), 0u);
    (void)mctrl_.Take();
    Loss(1, 5.0f);
    EXPECT_EQ(Site(1).bEnableFec, 1u);
    auto bw = Of(mctrl_, AUDS_MSG_ENCODE_BANDWIDTH, 1);
    ASSERT_EQ(bw.size(), 1u);
    ASSERT_EQ(bw[0].data.size(), 8u);
    AudEncBandwidthInfo info;
    std::memcpy(&info, bw[0].data.data(), 8);
    EXPECT_EQ(info.codecPort, kPort(1));
    EXPECT_EQ(info.kbps, 107u) << "ceil(64 x 5 / 3)";
    // Site 2's reports do not touch site 1's count.
    Loss(2, 5.0f);
    for (int i = 0; i < 14; ++i) {
        Loss(1, 1.0f);
        Loss(2, 8.0f);
        EXPECT_EQ(Site(1).bEnableFec, 1u) << i;
    }
    // The reports reach the manager in the order they were sent: site 2's switch-on first, then
    // nothing more of site 2 before site 1's switch-off.
    bw = Of(mctrl_, AUDS_MSG_ENCODE_BANDWIDTH, 1);
    ASSERT_EQ(bw.size(), 1u) << "site 2 switched on";
    std::memcpy(&info, bw[0].data.data(), 8);
    EXPECT_EQ(info.codecPort, kPort(2));
    Loss(1, 1.0f);
    EXPECT_EQ(Site(1).bEnableFec, 0u) << "the 15th report in a row below 4 %";
    EXPECT_EQ(Site(2).bEnableFec, 1u);
    bw = Of(mctrl_, AUDS_MSG_ENCODE_BANDWIDTH, 1);
    ASSERT_EQ(bw.size(), 1u);
    std::memcpy(&info, bw[0].data.data(), 8);
    EXPECT_EQ(info.codecPort, kPort(1)) << "site 2 switched on once";
    EXPECT_EQ(info.kbps, 64u);

    // A NetATE site ignores reports; FEC not allowed reports nothing.
    ASSERT_EQ(Add({7, 17, 5, 1, 32, 1}), 0u);
    Loss(7, 50.0f);
    EXPECT_EQ(Site(7).bEnableFec, 0u);
    Send(AUD_MSG_FEC_SWITCH, kPort(2), 0);
    EXPECT_EQ(Site(2).bUseFecEnc, 0u);
    ClearLog();
    Loss(2, 50.0f);
    EXPECT_TRUE(LogHas("Audm", "set enc fec for remote packet loss msg failed, ret[0xef002]"));
}

TEST_F(EncCtrl, BandwidthTable)
{
    struct Case {
        uint32_t protocol, channels, kbps, fec, mode, want;
    };
    const Case cases[] = {{9, 1, 48, 0, 1, 64}, {9, 2, 48, 0, 1, 96}, {17, 2, 32, 1, 2, 96}, {0, 1, 64, 1, 0, 128},
                          {0, 1, 64, 1, 1, 107}, {0, 1, 64, 1, 3, 86}, {0, 1, 64, 1, 7, 0}, {0, 1, 64, 0, 7, 64}};
    for (const Case &c : cases) {
        AudEncSiteInfo s = {};
        s.EncProtocol = c.protocol;
        s.EncChnNum = c.channels;
        s.EncRate = c.kbps;
        s.bEnableFec = c.fec;
        s.FecMakeMode = c.mode;
        EXPECT_EQ(AudEncCalcRdncBW(&s), c.want) << c.protocol << " " << c.channels << " " << c.mode;
    }
}

TEST_F(EncCtrl, SendGainPackTimeAndMasks)
{
    ASSERT_EQ(Add({12, 0, 0, 1, 64}), 0u);
    ASSERT_EQ(Add({13, 17, 5, 1, 32}), 0u);
    struct G {
        uint32_t level;
        float db;
        int32_t q13;
    };
    for (const G &g : {G{50, 0.0f, 8192}, G{100, 6.0206f, 16345}, G{0, 0.0f, 8192}, G{25, -6.0206f, 4105}}) {
        Send(AUD_MSG_SET_ENC_SEND_GAIN, kPort(12), g.level);
        EXPECT_EQ(Site(12).volumeGainLevel, g.level);
        EXPECT_NEAR(Site(12).volumeGainDB, g.db, 1e-3);
        EXPECT_NEAR(Site(12).volumeGainValue, g.q13, 40) << g.level;
    }
    Send(AUD_MSG_ENC_PACK_TIMELEN, 12, 1);
    EXPECT_EQ(Site(12).TimeStampOffset, 320u);
    EXPECT_EQ(Site(12).SendFrameLen, 320u);
    EXPECT_FLOAT_EQ(Site(12).SendTimeLen, 40.0f);
    ClearLog();
    Send(AUD_MSG_ENC_PACK_TIMELEN, 13, 1);
    EXPECT_EQ(Site(13).TimeStampOffset, 960u);
    EXPECT_TRUE(LogHas("Audm", "UnSupport Protocol, Get Time Stamp Offset Failed! EncProtocol[0x11]"));

    // The debug setters run on a thread of their own, as the debug task calls them; what they
    // pass goes to the automixer task as an engine message and is written there.
    struct DbgCase {
        const char *name;
        std::function<uint32_t()> call;
        uint32_t result;        // of the call
        bool sent;              // reaches the automixer
        uint32_t handled;       // the automixer's result
        const char *log;        // a line it logs, or null
        std::function<bool()> written;
    };
    const DbgCase cases[] = {
        {"volume mask", [] { return AudEncSetSendMask(12, 1, 0x7f); }, 0u, true, 0u,
         "[AudEncSetSendMask]set enc sendmask ok, siteIdex[12], type[1] mask[127]",
         [] { return Site(12).sendVolMask == 0x7fu; }},
        {"data mask", [] { return AudEncSetSendMask(12, 0, 0x103); }, 0u, true, 0u, nullptr,
         [] { return Site(12).sendDataMask == 0x03u; }},
        {"type 2", [] { return AudEncSetSendMask(12, 2, 1); }, AUD_ENC_ERR_PARAM, false, 0u,
         "[AudEncSetSendMask]Invalid type[2]", [] { return true; }},
        {"site 40", [] { return AudEncSetSendMask(40, 0, 1); }, AUD_ENC_ERR_PARAM, false, 0u,
         "[AudEncSetSendMask]Invalid SiteIndex[40]", [] { return true; }},
        {"site not in use", [] { return AudEncSetSendMask(14, 0, 1); }, 0u, true, AUD_ENC_ERR_UNUSED,
         "[AudEncSetSendMask]Site not in use", [] { return Site(14).sendDataMask == 0u; }},
        {"sequence", [] { return AudEncDbgSetSeq(12, 65535); }, 0u, true, 0u, nullptr,
         [] { return Site(12).RtpSeq == 65535u; }},
        {"sequence 70000", [] { return AudEncDbgSetSeq(12, 70000); }, AUD_ENC_ERR_PARAM, false, 0u, nullptr,
         [] { return Site(12).RtpSeq == 65535u; }},
        {"time-stamp step, site not in use", [] { return AudEncDbgSetTSOffset(14, 480); }, 0u, true, 0u, nullptr,
         [] { return Site(14).TimeStampOffset == 480u; }},
    };
    for (const DbgCase &c : cases) {
        ClearLog();
        const uint32_t before = Handled();
        uint32_t r = ~0u;
        std::thread([&] { r = c.call(); }).join();
        EXPECT_EQ(r, c.result) << c.name;
        if (c.sent) {
            ASSERT_TRUE(WaitHandled(before)) << c.name;
            std::lock_guard<std::mutex> lock(g_amMu);
            EXPECT_EQ(g_lastId, AUD_MSG_ENC_DBG_SET) << c.name;
            EXPECT_EQ(g_lastResult, c.handled) << c.name;
        } else {
            EXPECT_EQ(Handled(), before) << c.name;
        }
        if (c.log != nullptr) {
            EXPECT_TRUE(LogHas("Audm", c.log)) << c.name;
        }
        EXPECT_TRUE(c.written()) << c.name;
    }

    Send(AUD_MSG_SET_STREAM_HEAD_TYPE, kPort(12), 1);
    EXPECT_EQ(AudEncGetStreamHeadType(12), 1u);
    (void)swh_.Take();
    Send(AUD_MSG_OUT_STREAM_START, kPort(12), 1);
    EXPECT_EQ(Site(12).asrStartCnt, 1u);
    const auto st = Of(swh_, AUD_MSG_OUT_STREAM_START, 1);
    ASSERT_EQ(st.size(), 1u);
    EXPECT_EQ(st[0].msg.sdwParam1, 12);
    EXPECT_EQ(st[0].msg.sdwParam2, 1);
    EXPECT_EQ(AudsGetCodecStreamInfo(12, AUDS_CODEC_DIRECT_ENC)->started, 1u);
}

TEST_F(EncCtrl, TimestampStepTable)
{
    struct Case {
        Req req;
        uint32_t frame, step;
    };
    Req opus16{20, 17, 1, 1, 32};
    Req opus16Flag = opus16;
    opus16Flag.site = 21;
    opus16Flag.tsFlag = 1;
    const Case cases[] = {{{22, 0, 0, 1, 64}, 160, 160},
                          {{23, 4, 1, 1, 64}, 320, 160},
                          {opus16, 320, 320},
                          {opus16Flag, 320, 960},
                          {{24, 18, 5, 2, 0}, 480, 480}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.req.protocol);
        ASSERT_EQ(Add(c.req), 0u);
        EXPECT_EQ(Site(c.req.site).InUse, 1u);
        EXPECT_EQ(Site(c.req.site).SendFrameLen, c.frame);
        EXPECT_EQ(Site(c.req.site).TimeStampOffset, c.step);
    }
}


// The site table from several threads at once, as the engine uses it: the automixer task runs
// the control messages, the frames and the debug setters' changes; the debug task calls the
// setters; a stream path reads the head type; control messages come from the engine manager.
// Run under the thread checker (VYRA_TSAN=1) this must stay silent.
TEST_F(EncCtrl, SiteTableFromSeveralThreads)
{
    Req g{1, 0, 0, 1, 64};
    g.fec = 0;
    ASSERT_EQ(Add(g), 0u);
    ASSERT_EQ(Add(Req{2, 17, 5, 1, 64}), 0u);
    Send(AUD_MSG_OUT_STREAM_START, kPort(1), 1);
    Send(AUD_MSG_OUT_STREAM_START, kPort(2), 1);
    std::vector<int16_t> pcm(384, 0);
    for (size_t i = 0; i < pcm.size(); ++i) {
        pcm[i] = static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * 1000.0 * i / 48000.0));
    }
    std::atomic<bool> stop{false};
    const int frames = 200;
    // The automixer's frames: the processed microphone reaches both sites through the input
    // mixer, each frame run before the next is posted.
    ASSERT_EQ(AudAIMixSetMixMap(AUDIO_INPORT_AUTO_MIC, AUDIO_OUTPORT_STREAM1 + 1u, 1), 0);
    ASSERT_EQ(AudAIMixSetMixMap(AUDIO_INPORT_AUTO_MIC, AUDIO_OUTPORT_STREAM1 + 2u, 1), 0);
    std::thread mixer([&] {
        uint32_t sent;
        {
            std::lock_guard<std::mutex> lock(g_amMu);
            sent = g_frames;
        }
        for (int f = 0; f < frames; ++f) {
            uint32_t err = ACM_QUE_ERR_UNSET;
            AcmQueNode *node = AcmQueGet(AudGetSysQueMgr(), Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
            ASSERT_NE(node, nullptr);
            node->channels = 1u;
            node->samples = 384u;
            std::memcpy(AcmQueNodePayload(node), pcm.data(), pcm.size() * 2u);
            ASSERT_EQ(AcmQuePost(AudGetSysQueMgr(), node, Q_APA_OUT_F), ACM_QUE_OK);
            AudSerMsg m = {};
            m.uwMsgID = AUD_MSG_AM_PRO_DATA_TIMER;
            EXPECT_EQ(AudsTransferMsg(TASKIDX_AUDAI, TASKIDX_AUDAM, &m, 0u), 0u);
            ++sent;
            std::unique_lock<std::mutex> lock(g_amMu);
            EXPECT_TRUE(g_amCv.wait_for(lock, std::chrono::seconds(10), [&] { return g_frames >= sent; }));
        }
    });
    // The debug task: masks, sequence and time-stamp step of sites in use and of site 3, which
    // comes and goes meanwhile.
    std::atomic<uint32_t> refused{0};
    std::thread debug([&] {
        uint32_t sent;
        {
            std::lock_guard<std::mutex> lock(g_amMu);
            sent = g_dbgSets;
        }
        for (uint32_t k = 0; !stop.load(); ++k) {
            const uint32_t site = 1u + k % 3u;
            refused += AudEncSetSendMask(site, k & 1u, k & 0xffu) != 0u ? 1u : 0u;
            refused += AudEncDbgSetSeq(site, k & 0xffffu) != 0u ? 1u : 0u;
            sent += 2u;
            if (k % 16u == 0u) {
                refused += AudEncDbgSetTSOffset(3u, 160u) != 0u ? 1u : 0u;
                ++sent;
            }
            // A debug command at a time, as the debug task runs them: the automixer's queue
            // never fills.
            std::unique_lock<std::mutex> lock(g_amMu);
            EXPECT_TRUE(g_amCv.wait_for(lock, std::chrono::seconds(10), [&] { return g_dbgSets >= sent; }));
        }
    });
    // A stream path reading the head type the engine manager sets.
    std::atomic<uint32_t> heads{0};
    std::thread stream([&] {
        while (!stop.load()) {
            heads |= 1u << (AudEncGetStreamHeadType(1) & 3u);
            std::this_thread::yield();
        }
    });
    // The engine manager: site 3 added and deleted, head type and send gain of site 1, loss
    // reports of site 2.
    for (int round = 0; round < 20; ++round) {
        Req q{3, 0, 0, 1, 64};
        q.fec = 0;
        (void)Add(q); // its result may be another thread's: the records are checked below
        // Head types 0 and 2: the mixer feeds no site of head type 1.
        Send(AUD_MSG_SET_STREAM_HEAD_TYPE, kPort(1), static_cast<uint32_t>(round & 1) * 2u);
        Send(AUD_MSG_SET_ENC_SEND_GAIN, kPort(1), 40u + static_cast<uint32_t>(round));
        Loss(2, round % 5 == 0 ? 10.0f : 0.0f);
        Send(AUD_MSG_DEL_ENCODER, 3, 0);
    }
    mixer.join();
    stop = true;
    debug.join();
    stream.join();
    EXPECT_EQ(refused.load(), 0u) << "every argument was in range";
    EXPECT_NE(heads.load(), 0u);
    // What the threads left is whole: both sites still in use and sending.
    Send(AUD_MSG_SET_STREAM_HEAD_TYPE, kPort(1), 2);
    EXPECT_EQ(AudEncGetStreamHeadType(1), 2u);
    EXPECT_EQ(Site(1).InUse, 1u);
    EXPECT_EQ(Site(2).InUse, 1u);
    EXPECT_EQ(Site(3).InUse, 0u);
    EXPECT_GT(Site(1).SndRtpSucTimes, 25u);
    EXPECT_GT(Site(2).SndRtpSucTimes, 25u);
}

}  // namespace
}  // namespace audtest
