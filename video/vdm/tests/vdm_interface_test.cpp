// The device manager's interface against a recording engine: start-up order, the replay of
// early plugs, the port reports and their records, refused arguments, failed sends giving their
// buffers back, the fixed-result exports, and plugs racing Init/Deinit.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

#include "adapt_internal.h"
#include "screen_manager.h"
#include "vyra_test_paths.h"
#include "vdm_internal.h"
#include "vdm_test_engine.h"
#include "vyra_video_adapt_common.h"

namespace {

std::vector<uint32_t> g_sleeps;
void RecordSleep(uint32_t ms)
{
    g_sleeps.push_back(ms);
}

uint32_t Word(const std::vector<uint8_t> &b, size_t off)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + off, sizeof v);
    return v;
}

class VdmInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetOs(nullptr);
        CommSetTermType(201);
        VdmScreenSeamSetManual(true);  // no monitor thread: these tests have no X server
        VdmSeamResetInterface();
        TestEngine::Get().Reset();
        VdmSeamSetLogTap(TestEngine::Tap);
        g_sleeps.clear();
        (void)VdmSeamSetSleep(RecordSleep);
    }
    void TearDown() override
    {
        VdmSeamResetInterface();
        EXPECT_EQ(TestEngine::Get().Outstanding(), 0);
        VdmSeamSetLogTap(nullptr);
        (void)VdmSeamSetSleep(nullptr);
        SetOs(nullptr);
        CommSetTermType(201);
    }
    static void SetOs(const char *os)
    {
        if (os != nullptr) {
            setenv("VYRA_VIDEO_SYSTEM_OS", os, 1);
        } else {
            unsetenv("VYRA_VIDEO_SYSTEM_OS");
        }
        AdaptSeamResetQueries();
    }
    static bool HasLine(const std::string &text)
    {
        auto lines = TestEngine::Get().Lines();
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }
    // Init, then forget what it reported.
    static void InitQuiet()
    {
        ASSERT_EQ(TestEngine::Get().Init(), 0);
        TestEngine::Get().Reset();
    }
};

TEST_F(VdmInterfaceTest, StartUpReplaysEarlyPlugsThenReportsVoPortZero)
{
    EXPECT_EQ(VideoVdm::VideoViPortPlugCallBack(97u, 8u, "Screen", "", true), 1);
    EXPECT_EQ(VideoVdm::VideoViPortPlugCallBack(10u, 3u, nullptr, nullptr, true), 1);
    EXPECT_EQ(VideoVdm::VideoViPortPlugCallBack(97u, 3u, nullptr, nullptr, false), 1);  // the later one wins
    EXPECT_TRUE(TestEngine::Get().Msgs().empty());

    ASSERT_EQ(TestEngine::Get().Init(), 0);
    auto msgs = TestEngine::Get().Msgs();
    ASSERT_EQ(msgs.size(), 4u);
    EXPECT_EQ(msgs[0].id, VIDEO_HDMI_VI_PLUG_STATUS);
    EXPECT_EQ(msgs[0].port, 10u);
    EXPECT_EQ(msgs[1].id, VIDEO_HDMI_VI_PLUG_STATUS);
    EXPECT_EQ(msgs[1].port, 97u);
    EXPECT_EQ(msgs[1].param2, 0u);  // isPlug of the later plug
    ASSERT_EQ(msgs[1].bytes.size(), 960u);
    EXPECT_EQ(Word(msgs[1].bytes, 20), 1u);
    EXPECT_EQ(Word(msgs[1].bytes, 668), 3u);
    EXPECT_EQ(msgs[2].id, VIDEO_VO_PLUG_STATUS);
    EXPECT_EQ(msgs[2].port, 0u);
    EXPECT_EQ(msgs[2].param1, 1u);
    EXPECT_EQ(msgs[3].id, VIDEO_VO_DDC_INFO);
    EXPECT_EQ(msgs[3].param2, 624u);
    ASSERT_EQ(msgs[3].bytes.size(), 624u);
    EXPECT_EQ(Word(msgs[3].bytes, 4), 1u);   // vo 0 plugged
    EXPECT_EQ(Word(msgs[3].bytes, 28), 1u);  // one capability
    EXPECT_EQ(Word(msgs[3].bytes, 32), 3840u);
    EXPECT_EQ(Word(msgs[3].bytes, 36), 2160u);
    EXPECT_EQ(Word(msgs[3].bytes, 40), 60u);
    EXPECT_EQ(TestEngine::Get().Items(),
              (std::vector<std::string>{"Video.ViPortStatus.10=1", "Video.ViPortStatus.97=1", "Video.VoPortStatus.0=1"}));
    // Terminal 201 on OS kind 2: the camera side, the pause, then the screen side.
    EXPECT_EQ(g_sleeps, (std::vector<uint32_t>{500u}));
    EXPECT_TRUE(HasLine("Device ReViPlugCallBack size[2] portId[10]"));

    // A second Init is refused; after Deinit nothing is replayed again.
    EXPECT_EQ(TestEngine::Get().Init(), 1);
    EXPECT_TRUE(HasLine("Device have been inited"));
    VideoDeviceDeinit();
    TestEngine::Get().Reset();
    ASSERT_EQ(TestEngine::Get().Init(), 0);
    EXPECT_EQ(TestEngine::Get().Msgs().size(), 2u);
}

