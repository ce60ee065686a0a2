// The client's input-port requests through the real client and VCTL, against a test VIO task
// that keeps what it is sent, a test VDM task and the device manager's double.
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
#include "vyra_video_buffer.h"
#include "vyra_video_conf.h"
#include "vyra_video_device_info.h"
#include "vyra_video_vio.h"

// Named, not anonymous: the test sources of this program are compiled as one unit.
namespace vi_requests {

using main_ctrl_test::MainCtrlTest;
using main_ctrl_test::NorthReply;
using main_ctrl_test::NorthRequest;
using video_master_test::Lines;

// Id of the message VioSettled sends to mark the end of VIO's traffic. It must differ from the ids
// the tests count, such as 0x4000 or 0x4005, or VioSettled would stop at a real message.
constexpr uint16_t kMarker = 0x7FFDu;

// A message as the test tasks keep it. When it carried a buffer, data holds a copy of the bytes
// and p1 is the address of memory that goes back to its owner, so do not follow p1.
struct TaskMsg {
    uint16_t id;
    uint16_t sub;
    uintptr_t p1;
    uint32_t p2;
    std::vector<uint8_t> data;
};
video_master_test::TaskInbox<TaskMsg> &VioInbox()
{
    static video_master_test::TaskInbox<TaskMsg> inbox;
    return inbox;
}
video_master_test::TaskInbox<TaskMsg> &VdmInbox()
{
    static video_master_test::TaskInbox<TaskMsg> inbox;
    return inbox;
}
// Shared by both test tasks: copies the message and its pool buffer, gives the buffer back, then
// adds the copy to the inbox. A message that does not parse is dropped and still answered with 0.
int Keep(TagMsgBlock *msg, video_master_test::TaskInbox<TaskMsg> &inbox)
{
    JBXV_S_MESSAGE view{};
    if (ParseSimpleMsg(msg, &view) != 0) {
        return 0;
    }
    TaskMsg m{view.usMsgID, view.usSubMsgID, view.ulParam1, view.ulParam2, {}};
    const uint32_t type = msg->params[VYRA_VIDEO_INLINE_BUFTYPE_WORD];
    // The inline type word tells whether ulParam1 is an address. Without this check a plain
    // number, such as the 20 that VDM gets as its first parameter, would be read as a buffer. The
    // bounds are exclusive, so the null type and the end marker do not count as pools.
    if (type > JBXV_BUFFER_NULL && type < JBXV_BUFFER_BUTT && view.ulParam1 != 0u) {
        const auto *p = reinterpret_cast<const uint8_t *>(view.ulParam1);
        m.data.assign(p, p + view.ulParam2);
        (void)JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(view.ulParam1), view.ulParam2, type, __func__,
                                         __LINE__);
    }
    // Added after the buffer has gone back, so a test that sees the message can rely on the return
    // having been made.
    inbox.Add(std::move(m));
    return 0;
}
// The input parameters and the connection records come as blocks of the logic's own memory,
// which its task frees.
bool IsBlock(uint16_t id)
{
    // These messages carry no pool type, so the id is what tells VioHandler that ulParam1 is an
    // address to copy and free. An id missing here falls through to Keep, which stores the address
    // as a bare number and frees nothing.
    return id == 0x4005u || id == 0x4009u || id == 0x400Au || id == 0x400Du;
}
int VioHandler(TagMsgBlock *msg)
{
    JBXV_S_MESSAGE view{};
    const uint32_t type = msg->params[VYRA_VIDEO_INLINE_BUFTYPE_WORD];
    const bool pooled = type > JBXV_BUFFER_NULL && type < JBXV_BUFFER_BUTT;
    // Parsing comes first because it fills view. Pool buffers are kept out of this branch since
    // they go back through JBXV_ReturnBuffer_FuncLine in Keep, not through VIO_McMntMemFreeMem.
    if (ParseSimpleMsg(msg, &view) == 0 && !pooled && IsBlock(view.usMsgID) && view.ulParam1 != 0u) {
        const auto *p = reinterpret_cast<const uint8_t *>(view.ulParam1);
        VioInbox().Add(TaskMsg{view.usMsgID, view.usSubMsgID, view.ulParam1, view.ulParam2,
                               std::vector<uint8_t>(p, p + view.ulParam2)});
        VIO_McMntMemFreeMem(__FILE__, __LINE__, reinterpret_cast<void *>(view.ulParam1), 0u);
        return 0;
    }
    return Keep(msg, VioInbox());
}
int VdmHandler(TagMsgBlock *msg)
{
    return Keep(msg, VdmInbox());
}

