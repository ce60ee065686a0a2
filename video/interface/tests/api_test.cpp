// The exported calls against the scripted "VCTL": per call the request id, send form, header
// placement and request data from the call tables (independent encoder), then the calls' own
// checks and the retrying queue-handle query.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "scripted_vctl.h"
#include "video_client_internal.h"
#include "vyra_test_line_log.h"
#include "vyra_video_interface.h"

using vctl_test::Bytes;
using vctl_test::Head;
using vctl_test::Le;
using vctl_test::Reply;
using vctl_test::Vctl;

namespace {

vyra::test::LineLog g_log;
void Tap(uint32_t, const char *text)
{
    g_log.Add(text);
}

Bytes Concat(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

template <typename T> Bytes Filled(T *rec, uint8_t seed)
{
    auto *p = reinterpret_cast<uint8_t *>(rec);
    for (size_t i = 0; i < sizeof(T); ++i) {
        p[i] = static_cast<uint8_t>(seed + i * 7u);
    }
    return Bytes(p, p + sizeof(T));
}

class ApiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Vctl::Reset();
        g_log.Clear();
        VideoCliSeamSetLogTap(Tap);
        VideoCliSeamSetTimeout(300);
        VideoCliAdoptServiceName();
    }
    void TearDown() override
    {
        VideoCliSeamSetTimeout(0);
        VideoCliSeamSetSleeper(nullptr);
        VideoCliSeamSetLogTap(nullptr);
        VideoCliSetNotifyFunc(nullptr);
        VideoCliClearServiceName();
    }
};

struct Row {
    const char *name;
    std::function<int()> call;
    uint16_t id;
    char form; // R, G or A
    uint16_t sub;
    uint32_t p1, p2;
    Bytes data;
    uint32_t replyLen; // G: the record size the call asks for
};

// Records the calls read or write, kept alive for the whole table.
VyraVideoCamPresetInfo g_preset;
VyraVideoInPortParam g_viParam;
VyraVideoOutPortParam g_voParam;
VyraVideoEptzCtrlParam g_eptz;
VyraVideoPtzfCtrlParam g_ptzf;
VyraVideoVioCallbackParam g_vio;
VyraVideoOverlayHeader g_overlay;
VyraVideoWallPaperParam g_wallpaper;
VyraVideoSnapshotParam g_snapshot;
VyraVideoInAppParam g_app;
VyraVideoOutDisplayInfo g_display;
VyraVideoOutMultiPic g_multi;
VyraVideoDefreezeStrategy g_defreeze[3];
uint8_t g_out[8192];
uint32_t g_word;
uint8_t g_flag;

