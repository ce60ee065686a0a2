// The system-control messages through the real VCTL: the AI link with the output-port calls
// recorded, window reports and camera-control results as notifications, the third-party and
// proxy notices, the media control's restart and the process end asked by a slave CPU.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "main_ctrl_fixture.h"
#include "main_ctrl_internal.h"
#include "master_test_support.h"
#include "task_inbox.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_paths.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"
#include "vyra_video_vio.h"

// Named, not anonymous: the test sources of this program are compiled as one unit.
namespace sys_messages {

using main_ctrl_test::MainCtrlTest;
using main_ctrl_test::Notifications;
using main_ctrl_test::Notified;
using video_master_test::Lines;

// Step appends here without a lock. The tests clear or read it only after Barrier(), when VCTL has
// handled what was posted.
std::vector<std::string> g_calls;  // VCTL's thread; read after a barrier
uint32_t g_failAt = 0u;            // the output call that fails (1-based), 0 none
// The name is recorded before the comparison, so g_failAt counts from 1 since the last clear. With
// g_failAt 2, "vo open 6" returns 0 and "vo get 6" is still recorded but returns 1. A value of 0
// never matches, because the size is at least 1 by then.
uint32_t Step(const std::string &name)
{
    g_calls.push_back(name);
    return g_calls.size() == g_failAt ? 1u : 0u;
}
// The port number doubles as the engine number, so a 6 in the later calls shows that the link
// passed on what the open returned.
uint32_t VoOpen(uint32_t port, uint32_t *eng)
{
    *eng = port;
    return Step("vo open " + std::to_string(port));
}
uint32_t VoGet(uint32_t eng, VyraVideoOutPortParam *p)
{
    p->width = 1920u;
    p->height = 1080u;
    return Step("vo get " + std::to_string(eng));
}
uint32_t VoSet(uint32_t eng, const VyraVideoOutPortParam *)
{
    return Step("vo set " + std::to_string(eng));
}
uint32_t VoSrc(uint32_t eng, const VyraVideoOutMultiPic *pic)
{
    uint32_t w = 0u;
    uint32_t port = 0u;
    // Width and input port are read by byte offset, 4 and 4 + 20 + 4 = 28. A change to the layout
    // of VyraVideoOutMultiPic would alter the recorded text without a compile error.
    std::memcpy(&w, reinterpret_cast<const uint8_t *>(pic) + 4, 4);
    std::memcpy(&port, reinterpret_cast<const uint8_t *>(pic) + 4 + 20 + 4, 4);
    return Step("vo src " + std::to_string(eng) + " pics " + std::to_string(pic->picNum) + " w " + std::to_string(w) +
                " in " + std::to_string(port));
}
uint32_t VoClose(uint32_t eng)
{
    return Step("vo close " + std::to_string(eng));
}
// Return code of Setting: nonzero plays an absent setting, 0 a present one. The value 3 is written
// in both cases, so only this code can make the delete path close the port.
int g_settingRc = 1;
int Setting(const char *, uint32_t *v)
{
    *v = 3u;
    return g_settingRc;
}
uint32_t g_exits = 0u;
// Counts instead of ending the process, so the test survives the request and can check how often
// it was made.
void Exit()
{
    ++g_exits;
}
// Reports a single slave CPU, number 9. Process-end requests naming another CPU must therefore be
// ignored.
uint32_t Slaves(uint32_t *list, uint32_t)
{
    list[0] = 9u;
    return 1u;
}

// Must differ from the ids VCTL sends to VIO, since VioHandler takes this id as the marker and
// returns before giving back any memory.
constexpr uint16_t kMarker = 0x7FFCu;
video_master_test::TaskInbox<uint16_t> &Markers()
{
    static video_master_test::TaskInbox<uint16_t> inbox;
    return inbox;
}

// VIO's place for the input side of the link: messages taken, blocks and buffers given back.
int VioHandler(TagMsgBlock *msg)
{
    JBXV_S_MESSAGE view{};
    if (ParseSimpleMsg(msg, &view) != 0) {
        return 0;
    }
    if (view.usMsgID == kMarker) {
        Markers().Add(kMarker);
        return 0;
    }
    // Without a pointer in the first parameter there is nothing to give back.
    if (view.ulParam1 == 0u) {
        return 0;
    }
    // The type word decides who gets the memory back. A value strictly between JBXV_BUFFER_NULL
    // and JBXV_BUFFER_BUTT is a pool buffer and returns to its pool with its length and type;
    // otherwise only message 0x4005 carries a block to free.
    const uint32_t type = msg->params[VYRA_VIDEO_INLINE_BUFTYPE_WORD];
    if (type > JBXV_BUFFER_NULL && type < JBXV_BUFFER_BUTT) {
        (void)JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(view.ulParam1), view.ulParam2, type, __func__,
                                         __LINE__);
    } else if (view.usMsgID == 0x4005u) {
        VIO_McMntMemFreeMem(__FILE__, __LINE__, reinterpret_cast<void *>(view.ulParam1), 0u);
    }
    return 0;
}

