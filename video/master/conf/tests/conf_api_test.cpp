// The conference and global settings API on the booted tasks: what it stores before the service
// runs, what it posts to VCTL (or VRMS) afterwards, its refusals, and the MTU's wait for the
// service through its sleep seam.
#include <atomic>
#include <cstring>

#include "conf_internal.h"
#include "conf_seam.h"
#include "master_test_support.h"
#include "send_path_fixture.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_vio.h"

// The input/output logic's wallpaper call (its task's handler makes it).
int32_t VIO_LogicCtrlSetDynamicWallpaper(VIO_S_DYNAMIC_WALLPAPER *param);

namespace sendpath_test {
namespace {

using video_master_test::Lines;

// Sets the service's initialised flag for a scope (main control's start-up sets it).
class InitFlag {
public:
    explicit InitFlag(uint32_t v) : before_(JBXV_GetInitFlag()) { (void)JBXV_SetInitFlag(v); }
    ~InitFlag() { (void)JBXV_SetInitFlag(before_); }

private:
    uint32_t before_;
};

std::vector<Got> VctlGot(size_t n)
{
    return VctlInbox().WaitCount(n);
}

std::atomic<uint32_t> g_sleeps{0u};
// The third one-second sleep of the MTU's wait sees the service come up.
void SleepUntilUp(uint32_t ms)
{
    EXPECT_EQ(ms, 1000u);
    if (++g_sleeps == 3u) {
        (void)JBXV_SetInitFlag(1u);
    }
}

TEST_F(SendPathTest, TheMtuIsClampedAndPostedOnceTheServiceRuns)
{
    const uint16_t before = JBXV_GetMTU();
    const struct {
        uint32_t in, posted;
    } cases[] = {{100u, 270u}, {1400u, 1400u}, {9000u, 1500u}, {270u, 270u}, {1500u, 1500u}};
    JbxvConfSeamSetSleep(SleepUntilUp);
    size_t n = 0u;
    for (const auto &c : cases) {
        InitFlag notYet(0u);
        g_sleeps = 0u;
        EXPECT_EQ(JBX_V_SetMTU(c.in), 0u);
        EXPECT_EQ(g_sleeps.load(), 3u);
        EXPECT_EQ(JBXV_GetMTU(), c.posted);
        const std::vector<Got> got = VctlGot(++n);
        ASSERT_EQ(got.size(), n);
        EXPECT_EQ(got.back().msg.usMsgID, 0x2043u);
        EXPECT_EQ(got.back().msg.ulParam1, c.posted);
    }
    JbxvConfSeamSetSleep(nullptr);
    (void)JBXV_SetMTU(before);
}

// Before the service runs the three setters store their value; afterwards they post it as the
// sub id; a fr-adapt mode of 2 is traced and still applied; a flow-control mode of 3 refused.
TEST_F(SendPathTest, GlobalSettingsBeforeAndAfterStartUp)
{
    const uint32_t rtpBefore = JBXV_GetRtpMode();
    const uint32_t frBefore = JBXV_GetFrAdaptMode();
    {
        InitFlag notYet(0u);
        EXPECT_EQ(JBX_V_SetRtpFlowCtrlMode(3u), 1u);
        EXPECT_TRUE(Lines().Contains("enRtpFlowCtrlMode out of range, error"));
        EXPECT_EQ(JBX_V_SetRtpFlowCtrlMode(2u), 0u);
        EXPECT_EQ(JBXV_GetRtpMode(), 2u);
        EXPECT_EQ(JBX_V_SetFrAdaptMode(2u), 0u);
        EXPECT_TRUE(Lines().Contains("adaptMode (2) exceeds the limit (JBX_V_FRADAPT_BUTT)!"));
        EXPECT_EQ(JBXV_GetFrAdaptMode(), 2u);
    }
    {
        InitFlag running(1u);
        EXPECT_EQ(JBX_V_SetRtpFlowCtrlMode(1u), 0u);
        EXPECT_EQ(JBX_V_SetFrAdaptMode(0u), 0u);
        EXPECT_EQ(JBX_V_Encoder_SetIsAuxDelay(1u), 0u);
        const std::vector<Got> got = VctlGot(3u);
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[0].msg.usMsgID, 0x2027u);
        EXPECT_EQ(got[0].msg.usSubMsgID, 1u);
        EXPECT_EQ(got[1].msg.usMsgID, 0x2026u);
        EXPECT_EQ(got[1].msg.usSubMsgID, 0u);
        EXPECT_EQ(got[2].msg.usMsgID, 0x2030u);
        EXPECT_EQ(got[2].msg.usSubMsgID, 1u);
        EXPECT_EQ(JBXV_GetRtpMode(), 2u); // main control applies the posted value
        SetVctlPresent(false);
        EXPECT_EQ(JBX_V_SetRtpFlowCtrlMode(1u), 1u);
        EXPECT_TRUE(Lines().Contains("SEND VIDEO_SET_RTP_FLOWCTRL_MODE MSG FAILED!lRet[x0"));
        SetVctlPresent(true);
    }
    (void)JBXV_SetRtpMode(rtpBefore);
    (void)JBXV_SetFrAdaptMode(frBefore);
}

// The small-loss switch: a value above 1 refused; before start-up stored; afterwards posted to
// main control as its value (sub id and first parameter), never as an address.
TEST_F(SendPathTest, TheSmallLossSwitchIsStoredOrPostedAsItsValue)
{
    const uint32_t before = JBXV_GetSecSmallLostEnable();
    {
        InitFlag notYet(0u);
        (void)JBXV_SetSecSmallLostEnable(0u);
        EXPECT_EQ(JBX_V_MC_EnableSecHP10Per(2u), 1);
        EXPECT_TRUE(Lines().Contains("bSecHP10PerEnable (2) is not a boolean!"));
        EXPECT_EQ(JBXV_GetSecSmallLostEnable(), 0u);
        EXPECT_EQ(JBX_V_MC_EnableSecHP10Per(1u), 0);
        EXPECT_EQ(JBXV_GetSecSmallLostEnable(), 1u);
        EXPECT_TRUE(Lines().Contains("JBX_V_MC_EnableSecHP10Per Begin, bSecHP10PerEnable[1]"));
        EXPECT_TRUE(Lines().Contains("not init, so set small lost enable true"));
        EXPECT_TRUE(VctlInbox().Items().empty());
    }
    {
        InitFlag running(1u);
        EXPECT_EQ(JBX_V_MC_EnableSecHP10Per(0u), 0);
        EXPECT_EQ(JBX_V_MC_EnableSecHP10Per(1u), 0);
        EXPECT_EQ(JBX_V_MC_EnableSecHP10Per(5u), 1);
        const std::vector<Got> got = VctlGot(2u);
        ASSERT_EQ(got.size(), 2u);
        for (uint32_t i = 0; i < 2u; ++i) {
            EXPECT_EQ(got[i].msg.usMsgID, 0x2039u);
            EXPECT_EQ(got[i].msg.usSubMsgID, i);
            EXPECT_EQ(got[i].msg.ulParam1, i);
        }
        // Main control stores the posted value on its own task: the caller's store is untouched.
        EXPECT_EQ(JBXV_GetSecSmallLostEnable(), 1u);
        EXPECT_TRUE(Lines().Contains("init done, so set small lost enable true"));
        SetVctlPresent(false);
        EXPECT_EQ(JBX_V_MC_EnableSecHP10Per(0u), 1);
        EXPECT_TRUE(Lines().Contains("SEND VIDEO_ENABLE_SEC_HP_10PER MSG FAILED!lRet[x0"));
        SetVctlPresent(true);
    }
    (void)JBXV_SetSecSmallLostEnable(before);
}

std::atomic<uint32_t> g_localLoop{0u};
uint32_t LocalLoop()
{
    return g_localLoop.load();
}
std::vector<uint32_t> g_confTypes;
void SetConfType(uint32_t t)
{
    g_confTypes.push_back(t);
}

// A conference start refuses type 3 and a running local loop; else it resets the tables under
// main control's semaphore, gives it back and posts 0x2000 with the type. The end posts 0x2001.
TEST_F(SendPathTest, ConferenceStartAndEndThroughTheApi)
{
    VideoConfSeamNeighbours().isInLocalLoop = LocalLoop;
    VideoConfSeamNeighbours().setConfType = SetConfType;
    g_confTypes.clear();
    EXPECT_EQ(JBX_V_Conf_Start(3u), 1u);
    EXPECT_TRUE(Lines().Contains("input conf type is invalid!eConfType = 3"));
    g_localLoop = 1u;
    EXPECT_EQ(JBX_V_Conf_Start(1u), 1u);
    EXPECT_TRUE(Lines().Contains("Err, system is in loc-loop, can not enter conf."));
    EXPECT_TRUE(g_confTypes.empty());
    g_localLoop = 0u;
    ASSERT_EQ(JbxvSendLcStm(0u, 96u, 96u), 0u);
    EXPECT_EQ(JBX_V_Conf_Start(1u), 0u);
    EXPECT_EQ(g_confTypes, std::vector<uint32_t>{1u});
    EXPECT_EQ(JbxvLcTrans(0u)->bSend, 0u);
    EXPECT_NE(JbxvConfSeamSendTimerId(), 0u);
    // The semaphore was given back.
    EXPECT_EQ(JBXV_sm_p_timeout(&m_stJbxvMcConfSem, 30000u), 1);
    JBXV_sm_v(&m_stJbxvMcConfSem);
    EXPECT_EQ(JBX_V_Conf_End(), 0u);
    const std::vector<Got> got = VctlGot(2u);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].msg.usMsgID, 0x2000u);
    EXPECT_EQ(got[0].msg.ulParam1, 1u);
    EXPECT_EQ(got[1].msg.usMsgID, 0x2001u);
    EXPECT_EQ(JbxvConfSeamSendTimerId(), 0u);
    VideoConfSeamNeighbours().isInLocalLoop = nullptr;
    VideoConfSeamNeighbours().setConfType = nullptr;
    // VLCM flushes on its timer again, as at its own start.
    ASSERT_EQ(JBXV_Conf_Initial(), 0u);
}