std::vector<Row> Table()
{
    const Bytes preset = Filled(&g_preset, 1);
    const Bytes vi = Filled(&g_viParam, 2);
    const Bytes vo = Filled(&g_voParam, 3);
    const Bytes eptz = Filled(&g_eptz, 4);
    const Bytes ptzf = Filled(&g_ptzf, 5);
    const Bytes vio = Filled(&g_vio, 6);
    const Bytes overlay = Filled(&g_overlay, 7);
    const Bytes wallpaper = Filled(&g_wallpaper, 8);
    const Bytes snapshot = Filled(&g_snapshot, 9);
    Bytes app = Filled(&g_app, 10);
    Bytes display = Filled(&g_display, 11);
    g_display.displayMode = 2;
    std::memcpy(display.data(), &g_display.displayMode, 4);
    Bytes multi = Filled(&g_multi, 12);
    g_multi.picNum = 25;
    std::memcpy(multi.data(), &g_multi.picNum, 4);
    Bytes defreeze(reinterpret_cast<uint8_t *>(g_defreeze), reinterpret_cast<uint8_t *>(g_defreeze) + 24);
    std::memset(g_defreeze, 0x3C, sizeof g_defreeze);
    defreeze.assign(24, 0x3C);
    static const uint32_t windows[3] = {0x11, 0x22, 0x33};
    return {
        {"CamGetPresetCount", [] { return VyraVideoCamGetPresetCount(&g_word); }, 149, 'G', 0, 0, 0, {}, 4},
        {"CamQueryPreset", [] { return VyraVideoCamQueryPreset(3, reinterpret_cast<VyraVideoCamPresetInfo *>(g_out), 5); }, 150, 'G', 0, 3, 5, {}, 40},
        {"CamGetBoundaryState", [] { return VyraVideoCamGetBoundaryState(4, reinterpret_cast<VyraVideoCamBoundaryState *>(g_out)); }, 151, 'G', 4, 0, 0, {}, 8},
        {"CamControl query 17", [] { return VyraVideoCamControl(2, 17, g_out, 12); }, 147, 'G', 0, 2, 17, {}, 12},
        {"CamControl 18", [] { return VyraVideoCamControl(2, 18, g_out, 3); }, 147, 'R', 0, 2, 18, Bytes(g_out, g_out + 3), 0},
        {"RealTimeCalibrate", [] { return VyraVideoRealTimeCalibrate(4); }, 154, 'R', 0, 4, 0, {}, 0},
        {"StopRealTimeCalibrate", [] { return VyraVideoStopRealTimeCalibrate(); }, 155, 'R', 0, 0, 0, {}, 0},
        {"GetViCount", [] { return VyraVideoGetViCount(&g_word); }, 5, 'G', 0, 0, 0, {}, 4},
        {"GetVoCount", [] { return VyraVideoGetVoCount(&g_word); }, 7, 'G', 0, 0, 0, {}, 4},
        {"GetViPort", [] { return VyraVideoGetViPort(reinterpret_cast<VyraVideoInPortInfo *>(g_out), 2); }, 6, 'G', 0, 2, 0, {}, 2752},
        {"GetVoPort", [] { return VyraVideoGetVoPort(reinterpret_cast<VyraVideoOutPortInfo *>(g_out), 3); }, 8, 'G', 0, 3, 0, {}, 7128},
        {"ViOpen", [] { return VyraVideoViOpen(6, &g_word); }, 9, 'G', 0, 6, 0, {}, 4},
        {"ViClose", [] { return VyraVideoViClose(6); }, 11, 'R', 0, 6, 0, {}, 0},
        {"ViSetParam", [] { return VyraVideoViSetParam(6, &g_viParam); }, 12, 'R', 0, 6, 0, vi, 0},
        {"ViGetParam", [] { return VyraVideoViGetParam(6, reinterpret_cast<VyraVideoInPortParam *>(g_out)); }, 13, 'G', 0, 6, 0, {}, 40},
        {"ViGetQueHandle", [] { return VyraVideoViGetQueHandle(6, &g_word); }, 10, 'G', 0, 6, 0, {}, 4},
        {"ViConnect", [] { return VyraVideoViConnect(6, 9); }, 14, 'R', 0, 6, 9, {}, 0},
        {"ViDisconnect", [] { return VyraVideoViDisconnect(6, 9); }, 15, 'R', 0, 6, 9, {}, 0},
        {"ViStart", [] { return VyraVideoViStart(6); }, 16, 'R', 0, 6, 0, {}, 0},
        {"ViStop", [] { return VyraVideoViStop(6); }, 17, 'R', 0, 6, 0, {}, 0},
        {"ViModifyInput", [] { return VyraVideoViModifyInput(6, 9); }, 18, 'R', 0, 6, 9, {}, 0},
        {"ViFreeze", [] { return VyraVideoViFreeze(6, 1, g_defreeze, 24); }, 137, 'R', 0, 6, 1, defreeze, 0},
        {"ViSetEptzMoveSpeed", [] { return VyraVideoViSetEptzMoveSpeed(6, 50); }, 152, 'R', 0, 6, 50, {}, 0},
        {"ViEnable", [] { return VyraVideoViEnable(2); }, 138, 'R', 0, 2, 0, {}, 0},
        {"ViDisable", [] { return VyraVideoViDisable(2); }, 139, 'R', 0, 2, 0, {}, 0},
        {"SetVirtualViSrc", [] { return VyraVideoSetVirtualViSrc(6, "/a.yuv"); }, 120, 'R', 0, 6, 0, Le().Raw("/a.yuv", 7), 0},
        {"ViGetChrStatistics", [] { return VyraVideViGetChrStatistics(6, reinterpret_cast<VyraVideoViChrStatistics *>(g_out)); }, 166, 'G', 0, 6, 0, {}, 20},
        {"SetAppCaptureParam", [] { return VyraVideoSetAppCaptureParam(6, &g_app); }, 104, 'R', 0, 6, 0, app, 0},
        {"SetViPortEptzParam", [] { return VyraVideoSetViPortEptzParam(99, &g_eptz); }, 63, 'R', 99, 0, 0, eptz, 0},
        {"SetViPortPtzfParam", [] { return VyraVideoSetViPortPtzfParam(7, &g_ptzf); }, 64, 'R', 7, 0, 0, ptzf, 0},
        {"GetViPortEptzParam", [] { return VyraVideoGetViPortEptzParam(7, reinterpret_cast<VyraVideoEptzCtrlParam *>(g_out)); }, 65, 'G', 7, 0, 0, {}, 788},
        {"GetViPortPtzfParam", [] { return VyraVideoGetViPortPtzfParam(7, reinterpret_cast<VyraVideoPtzfCtrlParam *>(g_out)); }, 66, 'G', 7, 0, 0, {}, 328},
        {"ExecutViPortTrackingParam", [] { return VyraVideoExecutViPortTrackingParam(7); }, 67, 'R', 7, 0, 0, {}, 0},
        {"GetViPortPtStatus", [] { return VyraVideoGetViPortPtStatus(7, &g_flag); }, 68, 'G', 7, 0, 0, {}, 1},
        {"GetViPortAFStatus", [] { return VyraVideoGetViPortAFStatus(7, &g_flag); }, 69, 'G', 7, 0, 0, {}, 1},
        {"SetViFaceQueHandle", [] { return VyraVideoSetViFaceQueHandle(7, 0x1234); }, 70, 'A', 7, 0x1234, 0, {}, 0},
        {"SetVioCallback", [] { return VyraVideoSetVioCallback(7, &g_vio); }, 71, 'R', 0, 7, 0, vio, 0},
        {"VoOpen", [] { return VyraVideoVoOpen(1, &g_word); }, 20, 'G', 0, 1, 0, {}, 4},
        {"VoClose", [] { return VyraVideoVoClose(1); }, 29, 'R', 0, 1, 0, {}, 0},
        {"VoSetParam", [] { return VyraVideoVoSetParam(1, &g_voParam); }, 22, 'R', 0, 1, 0, vo, 0},
        {"VoGetParam", [] { return VyraVideoVoGetParam(1, reinterpret_cast<VyraVideoOutPortParam *>(g_out)); }, 24, 'G', 0, 1, 0, {}, 36},
        {"VoSetOffset", [] { return VyraVideoVoSetOffset(1, -5, 7); }, 26, 'R', 0, 1, 0, Le().U32(static_cast<uint32_t>(-5)).U32(7), 0},
        {"VoSetQueHandle", [] { return VyraVideoVoSetQueHandle(1, 44); }, 23, 'R', 0, 1, 44, {}, 0},
        {"VoSetSrc picNum 25", [] { return VyraVideoVoSetSrc(1, &g_multi); }, 25, 'R', 0, 1, 0, multi, 0},
        {"VoStart", [] { return VyraVideoVoStart(1); }, 27, 'R', 0, 1, 0, {}, 0},
        {"VoStop", [] { return VyraVideoVoStop(1); }, 28, 'R', 0, 1, 0, {}, 0},
        {"VoNotifyWindowDestroyed", [] { return VyraVideoVoNotifyWindowDestroyed(1, 0x5000001); }, 164, 'R', 0, 0x5000001, 1, {}, 0},
        {"VoEnable", [] { return VyraVideoVoEnable(3); }, 140, 'R', 0, 3, 0, {}, 0},
        {"VoDisable", [] { return VyraVideoVoDisable(3); }, 141, 'R', 0, 3, 0, {}, 0},
        {"VoSetDisplayMode", [] { return VyraVideoVoSetDisplayMode(&g_display); }, 156, 'R', 0, 0, 0, display, 0},
        {"VoSetDefaultImage", [] { return VyraVideoVoSetDefaultImage(1, 8, "/i.png"); }, 146, 'R', 0, 1, 8, Le().Raw("/i.png", 7), 0},
        {"VoSetByomSrEnable", [] { return VyraVideoVoSetByomSrEnable(1); }, 143, 'R', 0, 1, 0, {}, 0},
        {"AddFilterWindows", [] { return VyraVideoAddFilterWindows(1, 3, windows); }, 144, 'R', 0, 1, 3, Le().U32(0x11).U32(0x22).U32(0x33), 0},
        {"DeleteFilterWindows", [] { return VyraVideoDeleteFilterWindows(1, 3, windows); }, 145, 'R', 0, 1, 3, Le().U32(0x11).U32(0x22).U32(0x33), 0},
        {"CreateOverlayChannel", [] { return VyraVideoCreateOverlayChannel(2, 5, &g_word); }, 157, 'G', 5, 2, 0, {}, 4},
        {"GetOverlayQueHandle", [] { return VyraVideoGetOverlayQueHandle(2, &g_word); }, 158, 'G', 0, 2, 0, {}, 4},
        {"SetOverlayParam", [] { return VyraVideoSetOverlayParam(2, &g_overlay); }, 159, 'R', 0, 2, 0, overlay, 0},
        {"DestroyOverlayChannel", [] { return VyraVideoDestroyOverlayChannel(2); }, 160, 'R', 0, 2, 0, {}, 0},
        {"EnableOverlay", [] { return VyraVideoEnableOverlay(2, 1); }, 161, 'R', 0, 2, 1, {}, 0},
        {"GetSnapshot", [] { return VyraVideoGetSnapshot(&g_snapshot, 3, 77); }, 72, 'R', 0, 77, 3, snapshot, 0},
        {"SetStreamLoop", [] { return VyraVideoSetStreamLoop(1, 2, 3, &g_word); }, 118, 'G', 0, 0, 0, Le().U32(1).U32(2).U32(3).U32(0), 4},
        {"SetStreamLoopEnable", [] { return VyraVideoSetStreamLoopEnable(9, 1); }, 119, 'R', 9, 1, 0, {}, 0},
        {"SetDynamicWallpapersStm", [] { return VyraVideoSetDynamicWallpapersStm(&g_wallpaper); }, 101, 'R', 0, 0, 0, wallpaper, 0},
        {"SetAnnotationStatus", [] { return VyraVideoSetAnnotationStatus(4, 5, 1); }, 75, 'R', 4, 5, 1, {}, 0},
        {"SetPrivacyCoverState", [] { return VyraVideoSetPrivacyCoverState(1); }, 167, 'R', 0, 1, 0, {}, 0},
        {"GetCapability", [] { return VyraVideoGetCapability(2, reinterpret_cast<VyraVideoCapability *>(g_out)); }, 153, 'G', 0, 0, 2, {}, 8},
        {"GetEncodeCapability", [] { return VyraVideoGetEncodeCapability(reinterpret_cast<VyraVideoEncodeCapability *>(g_out)); }, 98, 'G', 0, 0, 0, {}, 732},
        {"GetDecodeCapability", [] { return VyraVideoGetDecodeCapability(reinterpret_cast<VyraVideoDecodeCapability *>(g_out)); }, 99, 'G', 0, 0, 0, {}, 508},
        {"SetAndroidContext", [] { return VyraVideoSetAndroidContext(0x10, 0x20); }, 162, 'R', 0, 0x10, 0x20, {}, 0},
        {"SetAndroidProjection", [] { return VyraVideoSetAndroidProjection(-1, 4); }, 163, 'R', 0, 0xFFFFFFFFu, 4, {}, 0},
    };
}

