// An encoder library for the tests: records every call in order and emits NAL units by a
// script the test sets, so the plug-in's order of calls and its output assembly can be checked.
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "iqv264e.h"
#include "recording_iqv264e.h"

namespace {

std::mutex g_mutex;
// Shared by three kinds of waiter: for a number of calls, for the gate and for a call inside
// Encode. Wake-ups therefore use notify_all, since notify_one could pick a waiter whose condition
// is still false.
std::condition_variable g_cond;
std::vector<std::string> g_calls;
RecordingScript g_script;
bool g_gateOpen = true;
int g_inEncode = 0;
// Counts pictures across instances, and creating an encoder does not restart it. Only reset()
// makes the next picture number 0 and thus an IDR without being forced.
uint32_t g_pictures = 0;
uint32_t g_frameControls = 0;
const uint8_t *g_lastLuma = nullptr;
// One buffer serves all units, so a unit's bytes last only until the next Emit and the output
// callback must copy what it keeps.
uint8_t g_bytes[RecordingScript::kMaxBytes];

struct Instance {
    IQV264E_INIT_PARAM init;
};

// The caller must already hold g_mutex; it is not recursive, so it cannot be taken again here.
void Add(const std::string &call)
{
    g_calls.push_back(call);
    g_cond.notify_all();
}

// Builds a unit from a four-byte start code, one header byte and filler. Sizes under 5 are raised
// to 5 so the header fits. Type 5 gives the header 0x65 and type 7 gives 0x67. The filler has no
// zero bytes, so no second start code appears inside a unit.
void Emit(Instance *inst, uint32_t type, uint32_t size, uint32_t priority, bool first, bool last)
{
    IQV264E_NAL nal;
    std::memset(&nal, 0, sizeof(nal));
    size = size < 5 ? 5 : size;
    std::memset(g_bytes, 0xAB, size);
    g_bytes[0] = g_bytes[1] = g_bytes[2] = 0;
    g_bytes[3] = 1;
    g_bytes[4] = static_cast<uint8_t>(0x60 | type);
    nal.data = g_bytes;
    nal.size = size;
    nal.type = type;
    nal.priority = priority;
    nal.first = first ? 1 : 0;
    nal.last = last ? 1 : 0;
    inst->init.outputFunc(inst->init.channel, 0, &nal);
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) RecordingControl *RecordingGet(void)
{
    // The lambdas fill the structure by position, so their order must follow the members of
    // RecordingControl.
    static RecordingControl control = {
        [](RecordingScript script) {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_script = script;
        },
        [] {
            // Clears the calls and counters only; the script, the gate and the last luma pointer
            // stay as they were.
            std::lock_guard<std::mutex> lock(g_mutex);
            g_calls.clear();
            g_pictures = 0;
            g_frameControls = 0;
        },
        []() -> std::vector<std::string> {
            std::lock_guard<std::mutex> lock(g_mutex);
            return g_calls;
        },
        [](size_t count, int ms) {
            std::unique_lock<std::mutex> lock(g_mutex);
            return g_cond.wait_for(lock, std::chrono::milliseconds(ms), [count] { return g_calls.size() >= count; });
        },
        [](bool open) {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_gateOpen = open;
            g_cond.notify_all();
        },
        [](int ms) {
            std::unique_lock<std::mutex> lock(g_mutex);
            // Useful with the gate closed: when it is open, Encode raises and lowers the count
            // under one hold of the lock, so a waiter cannot see it.
            return g_cond.wait_for(lock, std::chrono::milliseconds(ms), [] { return g_inEncode > 0; });
        },
        []() -> const uint8_t * {
            std::lock_guard<std::mutex> lock(g_mutex);
            return g_lastLuma;
        },
    };
    return &control;
}

__attribute__((visibility("default"))) int IQV264E_Create(void **handle, IQV264E_INIT_PARAM *init)
{
    auto *inst = new Instance();
    // The parameters are copied because Emit needs the callback and channel after this call has
    // returned.
    inst->init = *init;
    *handle = inst;
    std::lock_guard<std::mutex> lock(g_mutex);
    Add("Create " + std::to_string(init->width) + "x" + std::to_string(init->height) + " svc " +
        std::to_string(init->svcMode));
    return 0;
}

__attribute__((visibility("default"))) int IQV264E_Control(void *, IQVVIDEO_ALG_CMD cmd, IQV264E_CTRL_PARAM *c)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Add("Control " + std::to_string(cmd) + " " + std::to_string(c->width) + "x" + std::to_string(c->height) +
        " rate " + std::to_string(c->bitRate) + " layers " + std::to_string(c->temporalLayers) + " content " +
        std::to_string(c->screenContent));
    return 0;
}

