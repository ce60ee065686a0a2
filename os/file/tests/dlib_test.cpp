// Loading libraries built beside this test, resolving symbols, and the kept error record.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "vyra_os_file.h"
#include "vyra_test_paths.h"

namespace {

// Gives "<null>" when there is no record, because building a std::string from a null pointer is
// undefined and the comparisons below need a readable text.
std::string ErrorText()
{
    const char *e = OsDLibraryError();
    return e != nullptr ? e : "<null>";
}

// Runs in a fresh process, where no library operation has failed yet.
[[noreturn]] void CheckNothingFailedYet()
{
    // The verdict is carried in ok through && chains, so a failed open skips the lookup and the
    // close. It leaves this process as the exit code, which is what the parent can check.
    bool ok = OsDLibraryError() == nullptr;
    void *h = OsDLibraryOpen(OS_FILE_FIXTURE_LIB);
    ok = ok && h != nullptr && OsDLibrarySym(h, "VyraFileFixtureAnswer") != nullptr;
    ok = ok && OsDLibraryClose(h) == 0 && OsDLibraryError() == nullptr;
    std::fprintf(stderr, "record after successes only: %s\n", ErrorText().c_str());
    _exit(ok ? 0 : 1);
}

TEST(OsDLibraryDeathTest, NoRecordBeforeTheFirstFailure)
{
    // The "threadsafe" style starts the test program afresh for the child instead of merely
    // forking it, so a failure recorded by a test that ran earlier in this process is not
    // inherited.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CheckNothingFailedYet(), ::testing::ExitedWithCode(0), "");
}

TEST(OsDLibrary, SymbolHitMissAndTheRecordThatOutlivesSuccess)
{
    void *h = OsDLibraryOpen(OS_FILE_FIXTURE_LIB);
    ASSERT_NE(h, nullptr);
    auto answer = reinterpret_cast<int (*)()>(OsDLibrarySym(h, "VyraFileFixtureAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    auto name = static_cast<const char *>(OsDLibrarySym(h, "VyraFileFixtureName"));
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "fixture");

    EXPECT_EQ(OsDLibrarySym(h, "VyraFileFixtureMissing"), nullptr);
    EXPECT_EQ(ErrorText(), "dlsym error: 127");
    // Later successes leave the record as it was.
    EXPECT_NE(OsDLibrarySym(h, "VyraFileFixtureAnswer"), nullptr);
    // Opened a second time while h is still in use, so that both an open and a close succeed
    // between the failed lookup and the next look at the record.
    void *again = OsDLibraryOpen(OS_FILE_FIXTURE_LIB);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(OsDLibraryClose(again), 0);
    EXPECT_EQ(ErrorText(), "dlsym error: 127");
    EXPECT_EQ(OsDLibraryError(), OsDLibraryError()); // one static buffer

    EXPECT_EQ(OsDLibraryClose(h), 0);
    EXPECT_EQ(ErrorText(), "dlsym error: 127");
}

TEST(OsDLibrary, EachFailingOperationRecordsItsNameAndCode)
{
    void *h = OsDLibraryOpen(OS_FILE_FIXTURE_LIB);
    ASSERT_NE(h, nullptr);
    struct Case {
        const char *what;
        // A plain function pointer, so the lambdas in the rows cannot capture h and receive it as
        // an argument instead.
        bool (*fails)(void *handle);
        const char *text;
    };
    const Case cases[] = {
        {"missing file", [](void *) { return OsDLibraryOpen("/nonexistent/libnothing.so") == nullptr; },
         "dlopen error: 126"},
        {"unresolvable reference (bound at load time)",
         [](void *) { return OsDLibraryOpen(OS_FILE_FIXTURE_UNBOUND) == nullptr; }, "dlopen error: 126"},
        {"null name (not the main program)", [](void *) { return OsDLibraryOpen(nullptr) == nullptr; },
         "dlopen error: 126"},
        {"missing symbol", [](void *hd) { return OsDLibrarySym(hd, "nope") == nullptr; }, "dlsym error: 127"},
        // A null handle searches nothing, not every loaded library.
        {"null handle", [](void *) { return OsDLibrarySym(nullptr, "malloc") == nullptr; }, "dlsym error: 127"},
        {"null symbol", [](void *hd) { return OsDLibrarySym(hd, nullptr) == nullptr; }, "dlsym error: 127"},
        {"close of null", [](void *) { return OsDLibraryClose(nullptr) == -1; }, "dlclose error: 6"},
    };
    // Each call must run before the text is read, since the record shows the newest failure. The
    // handle stays open across the rows because two of them look up symbols in it.
    for (const auto &c : cases) {
        EXPECT_TRUE(c.fails(h)) << c.what;
        EXPECT_EQ(ErrorText(), c.text) << c.what;
    }
    EXPECT_EQ(OsDLibraryClose(h), 0);
}

TEST(OsDLibrary, LoadedSymbolsStayLocalToTheirHandle)
{
    void *h = OsDLibraryOpen(OS_FILE_FIXTURE_LIB);
    ASSERT_NE(h, nullptr);
    // RTLD_DEFAULT searches the global scope, where a library opened with RTLD_GLOBAL would be
    // found. The check has to come before the close, or null would prove nothing.
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "VyraFileFixtureAnswer"), nullptr);
    EXPECT_EQ(OsDLibraryClose(h), 0);
}

TEST(OsDLibrary, AFailureInAnyThreadIsTheProcessRecord)
{
    std::thread t([] { (void)OsDLibraryOpen("/nonexistent/libother.so"); });
    // Joining first guarantees that the failure is recorded before this thread reads it. The
    // second thread fails in a different operation, so its text cannot be mistaken for this one.
    t.join();
    EXPECT_EQ(ErrorText(), "dlopen error: 126");
    void *h = OsDLibraryOpen(OS_FILE_FIXTURE_LIB);
    ASSERT_NE(h, nullptr);
    std::thread u([h] { (void)OsDLibrarySym(h, "absent"); });
    u.join();
    EXPECT_EQ(ErrorText(), "dlsym error: 127");
    EXPECT_EQ(OsDLibraryClose(h), 0);
}

} // namespace

TEST(OsDLibrary, DirOfALoadedLibraryIsWhereItsFileLies)
{
    void *h = OsDLibraryOpen(OS_FILE_FIXTURE_LIB);
    ASSERT_NE(h, nullptr);
    void *sym = OsDLibrarySym(h, "VyraFileFixtureAnswer");
    ASSERT_NE(sym, nullptr);
    char real[PATH_MAX];
    // The path given by the build may hold links or dots, so it is resolved before it is compared
    // with the reported directory.
    ASSERT_NE(realpath(OS_FILE_FIXTURE_LIB, real), nullptr);
    std::string expected(real);
    // Cuts at the last slash and drops the slash too: "/a/b/lib.so" becomes "/a/b".
    expected.resize(expected.rfind('/'));

    char dir[PATH_MAX];
    ASSERT_EQ(OsDLibraryDir(sym, dir, static_cast<int>(sizeof dir)), 0);
    EXPECT_EQ(std::string(dir), expected);
    // Too small by one for the terminator: refused, nothing promised in buf.
    EXPECT_EQ(OsDLibraryDir(sym, dir, static_cast<int>(expected.size())), -1);
    EXPECT_EQ(OsDLibraryDir(nullptr, dir, static_cast<int>(sizeof dir)), -1);
    int onStack = 0;
    EXPECT_EQ(OsDLibraryDir(&onStack, dir, static_cast<int>(sizeof dir)), -1); // in no library
    EXPECT_EQ(OsDLibraryClose(h), 0);
}