// The input/output logic's dynamic wallpaper request (the VIO task's handler of 0x401e) hands
// the two paths to the conference media control, which posts them to VCTL.
TEST_F(SendPathTest, VioDynamicWallpaperPathsReachVctl)
{
    VIO_S_DYNAMIC_WALLPAPER v{};
    std::strcpy(v.leftPath, "/tmp/wall_left.h265");
    std::strcpy(v.rightPath, "/tmp/wall_right.h265");
    EXPECT_EQ(VIO_LogicCtrlSetDynamicWallpaper(&v), 0);
    const std::vector<Got> got = VctlGot(1u);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg.usMsgID, 0x2029u);
    ASSERT_EQ(got[0].data.size(), 512u);
    EXPECT_EQ(std::memcmp(got[0].data.data(), &v, 512u), 0);
    EXPECT_FALSE(Lines().Contains("not built"));
}

// The wallpaper path request travels in a 512-byte pool buffer that VCTL owns once posted; a
// failed post gives it back. The frame rate and state go to VRMS.
TEST_F(SendPathTest, WallpaperRequestsAndTheirBuffer)
{
    JbxvDynamicWallpaper w{};
    std::strcpy(w.leftPath, "/tmp/left.h265");
    std::strcpy(w.rightPath, "/tmp/right.h265");
    EXPECT_EQ(JbxvSetDynamicWallpaper(&w), 0u);
    const std::vector<Got> got = VctlGot(1u);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg.usMsgID, 0x2029u);
    EXPECT_EQ(got[0].msg.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VIO));
    ASSERT_EQ(got[0].data.size(), 512u);
    EXPECT_EQ(std::memcmp(got[0].data.data(), &w, 512u), 0);
    EXPECT_EQ(JbxvSetDynamicWallpaper(nullptr), 1u);
    SetVctlPresent(false);
    EXPECT_EQ(JbxvSetDynamicWallpaper(&w), 1u); // the buffer is back: checked at the end
    EXPECT_TRUE(Lines().Contains("Send VID_SUB_SET_WALLPAPER_PATH TO TASKIDX_VCTL failed!"));
    EXPECT_EQ(JbxvForceEncOrDecReqIFrame(0u), 1u);
    SetVctlPresent(true);
    EXPECT_EQ(JbxvForceEncOrDecReqIFrame(1u), 0u);
    EXPECT_EQ(JbxvCheckLedLayoutMode(2u, 5u), 0u);
    const std::vector<Got> more = VctlGot(3u);
    ASSERT_EQ(more.size(), 3u);
    EXPECT_EQ(more[1].msg.usMsgID, 0x201Bu);
    EXPECT_EQ(more[1].msg.ulParam1, 1u);
    EXPECT_EQ(more[2].msg.usMsgID, 0x206Au);
    EXPECT_EQ(more[2].msg.ulParam1, 2u);
    EXPECT_EQ(more[2].msg.ulParam2, 5u);
    // VRMS takes the two wallpaper settings (their handling is the wallpaper streams').
    EXPECT_EQ(JBX_V_SetWallpaperOutputFrameRate(25u), 0u);
    EXPECT_EQ(JBX_V_SetWallpaperDecState(1u, 1u), 0u);
    VrmsBarrier();
    EXPECT_FALSE(Lines().Contains("VRMS recv unknown msg 0x202d"));
    // A path request reaching VRMS gives its buffer back.
    void *b = TakeBuffer(JBXV_BUFFER_QMSG, std::vector<uint8_t>(512u, 0u));
    ASSERT_NE(b, nullptr);
    Send(TASKIDX_VCTL, TASKIDX_VRMS, 0x2029u, 0u, reinterpret_cast<uintptr_t>(b), 512u, JBXV_BUFFER_QMSG);
}

