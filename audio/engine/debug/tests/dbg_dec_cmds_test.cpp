// The receive-side commands of module "Audio" through IAEDebug on the real decoding task AUDDEC
// with two sites (one on the classic jitter buffer, one on the adaptive one). A stand-in control
// task forwards the commands' messages to the decoding task by id, as the control task does.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "audm_dynlib.h"
#include "audm_ready.h"
#include "auds_codec_stream.h"
#include "auds_ctrltask.h"
#include "auds_dbg_cmds.h"
#include "auds_dectask.h"
#include "auds_queue.h"
#include "dbg_cmd_run.h"
#include "dec_site_param.h"
#include "dbg_forwarding_ctrl.h"
#include "engine_bus.h"
#include "engine_log_capture.h"
#include "iae_api.h"
#include "iae_impl_utils.h"
#include "vyra_test_paths.h"

namespace {

using audtest::Received;
using audtest::RecordingTask;

constexpr uint32_t kAudio = 6u;
// No test sets up this site, so deleting it changes nothing. Keep it apart from any site index a
// test adds.
constexpr uint32_t kBarrierSite = 39u;
constexpr uint32_t kJbSite = 3u;  // classic jitter buffer, with a decode stream
constexpr uint32_t kAjbSite = 5u; // adaptive jitter buffer

using audtest::CmdRun;

// The command's return code and the texts it printed both come back in the CmdRun. A return code
// of 0 does not prove that the setting took effect, so tests check the texts or the site view as
// well.
CmdRun Cmd(const char *name, std::vector<std::string> args)
{
    return audtest::DbgCmd(kAudio, name, std::move(args));
}

AudDecSiteParam Param(uint32_t site, uint32_t protocol, uint32_t rate, uint32_t channels, float frameMs)
{
    AudDecSiteParam p = audtest::DecSiteParam(site, protocol, rate, channels, frameMs, 8u);
    p.decRate = 64u;
    return p;
}

// Each test gets its own decoding thread and its own pair of sites, while the codec libraries are
// loaded once for the suite. The test body runs beside the AUDDEC thread, so anything that thread
// changes is read only after a Barrier or a Settle.
class DbgDec : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::memset(AudmDynLibGetMgr(), 0, sizeof(AudmDynLibMgr));
        const std::string dir = std::string(CODEC_LIB_DIR) + "/";
        for (const char *lib : {"libvyra_codec_g711.so", "libvyra_codec_aacld.so"}) {
            ASSERT_EQ(AudmDynLibLoadCodec(dir.c_str(), lib), 0) << lib;
        }
    }
    static void TearDownTestSuite()
    {
        // Unloading comes first, while the manager still holds what was loaded. Zeroing it earlier
        // would wipe the entries before they could be released.
        AudmDynLibUnloadAll();
        std::memset(AudmDynLibGetMgr(), 0, sizeof(AudmDynLibMgr));
    }
    void SetUp() override
    {
        AudmSetEngineReady(1u);
        ASSERT_EQ(AudsInitSysQue(), 0u);
        ASSERT_EQ(ctrl_.RegResult(), 0u);
        for (RecordingTask *t : {&mctrl_, &ao_, &swh_, &am_}) {
            ASSERT_EQ(t->RegResult(), 0u);
            t->Start();
        }
        // The real control task is not run here, so its initialised flag is set by hand before the
        // decoding task starts.
        AudsGetTaskInfo()->isInit[TASKIDX_AUDCTRL] = 1u;
        // The name is registered before the thread starts, so that the queue exists when the task
        // entry begins to run and when the first message is sent.
        ASSERT_EQ(OsMsgRegTask("AUDDEC", 4096, AudDecMsgHandler), 0u);
        task_ = std::thread([] { (void)AudDecTaskEntry(nullptr); });
        // Returns once the new thread has handled a message, which shows that its loop is running
        // before the first command and site are sent.
        Barrier();
        // The adaptive buffer is the default from the task's start; switched off, the next site
        // set up takes the classic one.
        ASSERT_EQ(Cmd("SetAjbEnable", {"0"}).texts, std::vector<std::string>{"Command Suc.\r\n"});
        AudDecSiteParam jb = Param(kJbSite, 9u, 5u, 2u, 10.0f);
        jb.useFecDec = 1u; // with an FEC decoder
        AddSite(jb);
        // AddSite has already waited for site 3 to be built, so switching back cannot change the
        // buffer it took. This also leaves the switch at its default for the next test.
        ASSERT_EQ(Cmd("SetAjbEnable", {"1"}).rc, 0);
        AddSite(Param(kAjbSite, 18u, 5u, 1u, 10.0f));
        // Only site 3 gets a decode stream, with the port base plus 3 as its port. SetJittNum
        // depends on it, and its refusal for site 5 depends on that site having none.
        const AudsCodecStreamInfo stream = {AUDS_CODEC_DEC_PORT_BASE + kJbSite, kJbSite};
        ASSERT_EQ(AudsDecStreamOnEncStreamRelease(&stream, AUDS_CODEC_DIRECT_DEC, 1u), 0u);
    }
    void TearDown() override
    {
        const AudsCodecStreamInfo stream = {AUDS_CODEC_DEC_PORT_BASE + kJbSite, kJbSite};
        (void)AudsDecStreamOnEncStreamRelease(&stream, AUDS_CODEC_DIRECT_DEC, 0u);
        // Goes over every index, in use or not, so a site added by a test needs no clean-up of its
        // own. These deletes carry 0 as second parameter and are not mistaken for the barrier's
        // marker.
        for (uint32_t s = 0; s < AUD_DEC_SITE_NUM; ++s) {
            Ctl(AUD_MSG_DEL_DECODER, s, 0);
        }
        Barrier();
        (void)OsMsgUnregTask(nullptr, 0, "AUDDEC");
        // The thread is joined after its task is unregistered and before the queues are torn down,
        // so it cannot touch a queue that is gone.
        task_.join();
        (void)AudsUnInitSysQue();
        AudmSetEngineReady(0u);
    }
    // Sends a message to AUDDEC in the control task's name, with plain values in both parameters.
    // A failed ASSERT leaves this helper alone; the calling test carries on.
    static void Ctl(uint16_t id, intptr_t p1, int32_t p2)
    {
        AudSerMsg m = {};
        m.uwMsgID = id;
        m.sdwParam1 = p1;
        m.sdwParam2 = p2;
        ASSERT_EQ(AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDDEC, &m, 0u), 0u);
    }
    // Everything sent to AUDDEC before has been handled: the delete of an unused site is
    // forwarded to the output task behind it.
    void Barrier()
    {
        Ctl(AUD_MSG_DEL_DECODER, kBarrierSite, 0x5A5A);
        for (;;) {
            ASSERT_TRUE(ao_.WaitCount(1)) << "no barrier";
            // Take empties the recorder, so messages that arrived before the marker, or in one
            // batch with it, are discarded. A test that wants to look at output task messages must
            // read them before calling Barrier. A batch without the marker leads to another wait.
            for (Received &r : ao_.Take()) {
                if (r.msg.uwMsgID == AUD_MSG_DEL_DECODER && r.msg.sdwParam2 == 0x5A5A) {
                    return;
                }
            }
        }
    }
    // The forwarder saw n messages from the commands, and the decoding task handled them.
    // The forwarder got n more messages from the commands, and the decoding task handled them;
    // the messages so far.
    const std::vector<AudSerMsg> &Settle(size_t n)
    {
        // The target builds on what earlier calls collected: a first Settle(1) waits for a total
        // of 1, a second for 2, and back() is then the newest message. A wait that times out ends
        // the loop, and the size check below reports the shortfall.
        const size_t want = forwarded_.size() + n;
        while (forwarded_.size() < want && ctrl_.WaitCount(1u)) {
            for (audtest::CtrlSeen &c : ctrl_.Take()) {
                // Messages under another sender id are dropped and do not count towards n.
                if (c.msg.udwTaskID == TASKIDX_AUDMCTRL) forwarded_.push_back(c.msg);
            }
        }
        // Equality also catches surplus messages, since a whole batch is taken even when it goes
        // past the target.
        EXPECT_EQ(forwarded_.size(), want);
        Barrier();
        return forwarded_;
    }
    // The message carries the address of p and its size. The closing Barrier keeps the caller
    // waiting until the add is handled, so a temporary may be passed, as SetUp does for site 5.
    void AddSite(const AudDecSiteParam &p)
    {
        AudSerMsg m = {};
        m.uwMsgID = AUD_MSG_ADD_DECODER;
        m.sdwParam1 = reinterpret_cast<intptr_t>(&p);
        m.sdwParam2 = static_cast<int32_t>(sizeof(p));
        ASSERT_EQ(AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDDEC, &m, 1u), 0u);
        Ctl(AUD_MSG_DEC_HOLD, p.siteIndex, 0);
        Barrier();
    }
    // Takes a snapshot that does not follow later changes, so call it again after each command
    // that should alter the site.
    static AudDecSiteView View(uint32_t site)
    {
        AudDecSiteView v;
        EXPECT_EQ(AudDecCopySiteView(site, &v), 0u);
        return v;
    }

    // These ids are the ones passed on to the decoding task. A new command that goes through the
    // control task needs its id added here, or its effect will not reach the site.
    audtest::ForwardingCtrl ctrl_{TASKIDX_AUDDEC,
                                  {AUD_MSG_JITT_CTRL, AUD_MSG_SYNC_VIDEO_DELAY, AUD_MSG_PLC_TEST}};
    // These recorders take the places of the neighbouring tasks. The fixture reads back only ao_,
    // in Barrier.
    RecordingTask mctrl_{"AUDMCTRL", 8192};
    RecordingTask ao_{"AUDAO", 8192};
    RecordingTask swh_{"AUDSWH", 8192};
    RecordingTask am_{"AUDAM", 8192};
    std::thread task_;
    std::vector<AudSerMsg> forwarded_;
};