__attribute__((visibility("default"))) int IQV264E_FrameControl(void *, IQV264E_OUTARGS *, IQV264E_FC_INFO *)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Calls count from 1, so the script's default of 0 drops none.
    const bool drop = ++g_frameControls == g_script.dropAtFrameControl;
    Add(drop ? "FrameControl drop" : "FrameControl");
    return drop ? 1 : 0;
}

__attribute__((visibility("default"))) int IQV264E_Encode(void *handle, IQV264E_INARGS *in, IQV264E_OUTARGS *out)
{
    auto *inst = static_cast<Instance *>(handle);
    RecordingScript script;
    uint32_t picture;
    {
        std::unique_lock<std::mutex> lock(g_mutex);
        ++g_inEncode;
        g_cond.notify_all();
        // The wait releases the mutex, so the test can still read the calls and open the gate
        // while this call is held.
        g_cond.wait(lock, [] { return g_gateOpen; });
        --g_inEncode;
        picture = g_pictures++;
        g_lastLuma = in->plane[0];
        Add("Encode idr " + std::to_string(in->forceIdr));
        // The script is copied so that the units go out without the lock. A callback that uses the
        // recording controls would otherwise deadlock.
        script = g_script;
    }
    // picture counts from 0 and the script from 1, so a script value of 0 never matches. A failed
    // picture is already recorded and counted, so the next one gets the next number.
    if (script.failAt == picture + 1) {
        return -1;
    }
    if (script.skipAt == picture + 1) {
        std::memset(out, 0, sizeof(*out)); // what a rate control that skips a picture leaves
        return 0;
    }
    bool idr = picture == 0 || in->forceIdr != 0;
    std::memset(out, 0, sizeof(*out));
    out->frameType = idr ? 3 : 0;
    // The pattern repeats every four pictures: picture 5 uses entry 1.
    uint32_t priority = script.priorities[picture % 4];
    if (idr) {
        Emit(inst, 7, 12, 0, false, false);
        Emit(inst, 8, 8, 0, false, false);
    }
    // The first flag goes to the SEI unit when there is one, otherwise to the first slice. The
    // parameter sets ahead of an IDR never carry it.
    if (script.withSei) {
        Emit(inst, 6, 10, priority, true, false);
        Emit(inst, 14, 9, priority, false, false);
    }
    uint32_t type = idr ? 5 : 1;
    if (script.oversizeAt == picture + 1) {
        Emit(inst, type, RecordingScript::kMaxBytes, priority, !script.withSei, false);
        // A small unit with the last flag follows the oversized one, so the end of the picture is
        // still signalled.
        Emit(inst, type, 100, priority, false, true);
    } else {
        Emit(inst, type, script.sliceBytes, priority, !script.withSei, script.slices == 1);
        // With three slices, s = 1 is sent without the last flag and s = 2 with it.
        for (uint32_t s = 1; s < script.slices; ++s) {
            Emit(inst, type, script.sliceBytes, priority, false, s + 1 == script.slices);
        }
    }
    return 0;
}

__attribute__((visibility("default"))) int IQV264E_Delete(void *handle)
{
    delete static_cast<Instance *>(handle);
    std::lock_guard<std::mutex> lock(g_mutex);
    Add("Delete");
    return 0;
}

} // extern "C"
