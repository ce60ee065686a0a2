// Path wrappers: UTF-8 checking, result codes, errno, working directory, full paths,
// copying, renaming and links.

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "file_test_util.h"
#include "vyra_os_file.h"
#include "vyra_os_mem.h"

namespace {

// Reads the directory with the system's own calls, so the wrappers are not checked by themselves.
// A directory that cannot be opened gives an empty set, the same as one without entries.
std::set<std::string> Listing(const std::string &dir)
{
    std::set<std::string> names;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) {
        return names;
    }
    while (struct dirent *e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            names.insert(e->d_name);
        }
    }
    closedir(d);
    return names;
}

// Changes into a directory for one test and back afterwards.
class CwdGuard {
public:
    explicit CwdGuard(const std::string &dir)
    {
        char buf[PATH_MAX];
        // Saved before the change, since afterwards the old directory could no longer be asked
        // for. If it cannot be read, the guard returns to "/" instead.
        saved_ = getcwd(buf, sizeof buf) != nullptr ? buf : "/";
        ok_ = chdir(dir.c_str()) == 0;
    }
    // Runs on every way out of the test, including the early return of a failed ASSERT, so later
    // tests do not start in a directory that is about to be removed.
    ~CwdGuard() { (void)chdir(saved_.c_str()); }
    bool ok() const { return ok_; }

private:
    std::string saved_;
    bool ok_ = false;
};

// The literal is split before "berpr" and "fung" because a hex escape takes in every hex digit
// that follows, and b and f are such digits. The name mixes UTF-8 sequences of two, three and four
// bytes.
const char *const kNonAsciiName = "\xC3\x9C" "berpr\xC3\xBC" "fung_\xE7\x9B\xAE\xE5\xBD\x95_\xF0\x9F\x98\x80";

TEST(OsPath, NonAsciiDirectoryIsCreatedUnderItsOwnName)
{
    TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    const std::string dir = tmp / kNonAsciiName;
    ASSERT_EQ(OsMkDir(dir.c_str(), 0700), 0);
    // Comparing the whole listing shows both that the name arrived byte for byte and that no
    // second entry was made under a converted name.
    EXPECT_EQ(Listing(tmp.path()), std::set<std::string>{kNonAsciiName});
    struct stat st;
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask drops the file type bits. 0700 grants nothing to group or others, so a usual umask
    // such as 022 takes nothing away from it.
    EXPECT_EQ(st.st_mode & 0777, 0700u); // the requested mode holds (less the umask)
    EXPECT_EQ(OsAccess(dir.c_str(), 0), 0);

    errno = 0;
    EXPECT_EQ(OsMkDir(dir.c_str(), 0700), -1);
    EXPECT_EQ(errno, EEXIST); // 17: callers compare with it
    EXPECT_EQ(OsRmDir(dir.c_str()), 0);
    EXPECT_EQ(OsAccess(dir.c_str(), 0), -1);
    EXPECT_EQ(errno, ENOENT);
}

// Texts that are not UTF-8: each must be refused before the system sees it.
const char *const kBadTexts[] = {
    "bad\xFF",             // byte that never occurs
    "trunc\xC3",           // sequence cut by the end
    "over\xC0\xAF",        // overlong "/"
    "surr\xED\xA0\x80",    // UTF-16 surrogate
    "big\xF4\x90\x80\x80", // above U+10FFFF
    "cont\x80",            // lone continuation byte
};

// Brings wrappers with different parameters to one shape, a path in and a result code out, so that
// a single loop can put the same bad paths to them.
struct PathCall {
    const char *name;
    std::function<int(const char *)> call;
};

std::vector<PathCall> PathCalls()
{
    // Static because the lambdas are called after this function has returned, when a local
    // captured by reference would be gone. OsRename is listed twice so that each of its two paths
    // gets its turn as the bad one.
    static OsStat st;
    return {
        {"OsMkDir", [](const char *p) { return OsMkDir(p, 0700); }},
        {"OsRmDir", [](const char *p) { return OsRmDir(p); }},
        {"OsChDir", [](const char *p) { return OsChDir(p); }},
        {"OsAccess", [](const char *p) { return OsAccess(p, 0); }},
        {"OsRemove", [](const char *p) { return OsRemove(p); }},
        {"OsGetStat", [](const char *p) { return OsGetStat(p, &st); }},
        {"OsRename(old)", [](const char *p) { return OsRename(p, "/nonexistent/x"); }},
        {"OsRename(new)", [](const char *p) { return OsRename("/nonexistent/x", p); }},
    };
}

