// The plug-in opened and closed as the engine does, right after its stall watchdog asked for the
// software encoder: the request runs to its end before the unload finishes, and nothing of the
// plug-in (no looper, no core thread, no mapping) is left afterwards, whether the engine deleted
// the channel first or closed the library with the channel still there.
#include <dirent.h>
#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "fake_core.h"
#include "h264he_harness.h"
#include "vyra_test_paths.h"

namespace {

using ArmFunc = void (*)(const CodecClock *);

// The engine's software re-create: held until the test begins the unload, so the request is
// still running while the plug-in goes; then it waits a while for the unload to return, which
// a plug-in that left its request running would let happen.
struct RecreateProbe {
    std::mutex mutex;
    std::condition_variable cond;
    int calls = 0;
    int streamNo = -1;
    bool unloading = false;
    bool unloaded = false;
    bool finished = false;
    bool finishedBeforeUnload = false;

    static RecreateProbe *current;
    static int Recreate(int streamNo)
    {
        RecreateProbe *p = current;
        std::unique_lock<std::mutex> lock(p->mutex);
        ++p->calls;
        p->streamNo = streamNo;
        p->cond.notify_all();
        p->cond.wait_for(lock, std::chrono::seconds(10), [p] { return p->unloading; });
        p->cond.wait_for(lock, std::chrono::milliseconds(300), [p] { return p->unloaded; });
        p->finishedBeforeUnload = !p->unloaded;
        p->finished = true;
        return 0;
    }
};
RecreateProbe *RecreateProbe::current = nullptr;

// Threads of this process whose name starts with `prefix`.
int ThreadsNamed(const std::string &prefix)
{
    int n = 0;
    DIR *dir = opendir("/proc/self/task");
    if (dir == nullptr) {
        return -1;
    }
    while (dirent *e = readdir(dir)) {
        if (e->d_name[0] == '.') {
            continue;
        }
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        n += name.rfind(prefix, 0) == 0 ? 1 : 0;
    }
    closedir(dir);
    return n;
}

// A new thread names itself once it runs: waits (at most 10 s) until `n` carry the name.
bool WaitThreadsNamed(const std::string &prefix, int n)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ThreadsNamed(prefix) != n) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

template <typename F>
F Bind(void *lib, const char *name)
{
    return reinterpret_cast<F>(dlsym(lib, name));
}

TEST(H264HeUnload, UnloadRightAfterAWatchdogRequestLeavesNoCodeOfThePlugInRunning)
{
    static const CodecClock clock = {&TestClock::Ns, &TestClock::Ms, &TestClock::Ms, &TestClock::Sleep};
    for (const bool deleteFirst : {true, false}) {
        SCOPED_TRACE(deleteFirst ? "channel deleted, then unloaded" : "unloaded with the channel");
        RecreateProbe probe;
        RecreateProbe::current = &probe;
        EngineStandIn engine;
        void *lib = dlopen(H264HE_UNLOAD_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
        Bind<ArmFunc>(lib, "H264HeUnloadModuleArm")(&clock);
        auto create = Bind<VyraVideoEncFunc>(lib, "VyraVideoCreateEncoder");
        auto update = Bind<VyraVideoEncFunc>(lib, "VyraVideoUpdateEncParam");
        auto encode = Bind<VyraVideoEncOneImageFunc>(lib, "VyraVideoEncOneImage");
        auto remove = Bind<VyraVideoEncFunc>(lib, "VyraVideoDeleteEncoder");
        ASSERT_TRUE(create != nullptr && update != nullptr && encode != nullptr && remove != nullptr);

        VyraVideoEncAdaptInfo a = MakeHwRecord(3);
        engine.SetParam(a.encParam);
        a.encParam.encCallback.recreateSwEnc = &RecreateProbe::Recreate;
        ASSERT_EQ(create(&a), 0);
        a.encParam.runFlag = 1;
        ASSERT_EQ(update(&a), 0);
        EXPECT_TRUE(WaitThreadsNamed("GraphicHandle_3", 1));

        auto feed = [&] {
            TestClock::Advance(33333333);
            tagVyraVideoCodecImgInfo *img = engine.NewImage(TestClock::Ns());
            const int rc = encode(&a, img);
            if (rc != 0) {
                engine.EngineRelease(img);
            }
            return rc;
        };
        ASSERT_EQ(feed(), 0);
        ASSERT_TRUE(engine.WaitOutputs(1));
        int n = 0;
        while (feed() == 0) {
            ASSERT_LT(++n, 400);
        }
        // The watchdog has just posted its request: unload at once.
        {
            std::lock_guard<std::mutex> lock(probe.mutex);
            probe.unloading = true;
        }
        probe.cond.notify_all();
        if (deleteFirst) {
            EXPECT_EQ(remove(&a), 0);
        }
        EXPECT_EQ(dlclose(lib), 0);
        {
            std::lock_guard<std::mutex> lock(probe.mutex);
            EXPECT_EQ(probe.calls, 1);
            EXPECT_EQ(probe.streamNo, 3 + 96);
            EXPECT_TRUE(probe.finished) << "the request still ran when the unload returned";
            EXPECT_TRUE(probe.finishedBeforeUnload);
            probe.unloaded = true;
        }
        probe.cond.notify_all();
        EXPECT_EQ(dlopen(H264HE_UNLOAD_MODULE, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the plug-in is still mapped";
        EXPECT_EQ(ThreadsNamed("GraphicHandle_3"), 0);
        EXPECT_EQ(ThreadsNamed("StreamHandle_3"), 0);
        EXPECT_TRUE(engine.AllReleasedOnce());
        RecreateProbe::current = nullptr;
    }
}

}  // namespace