TEST_F(ApiTest, EveryCallSendsItsRequestInItsForm)
{
    for (const Row &r : Table()) {
        Vctl::Reset();
        const Bytes record(r.replyLen, 0xA5);
        Vctl::Answer(r.id, Reply(r.id, 0, record));
        std::memset(g_out, 0, sizeof g_out);
        EXPECT_EQ(r.call(), 0) << r.name;
        ASSERT_TRUE(Vctl::WaitRequests(r.id, 1)) << r.name;
        std::vector<vctl_test::Request> got = Vctl::RequestsOf(r.id);
        ASSERT_EQ(got.size(), 1u) << r.name;
        EXPECT_EQ(got[0].msgType, r.form == 'A' ? 0u : 1u) << r.name;
        EXPECT_EQ(got[0].data, Concat(Head(r.id, r.sub, r.p1, r.p2), r.data)) << r.name;
        if (r.form == 'G' && r.replyLen > 4) {
            EXPECT_EQ(Bytes(g_out, g_out + r.replyLen), record) << r.name;
        }
    }
}

TEST_F(ApiTest, ServiceRefusalIsReturnedAndOutputsStayUntouched)
{
    for (const Row &r : Table()) {
        if (r.form == 'A') {
            continue;
        }
        Vctl::Reset();
        Vctl::Answer(r.id, Reply(r.id, 7, Bytes(r.replyLen, 0xA5)));
        std::memset(g_out, 0, sizeof g_out);
        EXPECT_EQ(r.call(), 7) << r.name;
        EXPECT_EQ(Bytes(g_out, g_out + 16), Bytes(16, 0)) << r.name;
    }
}

