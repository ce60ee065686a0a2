// The computer's screens as the media-control service lists them, and the room device's built-in
// capabilities by terminal type.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "projection_client_internal.h"
#include "projection_client_monitor.h"
#include "session_links.h"
#include "session_records.h"

namespace {

// One entry of the screen-input device's list.
std::string Entry(uint32_t deviceId, uint32_t link, uint32_t w, uint32_t h, const std::string &extra)
{
    // The fixed position 10,20 and 60 fps are what the field checks below expect. `extra` is
    // spliced in straight after the fps value, so it must be empty or begin with a comma, or the
    // text stops being JSON.
    return "{\"deviceId\":" + std::to_string(deviceId) + ",\"linkState\":" + std::to_string(link) +
           ",\"posX\":10,\"posY\":20,\"resolution\":{\"width\":" + std::to_string(w) +
           ",\"height\":" + std::to_string(h) + "},\"fps\":60" + extra + "}";
}

// `num` is written as given and not taken from `entries.size()`, so a test can announce more or
// fewer screens than the array holds.
std::string List(uint32_t num, const std::vector<std::string> &entries)
{
    std::string text = "{\"deviceNum\":" + std::to_string(num) + ",\"deviceInfo\":[";
    for (size_t i = 0; i < entries.size(); ++i) {
        text += (i ? "," : "") + entries[i];
    }
    return text + "]}";
}

TEST(MediaScreens, ListEntriesAreReadStrictly)
{
    // Each entry covers one reading rule, and the checks below address them by index, so the order
    // here matters.
    const std::string text = List(
        5u, {Entry(0x1170001u, 1u, 1920u, 1080u, ",\"screenId\":0,\"isSupportCursorCaptrue\":true"),
             Entry(0x1170002u, 0u, 1280u, 720u, ",\"screenId\":1,\"isSupportExtendDisplay\":true"),
             Entry(0x1170003u, 1u, 800u, 600u, ",\"screenId\":17104897"),          // 0x1050001: kind bits
             "{\"deviceId\":\"7\",\"resolution\":{\"width\":-5,\"height\":1e3},\"fps\":null}",  // wrong types
             Entry(0x1170005u, 2u, 640u, 480u, ",\"screenId\":1,\"isSupportExtendDisplay\":false")});
    std::vector<ScreenRecord> screens;
    // The third argument is no part of the JSON; it comes back as the `capability` of the parsed
    // record.
    ASSERT_TRUE(ScreenListParse(text.c_str(), text.size(), 0xC0DEu, &screens));
    ASSERT_EQ(screens.size(), 5u);
    const ScreenRecord &a = screens[0];
    EXPECT_EQ(a.deviceId, 0x1170001u);
    EXPECT_EQ(a.linkState, 1u);
    EXPECT_EQ(a.posX, 10u);
    EXPECT_EQ(a.posY, 20u);
    EXPECT_EQ(a.width, 1920u);
    EXPECT_EQ(a.height, 1080u);
    EXPECT_EQ(a.fps, 60u);
    EXPECT_EQ(a.screenId, 0u);
    EXPECT_EQ(a.cursorCapture, 1u);
    EXPECT_EQ(a.capability, 0xC0DEu);
    EXPECT_EQ(a.connected, 1u);
    // The text says screenId 1, but `isSupportExtendDisplay` true overrides it. The fifth entry
    // carries the same id with the flag false and keeps 1.
    EXPECT_EQ(screens[1].screenId, 2u) << "an extended display is screen 2";
    EXPECT_EQ(screens[1].connected, 0u);
    EXPECT_EQ(screens[2].screenId, 0u) << "an id with device-kind bits is screen 0";
    const ScreenRecord &bad = screens[3];
    // A field of the wrong type reads as 0 without dropping its entry or failing the list: the id
    // is a string, the width negative and the fps null. The height 1e3 is a valid whole number in
    // JSON and reads as 1000.
    EXPECT_EQ(bad.deviceId, 0u);
    EXPECT_EQ(bad.width, 0u);
    EXPECT_EQ(bad.height, 1000u);
    EXPECT_EQ(bad.fps, 0u);
    EXPECT_EQ(screens[4].screenId, 1u);
    // The first 16 bytes of a record are not filled from the list and must stay zero.
    const auto *bytes = reinterpret_cast<const uint8_t *>(&a);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(bytes[i], 0u);
    }

