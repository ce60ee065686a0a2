// Choosing the oneVPL simulator before the adapter library opens the dispatcher, and its
// control calls: what every program over the simulator (tests, benchmarks) starts with.
#ifndef VPLSIM_CHOOSE_H
#define VPLSIM_CHOOSE_H

#include <dlfcn.h>

#include <cstdlib>

#include "vplsim_control.h"
#include "vyra_test_paths.h"

namespace vplsim {

// Chosen before anything asks for the table. The loader searches for a bare name on behalf of
// the object that calls dlopen (under the sanitizers, their runtime), so the simulator is opened
// by its path first: the adapter's dlopen of the bare name then finds it loaded by its soname.
inline bool ChooseSimulator()
{
    static void *handle = dlopen(VPLSIM_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    return handle != nullptr && setenv("VYRA_VPL_LIBRARY", "libvyra_vplsim.so", 1) == 0;
}
inline const bool kSimulatorChosen = ChooseSimulator();

struct Sim {
    VplSimInjectFn inject = nullptr;
    VplSimCallsFn calls = nullptr;
    VplSimClearFn clear = nullptr;
    VplSimSetGateFn setGate = nullptr;
    VplSimWaitHeldFn waitHeld = nullptr;
    VplSimSetNoopEncodeFn setNoopEncode = nullptr;
    VplSimPadNextFn padNext = nullptr;
};

// The control calls of the library the adapter opened (already loaded: found by its name).
inline Sim Controls()
{
    Sim sim;
    void *lib = dlopen("libvyra_vplsim.so", RTLD_NOW | RTLD_NOLOAD);
    if (lib == nullptr) {
        return sim;
    }
    sim.inject = reinterpret_cast<VplSimInjectFn>(dlsym(lib, "VplSimInject"));
    sim.calls = reinterpret_cast<VplSimCallsFn>(dlsym(lib, "VplSimCalls"));
    sim.clear = reinterpret_cast<VplSimClearFn>(dlsym(lib, "VplSimClear"));
    sim.setGate = reinterpret_cast<VplSimSetGateFn>(dlsym(lib, "VplSimSetGate"));
    sim.waitHeld = reinterpret_cast<VplSimWaitHeldFn>(dlsym(lib, "VplSimWaitHeld"));
    sim.setNoopEncode = reinterpret_cast<VplSimSetNoopEncodeFn>(dlsym(lib, "VplSimSetNoopEncode"));
    sim.padNext = reinterpret_cast<VplSimPadNextFn>(dlsym(lib, "VplSimPadNext"));
    dlclose(lib);
    return sim;
}

} // namespace vplsim

#endif