// What VIO was sent before this call.
std::vector<TaskMsg> VioSettled()
{
    // The marker joins VIO's queue behind what has been sent, so its arrival shows that the rest
    // was handled. The sender must be done by then, with its request answered or Barrier called.
    // The inbox is emptied at the end, so the next call returns newer messages.
    const TagJbxvSmsg marker{0u, 0u, kMarker, 0u, 0u, 0u};
    const uint32_t cpu = JBXV_GetLocalCpuId();
    EXPECT_EQ(JBXV_SendMsg(cpu, TASKIDX_COMMON, cpu, TASKIDX_VIO, marker), 0);
    // Waits for one message more at a time, since the number ahead of the marker is not known.
    // With 0x4000 and 0x4005 queued, the marker is third and the loop ends with want at 3 at the
    // latest. Fewer messages than want means the wait ran out.
    for (size_t want = 1u;; ++want) {
        std::vector<TaskMsg> all = VioInbox().WaitCount(want);
        if (all.size() < want) {
            ADD_FAILURE() << "VIO's marker did not arrive";
            return all;
        }
        if (all.back().id == kMarker) {
            all.pop_back();
            VioInbox().Clear();
            return all;
        }
    }
}

size_t CountId(const std::vector<TaskMsg> &msgs, uint16_t id)
{
    size_t n = 0u;
    for (const TaskMsg &m : msgs) {
        n += m.id == id ? 1u : 0u;
    }
    return n;
}

std::mutex g_lock;
std::vector<std::string> g_dev;
int g_openRc = 0;
// Records the three port calls as name and port, for example "VideoOpenViPort 5", in the order
// they come. Returning true means *result was set here; for close and enable it notes the call,
// leaves *result alone and returns false.
bool Hook(NeighbourCall &call, int *result)
{
    std::lock_guard<std::mutex> g(g_lock);
    const std::string name = call.name;
    if (name == "VideoOpenViPort" || name == "VideoCloseViPort" || name == "VideoEnableViPort") {
        g_dev.push_back(name + " " + std::to_string(call.args[0]));
        if (name == "VideoOpenViPort") {
            *result = g_openRc;
            return true;
        }
    }
    return false;
}

uint32_t g_starts = 0u;
int32_t Start(uint32_t)
{
    ++g_starts;
    return 0;
}
int32_t Stop(uint32_t)
{
    return 0;
}
void *NoSymbol(const char *)
{
    return nullptr;
}

// Builds a supported chip entry. The port number is stored in the entry and does not depend on the
// slot, which lets SetUp place the same port in two slots.
VideoViPortInfo ChipPort(uint32_t port, bool physic)
{
    VideoViPortInfo p{};
    p.portId = port;
    p.support = true;
    p.portType = 3u;
    std::snprintf(p.portName, sizeof p.portName, "in-%u", port);
    p.physic = physic;
    p.framerate = 30u;
    return p;
}

