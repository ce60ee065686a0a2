// The video loop through the real client and VCTL (its mode and start requests, the loop-state
// notification of every outcome, the local loop's message to a test VIO task) and the clean-up
// after the video proxy died, its notifications in order and its calls through the conference's
// and the device manager's doubles.
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "main_ctrl_fixture.h"
#include "main_ctrl_internal.h"
#include "master_test_support.h"
#include "task_inbox.h"
#include "video_neighbours.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_paths.h"
#include "vyra_video_device_info.h"

// Named, not anonymous: the test sources of this program are compiled as one unit.
namespace video_loop {

using main_ctrl_test::MainCtrlTest;
using main_ctrl_test::Notifications;
using main_ctrl_test::Notified;
using main_ctrl_test::NorthReply;
using main_ctrl_test::NorthRequest;
using video_master_test::Lines;

// Holds copies of the compared fields, so a test can look at them after the handler has returned
// and the message block is gone.
struct VioMsg {
    uint16_t id;
    uint16_t sub;
    uintptr_t param1;
};
// Built at its first use and shared by the handler on the VIO task and the test that waits for its
// messages.
video_master_test::TaskInbox<VioMsg> &VioInbox()
{
    static video_master_test::TaskInbox<VioMsg> inbox;
    return inbox;
}
// Stands in for the VIO task. A message that cannot be parsed is left out of the inbox, so a test
// would see it as missing.
int VioHandler(TagMsgBlock *msg)
{
    JBXV_S_MESSAGE view{};
    if (ParseSimpleMsg(msg, &view) == 0) {
        VioInbox().Add(VioMsg{view.usMsgID, view.usSubMsgID, view.ulParam1});
    }
    return 0;
}

// The list has no lock. A test reads it only after the reply to its request or after Barrier, when
// VCTL has made its calls.
std::vector<std::string> g_conf;  // the conference calls, in order (VCTL's thread)
uint32_t g_remoteRc = 0u;
uint32_t g_closeRc = 0u;
// Records the call before returning the chosen result, so a call made to fail still appears in the
// list.
uint32_t RemoteLoop(uint32_t dec, uint32_t enable)
{
    g_conf.push_back("remote " + std::to_string(dec) + " " + std::to_string(enable));
    return g_remoteRc;
}
uint32_t CloseLocal(uint32_t enc, uint32_t dec)
{
    g_conf.push_back("close " + std::to_string(enc) + " " + std::to_string(dec));
    return g_closeRc;
}
// Stream 100 fails on purpose: the clean-up has to go on with 101 and the streams after it all the
// same.
uint32_t DeleteEnc(uint32_t stm)
{
    g_conf.push_back("enc " + std::to_string(stm));
    return stm == 100u ? 1u : 0u;
}
uint32_t DeleteDec(uint32_t stm)
{
    g_conf.push_back("dec " + std::to_string(stm));
    return 0u;
}
void Routes()
{
    g_conf.push_back("routes");
}

NorthReply SetMode(uint32_t enc, uint32_t dec, uint32_t mode, uint32_t len = 16u)
{
    // The array is 20 bytes, longer than the record of 16, so a request with a length of 17 still
    // reads inside it.
    const uint32_t body[5] = {enc, dec, mode, 0u, 0u};
    return NorthRequest(VYRA_VIDEO_MSG_SET_LOOP_MODE, 0u, 0u, body, len);
}

NorthReply Enable(uint16_t handle, uint32_t enable)
{
    return NorthRequest(VYRA_VIDEO_MSG_SET_LOOP_START, enable, 0u, nullptr, 0u, handle);
}

std::vector<uint32_t> Words(const Notified &n)
{
    // Bytes beyond the last full word are dropped, and an empty body gives an empty list.
    std::vector<uint32_t> w(n.body.size() / 4u);
    if (!w.empty()) {
        std::memcpy(w.data(), n.body.data(), w.size() * 4u);
    }
    return w;
}

class LoopTest : public MainCtrlTest {
protected:
    void SetUp() override
    {
        MainCtrlTest::SetUp();
        // The loop reports its outcomes to a registered client, so registration comes first.
        // Clearing the list afterwards keeps anything sent on registration out of the counts.
        ASSERT_EQ(ClientInit(), VYRA_VIDEO_OK);
        Notifications().Clear();
        JbxvMcSeamResetEncSlots();
        for (uint32_t i = 0; i < VIDEO_DEC_SLOT_NUM; ++i) {
            std::memset(VideoDecSlotOf(i), 0, sizeof(VideoDecSlot));
        }
        JbxvMcSeamResetLoop();
        g_conf.clear();
        g_remoteRc = 0u;
        g_closeRc = 0u;
        JbxvMcSeamLoopCalls() = JbxvMcLoopCalls{RemoteLoop, CloseLocal, DeleteEnc, DeleteDec, Routes, nullptr};
        VioInbox().Clear();
        // The local loop's start is a message to the task named VIO, so a task of that name has to
        // be on the bus before a loop is enabled.
        vio_ = std::make_unique<vyra::test::BusTask>("VIO", 1024u, VioHandler);
        ASSERT_EQ(vio_->RegResult(), OS_MSG_OK);
    }
    void TearDown() override
    {
        // VCTL may still be using the doubles, the VIO task and the slots. The barrier waits for
        // it before they are taken away.
        Barrier();
        vio_.reset();
        JbxvMcSeamLoopCalls() = JbxvMcLoopCalls{};
        JbxvMcSeamResetLoop();
        JbxvMcSeamResetEncSlots();
        for (uint32_t i = 0; i < VIDEO_DEC_SLOT_NUM; ++i) {
            std::memset(VideoDecSlotOf(i), 0, sizeof(VideoDecSlot));
        }
        MainCtrlTest::TearDown();
    }
    std::unique_ptr<vyra::test::BusTask> vio_;
};

struct ModeCase {
    uint32_t enc;
    uint32_t dec;
    uint32_t mode;
    uint32_t len;
    uint16_t result;
    // A refusal carries the handle too, once the body was accepted as a loop record. Only a wrong
    // length is answered without data.
    bool handle;  // the reply carries the handle
};

TEST_F(LoopTest, LoopModeChecksItsBodyStreamsAndSlots)
{
    // Only decoder 3 is in use and no encoder is. Mode 0 with stream 96 therefore fails with 8,
    // while mode 1 succeeds: the remote loop needs no busy encoder slot.
    VideoDecSlotOf(3u)->state = 1u;
    const ModeCase cases[] = {
        {96u, 3u, 0u, 15u, 2u, false},   // the body is not a loop record
        {96u, 3u, 0u, 17u, 2u, false},
        {95u, 3u, 1u, 16u, 11u, true},  {108u, 3u, 1u, 16u, 11u, true},
        {96u, 28u, 1u, 16u, 12u, true},
        {96u, 3u, 0u, 16u, 8u, true},   // the encoder slot is free
        {96u, 4u, 1u, 16u, 8u, true},   // the decoder slot is free
        {96u, 3u, 2u, 16u, 2u, true},
        {96u, 3u, 1u, 16u, 0u, true},
    };
    for (const ModeCase &c : cases) {
        NorthReply r = SetMode(c.enc, c.dec, c.mode, c.len);
        ASSERT_TRUE(r.answered) << c.enc << "/" << c.dec << "/" << c.mode << "/" << c.len;
        EXPECT_EQ(r.result, c.result) << c.enc << "/" << c.dec << "/" << c.mode << "/" << c.len;
        EXPECT_EQ(r.data.size(), c.handle ? 4u : 0u);
    }
    // The last row already set the same mode. Setting it again is allowed as long as no loop runs,
    // and the handle is 1 as before.
    NorthReply ok = SetMode(96u, 3u, 1u);
    ASSERT_EQ(ok.data.size(), 4u);
    uint32_t handle = 0u;
    std::memcpy(&handle, ok.data.data(), 4);
    EXPECT_EQ(handle, 1u);
    EXPECT_TRUE(Lines().Contains("Param error, dataLen[15] != VYRA_VIDEO_LOOP_PARAM[16]"));
}

TEST_F(LoopTest, RemoteLoopStartsAndStopsAndEveryOutcomeIsNotified)
{
    VideoDecSlotOf(5u)->state = 1u;
    ASSERT_EQ(SetMode(100u, 5u, 1u).result, 0u);
    // The handle is compared before anything is started; the refused start is still notified.
    EXPECT_EQ(Enable(2u, 1u).result, 2u);  // a wrong handle
    EXPECT_EQ(Enable(1u, 1u).result, 0u);
    EXPECT_EQ(Enable(1u, 1u).result, 1u);  // already running
    // While a loop runs its mode cannot be replaced, or the stop would go to other streams than
    // the start did.
    EXPECT_EQ(SetMode(100u, 5u, 1u).result, 1u);
    // The conference's 7 is not passed on: the client gets 1, and the loop counts as running so
    // that the stop can be tried again.
    g_remoteRc = 7u;
    EXPECT_EQ(Enable(1u, 0u).result, 1u);  // the stop failed: still running
    EXPECT_TRUE(JbxvMcLoopRunning());
    g_remoteRc = 0u;
    EXPECT_EQ(Enable(1u, 0u).result, 0u);
    EXPECT_FALSE(JbxvMcLoopRunning());
    EXPECT_EQ(Enable(1u, 0u).result, 0u);  // nothing running
    std::vector<Notified> got = Notifications().WaitCount(6u);
    ASSERT_EQ(got.size(), 6u);
    // The first word is the state asked for, the second 0 for success and 1 for failure. The six
    // entries belong to the six Enable calls; the calls to SetMode add none.
    const std::vector<uint32_t> want[6] = {{1u, 1u}, {1u, 0u}, {1u, 1u}, {0u, 1u}, {0u, 0u}, {0u, 0u}};
    for (size_t i = 0; i < 6u; ++i) {
        EXPECT_EQ(got[i].id, 0u) << i;
        EXPECT_EQ(Words(got[i]), want[i]) << i;
    }
    // Only three of the six requests reach the conference: the start, the failed stop and the stop
    // that worked. Refused starts and the stop with nothing running end before it.
    EXPECT_EQ(g_conf, (std::vector<std::string>{"remote 5 1", "remote 5 0", "remote 5 0"}));
    EXPECT_TRUE(Lines().Contains("loopHandle[2] error"));
    EXPECT_TRUE(Lines().Contains("Warning: Current video loop is disable"));
}

TEST_F(LoopTest, LocalLoopGoesToVioAndClosesInTheConference)
{
    // A local loop needs both slots in use, the encoder's as well as the decoder's.
    VideoEncSlotOf(98u)->state = 1u;
    VideoDecSlotOf(2u)->state = 1u;
    ASSERT_EQ(SetMode(98u, 2u, 0u).result, 0u);
    ASSERT_EQ(Enable(1u, 1u).result, 0u);
    std::vector<VioMsg> toVio = VioInbox().WaitCount(1u);
    ASSERT_EQ(toVio.size(), 1u);
    EXPECT_EQ(toVio[0].id, 0x402Du);
    // The encoder stream travels as the sub-id and the decoder stream as the first parameter.
    EXPECT_EQ(toVio[0].sub, 98u);
    EXPECT_EQ(toVio[0].param1, 2u);
    // Without the conference's close the loop stays on.
    JbxvMcSeamLoopCalls().closeLocLoopInConf = nullptr;
    EXPECT_EQ(Enable(1u, 0u).result, 1u);
    EXPECT_TRUE(JbxvMcLoopRunning());
    JbxvMcSeamLoopCalls().closeLocLoopInConf = CloseLocal;
    EXPECT_EQ(Enable(1u, 0u).result, 0u);
    // The stop without a close function recorded nothing, so the one entry belongs to the second
    // stop.
    EXPECT_EQ(g_conf, (std::vector<std::string>{"close 98 2"}));
    // The three outcomes reached the client (none of them is left on its way to the next test).
    std::vector<Notified> got = Notifications().WaitCount(3u);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(Words(got[1]), (std::vector<uint32_t>{0u, 1u}));
}

// ---- The video proxy's death ---------------------------------------------------------------------

std::mutex g_lock;
std::vector<std::string> g_vdm;
// Keeps the three calls the clean-up test asks about and lets the others pass unrecorded. It may
// run on VCTL's thread, hence the lock.
bool Hook(NeighbourCall &call, int *)
{
    std::lock_guard<std::mutex> g(g_lock);
    const std::string name = call.name;
    if (name == "VideoDeviceInit") {
        g_vdm.push_back(name + " " + call.text);
    } else if (name == "VideoVdmSetViMainStreamSrc" || name == "VideoVdmSetExtvpWirelessSrc") {
        g_vdm.push_back(name + " " + std::to_string(call.args[0]));
    }
    return false;
}

TEST_F(LoopTest, ProxyDeathReportsThePortsDeletesTheStreamsAndRegistersAgain)
{
    // First every input port gets values that keep it out of the report, so that only the four set
    // up next can matter.
    for (uint32_t p = 0; p < VIDEO_IN_PORT_NUM; ++p) {
        VideoInPortRecord *rec = VideoInPortRecordAt(p);
        rec->info.reserved80 = 0u;
        rec->info.portType = 23u;
    }
    struct In {
        uint32_t port;
        uint8_t physic;
        uint32_t type;
    };
    // Ports 2 and 9 are to be reported, one for each rule: flag 1 with type 3, and type 16 without
    // the flag. Ports 4 and 10 swap in types that do not fit, 7 with the flag and 3 without it.
    for (const In &in : {In{2u, 1u, 3u}, In{4u, 1u, 7u}, In{9u, 0u, 16u}, In{10u, 0u, 3u}}) {
        VideoInPortRecord *rec = VideoInPortRecordAt(in.port);
        rec->info.reserved80 = in.physic;
        rec->info.portType = in.type;
        rec->info.portStatus = 1;
        // The name is there to be missed: the notification must carry the port number and zeros,
        // not the old record.
        std::memcpy(rec->info.portName, "keep", 5);
    }
    std::vector<VyraVideoOutPortInfo> savedCfg;
    std::vector<VideoOutPortRecord> savedRec;
    for (uint32_t p = 0; p < VIDEO_OUT_PORT_NUM; ++p) {
        savedCfg.push_back(*VideoOutPortCfgInfoAt(p));
        savedRec.push_back(*VideoOutPortRecordAt(p));
        VideoOutPortCfgInfoAt(p)->reserved72 = 0u;
        VideoOutPortRecordAt(p)->portType = 4u;
    }
    // The outputs follow the same plan: 1 (flag and type 2) and 6 (type 1 without the flag) are
    // reported, while 3 has the flag but type 0 and is left out.
    VideoOutPortCfgInfoAt(1u)->reserved72 = 1u;
    VideoOutPortRecordAt(1u)->portType = 2u;
    VideoOutPortRecordAt(1u)->plug = 1u;
    VideoOutPortCfgInfoAt(3u)->reserved72 = 1u;
    VideoOutPortRecordAt(3u)->portType = 0u;
    VideoOutPortRecordAt(6u)->portType = 1u;
    JbxvMcSetWirelessSrc(55u);
    {
        std::lock_guard<std::mutex> g(g_lock);
        g_vdm.clear();
    }
    VideoNeighbourSeamSetHook(Hook);
    // A running loop is needed to show that the clean-up stops it before it deletes streams.
    VideoDecSlotOf(4u)->state = 1u;
    ASSERT_EQ(SetMode(96u, 4u, 1u).result, 0u);
    ASSERT_EQ(Enable(1u, 1u).result, 0u);
    // Everything VCTL sent the client before the loop-state notification comes before it too.
    for (size_t n = 1u;; ++n) {
        std::vector<Notified> seen = Notifications().WaitCount(n);
        ASSERT_EQ(seen.size(), n);
        if (seen.back().id == 0u) {
            break;
        }
    }
    Notifications().Clear();
    g_conf.clear();

    const TagJbxvSmsg die{0u, 0u, 0x2055u, 0u, 0u, 0u};
    ASSERT_EQ(JBXV_SendMsgInSameCpu(TASKIDX_COMMON, TASKIDX_VCTL, &die), 0);
    // VCTL has done the whole clean-up when this returns, so the hook can be removed and the lists
    // read.
    Barrier();
    VideoNeighbourSeamSetHook(nullptr);
    std::vector<Notified> got = Notifications().WaitCount(5u);
    ASSERT_EQ(got.size(), 5u);
    // Inputs come first, then outputs, each in rising port order, and a last notification with
    // four zero bytes closes the sequence.
    const uint32_t ids[5] = {102u, 102u, 100u, 100u, 206u};
    const uint32_t ports[4] = {2u, 9u, 1u, 6u};
    for (size_t i = 0; i < 5u; ++i) {
        EXPECT_EQ(got[i].id, ids[i]) << i;
        if (i < 4u) {
            std::vector<uint8_t> zero(got[i].body.size(), 0u);
            ASSERT_GE(got[i].body.size(), 4u);
            uint32_t port = 0u;
            std::memcpy(&port, got[i].body.data(), 4);
            EXPECT_EQ(port, ports[i]) << i;
            std::memset(zero.data(), 0, zero.size());
            std::memcpy(zero.data(), &port, 4);
            EXPECT_EQ(got[i].body, zero) << i;  // otherwise zeroed
        } else {
            EXPECT_EQ(got[i].body, std::vector<uint8_t>(4u, 0u));
        }
    }
    EXPECT_EQ(VideoInPortRecordAt(2u)->info.portStatus, 0);
    EXPECT_EQ(VideoInPortRecordAt(10u)->info.portStatus, 1);  // neither rule takes it
    EXPECT_EQ(VideoOutPortRecordAt(1u)->plug, 0u);
    EXPECT_FALSE(JbxvMcLoopRunning());
    // The expected order is loop stop, encoders 96 to 107, decoders 0 to 27, then the routes: 1 +
    // 12 + 28 + 1 = 42 calls. "enc 101" follows "enc 100" although that deletion failed.
    std::vector<std::string> want = {"remote 4 0"};
    for (uint32_t s = 96u; s <= 107u; ++s) {
        want.push_back("enc " + std::to_string(s));
    }
    for (uint32_t s = 0u; s <= 27u; ++s) {
        want.push_back("dec " + std::to_string(s));
    }
    want.push_back("routes");
    EXPECT_EQ(g_conf, want);
    {
        std::lock_guard<std::mutex> g(g_lock);
        ASSERT_EQ(g_vdm.size(), 3u);
        EXPECT_EQ(g_vdm[0], "VideoDeviceInit 1");
        // Only the beginning is compared, so the source number is left open here; the wireless
        // source must be the 55 set before.
        EXPECT_EQ(g_vdm[1].rfind("VideoVdmSetViMainStreamSrc ", 0), 0u);
        EXPECT_EQ(g_vdm[2], "VideoVdmSetExtvpWirelessSrc 55");
    }
    EXPECT_TRUE(Lines().Contains("Videoproxy died, notify this event"));
    // The input ports are numbered from 0, so this is the first number that belongs to none of
    // them.
    JbxvMcSetWirelessSrc(VIDEO_IN_PORT_NUM);
    for (uint32_t p = 0; p < VIDEO_OUT_PORT_NUM; ++p) {
        *VideoOutPortCfgInfoAt(p) = savedCfg[p];
        *VideoOutPortRecordAt(p) = savedRec[p];
    }
    // The input records were overwritten without a copy, so the shipped configuration is loaded
    // again at the end, and that has to succeed.
    const std::string dir = SHIPPED_VIDEO_CONFIG_DIR;
    EXPECT_EQ(VyraVideoLoadXmlCfg(dir.c_str()), 0u);
}

}  // namespace video_loop
