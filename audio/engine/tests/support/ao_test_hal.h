// The test output HAL opened by name, and its test hooks: the commands it was given, its
// playback thread's ticks in virtual time, its hand-offs and the last frame of each port.
#ifndef AO_TEST_HAL_H
#define AO_TEST_HAL_H

#include <dlfcn.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "auds_aotask.h"

namespace audtest {

constexpr uint32_t kTestHaoFrame = 384u;

struct TestOutputHal {
    void *lib = nullptr;
    template <typename F>
    F Fn(const char *name)
    {
        return reinterpret_cast<F>(dlsym(lib, name));
    }
    explicit TestOutputHal(const char *path) { lib = dlopen(path, RTLD_NOW | RTLD_LOCAL); }
    ~TestOutputHal()
    {
        if (lib != nullptr) {
            dlclose(lib);
        }
    }
    std::vector<std::pair<uint32_t, uint32_t>> Cmds()
    {
        auto count = Fn<uint32_t (*)(void)>("TestHaoCmdCount");
        auto at = Fn<uint32_t (*)(uint32_t, uint32_t *, uint32_t *)>("TestHaoCmdAt");
        std::vector<std::pair<uint32_t, uint32_t>> v;
        for (uint32_t i = 0; i < count(); ++i) {
            uint32_t c = 0, w = 0;
            (void)at(i, &c, &w);
            v.emplace_back(c, w);
        }
        return v;
    }
    struct CmdRec {
        uint32_t cmd;
        uint32_t w[4];
    };
    std::vector<CmdRec> Recs()
    {
        auto count = Fn<uint32_t (*)(void)>("TestHaoCmdCount");
        auto at = Fn<uint32_t (*)(uint32_t, uint32_t *, uint32_t *)>("TestHaoCmdRecord");
        std::vector<CmdRec> v;
        for (uint32_t i = 0; i < count(); ++i) {
            CmdRec r = {};
            (void)at(i, &r.cmd, r.w);
            v.push_back(r);
        }
        return v;
    }
    void SetCmdResult(uint32_t r) { Fn<void (*)(uint32_t)>("TestHaoSetCmdResult")(r); }
    void Run(uint32_t n) { Fn<void (*)(uint32_t)>("TestHaoRunTicks")(n); }
    void Play()
    {
        // A tick is over once the whole period ran, its hand-off and queues included.
        Fn<void (*)(uint32_t (*)(void))>("TestHaoSetDoneCounter")(AudAoGetDonePeriods);
        Fn<void (*)(void)>("TestHaoStartPlayback")();
    }
    void StopPlay() { Fn<void (*)(void)>("TestHaoStopPlayback")(); }
    uint32_t Procs() { return Fn<uint32_t (*)(void)>("TestHaoProcCount")(); }
    uint32_t Mixed() { return Fn<uint32_t (*)(void)>("TestHaoMixedFrames")(); }
    std::vector<int16_t> Last(uint32_t port)
    {
        std::vector<int16_t> v(kTestHaoFrame);
        Fn<void (*)(uint32_t, int16_t *)>("TestHaoLastFrame")(port, v.data());
        return v;
    }
    void Hook(void (*h)(void)) { Fn<void (*)(void (*)(void))>("TestHaoSetProcHook")(h); }
};

}  // namespace audtest

#endif
