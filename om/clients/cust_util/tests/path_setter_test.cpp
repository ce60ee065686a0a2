// Configuration and storage directories: what a setter stores, what it refuses with which
// diagnostic (a storm record that reaches the log service), and what the getters hand out.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "fake_log_service.h"
#include "vyra_test_temp_dir.h"
#include "vyra_om_cust_util.h"

namespace logtest {
namespace {

// The folder temporary directories go to: $TMPDIR when it names one, else /tmp.
inline std::string TempBase()
{
    // A relative or empty TMPDIR is ignored. The setters store full paths and the tests compare
    // them with the path they gave, which works only if that path is absolute from the start.
    const char *base = std::getenv("TMPDIR");
    return base != nullptr && base[0] == '/' ? base : "/tmp";
}

// Pairs a setter with the getter of the same directory, so one table of cases can run on both
// directories. The announce text is a format that takes the length passed in.
struct Setter {
    const char *name;
    uint8_t (*set)(const char *, uint32_t);
    const char *(*get)();
    const char *announce;  // first diagnostic of every call
};

// VyraOmCustUtilGetCfgPath has a default argument, which a function pointer does not carry; the
// wrapper gives both getters the same signature without parameters.
const char *GetCfg() { return VyraOmCustUtilGetCfgPath(); }
const char *GetStorage() { return VyraOmCustUtilGetStoragePath(); }

const Setter kSetters[] = {
    {"Cfg", VyraOmCustUtilSetCfgPath, GetCfg, "[DevmClient]set resource path[%u]"},
    {"Storage", VyraOmCustUtilSetStoragePath, GetStorage, "[DevmClient]set storage path[%u]"},
};

// One call of a setter and its outcome. A case with nullPath has no path function, and a refused
// case has no stored function, so both pointers may be null and the flags must be looked at before
// calling them.
struct PathCase {
    const char *name;
    // Builds the path from the test's directory; len -1 means its strlen.
    std::string (*path)(const std::string &dir);
    int len;
    bool nullPath;
    uint8_t result;
    const char *diagnostic;                          // last diagnostic of a refusal
    std::string (*stored)(const std::string &dir);  // expected stored path on success
};

// GoogleTest finds these overloads by argument type and prints the name in messages; without them
// it would dump the struct's bytes.
void PrintTo(const Setter &s, std::ostream *os) { *os << s.name; }
void PrintTo(const PathCase &c, std::ostream *os) { *os << c.name; }

class PathSetterTest : public LogClientTest,
                       public ::testing::WithParamInterface<std::tuple<Setter, PathCase>> {
protected:
    void SetUp() override
    {
        LogClientTest::SetUp();
        std::string tmpl = TempBase() + "/custutil_XXXXXX";
        // mkdtemp replaces the X characters in place, so it needs the string's own writable
        // buffer, and tmpl holds the real name afterwards.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        // The setters accept only what exists, so both directories are made first: sub serves as a
        // new path, keep as the one stored beforehand.
        ASSERT_EQ(mkdir((dir_ + "/sub").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((dir_ + "/keep").c_str(), 0700), 0);
    }
    void TearDown() override
    {
        vyra::test::RemoveTree(dir_);
        LogClientTest::TearDown();
    }
    std::string dir_;
};

// Storm records of the unit's diagnostics that reached the log service.
std::vector<PLogInfo> UnitRecords()
{
    Barrier(VYRA_OM_LOG_TYPE_DEBUG);
    std::vector<PLogInfo> out;
    for (const PLogInfo &r : ArrivedRecords(VYRA_OM_LOG_TYPE_DEBUG)) {
        // Other code may log under the same type, and the test counts records exactly, so only
        // those of the unit's source file are kept.
        if (std::string(r.fileName) == "vyra_om_cust_util.cpp") {
            out.push_back(r);
        }
    }
    return out;
}

TEST_P(PathSetterTest, SetterStoresAFullExistingPathOrRefusesAndKeepsTheOld)
{
    const Setter s = std::get<0>(GetParam());
    const PathCase c = std::get<1>(GetParam());
    const std::string keep = dir_ + "/keep";
    // The stored directories are globals that outlive a test. Storing keep first gives every case
    // a known old value, which a refusal must leave in place.
    ASSERT_EQ(s.set(keep.c_str(), static_cast<uint32_t>(keep.size())), 0u);
    ASSERT_STREQ(s.get(), keep.c_str());
    Barrier(VYRA_OM_LOG_TYPE_DEBUG);
    // The set of keep has logged its own announcement; left in place it would be taken for the
    // first record of the call under test.
    ClearMessages();

    const std::string path = c.nullPath ? std::string() : c.path(dir_);
    // Cases with a length of their own pass it on even where it disagrees with the text, because
    // the setter uses it for the range check and the separator change.
    const uint32_t len = c.len < 0 ? static_cast<uint32_t>(path.size()) : static_cast<uint32_t>(c.len);
    EXPECT_EQ(s.set(c.nullPath ? nullptr : path.c_str(), len), c.result);
    const std::string expected = c.result == 0u ? c.stored(dir_) : keep;
    const char *got = s.get();
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::string(got), expected);

    const std::vector<PLogInfo> recs = UnitRecords();
    ASSERT_GE(recs.size(), 1u);
    char announce[64];
    // The setter logs the length before it checks anything, so a refused call is announced too,
    // for example with 513.
    std::snprintf(announce, sizeof(announce), s.announce, len);
    EXPECT_STREQ(recs[0].text, announce);
    EXPECT_EQ(recs[0].level, 3u);
    // Success leaves the announcement alone; a refusal adds exactly one record at level 1.
    if (c.diagnostic == nullptr) {
        EXPECT_EQ(recs.size(), 1u);
    } else {
        ASSERT_EQ(recs.size(), 2u);
        EXPECT_STREQ(recs[1].text, c.diagnostic);
        EXPECT_EQ(recs[1].level, 1u);
        EXPECT_EQ(recs[1].logType, VYRA_OM_LOG_TYPE_DEBUG);
    }
}

// Returns an empty string on failure, which then matches no stored path and fails the comparison.
std::string Cwd()
{
    char buf[PATH_MAX];
    return getcwd(buf, sizeof(buf)) != nullptr ? std::string(buf) : std::string();
}

// The refusals sit at the edges of the checks. With length 1 only the leading '/' is looked at, so
// the backslash stays and becomes part of a file name that does not exist. Length 513 is refused
// before the text is copied. 512 characters pass the length check but need 513 bytes with the NUL,
// so the copy into the 512-byte buffer fails with 1 and not 5. A trailing separator survives in
// the stored path, as "/sub/" and "/keep/" show.
const PathCase kCases[] = {
    {"Absolute", [](const std::string &d) { return d + "/sub"; }, -1, false, 0, nullptr,
     [](const std::string &d) { return d + "/sub"; }},
    {"BackslashesBecomeSlashes", [](const std::string &d) { return d + "\\sub\\"; }, -1, false, 0, nullptr,
     [](const std::string &d) { return d + "/sub/"; }},
    {"DotsResolved", [](const std::string &d) { return d + "/sub/../keep/./"; }, -1, false, 0, nullptr,
     [](const std::string &d) { return d + "/keep/"; }},
    {"RelativeAgainstCurrentDirectory", [](const std::string &) { return std::string("."); }, -1, false, 0,
     nullptr, [](const std::string &) { return Cwd(); }},
    {"LengthCountsOnlyItsBytes", [](const std::string &d) { return d + "\\sub"; }, 1, false, 5,
     "[DevmClient] file not exist", nullptr},
    {"Missing", [](const std::string &d) { return d + "/nope"; }, -1, false, 5, "[DevmClient] file not exist",
     nullptr},
    {"NullPath", nullptr, 3, true, 4, "[DevmClient] Invalid para", nullptr},
    {"Length513", [](const std::string &d) { return d; }, 513, false, 5, "[DevmClient] Invalid pathLen", nullptr},
    {"Text512Characters", [](const std::string &) { return "/" + std::string(511, 'x'); }, 512, false, 1,
     "[DevmClient] strcpy failed", nullptr},
};

// Two setters times nine cases give 18 tests.
INSTANTIATE_TEST_SUITE_P(Table, PathSetterTest,
                         ::testing::Combine(::testing::ValuesIn(kSetters), ::testing::ValuesIn(kCases)),
                         [](const ::testing::TestParamInfo<std::tuple<Setter, PathCase>> &info) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique, hence names such as Cfg_Absolute built from both parts.
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

class CustUtilTest : public LogClientTest {};

TEST_F(CustUtilTest, GettersAreEmptyUntilSetAndHandOutOneBufferEach)
{
    // A fresh process: nothing set yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style starts the test binary anew for this statement, so directories set by
    // earlier tests in this process do not show. Only the exit code comes back: 0 if both getters
    // return an empty text and not null.
    EXPECT_EXIT(
        {
            const char *cfg = VyraOmCustUtilGetCfgPath();
            const char *storage = VyraOmCustUtilGetStoragePath();
            _exit(cfg != nullptr && storage != nullptr && cfg[0] == '\0' && storage[0] == '\0' ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");

    std::string dir = TempBase() + "/custutil_XXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    const char *tmpl = dir.c_str();
    ASSERT_EQ(VyraOmCustUtilSetCfgPath(tmpl, static_cast<uint32_t>(std::strlen(tmpl))), 0u);
    ASSERT_EQ(VyraOmCustUtilSetStoragePath("/tmp", 4), 0u);
    const char *first = VyraOmCustUtilGetCfgPath();
    EXPECT_EQ(VyraOmCustUtilGetCfgPath(1), first);  // the path type is not used
    EXPECT_STREQ(first, tmpl);
    EXPECT_STREQ(VyraOmCustUtilGetStoragePath(), "/tmp");
    // Each directory has its own result buffer, so reading the storage directory leaves the
    // configuration path held in first untouched.
    EXPECT_NE(static_cast<const void *>(VyraOmCustUtilGetStoragePath()), static_cast<const void *>(first));
    (void)rmdir(tmpl);
}

// Services read the directories from many threads while the host sets them: every reader sees
// one whole path, and what it holds is not rewritten by another reader.
TEST_F(CustUtilTest, ReadersOnManyThreadsWhileTheHostSets)
{
    // The two names differ in length as well as in letters, so a mixture of both paths would equal
    // neither.
    std::string aDir = TempBase() + "/custutil_a_XXXXXX";
    std::string bDir = TempBase() + "/custutil_bb_XXXXXX";
    ASSERT_NE(mkdtemp(aDir.data()), nullptr);
    ASSERT_NE(mkdtemp(bDir.data()), nullptr);
    const char *a = aDir.c_str();
    const char *b = bDir.c_str();
    // Set before any reader starts; otherwise a reader could see the value left from earlier and
    // count it as bad.
    ASSERT_EQ(VyraOmCustUtilSetStoragePath(a, static_cast<uint32_t>(std::strlen(a))), 0u);
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const char *p = VyraOmCustUtilGetStoragePath();
                const std::string held(p);
                // The copy is compared with the buffer a second time: a difference would mean that
                // someone rewrote the text while this thread was holding it.
                if ((held != a && held != b) || held != p) {
                    ++bad;
                }
            }
        });
    }
    for (int i = 0; i < 2000; ++i) {
        // Begins with b because a is already stored, so every set really changes the value.
        const char *next = (i % 2 == 0) ? b : a;
        ASSERT_EQ(VyraOmCustUtilSetStoragePath(next, static_cast<uint32_t>(std::strlen(next))), 0u);
    }
    // Readers capture the locals by reference, so they must be stopped and joined before those go
    // away and before the count is read.
    stop.store(true);
    for (std::thread &r : readers) {
        r.join();
    }
    EXPECT_EQ(bad.load(), 0);
    (void)rmdir(a);
    (void)rmdir(b);
}

TEST(CustUtilNormalizeTest, TurnsBackslashesOfTheFirstLenBytes)
{
    // An array and not a pointer to a literal, since the text is changed in place.
    char text[] = "C:\\app\\cfg";
    // Length 6 covers indexes 0 to 5: the backslash at 2 is turned, the one at 6 is left. The
    // returned pointer is the argument itself, not a copy.
    EXPECT_EQ(VyraOmCustUtiNormalizePath(text, 6), text);
    EXPECT_STREQ(text, "C:/app\\cfg");
    EXPECT_EQ(VyraOmCustUtiNormalizePath(nullptr, 4), nullptr);
}

}  // namespace
}  // namespace logtest