TEST_F(ApiTest, OwnChecksRefuseBeforeAnyRequest)
{
    VyraVideoOutMultiPic multi;
    std::memset(&multi, 0, sizeof multi);
    multi.picNum = 26;
    VyraVideoOutDisplayInfo display;
    std::memset(&display, 0, sizeof display);
    display.displayMode = 3;
    VyraVideoInAppParam app;
    std::memset(&app, 0, sizeof app);
    VyraVideoEptzCtrlParam eptz;
    VyraVideoPtzfCtrlParam ptzf;
    const std::string path260(260, 'p');
    const std::string path261(261, 'p');
    struct Check {
        const char *name;
        std::function<int()> call;
        int result;
    };
    const Check checks[] = {
        {"CamControl 26", [] { return VyraVideoCamControl(1, 26, g_out, 4); }, 2},
        {"Calibrate 5", [] { return VyraVideoRealTimeCalibrate(5); }, 2},
        {"picNum 26", [&] { return VyraVideoVoSetSrc(1, &multi); }, 2},
        {"display mode 3", [&] { return VyraVideoVoSetDisplayMode(&display); }, 2},
        {"display null", [] { return VyraVideoVoSetDisplayMode(nullptr); }, 2},
        {"taskHandle 0", [&] { return VyraVideoSetAppCaptureParam(1, &app); }, 2},
        {"app null", [] { return VyraVideoSetAppCaptureParam(1, nullptr); }, 2},
        {"eptz port 100", [&] { return VyraVideoSetViPortEptzParam(100, &eptz); }, 3},
        {"ptzf port 100", [&] { return VyraVideoSetViPortPtzfParam(100, &ptzf); }, 3},
        {"eptz null", [] { return VyraVideoSetViPortEptzParam(1, nullptr); }, 1},
        {"virtual path 261", [&] { return VyraVideoSetVirtualViSrc(1, path261.c_str()); }, 2},
        {"virtual null", [] { return VyraVideoSetVirtualViSrc(1, nullptr); }, 1},
        {"default image 260", [&] { return VyraVideoVoSetDefaultImage(1, 0, path260.c_str()); }, 2},
        {"default image null", [] { return VyraVideoVoSetDefaultImage(1, 0, nullptr); }, 2},
        {"vi port count 0", [] { return VyraVideoGetViPort(reinterpret_cast<VyraVideoInPortInfo *>(g_out), 0); }, 2},
        {"vo port null", [] { return VyraVideoGetVoPort(nullptr, 1); }, 1},
        {"vo port count 0", [] { return VyraVideoGetVoPort(reinterpret_cast<VyraVideoOutPortInfo *>(g_out), 0); }, 2},
        {"overlay channel null", [] { return VyraVideoCreateOverlayChannel(1, 1, nullptr); }, 2},
        {"pt status null", [] { return VyraVideoGetViPortPtStatus(1, nullptr); }, 2},
        {"af status null", [] { return VyraVideoGetViPortAFStatus(1, nullptr); }, 2},
        {"loop null", [] { return VyraVideoSetStreamLoop(1, 2, 3, nullptr); }, 2},
        {"wallpaper null", [] { return VyraVideoSetDynamicWallpapersStm(nullptr); }, 2},
        {"verify null path", [] { return VyraVideoVerifyImage(nullptr, reinterpret_cast<VyraVideoImageRequirement *>(g_out)); }, 2},
        {"verify null requirement", [] { return VyraVideoVerifyImage("/x", nullptr); }, 2},
        {"android vm null", [] { return VyraVideoSetAndroidContext(0, 1); }, 1},
        {"window wider than 32 bits", [] { return VyraVideoVoNotifyWindowDestroyed(1, static_cast<uintptr_t>(1) << 40); }, 2},
        {"count null", [] { return VyraVideoGetViCount(nullptr); }, 1},
    };
    for (const Check &c : checks) {
        EXPECT_EQ(c.call(), c.result) << c.name;
    }
    EXPECT_TRUE(Vctl::Requests().empty());
    EXPECT_TRUE(g_log.Contains("wrong ctrl param[26]"));
    EXPECT_TRUE(g_log.Contains("Set picNum[26] > VYRA_VIDEO_MAX_SUBPIC_NUM"));
    EXPECT_TRUE(g_log.Contains("port[100] is invalid"));
    // The limits themselves pass.
    Vctl::Answer(120, Reply(120, 0));
    Vctl::Answer(146, Reply(146, 0));
    EXPECT_EQ(VyraVideoSetVirtualViSrc(1, path260.c_str()), 0);
    EXPECT_EQ(VyraVideoVoSetDefaultImage(1, 0, path260.substr(1).c_str()), 0);
    EXPECT_EQ(Vctl::RequestsOf(120)[0].data.size(), 16u + 261u);
    EXPECT_EQ(Vctl::RequestsOf(146)[0].data.size(), 16u + 260u);
}