TEST_F(VdmInterfaceTest, InitRefusesNullCallbacksInArgumentOrder)
{
    struct {
        VdmOmCallBack om;
        VdmMsgCallBack msg;
        VdmMsgMallocCallBack m;
        VdmMsgFreeCallBack f;
        const char *line;
    } cases[] = {
        {nullptr, nullptr, TestEngine::Malloc, TestEngine::Free, "omcallBack is NULL"},
        {TestEngine::Om, nullptr, nullptr, TestEngine::Free, "msgcallBack is NULL"},
        {TestEngine::Om, TestEngine::Msg, nullptr, nullptr, "msgMallocCallback is NULL"},
        {TestEngine::Om, TestEngine::Msg, TestEngine::Malloc, nullptr, "msgFreeCallback is NULL"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(VideoDeviceInit(c.om, c.msg, c.m, c.f, 0u), 1) << c.line;
        EXPECT_TRUE(HasLine(c.line)) << c.line;
    }
    EXPECT_TRUE(TestEngine::Get().Msgs().empty());
    EXPECT_EQ(VideoVdm::VideoVoPortPlugCallBack(1u, 0u), 1);  // still not initialised
}

TEST_F(VdmInterfaceTest, StartUpByOsKind)
{
    // Terminal 200 runs the virtual display, which reports port 99 (plugged when this
    // machine's X server offers monitors, else pulled out).
    struct {
        const char *os;
        int term;
        std::vector<uint32_t> sleeps;
        const char *line;
        size_t msgs;
    } cases[] = {
        {"1", 201, {}, nullptr, 2u},
        {"8", 201, {}, "now in odm", 2u},
        {"9", 201, {}, nullptr, 2u},
        {"2", 200, {}, nullptr, 3u},
        {"5", 201, {500u}, nullptr, 2u},
    };
    for (const auto &c : cases) {
        SetOs(c.os);
        CommSetTermType(c.term);
        VdmSeamResetInterface();
        TestEngine::Get().Reset();
        g_sleeps.clear();
        EXPECT_EQ(TestEngine::Get().Init(), 0) << c.os;
        EXPECT_EQ(TestEngine::Get().Msgs().size(), c.msgs) << c.os;
        EXPECT_EQ(g_sleeps, c.sleeps) << c.os;
        if (c.line != nullptr) {
            EXPECT_TRUE(HasLine(c.line)) << c.os;
        }
    }
}

TEST_F(VdmInterfaceTest, FormatReportNeedsAPlugAndClampsColour)
{
    InitQuiet();
    VideoVdmViInfo info;
    std::memset(&info, 0, sizeof info);
    info.width = 1920u;
    info.height = 1080u;
    info.fps = 60u;
    info.posX = -1920;
    info.posY = 8;
    info.colorSpace = 9u;
    info.colorDepth = 12u;
    info.plug = 5u;
    info.sourceValue = 0x11223344u;
    info.word952 = 0x55667788u;
    info.portLocation = 7u;
    info.progressive = 1u;
    std::strcpy(info.secondName, "second");
    std::memcpy(info.forwarded, "ABCDEFGH", 8);

    EXPECT_EQ(VideoVdm::VideoViPixelInfoCallBack(20u, info), 1);
    EXPECT_TRUE(HasLine("ViPort:20 is close"));
    EXPECT_TRUE(TestEngine::Get().Msgs().empty());
    EXPECT_EQ(VideoVdm::VideoViPixelInfoCallBack(100u, info), 1);
    EXPECT_TRUE(HasLine("viPortId (100) exceeds the limit (VIO_E_INPUT_INDEX_BUTT)(100)!"));

    for (unsigned port : {20u, 52u}) {
        ASSERT_EQ(VideoVdm::VideoViPortPlugCallBack(port, 8u, "", "", true), 0);
        TestEngine::Get().Reset();
        ASSERT_EQ(VideoVdm::VideoViPixelInfoCallBack(port, info), 0);
        auto events = TestEngine::Get().Events();
        ASSERT_EQ(events.size(), 3u);
        EXPECT_EQ(events[0].item, "Video.ViWidth." + std::to_string(port) + "=1920");
        EXPECT_EQ(events[1].item, "Video.ViHeight." + std::to_string(port) + "=1080");
        ASSERT_EQ(events[2].msgIndex, 0);
        RecordedMsg m = TestEngine::Get().Msgs()[0];
        EXPECT_EQ(m.id, VIDEO_HDMI_VI_PORT_INFO);
        EXPECT_EQ(m.mode, 1u);
        EXPECT_EQ(m.param2, 1104u);
        const std::vector<uint8_t> &b = m.bytes;
        EXPECT_EQ(Word(b, 0), port);
        EXPECT_EQ(Word(b, 4), 0x11223344u);
        EXPECT_EQ(Word(b, 8), port == 52u ? 16u : 0u);
        EXPECT_EQ(Word(b, 16), port == 52u ? 1u : 5u);  // the table's plug for 52..67
        EXPECT_EQ(Word(b, 20), 4u);
        EXPECT_EQ(Word(b, 24), 6u);
        EXPECT_EQ(Word(b, 28), 0x55667788u);
        EXPECT_EQ(Word(b, 32), 1920u);
        EXPECT_EQ(Word(b, 36), 1080u);
        EXPECT_EQ(Word(b, 40), 60u);
        EXPECT_EQ(static_cast<int32_t>(Word(b, 44)), -1920);
        EXPECT_EQ(Word(b, 48), 8u);
        EXPECT_EQ(b[52], 1u);
        EXPECT_STREQ(reinterpret_cast<const char *>(b.data() + 836), "second");
        EXPECT_EQ(std::memcmp(b.data() + 1092, "ABCDEFGH", 8), 0);
        EXPECT_EQ(Word(b, 1100), 7u);
        VideoVdmViInfo e = VdmSeamViEntry(port);
        EXPECT_EQ(e.colorSpace, 4u);
        EXPECT_EQ(e.colorDepth, 6u);
    }
}

TEST_F(VdmInterfaceTest, CapabilityListBounds)
{
    InitQuiet();
    VyraVideoVdmInfo c;
    std::memset(&c, 0, sizeof c);
    std::list<VyraVideoVdmInfo> caps;
    EXPECT_EQ(VideoVdm::VideoDdcInfoCallBack(1u, caps), 1);
    EXPECT_TRUE(HasLine("Invalid input VoPortId[1] voFmtSize[0]"));
    for (uint16_t i = 0; i < 36; ++i) {
        c.width = static_cast<uint16_t>(100u + i);
        c.height = static_cast<uint16_t>(50u + i);
        c.fps = static_cast<uint8_t>(i);
        c.attr1 = i % 7u;  // 6 is outside the flags
        c.attr2 = 2u;
        c.attr3 = 1u;
        c.colorSpace = 3u;
        caps.push_back(c);
    }
    ASSERT_EQ(VideoVdm::VideoDdcInfoCallBack(3u, caps), 0);
    auto msgs = TestEngine::Get().Msgs();
    ASSERT_EQ(msgs.size(), 1u);
    const std::vector<uint8_t> &b = msgs[0].bytes;
    EXPECT_EQ(msgs[0].port, 3u);
    EXPECT_EQ(Word(b, 28), 36u);
    EXPECT_EQ(Word(b, 32 + 35 * 16), 135u);
    EXPECT_EQ(Word(b, 32 + 35 * 16 + 4), 85u);
    EXPECT_EQ(Word(b, 32 + 35 * 16 + 8), 35u);
    EXPECT_EQ((std::vector<uint8_t>(b.begin() + 608, b.begin() + 623)),
              (std::vector<uint8_t>{0, 0, 1, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1}));
    caps.push_back(c);
    EXPECT_EQ(VideoVdm::VideoDdcInfoCallBack(3u, caps), 1);
    EXPECT_TRUE(HasLine("VyraVideoVioInfo size too large id[3] size[37]"));
    EXPECT_EQ(VideoVdm::VideoDdcInfoCallBack(65u, caps), 1);
    EXPECT_EQ(TestEngine::Get().Msgs().size(), 1u);
}

TEST_F(VdmInterfaceTest, PlugAndPullOut)
{
    InitQuiet();
    EXPECT_EQ(VideoVdm::VideoViPortPlugCallBack(11u, 3u, "Room Cam", "usb#1", true), 0);
    EXPECT_EQ(VdmGetViPortStatus(11u), 1);
    EXPECT_EQ(VideoVdm::VideoViPortOutCallBack(11u), 0);
    EXPECT_EQ(VdmGetViPortStatus(11u), 0);
    VideoVdmViInfo e = VdmSeamViEntry(11u);
    EXPECT_STREQ(e.portName, "Room Cam");
    EXPECT_STREQ(e.uniqueName, "");
    auto msgs = TestEngine::Get().Msgs();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[1].param2, 1u);
    EXPECT_EQ(msgs[1].bytes[956], 1u);
    EXPECT_EQ(Word(msgs[1].bytes, 20), 0u);
    EXPECT_EQ(TestEngine::Get().Items(),
              (std::vector<std::string>{"Video.ViPortStatus.11=1", "Video.ViPortStatus.11=0"}));
    EXPECT_EQ(VdmGetViPortStatus(100u), -1);
    EXPECT_TRUE(HasLine("Invalid viPortId[100]"));

    // Refused arguments, and names that do not fit.
    struct {
        unsigned port, mode;
        std::string name, unique;
        const char *line;
    } bad[] = {
        {100u, 8u, "", "", "Invalid viPortId[100]"},
        {12u, 9u, "", "", "pMode is error: 9"},
        {12u, 3u, std::string(193, 'n'), "", nullptr},
        {12u, 3u, "", std::string(192, 'u'), nullptr},
    };
    for (const auto &c : bad) {
        TestEngine::Get().Reset();
        EXPECT_EQ(VideoVdm::VideoViPortPlugCallBack(c.port, c.mode, c.name.c_str(), c.unique.c_str(), true), 1);
        EXPECT_TRUE(TestEngine::Get().Msgs().empty());
        if (c.line != nullptr) {
            EXPECT_TRUE(HasLine(c.line)) << c.line;
        }
    }
    // A plug of 192 and 191 characters fits.
    EXPECT_EQ(VideoVdm::VideoViPortPlugCallBack(12u, 3u, std::string(192, 'n').c_str(),
                                                std::string(191, 'u').c_str(), true),
              0);
    EXPECT_EQ(VideoVdm::VideoVoPortPlugCallBack(65u, 0u), 1);
    EXPECT_EQ(VideoVdm::VideoVoPortPlugCallBack(64u, 5u), 1);
    EXPECT_TRUE(HasLine("invalid pMode[5]"));
    EXPECT_EQ(VideoVdm::VideoVoPortOutCallBack(65u), 1);
    EXPECT_TRUE(HasLine("Invalid VoPort[65]"));
}

