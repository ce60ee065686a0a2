// Forced log properties: what is stored, what is refused, and when the level-changed flag
// tells the log client to apply a new level.
//
// The properties are process-wide and the path can be stored only once, so every case runs
// in a child process of its own (a fresh copy of the library's state) and reports the first
// broken expectation through its exit status and standard error.
#include "vyra_om_log_config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

using Check = std::function<std::string()>;

[[noreturn]] void RunChild(const Check &check)
{
    const std::string failure = check();
    if (!failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        std::fflush(stderr);
        _exit(1);
    }
    _exit(0);
}

#define EXPECT_ISOLATED(check) EXPECT_EXIT(RunChild(check), ::testing::ExitedWithCode(0), "")

#define REQUIRE(cond)                                                 \
    do {                                                              \
        if (!(cond)) {                                                \
            return std::string("line ") + std::to_string(__LINE__) + ": " #cond; \
        }                                                             \
    } while (0)

LogForceProperties Props(uint32_t level, const char *path, uint32_t w2 = 0, uint32_t w3 = 0)
{
    LogForceProperties p;
    std::memset(&p, 0, sizeof(p));
    p.level = level;
    p.reserved1 = w2;
    p.reserved2 = w3;
    std::snprintf(p.appDataPath, sizeof(p.appDataPath), "%s", path);
    return p;
}

std::string Cwd()
{
    char buf[PATH_MAX];
    return getcwd(buf, sizeof(buf)) != nullptr ? std::string(buf) : std::string();
}

class ForcePropertiesTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
};

TEST_F(ForcePropertiesTest, NothingIsHandedOutBeforeAPathIsStored)
{
    EXPECT_ISOLATED([] {
        LogForceProperties out = Props(7, "untouched");
        REQUIRE(VyraOmLogForceGetProperties(nullptr) == 2u);
        REQUIRE(VyraOmLogForceGetProperties(&out) == 1u);
        REQUIRE(out.level == 7u && std::strcmp(out.appDataPath, "untouched") == 0);
        // A level alone is stored but stays invisible until a path comes.
        LogForceProperties levelOnly = Props(2, "");
        REQUIRE(VyraOmLogForceSetProperties(&levelOnly) == 0u);
        REQUIRE(LogIsLevelChanged() == 1u);
        REQUIRE(VyraOmLogForceGetProperties(&out) == 1u);
        return std::string();
    });
}

TEST_F(ForcePropertiesTest, FirstPathIsStoredAbsoluteWithTheLevelAndWords)
{
    EXPECT_ISOLATED([] {
        LogForceProperties in = Props(2, "logs\\app", 11, 12);
        REQUIRE(VyraOmLogForceSetProperties(&in) == 0u);
        // The caller's record is normalised in place.
        REQUIRE(std::strcmp(in.appDataPath, "logs/app") == 0);
        REQUIRE(LogIsLevelChanged() == 1u);
        LogForceProperties out;
        REQUIRE(VyraOmLogForceGetProperties(&out) == 0u);
        REQUIRE(out.level == 2u && out.reserved1 == 11u && out.reserved2 == 12u);
        REQUIRE(std::string(out.appDataPath) == Cwd() + "/logs/app");
        return std::string();
    });
}

TEST_F(ForcePropertiesTest, LaterCallsChangeTheLevelButNeverThePath)
{
    EXPECT_ISOLATED([] {
        LogForceProperties first = Props(2, "/var/tmp/first");
        REQUIRE(VyraOmLogForceSetProperties(&first) == 0u);
        REQUIRE(LogSetLevelChanged(0) == 0u);

        LogForceProperties levelOnly = Props(3, "");
        REQUIRE(VyraOmLogForceSetProperties(&levelOnly) == 0u);
        REQUIRE(LogIsLevelChanged() == 1u);
        (void)LogSetLevelChanged(0);

        LogForceProperties second = Props(1, "/var/tmp/second");
        REQUIRE(VyraOmLogForceSetProperties(&second) == 1u);
        REQUIRE(LogIsLevelChanged() == 0u);
        LogForceProperties out;
        REQUIRE(VyraOmLogForceGetProperties(&out) == 0u);
        REQUIRE(out.level == 3u);
        REQUIRE(std::strcmp(out.appDataPath, "/var/tmp/first") == 0);

        // The same level again does not raise the flag.
        REQUIRE(VyraOmLogForceSetProperties(&levelOnly) == 0u);
        REQUIRE(LogIsLevelChanged() == 0u);
        return std::string();
    });
}

TEST_F(ForcePropertiesTest, AllZeroStoresLevelFourWithoutTouchingTheFlag)
{
    EXPECT_ISOLATED([] {
        LogForceProperties first = Props(2, "/var/tmp/x");
        REQUIRE(VyraOmLogForceSetProperties(&first) == 0u);
        (void)LogSetLevelChanged(0);
        LogForceProperties zero = Props(0, "");
        REQUIRE(VyraOmLogForceSetProperties(&zero) == 0u);
        // 2 -> 0 raised the flag; the stored level then becomes 4.
        REQUIRE(LogIsLevelChanged() == 1u);
        LogForceProperties out;
        REQUIRE(VyraOmLogForceGetProperties(&out) == 0u);
        REQUIRE(out.level == 4u);
        return std::string();
    });
    // From the initial all-zero state, level 0 is no change: level 4, flag untouched.
    EXPECT_ISOLATED([] {
        LogForceProperties zero = Props(0, "/var/tmp/y");
        REQUIRE(VyraOmLogForceSetProperties(&zero) == 0u);
        REQUIRE(LogIsLevelChanged() == 0u);
        LogForceProperties out;
        REQUIRE(VyraOmLogForceGetProperties(&out) == 0u);
        REQUIRE(out.level == 4u);
        return std::string();
    });
}

TEST_F(ForcePropertiesTest, RefusedRecordsStoreNothing)
{
    EXPECT_ISOLATED([] {
        REQUIRE(VyraOmLogForceSetProperties(nullptr) == 1u);
        LogForceProperties tooLong = Props(2, "");
        std::memset(tooLong.appDataPath, 'a', sizeof(tooLong.appDataPath));  // no NUL at all
        REQUIRE(VyraOmLogForceSetProperties(&tooLong) == 1u);
        REQUIRE(LogIsLevelChanged() == 0u);
        LogForceProperties out;
        REQUIRE(VyraOmLogForceGetProperties(&out) == 1u);
        // 255 characters still fit.
        LogForceProperties longest = Props(2, "");
        std::memset(longest.appDataPath, 'b', 255);
        longest.appDataPath[0] = '/';
        REQUIRE(VyraOmLogForceSetProperties(&longest) == 0u);
        REQUIRE(VyraOmLogForceGetProperties(&out) == 0u);
        REQUIRE(std::strlen(out.appDataPath) == 255u);
        return std::string();
    });
}

TEST(LogNormalizePathTest, TurnsBackslashesWithinTheGivenLengthOnly)
{
    char text[] = "a\\b\\c\\d";
    EXPECT_EQ(LogNormalizePath(text, 4), text);
    EXPECT_STREQ(text, "a/b/c\\d");
    EXPECT_EQ(LogNormalizePath(nullptr, 3), nullptr);
    char same[] = "x\\y";
    EXPECT_STREQ(LogNormalizePath(same, 0), "x\\y");
}

}  // namespace
