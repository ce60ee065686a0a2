// Clocks, system queries with and without their test overrides, the machine's identity, the
// libraries opened by name, the looper, stream statistics and the default-parameter provider.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "adapt_internal.h"
#include "vyra_test_paths.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"
#include "vyra_test_x11.h"

namespace {

TEST(Clocks, MonotonicAcrossThreadsAndConsistentInUnits)
{
    std::mutex mutex;
    uint64_t last = 0;
    std::atomic<bool> backwards{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                std::lock_guard<std::mutex> lock(mutex);
                uint64_t now = OsVLinkGetTimestampNs();
                if (now < last) {
                    backwards = true;
                }
                last = now;
            }
        });
    }
    for (auto &t : threads) {
        t.join();
    }
    EXPECT_FALSE(backwards.load());

    uint64_t ms = OsVLinkGetTimestampMs();
    uint64_t us = OsVLinkGetTimestampUs();
    uint64_t ns = OsVLinkGetTimestampNs();
    EXPECT_LE(ms, us / 1000);
    EXPECT_LE(us, ns / 1000);
}

class Queries : public ::testing::Test {
protected:
    void TearDown() override
    {
        unsetenv("VYRA_VIDEO_SYSTEM_OS");
        unsetenv("VYRA_VIDEO_TERM_TYPE");
        AdaptSeamResetQueries();
    }
};

TEST_F(Queries, PlatformAnswersAndTheirTestOverrides)
{
    const struct {
        const char *os;   // null: unset
        const char *term; // null: unset
        int expectOs;
        int expectTerm;
    } cases[] = {
        {nullptr, nullptr, 2, 201}, {"8", nullptr, 8, 201}, {"9", "200", 9, 200},
        {nullptr, "200", 2, 200},   {"4", "x", 4, 201},     {"-3", "", 2, 201},
    };
    for (const auto &c : cases) {
        if (c.os != nullptr) {
            setenv("VYRA_VIDEO_SYSTEM_OS", c.os, 1);
        } else {
            unsetenv("VYRA_VIDEO_SYSTEM_OS");
        }
        if (c.term != nullptr) {
            setenv("VYRA_VIDEO_TERM_TYPE", c.term, 1);
        } else {
            unsetenv("VYRA_VIDEO_TERM_TYPE");
        }
        AdaptSeamResetQueries();
        EXPECT_EQ(CommGetSystemOs(), c.expectOs) << (c.os ? c.os : "-");
        EXPECT_EQ(CommGetTermType(), c.expectTerm) << (c.term ? c.term : "-");
        // Read once: a later change of the environment is not seen.
        setenv("VYRA_VIDEO_SYSTEM_OS", "6", 1);
        EXPECT_EQ(CommGetSystemOs(), c.expectOs);
    }
    AdaptSeamResetQueries();
    unsetenv("VYRA_VIDEO_SYSTEM_OS");
    CommSetTermType(200);
    EXPECT_EQ(CommGetTermType(), 200);
    EXPECT_EQ(CommGetSystemOs(), 2);

    EXPECT_FALSE(SupportMsdkEncoder());
    EXPECT_FALSE(IsSupportHardCodec());
}

void WriteText(const std::string &path, const std::string &text)
{
    std::ofstream out(path);
    out << text;
}