// Runs the requests against three known inputs: 5, the physical 7, and 99. The chip table, the
// device hook, the input/output calls and the encoder slots are global, so TearDown has to undo
// what SetUp changes in them.
class ViRequestTest : public MainCtrlTest {
protected:
    void SetUp() override
    {
        MainCtrlTest::SetUp();
        ASSERT_EQ(ClientInit(), VYRA_VIDEO_OK);
        chip_ = GetChipPortInfo();
        ASSERT_NE(chip_, nullptr);
        saved_.assign(chip_->viPort, chip_->viPort + VIDEO_VI_PORT_NUM);
        for (VideoViPortInfo &p : chip_->viPort) {
            p.support = false;
        }
        chip_->viPort[0] = ChipPort(5u, false);
        chip_->viPort[1] = ChipPort(7u, true);
        chip_->viPort[2] = ChipPort(99u, false);
        chip_->viPort[5] = ChipPort(5u, false);  // the engine look-up reads the chip entry by port
        chip_->viPort[7] = ChipPort(7u, true);
        chip_->viPort[99] = ChipPort(99u, false);
        const std::string dir = SHIPPED_VIDEO_CONFIG_DIR;
        ASSERT_EQ(VyraVideoLoadXmlCfg(dir.c_str()), 0u);
        ASSERT_EQ(VideoInEngInit(), 0u);
        JbxvMcSeamResetEncSlots();
        JBXV_StmInit();
        {
            std::lock_guard<std::mutex> g(g_lock);
            g_dev.clear();
        }
        g_openRc = 0;
        g_starts = 0u;
        VideoNeighbourSeamSetHook(Hook);
        JbxvMcSeamViVio() = JbxvMcViVioCalls{Start, Stop, nullptr, nullptr, nullptr, NoSymbol};
        VioInbox().Clear();
        VdmInbox().Clear();
        vio_ = std::make_unique<vyra::test::BusTask>("VIO", 1024u, VioHandler);
        vdm_ = std::make_unique<vyra::test::BusTask>("VDM", 1024u, VdmHandler);
        ASSERT_EQ(vio_->RegResult(), OS_MSG_OK);
        ASSERT_EQ(vdm_->RegResult(), OS_MSG_OK);
    }
    void TearDown() override
    {
        // Order matters: Barrier lets VCTL finish what it sends, VioSettled lets the VIO task take
        // it in and free its blocks, and then the tasks can go.
        Barrier();
        (void)VioSettled();
        vio_.reset();
        vdm_.reset();
        VideoNeighbourSeamSetHook(nullptr);
        JbxvMcSeamViVio() = JbxvMcViVioCalls{};
        std::copy(saved_.begin(), saved_.end(), chip_->viPort);
        const std::string dir = SHIPPED_VIDEO_CONFIG_DIR;
        EXPECT_EQ(VyraVideoLoadXmlCfg(dir.c_str()), 0u);
        EXPECT_EQ(VideoInEngInit(), 0u);
        JbxvMcSeamResetEncSlots();
        JBXV_StmInit();
        MainCtrlTest::TearDown();
    }
    static uint32_t Engine(const NorthReply &r)
    {
        // Stays when the reply is not exactly four bytes long, so a missing answer cannot pass for
        // engine 0. The port count is read through this too.
        uint32_t e = 0xFFFFFFFFu;
        if (r.data.size() == 4u) {
            std::memcpy(&e, r.data.data(), 4);
        }
        return e;
    }
    VideoChipPortInfo *chip_ = nullptr;
    std::vector<VideoViPortInfo> saved_;
    std::unique_ptr<vyra::test::BusTask> vio_;
    std::unique_ptr<vyra::test::BusTask> vdm_;
};

