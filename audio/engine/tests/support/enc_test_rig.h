// The encoder sites' test rig: the real automixer task AUDAM runs the encoder control on its
// thread, the engine manager and the switch task are recording tasks, the codecs are the real
// libraries loaded by name.
#ifndef ENC_TEST_RIG_H
#define ENC_TEST_RIG_H

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "acm_fec.h"
#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "aud_task_parse.h"
#include "audio_swh.h"
#include "audm_codec_blocks.h"
#include "audm_dynlib.h"
#include "auds_codec_stream.h"
#include "auds_enctask.h"
#include "auds_automixer.h"
#include "auds_ctrltask.h"
#include "auds_queue.h"
#include "am_test_rig.h"
#include "xml_env.h"
#include "engine_bus.h"
#include "engine_log_capture.h"
#include "vyra_test_bus_task.h"
#include "rtp_pcap.h"
#include "vyra_test_paths.h"

namespace audtest {

// The real automixer task AUDAM runs the encoder control on its thread; its message seam tells
// the rig what it handled and the encoder side's result.
inline std::mutex g_amMu;
// AmObserver signals this for each message it sees, and Post and WaitHandled sleep on it under
// g_amMu, which also guards the values below.
inline std::condition_variable g_amCv;
// Nothing in the rig resets this between tests, so a waiter compares it with a value it read
// earlier and not with a fixed number.
inline uint32_t g_handled = 0;
inline uint32_t g_lastResult = 0;
inline uint16_t g_lastId = 0;
inline uint32_t g_frames = 0; // frames the automixer ran
inline uint32_t g_dbgSets = 0; // debug setters' changes handled

// The result, the id and the counts change under one lock, so a waiter woken by the new g_handled
// also reads the g_lastResult that belongs to it.
inline void AmObserver(const AudSerMsg *msg, uint32_t result)
{
    std::lock_guard<std::mutex> lock(g_amMu);
    g_lastResult = result;
    g_lastId = msg->uwMsgID;
    g_frames += msg->uwMsgID == AUD_MSG_AM_PRO_DATA_TIMER ? 1u : 0u;
    g_dbgSets += msg->uwMsgID == AUD_MSG_ENC_DBG_SET ? 1u : 0u;
    ++g_handled;
    g_amCv.notify_all();
}

// The automixer on the bus for the life of one test.
class RealAm {
public:
    // Registers AUDAM and runs it on its own thread, returning once the task reports itself
    // initialised. A failed registration leaves reg_ non-zero and starts no thread, and SetUp then
    // stops the test.
    RealAm()
    {
        reg_ = OsMsgRegTask("AUDAM", 1024, AudAMMsgHandler);
        if (reg_ != 0u) {
            return;
        }
        AudAMSetMsgObserver(AmObserver);
        // The rig has no running control task at this point, so its init and loop flags are raised
        // by hand.
        AudsGetTaskInfo()->isInit[TASKIDX_AUDCTRL].store(1u);
        AudsGetTaskInfo()->isLoop[TASKIDX_AUDCTRL].store(1u);
        // Cleared before the thread starts: a 1 left by an earlier automixer would end the wait
        // below at once, and clearing it later could wipe out the new task's own 1.
        AudsGetTaskInfo()->isInit[TASKIDX_AUDAM].store(0u);
        thread_ = std::thread([] { (void)AudAMTaskEntry(nullptr); });
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (AudsGetTaskInfo()->isInit[TASKIDX_AUDAM].load() == 0u && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (AudsGetTaskInfo()->isInit[TASKIDX_AUDAM].load() == 0u) {
            // A start that takes longer than 20 s is reported as a failed registration. The thread
            // stays joinable, so the destructor still unregisters the task and joins it.
            reg_ = 1u;
        }
    }
    ~RealAm()
    {
        // Not joinable when registration failed, in which case there is no task to unregister
        // either.
        if (thread_.joinable()) {
            (void)OsMsgUnregTask(nullptr, 0, "AUDAM");
            // The join comes after the unregistering and before the observer is removed, so the
            // thread has ended by the time the observer goes.
            thread_.join();
        }
        AudAMSetMsgObserver(nullptr);
    }
    uint32_t RegResult() const { return reg_; }

private:
    uint32_t reg_ = 1u;
    std::thread thread_;
};

// The configuration the rig's automixer reads: its own output, HDMI1 and the shared content as
// mixer inputs, the first four encoder streams as mixer outputs.
inline constexpr char kEncRigXml[] =
    "<audiocfg><aimix><aimix_port>"
    "<inport use=\"true\" portid=\"AUDIO_INPORT_AUTO_MIC\" queid=\"Q_MIC_AI_MIX_F\" port_name=\"am\" "
    "data_type=\"AUD_E_MIC_DATA\"/>"
    "<inport use=\"true\" portid=\"AUDIO_INPORT_HDMI1\" queid=\"Q_HDMI1_AI_MIX_F\" port_name=\"hdmi1\" "
    "data_type=\"AUD_E_MIC_DATA\"/>"
    "<inport use=\"true\" portid=\"AUDIO_INPORT_SHARE\" queid=\"Q_ESHARE_AI_MIX_F\" port_name=\"share\" "
    "data_type=\"AUD_E_MIC_DATA\"/>"
    "</aimix_port><aimix_map>"
    "<outport id=\"AUDIO_OUTPORT_STREAM1\" port_name=\"s1\" stream=\"true\"/>"
    "<outport id=\"AUDIO_OUTPORT_STREAM2\" port_name=\"s2\" stream=\"true\"/>"
    "<outport id=\"AUDIO_OUTPORT_STREAM3\" port_name=\"s3\" stream=\"true\"/>"
    "<outport id=\"AUDIO_OUTPORT_STREAM4\" port_name=\"s4\" stream=\"true\"/>"
    "</aimix_map></aimix></audiocfg>";

// Allocation fault injection: the n-th allocation from now fails (0: none).
inline std::atomic<int> g_failAt{0};
// Counts every request, the failed one included. g_failAt is compared with this running total,
// which SetUp does not reset, so a test that wants to count from now sets it to 0 first.
inline std::atomic<int> g_allocs{0};
// Blocks handed out and not yet freed; back at its earlier value when everything taken since was
// released.
inline std::atomic<int> g_live{0};
// With g_allocs at 0 and g_failAt at 3, requests 1 and 2 succeed, request 3 returns null and
// request 4 succeeds again, so g_live ends up 3 higher. Blocks come zeroed from calloc.
inline void *FaultAlloc(uint32_t size, const char *, uint32_t)
{
    const int n = ++g_allocs;
    if (g_failAt.load() != 0 && n == g_failAt.load()) {
        return nullptr;
    }
    ++g_live;
    return std::calloc(1, size);
}
inline void FaultFree(void *p, const char *, uint32_t)
{
    if (p != nullptr) {
        --g_live;
        std::free(p);
    }
}

// Encoder ports lie in site order from the base, so site 3 has port base + 3.
constexpr uint32_t kPort(uint32_t site) { return AUDS_CODEC_ENC_PORT_BASE + site; }

// The first five values have no defaults and are given in this order; a test names later ones only
// to depart from FEC on with payload type 99 and version 2, and network adaptation off.
struct Req {
    uint32_t site, protocol, rateIdx, channels, kbps;
    uint32_t netAte = 0, fec = 1, fecPt = 99, fecVer = 2, tsFlag = 0;
    uint32_t aacSub = 0, winType = 0, brMode = 1, aacPkt = 0, latm = 0;
};

inline AudmAddEncoderMsg Block(const Req &r)
{
    AudmAddEncoderMsg m = {};
    m.siteIndex = r.site;
    m.open = 1;
    // Protocol 0 goes out with payload type 0 and every other protocol with 96.
    m.payloadType = r.protocol == 0 ? 0u : 96u;
    m.fecEnable = r.fec;
    m.fecPt = r.fecPt;
    m.fecVersion = r.fecVer;
    m.netAdaptEnable = r.netAte;
    m.redPt = 101;
    m.reserved9 = r.tsFlag;
    m.encProtocol = r.protocol;
    m.sampleRateIdx = r.rateIdx;
    m.channels = r.channels;
    m.bitRate = r.kbps;
    m.aacldWord = 23;
    m.aacldSubFrames = r.aacSub;
    m.codecOption5 = r.winType;
    m.codecOption4 = r.brMode;
    m.aacldPackMode = r.aacPkt;
    m.latm = r.latm;
    // The constant sizes the array: with fewer than ten words this would not compile, and any
    // words beyond the ten go out as zeros.
    const uint32_t na[AUDM_NET_ADAPT_WORDS] = {1, 32000, 8000, 64000, 1, 2, 2, 3, 4, 5};
    std::memcpy(m.netAdapt, na, sizeof(na));
    return m;
}

using rtp_pcap::Tshark;
using rtp_pcap::WritePcap;

// Each test gets a fresh fixture and with it its own automixer, while the codec libraries, the
// configuration and the memory hooks are set up once per suite. Tests drive the encoder by
// messages through Post and look at the results in the recording tasks or in the site records.
class EncCtrl : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(audtest::ReadXmlText(*XmlDir(), kEncRigXml), 0);
        // The system queues may already exist from an earlier suite in the same process, and the
        // suite's teardown leaves them in place.
        if (AudGetSysQueMgr() == nullptr) {
            ASSERT_EQ(AudsInitSysQue(), 0u);
        }
        // The library table starts empty, so only the five codecs loaded below are found in it.
        std::memset(AudmDynLibGetMgr(), 0, sizeof(AudmDynLibMgr));
        const std::string dir = std::string(CODEC_LIB_DIR) + "/";
        for (const char *lib : {"libvyra_codec_g711.so", "libvyra_codec_g722.so", "libvyra_codec_g729.so",
                                "libvyra_codec_opus.so", "libvyra_codec_aacld.so"}) {
            ASSERT_EQ(AudmDynLibLoadCodec(dir.c_str(), lib), 0) << lib;
        }
        // Installed before AudEncInit, so the encoder side works with the counting allocator from
        // its first step.
        AudEncSetMemFunc(FaultAlloc, FaultFree);
        AudEncInit();
    }
    static vyra::test::TempDir *XmlDir()
    {
        // Built on first use and kept until the process ends, so all suites on this fixture share
        // one directory.
        static vyra::test::TempDir dir;
        return &dir;
    }
    static void TearDownTestSuite()
    {
        AudmDynLibUnloadAll();
        std::memset(AudmDynLibGetMgr(), 0, sizeof(AudmDynLibMgr));
    }
    void SetUp() override
    {
        ASSERT_EQ(am_.RegResult(), 0u);
        for (RecordingTask *t : {&mctrl_, &swh_}) {
            ASSERT_EQ(t->RegResult(), 0u);
            t->Start();
        }
        // Releases each site's encoder stream so that a binding left by an earlier test does not
        // carry over; the result is ignored.
        for (uint32_t s = 0; s < AUD_ENC_SITE_NUM; ++s) {
            AudsCodecStreamInfo info = {kPort(s), s};
            (void)AudsDecStreamOnEncStreamRelease(&info, AUDS_CODEC_DIRECT_ENC, 1u);
        }
        AudEncSetNetATEEnable(1u);
        g_failAt = 0;
        ClearLog();
    }
    void TearDown() override
    {
        // The captured log is printed only for a failed test, and before the deletes below can add
        // lines to it.
        if (HasFailure()) {
            for (const LogLine &l : LogLines()) {
                std::fprintf(stderr, "log %s: %s\n", l.module.c_str(), l.text.c_str());
            }
        }
        for (uint32_t s = 0; s < AUD_ENC_SITE_NUM; ++s) {
            if (AudEncSiteInUse(s) != 0u) {
                // The delete goes through the automixer like any other message, which works
                // because am_ is destroyed only after TearDown.
                Send(AUD_MSG_DEL_ENCODER, s, 0);
            }
            AudsCodecStreamInfo info = {kPort(s), s};
            (void)AudsDecStreamOnEncStreamRelease(&info, AUDS_CODEC_DIRECT_ENC, 0u);
        }
        g_failAt = 0;
    }
    // Sends one control message to the automixer, as the service control task forwards it, and
    // waits until it was handled.
    uint32_t Post(uint16_t id, intptr_t p1, int32_t p2, bool data, uint16_t sub = 0)
    {
        uint32_t before;
        {
            // The count is read before sending. Read afterwards, it could already include a
            // quickly handled message, and the wait would run its full 10 s and fail.
            std::lock_guard<std::mutex> lock(g_amMu);
            before = g_handled;
        }
        AudSerMsg m = {};
        m.uwMsgID = id;
        m.uwSubMsgID = sub;
        m.sdwParam1 = p1;
        m.sdwParam2 = p2;
        EXPECT_EQ(AudmTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDAM, &m, data ? 1u : 0u), 0u);
        std::unique_lock<std::mutex> lock(g_amMu);
        EXPECT_TRUE(g_amCv.wait_for(lock, std::chrono::seconds(10), [&] { return g_handled > before; }));
        // After a timeout the test is marked failed, but this still returns the result of
        // whichever message was handled last.
        return g_lastResult;
    }
    // Messages the automixer stand-in handled so far; waiting for more than before.
    static uint32_t Handled()
    {
        std::lock_guard<std::mutex> lock(g_amMu);
        return g_handled;
    }
    // Pass the value Handled() gave before the triggering action; false means nothing more was
    // handled within 10 s.
    static bool WaitHandled(uint32_t before)
    {
        std::unique_lock<std::mutex> lock(g_amMu);
        return g_amCv.wait_for(lock, std::chrono::seconds(10), [&] { return g_handled > before; });
    }
    // For messages without a data block. The second value is converted to signed, so 0xFFFFFFFF
    // arrives as -1.
    uint32_t Send(uint16_t id, uint32_t p1, uint32_t p2, uint16_t sub = 0)
    {
        return Post(id, static_cast<intptr_t>(p1), static_cast<int32_t>(p2), false, sub);
    }
    template <typename T>
    uint32_t SendData(uint16_t id, const T &block)
    {
        // The block travels as its address and size. Post waits for the handling, so a local block
        // such as the one in Add still exists meanwhile.
        return Post(id, reinterpret_cast<intptr_t>(&block), static_cast<int32_t>(sizeof(T)), true);
    }
    uint32_t Add(const Req &r)
    {
        const AudmAddEncoderMsg m = Block(r);
        return SendData(AUD_MSG_ADD_ENCODER, m);
    }
    uint32_t Loss(uint32_t site, float pct)
    {
        const AudEncLossInfo info = {site, pct};
        return SendData(AUD_MSG_REMOTE_PKT_LOSS, info);
    }
    // Messages of one id that a recording task got so far.
    static std::vector<Received> Of(RecordingTask &t, uint16_t id, size_t n) { return amtest::MessagesOf(t, id, n); }
    static std::vector<Received> Drain(RecordingTask &t, uint16_t id) { return amtest::DrainOf(t, id); }
    // Gives a reference and no copy, so what it shows can change with later messages; s must be a
    // site that has a record.
    static const AudEncSiteInfo &Site(uint32_t s) { return *AudEncGetSiteInfo(s); }

    // Declared first, so it is built before the two recording tasks and destroyed after them.
    RealAm am_;
    RecordingTask mctrl_{"AUDMCTRL", 1024};
    RecordingTask swh_{"AUDSWH", 1024};
};

}  // namespace audtest

#endif