TEST_F(DbgDec, TheSitesTookTheBufferTheSwitchSaid)
{
    EXPECT_EQ(View(kJbSite).inUse, 1u);
    EXPECT_EQ(View(kJbSite).hasJb, 1u);
    EXPECT_EQ(View(kJbSite).hasAjb, 0u);
    EXPECT_EQ(View(kAjbSite).hasAjb, 1u);
}

TEST_F(DbgDec, JitterNumberAndAvSyncReachTheSitesBuffer)
{
    const uint32_t before = View(kJbSite).jitterNum;
    // Sent, then refused by the decoding task (above 300 ms when taken unsigned): no change.
    CmdRun r = Cmd("SetAVSync", {"3", "-5"});
    // The 0 reports the sending alone. Taken unsigned, -5 is 4294967291, far above 300, so the
    // refusal shows only in the unchanged jitter number.
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.texts, std::vector<std::string>{"Send Set AV Sync Msg successfully.\r\n"});
    ASSERT_EQ(Settle(1u).back().sdwParam2, -5);
    EXPECT_EQ(View(kJbSite).jitterNum, before);

    // The site goes out as its decode stream port, which the decoding task takes.
    r = Cmd("SetJittNum", {"3", "40"});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.texts, std::vector<std::string>{"Send Jitt Ctrl Msg successfully.\r\n"});
    EXPECT_EQ(static_cast<uint32_t>(Settle(1u).back().sdwParam1), AUDS_CODEC_DEC_PORT_BASE + kJbSite);
    EXPECT_EQ(View(kJbSite).jitterNum, before + 4u) << "40 ms of 10 ms packets on top of the default";

    // A site without a decode stream cannot be named to the decoding task.
    r = Cmd("SetJittNum", {"5", "40"});
    EXPECT_EQ(r.rc, -1);
    EXPECT_EQ(r.texts, std::vector<std::string>{"invalid param\r\n"});
    // Here the command itself refuses the argument, so no Settle follows: there is no message to
    // wait for.
    EXPECT_EQ(Cmd("SetJittNum", {"3", "86"}).rc, -1);
    EXPECT_EQ(Cmd("SetAVSync", {"3", "x"}).rc, -1);
}