TEST_F(SendPathTest, RemoteLoopAndSmallSettings)
{
    EXPECT_EQ(JBX_V_SetRemoteLoop(28u, 1u), 1u);
    EXPECT_TRUE(Lines().Contains("Input decStrmNo is illegal!"));
    EXPECT_EQ(JBX_V_SetRemoteLoop(3u, 1u), 1u); // main control refuses a decoder stream not enabled
    EXPECT_TRUE(Lines().Contains("Set Remote Loop Fail!ulDecStmNo[3] bEnabe[1] ulRet[0x70000763]"));
    const uint32_t cif = JBX_V_Encoder_GetH264TarCIFEnc();
    EXPECT_EQ(JBX_V_Encoder_SetH264TarCIFEnc(1u), 0u);
    EXPECT_EQ(JBX_V_Encoder_GetH264TarCIFEnc(), 1u);
    (void)JBX_V_Encoder_SetH264TarCIFEnc(cif);
    const uint32_t interval = JBXV_GetDecIFrameInterval();
    JBX_V_SetDecIFrameInterval(77u);
    EXPECT_EQ(JBXV_GetDecIFrameInterval(), 77u);
    JBX_V_SetDecIFrameInterval(interval);
}

// The wallpaper decoders: one stream per location (29, then 30), its record prepared, the
// creation and deletion posted to main control; a refused creation leaves the stream free.
TEST_F(SendPathTest, WallpaperDecodersTakeAndFreeTheirStreams)
{
    JbxvStmWallpaperDecInitial();
    JBX_V_DEC_START_PARAMS start{};
    start.ulOsDecPort = 3u;
    start.udwDecCpuIdNum = 16u;
    for (uint32_t i = 0; i < 16u; ++i) {
        start.udwDecCpuId[i] = i % 3u;
    }
    const uint32_t *left = nullptr;
    const uint32_t *right = nullptr;
    ASSERT_EQ(JbxvWallpaperDecoderCreate(&left, 0u, &start, 120u), 0u);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(*left, 29u);
    std::vector<Got> got = VctlGot(1u);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg.usMsgID, 0x202Au);
    EXPECT_EQ(got[0].msg.usSubMsgID, 0u);
    EXPECT_EQ(got[0].msg.ulParam1, 29u);
    EXPECT_EQ(got[0].msg.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VIO));
    const JbxvStmWallpaperInfo *w = JbxvStmWallpaperRecord(29u);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(JBXV_Stm_IsEnabled(29u), 1u);
    EXPECT_EQ(w->dec.StreamType, 4u);
    EXPECT_EQ(w->dec.stDecParams.uiMaxWidth, 3840u);
    EXPECT_EQ(w->dec.stDecParams.uiMaxHeight, 2160u);
    EXPECT_EQ(w->dec.stDecParams.eCodecType, 12u);
    EXPECT_EQ(w->ulImgType, 120u);
    EXPECT_EQ(w->ulOsDecPort, 3u);
    EXPECT_EQ(w->dec.pstDecCpuIdArr.actualIndex, 16u);
    EXPECT_EQ(w->dec.pstDecCpuIdArr.cpuId[15], 0u);
    EXPECT_EQ(w->dec.pstDecCpuIdArr.cpuId[14], 2u);
    EXPECT_EQ(JBXV_StmWallPaperGetStmInfoPtrByLoc(0u), &w->dec);
    ASSERT_EQ(JbxvWallpaperDecoderCreate(&right, 1u, &start, 121u), 0u);
    EXPECT_EQ(*right, 30u);
    // Both taken: no third.
    const uint32_t *third = nullptr;
    EXPECT_EQ(JbxvWallpaperDecoderCreate(&third, 1u, &start, 121u), 1u);
    EXPECT_TRUE(Lines().Contains("Get free Stm Fail!"));
    // Deleting the left one frees stream 29 and tells main control with its location.
    ASSERT_EQ(JbxvWallpaperDecoderDelete(left), 0u);
    EXPECT_EQ(JBXV_Stm_IsEnabled(29u), 0u);
    got = VctlGot(3u);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2].msg.usMsgID, 0x202Bu);
    EXPECT_EQ(got[2].msg.usSubMsgID, 0u);
    EXPECT_EQ(got[2].msg.ulParam1, 29u);
    // Seventeen CPUs: refused, the stream free again, no count above 16 kept.
    start.udwDecCpuIdNum = 17u;
    const uint32_t *h = nullptr;
    EXPECT_EQ(JbxvWallpaperDecoderCreate(&h, 0u, &start, 120u), 1u);
    EXPECT_TRUE(Lines().Contains("i (16) exceeds the limit ((16))(16)!"));
    EXPECT_EQ(JBXV_Stm_IsEnabled(29u), 0u);
    EXPECT_LE(w->dec.pstDecCpuIdArr.actualIndex, 16u);
    // A failed post: refused, the stream free again.
    start.udwDecCpuIdNum = 1u;
    SetVctlPresent(false);
    EXPECT_EQ(JbxvWallpaperDecoderCreate(&h, 0u, &start, 120u), 1u);
    EXPECT_TRUE(Lines().Contains("Send VIDEO_WALLPAPER_DEC_CREATE Fail!"));
    EXPECT_EQ(JBXV_Stm_IsEnabled(29u), 0u);
    EXPECT_EQ(JbxvWallpaperDecoderDelete(right), 1u);
    EXPECT_TRUE(Lines().Contains("Send VIDEO_WALLPAPER_DEC_DELETE Fail!"));
    SetVctlPresent(true);
    // Null arguments and a handle of no wallpaper stream.
    EXPECT_EQ(JbxvWallpaperDecoderCreate(nullptr, 0u, &start, 120u), 1u);
    EXPECT_TRUE(Lines().Contains("decHandle is NULL!"));
    EXPECT_EQ(JbxvWallpaperDecoderCreate(&h, 0u, nullptr, 120u), 1u);
    EXPECT_TRUE(Lines().Contains("startParams is NULL!"));
    EXPECT_EQ(JbxvWallpaperDecoderDelete(nullptr), 1u);
    const uint32_t notWallpaper = 5u;
    EXPECT_EQ(JbxvWallpaperDecoderDelete(&notWallpaper), 1u);
    EXPECT_TRUE(Lines().Contains("Get Dec Stm Info Fail!"));
    JbxvStmWallpaperDecInitial();
}

