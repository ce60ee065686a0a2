// A test-only DSP library for the offload task: entry functions that fill the operations whole,
// leave one out, or make creation fail; process writes a known pattern into every output.
#include <atomic>
#include <cstring>

#include "auds_xpu.h"

namespace {

// The counts and records below live as long as the loaded library and nothing here resets them, so
// a test reads them before and after a step and compares. The counts are atomic because the entry
// functions may run on a different thread from the reader.
std::atomic<int> g_creates{0};
std::atomic<int> g_destroys{0};
std::atomic<int> g_processCalls{0};
std::atomic<unsigned> g_lastCount{0};
AudDspCreateInfo g_lastCreate;
AudDspLogFunc g_log = nullptr;

int32_t Create(const AudDspCreateInfo *info)
{
    g_creates++;
    std::memcpy(&g_lastCreate, info, sizeof(g_lastCreate));
    return 1;
}
// Counts the attempt before failing, so a refused creation still shows in the create count. The
// result 0 means failure here, while Create reports success with 1.
int32_t CreateFails(const AudDspCreateInfo *info)
{
    (void)info;
    g_creates++;
    return 0;
}
int32_t Destroy(uint32_t)
{
    g_destroys++;
    return 0;
}
// Output byte k of a request = its first word + k.
int32_t Process(AudDspRequest *requests, uint32_t count)
{
    // Counted once per batch, not per request: a batch of 20 adds 1 here and leaves 20 as the last
    // count.
    g_processCalls++;
    g_lastCount.store(count);
    for (uint32_t i = 0; i < count; ++i) {
        auto *out = static_cast<uint8_t *>(requests[i].out);
        // A null out skips just that request; the rest of the batch is still filled.
        for (uint32_t k = 0; out != nullptr && k < requests[i].outLen; ++k) {
            // The sum wraps at 256: a first word of 40 gives 45 in byte 5, and 250 gives 4 in byte
            // 10.
            out[k] = static_cast<uint8_t>(requests[i].words[0] + k);
        }
    }
    return 0;
}
int32_t Control(uint32_t, void *)
{
    return 0;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void TestDspEntry(AudDspOps *ops)
{
    g_log = ops->log;
    ops->create = Create;
    ops->destroy = Destroy;
    ops->process = Process;
    ops->control = Control;
}

// The null control is set explicitly, so the loader meets a table with one function absent. The
// log function is not stored here; only TestDspEntry does that.
__attribute__((visibility("default"))) void TestDspEntryNoControl(AudDspOps *ops)
{
    ops->create = Create;
    ops->destroy = Destroy;
    ops->process = Process;
    ops->control = nullptr;
}

__attribute__((visibility("default"))) void TestDspEntryCreateFails(AudDspOps *ops)
{
    ops->create = CreateFails;
    ops->destroy = Destroy;
    ops->process = Process;
    ops->control = Control;
}

__attribute__((visibility("default"))) void TestDspCounters(int *creates, int *destroys, int *processCalls,
                                                            unsigned *lastCount, AudDspCreateInfo *lastCreate,
                                                            int *hasLog)
{
    *creates = g_creates.load();
    *destroys = g_destroys.load();
    *processCalls = g_processCalls.load();
    *lastCount = g_lastCount.load();
    // The record is a plain copy without a lock, so read it once creation has finished.
    std::memcpy(lastCreate, &g_lastCreate, sizeof(g_lastCreate));
    *hasLog = g_log != nullptr ? 1 : 0;
}

}