TEST_F(DbgDec, ArgumentTable)
{
    // Each row gives a command, its arguments, the expected return code and text. Rows run against
    // the sites from SetUp, so order matters where a setting changes: site 8's switch is turned on
    // and then off again. Some failures still return 0, such as the threshold for site 3, which
    // has no adaptive buffer.
    const std::vector<audtest::DbgRow> rows = {
        {"SetPLCTest", {"12", "1", "10"}, -1, "invalid param\r\n"},
        {"SetPLCTest", {"11", "1", "81"}, -1, "invalid param\r\n"},
        {"SetPLCTest", {"3", "2", "10"}, -1, "invalid param\r\n"},
        {"SetAJBOutOfOrderThreshold", {"5", "70000"}, -1, "invalid param\r\n"},
        {"SetAJBOutOfOrderThreshold", {"5", "0"}, 0,
         "JBX_JB_SetOutOfOrderThreshold Success! siteindex:[5] threshold:[0].\r\n"},
        {"SetAJBOutOfOrderThreshold", {"3", "10"}, 0,
         "JBX_JB_SetOutOfOrderThreshold Failed! siteindex:[3] threshold:[10].\r\n"},
        {"UseFecOldVersion", {"2"}, -1, nullptr},
        {"UseFecOldVersion", {"0"}, 0, "Command Suc.\r\n"},
        {"SetAjbEnable", {"x"}, -1, "invalid param\r\n"},
        {"SetRtpRcvInfo", {"2"}, -1, "invalid param\r\n"},
        {"SetRtpRcvInfo", {"0"}, 0, "Set Rtp 0\r\n"},
        {"ShowRtpRcvInfo", {"1"}, -1, "invalid param\r\n"},
        {"GetJittInfo", {"1", "2"}, -1, "invalid param\r\n"},
        {"GetJittInfo", {"7"}, 0, "Site Isn't In Use"},
        {"GetJittInfo", {"5"}, 0, "jitbufHandle is NULL"},
        {"GetAjbRunParams", {"3"}, -1, "JBX AJB Not Used  Site!!"},
        {"GetAjbInfo", {"3"}, 0, "JBX AJB Not Used  Site Index:[3]"},
        {"GetDecNetATEInfo", {"7"}, 0, "Site [7] not inUse\n"},
        {"GetDecNetATEInfo", {"3"}, 0, "Netate Is Not Enabled, Site [3]"},
        {"SetDecNetATEEnable", {"8", "1"}, 0, "Set Dec RemoteNetATEEnable Success!\r\n"},
        {"SetDecNetATEEnable", {"8", "0"}, 0, "Set Dec RemoteNetATEEnable Success!\r\n"},
        {"SetDecNetATEEnable", {"40", "0"}, -1, "invalid param\r\n"},
        {"GetCodecStreamInOutCfg", {"1"}, -1, "Enter GetCodecStreamInOutCfg\r\n"},
    };
    audtest::ExpectRows(kAudio, rows);
    EXPECT_EQ(Cmd("GetCodecStreamInOutCfg", {"1"}).texts.size(), 1u);
    const CmdRun cfg = Cmd("GetCodecStreamInOutCfg", {});
    EXPECT_EQ(cfg.rc, 0);
    EXPECT_GE(cfg.texts.size(), 1u);
    // The adaptive buffer's listing.
    const CmdRun ajb = Cmd("GetAjbInfo", {"5"});
    ASSERT_EQ(ajb.texts.size(), 1u);
    // rfind with start position 0 can match only at the beginning, so this is a prefix test.
    EXPECT_EQ(ajb.texts[0].rfind("fJBOutLossRate:[", 0), 0u);
    EXPECT_NE(ajb.texts[0].find("\r\nfrequency:[48000]\r\n"), std::string::npos) << ajb.texts[0];
    // Before its first packet the adaptive buffer has no run parameters yet.
    const CmdRun run = Cmd("GetAjbRunParams", {"5"});
    EXPECT_EQ(run.rc, -1);
    EXPECT_EQ(run.texts, std::vector<std::string>{"Get Run Params Failed"});
    // The decoder sites' FEC table lists the sites with an FEC decoder.
    const CmdRun fec = Cmd("GetFecStatus", {"1"});
    EXPECT_EQ(fec.rc, 0);
    ASSERT_EQ(fec.texts.size(), 1u);
    EXPECT_EQ(fec.texts[0].rfind("DecSite Enable\r\n", 0), 0u);
    for (uint32_t site : {kJbSite, kAjbSite}) {
        // The line break before the number and the spaces behind it tie the match to a row's first
        // column, so a 3 inside another number or column does not count.
        const bool listed = fec.texts[0].find("\r\n" + std::to_string(site) + "       ") != std::string::npos;
        EXPECT_EQ(listed, View(site).hasFec != 0u) << site << ": " << fec.texts[0];
    }
    // Pins the flag for site 3; without it the loop would also pass if neither site had a decoder.
    EXPECT_EQ(View(kJbSite).hasFec, 1u);
    // A loss test reaches the decoding task with the loss rate in the extension.
    EXPECT_EQ(Cmd("SetPLCTest", {"3", "1", "20"}).texts, std::vector<std::string>{"Send Msg successfully.\r\n"});
    // Nothing was collected before this point, so a message let through by one of the refused
    // SetPLCTest rows would surface here and fail the check.
    EXPECT_EQ(Settle(1u).back().uwSubMsgID, 20u);
    EXPECT_EQ(View(kJbSite).testDropEnable, 1u);
    EXPECT_EQ(View(kJbSite).testLossRate, 20u);
}