TEST_F(ApiTest, VersionNeedsThirteenBytes)
{
    char buf[13];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(VyraVideoGetVersion(buf, 12), 1);
    EXPECT_EQ(buf[0], 'x');
    EXPECT_EQ(VyraVideoGetVersion(buf, 13), 0);
    EXPECT_STREQ(buf, "2.1.2.6.SP00");
    EXPECT_EQ(VyraVideoGetVersion(nullptr, 13), 1);
}

int NotifyA(uint32_t, void *, uint32_t)
{
    return 0;
}
void BufferFn() {}

TEST_F(ApiTest, SetCallbackStoresTheNotificationFunctionOrSendsTheWholeRecord)
{
    VyraVideoCallback cb;
    std::memset(&cb, 0, sizeof cb);
    cb.notifyFunc = NotifyA;
    cb.readRtpBuffer = BufferFn;
    EXPECT_EQ(VyraVideoSetCallback(cb), 0);
    EXPECT_EQ(VyraVideoGetCallbackPtr(), NotifyA);
    EXPECT_TRUE(Vctl::Requests().empty());

    Vctl::Answer(165, Reply(165, 0));
    VyraVideoCallback rtp;
    std::memset(&rtp, 0, sizeof rtp);
    rtp.readRtpBuffer = BufferFn;
    rtp.writeRtpBuffer = BufferFn;
    rtp.allocRtpBuffer = BufferFn;
    rtp.freeRtpBuffer = BufferFn;
    EXPECT_EQ(VyraVideoSetCallback(rtp), 0);
    EXPECT_EQ(VyraVideoGetCallbackPtr(), NotifyA); // kept
    ASSERT_EQ(Vctl::RequestsOf(165).size(), 1u);
    const uint64_t fn = reinterpret_cast<uint64_t>(&BufferFn);
    EXPECT_EQ(Vctl::RequestsOf(165)[0].data, Concat(Head(165, 0, 0, 0), Le().U64(0).U64(fn).U64(fn).U64(fn).U64(fn)));
}

