// The general and user password rules, the weak lists read from real files under configured
// roots, and the import of a list.
#include "pwdcheck_internal.h"
#include "vyra_encrypt.h"
#include "vyra_pwdcheck.h"
#include "vyra_test_temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct NormalCase {
    // The cases keep raw pointers, so the text behind them must outlive the test run; literals and
    // the namespace-scope strings below do.
    const char *password;
    uint32_t expected;
};

class GeneralRule : public testing::TestWithParam<NormalCase> {};

TEST_P(GeneralRule, LengthAndTwoClasses)
{
    EXPECT_EQ(VyraNormalPwdCheck(GetParam().password), GetParam().expected) << GetParam().password;
}

// These straddle the upper limit: 2 + 62 = 64 bytes is accepted, 2 + 63 = 65 is refused.
const std::string k64 = "a1" + std::string(62, 'b');
const std::string k65 = "a1" + std::string(63, 'b');

// Result 0 accepts and 1 refuses. The lower limit is 8 bytes, so "1234a67" fails on its 7 bytes
// although it mixes two classes. A space or the bytes of a non-ASCII letter count as a second
// class beside letters.
INSTANTIATE_TEST_SUITE_P(Cases, GeneralRule,
                         testing::Values(NormalCase{"12345678", 1}, NormalCase{"1234567a", 0},
                                         NormalCase{"1234a67", 1}, NormalCase{"abcdefgh", 1},
                                         NormalCase{"abcdefg ", 0}, NormalCase{"ABCDEFG\xc3\xa9", 0},
                                         NormalCase{k64.c_str(), 0}, NormalCase{k65.c_str(), 1}));

struct UserCase {
    const char *password;
    const char *user;
    uint32_t result;
    // A value of 99 means the call must leave the caller's variable as it was, which is expected
    // whenever the password is accepted.
    uint32_t reason;
};

class UserRule : public testing::TestWithParam<UserCase> {};

TEST_P(UserRule, FirstViolationGivesItsReason)
{
    uint32_t reason = 99;
    EXPECT_EQ(VyraUserPwdCheck(GetParam().password, GetParam().user, 0, &reason), GetParam().result);
    EXPECT_EQ(reason, GetParam().reason) << GetParam().password;
}

// The order of the checks shows where a password breaks several rules: "x321nimda" is "admin123x"
// reversed, but it has only two classes and so reports 3, while "x321nimdA" has three and gets as
// far as 5. Reason 6 is about neighbours: "Paaass12" has three a's in a row, whereas "Pa1aa2ss"
// has three in total but never more than two together. The name rule compares whole strings, so
// "Admin123x" is fine for user "Admin123".
INSTANTIATE_TEST_SUITE_P(
    Cases, UserRule,
    testing::Values(UserCase{"Ab1", "u", 1, 0}, UserCase{"Ab1defghijklmnopqrstuvwxyzABCDEF", "u", 0, 99},
                    UserCase{"Ab1defghijklmnopqrstuvwxyzABCDEFG", "u", 1, 2},  // 33 passes the general rule
                    UserCase{"abcdefgh1", "u", 1, 3}, UserCase{"Admin123x", "Admin123x", 1, 4},
                    UserCase{"x321nimdA", "Admin123x", 1, 5}, UserCase{"x321nimda", "admin123x", 1, 3},
                    UserCase{"Paaass12", "u", 1, 6}, UserCase{"Pa1aa2ss", "u", 0, 99},
                    UserCase{"Admin123x", "Admin123", 0, 99}));

// These refusals concern the arguments, not the password, so reason must still hold 99 after all
// of them. The last call shows that 79 is still accepted.
TEST(UserRuleArguments, NullsAndLimitAbove79RefusedWithoutReason)
{
    uint32_t reason = 99;
    EXPECT_EQ(VyraUserPwdCheck(nullptr, "u", 0, &reason), 1u);
    EXPECT_EQ(VyraUserPwdCheck("Abcdef12", nullptr, 0, &reason), 1u);
    EXPECT_EQ(VyraUserPwdCheck("Abcdef12", "u", 0, nullptr), 1u);
    EXPECT_EQ(VyraUserPwdCheck("Abcdef12", "u", 80, &reason), 1u);
    EXPECT_EQ(reason, 99u);
    EXPECT_EQ(VyraUserPwdCheck("Abcdef12", "u", 79, &reason), 0u);
}