TEST_F(DbgDec, JitterListingsOfTheClassicBuffer)
{
    CmdRun r = Cmd("GetJittInfo", {});
    ASSERT_EQ(r.rc, 0);
    ASSERT_EQ(r.texts.size(), 1u);
    const std::string head =
        "Site PT  TimeDrop TimeWait bFrtPkt NextPktSeq MaxJitVal JitNum NumInLink DropNum EmpNodeNum NetLostNum "
        "SucGetNum\r\n";
    EXPECT_EQ(r.texts[0].rfind(head, 0), 0u);
    // The site number fills a five-character column: the digit 3 and four spaces directly after
    // the header.
    EXPECT_EQ(r.texts[0].substr(head.size(), 5), "3    ") << "one row, of the classic site";
    r = Cmd("GetJittInfo", {"3"});
    ASSERT_EQ(r.texts.size(), 1u);
    EXPECT_EQ(r.texts[0].rfind("SiteIndex:       3\r\nPT Val:          ", 0), 0u) << r.texts[0];
    EXPECT_NE(r.texts[0].find("\r\nJitBufEnableCnt: 0\r\n"), std::string::npos);
}

TEST_F(DbgDec, WithoutSitesTheJitterListingIsTheHeaderAlone)
{
    Ctl(AUD_MSG_DEL_DECODER, kJbSite, 0);
    Ctl(AUD_MSG_DEL_DECODER, kAjbSite, 0);
    // Both deletes must be handled before the listing is read, or a site could still show up in
    // it.
    Barrier();
    const CmdRun r = Cmd("GetJittInfo", {});
    EXPECT_EQ(r.rc, 0);
    ASSERT_EQ(r.texts.size(), 1u);
    EXPECT_EQ(r.texts[0], "Site PT  TimeDrop TimeWait bFrtPkt NextPktSeq MaxJitVal JitNum NumInLink DropNum EmpNodeNum "
                          "NetLostNum SucGetNum\r\n");
}