TEST_F(VdmInterfaceTest, FailedSendsReturnTheirBuffers)
{
    InitQuiet();
    ASSERT_EQ(VideoVdm::VideoViPortPlugCallBack(30u, 8u, "", "", true), 0);
    VideoVdmViInfo info;
    std::memset(&info, 0, sizeof info);
    std::list<VyraVideoVdmInfo> caps(1);
    TestEngine::Get().failSend = true;
    TestEngine::Get().failItems = true;  // a failed item does not stop the report
    EXPECT_EQ(VideoVdm::VideoViPortPlugCallBack(30u, 8u, "", "", true), 1);
    EXPECT_EQ(VideoVdm::VideoViPixelInfoCallBack(30u, info), 1);
    EXPECT_EQ(VideoVdm::VideoDdcInfoCallBack(2u, caps), 1);
    EXPECT_EQ(VideoVdm::VideoVoPortPlugCallBack(2u, 0u), 1);
    EXPECT_EQ(VideoVdm::VideoViPortOutCallBack(30u), 1);
    EXPECT_EQ(TestEngine::Get().Outstanding(), 0);
    EXPECT_TRUE(HasLine("JBXV_SendMsg 8270 report fail!"));
    EXPECT_TRUE(HasLine("set Width config  fail viPortId 30"));
    EXPECT_TRUE(HasLine("set Height config fail viPortId 30"));
    EXPECT_EQ(VdmGetViPortStatus(30u), 0);  // the table is updated all the same

    TestEngine::Get().failSend = false;
    TestEngine::Get().failMalloc = true;
    EXPECT_EQ(VideoVdm::VideoDdcInfoCallBack(2u, caps), 1);
    EXPECT_TRUE(HasLine("voCapability is NULL!"));
    EXPECT_EQ(VideoVdm::VideoViPortPlugCallBack(30u, 8u, "", "", true), 1);
    EXPECT_EQ(VideoVdm::VideoViPixelInfoCallBack(30u, info), 1);
    EXPECT_TRUE(HasLine("viPortInfo is NULL!"));
}

