// The typed accessors against the real configuration service, each with its own number rule;
// the key parsers and the dispatch lookup; the change callback's log and its handlers.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "config_service_fixture.h"
#include "device_info_internal.h"
#include "jbxv_cam_config.h"
#include "jbxv_configset_common.h"
#include "master_test_support.h"
#include "vyra_test_temp_dir.h"
#include "vyra_video_device_info.h"
#include "vyra_video_main_ctrl.h"

namespace {

using video_master_test::Change;
using video_master_test::CfgGet;
using video_master_test::CfgSet;
using video_master_test::CfgSetInstances;
using video_master_test::ConfigServiceTest;
using video_master_test::Lines;
using video_master_test::WriteText;

constexpr uint32_t kInvalidNumber = VIDEO_CFG_INVALID_NUMBER;
constexpr uint32_t kSlotUntouched = 0xA5A5A5A5u;
constexpr int32_t kIntUntouched = 0x5A5A5A5A;

struct AccessNumberCase {
    const char *text;
    int stringGet;          // VyraVideoStringGet, one value
    uint32_t stringValue;
    int getInt32;           // VideoConfigGetInt32
    int32_t getInt32Value;
    int instGet;            // VideoConfigInstGetInt32
    int32_t instValue;
};

const AccessNumberCase kAccessNumbers[] = {
    {"12", 0, 12u, 0, 12, 0, 12},
    {"12a", -1, kInvalidNumber, 0, 12, 0, static_cast<int32_t>(kInvalidNumber)},
    {"", -1, kInvalidNumber, 1, kIntUntouched, 0, static_cast<int32_t>(kInvalidNumber)},
    {"268435455", -1, kInvalidNumber, 0, 268435455, 0, 268435455},
    {"-5", 0, static_cast<uint32_t>(-5), 0, -5, 0, -5},
    // Beyond 32 bits: refused by every reader (no wrap, no 64-bit long taken for the range).
    {"3000000000", -1, kInvalidNumber, 1, kIntUntouched, 0, static_cast<int32_t>(kInvalidNumber)},
    {"0", 0, 0u, 0, 0, 0, 0},
    {"00", 0, 0u, 1, kIntUntouched, 1, kIntUntouched},
    {"7ab", -1, kInvalidNumber, 0, 7, 0, static_cast<int32_t>(kInvalidNumber)},
};

class ConfigAccessTest : public ConfigServiceTest {};

TEST_F(ConfigAccessTest, EachAccessorKeepsItsOwnNumberRule)
{
    for (const AccessNumberCase &c : kAccessNumbers) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        CfgSet("Video.Test.Number", c.text);
        ASSERT_EQ(CfgGet("Video.Test.Number"), c.text);
        uint32_t u = kSlotUntouched;
        EXPECT_EQ(VyraVideoStringGet("Video.Test.Number", &u, 1u), c.stringGet);
        EXPECT_EQ(u, c.stringValue);
        int32_t i = kIntUntouched;
        EXPECT_EQ(VideoConfigGetInt32("Video.Test.Number", &i, false), c.getInt32);
        EXPECT_EQ(i, c.getInt32Value);

        CfgSetInstances("Video.Test.Instances", {"31", c.text, "33", "34"});
        int32_t inst = kIntUntouched;
        EXPECT_EQ(VideoConfigInstGetInt32("Video.Test.Instances", 1u, &inst), c.instGet);
        EXPECT_EQ(inst, c.instValue);
    }
}

TEST_F(ConfigAccessTest, InstancesFillUpToWhatTheItemHoldsAndStopAtTheFirstBadOne)
{
    CfgSetInstances("Video.Test.Instances", {"5", "6", "7", "8"});
    std::vector<uint32_t> slots(16u, kSlotUntouched);
    EXPECT_EQ(VyraVideoStringGet("Video.Test.Instances", slots.data(), 16u), 0);
    EXPECT_EQ(std::vector<uint32_t>(slots.begin(), slots.begin() + 4), (std::vector<uint32_t>{5u, 6u, 7u, 8u}));
    for (size_t k = 4u; k < slots.size(); ++k) {
        EXPECT_EQ(slots[k], kSlotUntouched) << k;
    }

    CfgSetInstances("Video.Test.Instances", {"5", "6", "x", "8"});
    slots.assign(4u, kSlotUntouched);
    EXPECT_EQ(VyraVideoStringGet("Video.Test.Instances", slots.data(), 4u), -1);
    EXPECT_EQ(slots, (std::vector<uint32_t>{5u, 6u, kInvalidNumber, kSlotUntouched}));
    EXPECT_TRUE(Lines().Contains("get param : 2 fail!"));

    // The defaults, not the values written.
    slots.assign(4u, kSlotUntouched);
    EXPECT_EQ(VyraVideoStringGetDefault("Video.Test.Instances", slots.data(), 4u), 0);
    EXPECT_EQ(slots, (std::vector<uint32_t>{31u, 32u, 33u, 34u}));
    CfgSet("Video.Test.Number", "9");
    uint32_t one = kSlotUntouched;
    EXPECT_EQ(VyraVideoStringGetDefault("Video.Test.Number", &one, 1u), 0);
    EXPECT_EQ(one, 21u);
    int32_t def = 0;
    EXPECT_EQ(VideoConfigGetInt32("Video.Test.Number", &def, true), 0);
    EXPECT_EQ(def, 21);
}

