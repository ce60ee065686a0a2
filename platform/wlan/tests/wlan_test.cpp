// The WLAN layer over fixture trees in the layout of /sys: counting, the first interface's radio
// state, switching it (the rfkill switch, else NetworkManager), and the feature level.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "nl80211_parse.h"
#include "nl_messages.h"
#include "vyra_wlan.h"
#include "wlan_fixture.h"
#include "wlan_internal.h"
#include "vyra_test_paths.h"

namespace {

using wlan_test::SysTree;

// One row of the table: the text put in the soft switch file and what the radio state call must
// answer. The name becomes the last part of the test's name, so it must be unique and hold only
// letters, digits and underscores.
struct StateCase {
    const char *name;
    const char *soft; // "" no switch
    int result;
    uint32_t state;
};

// A switch that is absent or holds unreadable text is not a failure: the call still returns OK and
// reports the state as unknown.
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
    // The loopback entry has the lowest index but is not wireless. Choosing by index alone would
    // land on it and miss the switch of wlp2s0.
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
    // Index 2 is the lowest in the tree, yet eth0 must neither be counted nor be taken as the
    // first interface.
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
    // Only this second switch shows that wlan_a is left alone: it began at "0", so switching on
    // could not change it, whereas switching off every interface would have left "1" there.
    EXPECT_EQ("1", sys.Soft("wlan_b", 4));
    EXPECT_EQ("0", sys.Soft("wlan_a", 7)) << "the second one untouched";
}

TEST(WlanLayer, ListsEachInterfaceWithItsSwitchesInIndexOrder)
{
    SysTree sys;
    sys.Wireless();
    sys.Interface("eth0", 2, false, "");
    sys.Interface("wlan_up", 9, true, "1");
    // The flags differ only in bit 0, IFF_UP: 0x1003 has it set and gives ready 1, while 0x1002
    // below gives ready 0.
    sys.File("/class/net/wlan_up/flags", "0x1003\n");
    sys.File("/class/net/wlan_up/phy80211/rfkill9/hard", "0\n");
    sys.Interface("wlan_down", 5, true, "0");
    sys.File("/class/net/wlan_down/flags", "0x1002\n");
    // The file and the record have opposite senses: "1" in hard means blocked, so hardOn is
    // expected to be 0.
    sys.File("/class/net/wlan_down/phy80211/rfkill5/hard", "1\n");
    sys.Interface("wlan_bare", 7, true, "");  // no kill switch
    VyraWlanInterfaceState st[4];
    uint32_t count = 99;
    ASSERT_EQ(VYRA_WLAN_OK, VyraWlanListInterfaces(st, 4, &count));
    // The array starts uninitialised, so its entries may be read only once the count is known to
    // be 3; hence a check that ends the test. The indexes 9, 5 and 7 were created in that order
    // and must come back as 5, 7, 9.
    ASSERT_EQ(3u, count);
    EXPECT_STREQ("wlan_down", st[0].name);
    EXPECT_EQ(0, st[0].ready);
    EXPECT_EQ(1, st[0].softOn);
    EXPECT_EQ(0, st[0].hardOn);
    EXPECT_STREQ("wlan_bare", st[1].name);
    EXPECT_EQ(0, st[1].hasSwitch);
    // With no switch nothing blocks the radio, so both fields read 1 and only hasSwitch tells this
    // apart from a real "on". The radio state call reports unknown in the same situation.
    EXPECT_EQ(1, st[1].softOn);
    EXPECT_EQ(1, st[1].hardOn);
    EXPECT_STREQ("wlan_up", st[2].name);
    EXPECT_EQ(1, st[2].ready);
    EXPECT_EQ(0, st[2].softOn);
    EXPECT_EQ(1, st[2].hardOn);
    // Room for one: the lowest index only.
    ASSERT_EQ(VYRA_WLAN_OK, VyraWlanListInterfaces(st, 1, &count));
    EXPECT_EQ(1u, count);
    EXPECT_STREQ("wlan_down", st[0].name);
    EXPECT_EQ(VYRA_WLAN_ERR_PARAM, VyraWlanListInterfaces(nullptr, 1, &count));
    EXPECT_EQ(VYRA_WLAN_ERR_PARAM, VyraWlanListInterfaces(st, 1, nullptr));
}

