// The engine events of the conference media control as they reach task VIO.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "master_test_support.h"
#include "vio_debug.h"
#include "vio_fixture.h"
#include "vio_internal.h"
#include "vio_logic_state.h"
#include "vio_seam.h"
#include "vyra_video_conf.h"

namespace {

using video_master_test::Lines;
using vio_test::Got;
using vio_test::Received;

std::atomic<int> g_formatCalls{0};
std::atomic<int> g_errorCalls{0};
std::atomic<uint32_t> g_errorPort{0u};
std::atomic<uintptr_t> g_errorData{0u};

class VioCallbackTest : public vio_test::VioBusTest {
protected:
    void SetUp() override
    {
        VioBusTest::SetUp();
        saved_ = VideoVioSeamLogic();
        // The decision counts dot 0 on entry: it must not run on the reporting thread.
        g_formatCalls = static_cast<int>(VioDotCount(0u));
        g_errorCalls = 0;
        // The encoder's failure reaches the OS layer, which refuses it here.
        VideoVioSeamLogic().named = [](const char *name, uintptr_t port, uintptr_t data, uintptr_t, uintptr_t) {
            if (std::string(name) == "OS_ReportEncError") {
                ++g_errorCalls;
                g_errorPort = static_cast<uint32_t>(port);
                g_errorData = data;
            }
            return 3;
        };
    }
    void TearDown() override
    {
        VideoVioSeamLogic() = saved_;
        VioBusTest::TearDown();
    }
    VideoVioLogicSeam saved_{};
};

TEST_F(VioCallbackTest, EventsBecomeTheirMessages)
{
    uint32_t encHandleWord = 97u;
    const uintptr_t handle = reinterpret_cast<uintptr_t>(&encHandleWord);
    VIO_S_ENC_FORMAT_INFO fmt{1920, 1080, 30, 97, 1, 8, 1, 0, 0, 1, 2, 96};
    VIO_S_DEC_FORMAT_INFO dec{0xdead, 12, 1280, 720, 25, 8, 1, 0};
    uint32_t frameWord = 0x55u;

    VIO_JBXV_CallBack(handle, 3u, VIO_EVT_ENC_TARGET_FORMAT, &fmt);
    VIO_JBXV_CallBack(handle, 0u, VIO_EVT_DEC_REPORT_FORMAT, &dec);
    VIO_JBXV_CallBack(handle, 0u, VIO_EVT_DEC_REPORT_FRAME, &frameWord);
    VIO_JBXV_CallBack(handle, 0u, 0x4014u, nullptr);
    VIO_JBXV_CallBack(handle, 0u, 0x4015u, nullptr);
    for (uint32_t ignored : {701u, 702u, 705u}) {
        VIO_JBXV_CallBack(handle, 3u, ignored, &fmt);
    }
    const std::vector<Got> got = Received(5u);
    ASSERT_EQ(got.size(), 5u);
    // 700: the target format carried as its 48 bytes, the decision left to task VIO.
    EXPECT_EQ(got[0].msg.usMsgID, 0x400f);
    EXPECT_EQ(got[0].msg.ulSenderTaskIndex, TASKIDX_VCTL);
    EXPECT_EQ(got[0].msg.ulParam2, 48u);
    EXPECT_EQ(got[0].buffType, 1u);
    const auto *encMsg = reinterpret_cast<const VioEncFormatMsg *>(got[0].msg.ulParam1);
    EXPECT_EQ(std::memcmp(&encMsg->format, &fmt, sizeof fmt), 0);
    // The caller's request is replaced by the stream table's word of the same stream.
    EXPECT_EQ(encMsg->handle, reinterpret_cast<uintptr_t>(JbxvStmEncResolveHandle(97u)));
    EXPECT_NE(encMsg->handle, handle);
    EXPECT_EQ(encMsg->capHandle, 3u);
    EXPECT_EQ(static_cast<int>(VioDotCount(0u)), g_formatCalls.load());
    // 711: a copy with the handle's stream number in its first word.
    EXPECT_EQ(got[1].msg.usMsgID, 0x4010);
    EXPECT_EQ(got[1].msg.ulParam2, 32u);
    VIO_S_DEC_FORMAT_INFO decGot{};
    std::memcpy(&decGot, reinterpret_cast<const void *>(got[1].msg.ulParam1), sizeof decGot);
    EXPECT_EQ(decGot.handle, 97u);
    EXPECT_EQ(std::memcmp(&decGot.udwStreamNo, &dec.udwStreamNo, sizeof dec - 4u), 0);
    // 712 and the two encoder events: plain values.
    EXPECT_EQ(got[2].msg.usMsgID, 0x4011);
    EXPECT_EQ(got[2].msg.ulParam1, handle);
    EXPECT_EQ(got[2].msg.ulParam2, 0x55u);
    EXPECT_EQ(got[3].msg.usMsgID, 0x4014);
    EXPECT_EQ(got[3].msg.ulParam1, handle);
    EXPECT_EQ(got[4].msg.usMsgID, 0x4015);
    EXPECT_EQ(got[4].msg.ulParam1, handle);
    EXPECT_EQ(got[4].msg.ulParam2, 0u);
    for (int i : {0, 1}) {
        VIO_McMntMemFreeMem(__FILE__, __LINE__, reinterpret_cast<void *>(got[i].msg.ulParam1), 0u);
    }
    EXPECT_TRUE(Lines().Contains("VIO Set Dec Format!W[1280]-H[720]-FR[25]-colorD[8]-colorG[1]-dynamicR[0]"));
    EXPECT_FALSE(Lines().Contains("Msg type is invalid!"));
}

TEST_F(VioCallbackTest, DirectEventsAndInvalidOnes)
{
    // A pointer update is handled at once with the stream its handle names: a stream without a
    // decoder is refused, one with a decoder moves the pointer.
    uint32_t mouseStm = 203u;
    uint8_t mouseInfo[28] = {};
    const int16_t x = 321;
    std::memcpy(mouseInfo + 12, &x, sizeof x);
    VIO_JBXV_CallBack(reinterpret_cast<uintptr_t>(&mouseStm), 0u, VIO_EVT_MOUSE_INFO, mouseInfo);
    EXPECT_TRUE(Lines().Contains("update mouse info failed(sdwRet = 1)."));
    tagVIO_S_DEC_SLOT &slot = g_stVioState.dec[2];
    const tagVIO_S_DEC_SLOT savedSlot = slot;
    slot.bUsed = 1u;
    slot.DecStmNo = 6u;
    mouseStm = 6u;
    VIO_JBXV_CallBack(reinterpret_cast<uintptr_t>(&mouseStm), 0u, VIO_EVT_MOUSE_INFO, mouseInfo);
    EXPECT_EQ(VioGetMouseInfo()->PosInVideoX, 321);
    slot = savedSlot;
    // The handle is the address of the encoder's image word; its output engine names the OS port.
    uint32_t encImg = 97u;
    VIO_LogicCtrlGetImage(97u)->EngNum = 55u;
    uint8_t info[8] = {};
    VIO_JBXV_CallBack(reinterpret_cast<uintptr_t>(&encImg), 0u, VIO_EVT_ENC_ERROR, info);
    EXPECT_EQ(g_errorCalls.load(), 1);
    EXPECT_EQ(g_errorPort.load(), 10u);
    EXPECT_EQ(g_errorData.load(), reinterpret_cast<uintptr_t>(info));
    EXPECT_TRUE(Lines().Contains("encPort[10] ReportEncError failed!"));
    EXPECT_TRUE(Lines().Contains("report encoder error failed(sdwRet = 4294967295)."));
    // No handle, or an image word out of range: nothing reaches the layer.
    uint32_t badImg = 234u;
    VIO_JBXV_CallBack(reinterpret_cast<uintptr_t>(&badImg), 0u, VIO_EVT_ENC_ERROR, info);
    EXPECT_EQ(VIO_ReportEncError(0u, info), -1);
    EXPECT_EQ(g_errorCalls.load(), 1);
    EXPECT_TRUE(Lines().Contains("encImgInfo is NULL."));
    struct Bad {
        uintptr_t handle, cap;
        uint32_t event;
        const char *line;
    };
    const Bad bad[] = {{0u, 3u, 700u, "hHandle is NULL."}, {5u, 0u, 700u, "hCapHandle is NULL."},
                       {0u, 0u, 711u, "hHandle is NULL."}, {0u, 0u, 712u, "hHandle is NULL."},
                       {0u, 0u, 709u, "handle is NULL."},  {5u, 0u, 703u, "Msg type is invalid!"},
                       {5u, 0u, 713u, "Msg type is invalid!"}};
    VIO_S_ENC_FORMAT_INFO fmt{};
    for (const Bad &b : bad) {
        Lines().Clear();
        VIO_JBXV_CallBack(b.handle, b.cap, b.event, &fmt);
        EXPECT_TRUE(Lines().Contains(b.line)) << b.event << " " << b.line;
    }
    vio_test::Barrier();
    EXPECT_TRUE(Received(0).empty());
}

TEST_F(VioCallbackTest, RefusedEventSendsReleaseTheirCopies)
{
    uint32_t word = 9u;
    VIO_S_ENC_FORMAT_INFO fmt{};
    VIO_S_DEC_FORMAT_INFO dec{};
    vio_test::HoldAndFill();
    VIO_JBXV_CallBack(reinterpret_cast<uintptr_t>(&word), 1u, VIO_EVT_ENC_TARGET_FORMAT, &fmt);
    VIO_JBXV_CallBack(reinterpret_cast<uintptr_t>(&word), 0u, VIO_EVT_DEC_REPORT_FORMAT, &dec);
    EXPECT_GE(Lines().Count("Send msg fail(sdwRet = 1)."), 2u);
    vio_test::Release();
    EXPECT_TRUE(Received(0).empty());
}

// The media control may report a target format while holding its conference semaphore; the
// callback only posts, so a thread that needs that semaphore next is never blocked by it.
TEST_F(VioCallbackTest, TargetFormatFromAThreadHoldingALockReturnsAtOnce)
{
    std::mutex confLock;
    uint32_t word = 96u;
    VIO_S_ENC_FORMAT_INFO fmt{1280, 720, 30, 96, 0, 8, 0, 0, 0, 0, 0, 96};
    std::atomic<bool> done{false};
    std::thread media([&] {
        std::lock_guard<std::mutex> g(confLock);
        VIO_JBXV_CallBack(reinterpret_cast<uintptr_t>(&word), 2u, VIO_EVT_ENC_TARGET_FORMAT, &fmt);
        done = true;
    });
    media.join();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(static_cast<int>(VioDotCount(0u)), g_formatCalls.load());
    const std::vector<Got> got = Received(1u);
    ASSERT_EQ(got.size(), 1u);
    VIO_McMntMemFreeMem(__FILE__, __LINE__, reinterpret_cast<void *>(got[0].msg.ulParam1), 0u);
}

}  // namespace