TEST(OsPath, NullEmptyAndNonUtf8PathsGiveMinusOneAndOne)
{
    TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    // Every refused text is reported on standard error. Capturing keeps the reports of 8 calls
    // with 6 bad texts each, 48 in all, out of the test output.
    testing::internal::CaptureStderr();
    for (const auto &c : PathCalls()) {
        EXPECT_EQ(c.call(nullptr), -1) << c.name;
        EXPECT_EQ(c.call(""), -1) << c.name;
        for (const char *bad : kBadTexts) {
            // Under the temporary directory, so a wrapper that passed it on would create or
            // find something there.
            std::string path = tmp / bad;
            // Cleared before each call, so an EILSEQ left by the previous round cannot pass for
            // this one's.
            errno = 0;
            EXPECT_EQ(c.call(path.c_str()), 1) << c.name << " " << path;
            EXPECT_EQ(errno, EILSEQ) << c.name;
        }
    }
    (void)testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Listing(tmp.path()).empty()); // nothing was created under a refused name
}

TEST(OsPath, RefusedTextIsReportedOnStandardError)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(OsAccess("x\xFF", 0), 1);
    std::string err = testing::internal::GetCapturedStderr();
    // Compared as a whole: the number is decimal, a full stop follows it, and there is no newline
    // at the end.
    EXPECT_EQ(err, "multiByteToWideChar fail, errno = " + std::to_string(EILSEQ) + ".");
}

TEST(OsPath, ErrnoOfTheSystemCallSurvivesTheWrapper)
{
    TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    // One small tree serves several rows: "full" cannot be removed while it holds f, and f is the
    // plain file that cannot be entered or have a directory made under it.
    ASSERT_EQ(mkdir((tmp / "full").c_str(), 0700), 0);
    ASSERT_TRUE(WriteFile(tmp / "full/f", ""));
    struct Case {
        const char *what;
        std::function<int()> call;
        int errnoAfter;
    };
    const Case cases[] = {
        {"remove missing", [&] { return OsRemove((tmp / "missing").c_str()); }, ENOENT},
        {"rmdir non-empty", [&] { return OsRmDir((tmp / "full").c_str()); }, ENOTEMPTY},
        {"chdir into a file", [&] { return OsChDir((tmp / "full/f").c_str()); }, ENOTDIR},
        {"rename missing", [&] { return OsRename((tmp / "missing").c_str(), (tmp / "x").c_str()); }, ENOENT},
        {"mkdir under a file", [&] { return OsMkDir((tmp / "full/f/d").c_str(), 0700); }, ENOTDIR},
    };
    // These paths are valid UTF-8, so the refusal comes from the system and the result is -1, not
    // the 1 given for a text that fails the check.
    for (const auto &c : cases) {
        errno = 0;
        EXPECT_EQ(c.call(), -1) << c.what;
        EXPECT_EQ(errno, c.errnoAfter) << c.what;
    }
}

TEST(OsPath, GetCwdNeedsRoomForTheTerminator)
{
    TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    const std::string dir = tmp / kNonAsciiName;
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    // Declared after tmp and therefore destroyed before it: the process leaves the temporary
    // directory before that is removed.
    CwdGuard guard(tmp.path());
    ASSERT_TRUE(guard.ok());
    ASSERT_EQ(OsChDir(kNonAsciiName), 0);

    char real[PATH_MAX];
    ASSERT_NE(getcwd(real, sizeof real), nullptr);
    const int len = static_cast<int>(std::strlen(real));
    // The spare bytes leave room for the terminator, so the same buffer serves both the size that
    // is refused and the one that fits.
    std::vector<char> buf(static_cast<size_t>(len) + 8, 'Z');
    EXPECT_EQ(OsGetCwd(buf.data(), len), nullptr); // exactly as long as the path
    EXPECT_EQ(errno, ERANGE);
    EXPECT_EQ(OsGetCwd(buf.data(), len + 1), buf.data());
    EXPECT_STREQ(buf.data(), real);
    EXPECT_NE(std::string(buf.data()).find(kNonAsciiName), std::string::npos);
    // The C library's getcwd may allocate a buffer when given null. The wrapper must refuse
    // instead, or its caller would receive memory it does not expect to free.
    EXPECT_EQ(OsGetCwd(nullptr, 100), nullptr);
    EXPECT_EQ(OsGetCwd(buf.data(), 0), nullptr);
}