    struct Bad {
        const char *what;
        std::string text;
    } bads[] = {
        {"deviceNum 0", List(0u, {Entry(1u, 1u, 1u, 1u, "")})},
        {"deviceNum a text", "{\"deviceNum\":\"1\",\"deviceInfo\":[{}]}"},
        {"no deviceInfo", "{\"deviceNum\":1}"},
        {"deviceInfo an object", "{\"deviceNum\":1,\"deviceInfo\":{}}"},
        {"not JSON", "{\"deviceNum\":1,"},
    };
    for (const Bad &b : bads) {
        // The marker record with id 99 shows that a rejected list leaves the caller's vector
        // exactly as it was, neither cleared nor partly filled.
        std::vector<ScreenRecord> kept(1);
        kept[0].deviceId = 99u;
        EXPECT_FALSE(ScreenListParse(b.text.c_str(), b.text.size(), 0u, &kept)) << b.what;
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].deviceId, 99u) << b.what;
    }
    // A count above the array reads only the array; a huge list only the bound.
    std::vector<ScreenRecord> few;
    const std::string over = List(9u, {Entry(1u, 1u, 1u, 1u, "")});
    ASSERT_TRUE(ScreenListParse(over.c_str(), over.size(), 0u, &few));
    EXPECT_EQ(few.size(), 1u);
    std::vector<std::string> many(40, Entry(1u, 1u, 1u, 1u, ""));
    // Count and array agree at 40 here, so only the parser's own limit can give 32. `few` still
    // holds one record from the previous parse, and that one is not added to the result.
    const std::string big = List(40u, many);
    ASSERT_TRUE(ScreenListParse(big.c_str(), big.size(), 0u, &few));
    EXPECT_EQ(few.size(), 32u);
}

// The screen manager is a process-wide singleton, so each test's list is cleared afterwards or it
// would show up in the next test.
class ScreenManagerTest : public ::testing::Test {
protected:
    void TearDown() override { ScreenInfoManager::GetInstance().ClearForTest(); }
    // Replaces the manager's whole list, with a count that matches the entries. A failed ASSERT in
    // here returns from this helper only; the calling test carries on.
    void Load(const std::vector<std::string> &entries)
    {
        const std::string text = List(static_cast<uint32_t>(entries.size()), entries);
        ASSERT_TRUE(ScreenInfoManager::GetInstance().RefreshFrom(text.c_str(), text.size(), 0u));
    }
};

TEST_F(ScreenManagerTest, ConnectedCopyAndLookups)
{
    Load({Entry(0x1170001u, 1u, 1920u, 1080u, ",\"screenId\":0"),
          Entry(0x1170002u, 0u, 1280u, 720u, ",\"screenId\":1,\"isSupportExtendDisplay\":true"),
          Entry(0x1170003u, 5u, 1280u, 720u, ",\"screenId\":4,\"isSupportExtendDisplay\":true"),
          Entry(0x1170004u, 2u, 800u, 600u, ",\"screenId\":1")});
    ScreenInfoManager &m = ScreenInfoManager::GetInstance();
    std::vector<uint32_t> ids;
    // Of the four, 0x1170002 is extended but has link 0, and 0x1170004 has link 2 without being
    // extended, so both are left out.
    for (const ScreenRecord &s : m.CopyScreenList()) {
        ids.push_back(s.deviceId);
    }
    EXPECT_EQ(ids, (std::vector<uint32_t>{0x1170001u, 0x1170003u}))
        << "extended with any link, others only with link state 1";
    // 0x1170002 and 0x1170003 both become screen 2. The lookup goes through the full list, so it
    // returns the first one even though that screen is not connected.
    EXPECT_EQ(m.GetScreenById(2u).deviceId, 0x1170002u) << "the first screen with id 2";
    const ScreenRecord none = m.GetScreenById(5u);
    const ScreenRecord zero{};
    EXPECT_EQ(std::memcmp(&none, &zero, sizeof(zero)), 0);
    // No media-control service answers here: the refresh fails and the list stays.
    m.Refresh();
    EXPECT_EQ(m.GetScreenList().size(), 4u);
}