void Post(uint16_t id, uint16_t sub, uintptr_t p1 = 0u, uint32_t p2 = 0u)
{
    const TagJbxvSmsg m{0u, 0u, id, sub, p1, p2};
    // A failed ASSERT in a helper leaves only the helper, so the calling test would carry on after
    // a send error.
    ASSERT_EQ(JBXV_SendMsgInSameCpu(TASKIDX_COMMON, TASKIDX_VCTL, &m), 0);
}

// Gives each test one usable input, port 5, with a closed engine, recorded output calls and a
// stand-by VIO task that takes what VCTL sends to the input side.
class SysTest : public MainCtrlTest {
protected:
    void SetUp() override
    {
        MainCtrlTest::SetUp();
        ASSERT_EQ(ClientInit(), VYRA_VIDEO_OK);
        Notifications().Clear();
        g_calls.clear();
        g_failAt = 0u;
        g_settingRc = 1;
        g_exits = 0u;
        // Installed before a test posts its first message, so the output calls made for it land in
        // g_calls.
        JbxvMcSeamSysCalls() =
            JbxvMcSysCalls{VoOpen, VoGet, VoSet, VoSrc, VoClose, nullptr, Setting, Slaves, Exit};
        chip_ = GetChipPortInfo();
        // The chip table is shared with the other tests, so the entry is kept and put back in
        // TearDown.
        saved_ = chip_->viPort[5];
        VideoViPortInfo p{};
        p.portId = 5u;
        p.support = true;
        p.portType = 3u;
        chip_->viPort[5] = p;
        // The chip entry alone is not enough: the port's configuration is set from it too, and
        // engine state 0 lets the link test see the change to 1.
        VideoInPortSetCfgValue(p);
        VideoInEngineAt(5u)->state = 0u;
        vio_ = std::make_unique<vyra::test::BusTask>("VIO", 1024u, VioHandler);
        ASSERT_EQ(vio_->RegResult(), OS_MSG_OK);
    }
    void TearDown() override
    {
        // VCTL must be idle first. Its last messages to VIO are then already queued ahead of the
        // marker sent below, and the seams can be replaced without a call in progress.
        Barrier();
        // Everything VCTL sent VIO is taken before the task goes (its blocks would be lost).
        Markers().Clear();
        const TagJbxvSmsg marker{0u, 0u, kMarker, 0u, 0u, 0u};
        const uint32_t cpu = JBXV_GetLocalCpuId();
        EXPECT_EQ(JBXV_SendMsg(cpu, TASKIDX_COMMON, cpu, TASKIDX_VIO, marker), 0);
        EXPECT_EQ(Markers().WaitCount(1u).size(), 1u);
        vio_.reset();
        JbxvMcSeamSysCalls() = JbxvMcSysCalls{};
        JbxvMcSetMainViPort(0u);
        chip_->viPort[5] = saved_;
        const std::string dir = SHIPPED_VIDEO_CONFIG_DIR;
        // The load fills the input ports from the chip table, so it has to come after entry 5 is
        // restored.
        EXPECT_EQ(VyraVideoLoadXmlCfg(dir.c_str()), 0u);
        EXPECT_EQ(VideoInEngInit(), 0u);
        MainCtrlTest::TearDown();
    }
    VideoChipPortInfo *chip_ = nullptr;
    VideoViPortInfo saved_{};
    std::unique_ptr<vyra::test::BusTask> vio_;
};