TEST(OsPath, RelPathIsLexicalAndNeedsNoExistingPath)
{
    TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    char realTmp[PATH_MAX];
    // A relative path is completed with the working directory, which the system reports with links
    // resolved. The expected prefix must be resolved as well, or the rows would fail where the
    // temporary directory lies behind a link.
    ASSERT_NE(realpath(tmp.path().c_str(), realTmp), nullptr);
    const std::string t = realTmp;
    // The last component of the temporary directory, for the row that steps out with ".." and
    // comes back in by name.
    const std::string base = t.substr(t.rfind('/') + 1);
    // A link is kept as written, not followed.
    ASSERT_EQ(symlink("/usr", (t + "/link").c_str()), 0);
    CwdGuard guard(t);
    ASSERT_TRUE(guard.ok());

    struct Case {
        std::string in;
        std::string out;
    };
    // In "./a/../b" the dot is dropped, ".." takes "a" away again, and "b" is left. At the root
    // ".." has nothing to take away, so "/../../etc" gives "/etc". A trailing slash in the input
    // is kept, as "a/" shows.
    const Case cases[] = {
        {"a/b", t + "/a/b"},
        {"./a/../b", t + "/b"},
        {"missing/not/there", t + "/missing/not/there"},
        {".", t},
        {"a/", t + "/a/"},
        {"../" + base + "/c", t + "/c"},
        {"link/x", t + "/link/x"},
        {"/x//y/./z/..", "/x/y"},
        {"/..", "/"},
        {"/../../etc", "/etc"},
        {std::string(kNonAsciiName) + "/f", t + "/" + kNonAsciiName + "/f"},
    };
    for (const auto &c : cases) {
        char buf[PATH_MAX];
        EXPECT_EQ(OsRelPath(c.in.c_str(), buf, sizeof buf), 0) << c.in;
        EXPECT_EQ(std::string(buf), c.out) << c.in;
    }
}

TEST(OsPath, RelPathFailureLeavesTheBufferAlone)
{
    TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    const std::string abs = "/some/absolute/path";
    char buf[64];
    struct Case {
        const char *what;
        const char *path;
        char *out;
        int size;
    };
    // The absolute path has 19 characters, so a size of 19 lacks room for the terminator and is
    // refused, while the call after the loop passes 20 and succeeds. Failures here give 1 even for
    // null and empty paths, where the calls in PathCalls give -1.
    const Case cases[] = {
        {"exactly as long as the result", abs.c_str(), buf, static_cast<int>(abs.size())},
        {"null path", nullptr, buf, 64},
        {"empty path", "", buf, 64},
        {"not UTF-8", "/a\xFF", buf, 64},
        {"null buffer", abs.c_str(), nullptr, 64},
        {"size 0", abs.c_str(), buf, 0},
        {"negative size", abs.c_str(), buf, -5},
    };
    for (const auto &c : cases) {
        // Refilled for each row, so that a write by one row cannot be hidden by or blamed on
        // another.
        std::memset(buf, 'Z', sizeof buf);
        EXPECT_EQ(OsRelPath(c.path, c.out, c.size), 1) << c.what;
        // All 64 bytes are compared by length, because a buffer full of 'Z' has no terminator to
        // stop at.
        EXPECT_EQ(std::string(buf, sizeof buf), std::string(sizeof buf, 'Z')) << c.what;
    }
    EXPECT_EQ(OsRelPath(abs.c_str(), buf, static_cast<int>(abs.size()) + 1), 0);
    EXPECT_EQ(std::string(buf), abs);
}

