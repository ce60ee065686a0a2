// The computing engine with its real video plug-in: task life, buffers handed out and refused,
// results in order on the task's thread, and the plug-in names a task may give.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "vyra_computing_client.h"

namespace {

// Global because the callback has no argument for the caller's own data. The task's thread writes
// it and the test reads it, both under the lock. Results add up and are not reset.
struct Results {
    std::mutex lock;
    std::condition_variable done;
    std::vector<unsigned> status;
    std::vector<int> handles;
    std::vector<uint32_t> sizes;
} g_results;

// Keeps the size but not the buffer pointer, which is valid only during the call.
void OnResult(unsigned status, int handle, VyraComputingBufferParams result)
{
    std::lock_guard<std::mutex> g(g_results.lock);
    g_results.status.push_back(status);
    g_results.handles.push_back(handle);
    g_results.sizes.push_back(result.size);
    g_results.done.notify_all();
}

// Waits until n results have arrived in total, counting those that came before the call; false
// after 30 seconds.
bool WaitResults(size_t n)
{
    std::unique_lock<std::mutex> g(g_results.lock);
    return g_results.done.wait_for(g, std::chrono::seconds(30), [&] { return g_results.status.size() >= n; });
}

// The record starts zeroed and the copies stop one byte short, so both names keep a terminator.
// The layout words stay 0, as the client does not check them.
VyraComputingTaskParams Params(const char *plugin, uint32_t width = 320, uint32_t height = 180)
{
    VyraComputingTaskParams p{};
    std::strncpy(p.taskName, "BackgroundVirtuality", sizeof(p.taskName) - 1);
    std::strncpy(p.pluginName, plugin, sizeof(p.pluginName) - 1);
    p.version = 1;
    // 320 x 180 packs to 180 x 65536 + 320 = 11796800.
    p.inputSize = width | (height << 16);
    p.useEngine = 1;
    return p;
}

// Follows one task through its life: refused calls first, then a first result, four more pictures,
// a stop and restart, new parameters and destruction.
TEST(ComputingClient, TasksRunTheirBuffersInOrder)
{
    uint32_t id = 0;
    ASSERT_EQ(VyraComputingClientInit("", 0), VYRA_COMPUTING_ERR);
    ASSERT_EQ(VyraComputingClientInit("vyra_video_master", 0), VYRA_COMPUTING_OK);
    // A frame rate of 0 is refused before the plug-in is looked for.
    EXPECT_EQ(VyraComputingCreateTask(Params("libvyra_computing_video_plugin.so"), 1, 1, 0, &id), VYRA_COMPUTING_ERR);
    ASSERT_EQ(VyraComputingCreateTask(Params("libvyra_computing_video_plugin.so"), 1, 1, 30, &id), VYRA_COMPUTING_OK);
    ASSERT_NE(id, 0u);
    VyraComputingBufferParams b{};
    ASSERT_EQ(VyraComputingGetBuffer(id, &b), VYRA_COMPUTING_OK);
    EXPECT_EQ(b.capacity, 320u * 180u * 3u);
    std::memset(b.buffer, 90, b.capacity);
    b.size = b.capacity;
    b.flag = 1;
    // The refusal leaves the buffer handed out, so the same one can be queued again once the task
    // runs.
    EXPECT_EQ(VyraComputingInference(b, 0, OnResult, 1, id), VYRA_COMPUTING_NOT_STARTED);
    ASSERT_EQ(VyraComputingStartTask(id), VYRA_COMPUTING_OK);
    VyraComputingBufferParams half = b;
    // 86400 of 172800 bytes: the address is right, but a partly filled picture is refused.
    half.size = b.capacity / 2;
    EXPECT_EQ(VyraComputingInference(half, 0, OnResult, 1, id), VYRA_COMPUTING_ERR);
    VyraComputingBufferParams stranger = b;
    uint8_t other[16];
    // Memory the task did not hand out is refused by its address, though size and flag are right.
    stranger.buffer = other;
    EXPECT_EQ(VyraComputingInference(stranger, 0, OnResult, 1, id), VYRA_COMPUTING_ERR);
    EXPECT_EQ(VyraComputingInference(b, 0, OnResult, 1, id + 1000), VYRA_COMPUTING_NO_TASK);
    ASSERT_EQ(VyraComputingInference(b, 0, OnResult, 1, id), VYRA_COMPUTING_OK);
    // Every buffer given out: the next is refused until one comes back.
    VyraComputingBufferParams more[3];
    int got = 0;
    for (auto &m : more) {
        got += VyraComputingGetBuffer(id, &m) == VYRA_COMPUTING_OK ? 1 : 0;
    }
    EXPECT_LE(got, 2);
    ASSERT_TRUE(WaitResults(1));
    for (int i = 0; i < got; ++i) {
        EXPECT_EQ(VyraComputingReturnBuffer(id, more[i]), VYRA_COMPUTING_OK);
    }
    // One picture at a time, filled with 0, 40, 80 and 120.
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(VyraComputingGetBuffer(id, &b), VYRA_COMPUTING_OK);
        std::memset(b.buffer, 40 * i, b.capacity);
        b.size = b.capacity;
        b.flag = 1;
        ASSERT_EQ(VyraComputingInference(b, 0, OnResult, 1, id), VYRA_COMPUTING_OK);
        // One result is already counted, so the rounds wait for 2, 3, 4 and 5. A result is
        // recorded before its buffer is freed, so the next round may get a different one of the
        // three.
        ASSERT_TRUE(WaitResults(2 + static_cast<size_t>(i)));
    }
    {
        std::lock_guard<std::mutex> g(g_results.lock);
        for (size_t i = 0; i < g_results.status.size(); ++i) {
            EXPECT_EQ(g_results.status[i], 0u);
            EXPECT_EQ(g_results.handles[i], static_cast<int>(id));
            // 57600 pixels at 4 bytes make 230400 bytes, reported in bytes and not in floats.
            EXPECT_EQ(g_results.sizes[i], 320u * 180u * 4u); // one float a pixel
        }
    }
    EXPECT_EQ(VyraComputingStopTask(id), VYRA_COMPUTING_OK);
    EXPECT_EQ(VyraComputingStartTask(id), VYRA_COMPUTING_OK); // a stopped task starts again
    // Refused only because the task is running: the same parameters are accepted after the stop
    // below.
    EXPECT_EQ(VyraComputingUpdateTaskParams(id, Params("libvyra_computing_video_plugin.so")), VYRA_COMPUTING_ERR);
    EXPECT_EQ(VyraComputingStopTask(id), VYRA_COMPUTING_OK);
    EXPECT_EQ(VyraComputingUpdateTaskParams(id, Params("libvyra_computing_video_plugin.so")), VYRA_COMPUTING_OK);
    uint32_t usage = 0;
    // Checks the return code only, as the percentage depends on the machine and on earlier
    // queries.
    EXPECT_EQ(VyraComputingQueryResourceUsage(&usage), VYRA_COMPUTING_OK);
    EXPECT_EQ(VyraComputingDestroyTask(id), VYRA_COMPUTING_OK);
    // The first destroy took the id out of the table, so the second finds nothing.
    EXPECT_EQ(VyraComputingDestroyTask(id), VYRA_COMPUTING_NO_TASK);
}

