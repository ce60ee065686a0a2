// The service's start with the configuration service, the keys it reads at start and the value
// rules of the change handlers of its own keys, against the real configuration service.
#include <gtest/gtest.h>

#include <thread>

#include "config_service_fixture.h"
#include "jbxv_codec_dec_ctrl.h"
#include "master_test_support.h"
#include "video_config_internal.h"
#include "video_service_internal.h"
#include "vyra_test_fresh_process.h"
#include "vyra_video_config.h"
#include "vyra_video_main_ctrl.h"

namespace {

using video_master_test::Change;
using video_master_test::CfgGet;
using video_master_test::CfgSet;
using video_master_test::CfgSetInstances;
using video_master_test::ConfigServiceTest;
using video_master_test::Lines;
using video_master_test::Neighbours;

std::string Show(const video_master_test::SeenCall &c, int args)
{
    std::string s = c.name + "(";
    for (int i = 0; i < args; ++i) {
        s += (i != 0 ? "," : "") + std::to_string(c.args[i]);
    }
    return s + ")";
}

// The calls of the given names, shown with their first two arguments.
std::vector<std::string> Shown(const std::vector<std::string> &names)
{
    std::vector<std::string> out;
    for (const auto &c : Neighbours().Calls()) {
        for (const std::string &n : names) {
            if (c.name == n) {
                out.push_back(Show(c, 2));
            }
        }
    }
    return out;
}

const std::vector<std::string> kSetters = {"VideoVdmSetViMaxCapability", "VyraVideoVdmSetThirdPartyAppPtzSwitch",
                                           "VyraVideoVdmSetCamParamOne"};

// The small-loss switch goes to the media control, which stores it while the service does not
// run: a value no setter gives marks "not set".
constexpr uint32_t kSwitchUnset = 7u;
void UnsetSwitch()
{
    (void)JBXV_SetSecSmallLostEnable(kSwitchUnset);
}

// The setter calls, the small-loss switch first when it was set.
std::vector<std::string> ShownWithSwitch(const std::vector<std::string> &names)
{
    std::vector<std::string> out;
    const uint32_t sw = JBXV_GetSecSmallLostEnable();
    if (sw != kSwitchUnset) {
        out.push_back("JBX_V_MC_EnableSecHP10Per(" + std::to_string(sw) + ",0)");
    }
    for (std::string &c : Shown(names)) {
        out.push_back(std::move(c));
    }
    return out;
}

struct RuleCase {
    const char *what;
    VideoCfgHandler handler;
    uint32_t id;
    std::vector<std::pair<std::string, uint32_t>> values;
    int result;
    std::vector<std::string> calls;
};

TEST_F(ConfigServiceTest, ValueRulesOfTheServiceKeys)
{
    const RuleCase cases[] = {
        {"small loss clean 0", VyraVideoSecSmallLostUpdate, 100, {{"0", 255}}, 0, {"JBX_V_MC_EnableSecHP10Per(0,0)"}},
        {"small loss 00", VyraVideoSecSmallLostUpdate, 100, {{"00", 255}}, 0, {"JBX_V_MC_EnableSecHP10Per(0,0)"}},
        {"small loss 1", VyraVideoSecSmallLostUpdate, 100, {{"1", 255}}, 0, {"JBX_V_MC_EnableSecHP10Per(1,0)"}},
        {"small loss text", VyraVideoSecSmallLostUpdate, 100, {{"0x", 255}}, 0, {"JBX_V_MC_EnableSecHP10Per(1,0)"}},
        {"small loss overflow", VyraVideoSecSmallLostUpdate, 100, {{"99999999999", 255}}, 0,
         {"JBX_V_MC_EnableSecHP10Per(1,0)"}},
        {"small loss no value", VyraVideoSecSmallLostUpdate, 100, {}, 1, {}},
        // Port 8 can switch its EDID; the terminal has no 4K60 main stream input.
        {"edid 1 on port 8", VyraVideoSetViEdidCompatibilityMode, 112, {{"1", 8}}, 0,
         {"VideoVdmSetViMaxCapability(8,0)"}},
        {"edid 0 on port 8", VyraVideoSetViEdidCompatibilityMode, 112, {{"0", 8}}, 0,
         {"VideoVdmSetViMaxCapability(8,1)"}},
        {"edid 00 is on", VyraVideoSetViEdidCompatibilityMode, 112, {{"00", 8}}, 0,
         {"VideoVdmSetViMaxCapability(8,0)"}},
        {"edid only the first instance", VyraVideoSetViEdidCompatibilityMode, 112, {{"0", 8}, {"1", 2}}, 0,
         {"VideoVdmSetViMaxCapability(8,1)"}},
        {"edid port without EDID", VyraVideoSetViEdidCompatibilityMode, 112, {{"1", 3}}, 0, {}},
        {"edid other id", VyraVideoSetViEdidCompatibilityMode, 111, {{"1", 8}}, 1, {}},
        {"main source type 3", VideoConfigViSetMainStreamSrc, 101, {{"3", 255}}, 0, {"VideoVdmSetViMaxCapability(8,0)"}},
        {"main source type 5", VideoConfigViSetMainStreamSrc, 101, {{"5", 255}}, 0, {"VideoVdmSetViMaxCapability(8,0)"}},
        {"main source type 4", VideoConfigViSetMainStreamSrc, 101, {{"2", 255}}, 0, {"VideoVdmSetViMaxCapability(8,1)"}},
        {"main source no number", VideoConfigViSetMainStreamSrc, 101, {{"abc", 255}}, 0,
         {"VideoVdmSetViMaxCapability(8,1)"}},
        {"ptz 0 is off", VyraVideoSetThirdPartyAppPtzSwitch, 106, {{"0", 0}}, 0,
         {"VyraVideoVdmSetThirdPartyAppPtzSwitch(0,0)"}},
        {"ptz 00 is on", VyraVideoSetThirdPartyAppPtzSwitch, 106, {{"00", 0}}, 0,
         {"VyraVideoVdmSetThirdPartyAppPtzSwitch(0,1)"}},
        {"ptz first instance not the inner camera", VyraVideoSetThirdPartyAppPtzSwitch, 106, {{"1", 1}, {"0", 0}}, 1,
         {}},
        {"privacy instance 0 only", VideoSetPrivacyCoverMode, 26, {{"1", 1}, {"1", 0}}, 0,
         {"VyraVideoVdmSetCamParamOne(0,0)"}},
        {"privacy other id", VideoSetPrivacyCoverMode, 25, {{"1", 0}}, 1, {}},
    };
    for (const RuleCase &c : cases) {
        SCOPED_TRACE(c.what);
        VideoCfgSeamResetState();
        Neighbours().Reset();
        UnsetSwitch();
        Change ch{"key", c.values, {}, {}};
        EXPECT_EQ(c.handler(c.id, ch.Get()), c.result);
        EXPECT_EQ(ShownWithSwitch(kSetters), c.calls);
    }
    // The source that is no number is kept as the marker of one.
    VideoCfgSeamResetState();
    Change src{"Mediactrl.Vi.mainStreamSrc", {{"abc", 255}}, {}, {}};
    (void)VideoConfigViSetMainStreamSrc(101, src.Get());
    EXPECT_EQ(VideoConfigGetMainStreamSrcPort(), 0xFFFFFFFu);
    // The privacy cover sets parameter 26 to the stored mode.
    Neighbours().Reset();
    Change privacy{"Video.Camera.PrivacyCoverMode", {{"1", 0}}, {}, {}};
    EXPECT_EQ(VideoSetPrivacyCoverMode(26, privacy.Get()), 0);
    auto one = Neighbours().Calls("VyraVideoVdmSetCamParamOne");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].args[2], 26);
    EXPECT_EQ(one[0].args[3], 1);
    EXPECT_TRUE(Lines().Contains("collection.vals is NULL!"));
}

