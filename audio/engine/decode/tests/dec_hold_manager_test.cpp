// A decoder site's hold on the real bus: the engine manager AUDMCTRL runs its own entry over the
// shipped configuration, the control task AUDCTRL runs its own message handler, and the decode
// task AUDDEC its own entry with the engine's G.711 library. The hold request AUDDEC sends after
// creating a site goes through the manager to the codec side and comes back to AUDDEC as the
// release, so the site plays without anyone else answering it. The output task, the switch and
// the automixer are recording tasks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "aud_engine_msg.h"
#include "aud_loop_timer.h"
#include "aud_msg_ids.h"
#include "aud_ser_comm.h"
#include "audm_ctrl.h"
#include "audm_dynlib.h"
#include "audm_ready.h"
#include "audm_xml_cfg.h"
#include "auds_ctrltask.h"
#include "auds_dectask.h"
#include "auds_queue.h"
#include "dec_site_param.h"
#include "engine_bus.h"
#include "engine_log_capture.h"
#include "vyra_os_msg.h"
#include "vyra_test_paths.h"

namespace {

using audtest::Received;
using audtest::RecordingTask;

constexpr uint32_t kBarrierSite = 39u;
constexpr int32_t kBarrierMark = 0x4D4D;

// The engine's log lines so far, for a failure message.
std::string DumpLog()
{
    std::string out;
    for (const audtest::LogLine &l : audtest::LogLines()) {
        out += l.module + ": " + l.text + "\n";
    }
    return out;
}

int32_t NoTimer(OsTmrCallback, uint32_t, void *)
{
    return 0;
}

std::vector<uint8_t> UlawPacket(uint16_t seq, uint32_t ts)
{
    std::vector<uint8_t> p(12 + 160, 0xFF);
    p[0] = 0x80;
    p[1] = 0; // PCMU
    p[2] = static_cast<uint8_t>(seq >> 8);
    p[3] = static_cast<uint8_t>(seq);
    for (int i = 0; i < 4; ++i) {
        p[4 + i] = static_cast<uint8_t>(ts >> (24 - 8 * i));
        p[8 + i] = static_cast<uint8_t>(0x55667788u >> (24 - 8 * i));
    }
    for (size_t i = 12; i < p.size(); ++i) {
        p[i] = static_cast<uint8_t>(0x80 + (i % 32)); // a non-silent pattern
    }
    return p;
}

class DecHoldThroughManager : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(AudmReadXml((std::string(SHIPPED_CONFIG_DIR) + "/").c_str()), 0);
        std::memset(AudmDynLibGetMgr(), 0, sizeof(AudmDynLibMgr));
        const std::string dir = std::string(CODEC_LIB_DIR) + "/";
        ASSERT_EQ(AudmDynLibLoadCodec(dir.c_str(), "libvyra_codec_g711.so"), 0);
    }
    static void TearDownTestSuite()
    {
        AudmDynLibUnloadAll();
        std::memset(AudmDynLibGetMgr(), 0, sizeof(AudmDynLibMgr));
    }
    void SetUp() override
    {
        ASSERT_EQ(AudsInitSysQue(), 0u);
        for (RecordingTask *t : {&ao_, &swh_, &am_}) {
            ASSERT_EQ(t->RegResult(), 0u);
            t->Start();
        }
        AudLoopTimerSetSeam(NoTimer, nullptr);
        audtest::ClearLog();
        AudmSetEngineReady(1u);
        AudsGetTaskInfo()->isInit[TASKIDX_AUDCTRL] = 1u;
        ASSERT_EQ(OsMsgRegTask("AUDCTRL", 1024, AudCtrlMsgHandler), 0u);
        ctrl_ = std::thread([] { (void)OsMsgTaskRoutineByName("AUDCTRL"); });
        ASSERT_EQ(OsMsgRegTask("AUDMCTRL", 1024, AudmCtrlMsgHandler), 0u);
        mctrl_ = std::thread([] { (void)AudmCtrlTaskEntry(nullptr); });
        ASSERT_EQ(OsMsgRegTask("AUDDEC", 4096, AudDecMsgHandler), 0u);
        dec_ = std::thread([] { (void)AudDecTaskEntry(nullptr); });
        ThroughManager();
    }
    void TearDown() override
    {
        for (uint32_t s = 0; s < AUD_DEC_SITE_NUM; ++s) {
            ToDec(AUD_MSG_DEL_DECODER, s, 0);
        }
        ThroughManager();
        (void)OsMsgUnregTask(nullptr, 0, "AUDDEC");
        dec_.join();
        (void)OsMsgUnregTask(nullptr, 0, "AUDMCTRL");
        mctrl_.join();
        (void)OsMsgUnregTask(nullptr, 0, "AUDCTRL");
        ctrl_.join();
        AudLoopTimerSetSeam(nullptr, nullptr);
        AudmSetEngineReady(0u);
        (void)AudsUnInitSysQue();
    }

    // One message to AUDDEC: as AUDCTRL forwards it (control and packets, from src), or as the
    // audio service posts it to the engine manager (viaManager).
    static void Send(uint16_t id, intptr_t p1, int32_t p2, bool data = false, uint32_t src = TASKIDX_AUDCTRL,
                     bool viaManager = false)
    {
        AudSerMsg m = {};
        m.uwMsgID = id;
        m.sdwParam1 = p1;
        m.sdwParam2 = p2;
        const uint32_t isData = data ? 1u : 0u;
        ASSERT_EQ(viaManager ? AudmTransferMsg(TASKIDX_API, TASKIDX_AUDMCTRL, &m, isData)
                             : AudsTransferMsg(src, TASKIDX_AUDDEC, &m, isData),
                  0u);
    }
    static void ToDec(uint16_t id, intptr_t p1, int32_t p2) { Send(id, p1, p2); }
    static void DataToDec(uint16_t id, const void *data, uint32_t length, uint32_t src)
    {
        Send(id, reinterpret_cast<intptr_t>(data), static_cast<int32_t>(length), true, src);
    }
    static void ToDecThroughManager(uint16_t id, intptr_t p1, int32_t p2)
    {
        Send(id, p1, p2, false, TASKIDX_API, true);
    }
    // Everything sent to AUDDEC before has been handled: it passes the delete of an unused site
    // on to the output task behind them.
    void AtDec() { WaitForMark(false); }
    // And everything AUDDEC sent to the manager before has come back: a second delete of the
    // unused site, posted to the manager once AUDDEC has handled what came before, takes the
    // same road (AUDMCTRL -> AUDCTRL -> AUDDEC) behind whatever the manager got before it.
    void ThroughManager()
    {
        AtDec();
        WaitForMark(true);
    }
    void WaitForMark(bool viaManager)
    {
        Send(AUD_MSG_DEL_DECODER, kBarrierSite, kBarrierMark, false, TASKIDX_AUDCTRL, viaManager);
        for (;;) {
            ASSERT_TRUE(ao_.WaitCount(1)) << "no barrier";
            bool seen = false;
            for (Received &r : ao_.Take()) {
                if (r.msg.uwMsgID == AUD_MSG_DEL_DECODER && r.msg.sdwParam2 == kBarrierMark) {
                    seen = true;
                }
            }
            if (seen) {
                return;
            }
        }
    }
    static AudDecSiteView View(uint32_t site)
    {
        AudDecSiteView v;
        EXPECT_EQ(AudDecCopySiteView(site, &v), 0u);
        return v;
    }

    RecordingTask ao_{"AUDAO", 8192};
    RecordingTask swh_{"AUDSWH", 8192};
    RecordingTask am_{"AUDAM", 8192};
    std::thread ctrl_;
    std::thread mctrl_;
    std::thread dec_;
};

