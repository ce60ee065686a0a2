// The virtual display: the screen "VyraDisplay(App)" that opening vi port 99 creates and closing
// it removes, opened on a worker thread with a 3000 ms time-out.
#ifndef VDM_VIRTUAL_DISPLAY_H
#define VDM_VIRTUAL_DISPLAY_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <memory>
#include <thread>

#include "vdm_internal.h"

namespace VideoVdm {

class VirtualDisplayManager {
public:
    static VirtualDisplayManager *GetInstance();
    virtual ~VirtualDisplayManager();

    int Init(const VdmRegisterFunctionParam &callbacks);
    int OpenVirtualDisplay();
    int CloseVirtualDisplay();
    uint32_t GetId();
    // Removes a screen still open and joins a worker (the library's teardown).
    void Shutdown();

private:
    VirtualDisplayManager() = default;

    VdmRegisterFunctionParam callbacks_{};
    std::atomic<bool> supported_{false};
    bool opened_ = false;      // engine thread only, read by GetId under opLock_
    std::mutex opLock_;        // one open or close at a time
    // The hand-over with the worker of the last open. The worker holds its own reference: a
    // worker left behind by a time-out never outlives what it writes to.
    struct Load {
        std::mutex lock;
        std::condition_variable signal;
        bool done = false;
        int outcome = 1;
        bool abandoned = false;
    };
    std::shared_ptr<Load> load_;
    std::thread worker_;
};

}  // namespace VideoVdm

// How the screen is created and removed (0 success): the platform's layer, or a test's.
struct VdmVirtualDisplayOps {
    int (*create)();
    int (*destroy)();
};
// ---- Seams for the tests ------------------------------------------------------------------------
VdmVirtualDisplayOps VdmVirtualDisplaySeamSetOps(VdmVirtualDisplayOps ops);
// The open's wait for the worker, 3000 ms.
uint32_t VdmVirtualDisplaySeamSetTimeout(uint32_t ms);
// Closes what is open and forgets the manager.
void VdmVirtualDisplaySeamReset();

#endif