TEST_F(ViRequestTest, PortListAndOpen)
{
    NorthReply count = NorthRequest(5u, 0u);
    ASSERT_EQ(count.data.size(), 4u);
    EXPECT_EQ(Engine(count), 3u);
    NorthReply many = NorthRequest(6u, 101u);
    EXPECT_EQ(many.result, 2u);
    EXPECT_TRUE(many.data.empty());
    NorthReply four = NorthRequest(6u, 4u);
    EXPECT_EQ(four.result, 0u);
    ASSERT_EQ(four.data.size(), 4u * sizeof(VyraVideoInPortInfo));
    VyraVideoInPortInfo rec[4];
    std::memcpy(rec, four.data.data(), sizeof rec);
    EXPECT_EQ(rec[0].videoPort, 5u);
    EXPECT_EQ(rec[1].videoPort, 7u);
    EXPECT_EQ(rec[2].videoPort, 99u);
    EXPECT_EQ(std::vector<uint8_t>(four.data.begin() + 3 * sizeof rec[0], four.data.end()),
              std::vector<uint8_t>(sizeof rec[0], 0u));  // the fourth record all zero

    // Two kinds of bad port: 100 lies outside the range and gets no data, while 40 is in range but
    // not supported and gets the engine number 100, which stands for none.
    NorthReply beyond = NorthRequest(9u, 100u);
    EXPECT_EQ(beyond.result, 3u);
    EXPECT_TRUE(beyond.data.empty());
    NorthReply missing = NorthRequest(9u, 40u);
    EXPECT_EQ(missing.result, 3u);
    EXPECT_EQ(Engine(missing), 100u);
    NorthReply ok = NorthRequest(9u, 5u);
    EXPECT_EQ(ok.result, 0u);
    EXPECT_EQ(Engine(ok), 5u);
    // The virtual display fails to open: the engine stays open and the answer is 1.
    g_openRc = 1;
    NorthReply display = NorthRequest(9u, 99u);
    EXPECT_EQ(display.result, 1u);
    EXPECT_EQ(Engine(display), 99u);
    EXPECT_EQ(VideoInEngineAt(99u)->state, 1u);
    std::vector<TaskMsg> toVio = VioSettled();
    EXPECT_EQ(CountId(toVio, 0x4000u), 1u);  // VIO opened only port 5
    {
        std::lock_guard<std::mutex> g(g_lock);
        EXPECT_EQ(g_dev, (std::vector<std::string>{"VideoOpenViPort 5", "VideoOpenViPort 99"}));
    }
    EXPECT_TRUE(Lines().Contains("Open vi device[99] failed ret[1]"));
    // Closing twice: the second does nothing.
    EXPECT_EQ(NorthRequest(11u, 99u).result, 0u);
    EXPECT_EQ(NorthRequest(11u, 99u).result, 0u);
    // VIO hears of the close once, although port 99's failed open had not been passed to it.
    EXPECT_EQ(CountId(VioSettled(), 0x4001u), 1u);
}

struct ParamCase {
    uint32_t engine;
    uint32_t rotation;
    uint32_t depth;
    uint16_t result;
};

