// The module registry: ids in registration order, lookups and the module list.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "plog_test_env.h"
#include "vyra_test_wait.h"

using namespace plogtest;

namespace {

class ModuleRegistryTest : public ::testing::Test {
protected:
    // ResetService() has to come before ModuleListInit(): the call returns 1 when a registry
    // already exists, so a registry left by an earlier test in the same process would fail the
    // assertion.
    void SetUp() override
    {
        ResetService();
        ASSERT_EQ(ModuleListInit(), 0u);
    }
    // Passes the length without the terminator. ASSERT_ macros need a void function, so a refused
    // name is recorded with EXPECT_EQ and the test carries on.
    static uint8_t Reg(const std::string &name)
    {
        uint8_t id = 0;
        EXPECT_EQ(RegModuleName(name.c_str(), static_cast<uint32_t>(name.size()), &id), 0u) << name;
        return id;
    }
};

TEST_F(ModuleRegistryTest, IdsFollowRegistrationOrderAndRepeatForTheSameName)
{
    EXPECT_EQ(Reg("config"), 1u);
    EXPECT_EQ(Reg("devm"), 2u);
    EXPECT_EQ(Reg("config"), 1u) << "a registered name keeps its id";
    EXPECT_EQ(Reg("netm"), 3u) << "re-registration used no id";
    EXPECT_STREQ(GetModuleNameById(2), "devm");
    EXPECT_EQ(GetModuleNameById(4), nullptr);
    // An unused id such as 4 gives null, but 255 lies past the last id that is handed out, 254,
    // and gives a fixed text.
    EXPECT_STREQ(GetModuleNameById(255), "UNKNOW");
    EXPECT_EQ(FindModuleByName("devm", 4), 2u);
    EXPECT_EQ(FindModuleByName("Devm", 4), 0u) << "names are case-sensitive";
    // The length 33 exceeds the 32-byte name slot, so the lookup gives 0 although "devm" is
    // registered.
    EXPECT_EQ(FindModuleByName("devm", 33), 0u);
    EXPECT_EQ(ModuleListInit(), 1u) << "second init";
}

TEST_F(ModuleRegistryTest, IdsRunOutAfter254Names)
{
    // "m1" must get id 1 and "m254" id 254, which uses up the whole range; ASSERT_EQ stops at the
    // first gap.
    for (int i = 1; i <= 254; ++i) {
        ASSERT_EQ(Reg("m" + std::to_string(i)), i);
    }
    uint8_t id = 0;
    EXPECT_EQ(RegModuleName("one-more", 8, &id), 1u);
    EXPECT_TRUE(HasLine("too more module"));
    EXPECT_EQ(Reg("m17"), 17u) << "registered names still get their ids";
    EXPECT_STREQ(GetModuleNameById(254), "m254");
}

TEST_F(ModuleRegistryTest, RefusesBadArgumentsAndAnUncreatedRegistry)
{
    uint8_t id = 0;
    EXPECT_EQ(RegModuleName(nullptr, 3, &id), 1u);
    EXPECT_EQ(RegModuleName("abc", 0, &id), 1u);
    EXPECT_EQ(RegModuleName("abc", 3, nullptr), 1u);
    // Undoes the ModuleListInit() of SetUp(), so arguments that are otherwise valid are now
    // refused and id 1 has no name.
    PlogModuleResetForTest();
    EXPECT_EQ(RegModuleName("abc", 3, &id), 1u);
    EXPECT_EQ(GetModuleNameById(1), nullptr);
}

TEST_F(ModuleRegistryTest, ModuleListHoldsCountAndZeroFilledSlots)
{
    Reg("alpha");
    Reg("beta");
    Reg("gamma");
    std::vector<uint8_t> out(PLOG_MODULE_LIST_LEN, 0xEE);
    std::fill(out.begin(), out.end(), 0);
    GetModuleList(out.data());
    uint32_t count = 0;
    memcpy(&count, out.data(), 4);
    EXPECT_EQ(count, 3u);
    const char *names[] = {"alpha", "beta", "gamma"};
    for (int i = 0; i < 3; ++i) {
        // The list is a 4-byte count followed by 32-byte slots: names start at bytes 4, 36 and 68.
        // Byte 100, checked last, begins the first unused slot.
        const char *slot = reinterpret_cast<const char *>(out.data() + 4 + 32 * i);
        EXPECT_STREQ(slot, names[i]);
        for (size_t k = strlen(names[i]); k < 32; ++k) {
            EXPECT_EQ(slot[k], 0) << "slot " << i << " byte " << k;
        }
    }
    EXPECT_EQ(out[4 + 32 * 3], 0);
}

TEST_F(ModuleRegistryTest, ReadersWithoutTheLockSeeOnlyCompleteNodes)
{
    // The writer waits for a complete reader pass before every tenth registration, so reads run
    // all through the writes rather than before or after them.
    std::atomic<bool> stop{false};
    std::atomic<int> passes{0};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        std::vector<uint8_t> out(PLOG_MODULE_LIST_LEN);
        while (!stop.load()) {
            std::fill(out.begin(), out.end(), 0);
            GetModuleList(out.data());
            uint32_t n = 0;
            memcpy(&n, out.data(), 4);
            // The buffer is zeroed before each pass, so a name that the count includes but that is
            // not there yet reads as an empty string and raises bad. Only the first 64 slots are
            // compared, though 200 names are registered.
            for (uint32_t i = 0; i < n && i < 64; ++i) {
                const char *slot = reinterpret_cast<const char *>(out.data() + 4 + 32 * i);
                if (std::string(slot) != "n" + std::to_string(i + 1)) {
                    bad++;
                }
            }
            for (uint32_t id = 1; id <= n && id < 255; ++id) {
                if (GetModuleNameById(static_cast<uint8_t>(id)) == nullptr) {
                    bad++;
                }
            }
            passes++;
        }
    });
    int waitsMet = 0;
    for (int i = 1; i <= 200; ++i) {
        if (i % 10 == 1) {
            // The pass under way at this load may have begun earlier. Requiring two more finished
            // passes guarantees that one of them started after it. The condition i % 10 == 1 holds
            // for 1, 11, ... 191, hence the 20 waits expected below.
            int seen = passes.load();
            waitsMet += vyra::test::WaitFor([&] { return passes.load() > seen + 1; }) ? 1 : 0;
        }
        Reg("n" + std::to_string(i));
    }
    // Must precede join(), as the reader loops until it sees the flag.
    stop = true;
    reader.join();
    EXPECT_EQ(waitsMet, 20) << "the reader ran between the writes";
    EXPECT_EQ(bad.load(), 0);
}

TEST_F(ModuleRegistryTest, NamesOf32CharactersAreRefusedAndTakeNoId)
{
    const std::string full(PLOG_MODULE_NAME_LEN, 'x');
    uint8_t id = 0;
    // 300 refusals are more than the 254 ids there are. If each refused name used one up, none
    // would be left for the 31-character name, which must still get id 1.
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(RegModuleName(full.c_str(), PLOG_MODULE_NAME_LEN, &id), 1u) << i;
    }
    EXPECT_TRUE(HasLine("module name too long"));
    const std::string longest(PLOG_MODULE_NAME_LEN - 1, 'y');
    EXPECT_EQ(Reg(longest), 1u) << "no id was taken by the refused names";
    EXPECT_EQ(std::string(GetModuleNameById(1)), longest);
    std::vector<uint8_t> out(PLOG_MODULE_LIST_LEN, 0);
    GetModuleList(out.data());
    uint32_t count = 0;
    memcpy(&count, out.data(), 4);
    EXPECT_EQ(count, 1u);
}

}  // namespace