// The damage-driven desktop capture is offered exactly while the desktop's server has both
// shared-memory copies and damage reports.
TEST(HardwareProbes, DamageCaptureFollowsTheServersExtensions)
{
    struct Row {
        const char *disabled;  // an extension the server starts without, or null
        bool supported;
    };
    const Row rows[] = {{nullptr, true}, {"MIT-SHM", false}, {"DAMAGE", false}};
    const char *saved = getenv("DISPLAY");
    const std::string savedDisplay = saved != nullptr ? saved : "";
    for (const Row &row : rows) {
        vyra::test::X11Server server;
        std::vector<std::string> argv = {"Xvfb", "-screen", "0", "320x240x24", "-nolisten", "tcp"};
        if (row.disabled != nullptr) {
            argv.insert(argv.end(), {"-extension", row.disabled});
        }
        ASSERT_TRUE(server.Start(argv, ""));
        setenv("DISPLAY", server.Display().c_str(), 1);
        EXPECT_EQ(IsSupportD3D11(), row.supported) << (row.disabled != nullptr ? row.disabled : "all extensions");
        server.Stop(); // leaves DISPLAY on a number no server holds
        EXPECT_FALSE(IsSupportD3D11()) << "without a server";
    }
    if (saved != nullptr) {
        setenv("DISPLAY", savedDisplay.c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
}

TEST(SystemString, FromTheDmiStringsUnderTheRoot)
{
    vyra::test::TempDir root;
    std::string dmi = root.path() + "/sys/class/dmi/id";
    ASSERT_EQ(system(("mkdir -p '" + dmi + "'").c_str()), 0);
    AdaptSeamSetSystemRoot(root.path());
    EXPECT_EQ(SysInfoManager::GetSystemString(), "") << "an empty tree";

    WriteText(dmi + "/sys_vendor", "Dell Inc.\n");
    WriteText(dmi + "/product_name", "Vostro 3420\n");
    WriteText(dmi + "/product_sku", "0B6A\n");
    EXPECT_EQ(SysInfoManager::GetSystemString(), "Dell Inc._Vostro_3420_0B6A");

    std::remove((dmi + "/product_sku").c_str());
    WriteText(dmi + "/product_name", "ThinkPad X1  \r\n");
    EXPECT_EQ(SysInfoManager::GetSystemString(), "Dell Inc._ThinkPad_X1_");
    AdaptSeamSetSystemRoot("");
}

TEST(LibraryHandles, OpenedByTheirNamesOnceOrNullWhenAbsent)
{
    vyra::test::TempDir folder;
    AdaptSeamSetLibraryFolder(folder.path());
    const struct {
        const char *file;
        void *(*get)(void);
    } libs[] = {
        {"libJbx_Video_H264E.so", GetH264SwEncHandle},
        {"libJbx_Video_H264D.so", GetH264SwDecHandle},
        {"libJbx_Video_H265D.so", GetH265SwDecHandle},
        {"libvyra_cvwrap.so", GetOpencvHandle},
    };
    for (const auto &lib : libs) {
        EXPECT_EQ(lib.get(), nullptr) << lib.file << " absent";
    }
    // Placed later, a library is not looked for again until the folder is set anew.
    for (const auto &lib : libs) {
        ASSERT_EQ(symlink(ADAPT_STUB_LIBRARY, (folder / lib.file).c_str()), 0) << lib.file;
    }
    EXPECT_EQ(libs[0].get(), nullptr);
    AdaptSeamSetLibraryFolder(folder.path());
    for (const auto &lib : libs) {
        void *handle = lib.get();
        ASSERT_NE(handle, nullptr) << lib.file;
        EXPECT_EQ(lib.get(), handle) << lib.file;
        auto mark = reinterpret_cast<int (*)(void)>(dlsym(handle, "AdaptStubLibraryMark"));
        ASSERT_NE(mark, nullptr) << lib.file;
        EXPECT_EQ(mark(), 42);
    }
    AdaptSeamSetLibraryFolder("");
}

std::string ThreadName()
{
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

TEST(Looper, RunsTasksInOrderOnItsNamedThread)
{
    Handler handler("GraphicHandle_12345");
    std::vector<int> order;
    std::string name;
    std::thread::id worker;
    ASSERT_TRUE(handler.Post([&] {
        name = ThreadName();
        worker = std::this_thread::get_id();
    }));
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(handler.Post([&order, i] { order.push_back(i); }));
    }
    handler.StopSafty(true);
    ASSERT_EQ(order.size(), 1000u);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(order[i], i);
    }
    EXPECT_EQ(name, "GraphicHandle_1"); // the system keeps 15 characters
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_FALSE(handler.Post([] {})) << "stopped";
    EXPECT_FALSE(Handler("x").Post(nullptr)) << "empty task";
}

// Posts a task that holds the looper until released, and count tasks behind it.
struct HeldLooper {
    explicit HeldLooper(const char *name) : handler(new Handler(name))
    {
        std::shared_future<void> gate = release.get_future().share();
        handler->Post([this, gate] {
            started.set_value();
            gate.wait();
            holderDone = true;
        });
        for (int i = 0; i < 100; ++i) {
            handler->Post([this] { ran.fetch_add(1); });
        }
        started.get_future().wait();
    }
    // Waits until the looper refuses posts, i.e. it is stopping; then lets the held task go.
    void ReleaseOnceStopping()
    {
        EXPECT_TRUE(vyra::test::WaitFor([this] { return !handler->Post([] {}); }));
        release.set_value();
    }
    std::unique_ptr<Handler> handler;
    std::promise<void> started;
    std::promise<void> release;
    std::atomic<int> ran{0};
    std::atomic<bool> holderDone{false};
};

TEST(Looper, StopRunsOrDropsTheQueuedTasks)
{
    for (bool runQueued : {true, false}) {
        HeldLooper held(runQueued ? "StopRun" : "StopDrop");
        EXPECT_EQ(held.handler->GetQueueSize(), 100u);
        std::thread releaser([&] { held.ReleaseOnceStopping(); });
        held.handler->StopSafty(runQueued);
        releaser.join();
        // StopSafty returned: nothing runs any more.
        EXPECT_TRUE(held.holderDone.load());
        EXPECT_EQ(held.ran.load(), runQueued ? 100 : 0) << runQueued;
        EXPECT_EQ(held.handler->GetQueueSize(), 0u);
    }
}

TEST(Looper, DestructionJoinsTheRunningTask)
{
    HeldLooper held("Destroy");
    std::atomic<bool> doneWhenDeleted{false};
    std::thread deleter([&] {
        held.handler.reset();
        doneWhenDeleted = held.holderDone.load();
    });
    held.release.set_value();
    deleter.join();
    EXPECT_TRUE(doneWhenDeleted.load());
}

TEST(Looper, StoppedOrDeletedFromItsOwnTask)
{
    auto *handler = new Handler("SelfStop");
    std::promise<void> stopped;
    // The task behind may still run after this test: what it touches outlives the test.
    auto after = std::make_shared<std::atomic<int>>(0);
    handler->Post([&] {
        handler->StopSafty(true); // returns at once on its own thread
        stopped.set_value();
    });
    handler->Post([after] { after->fetch_add(1); });
    stopped.get_future().wait();
    delete handler;
    EXPECT_LE(after->load(), 1);

    std::promise<void> deleted;
    auto *self = new Handler("SelfDelete");
    self->Post([&] {
        delete self;
        deleted.set_value();
    });
    deleted.get_future().wait();
}

std::mutex g_qiLinesMutex;
std::vector<std::string> g_qiLines;

void RecordQiLine(const char *format, ...)
{
    char text[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    std::lock_guard<std::mutex> lock(g_qiLinesMutex);
    g_qiLines.emplace_back(text);
}

TEST(StreamStatistics, CountsPerStreamAndPrintsAtTheEnd)
{
    StreamQiCreateParam param{};
    param.print = RecordQiLine;
    param.ownerId = 7;
    std::snprintf(param.name, sizeof(param.name), "%s", "Enc_Hard");
    param.kind = 2;
    uintptr_t handle = StreamQiCreate(&param);
    ASSERT_NE(handle, 0u);
    StreamQiCreateParam other = param;
    std::snprintf(other.name, sizeof(other.name), "%s", "ThirdPartyCapture");
    uintptr_t second = StreamQiCreate(&other);
    ASSERT_NE(second, handle);

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([handle] {
            for (int i = 0; i < 500; ++i) {
                StreamQiIn(handle, 0, 0);
            }
        });
    }
    for (auto &t : threads) {
        t.join();
    }
    EXPECT_EQ(StreamQiOut(handle, 10, 0), 0);
    EXPECT_EQ(StreamQiOut(handle, 10, 0), 0);
    EXPECT_EQ(StreamQiIn(second, 0, 0), 0);
    uint64_t in = 0;
    uint64_t out = 0;
    ASSERT_TRUE(AdaptSeamStreamQiCounters(handle, &in, &out));
    EXPECT_EQ(in, 2000u);
    EXPECT_EQ(out, 2u);

    g_qiLines.clear();
    EXPECT_EQ(StreamQiDelete(handle), 0);
    ASSERT_EQ(g_qiLines.size(), 1u);
    EXPECT_NE(g_qiLines[0].find("Enc_Hard"), std::string::npos) << g_qiLines[0];
    EXPECT_NE(g_qiLines[0].find("in[2000] out[2]"), std::string::npos) << g_qiLines[0];
    EXPECT_EQ(StreamQiDelete(handle), 1) << "twice";
    EXPECT_EQ(StreamQiIn(handle, 0, 0), 1) << "after delete";
    EXPECT_EQ(StreamQiIn(0x12345678, 0, 0), 1) << "never made";
    EXPECT_EQ(StreamQiCreate(nullptr), 0u);

    // A name filling its field has no terminator of its own.
    std::memset(other.name, 'n', sizeof(other.name));
    uintptr_t full = StreamQiCreate(&other);
    ASSERT_NE(full, 0u);
    g_qiLines.clear();
    EXPECT_EQ(StreamQiDelete(full), 0);
    ASSERT_EQ(g_qiLines.size(), 1u);
    EXPECT_NE(g_qiLines[0].find(std::string(256, 'n') + "]"), std::string::npos);
    EXPECT_EQ(StreamQiDelete(second), 0);
    StreamQiPrint("%s", "a line to the video log");
}

TEST(ParamsProvider, NoDefaultsUntilTheEncoderSupportIsIn)
{
    uint32_t before = g_paramsProviderFactory.InitRequests();
    g_paramsProviderFactory.AsyncInitDefaultParams();
    EXPECT_EQ(g_paramsProviderFactory.InitRequests(), before + 1);
    for (TagMemType type : {MEM_TYPE_SYSTEM, MEM_TYPE_VIDEO, MEM_TYPE_VIDEO_SHARED}) {
        EXPECT_EQ(g_paramsProviderFactory.GetDefaultEncParams(type), nullptr);
        EXPECT_EQ(g_paramsProviderFactory.GetDefaultVppParams(type), nullptr);
    }
}

} // namespace