TEST_F(ConfigAccessTest, BadArgumentsAndUnknownKeysGiveTheirOwnResults)
{
    uint32_t u = kSlotUntouched;
    EXPECT_EQ(VyraVideoStringGet(nullptr, &u, 1u), -1);
    EXPECT_EQ(VyraVideoStringGet("Video.Test.Number", &u, 0u), -1);
    EXPECT_TRUE(Lines().Contains("input param error, len = 0"));
    EXPECT_EQ(VyraVideoStringGet("Video.No.Such.Key", &u, 1u), 1);
    uint32_t two[2] = {kSlotUntouched, kSlotUntouched};
    EXPECT_EQ(VyraVideoStringGet("Video.No.Such.Key", two, 2u), -1);
    EXPECT_EQ(u, kSlotUntouched);
    EXPECT_EQ(two[0], kSlotUntouched);
    const std::string longName(130u, 'K');
    int32_t i = kIntUntouched;
    EXPECT_EQ(VideoConfigInstGetInt32(longName.c_str(), 1u, &i), -1);
    EXPECT_EQ(i, kIntUntouched);
    int32_t vals[1] = {1};
    EXPECT_EQ(VyraVideoConfigStringInstSet("Video.Test.Instances", vals, 1u), -1);
}

TEST_F(ConfigAccessTest, WritesGoToTheServiceAsSignedDecimalText)
{
    EXPECT_EQ(VyraVideoConfigStringSet("Video.Test.Number", -2), 0);
    EXPECT_EQ(CfgGet("Video.Test.Number"), "-2");
    EXPECT_EQ(VideoConfigSetInt32("Video.Test.Number", -7), 0);
    EXPECT_EQ(CfgGet("Video.Test.Number"), "-7");
    EXPECT_TRUE(Lines().Contains("Set Video.Test.Number:-7 success."));
    const int32_t vals[4] = {-1, 0, 1, 2147483647};
    EXPECT_EQ(VyraVideoConfigStringInstSet("Video.Test.Instances", vals, 4u), 0);
    std::vector<uint32_t> back(4u, kSlotUntouched);
    EXPECT_EQ(VyraVideoStringGet("Video.Test.Instances", back.data(), 4u), 0);
    EXPECT_EQ(back, (std::vector<uint32_t>{UINT32_MAX, 0u, 1u, 2147483647u}));
    EXPECT_EQ(VideoConfigStringSet("Video.Test.Number", "text value"), 0);
    char text[VYRA_OM_CONFIG_VALUE_LEN];
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(VideoConfigStringGet("Video.Test.Number", text), 0);
    EXPECT_STREQ(text, "text value");
    EXPECT_EQ(VideoConfigStringGet("Video.No.Such.Key", text), 1);
    EXPECT_EQ(VideoConfigStringSet("Video.Test.Number", std::string(1024u, 'a').c_str()), 1);
    EXPECT_TRUE(Lines().Contains("strcpy_s failed !"));
}

struct CfgLookupCase {
    const char *key;
    int result;
    uint32_t cfgId;
    VideoCfgHandler handler;
};