TEST_F(ViRequestTest, ParametersAreCheckedStoredAndSentToVio)
{
    ASSERT_EQ(NorthRequest(9u, 5u).result, 0u);
    (void)VioSettled();
    VideoInPortRecordAt(5u)->info.frameRate = 0x13Cu;  // only the low byte goes on
    std::memcpy(VideoInPortRecordAt(5u)->uniqueName, "uniq", 5);
    // The refusals in order: rotation 45; depth 6, one above the accepted 5; engine 7, known but
    // not open; engine 100, out of range. The last row passes, and its rotation of 270 occurs in
    // no other row.
    const ParamCase cases[] = {
        {5u, 45u, 2u, 2u}, {5u, 90u, 6u, 2u}, {7u, 90u, 2u, 7u}, {100u, 90u, 2u, 3u}, {5u, 270u, 5u, 0u},
    };
    for (const ParamCase &c : cases) {
        // The body is ten words, with the width in word 0, the rotation in 4, the depth in 8 and
        // the adapt mode in 9. Request 13 answers in forty bytes too, the rotation again in word
        // 4.
        uint32_t w[10] = {1280u, 720u, 0u, 0u, c.rotation, 2u, 1u, 3u, c.depth, 4u};
        reinterpret_cast<uint8_t *>(w)[13] = 1u;  // mirror
        NorthReply r = NorthRequest(12u, c.engine, 0u, w, sizeof w);
        ASSERT_TRUE(r.answered);
        EXPECT_EQ(r.result, c.result) << c.engine << "/" << c.rotation << "/" << c.depth;
    }
    // One byte short of the 40 the request needs: it is dropped with no answer, not refused with a
    // code.
    uint8_t shortBody[39] = {};
    EXPECT_FALSE(NorthRequest(12u, 5u, 0u, shortBody, sizeof shortBody, 0u, 300u).answered);
    std::vector<TaskMsg> toVio = VioSettled();
    ASSERT_EQ(CountId(toVio, 0x4005u), 1u);
    const TaskMsg &set = toVio.back();
    ASSERT_EQ(set.data.size(), sizeof(VIO_S_VI_PORT_PARAM));
    VIO_S_VI_PORT_PARAM vio;
    std::memcpy(&vio, set.data.data(), sizeof vio);
    EXPECT_EQ(vio.ucVideoPixel, 135u);
    EXPECT_EQ(vio.ucFrameRate, 0x3Cu);
    EXPECT_EQ(vio.ucInPortMode, 3u);
    EXPECT_EQ(vio.uwRotationType, 270u);
    EXPECT_EQ(vio.uwWidth, 1280u);
    EXPECT_EQ(vio.udwColorDepth, 5u);
    EXPECT_EQ(vio.udwColorSpace, 3u);
    EXPECT_EQ(vio.bMirror, 1u);
    EXPECT_EQ(vio.colorGamut, 2u);
    EXPECT_EQ(vio.rest[0], 4u);  // the adapt mode
    EXPECT_STREQ(reinterpret_cast<const char *>(vio.rest + 1320), "uniq");
    NorthReply get = NorthRequest(13u, 5u);
    ASSERT_EQ(get.data.size(), 40u);
    uint32_t back[10];
    std::memcpy(back, get.data.data(), sizeof back);
    EXPECT_EQ(back[4], 270u);
    EXPECT_EQ(NorthRequest(13u, 7u).data, std::vector<uint8_t>(40u, 0u));
    // The device-manager task hears of the mirror setting in every accepted case.
    std::vector<TaskMsg> toVdm = VdmInbox().WaitCount(1u);
    ASSERT_EQ(toVdm.size(), 1u);
    EXPECT_EQ(toVdm[0].sub, 5u);
    EXPECT_EQ(toVdm[0].p1, 20u);
    EXPECT_EQ(toVdm[0].p2, 1u);
}

TEST_F(ViRequestTest, ConnectStartAndTheirChecks)
{
    ASSERT_EQ(NorthRequest(9u, 5u).result, 0u);
    ASSERT_EQ(NorthRequest(9u, 7u).result, 0u);
    // Connecting needs an encoder slot in use whose stream is also enabled. The test sets both by
    // hand for 96 and 97 and leaves 98 without.
    VideoEncSlotOf(96u)->state = 1u;
    VideoEncSlotOf(97u)->state = 1u;
    JBXV_Stm_SetEnableIcon(96u, 1u);
    JBXV_Stm_SetEnableIcon(97u, 1u);
    // 95 is just below the first encoder stream, 96; 98 is an encoder stream that is not in
    // service; engine 6 was not opened.
    EXPECT_EQ(NorthRequest(14u, 5u, 95u).result, 11u);
    EXPECT_EQ(NorthRequest(14u, 5u, 98u).result, 8u);
    EXPECT_EQ(NorthRequest(14u, 6u, 96u).result, 7u);
    EXPECT_EQ(NorthRequest(14u, 7u, 97u).result, 2u);  // a physical port of unknown format
    EXPECT_EQ(NorthRequest(14u, 5u, 96u).result, 0u);
    EXPECT_EQ(NorthRequest(14u, 5u, 96u).result, 0u);  // already connected
    std::vector<TaskMsg> toVio = VioSettled();
    EXPECT_EQ(CountId(toVio, 0x4009u), 1u);
    EXPECT_EQ(VideoEncSlotOf(96u)->inEngine, 5u);
    EXPECT_EQ(NorthRequest(15u, 7u, 96u).result, 2u);  // another engine feeds it
    EXPECT_EQ(NorthRequest(15u, 5u, 96u).result, 0u);
    EXPECT_EQ(VideoEncSlotOf(96u)->inEngine, 100u);
    EXPECT_EQ(NorthRequest(16u, 5u).result, 0u);
    EXPECT_EQ(NorthRequest(16u, 5u).result, 0u);
    EXPECT_EQ(g_starts, 1u);
    EXPECT_EQ(NorthRequest(17u, 5u).result, 0u);
    EXPECT_EQ(NorthRequest(17u, 5u).result, 0u);
    EXPECT_EQ(NorthRequest(16u, 6u).result, 7u);
    EXPECT_TRUE(Lines().Contains("check vi param failed!"));
    EXPECT_TRUE(Lines().Contains("inEngNo[7] do not match stmNo[96]"));
}

