// The binders against the stand-in graph library: absent, copied in mid-test, a name it does
// not export, one look-up per name, and first calls from several threads at once.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "osv_vlink_binding.h"
#include "vyra_os_file.h"
#include "vyra_test_paths.h"
#include "vyra_test_temp_dir.h"

namespace {

// Loads the library from the test's own folder through the OS layer, and counts opens and
// look-ups per name.
struct CountingLoader {
    static inline std::string dir;
    static inline std::mutex lock;
    static inline std::map<std::string, unsigned> lookups;
    static inline std::vector<std::string> openedNames;

    static void *Open(const char *fileName)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            openedNames.emplace_back(fileName);
        }
        return OsDLibraryOpen((dir + "/" + fileName).c_str());
    }
    static void *Sym(void *handle, const char *symbol)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            ++lookups[symbol];
        }
        return OsDLibrarySym(handle, symbol);
    }
    static unsigned Lookups(const std::string &name)
    {
        std::lock_guard<std::mutex> guard(lock);
        return lookups[name];
    }
    static size_t Opens()
    {
        std::lock_guard<std::mutex> guard(lock);
        return openedNames.size();
    }
    static inline osv::VlinkLoader loader{Open, Sym};
};

template <typename Fn>
Fn FakeControl(const char *name)
{
    void *handle = osv::GetSoHandle();
    return handle != nullptr ? reinterpret_cast<Fn>(OsDLibrarySym(handle, name)) : nullptr;
}

std::vector<std::string> AllBinderNames()
{
    std::vector<std::string> names;
#define OSV_VLINK_BINDER(name) names.emplace_back(OsvVlink::name.Name());
#define OSV_VLINK_BINDER_TYPED(name, type) OSV_VLINK_BINDER(name)
#include "osv_vlink_binders.inc"
#undef OSV_VLINK_BINDER
#undef OSV_VLINK_BINDER_TYPED
    return names;
}

TEST(OsvBinding, SixtySixNamesEachItsOwn)
{
    std::vector<std::string> names = AllBinderNames();
    EXPECT_EQ(names.size(), 66u);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    EXPECT_EQ(osv::ReplaceSoExtWithDll("libvyra_video_vlink.so"), "libvyra_video_vlink.so");
}