TEST_F(ConfigAccessTest, DispatchLookupFindsTableEntriesThenPresets)
{
    const CfgLookupCase cases[] = {
        {"video.ae_mode", 0, 1u, VyraVideoSetMultiCamParam},
        {"VIDEO.AF_MODE", 1, 0u, nullptr},
        {"Video.CamPosition", 0, 28u, VyraVideoSetMultiCamParam},
        {"Video.Camera.Local.Prepos31", 0, VIDEO_CFG_ID_PRESET_LOCAL, VyraVideoCfgItemCamSetPreset},
        {"Video.Camera.Remote.Prepos0", 0, VIDEO_CFG_ID_PRESET_REMOTE, VyraVideoCfgItemCamSetPreset},
        {"Video.Camera.Local.Prepos32", 1, 0u, nullptr},
        {"Video.Camera.Local.Prepos", 1, 0u, nullptr},
        {"Video.Camera.Local.Prepos4294967297", 1, 0u, nullptr},
        {"Mediactrl.Vi.viport15.camType", 0, VIDEO_CFG_ID_CAM_TYPE, VideoConfigCamTypeChanged},
        {"Mediactrl.Vi.viport16.camType", 1, 0u, nullptr},
        {"mediactrl.vi.viport0.comid", 0, VIDEO_CFG_ID_COM_ID, VideoConfigComIdChanged},
        {"DEVM.DEVICE.SUBTERMINAL.IPV4ADDR", 0, 30u, UpdateTpconfig},
    };
    for (const CfgLookupCase &c : cases) {
        SCOPED_TRACE(c.key);
        VideoCfgItem item{"", 0xFFFFu, nullptr};
        ASSERT_EQ(VyraVideoGetCfgItem(c.key, &item), c.result);
        if (c.result == 0) {
            EXPECT_EQ(item.cfgId, c.cfgId);
            EXPECT_EQ(item.handler, c.handler);
        } else {
            EXPECT_EQ(item.cfgId, 0xFFFFu);
        }
    }
    VideoCfgItem item{};
    EXPECT_EQ(VyraVideoGetCfgItem(nullptr, &item), 1);
    EXPECT_TRUE(Lines().Contains("Check pointer Failed !cfgName is NULL!"));
}

struct KeyNumberCase {
    const char *key;
    const char *word;
    int result;
    uint32_t value;
    const char *keyAfter;  // the key as the parser leaves it
};

TEST_F(ConfigAccessTest, NumberAfterAWordStopsAtOverflowAndUpperCasesInPlace)
{
    const KeyNumberCase cases[] = {
        {"Video.Viport3.Prepos12", "Prepos", 0, 12u, "VIDEO.VIPORT3.PREPOS12"},
        {"a.prepos7x", "Prepos", 0, 7u, "A.PREPOS7X"},
        {"Prepos4294967295", "Prepos", 0, UINT32_MAX, "PREPOS4294967295"},
        {"Prepos4294967296", "Prepos", 1, 0u, "PREPOS4294967296"},
        {"Prepos99999999999999999999", "Prepos", 1, 0u, "PREPOS99999999999999999999"},
        {"Prepos", "Prepos", 1, 0u, "PREPOS"},
        {"PreposX1", "Prepos", 1, 0u, "PREPOSX1"},
        {"Video.Viport", "Prepos", 1, 0u, "VIDEO.VIPORT"},
    };
    for (const KeyNumberCase &c : cases) {
        SCOPED_TRACE(c.key);
        char key[VYRA_OM_CONFIG_KEY_LEN];
        char word[16];
        std::snprintf(key, sizeof key, "%s", c.key);
        std::snprintf(word, sizeof word, "%s", c.word);
        uint32_t v = 0u;
        EXPECT_EQ(GetNumAfterKeyName(key, word, &v), c.result);
        if (c.result == 0) {
            EXPECT_EQ(v, c.value);
        }
        EXPECT_STREQ(key, c.keyAfter);
        EXPECT_STREQ(word, "PREPOS");
    }
    char eng[] = "Video.Viport15.Prepos3";
    uint32_t n = 0u;
    EXPECT_EQ(GetKeyNameInEngNo(eng, &n), 0);
    EXPECT_EQ(n, 15u);
    char eng16[] = "Video.Viport16.Prepos3";
    EXPECT_EQ(GetKeyNameInEngNo(eng16, &n), 1);
    EXPECT_TRUE(Lines().Contains("engNo[16]"));
    char pre[] = "Video.Camera.Local.Prepos32";
    EXPECT_EQ(GetKeyNamePrepos(pre, &n), 1);
    EXPECT_TRUE(Lines().Contains("prepos[32] error"));
    const char *keep = "Video.Camera.Local.Prepos3";
    EXPECT_EQ(VyraVideoIsPresetCfgItem(keep), 0);
    EXPECT_STREQ(keep, "Video.Camera.Local.Prepos3");
}