// The log hook takes a plain function pointer, so its lambda cannot capture the fixture and has to
// write to a global. Being held by pointer, the vector is not destroyed at exit.
std::vector<std::string> *g_pwdLines = new std::vector<std::string>;

class WeakList : public testing::Test {
protected:
    // Only the config side is created on disk; the data root is merely named, because the import
    // has to make its own folders. Clearing the lines last keeps output of earlier tests out of
    // Logged.
    void SetUp() override
    {
        config_ = dir_.path() + "/config";
        data_ = dir_.path() + "/data";
        mkdir(config_.c_str(), 0700);
        mkdir((config_ + "/om").c_str(), 0700);
        ASSERT_EQ(VyraPwdCheckSetWeakPswRoots(config_.c_str(), data_.c_str()), 0u);
        VYRA_EncryptRegisterLog([](const char *t) { g_pwdLines->push_back(t); });
        g_pwdLines->clear();
    }
    // The hook is process-wide and would otherwise go on collecting lines from tests outside this
    // fixture.
    void TearDown() override { VYRA_EncryptRegisterLog(nullptr); }
    void WriteProduct(const std::string &xml)
    {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a check reads it. A second call replaces the whole list.
        std::ofstream(config_ + "/om/weakpsw.xml") << xml;
    }
    // Compares whole lines, so a changed word or a trailing newline in the message makes the test
    // fail.
    bool Logged(const std::string &line) const
    {
        for (const auto &l : *g_pwdLines) {
            if (l == line) {
                return true;
            }
        }
        return false;
    }
    vyra::test::TempDir dir_;
    std::string config_;
    std::string data_;
};

TEST_F(WeakList, ProductListMatchesExactlyAndIsReloadedOnEveryCheck)
{
    WriteProduct("<weakpswlist><weakpsw>Admin@123</weakpsw><weakpsw>Passw0rd!</weakpsw></weakpswlist>");
    uint32_t reason = 0;
    EXPECT_EQ(VyraWeakListPwdCheck("Passw0rd!", &reason), 1u);
    EXPECT_EQ(reason, VYRA_PWD_IN_WEAK_LIST);
    EXPECT_TRUE(Logged("The input psw is in the weak psw list."));
    reason = 0;
    EXPECT_EQ(VyraWeakListPwdCheck("passw0rd!", &reason), 0u);  // case counts
    EXPECT_EQ(VyraWeakListPwdCheck("Passw0rd", &reason), 0u);   // length counts
    // Rewriting the file with no reload call in between proves that the list is not cached: the
    // old entry stops matching and the new one matches at once.
    WriteProduct("<weakpswlist><weakpsw>Other#999</weakpsw></weakpswlist>");
    EXPECT_EQ(VyraWeakListPwdCheck("Passw0rd!", &reason), 0u);
    EXPECT_EQ(VyraWeakListPwdCheck("Other#999", &reason), 1u);
}