// Without a stand-in, the start and stop of an input are the input/output logic's own: a screen
// input starts and stops (only the wallpaper inputs have more to do there), nothing is missing.
TEST_F(ViRequestTest, StartAndStopReachTheLogicsOwnCalls)
{
    // Replaces the table SetUp installed. With its entries empty the requests go to the real
    // calls, and g_starts staying 0 shows that Start was not used.
    JbxvMcSeamViVio() = JbxvMcViVioCalls{};
    ASSERT_EQ(NorthRequest(9u, 5u).result, 0u);
    EXPECT_EQ(NorthRequest(16u, 5u).result, 0u);
    EXPECT_EQ(NorthRequest(17u, 5u).result, 0u);
    EXPECT_EQ(g_starts, 0u);
    EXPECT_FALSE(Lines().Contains("not built"));
    EXPECT_FALSE(Lines().Contains("VIO_StartViPort failed"));
}

TEST_F(ViRequestTest, QueueHandleFreezeAndTheOtherRequests)
{
    NorthReply q = NorthRequest(10u, 27u);
    EXPECT_EQ(q.result, 3u);
    EXPECT_EQ(q.data, std::vector<uint8_t>(4u, 0u));
    uint8_t strategies[16] = {};
    EXPECT_FALSE(NorthRequest(137u, 35u, 1u, strategies, 12u, 0u, 300u).answered);
    EXPECT_EQ(NorthRequest(137u, 35u, 1u, strategies, 16u).result, 3u);
    EXPECT_EQ(NorthRequest(137u, 31u, 1u, strategies, 16u).result, 7u);
    EXPECT_EQ(NorthRequest(132u, 0u).result, 0u);
    NorthReply orientation = NorthRequest(19u, 0u);
    EXPECT_EQ(orientation.result, 0u);
    EXPECT_EQ(orientation.data, std::vector<uint8_t>(4u, 0u));
    // Neither mobile-platform operation exists: the first answers 0, the second 1.
    EXPECT_EQ(NorthRequest(162u, 1u, 2u).result, 0u);
    EXPECT_EQ(NorthRequest(163u, 1u, 2u).result, 1u);
    // Port 40 is refused before the device layer; 5 goes through although this test has not opened
    // it, so g_dev holds one entry.
    EXPECT_EQ(NorthRequest(138u, 40u).result, 3u);
    EXPECT_EQ(NorthRequest(138u, 5u).result, 0u);
    {
        std::lock_guard<std::mutex> g(g_lock);
        EXPECT_EQ(g_dev, (std::vector<std::string>{"VideoEnableViPort 5"}));
    }
}

}  // namespace vi_requests

namespace vi_requests {

TEST_F(ViRequestTest, ServiceResetClosesTheOpenInputs)
{
    ASSERT_EQ(NorthRequest(9u, 5u).result, 0u);
    ASSERT_EQ(NorthRequest(9u, 99u).result, 0u);
    (void)VioSettled();
    // SetUp made the first call. The opening messages have been drained above, so the 0x4001
    // counted below is the reset's close of port 5.
    ASSERT_EQ(ClientInit(), VYRA_VIDEO_OK);  // the second initialisation resets first
    EXPECT_EQ(VideoInEngineAt(5u)->state, 0u);
    EXPECT_EQ(VideoInEngineAt(99u)->state, 1u);  // beyond the reset's inputs 0..68
    EXPECT_EQ(CountId(VioSettled(), 0x4001u), 1u);
}

}  // namespace vi_requests