TEST(OsPath, CopyFileReplacesTheTargetAndRefusesItself)
{
    TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    const std::string src = tmp / "src.bin", dst = tmp / "dst.bin";
    std::string content(200000, '\0');
    for (size_t i = 0; i < content.size(); ++i) {
        // 31 is odd, so the pattern runs through all 256 byte values before it repeats. Zero bytes
        // are among them, the first at i = 231 (231 * 31 + 7 = 7168 = 28 * 256), and a copy that
        // treated the content as text would stop there.
        content[i] = static_cast<char>(i * 31 + 7);
    }
    ASSERT_TRUE(WriteFile(src, content));
    ASSERT_TRUE(WriteFile(dst, std::string(500000, 'x'))); // longer: must not leave a tail

    EXPECT_EQ(OsCopyFile(src.c_str(), dst.c_str()), 0);
    EXPECT_EQ(ReadFile(dst), content);

    struct Case {
        const char *what;
        std::string from;
        std::string to;
    };
    // The second row names the same file with a different string, so comparing the two paths would
    // not catch it. Opening the target for writing with truncation would then empty the source
    // before it was read.
    const Case cases[] = {
        {"onto itself", src, src},
        {"onto itself by another name", src, tmp.path() + "/./src.bin"},
        {"missing source", tmp / "missing", tmp / "out1"},
        {"directory source", tmp.path(), tmp / "out2"},
        {"target in a missing directory", src, tmp / "no/such/dir"},
        {"empty source", "", tmp / "out3"},
        {"source not UTF-8", tmp / "a\xFF", tmp / "out4"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(OsCopyFile(c.from.c_str(), c.to.c_str()), 1) << c.what;
    }
    EXPECT_EQ(OsCopyFile(nullptr, dst.c_str()), 1);
    EXPECT_EQ(OsCopyFile(src.c_str(), nullptr), 1);
    EXPECT_EQ(ReadFile(src), content); // the source survived every refusal
    // A missing source must be noticed before the target is created, or an empty file would be
    // left behind.
    EXPECT_EQ(OsAccess((tmp / "out1").c_str(), 0), -1);
}

TEST(OsPath, RenameAndSymlink)
{
    TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    const std::string a = tmp / "a", b = tmp / kNonAsciiName;
    ASSERT_TRUE(WriteFile(a, "payload"));
    // The refused renames come first, while a still exists. Had one of them moved the file, the
    // valid rename after them would fail.
    EXPECT_EQ(OsRename(a.c_str(), nullptr), -1);
    EXPECT_EQ(OsRename(a.c_str(), ""), -1);
    EXPECT_EQ(OsRename(a.c_str(), (tmp / "b\xFF").c_str()), 1);
    EXPECT_EQ(OsRename(a.c_str(), b.c_str()), 0);
    EXPECT_EQ(ReadFile(b), "payload");
    EXPECT_EQ(OsAccess(a.c_str(), 0), -1);

    const std::string link = tmp / "link";
    EXPECT_EQ(OsSymlink(b.c_str(), link.c_str(), 0), 0);
    char target[PATH_MAX] = {};
    // readlink writes no terminator. The zeroed array and the byte held back from the size keep
    // the target a proper string.
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), b);
    EXPECT_EQ(ReadFile(link), "payload");
    errno = 0;
    EXPECT_EQ(OsSymlink(b.c_str(), link.c_str(), 0), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(OsSymlink(nullptr, link.c_str(), 0), -1);
    // A text that is not UTF-8 gives -1 here, whereas OsRename gives 1 for it.
    EXPECT_EQ(OsSymlink(b.c_str(), (tmp / "l\xFF").c_str(), 0), -1);
}

// The expected units are listed without the terminating zero, since the loop that collects the
// result stops before it.
struct Utf16Case {
    const char *utf8;
    std::vector<uint16_t> utf16;
};

TEST(OsUtf8, ConversionRoundTrip)
{
    // Code points above U+FFFF become two units. For U+1F600, subtracting 0x10000 leaves 0xF600:
    // its upper ten bits, 0x3D, give 0xD83D and its lower ten, 0x200, give 0xDE00.
    const Utf16Case cases[] = {
        {"", {}},
        {"abc", {'a', 'b', 'c'}},
        {"\xC3\xA9", {0x00E9}},
        {"\xE7\x9B\xAE\xE5\xBD\x95", {0x76EE, 0x5F55}},
        {"\xF0\x9F\x98\x80!", {0xD83D, 0xDE00, '!'}},
        {"\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}}, // U+10FFFF, the last code point
    };
    for (const auto &c : cases) {
        uint16_t *wide = utf8Str_to_unicodeStr(c.utf8);
        // Holds for the empty text too: it converts to an array with just the terminator, while
        // null is kept for failure.
        ASSERT_NE(wide, nullptr) << c.utf8;
        std::vector<uint16_t> got;
        for (const uint16_t *p = wide; *p != 0; ++p) {
            got.push_back(*p);
        }
        EXPECT_EQ(got, c.utf16) << c.utf8;
        char *back = unicodeStr_to_utf8Str(wide);
        ASSERT_NE(back, nullptr);
        EXPECT_STREQ(back, c.utf8);
        // The length counts bytes, not characters: the single character in "\xC3\xA9" gives 2.
        EXPECT_EQ(KSOP_StrLen(back), std::strlen(c.utf8));
        // Both conversions return memory that the caller owns and gives back through OsMemFree.
        OsMemFree(back);
        OsMemFree(wide);
    }
    testing::internal::CaptureStderr();
    for (const char *bad : kBadTexts) {
        EXPECT_EQ(utf8Str_to_unicodeStr(bad), nullptr) << bad;
    }
    (void)testing::internal::GetCapturedStderr();
    EXPECT_EQ(utf8Str_to_unicodeStr(nullptr), nullptr);
    // A high surrogate must be followed by a low one, and 'b' is not one. In the next array a low
    // surrogate stands with no high one before it. Neither has a UTF-8 form, so the whole
    // conversion fails.
    const uint16_t loneHigh[] = {'a', 0xD800, 'b', 0};
    const uint16_t loneLow[] = {0xDC00, 0};
    EXPECT_EQ(unicodeStr_to_utf8Str(loneHigh), nullptr);
    EXPECT_EQ(unicodeStr_to_utf8Str(loneLow), nullptr);
    EXPECT_EQ(unicodeStr_to_utf8Str(nullptr), nullptr);
    EXPECT_EQ(KSOP_StrLen(nullptr), 0u);
}

} // namespace

