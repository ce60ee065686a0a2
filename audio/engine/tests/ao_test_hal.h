// The test output HAL as the output task's tests drive it: loaded by path, its playback thread
// started and stopped, its ticks run, and what it recorded of the engine's hand-off read back.
#ifndef AO_TEST_HAL_H
#define AO_TEST_HAL_H

#include <dlfcn.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "auds_aotask.h"

namespace aotest {

struct Hal {
    void *lib = nullptr;
    template <typename F>
    F Fn(const char *name)
    {
        return reinterpret_cast<F>(dlsym(lib, name));
    }
    explicit Hal(const char *path) { lib = dlopen(path, RTLD_NOW | RTLD_LOCAL); }
    ~Hal()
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
        std::vector<int16_t> v(384u);
        Fn<void (*)(uint32_t, int16_t *)>("TestHaoLastFrame")(port, v.data());
        return v;
    }
    void Hook(void (*h)(void)) { Fn<void (*)(void (*)(void))>("TestHaoSetProcHook")(h); }
};

}  // namespace aotest

#endif
