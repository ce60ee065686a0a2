// The decoder side's reports through the booted service's VCTL and its message tables to the
// real client: a format report reaches the client as the decode status, a wallpaper decoder's
// format as its decode-ok notice, a finished recreate as its notice; every report buffer is back
// in its pool when the test ends (the fixture checks).
#include <cstring>

#include "conf_internal.h"
#include "main_ctrl_dec_side.h"
#include "main_ctrl_fixture.h"
#include "vyra_video_device_info.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_notify.h"

namespace main_ctrl_test {
namespace {

constexpr uint32_t kStm = 7u;

void NoFeedback(uintptr_t, uintptr_t, uint32_t, void *) {}

class DecSideRoadTest : public MainCtrlTest {};

TEST_F(DecSideRoadTest, FormatReportReachesTheClientAsTheDecodeStatus)
{
    JBXV_StmDec_Initial(kStm);
    JBXV_Dec_Initial(kStm);
    JBXV_Stm_SetEnableIcon(kStm, 1u);
    JBXV_StmDec_GetStmCfgInfoPtr(kStm)->DecPortNo = static_cast<int32_t>(kStm);
    JbxvStmDecInfo *s = JBXV_StmDec_GetStmInfoPtr(kStm);
    s->fxnFeedbackVIO = NoFeedback;
    JbxvDecPortInfo *p = JBXV_Dec_GetPortInfoPtr(kStm);
    p->ulStreamNo = kStm;
    p->pstDecCpuIdArr.actualIndex = 1u;
    p->pstDecCpuIdArr.cpuId[0] = JBXV_GetLocalCpuId();
    JbxvDecFormatReport f{};
    f.decNo = kStm;
    f.format = 57u;
    f.realWidth = 1920u;
    f.realHeight = 1080u;
    f.frameRate = 30u;
    f.localCpuId = JBXV_GetLocalCpuId();
    std::vector<uint8_t> bytes(sizeof f);
    std::memcpy(bytes.data(), &f, sizeof f);
    PostBufferToVctl(0x200eu, 1u, bytes);
    // A refused picture reaches nobody; the next good one does.
    f.realHeight = 1081u;
    std::memcpy(bytes.data(), &f, sizeof f);
    PostBufferToVctl(0x200eu, 1u, bytes);
    const std::vector<Notified> got = Notifications().WaitCount(1u);
    Barrier();
    ASSERT_EQ(Notifications().WaitCount(1u).size(), 1u);
    ASSERT_EQ(got[0].id, static_cast<uint32_t>(VYRA_VIDEO_ON_DECODE_STATUS_NOTIFY));
    ASSERT_EQ(got[0].body.size(), sizeof(VideoDecodeStatusNotify));
    VideoDecodeStatusNotify st;
    std::memcpy(&st, got[0].body.data(), sizeof st);
    EXPECT_EQ(st.streamNo, kStm);
    EXPECT_EQ(st.width, 1920u);
    EXPECT_EQ(st.height, 1080u);
    EXPECT_EQ(st.frameRate, 30u);
    JBXV_StmDec_Initial(kStm);
    JBXV_Dec_Initial(kStm);
}

TEST_F(DecSideRoadTest, WallpaperFormatAndRecreateDoneReachTheClient)
{
    JbxvStmWallpaperInfo *w = JbxvStmWallpaperRecord(30u);
    ASSERT_NE(w, nullptr);
    w->location = 1u;
    w->dec.pstDecCpuIdArr.actualIndex = 1u;
    w->dec.pstDecCpuIdArr.cpuId[0] = JBXV_GetLocalCpuId();
    const uint32_t cpu = JBXV_GetLocalCpuId();
    const TagJbxvSmsg fmt{0u, 0u, 0x2012u, 0u, 30u, 0u};
    ASSERT_EQ(JBXV_SendMsg(cpu, TASKIDX_VCODEC, cpu, TASKIDX_VCTL, fmt), 0);
    const TagJbxvSmsg done{0u, 0u, 0x200fu, 0u, 0u, 4u};
    ASSERT_EQ(JBXV_SendMsg(cpu, TASKIDX_VCODEC, cpu, TASKIDX_VCTL, done), 0);
    const std::vector<Notified> got = Notifications().WaitCount(2u);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].id, static_cast<uint32_t>(VYRA_VIDEO_ON_WALLPAPER_DEC_OK_NOTIFY));
    EXPECT_EQ(got[1].id, static_cast<uint32_t>(VYRA_VIDEO_ON_DECODE_RECREATE_OK_NOTIFY));
    w->dec.pstDecCpuIdArr.actualIndex = 0u;
    (void)JbxvSetWallpaperSendStmStartP(0u, 1u);
}

}  // namespace
}  // namespace main_ctrl_test