// Each row tries to create one task and compares the code. Bad names give
// VYRA_COMPUTING_NO_PLUGIN; bad sizes give VYRA_COMPUTING_ERR even with the right plug-in, because
// the size is checked first.
TEST(ComputingClient, PluginNamesTable)
{
    // Initialising again in the same process is allowed and returns 0.
    ASSERT_EQ(VyraComputingClientInit("vyra_video_master", 0), VYRA_COMPUTING_OK);
    struct Row {
        const char *plugin;
        uint32_t width;
        uint32_t height;
        int result;
    };
    // The last two rows fall outside the allowed sides of 16 to 4096: a width of 8 and a height of
    // 5000.
    const Row rows[] = {
        {"libvyra_computing_video_plugin.so", 1280, 720, VYRA_COMPUTING_OK},
        {"libvyra_computing_video_plugin.dll", 1280, 720, VYRA_COMPUTING_NO_PLUGIN},
        {"../lib/libvyra_computing_video_plugin.so", 1280, 720, VYRA_COMPUTING_NO_PLUGIN}, // no folder
        {"/tmp/libx.so", 1280, 720, VYRA_COMPUTING_NO_PLUGIN},
        {"libc.so.6", 1280, 720, VYRA_COMPUTING_NO_PLUGIN}, // no plug-in names in it
        {"", 1280, 720, VYRA_COMPUTING_NO_PLUGIN},
        {"libvyra_computing_video_plugin.so", 8, 720, VYRA_COMPUTING_ERR},
        {"libvyra_computing_video_plugin.so", 1280, 5000, VYRA_COMPUTING_ERR},
    };
    for (const Row &r : rows) {
        uint32_t id = 0;
        EXPECT_EQ(VyraComputingCreateTask(Params(r.plugin, r.width, r.height), 1, 1, 15, &id), r.result) << r.plugin;
        // Only a successful row has a task to destroy; otherwise id is still 0.
        if (r.result == VYRA_COMPUTING_OK) {
            EXPECT_EQ(VyraComputingDestroyTask(id), VYRA_COMPUTING_OK);
        }
    }
    // A name filling its whole field, without a terminator, is read within the field.
    VyraComputingTaskParams p = Params("x");
    // All 100 bytes become 'a', so the client must stop at the field's end by itself. The
    // resulting name of 100 letters matches no library.
    std::memset(p.pluginName, 'a', sizeof(p.pluginName));
    uint32_t id = 0;
    EXPECT_EQ(VyraComputingCreateTask(p, 1, 1, 15, &id), VYRA_COMPUTING_NO_PLUGIN);
}

} // namespace