TEST_F(DbgDec, RtpReceiveListingHasItsRhythm)
{
    // Recording is switched on before the record is stored and shown.
    ASSERT_EQ(Cmd("SetRtpRcvInfo", {"1"}).texts, std::vector<std::string>{"Set Rtp 1\r\n"});
    // Zeroed so that entries from index 1 on have known contents, which the check of the third
    // text relies on.
    AudDecRtpRcvInfo rec = {};
    rec.seq[0] = 4660u;
    rec.gapUs[0] = 20123u;
    rec.time[0] = {1700000000u, 250000u};
    ASSERT_EQ(AudDecSetRtpRcvInfo(&rec, sizeof(rec)), 0u);
    Barrier();
    const CmdRun r = Cmd("ShowRtpRcvInfo", {});
    EXPECT_EQ(r.rc, 0);
    ASSERT_EQ(r.texts.size(), 3301u);
    // The gap appears twice, as 20123 microseconds and as 20 whole milliseconds. The time is
    // printed as seconds, a dot and microseconds.
    EXPECT_EQ(r.texts[0], "[    0,  4660, 20123,    20, 1700000000.250000] ");
    // The first line break follows entry 0 directly, so entry 1 is the third text, not the second.
    EXPECT_EQ(r.texts[1], " \r\n");
    EXPECT_EQ(r.texts[2], "[    1,     0,     0,     0, 0.0] ");
    EXPECT_EQ(r.texts.back(), "");
    // SetUp and TearDown do not touch this switch, so the test turns it off itself.
    ASSERT_EQ(Cmd("SetRtpRcvInfo", {"0"}).rc, 0);
}

}  // namespace