TEST_F(ApiTest, InitNamesTheClientTaskAndExitClearsTheFunction)
{
    VideoCliClearServiceName();
    VideoCliSetNotifyFunc(NotifyA);
    Vctl::Answer(0, Reply(0, 0));
    EXPECT_EQ(VyraVideoInit(), 0);
    EXPECT_EQ(VyraVideoGetCallbackPtr(), nullptr);
    ASSERT_EQ(Vctl::RequestsOf(0).size(), 1u);
    Bytes names(32, 0);
    std::memcpy(names.data(), "RedarOdeDivOra", 14);
    std::memcpy(names.data() + 16, "VAPI", 4);
    EXPECT_EQ(Vctl::RequestsOf(0)[0].data, Concat(Head(0, 0, 0, 0), names));
    Vctl::Answer(0, Reply(0, 9));
    EXPECT_EQ(VyraVideoInit(), 9);
    EXPECT_TRUE(g_log.Contains("VYRA_VIDEO_MSG_INIT fail[9]."));

    VideoCliSetNotifyFunc(NotifyA);
    EXPECT_EQ(VyraVideoExit(), 0);
    EXPECT_EQ(VyraVideoGetCallbackPtr(), nullptr);
    ASSERT_TRUE(Vctl::WaitRequests(1, 1));
    EXPECT_EQ(Vctl::RequestsOf(1)[0].msgType, 0u);
    EXPECT_EQ(Vctl::RequestsOf(1)[0].data, Head(1, 0, 0, 0));
}

