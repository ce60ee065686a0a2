// The output-port requests through the real client and VCTL against a test VIO task (blocks freed
// as VIO frees them) and the device manager's double.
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
#include "vyra_video_device_info.h"
#include "vyra_video_vio.h"

// Named, not anonymous: the test sources of this program are compiled as one unit.
namespace vo_requests {

using main_ctrl_test::MainCtrlTest;
using main_ctrl_test::NorthReply;
using main_ctrl_test::NorthRequest;
using video_master_test::Lines;

constexpr uint16_t kMarker = 0x7FFAu;

struct Seen {
    uint16_t id;
    uint16_t sub;
};
video_master_test::TaskInbox<Seen> &Inbox()
{
    static video_master_test::TaskInbox<Seen> inbox;
    return inbox;
}
int VioHandler(TagMsgBlock *msg)
{
    JBXV_S_MESSAGE view{};
    if (ParseSimpleMsg(msg, &view) != 0) {
        return 0;
    }
    const uint32_t type = msg->params[VYRA_VIDEO_INLINE_BUFTYPE_WORD];
    if (type > JBXV_BUFFER_NULL && type < JBXV_BUFFER_BUTT && view.ulParam1 != 0u) {
        (void)JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(view.ulParam1), view.ulParam2, type, __func__,
                                         __LINE__);
    } else if ((view.usMsgID == 0x4006u || view.usMsgID == 0x4007u || view.usMsgID == 0x4008u) &&
               view.ulParam1 != 0u) {
        VIO_McMntMemFreeMem(__FILE__, __LINE__, reinterpret_cast<void *>(view.ulParam1), 0u);
    }
    Inbox().Add(Seen{view.usMsgID, view.usSubMsgID});
    return 0;
}

std::mutex g_lock;
std::vector<std::string> g_dev;
bool Hook(NeighbourCall &call, int *)
{
    const std::string name = call.name;
    if (name == "VideoVdmSetExtvpWirelessSrc") {
        std::lock_guard<std::mutex> g(g_lock);
        g_dev.push_back(name + " " + std::to_string(call.args[0]));
    }
    return false;
}

VideoVoPortInfo ChipVo(uint32_t port)
{
    VideoVoPortInfo p{};
    p.portId = port;
    p.support = true;
    p.portType = 3u;
    p.capabilityNum = 1u;
    p.capability[0] = VideoVoCapability{60u, 1920u, 1080u, true};
    return p;
}

class VoRequestTest : public MainCtrlTest {
protected:
    void SetUp() override
    {
        MainCtrlTest::SetUp();
        ASSERT_EQ(ClientInit(), VYRA_VIDEO_OK);
        chip_ = GetChipPortInfo();
        saved_.assign(chip_->voPort, chip_->voPort + VIDEO_VO_PORT_NUM);
        for (VideoVoPortInfo &p : chip_->voPort) {
            p.support = false;
        }
        for (uint32_t p : {3u, 4u, 14u, 52u}) {
            chip_->voPort[p] = ChipVo(p);
        }
        const std::string dir = SHIPPED_VIDEO_CONFIG_DIR;
        ASSERT_EQ(VyraVideoLoadXmlCfg(dir.c_str()), 0u);
        ASSERT_EQ(VideoOutEngInit(), 0u);
        JbxvMcSeamResetQueueMap();
        JbxvMcSeamResetDecSlots();
        {
            std::lock_guard<std::mutex> g(g_lock);
            g_dev.clear();
        }
        VideoNeighbourSeamSetHook(Hook);
        Inbox().Clear();
        vio_ = std::make_unique<vyra::test::BusTask>("VIO", 1024u, VioHandler);
        ASSERT_EQ(vio_->RegResult(), OS_MSG_OK);
    }
    void TearDown() override
    {
        Barrier();
        const TagJbxvSmsg marker{0u, 0u, kMarker, 0u, 0u, 0u};
        const uint32_t cpu = JBXV_GetLocalCpuId();
        EXPECT_EQ(JBXV_SendMsg(cpu, TASKIDX_COMMON, cpu, TASKIDX_VIO, marker), 0);
        for (size_t n = 1u;; ++n) {
            std::vector<Seen> all = Inbox().WaitCount(n);
            if (all.size() < n || all.back().id == kMarker) {
                break;
            }
        }
        vio_.reset();
        VideoNeighbourSeamSetHook(nullptr);
        std::copy(saved_.begin(), saved_.end(), chip_->voPort);
        const std::string dir = SHIPPED_VIDEO_CONFIG_DIR;
        EXPECT_EQ(VyraVideoLoadXmlCfg(dir.c_str()), 0u);
        EXPECT_EQ(VideoOutEngInit(), 0u);
        JbxvMcSeamResetQueueMap();
        JbxvMcSeamResetDecSlots();
        JbxvMcSetWirelessSrc(VIDEO_IN_PORT_NUM);
        MainCtrlTest::TearDown();
    }
    static uint32_t Engine(const NorthReply &r)
    {
        uint32_t e = 0xFFFFFFFFu;
        if (r.data.size() == 4u) {
            std::memcpy(&e, r.data.data(), 4);
        }
        return e;
    }
    VideoChipPortInfo *chip_ = nullptr;
    std::vector<VideoVoPortInfo> saved_;
    std::unique_ptr<vyra::test::BusTask> vio_;
};

struct ParamCase {
    uint32_t fr, w, h, cs;
    uint16_t result;
};