TEST_F(ConfigServiceTest, CompatibilityOnPortEightHoldsTheMainStreamSource)
{
    Change on{"Video.ViEdidCompatibilityMode", {{"1", 8}}, {}, {}};
    EXPECT_EQ(VyraVideoSetViEdidCompatibilityMode(112, on.Get()), 0);
    EXPECT_TRUE(VideoConfigGetEdidCompatFlag());
    Neighbours().Reset();
    Change src{"Mediactrl.Vi.mainStreamSrc", {{"3", 255}}, {}, {}};
    EXPECT_EQ(VideoConfigViSetMainStreamSrc(101, src.Get()), 0);
    EXPECT_TRUE(Lines().Contains("Edid Compatibility Mode is open!"));
    EXPECT_TRUE(Neighbours().Calls("VideoVdmSetViMaxCapability").empty());
    EXPECT_EQ(VideoConfigGetMainStreamSrcPort(), 3u);
    // With the source on port 8 the compatibility setting of port 8 gives it capability 0.
    VideoCfgSeamResetState();
    Change src8{"Mediactrl.Vi.mainStreamSrc", {{"8", 255}}, {}, {}};
    (void)VideoConfigViSetMainStreamSrc(101, src8.Get());
    Neighbours().Reset();
    Change off{"Video.ViEdidCompatibilityMode", {{"0", 8}}, {}, {}};
    EXPECT_EQ(VyraVideoSetViEdidCompatibilityMode(112, off.Get()), 0);
    EXPECT_EQ(Shown({"VideoVdmSetViMaxCapability"}), (std::vector<std::string>{"VideoVdmSetViMaxCapability(8,0)"}));
    // A failing device manager is reported.
    Neighbours().Answer("VideoVdmSetViMaxCapability", 5);
    EXPECT_EQ(VyraVideoSetViEdidCompatibilityMode(112, off.Get()), 1);
    EXPECT_TRUE(Lines().Contains("VideoVdmSetViMaxCapability error"));
    // On a terminal whose main stream input has 4K60 the source never limits port 8.
    LoadDevice(true);
    VideoCfgSeamResetState();
    Neighbours().Reset();
    EXPECT_EQ(VideoConfigViSetMainStreamSrc(101, src.Get()), 0);
    EXPECT_TRUE(Neighbours().Calls("VideoVdmSetViMaxCapability").empty());
}