TEST_F(VdmInterfaceTest, CameraVersionListsPortsOfTheDeviceType)
{
    InitQuiet();
    ASSERT_EQ(VideoVdm::VideoViPortPlugCallBack(11u, 3u, "CamA", "uA", true), 0);
    ASSERT_EQ(VideoVdm::VideoViPortPlugCallBack(12u, 4u, "Other", "uB", true), 0);
    ASSERT_EQ(VideoVdm::VideoViPortPlugCallBack(13u, 3u, "CamC", "uC", true), 0);
    ASSERT_EQ(VideoVdm::VideoViPortPlugCallBack(14u, 3u, "Gone", "uD", true), 0);
    ASSERT_EQ(VideoVdm::VideoViPortOutCallBack(14u), 0);
    struct {
        const char *os;
        int term;
        std::string start, want;
    } cases[] = {
        {"2", 201, "", "CamA;CamC"},
        {"5", 201, "x", "x;CamA;CamC"},
        {"6", 201, "", "CamA [3];CamC [3]"},
        {"4", 201, "keep", "keep"},
        {"2", 200, "keep", "keep"},
    };
    for (const auto &c : cases) {
        SetOs(c.os);
        CommSetTermType(c.term);
        std::string out = c.start;
        EXPECT_EQ(VideoGetCameraVersion(3u, out), 0);
        EXPECT_EQ(out, c.want) << c.os << " " << c.term;
    }
}