TEST_F(ApiTest, VerifyImageSendsThePathAfterTheRequirement)
{
    VyraVideoImageRequirement req;
    const Bytes reqBytes = Filled(&req, 40);
    Vctl::Answer(142, Reply(142, 0));
    EXPECT_EQ(VyraVideoVerifyImage("/tmp/pic.png", &req), 0);
    ASSERT_EQ(Vctl::RequestsOf(142).size(), 1u);
    EXPECT_EQ(Vctl::RequestsOf(142)[0].data,
              Concat(Concat(Head(142, 0, 0, 0), reqBytes), Le().Raw("/tmp/pic.png", 13)));
}

int VioTarget(uint32_t)
{
    return 0;
}

// The callback travels as a native pointer behind the kind and its padding; a handler at the
// peer computes the reply from what arrived.
TEST_F(ApiTest, VioCallbackRecordCarriesTheKindAndTheNativeCallbackAddress)
{
    VyraVideoVioCallbackParam param{};
    param.kind = 1;
    param.callback = reinterpret_cast<VyraVideoVioCallbackFunc>(&VioTarget);
    Vctl::AnswerWith(71, [](const vctl_test::Request &r) {
        return Reply(71, r.data.size() == 16u + 16u ? 0 : 9);
    });
    EXPECT_EQ(VyraVideoSetVioCallback(3, &param), 0);
    ASSERT_EQ(Vctl::RequestsOf(71).size(), 1u);
    const uint64_t address = reinterpret_cast<uintptr_t>(&VioTarget);
    EXPECT_EQ(Vctl::RequestsOf(71)[0].data,
              Concat(Head(71, 0, 3, 0), Le().U32(1).U32(0).U64(address)));
}

std::atomic<uint32_t> g_sleeps{0};
void CountSleep(uint32_t ms)
{
    EXPECT_EQ(ms, 100u);
    g_sleeps.fetch_add(1);
}

TEST_F(ApiTest, QueueHandleQueryRetriesUntilTheServiceHasTheQueue)
{
    VideoCliSeamSetSleeper(CountSleep);
    struct Row {
        uint16_t result;
        int expect;
        size_t requests;
        uint32_t sleeps;
    };
    for (const Row &r : {Row{7, 7, 1, 0}, Row{2, 2, 1, 0}, Row{3, 3, 1, 0}, Row{1, 1, 20, 20}, Row{5, 5, 20, 20}}) {
        Vctl::Reset();
        g_sleeps = 0;
        g_log.Clear();
        Vctl::Answer(10, Reply(10, r.result));
        uint32_t handle = 0xDEAD;
        EXPECT_EQ(VyraVideoViGetQueHandle(4, &handle), r.expect) << r.result;
        EXPECT_EQ(Vctl::RequestsOf(10).size(), r.requests) << r.result;
        EXPECT_EQ(g_sleeps.load(), r.sleeps) << r.result;
        EXPECT_EQ(handle, 0xDEADu);
        EXPECT_EQ(g_log.Contains("get queHandle is fail timeout, inEngNo[4]"), r.requests == 20u) << r.result;
    }
}

TEST_F(ApiTest, UnansweredPresetEndsAfterTheWaitWithOne)
{
    // The service has no handler for 148: the bus wait (shortened here) ends the call.
    VyraVideoCamPresetInfo preset;
    std::memset(&preset, 0, sizeof preset);
    EXPECT_EQ(VyraVideoCamSetPreset(3, &preset), 1);
    ASSERT_EQ(Vctl::RequestsOf(148).size(), 1u);
    EXPECT_EQ(Vctl::RequestsOf(148)[0].data, Concat(Head(148, 3, 0, 0), Bytes(8, 0)));
    EXPECT_TRUE(g_log.Contains("send sync msg Fail"));
    EXPECT_EQ(VyraVideoCamSetPreset(3, nullptr), 1);
}

} // namespace