TEST_F(ScreenManagerTest, ScreenInfoForTheSdk)
{
    CorvalinkScreenCaptureInfo info;
    // The 0xEE fill makes stale bytes visible: a zero found later was written by the call.
    std::memset(&info, 0xEE, sizeof(info));
    ASSERT_EQ(ProjectionClientCapGetScreenInfo(&info), 0u);
    EXPECT_EQ(info.count, 0u) << "no screen listed";
    const std::vector<std::string> four = {
        Entry(0x1170001u, 1u, 1920u, 1080u, ",\"screenId\":0,\"isSupportCursorCaptrue\":true"),
        Entry(0x1170002u, 5u, 1280u, 720u, ",\"screenId\":1,\"isSupportExtendDisplay\":true"),
        Entry(0x1170003u, 1u, 800u, 600u, ",\"screenId\":1"),
        Entry(0x1170004u, 1u, 640u, 480u, ",\"screenId\":3")};
    // One, three and four screens: below, at and above the limit of three reported screens. With
    // four the last one is dropped and the call still succeeds.
    for (size_t n : {1u, 3u, 4u}) {
        Load(std::vector<std::string>(four.begin(), four.begin() + n));
        std::memset(&info, 0xEE, sizeof(info));
        ASSERT_EQ(ProjectionClientCapGetScreenInfo(&info), 0u);
        EXPECT_EQ(info.count, n < 3 ? n : 3u) << n;
        for (uint32_t i = info.count; i < CORVALINK_CAPTURE_SCREENS; ++i) {
            EXPECT_EQ(info.screens[i].width, 0) << "unused records are zero";
        }
    }
    // `info` still holds the last pass, with four screens loaded, and the checks from here on rely
    // on that.
    const CorvalinkScreenCaptureEntry &e = info.screens[0];
    EXPECT_EQ(e.linkState, 1);
    EXPECT_EQ(e.x, 10);
    EXPECT_EQ(e.y, 20);
    EXPECT_EQ(e.width, 1920);
    EXPECT_EQ(e.height, 1080);
    EXPECT_EQ(e.screenType, 0);
    EXPECT_EQ(e.screenTypeChoise, 1);
    EXPECT_EQ(e.screenInstalled, 1);
    EXPECT_EQ(info.screens[1].linkState, 3) << "an extended display plugged for sharing while no share runs";
    EXPECT_EQ(info.screens[1].screenType, 2);

    CorvalinkScreenCaptureEntry one{};
    // This lookup takes the device id, not the screen id. An unknown id gives 1, as does a null
    // output in the call after it.
    ASSERT_EQ(ProjectionClientGetScreenInfoById(0x1170003u, &one), 0u);
    EXPECT_EQ(one.width, 800);
    EXPECT_EQ(ProjectionClientGetScreenInfoById(0x1179999u, &one), 1u);
    EXPECT_EQ(ProjectionClientCapGetScreenInfo(nullptr), 1u);
}

