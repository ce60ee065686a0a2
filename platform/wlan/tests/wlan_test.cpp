// The WLAN layer over fixture trees in the layout of /sys: counting, the first interface's radio
// state, switching it (the rfkill switch, else NetworkManager), and the feature level.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "vyra_wlan.h"
#include "wlan_fixture.h"
#include "wlan_internal.h"

namespace {

using wlan_test::SysTree;

struct StateCase {
    const char *name;
    const char *soft; // "" no switch
    int result;
    uint32_t state;
};

const StateCase kStates[] = {
    {"on", "0", VYRA_WLAN_OK, VYRA_WLAN_RADIO_ON},
    {"off", "1", VYRA_WLAN_OK, VYRA_WLAN_RADIO_OFF},
    {"no_switch_unknown", "", VYRA_WLAN_OK, VYRA_WLAN_RADIO_UNKNOWN},
    {"garbage_unknown", "x", VYRA_WLAN_OK, VYRA_WLAN_RADIO_UNKNOWN},
};

class RadioState : public ::testing::TestWithParam<StateCase> {};

TEST_P(RadioState, FirstInterfaceSoftSwitch)
{
    SysTree sys;
    sys.Wireless();
    sys.Interface("lo", 1, false, "");
    sys.Interface("wlp2s0", 3, true, GetParam().soft);
    uint32_t state = 99;
    EXPECT_EQ(GetParam().result, VyraWlanGetRadioState(&state));
    EXPECT_EQ(GetParam().state, state);
}

INSTANTIATE_TEST_SUITE_P(Table, RadioState, ::testing::ValuesIn(kStates),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(WlanLayer, CountsWirelessInterfacesAndReadsTheLowestIndexFirst)
{
    SysTree sys;
    sys.Wireless();
    sys.Interface("eth0", 2, false, "");
    // Names sort the other way round than the indexes: the index decides.
    sys.Interface("wlan_a", 7, true, "0");
    sys.Interface("wlan_b", 4, true, "1");
    uint32_t count = 0;
    ASSERT_EQ(VYRA_WLAN_OK, VyraWlanInterfaceCount(&count));
    EXPECT_EQ(2u, count);
    uint32_t state = 0;
    ASSERT_EQ(VYRA_WLAN_OK, VyraWlanGetRadioState(&state));
    EXPECT_EQ(uint32_t{VYRA_WLAN_RADIO_OFF}, state) << "wlan_b has the lower index";

    vyra::wlan::SetNetworkManagerSwitchForTest([](bool) { return false; });
    ASSERT_EQ(VYRA_WLAN_OK, VyraWlanSetRadioState(VYRA_WLAN_RADIO_ON));
    vyra::wlan::SetNetworkManagerSwitchForTest({});
    EXPECT_EQ("0", sys.Soft("wlan_b", 4)) << "the first one switched";
    EXPECT_EQ("0", sys.Soft("wlan_a", 7));
    ASSERT_EQ(VYRA_WLAN_OK, VyraWlanSetRadioState(VYRA_WLAN_RADIO_OFF));
    EXPECT_EQ("1", sys.Soft("wlan_b", 4));
    EXPECT_EQ("0", sys.Soft("wlan_a", 7)) << "the second one untouched";
}

TEST(WlanLayer, NoSupportNoInterfaceAndBadArguments)
{
    SysTree sys;
    EXPECT_EQ(0u, VyraWlanFeatureLevel());
    sys.Wireless();
    EXPECT_EQ(uint32_t{VYRA_WLAN_FEATURE_LEVEL_NEWEST}, VyraWlanFeatureLevel());
    uint32_t count = 9;
    ASSERT_EQ(VYRA_WLAN_OK, VyraWlanInterfaceCount(&count));
    EXPECT_EQ(0u, count);
    uint32_t state = 7;
    EXPECT_EQ(VYRA_WLAN_ERR_NO_INTERFACE, VyraWlanGetRadioState(&state));
    EXPECT_EQ(7u, state);
    EXPECT_EQ(VYRA_WLAN_ERR_NO_INTERFACE, VyraWlanSetRadioState(VYRA_WLAN_RADIO_ON));
    EXPECT_EQ(VYRA_WLAN_ERR_PARAM, VyraWlanInterfaceCount(nullptr));
    EXPECT_EQ(VYRA_WLAN_ERR_PARAM, VyraWlanGetRadioState(nullptr));
    EXPECT_EQ(VYRA_WLAN_ERR_PARAM, VyraWlanSetRadioState(0));
    EXPECT_EQ(VYRA_WLAN_ERR_PARAM, VyraWlanSetRadioState(3));

    vyra::wlan::SetSysRootForTest("/nonexistent/vyra_sys");
    EXPECT_EQ(VYRA_WLAN_ERR_IO, VyraWlanInterfaceCount(&count));
    EXPECT_EQ(0u, VyraWlanFeatureLevel());
}

// Without the right to write the switch, NetworkManager is asked; when it refuses too, the
// switch fails and the radio stays as it was. Run as an ordinary user (a child that gave up root).
TEST(WlanLayer, ASwitchWithoutTheRightGoesToNetworkManager)
{
    SysTree sys;
    sys.Wireless();
    sys.Interface("wlan0", 3, true, "1");
    chmod(sys.SoftPath("wlan0", 3).c_str(), 0444);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && setuid(65534) != 0) {
            _exit(10);
        }
        bool asked = false;
        vyra::wlan::SetNetworkManagerSwitchForTest([&](bool on) {
            asked = on;
            return false;
        });
        if (VyraWlanSetRadioState(VYRA_WLAN_RADIO_ON) != VYRA_WLAN_ERR_DENIED) {
            _exit(11);
        }
        if (!asked) {
            _exit(12);
        }
        vyra::wlan::SetNetworkManagerSwitchForTest([](bool) { return true; });
        _exit(VyraWlanSetRadioState(VYRA_WLAN_RADIO_ON) == VYRA_WLAN_OK ? 0 : 13);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ("1", sys.Soft("wlan0", 3));
}

}  // namespace
