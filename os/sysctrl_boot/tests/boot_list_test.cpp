// Boot list lines: what is accepted, what fails the list, and the entries made from it. The
// named libraries are the tests' real service libraries, loaded for real.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "boot_internal.h"
#include "temp_state_env.h"
#include "vyra_test_paths.h"

namespace {

const std::string kFast = "boot_svc_fast BootTestFastMain";
const std::string kSlow = "boot_svc_slow BootTestSlowMain";

struct ParseCase {
    const char *name;
    std::string content;
    uint32_t expected;
    std::vector<std::string> tasks; // entry names made, in order
};

void PrintTo(const ParseCase &c, std::ostream *os) { *os << c.name; }

class BootListParse : public ::testing::TestWithParam<ParseCase> {
protected:
    void SetUp() override { setenv(OS_SYSCTRL_LIB_DIR_ENV, BOOT_TEST_SERVICE_DIR, 1); }
    void TearDown() override { unsetenv(OS_SYSCTRL_LIB_DIR_ENV); }
};

TEST_P(BootListParse, ResultAndEntries)
{
    const ParseCase &c = GetParam();
    std::vector<OsTaskInfo> entries;
    EXPECT_EQ(vyra_boot::SysctrlParseFile(c.content.data(), c.content.size(), &entries), c.expected);
    std::vector<std::string> names;
    for (const OsTaskInfo &e : entries) {
        names.emplace_back(e.name);
    }
    EXPECT_EQ(names, c.tasks);
}

std::string Padded(const std::string &line, size_t length)
{
    return line + std::string(length - line.size(), ' ');
}

const uint32_t kFail = OS_SYSCTRL_ERR_BOOTFILE_READ;
const std::string kLineA = "svc_a " + kFast + " 1 0";

INSTANTIATE_TEST_SUITE_P(
    Lines, BootListParse,
    ::testing::Values(
        ParseCase{"Plain", kLineA + "\n", 0, {"svc_a"}},
        ParseCase{"NoFinalNewline", kLineA, 0, {"svc_a"}},
        ParseCase{"CrLfBlankAndIndentedLines",
                  "\r\n  \t" + kLineA + "\r\n\r\n\n   \n\tsvc_b\t" + kSlow + "\t6\t-3 trailing words\r\n",
                  0,
                  {"svc_a", "svc_b"}},
        ParseCase{"SameLibraryTwice", kLineA + "\nsvc_b " + kFast + " 2 0\n", 0, {"svc_a", "svc_b"}},
        ParseCase{"OnlyBlanksMakesNoEntry", "   \r\n", 0, {}},
        ParseCase{"Empty", "", kFail, {}},
        ParseCase{"OnlyNewlines", "\n\n\n", kFail, {}},
        ParseCase{"FifteenCharacterName", "abcdefghijklmno " + kFast + " 1 0\n", 0, {"abcdefghijklmno"}},
        ParseCase{"SixteenCharacterName", "abcdefghijklmnop " + kFast + " 1 0\n", kFail, {}},
        ParseCase{"LineOf510", Padded(kLineA, 510) + "\n", 0, {"svc_a"}},
        ParseCase{"LineOf511", Padded(kLineA, 511) + "\n", kFail, {}},
        ParseCase{"TypeZero", "svc_a " + kFast + " 0 0\n", kFail, {}},
        ParseCase{"TypeSeven", "svc_a " + kFast + " 7 0\n", kFail, {}},
        ParseCase{"TypeNotANumber", "svc_a " + kFast + " 3x 0\n", kFail, {}},
        ParseCase{"TypeSigned", "svc_a " + kFast + " +3 0\n", kFail, {}},
        ParseCase{"MissingType", "svc_a " + kFast + "\n", kFail, {}},
        ParseCase{"MissingPriority", "svc_a " + kFast + " 1\n", kFail, {}},
        ParseCase{"PriorityNotANumber", "svc_a " + kFast + " 1 high\n", kFail, {}},
        ParseCase{"MissingTaskMain", "svc_a boot_svc_fast\n", kFail, {}},
        ParseCase{"UnknownTaskMain", "svc_a boot_svc_fast NoSuchMain 1 0\n", kFail, {}},
        ParseCase{"TaskMainNotAnIdentifier", "svc_a boot_svc_fast BootTest.FastMain 1 0\n", kFail, {}},
        ParseCase{"LibraryNotInDirectory", "svc_a boot_svc_none BootTestFastMain 1 0\n", kFail, {}},
        // Would name the very same file through the parent directory: refused by its name.
        ParseCase{"ParentDirectory", "svc_a ../sysctrl_boot/boot_svc_fast BootTestFastMain 1 0\n", kFail, {}},
        ParseCase{"DotDot", "svc_a ../x BootTestFastMain 1 0\n", kFail, {}},
        ParseCase{"CurrentDirectory", "svc_a ./boot_svc_fast BootTestFastMain 1 0\n", kFail, {}},
        ParseCase{"Subdirectory", "svc_a a/b BootTestFastMain 1 0\n", kFail, {}},
        ParseCase{"AbsolutePath", std::string("svc_a ") + BOOT_TEST_SERVICE_DIR + "/boot_svc_fast BootTestFastMain 1 0\n", kFail, {}},
        ParseCase{"NameWithSuffix", "svc_a boot_svc_fast.so BootTestFastMain 1 0\n", kFail, {}},
        ParseCase{"NameWithDash", "svc_a boot-svc BootTestFastMain 1 0\n", kFail, {}},
        ParseCase{"FailureEndsAtItsLine", kLineA + "\nsvc_b " + kFast + " 9 0\nsvc_c " + kFast + " 1 0\n",
                  kFail, {"svc_a"}},
        ParseCase{"TextAfterNulIgnored", kLineA + "\n" + std::string(1, '\0') + "svc_b junk", 0, {"svc_a"}}),
    [](const ::testing::TestParamInfo<ParseCase> &info) { return std::string(info.param.name); });

TEST(BootListEntry, HoldsTheResolvedTaskMainAndDefaults)
{
    setenv(OS_SYSCTRL_LIB_DIR_ENV, (std::string(BOOT_TEST_SERVICE_DIR) + "//").c_str(), 1);
    std::vector<OsTaskInfo> entries;
    std::string list = "svc_a boot_svc_fast BootTestFastMain 4 7\n";
    ASSERT_EQ(vyra_boot::SysctrlParseFile(list.data(), list.size(), &entries), 0u);
    ASSERT_EQ(entries.size(), 1u);
    void *lib = dlopen((std::string(BOOT_TEST_SERVICE_DIR) + "/boot_svc_fast.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(reinterpret_cast<void *>(entries[0].entry), dlsym(lib, "BootTestFastMain"));
    dlclose(lib);
    OsTaskInfo expected;
    std::memset(&expected, 0, sizeof(expected));
    std::strcpy(expected.name, "svc_a");
    expected.entry = entries[0].entry;
    // Priority from the list is only logged; the rest stays zero.
    EXPECT_EQ(std::memcmp(&entries[0], &expected, sizeof(expected)), 0);
    unsetenv(OS_SYSCTRL_LIB_DIR_ENV);
}

TEST(BootListEntry, LibrariesAreFoundOnlyInTheServiceDirectory)
{
    std::vector<OsTaskInfo> entries;
    std::string list = "svc_a boot_svc_fast BootTestFastMain 1 0\n";
    // Without the setting the directory is the boot library's own, which holds no test service.
    unsetenv(OS_SYSCTRL_LIB_DIR_ENV);
    EXPECT_EQ(vyra_boot::SysctrlParseFile(list.data(), list.size(), &entries), OS_SYSCTRL_ERR_BOOTFILE_READ);
    // A relative setting is refused rather than resolved against the working directory.
    setenv(OS_SYSCTRL_LIB_DIR_ENV, "test_services/sysctrl_boot", 1);
    EXPECT_EQ(vyra_boot::SysctrlParseFile(list.data(), list.size(), &entries), OS_SYSCTRL_ERR_BOOTFILE_READ);
    unsetenv(OS_SYSCTRL_LIB_DIR_ENV);
    EXPECT_TRUE(entries.empty());
}

} // namespace