// The screen list the user chooses from tells the share how many screens are attached: with two
// the chosen second screen is the one shared; when one is left, the share goes back to the primary.
TEST_F(ScreenManagerTest, TheListTheUserChoosesFromGivesTheShareItsScreenCount)
{
    // The chosen screen lives in the global configuration, which has to exist before it is set and
    // is freed at the end.
    ASSERT_EQ(ProjectionClientCfgInit(), 0u);
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    ASSERT_NE(cfg, nullptr);
    cfg->displayScreen = 1u;
    CorvalinkScreenCaptureInfo info;
    Load({Entry(0x1170001u, 1u, 1920u, 1080u, ",\"screenId\":0"), Entry(0x1170002u, 1u, 1920u, 1080u, ",\"screenId\":1")});
    // This call does more than fill `info`: it also passes on the number of attached screens, so
    // it has to run after each Load and before the shared screen is asked for.
    ASSERT_EQ(ProjectionClientCapGetScreenInfo(&info), 0u);
    EXPECT_EQ(info.count, 2u);
    EXPECT_EQ(ProjectionClientGetDisplayScreenId(), 1u) << "two screens attached: the chosen one is shared";
    // The second screen is still listed, but link state 0 means it does not count as attached.
    Load({Entry(0x1170001u, 1u, 1920u, 1080u, ",\"screenId\":0"), Entry(0x1170002u, 0u, 1920u, 1080u, ",\"screenId\":1")});
    ASSERT_EQ(ProjectionClientCapGetScreenInfo(&info), 0u);
    EXPECT_EQ(ProjectionClientGetDisplayScreenId(), 0u) << "the second screen is gone";
    // The stored choice itself goes back to 0, not just the returned id.
    EXPECT_EQ(cfg->displayScreen, 0u);
    ProjectionClientFreeCfg();
}

TEST(MediaScreens, BuiltInCapabilitiesByTerminalType)
{
    // 0xEEEEEC, 0xEEEEED and 0xEEEEEE are neighbours with three different results, so types must
    // match exactly and not by range. Type 0 and the unlisted 0x123456 both get camera, microphone
    // and volume 21.
    struct Case {
        uint32_t type;
        uint32_t camera, mic, volume;
    } cases[] = {
        {0xFD7000u, 0, 0, 21}, {0xFD6000u, 0, 0, 21}, {0xFD4000u, 0, 1, 21}, {0xFD5000u, 1, 1, 21},
        {0xFC3000u, 0, 1, 21}, {0xFD0000u, 0, 1, 21}, {0xFFFFFEu, 0, 1, 21}, {0xEEEEEDu, 0, 1, 21},
        {0xEEEEEEu, 0, 0, 0},  {0xEEEEECu, 1, 1, 21}, {0u, 1, 1, 21},        {0x123456u, 1, 1, 21},
    };
    for (const Case &c : cases) {
        // 9 is no expected result, so a value the call fails to write shows up even where 0 is
        // expected.
        uint32_t camera = 9, mic = 9, volume = 9;
        ProjectionClientBuiltInCaps(c.type, &camera, &mic, &volume);
        EXPECT_EQ(camera, c.camera) << std::hex << c.type;
        EXPECT_EQ(mic, c.mic) << std::hex << c.type;
        EXPECT_EQ(volume, c.volume) << std::hex << c.type;
    }
    // The next two checks need the state before ProjectionClientTcpInit, so they come first; a
    // manager left over from another test would stop this one here.
    ASSERT_EQ(ProjectionClientGetTcpClientGlbMngr(), nullptr);
    EXPECT_EQ(ProjectionClientSetRemoteDevCapability(0xFD7000u), 1u) << "no control connection";
    EXPECT_FALSE(ProjectionClientIsNewTerminalType()) << "no HTTPS record";
    ASSERT_EQ(ProjectionClientTcpInit(), 0u);
    EXPECT_EQ(ProjectionClientSetRemoteDevCapability(0u), 0u);
    EXPECT_EQ(ProjectionClientGetTcpClientGlbMngr()->devCap.camera.load(), 1u) << "flags set, no report";
    EXPECT_EQ(ProjectionClientSetRemoteDevCapability(0xFD7000u), 0u);
    // The second call overwrites the camera flag that type 0 had just set, so capabilities of an
    // earlier terminal do not linger.
    EXPECT_EQ(ProjectionClientGetTcpClientGlbMngr()->devCap.camera.load(), 0u);
    EXPECT_EQ(ProjectionClientGetTcpClientGlbMngr()->devCap.volume.load(), 21u);
    ProjectionClientTcpUninit();
}

}  // namespace