TEST_F(SysTest, AiLinkOpensTheMainInputAndShowsItOnOutputSix)
{
    // Both ends are refused before any output call: 0, which TearDown also sets, and 100, one past
    // the last port 99.
    for (uint32_t bad : {0u, 100u}) {
        JbxvMcSetMainViPort(bad);
        Post(0x2056u, 0u);
        Barrier();
    }
    EXPECT_TRUE(g_calls.empty());
    EXPECT_TRUE(Lines().Contains("Get main vi port error, mainPort=100"));
    JbxvMcSetMainViPort(5u);
    Post(0x2056u, 0u);
    Barrier();
    EXPECT_EQ(VideoInEngineAt(5u)->state, 1u);
    // These log texts belong to failed input calls, so their absence shows that open, get and set
    // of the input went through.
    for (const char *line : {"VyraVideoViOpen, ret", "VyraVideoViGetParam, ret", "VyraVideoViSetParam, ret"}) {
        EXPECT_FALSE(Lines().Contains(line)) << line;
    }
    EXPECT_EQ(g_calls, (std::vector<std::string>{"vo open 6", "vo get 6", "vo set 6", "vo src 6 pics 1 w 1920 in 5"}));
    // The first failure ends it; nothing is closed again.
    g_calls.clear();
    g_failAt = 2u;
    Post(0x2056u, 0u);
    Barrier();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"vo open 6", "vo get 6"}));
    EXPECT_TRUE(Lines().Contains("VyraVideoVoGetParam, ret=0x1 outEngNo=6"));
    // Deleting with the setting absent clears the source and leaves the port open.
    g_calls.clear();
    g_failAt = 0u;
    Post(0x2057u, 0u);
    Barrier();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"vo src 6 pics 0 w 0 in 0"}));
    g_settingRc = 0;
    g_calls.clear();
    Post(0x2057u, 0u);
    Barrier();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"vo src 6 pics 0 w 0 in 0", "vo close 6"}));
}

TEST_F(SysTest, ReportsBecomeNotificationsWithinTheirSizes)
{
    std::vector<uint8_t> report(80u, 0u);
    report[0] = 7u;
    main_ctrl_test::PostBufferToVctl(0x206Cu, 0u, report);
    // One byte over the 80 that fit. This report is dropped with "memcpy error", so seven posts
    // give six notifications and the single 109 comes from the next one.
    std::vector<uint8_t> tooLong(81u, 1u);
    main_ctrl_test::PostBufferToVctl(0x206Eu, 0u, tooLong);
    main_ctrl_test::PostBufferToVctl(0x206Eu, 0u, report);
    const int32_t result[3] = {2, 18, 5};
    std::vector<uint8_t> res(12u);
    std::memcpy(res.data(), result, 12);
    main_ctrl_test::PostBufferToVctl(0x206Du, 0u, res);
    Post(0x2058u, 0u);
    Post(0x2053u, 0u, 44u, 3u);
    Post(0x206Bu, 0u);
    std::vector<Notified> got = Notifications().WaitCount(6u);
    ASSERT_EQ(got.size(), 6u);
    const uint32_t ids[6] = {107u, 109u, 108u, 108u, 105u, 207u};
    for (size_t i = 0; i < 6u; ++i) {
        EXPECT_EQ(got[i].id, ids[i]) << i;
    }
    EXPECT_EQ(got[0].body, report);
    EXPECT_EQ(got[2].body, res);
    // Message 0x2058 carries no data; VCTL builds this second 108 body itself, with 25 and 14 in
    // its last two words.
    int32_t cover[3];
    std::memcpy(cover, got[3].body.data(), 12);
    EXPECT_EQ(cover[1], 25);
    EXPECT_EQ(cover[2], 14);
    uint32_t event[3];
    std::memcpy(event, got[4].body.data(), 12);
    EXPECT_EQ(event[0], 44u);
    EXPECT_EQ(event[1], 2u);
    EXPECT_EQ(event[2], 1u);
    EXPECT_TRUE(Lines().Contains("memcpy error"));
}

TEST_F(SysTest, ProcessEndOnlyForASlaveCpuAndRestartResetsOnlyAnInitialisedService)
{
    // The sub id names the CPU. Neither the local CPU nor 4 is in the list Slaves returns, so both
    // are ignored; 9 is in it and ends the process once.
    Post(0x2059u, static_cast<uint16_t>(JBXV_GetLocalCpuId()));
    Post(0x2059u, 4u);
    Barrier();
    EXPECT_EQ(g_exits, 0u);
    EXPECT_TRUE(Lines().Contains("not a slave cpu of this terminal: ignored"));
    Post(0x2059u, 9u);
    Barrier();
    EXPECT_EQ(g_exits, 1u);
    ASSERT_TRUE(JbxvMcServiceInitialised());
    Post(0x2071u, 0u);
    Barrier();
    EXPECT_FALSE(JbxvMcServiceInitialised());
    EXPECT_TRUE(Lines().Contains("Video service reset start"));
    // The line from the first restart would still be found, so the log is emptied before the
    // second request, which meets a service no longer initialised.
    Lines().Clear();
    Post(0x2071u, 0u);
    Barrier();
    EXPECT_FALSE(Lines().Contains("Video service reset start"));
}

}  // namespace sys_messages