TEST(OsPath, MkDirsCreatesEveryMissingLevelWithItsMode)
{
    TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    // The doubled and the trailing slash must not count as levels with empty names.
    const std::string deep = tmp / "a/b//c/";
    ASSERT_EQ(OsMkDirs(deep.c_str(), 0700), 0);
    for (const char *level : {"a", "a/b", "a/b/c"}) {
        struct stat st;
        ASSERT_EQ(stat((tmp / level).c_str(), &st), 0) << level;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << level;
    }
    // Unlike OsMkDir, which fails with EEXIST, an existing directory counts as success here.
    EXPECT_EQ(OsMkDirs(deep.c_str(), 0700), 0); // all there already
    ASSERT_TRUE(WriteFile(tmp / "file", "x"));
    EXPECT_EQ(OsMkDirs((tmp / "file/sub").c_str(), 0700), -1); // a level is a file
    EXPECT_EQ(OsMkDirs("", 0700), -1);
    EXPECT_EQ(OsMkDirs("\xff", 0700), 1);
}

TEST(OsPath, StateDirFollowsXdgThenHome)
{
    struct Case {
        const char *xdg;  // null: unset
        const char *home; // null: unset
        int size;
        int result;
        const char *expected;
    };
    // An absolute XDG_STATE_HOME wins and loses its trailing slashes. A relative one is ignored in
    // favour of HOME, and with neither variable there is no result. For the sizes, "/x/state" has
    // 8 characters and "/VyraUI" 7, which with the terminator makes 16.
    const Case cases[] = {
        {"/x/state", "/home/u", 64, 0, "/x/state/VyraUI"},
        {"/x/state//", nullptr, 64, 0, "/x/state/VyraUI"},
        {"relative", "/home/u", 64, 0, "/home/u/.local/state/VyraUI"},
        {nullptr, "/home/u", 64, 0, "/home/u/.local/state/VyraUI"},
        {nullptr, nullptr, 64, -1, nullptr},
        {"/x/state", nullptr, 15, -1, nullptr}, // "/x/state/VyraUI" needs 16 bytes
        {"/x/state", nullptr, 16, 0, "/x/state/VyraUI"},
    };
    // Copied into strings because setenv and unsetenv may invalidate the pointer getenv returned.
    // The flags tell an unset variable from one set to the empty text, which the saved strings
    // alone cannot.
    std::string savedXdg = std::getenv("XDG_STATE_HOME") ? std::getenv("XDG_STATE_HOME") : "";
    bool hadXdg = std::getenv("XDG_STATE_HOME") != nullptr;
    std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    bool hadHome = std::getenv("HOME") != nullptr;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)"));
        c.xdg ? setenv("XDG_STATE_HOME", c.xdg, 1) : unsetenv("XDG_STATE_HOME");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        // Filled with a known text so that a failing row can show that the buffer was not written.
        // Its 64 bytes match the largest size in the rows.
        char buf[64] = "untouched";
        EXPECT_EQ(OsGetStateDir(buf, c.size), c.result);
        EXPECT_STREQ(buf, c.expected != nullptr ? c.expected : "untouched");
    }
    // Always reached after the loop, because the checks in it are EXPECTs and do not return early.
    // Otherwise later tests would run with the last row's environment.
    hadXdg ? setenv("XDG_STATE_HOME", savedXdg.c_str(), 1) : unsetenv("XDG_STATE_HOME");
    hadHome ? setenv("HOME", savedHome.c_str(), 1) : unsetenv("HOME");
}