struct ListCase {
    const char *name;
    const char *xml;
    uint32_t result;
    size_t entries;
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second testing::Test
// base beside the one from WeakList.
class WeakListFile : public WeakList, public testing::WithParamInterface<ListCase> {};

TEST_P(WeakListFile, LoadsOrEmpties)
{
    WriteProduct(GetParam().xml);
    // The stale entry shows that the loader empties the vector itself, on failure as well as for a
    // valid list without entries.
    std::vector<std::string> entries{"stale"};
    EXPECT_EQ(PwdLoadWeakListForTest(PwdProductListPathForTest().c_str(), &entries), GetParam().result);
    EXPECT_EQ(entries.size(), GetParam().entries);
}

const std::string kLongEntry = "<weakpswlist><weakpsw>" + std::string(33, 'x') + "</weakpsw></weakpswlist>";
const std::string k32Entry = "<weakpswlist><weakpsw>" + std::string(32, 'x') + "</weakpsw></weakpswlist>";

// One bad entry rejects the whole file: "wrong_child" starts with a valid entry, yet 0 entries
// remain. An entry may have 32 characters but not 33. The lambda uses the name field as the test
// suffix, so names must be unique.
INSTANTIATE_TEST_SUITE_P(
    Files, WeakListFile,
    testing::Values(ListCase{"two", "<weakpswlist><weakpsw>a</weakpsw><weakpsw>b</weakpsw></weakpswlist>", 0, 2},
                    ListCase{"empty_root", "<weakpswlist/>", 0, 0},
                    ListCase{"wrong_child", "<weakpswlist><weakpsw>a</weakpsw><other>b</other></weakpswlist>", 1, 0},
                    ListCase{"empty_entry", "<weakpswlist><weakpsw></weakpsw></weakpswlist>", 1, 0},
                    ListCase{"long_entry", kLongEntry.c_str(), 1, 0}, ListCase{"max_entry", k32Entry.c_str(), 0, 1},
                    ListCase{"wrong_root", "<list><weakpsw>a</weakpsw></list>", 1, 0},
                    ListCase{"not_xml", "<weakpswlist><weakpsw>a</weakpswlist>", 1, 0},
                    ListCase{"external_entity",
                             "<!DOCTYPE w [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                             "<weakpswlist><weakpsw>&x;</weakpsw></weakpswlist>",
                             0, 1}),
    [](const auto &info) { return std::string(info.param.name); });

// The entry count in the table above would be 1 for expanded text too; only comparing the text
// shows that the reference was not replaced by file content.
TEST_F(WeakList, ExternalEntitiesStayLiteralText)
{
    WriteProduct("<!DOCTYPE w [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>"
                 "<weakpswlist><weakpsw>&x;</weakpsw></weakpswlist>");
    std::vector<std::string> entries;
    ASSERT_EQ(PwdLoadWeakListForTest(PwdProductListPathForTest().c_str(), &entries), 0u);
    EXPECT_EQ(entries, std::vector<std::string>{"&x;"});
}

// The valid "Product#1" is dropped along with its broken file, but a failure in one list must not
// stop the other from being searched.
TEST_F(WeakList, WrongChildInProductListLeavesTheImportedListWorking)
{
    WriteProduct("<weakpswlist><weakpsw>Product#1</weakpsw><bad>x</bad></weakpswlist>");
    const std::string imported = "<weakpswlist><weakpsw>Import#22</weakpsw></weakpswlist>";
    ASSERT_EQ(VyraPwdCheckImportWeakPswFile(imported.data(), imported.size()), 0u);
    uint32_t reason = 0;
    EXPECT_EQ(VyraWeakListPwdCheck("Product#1", &reason), 0u);
    EXPECT_EQ(VyraWeakListPwdCheck("Import#22", &reason), 1u);
    EXPECT_TRUE(Logged("cmp bad is not weakpsw"));
}

TEST_F(WeakList, ImportCreatesTheFolderAndAFailedImportKeepsTheOldFile)
{
    const std::string good = "<weakpswlist><weakpsw>First#111</weakpsw></weakpswlist>";
    ASSERT_EQ(VyraPwdCheckImportWeakPswFile(good.data(), good.size()), 0u);
    struct stat st {};
    ASSERT_EQ(stat((data_ + "/weakpsw").c_str(), &st), 0);
    // The mask removes the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(PwdImportedListPathForTest().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0744u);

    const std::string bad = "<weakpswlist><nope>x</nope></weakpswlist>";
    EXPECT_EQ(VyraPwdCheckImportWeakPswFile(bad.data(), bad.size()), 1u);
    EXPECT_TRUE(Logged("import weak psw fail"));
    uint32_t reason = 0;
    // The match proves that the rejected import did not touch the stored list.
    EXPECT_EQ(VyraWeakListPwdCheck("First#111", &reason), 1u);
    // No temporary file is left behind.
    size_t files = 0;
    for (const auto &e : std::filesystem::directory_iterator(data_ + "/weakpsw")) {
        (void)e;
        files++;
    }
    EXPECT_EQ(files, 1u);
    EXPECT_EQ(VyraPwdCheckImportWeakPswFile(nullptr, 0), 1u);
}

TEST_F(WeakList, InitLoadsTheNamedFile)
{
    // The file lies outside both configured roots, so only the path argument can lead to it.
    std::string path = dir_.path() + "/mine.xml";
    std::ofstream(path) << "<weakpswlist><weakpsw>x</weakpsw></weakpswlist>";
    EXPECT_EQ(VyraInitWeakPswList(path.c_str()), 0u);
    EXPECT_EQ(VyraInitWeakPswList((dir_.path() + "/missing.xml").c_str()), 1u);
    EXPECT_TRUE(Logged("Parse origin weak psw list fail."));
}

}  // namespace