std::mutex g_startSleepLock;
std::vector<uint32_t> g_startSleeps;
void RecordStartSleep(uint32_t ms)
{
    std::lock_guard<std::mutex> g(g_startSleepLock);
    g_startSleeps.push_back(ms);
}

TEST_F(ConfigServiceTest, StartTimeThreadAppliesItsKeysInOrder)
{
    (void)VideoServiceSeamSetSleep(RecordStartSleep);
    g_startSleeps.clear();
    std::thread t([] { (void)VideoOmConfigInitThread(nullptr); });
    t.join();
    EXPECT_EQ(g_startSleeps, std::vector<uint32_t>{1000u});
    const std::vector<std::string> order = {
        "VideoVdmSetViMaxCapability", "VideoVdmSetBYOMChannel", "VideoSetAuxFrameRateMode",
        "VideoSetHdmiQuantizationRangeMode", "VideoVdmSetColorSpace", "VideoTpConfig"};
    EXPECT_EQ(Shown(order), (std::vector<std::string>{"VideoVdmSetViMaxCapability(8,1)", "VideoVdmSetBYOMChannel(2,0)",
                                                      "VideoSetAuxFrameRateMode(1,0)",
                                                      "VideoSetHdmiQuantizationRangeMode(2,0)",
                                                      "VideoVdmSetColorSpace(0,7)",
                                                      "VideoTpConfig(0,0)"}));
    EXPECT_EQ(VideoConfigGetMainStreamSrcPort(), 3u);
    EXPECT_EQ(VideoConfigGetAuxPageDetect(), 1u);
    // The codec's own setter ran with the stored value, already in force.
    EXPECT_TRUE(Lines().Contains("JBXV_CodecSetAuxPageDetect, enable:1"));
    EXPECT_TRUE(Lines().Contains("get xml colorSpace val[7]"));
    EXPECT_TRUE(Lines().Contains("VideoVdmSetBYOMChannel, ret[0] channel[2]"));
    // An EDID setting that cannot be read falls back to the rule of the main stream source (type 3).
    std::vector<std::string> edid(VIDEO_CAM_PORT_NUM, "0");
    edid[4] = "x";
    CfgSetInstances("Video.ViEdidCompatibilityMode", edid);
    Neighbours().Reset();
    VideoConfigEdidCompatibilityModeInit();
    EXPECT_EQ(Shown({"VideoVdmSetViMaxCapability"}), (std::vector<std::string>{"VideoVdmSetViMaxCapability(8,0)"}));
    CfgSetInstances("Video.ViEdidCompatibilityMode", std::vector<std::string>(VIDEO_CAM_PORT_NUM, "0"));
    // The small-loss switch at start.
    Neighbours().Reset();
    UnsetSwitch();
    EXPECT_EQ(VyraVideoSecSmallLostInit(), 0);
    EXPECT_EQ(ShownWithSwitch({}), (std::vector<std::string>{"JBX_V_MC_EnableSecHP10Per(1,0)"}));
    EXPECT_TRUE(Lines().Contains("JBX_V_MC_EnableSecHP10Per Begin, bSecHP10PerEnable[1]"));
}