// Stream questions of main control: screen content, I-frame requests and the local-loop partner.
TEST_F(SendPathTest, DecoderStreamQuestions)
{
    JbxvStmDecInfo *dec = JBXV_StmDec_GetStmInfoPtr(4u);
    ASSERT_NE(dec, nullptr);
    const uint32_t codec = dec->eCodecType;
    dec->eCodecType = 13u;
    EXPECT_EQ(JbxvStmDecIsSccStream(4u), 1u);
    dec->eCodecType = 1u;
    EXPECT_EQ(JbxvStmDecIsSccStream(4u), 0u);
    dec->eCodecType = codec;
    EXPECT_EQ(JbxvStmDecIsSccStream(28u), 0u);
    EXPECT_TRUE(Lines().Contains("decStmNo (28) exceeds the limit (JBXV_DEC_PORT_BUTT)(28)!"));

    EXPECT_EQ(JBXV_ReqIFrame(4u), 0u);
    EXPECT_TRUE(Lines().Contains("VYRA_VIDEO_ON_IFREAME_REQUEST udwStreamNo[4]"));
    EXPECT_EQ(JBXV_ReqIFrame(255u), 1u);

    // The first enabled decoder stream of the encoder stream's type.
    JbxvStmEncInfo *enc = JBXV_StmEnc_GetStmInfoPtr(97u);
    ASSERT_NE(enc, nullptr);
    const uint32_t encType = enc->udwStreamType;
    enc->udwStreamType = 1u;
    std::vector<std::pair<uint32_t, uint32_t>> saved;
    for (uint32_t d : {2u, 6u, 9u}) {
        saved.emplace_back(JBXV_Stm_IsEnabled(d), JBXV_StmDec_GetStmInfoPtr(d)->StreamType);
    }
    JBXV_Stm_SetEnableIcon(2u, 1u);
    JBXV_StmDec_GetStmInfoPtr(2u)->StreamType = 0u;
    JBXV_Stm_SetEnableIcon(6u, 0u);
    JBXV_StmDec_GetStmInfoPtr(6u)->StreamType = 1u;
    JBXV_Stm_SetEnableIcon(9u, 1u);
    JBXV_StmDec_GetStmInfoPtr(9u)->StreamType = 1u;
    EXPECT_EQ(JBXV_GetLocLoopDecStream(97u, 0u), 9u);
    JBXV_Stm_SetEnableIcon(9u, 0u);
    EXPECT_EQ(JBXV_GetLocLoopDecStream(97u, 0u), 255u);
    EXPECT_EQ(JBXV_GetLocLoopDecStream(97u, 0x101u), 0u);
    EXPECT_EQ(JBXV_GetLocLoopDecStream(97u, 0x100u), 255u);
    EXPECT_EQ(JBXV_GetLocLoopDecStream(20u, 0u), 255u);
    EXPECT_TRUE(Lines().Contains("StmNo(20) is not a send-stream."));
    enc->udwStreamType = 6u;
    EXPECT_EQ(JBXV_GetLocLoopDecStream(97u, 1u), 0u);
    EXPECT_TRUE(Lines().Contains("ulStreamType (6) exceeds the limit (JBX_V_STM_BUTT)(6)!"));
    enc->udwStreamType = encType;
    const uint32_t ds[] = {2u, 6u, 9u};
    for (size_t i = 0; i < 3u; ++i) {
        JBXV_Stm_SetEnableIcon(ds[i], saved[i].first);
        JBXV_StmDec_GetStmInfoPtr(ds[i])->StreamType = saved[i].second;
    }
}

}  // namespace
}  // namespace sendpath_test