// The site is created held; nobody but the real manager and control task handles the hold
// request, and once it has come back the site takes the switch's packets instead of counting
// them as held drops. The delete through the manager frees it again, and a second site added
// after it is released the same way.
TEST_F(DecHoldThroughManager, AddedSiteIsReleasedByTheManagersAnswer)
{
    for (uint32_t site : {3u, 5u}) {
        SCOPED_TRACE(site);
        const AudDecSiteParam p = audtest::DecSiteParam(site, 0u, 0u, 1u, 20.0f, 0u); // G.711 mu-law
        DataToDec(AUD_MSG_ADD_DECODER, &p, sizeof(p), TASKIDX_AUDCTRL);
        ThroughManager();
        AudDecSiteView v = View(site);
        ASSERT_EQ(v.inUse, 1u);
        EXPECT_EQ(v.hold, 0u) << DumpLog();

        const std::vector<uint8_t> pkt = UlawPacket(100, 16000);
        std::vector<uint8_t> rec(8 + pkt.size());
        const uint32_t head[2] = {site, static_cast<uint32_t>(pkt.size())};
        std::memcpy(rec.data(), head, 8);
        std::memcpy(rec.data() + 8, pkt.data(), pkt.size());
        DataToDec(AUD_MSG_RTP_DATA, rec.data(), static_cast<uint32_t>(rec.size()), TASKIDX_AUDSWH);
        ThroughManager();
        v = View(site);
        EXPECT_EQ(v.counters.holdDrops, 0u);
        EXPECT_EQ(v.counters.received, 1u);

        ToDecThroughManager(AUD_MSG_DEL_DECODER, site, 0);
        ThroughManager();
        EXPECT_EQ(View(site).inUse, 0u);
    }
    EXPECT_FALSE(audtest::LogHas("Audm", "Unsupport Msg"));
}

} // namespace