using AnyCall = int (*)(uint64_t, uint64_t, uint64_t);

TEST_F(VdmInterfaceTest, ExportsOfTheLibrary)
{
    // Kept mapped after dlclose: the library's state lives for the process, as in the product.
    void *lib = dlopen(VDM_LIBRARY, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(lib, nullptr) << dlerror();
    const char *zero[] = {
        "VideoEptzCtrlCallbackInit", "VideoEptzCallbackInit", "VideoInitUvcDevice", "VideoDeInitUvcDevice",
        "VyraVideoVdmSetThirdPartyAppPtzSwitch", "VdmSetPtzfCtrlParam", "VdmSetPtzfRunSpeed", "VideoSetVoParam",
        "VideoGetVoPortMode", "VyraVideoVdmGetDebugCmd", "VdmGetCamType", "VdmSetCamType",
        "VideoGetCameraCOMConnectStatus", "VideoVdmSetViMaxCapability", "VideoVdmSetPower", "VideoVdmSetVoLedParam",
        "VideoEnableVoPort", "VideoSetScreenOffset", "VideoSetTestImgParam", "VideoVdmSetExtvpWirelessSrc",
        "VdmJudgePtRunning", "VdmSetViFaceQueHandle", "VdmSetFocusInfo", "VdmJudgeAfRunning",
        "VideoVdmSetBYOMSrcDevice", "VideoVdmSetAnnotationStatus", "VideoVdmQueryIsExistSideTypeC",
        "VideoVdmSetBYOMChannel", "VideoVdmSetColorSpace", "VideoSetHdmiQuantizationRangeMode",
        "VdmSetCropCtrlParam", "VdmGetCropCtrlParam", "VideoSetAuxFrameRateMode", "VideoVdmGetBspVioPixelVal",
        "VyraVideoSetCamOmCfg", "VideoTpConfig", "VideoOpenViPort", "VideoCloseViPort",
        "VyraVideoVdmGetCamParam", "VyraVideoVdmSetCamParam", "VyraVideoVdmSetCamParamOne",
        "VdmGetPtzfCtrlParam", "VdmGetPtzfLimitParam", "VideoVdmSetViMainStreamSrc", "VdmPtzfRun",
        "VyraVideoVdmQueryCameraCapability",
    };
    for (const char *name : zero) {
        auto fn = reinterpret_cast<AnyCall>(dlsym(lib, name));
        ASSERT_NE(fn, nullptr) << name;
        EXPECT_EQ(fn(0, 0, 0), 0) << name;
    }
    auto voInfo = reinterpret_cast<AnyCall>(dlsym(lib, "VideoGetVoVdmInfo"));
    ASSERT_NE(voInfo, nullptr);
    EXPECT_EQ(voInfo(0, 0, 0), 1);
    for (const char *name : {"VideoInitUVC", "VideoVdmSetPrivacyCoverSwitchFromOsv", "VideoDeviceInit",
                             "VideoDeviceDeinit", "VideoDeviceFeatureInit", "VyraVideoVdmInitCallBack",
                             "VideoDeviceReViPlugCallBack", "VyraVideoGetExtendDisplayId", "VdmGetViPortStatus",
                             "VyraVideoVdmGetTerminalType", "VideoVdmGetSystemOs", "VyraVideoSetTermTypeToVdm",
                             "VideoGetCameraVersion", "VyraVideoVdmGetExeCommand", "VideoVdmQueryIsExistInnerCamera",
                             "VideoEnableViPort", "VyraVideoVdmIsTargetCpu", "VyraVideoVdmIsTargetOs"}) {
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    }
    dlclose(lib);

    // What the engine sees through its link-time binding.
    EXPECT_EQ(VideoOpenVoPort(53u), 0);
    EXPECT_EQ(VideoCloseVoPort(53u), 0);
    EXPECT_EQ(VideoVdmReceiveFrame(53u, nullptr, 0u), 1);
    EXPECT_EQ(VideoVdmReceiveFrame(52u, nullptr, 0u), 1);
    EXPECT_TRUE(HasLine("data is NULL!"));
    EXPECT_EQ(VideoVdmReceiveFrame(53u, "x", 1u), 0);
    EXPECT_EQ(VyraVideoGetExtendDisplayId(), 0u);
    bool inner = true;
    EXPECT_EQ(VideoVdmQueryIsExistInnerCamera(&inner), 0);
    EXPECT_TRUE(inner);  // left as the caller set it
    EXPECT_EQ(VdmPtzfRun(10u, 0u, 3u), 0);
    EXPECT_TRUE(HasLine("VdmAdaptPTZControl sucess, viport[10] controlId[3]"));
    EXPECT_EQ(VyraVideoSetTermTypeToVdm(200u), 0);
    EXPECT_EQ(VyraVideoVdmGetTerminalType(), 200u);
    EXPECT_EQ(VideoVdmGetSystemOs(), 2u);
    EXPECT_EQ(VideoEnableViPort(10u, 1u), 0);
    EXPECT_EQ(VideoEnableViPort(100u, 1u), 0);  // the adapter library's refusal is not passed on
    // The processor and system tests are the adapter library's, on this machine's files.
    EXPECT_FALSE(VyraVideoVdmIsTargetCpu(nullptr));
    EXPECT_FALSE(VyraVideoVdmIsTargetOs(""));
    EXPECT_EQ(VyraVideoVdmIsTargetCpu("Taviro-A"), IsTargetCpu("Taviro-A"));
}

// Eight threads report random ports while another initialises and deinitialises: no callback of
// the engine runs while the interface is deinitialised, and every buffer comes back.
TEST_F(VdmInterfaceTest, ReportsRaceInitAndDeinit)
{
    TestEngine &eng = TestEngine::Get();
    eng.record = false;
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t) {
        workers.emplace_back([t, &stop] {
            std::mt19937 rng(static_cast<unsigned>(t));
            VideoVdmViInfo info;
            std::memset(&info, 0, sizeof info);
            std::list<VyraVideoVdmInfo> caps(2);
            while (!stop.load()) {
                unsigned port = rng() % 102u;
                switch (rng() % 5u) {
                case 0: (void)VideoVdm::VideoViPortPlugCallBack(port, rng() % 10u, "n", "u", true); break;
                case 1: (void)VideoVdm::VideoViPortOutCallBack(port); break;
                case 2: (void)VideoVdm::VideoViPixelInfoCallBack(port, info); break;
                case 3: (void)VideoVdm::VideoDdcInfoCallBack(port % 66u, caps); break;
                default: (void)VideoVdm::VideoVoPortPlugCallBack(port % 66u, 0u); break;
                }
            }
        });
    }
    for (int i = 0; i < 100; ++i) {
        eng.closed = false;
        ASSERT_EQ(eng.Init(), 0);
        VideoDeviceDeinit();
        eng.closed = true;
    }
    stop = true;
    for (auto &w : workers) {
        w.join();
    }
    EXPECT_EQ(eng.callsWhileClosed.load(), 0);
    EXPECT_EQ(eng.Outstanding(), 0);
}

}  // namespace