TEST(WlanLayer, NoSupportNoInterfaceAndBadArguments)
{
    SysTree sys;
    EXPECT_EQ(0u, VyraWlanFeatureLevel());
    sys.Wireless();
    // The level depends on wireless support in the tree, not on an interface being there: none has
    // been added yet.
    EXPECT_EQ(uint32_t{VYRA_WLAN_FEATURE_LEVEL_NEWEST}, VyraWlanFeatureLevel());
    uint32_t count = 9;
    ASSERT_EQ(VYRA_WLAN_OK, VyraWlanInterfaceCount(&count));
    EXPECT_EQ(0u, count);
    uint32_t state = 7;
    EXPECT_EQ(VYRA_WLAN_ERR_NO_INTERFACE, VyraWlanGetRadioState(&state));
    // A failing call leaves the caller's variable as it was.
    EXPECT_EQ(7u, state);
    EXPECT_EQ(VYRA_WLAN_ERR_NO_INTERFACE, VyraWlanSetRadioState(VYRA_WLAN_RADIO_ON));
    EXPECT_EQ(VYRA_WLAN_ERR_PARAM, VyraWlanInterfaceCount(nullptr));
    EXPECT_EQ(VYRA_WLAN_ERR_PARAM, VyraWlanGetRadioState(nullptr));
    // The values 0 and 3 give a parameter error although no interface exists, so the argument is
    // checked before the interface is looked up.
    EXPECT_EQ(VYRA_WLAN_ERR_PARAM, VyraWlanSetRadioState(0));
    EXPECT_EQ(VYRA_WLAN_ERR_PARAM, VyraWlanSetRadioState(3));

    // A missing tree is an I/O error, unlike a readable tree without interfaces, which counts as
    // 0. The feature level has no way to report an error and falls back to 0.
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
    // Giving up root cannot be undone, so it happens in a child and the test process keeps its
    // rights. The child reports by exit code: 10 root not given up, 11 result other than denied,
    // 12 not asked to switch on, 13 acceptance not passed on as OK. It leaves through _exit so
    // that destructors and exit handlers copied from the parent do not run.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Root ignores the 0444 mode and could write the file anyway; an ordinary user skips the
        // setuid call.
        if (geteuid() == 0 && setuid(65534) != 0) {
            _exit(10);
        }
        bool asked = false;
        vyra::wlan::SetNetworkManagerSwitchForTest([&](bool on) {
            // Stores the argument instead of plain true, so a request to switch off would also end
            // in code 12.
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
    // The exit code has a meaning only after a normal exit; a child killed by a signal fails here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    // Holds for both attempts: even when NetworkManager accepts, the file is not written.
    EXPECT_EQ("1", sys.Soft("wlan0", 3));
}

// ---- peer-to-peer capable interfaces ----

constexpr uint16_t kFamily = 0x1c;

// Replaces the device dump with a fixed answer while the object lives. The destructor clears the
// hook instead of restoring an earlier one, so two of these must not overlap.
struct DumpSeam {
    explicit DumpSeam(std::vector<uint8_t> bytes, bool answered = true)
    {
        // The bytes are captured by copy, so the hook does not depend on the constructor's
        // argument and gives the same answer on each call.
        vyra::wlan::SetWiphyDumpForTest([bytes, answered](uint16_t *family, std::vector<uint8_t> *out) {
            *family = kFamily;
            *out = bytes;
            return answered;
        });
    }
    ~DumpSeam() { vyra::wlan::SetWiphyDumpForTest({}); }
};

TEST(WlanP2p, InterfacesOnDevicesWithBothRoles)
{
    using namespace wlan_test;
    SysTree sys;
    sys.Wireless();
    sys.Interface("wlan0", 3, true, "0");
    // Ties the interface to the device number carried in the dump messages, which is separate from
    // the interface index: wlan0 has index 3 but device 0.
    sys.WiphyIndex("wlan0", 0);
    sys.Interface("wlan1", 4, true, "0");
    sys.WiphyIndex("wlan1", 1);
    sys.Interface("wlan2", 5, true, "0");
    sys.WiphyIndex("wlan2", 2);
    // wiphy 0: the roles in two parts of a split dump; wiphy 1: client only; wiphy 2: station only;
    // a message of another family is ignored.
    DumpSeam dump(Join({Wiphy(kFamily, 0, {NL80211_IFTYPE_STATION, NL80211_IFTYPE_P2P_CLIENT}), Wiphy(kFamily, 0, {}),
                        Wiphy(kFamily, 0, {NL80211_IFTYPE_P2P_GO}), Wiphy(kFamily, 1, {NL80211_IFTYPE_P2P_CLIENT}),
                        Wiphy(0x30, 2, {NL80211_IFTYPE_P2P_CLIENT, NL80211_IFTYPE_P2P_GO}),
                        Wiphy(kFamily, 2, {NL80211_IFTYPE_STATION}), Done()}));
    uint32_t count = 9;
    ASSERT_EQ(VYRA_WLAN_OK, VyraWlanP2pInterfaceCount(&count));
    // Only wlan0 counts: client from its first message and group owner from its third add up. Had
    // the message of family 0x30 been accepted, device 2 would have both roles and the count would
    // be 2.
    EXPECT_EQ(1u, count);
}

TEST(WlanP2p, BadAnswersAndNoInterfaces)
{
    using namespace wlan_test;
    SysTree sys;
    sys.Wireless();
    uint32_t count = 9;
    EXPECT_EQ(VYRA_WLAN_OK, VyraWlanP2pInterfaceCount(&count));
    EXPECT_EQ(0u, count) << "no interface, nothing asked";
    EXPECT_EQ(VYRA_WLAN_ERR_PARAM, VyraWlanP2pInterfaceCount(nullptr));
    sys.Interface("wlan0", 3, true, "0");
    sys.WiphyIndex("wlan0", 0);
    {
        DumpSeam dump({}, false);
        EXPECT_EQ(VYRA_WLAN_ERR_IO, VyraWlanP2pInterfaceCount(&count));
    }
    {
        std::vector<uint8_t> bytes = Wiphy(kFamily, 0, {NL80211_IFTYPE_P2P_CLIENT, NL80211_IFTYPE_P2P_GO});
        // The attribute's length field comes right after the two headers, at byte 16 + 4 = 20.
        bytes[NLMSG_HDRLEN + GENL_HDRLEN] = 0xFF; // the first attribute claims more than the message holds
        DumpSeam dump(bytes);
        EXPECT_EQ(VYRA_WLAN_ERR_IO, VyraWlanP2pInterfaceCount(&count));
    }
}

TEST(WlanP2p, ReaderBoundsAndFamilyAnswer)
{
    using namespace wlan_test;
    const std::vector<uint8_t> answer = FamilyAnswer(0x1c);
    EXPECT_EQ(0x1c, vyra::wlan::ParseFamilyId(answer.data(), answer.size()));
    EXPECT_EQ(0, vyra::wlan::ParseFamilyId(answer.data(), answer.size() - 1)) << "a cut answer holds no id";

    // A message that claims more than was received, and one shorter than a header.
    std::vector<uint8_t> msg = Wiphy(kFamily, 0, {NL80211_IFTYPE_P2P_GO});
    vyra::wlan::IftypeMap map;
    EXPECT_EQ(vyra::wlan::ParseResult::kError, vyra::wlan::ParseWiphyDump(msg.data(), msg.size() - 4, kFamily, &map));
    // Eight bytes cannot hold the 16-byte netlink header; such a remainder is passed over without
    // an error.
    EXPECT_EQ(vyra::wlan::ParseResult::kMore, vyra::wlan::ParseWiphyDump(msg.data(), 8, kFamily, &map));

    // No more than kMaxWiphys devices are kept, whatever the answer holds.
    std::vector<uint8_t> many;
    // Each message names a different device, so without the bound the map would grow to 200
    // entries. Those beyond it are dropped and parsing still does not fail.
    for (uint32_t i = 0; i < 200; ++i) {
        const auto m = Wiphy(kFamily, i, {NL80211_IFTYPE_P2P_GO});
        many.insert(many.end(), m.begin(), m.end());
    }
    // Entries left by the calls above would distort the size checked below.
    map.clear();
    EXPECT_EQ(vyra::wlan::ParseResult::kMore, vyra::wlan::ParseWiphyDump(many.data(), many.size(), kFamily, &map));
    EXPECT_EQ(vyra::wlan::kMaxWiphys, map.size());
}

// A kernel datagram longer than one read takes would arrive cut: it ends the dump as a failure
// instead of being read as a whole one, and the bound on the whole dump holds.
TEST(WlanP2p, ADatagramLongerThanOneReadEndsTheDump)
{
    int fds[2];
    // A datagram socket pair keeps message boundaries as netlink does: one receive takes one
    // message, and what does not fit is lost.
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_DGRAM, 0, fds));
    const std::vector<uint8_t> big(40000, 0x22);
    std::vector<uint8_t> out;
    ASSERT_EQ(static_cast<ssize_t>(big.size()), send(fds[1], big.data(), big.size(), 0));
    // The total allowed here is 1048576 bytes, so the refusal comes from the size of a single
    // read, not from the overall bound.
    EXPECT_FALSE(vyra::wlan::ReceiveDatagram(fds[0], &out, 1u << 20));
    EXPECT_TRUE(out.empty());
    // Exactly 32768 bytes still pass. It also shows that the rest of the 40000 bytes went with
    // their datagram and is not taken for the next one.
    ASSERT_EQ(32768, send(fds[1], big.data(), 32768, 0));
    EXPECT_TRUE(vyra::wlan::ReceiveDatagram(fds[0], &out, 1u << 20));
    EXPECT_EQ(32768u, out.size());
    ASSERT_EQ(100, send(fds[1], big.data(), 100, 0));
    // The last argument bounds the collected total, not one datagram: out already holds 32768
    // bytes, and 100 more make 32868, one above the limit of 32867.
    EXPECT_FALSE(vyra::wlan::ReceiveDatagram(fds[0], &out, 32768 + 99));
    close(fds[0]);
    close(fds[1]);
}