TEST_F(ConfigServiceTest, StartRegistersAndChangesReachTheHandlers)
{
    ASSERT_EQ(VyraVideoOmConfigInit(), 0);
    ChangesReachTheService() = true;
    EXPECT_TRUE(Lines().Contains("VyraVideoOmConfigInit succ!"));
    // The PTZ switch at start (value 1, COM id 0 of port 0), then the preset switches.
    EXPECT_EQ(Shown({"VyraVideoVdmSetThirdPartyAppPtzSwitch"}),
              (std::vector<std::string>{"VyraVideoVdmSetThirdPartyAppPtzSwitch(0,1)"}));
    for (uint32_t i = 0; i < VIDEO_CAM_PORT_NUM; ++i) {
        EXPECT_EQ(CfgGet("Video.Cam.Preset.Set." + std::to_string(i)), "255") << i;
    }
    // The start-time thread ends with the terminal role.
    for (int i = 0; i < 20000 && Neighbours().Calls("VideoTpConfig").empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(Neighbours().Calls("VideoTpConfig").size(), 1u);
    // The service keeps its keys in upper case: the change notice names the key its own way and
    // the watched-key table still finds the handler.
    Neighbours().Reset();
    std::vector<std::string> edid(VIDEO_CAM_PORT_NUM, "0");
    edid[8] = "1";
    CfgSetInstances("Video.ViEdidCompatibilityMode", edid);
    for (int i = 0; i < 20000 && Neighbours().Calls("VideoVdmSetViMaxCapability").empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(Shown({"VideoVdmSetViMaxCapability"}), (std::vector<std::string>{"VideoVdmSetViMaxCapability(8,0)"}));
    EXPECT_TRUE(VideoConfigGetEdidCompatFlag());
    CfgSetInstances("Video.ViEdidCompatibilityMode", std::vector<std::string>(VIDEO_CAM_PORT_NUM, "0"));
    for (int i = 0; i < 20000 && Neighbours().Calls("VideoVdmSetViMaxCapability").size() < 2u; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(VideoConfigGetEdidCompatFlag());
    // The watched-key table: 74 keys, the service's own with their handlers.
    uint32_t n = 0;
    const VideoCfgKeyEntry *table = VyraVideoCfgKeyTable(&n);
    ASSERT_EQ(n, 74u);
    EXPECT_STREQ(table[0].cfgName, "VIDEO.AE_MODE");
    EXPECT_EQ(table[23].cfgId, 24u);
    EXPECT_EQ(table[24].cfgId, 28u);
    EXPECT_STREQ(table[27 + 15].cfgName, "Mediactrl.Vi.viport15.comId");
    EXPECT_EQ(table[27 + 16].handler, &VideoConfigCamTypeChanged);
    EXPECT_EQ(table[n - 1].cfgId, 30u);
}

// A configuration client that cannot start: the service answers 1 and starts nothing else (no
// change callback, no device management, no camera switch, no start-time thread, no platform
// version). The check runs in a process of its own, where other modules of the process have
// taken every entry of the client's module table first.
// The decoders' freeze policy: read from the configuration once, on first use, and written back
// by a change.
TEST_F(ConfigServiceTest, DecoderFreezePolicyIsReadOnceAndWrittenBack)
{
    JbxvCodecSeamResetDecMode();
    EXPECT_EQ(GetDecMode(), 2);
    EXPECT_TRUE(Lines().Contains("Get CFG_VIDEO_DEC_FREEZPOLICY 2!"));
    video_master_test::CfgSet("VIDEO.DEC.FREEZPOLICY", "0");
    EXPECT_EQ(GetDecMode(), 2) << "read once";
    UpdateDecMode(1);
    EXPECT_EQ(GetDecMode(), 1);
    EXPECT_EQ(video_master_test::CfgGet("VIDEO.DEC.FREEZPOLICY"), "1");
    JbxvCodecSeamResetDecMode();
}

class ConfigClientDownTest : public video_master_test::VideoBusTest {};

TEST_F(ConfigClientDownTest, StartFailsAndNothingElseRuns)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            video_master_test::NeighbourRecorder &calls = Neighbours();
            VideoNeighbourSeamSetHook([&calls](NeighbourCall &call, int *result) { return calls.Handle(call, result); });
            uint32_t taken = 0;
            while (taken < VYRA_OM_CONFIG_MODULE_NUM &&
                   VyraOmConfigInit(0u, "VIDEO", ("M" + std::to_string(taken)).c_str()) == 0u) {
                ++taken;
            }
            EXPECT_EQ(taken, VYRA_OM_CONFIG_MODULE_NUM);
            EXPECT_EQ(VyraVideoOmConfigInit(), 1);
            EXPECT_TRUE(Lines().Contains("VyraVideoOmConfigInit fail, ret:[19]"));
            EXPECT_FALSE(Lines().Contains("VyraVideoOmConfigInit succ!"));
            EXPECT_FALSE(Lines().Contains("VyraOmDevmClientInit"));
            EXPECT_TRUE(calls.Calls().empty());
            VideoNeighbourSeamSetHook(nullptr);
            vyra::test::EndFreshProcess();
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