TEST(OsvBinding, AbsentLibraryThenCopiedInThenBound)
{
    vyra::test::TempDir dir;
    CountingLoader::dir = dir.path();
    osv::VlinkLoaderSeam().store(&CountingLoader::loader);
    if (osv::GetSoHandle() != nullptr) {
        osv::VlinkLoaderSeam().store(&osv::DefaultVlinkLoader());
        GTEST_SKIP() << "the library was opened by an earlier case of this process";
    }
    {
        std::lock_guard<std::mutex> guard(CountingLoader::lock);
        CountingLoader::openedNames.clear();
    }

    // No file: every call fails with its failure value, calls nothing and looks again next time.
    for (int round = 1; round <= 2; ++round) {
        size_t opensBefore = CountingLoader::Opens();
        EXPECT_EQ(OsvVlink::VyraVideoInitTermType(13), VYRA_VIDEO_OS_NOT_BOUND);
        EXPECT_EQ(OsvVlink::VyraVideoSetTraceLevel(3), VYRA_VIDEO_OS_NOT_BOUND);
        EXPECT_EQ(OsvVlink::VyraVideoGetDataContainer("Node[1]PresentParam"), 0u);
        EXPECT_EQ(OsvVlink::VyraVideoReleaseVirtualInFrame(nullptr), static_cast<unsigned>(-1));
        EXPECT_EQ(OsvVlink::VyraVideoInitJni(1), VYRA_VIDEO_OS_NOT_BOUND);
        EXPECT_EQ(CountingLoader::Opens(), opensBefore + 5) << "round " << round;
    }
    EXPECT_FALSE(OsvVlink::VyraVideoInitTermType.IsBound());
    EXPECT_EQ(CountingLoader::Lookups("VyraVideoInitTermType"), 0u);
    {
        std::lock_guard<std::mutex> guard(CountingLoader::lock);
        for (const std::string &name : CountingLoader::openedNames) {
            EXPECT_EQ(name, "libvyra_video_vlink.so");
        }
    }

    // The file arrives: the next call opens it and succeeds.
    std::filesystem::copy_file(OSV_FAKE_VLINK, dir.path() + "/libvyra_video_vlink.so");
    EXPECT_EQ(OsvVlink::VyraVideoInitTermType(13), 0);
    ASSERT_NE(osv::GetSoHandle(), nullptr);
    auto script = FakeControl<void (*)(const char *, int)>("FakeVlinkScript");
    auto count = FakeControl<unsigned (*)(const char *)>("FakeVlinkCallCount");
    auto lastArg = FakeControl<uint64_t (*)(const char *, unsigned)>("FakeVlinkLastArg");
    ASSERT_TRUE(script != nullptr && count != nullptr && lastArg != nullptr);
    EXPECT_EQ(count("VyraVideoInitTermType"), 1u);
    EXPECT_EQ(lastArg("VyraVideoInitTermType", 0), 13u);

    // Results and arguments pass unchanged; references reach the caller's object.
    script("VyraVideoReportEncError", 7);
    EXPECT_EQ(OsvVlink::VyraVideoReportEncError(4, -9), 7);
    EXPECT_EQ(static_cast<int64_t>(lastArg("VyraVideoReportEncError", 1)), -9);
    unsigned queue = 0;
    EXPECT_EQ(OsvVlink::VyraVideoVlinkGetQueHandle(5, queue), 0);
    EXPECT_EQ(queue, 105u);
    EXPECT_NE(OsvVlink::VyraVideoGetDataContainer("Node[1]PresentParam"), 0u);

    // A name the library does not export fails alone; the others keep working.
    EXPECT_EQ(OsvVlink::VyraVideoInitJni(1), VYRA_VIDEO_OS_NOT_BOUND);
    EXPECT_EQ(OsvVlink::VyraVideoInitJni(1), VYRA_VIDEO_OS_NOT_BOUND);
    // No look-up while the file was absent; each call after looks again.
    EXPECT_EQ(CountingLoader::Lookups("VyraVideoInitJni"), 2u);
    EXPECT_EQ(OsvVlink::VyraVideoSetTraceLevel(2), 0);

    // Once bound, calls do no look-up.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(OsvVlink::VyraVideoInitTermType(11), 0);
        EXPECT_EQ(OsvVlink::VyraVideoSetTraceLevel(1), 0);
    }
    EXPECT_EQ(CountingLoader::Lookups("VyraVideoInitTermType"), 1u);
    EXPECT_EQ(CountingLoader::Lookups("VyraVideoSetTraceLevel"), 1u);
    EXPECT_EQ(count("VyraVideoInitTermType"), 6u);

    // First calls of one binder from several threads at once: all reach the library.
    constexpr unsigned kThreads = 8;
    std::vector<std::thread> callers;
    std::atomic<unsigned> ok{0};
    for (unsigned t = 0; t < kThreads; ++t) {
        callers.emplace_back([&ok, t] {
            if (OsvVlink::VyraVideoMouseStart(t) == 0) {
                ok.fetch_add(1);
            }
        });
    }
    for (auto &c : callers) {
        c.join();
    }
    EXPECT_EQ(ok.load(), kThreads);
    EXPECT_EQ(count("VyraVideoMouseStart"), kThreads);
    unsigned resolved = CountingLoader::Lookups("VyraVideoMouseStart");
    EXPECT_GE(resolved, 1u);
    EXPECT_LE(resolved, kThreads);
    EXPECT_EQ(OsvVlink::VyraVideoMouseStart(0), 0);
    EXPECT_EQ(CountingLoader::Lookups("VyraVideoMouseStart"), resolved);

    osv::VlinkLoaderSeam().store(&osv::DefaultVlinkLoader());
}

} // namespace