// Writes the fuzz seeds (run by hand when the message layout changes):
//   wlan_test --gtest_also_run_disabled_tests --gtest_filter=*DISABLED_WriteSeeds*
TEST(WlanP2p, DISABLED_WriteSeeds)
{
    using namespace wlan_test;
    const auto seed = [](const char *name, const std::vector<uint8_t> &bytes) {
        // Each seed starts with the family id, low byte first (0x1c, 0x00), followed by the
        // message bytes.
        std::vector<uint8_t> out{static_cast<uint8_t>(kFamily & 0xFF), static_cast<uint8_t>(kFamily >> 8)};
        out.insert(out.end(), bytes.begin(), bytes.end());
        FILE *f = std::fopen((std::string(VYRA_WLAN_SEED_DIR) + "/" + name).c_str(), "wb");
        // Returns from the lambda only, so the remaining seeds are still attempted after one file
        // fails to open.
        ASSERT_NE(nullptr, f);
        std::fwrite(out.data(), 1, out.size(), f);
        std::fclose(f);
    };
    seed("split_dump", Join({Wiphy(kFamily, 0, {NL80211_IFTYPE_STATION, NL80211_IFTYPE_P2P_CLIENT}),
                             Wiphy(kFamily, 0, {NL80211_IFTYPE_P2P_GO}), Wiphy(kFamily, 1, {}), Done()}));
    seed("family_answer", FamilyAnswer(kFamily));
    // The second part is a truncated header: its length says 20 and its type is 2 (NLMSG_ERROR),
    // but only six bytes are present.
    seed("error", Join({Wiphy(kFamily, 3, {NL80211_IFTYPE_AP}), std::vector<uint8_t>{20, 0, 0, 0, 2, 0}}));
}

}  // namespace