TEST_F(ConfigAccessTest, ANoticeLogsEveryItemAndRunsTheHandlersPastFailures)
{
    Change unknown{"No.Such.Key", {{"1", 0u}}, {}, {}};
    Change monitor{"VIDEO.VO.MONITOR.HUE", {{"a\nb", 2u}}, {}, {}};
    Change failing{"CONF.CONFPARAM.SECSMALLLOSTENABLE", {}, {}, {}};
    Change good{"conf.confparam.secsmalllostenable", {{"1", 0u}}, {}, {}};
    std::vector<VyraOmConfigItemCollection> items = {*unknown.Get(), *monitor.Get(), *failing.Get(), *good.Get()};
    ConfigCollections list{static_cast<uint32_t>(items.size()), items.data()};
    VyraVideoCfgCallback(VIDEO_CFG_CHANGE_NOTICE, 0u, 0u, &list);

    EXPECT_TRUE(Lines().Contains("VyraVideoCtrlCfgLog, key:[No.Such.Key] idx:[0]val:[1]"));
    EXPECT_TRUE(Lines().Contains("Get config cfgItem failed!!! key:[No.Such.Key]"));
    EXPECT_TRUE(Lines().Contains("VyraVideoCtrlCfgLog, key:[VIDEO.VO.MONITOR.HUE] idx:[2]val:[a%Ab]"));
    EXPECT_TRUE(Lines().Contains("VyraVideoCtrlCfgLog,key:[VIDEO.VO.MONITOR.HUE] idx:[2]val:[a%Ab]"));
    EXPECT_TRUE(Lines().Contains(" Ret : 0, cfgItem.cfgId : 104"));
    EXPECT_TRUE(Lines().Contains("VyraVideoCtrlCfgLog, key:[CONF.CONFPARAM.SECSMALLLOSTENABLEerror, nullptr!"));
    EXPECT_TRUE(Lines().Contains(" Ret : 1, cfgItem.cfgId : 100"));
    EXPECT_TRUE(Lines().Contains(" Ret : 0, cfgItem.cfgId : 100"));
    EXPECT_EQ(JBXV_GetSecSmallLostEnable(), 1u);

    Lines().Clear();
    VyraVideoCfgCallback(0x10001u, 0u, 0u, &list);
    ConfigCollections empty{1u, nullptr};
    VyraVideoCfgCallback(VIDEO_CFG_CHANGE_NOTICE, 0u, 0u, &empty);
    EXPECT_TRUE(Lines().Contains("VyraVideoCfgCallback failed msgid[65537] or data is nullptr!"));
    EXPECT_TRUE(Lines().Contains("VyraOmConfigItemCollection empty!"));
    EXPECT_FALSE(Lines().Contains("VyraVideoCtrlCfgLog"));
}

TEST_F(ConfigAccessTest, OffTheMasterCpuTheMasterOnlyAccessorsLeaveEverythingAsItIs)
{
    CfgSet("Video.Test.Number", "12");
    CfgSetInstances("Video.Test.Instances", {"41", "42", "43", "44"});
    vyra::test::TempDir dir;
    WriteText(dir / VIDEO_TERMINAL_INFO_FILE,
              "<terminal_info terminal=\"201\"><chip isMaster=\"false\">0</chip></terminal_info>");
    VideoDeviceInfoSeamReset();
    ASSERT_EQ(InitVideoConfigPath(dir.path()), 0);
    ASSERT_EQ(VyraVideoInitTerminalInfo(), 0);
    ASSERT_FALSE(IsMasterCpu());

    uint32_t u = kSlotUntouched;
    EXPECT_EQ(VyraVideoStringGet("Video.Test.Number", &u, 1u), 0);
    EXPECT_EQ(VyraVideoStringGetDefault("Video.Test.Number", &u, 1u), 0);
    EXPECT_EQ(u, kSlotUntouched);
    int32_t i = kIntUntouched;
    EXPECT_EQ(VideoConfigGetInt32("Video.Test.Number", &i, false), 0);
    EXPECT_EQ(i, kIntUntouched);
    EXPECT_EQ(VyraVideoConfigStringSet("Video.Test.Number", 5), 0);
    EXPECT_EQ(VideoConfigStringSet("Video.Test.Number", "6"), 0);
    const int32_t vals[2] = {1, 2};
    EXPECT_EQ(VyraVideoConfigStringInstSet("Video.Test.Instances", vals, 2u), 0);
    EXPECT_EQ(CfgGet("Video.Test.Number"), "12");
    EXPECT_EQ(CfgGet("Video.Test.Instances.0"), "41");
    char pre[] = "Video.Camera.Local.Prepos1";
    EXPECT_EQ(GetKeyNamePrepos(pre, &u), 1);
    VideoCfgItem item{};
    EXPECT_EQ(VyraVideoGetCfgItem("Video.Camera.Local.Prepos1", &item), 1);

    // The others work on every CPU.
    EXPECT_EQ(VideoConfigInstGetInt32("Video.Test.Instances", 2u, &i), 0);
    EXPECT_EQ(i, 43);
    EXPECT_EQ(VideoConfigSetInt32("Video.Test.Number", 7), 0);
    EXPECT_EQ(CfgGet("Video.Test.Number"), "7");
}

}  // namespace