TEST_F(VoRequestTest, PortsOpenParametersAndQueueMap)
{
    NorthReply count = NorthRequest(7u, 0u);
    EXPECT_EQ(Engine(count), 4u);
    EXPECT_EQ(NorthRequest(8u, 66u).result, 2u);
    EXPECT_TRUE(NorthRequest(8u, 66u).data.empty());
    NorthReply beyond = NorthRequest(20u, 65u);
    EXPECT_EQ(beyond.result, 3u);
    EXPECT_EQ(Engine(beyond), 65u);
    EXPECT_EQ(NorthRequest(20u, 5u).result, 3u);  // not configured
    EXPECT_EQ(NorthRequest(20u, 3u).result, 0u);
    EXPECT_EQ(NorthRequest(20u, 52u).result, 0u);
    EXPECT_EQ(NorthRequest(29u, 52u).result, 0u);
    EXPECT_EQ(NorthRequest(27u, 52u).result, 0u);  // still open after close
    const ParamCase cases[] = {
        {60u, 119u, 1080u, 1u, 2u}, {60u, 7681u, 1080u, 1u, 2u}, {60u, 1920u, 89u, 1u, 2u},
        {60u, 1920u, 4321u, 1u, 2u}, {121u, 1920u, 1080u, 1u, 2u}, {60u, 1920u, 1080u, 4u, 2u},
        {30u, 120u, 90u, 3u, 0u},
    };
    for (const ParamCase &c : cases) {
        VyraVideoOutPortParam p{};
        p.frameRate = c.fr;
        p.width = c.w;
        p.height = c.h;
        p.colorSpace = c.cs;
        EXPECT_EQ(NorthRequest(22u, 3u, 0u, &p, sizeof p).result, c.result) << c.w << "x" << c.h;
    }
    NorthReply got = NorthRequest(24u, 3u);
    ASSERT_EQ(got.data.size(), 36u);
    VyraVideoOutPortParam back;
    std::memcpy(&back, got.data.data(), sizeof back);
    EXPECT_EQ(back.width, 120u);
    EXPECT_EQ(NorthRequest(24u, 4u).result, 7u);
    // The queue map keeps the first engine a queue id was given to.
    ASSERT_EQ(NorthRequest(20u, 4u).result, 0u);
    EXPECT_EQ(NorthRequest(23u, 3u, 7u).result, 0u);
    EXPECT_EQ(NorthRequest(23u, 4u, 7u).result, 0u);
    EXPECT_EQ(JbxvMcQueueEngine(7u, false), 3u);
}

TEST_F(VoRequestTest, SourceChecksAndTheSpecialEngines)
{
    ASSERT_EQ(NorthRequest(20u, 3u).result, 0u);
    ASSERT_EQ(NorthRequest(20u, 14u).result, 0u);
    std::vector<uint8_t> src(4104u, 0u);
    uint32_t n = 26u;
    std::memcpy(src.data(), &n, 4);
    EXPECT_EQ(NorthRequest(25u, 3u, 0u, src.data(), 4104u).result, 2u);
    n = 1u;
    std::memcpy(src.data(), &n, 4);
    const uint32_t comb[3] = {1920u, 1080u, 1921u};
    std::memcpy(src.data() + 4, comb, sizeof comb);
    EXPECT_EQ(NorthRequest(25u, 3u, 0u, src.data(), 4104u).result, 2u);
    const uint32_t okX = 1920u;
    std::memcpy(src.data() + 4 + 8, &okX, 4);
    EXPECT_EQ(NorthRequest(25u, 3u, 0u, src.data(), 4104u).result, 0u);
    n = 2u;
    std::memcpy(src.data(), &n, 4);
    EXPECT_EQ(NorthRequest(25u, 14u, 0u, src.data(), 4104u).result, 2u);  // one picture only
    EXPECT_FALSE(NorthRequest(25u, 3u, 0u, src.data(), 4103u, 0u, 300u).answered);
    // The wireless source: no open engine needed, the port kept.
    n = 1u;
    std::memcpy(src.data(), &n, 4);
    const uint32_t port = 55u;
    std::memcpy(src.data() + 4 + 20 + 4, &port, 4);
    EXPECT_EQ(NorthRequest(25u, 20u, 0u, src.data(), 4104u).result, 0u);
    EXPECT_EQ(JbxvMcGetWirelessSrc(), 55u);
    {
        std::lock_guard<std::mutex> g(g_lock);
        EXPECT_EQ(g_dev, (std::vector<std::string>{"VideoVdmSetExtvpWirelessSrc 55"}));
    }
    // Default image: line breaks, an unterminated path, a closed engine.
    const char lf[] = "/tmp/a\n.png";
    EXPECT_EQ(NorthRequest(146u, 3u, 0u, lf, sizeof lf).result, 2u);
    const char open[4] = {'/', 't', 'm', 'p'};
    EXPECT_EQ(NorthRequest(146u, 3u, 0u, open, sizeof open).result, 2u);
    const char good[] = "/tmp/a.png";
    EXPECT_EQ(NorthRequest(146u, 4u, 0u, good, sizeof good).result, 7u);
    EXPECT_EQ(NorthRequest(146u, 3u, 0u, good, sizeof good).result, 0u);
    EXPECT_TRUE(Lines().Contains("CheckCombSubPicParam failed combPosX[1921] combPosY[0]"));
}

}  // namespace vo_requests
