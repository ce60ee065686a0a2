// The screen manager: the "SCREEN_MONITOR" thread looks at the desktop's screens every 300 ms
// (reading their list again from the server only when the server announced a change of them),
// maps them onto five slots (the virtual display's screen always on slot 2) and reports plugs,
// pull-outs and format changes on each slot's two vi ports.
#ifndef VDM_SCREEN_MANAGER_H
#define VDM_SCREEN_MANAGER_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vdm_internal.h"
#include "vyra_desktop.h"

constexpr uint32_t kScreenSlotNum = 5u;
constexpr uint32_t kScreenPassMs = 300u;

struct ScreenInfo {
    std::string screenName;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t fps = 0;
    uint32_t isUsed = 0;
    int32_t posX = 0;
    int32_t posY = 0;
};

// One screen of the list: a desktop monitor, or a zeroed padding record.
struct ScreenRecord {
    std::string deviceName;
    bool readable = false;   // false for a padding record
    bool attached = false;
    bool isVirtual = false;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t fps = 0;
};

class ScreenManager {
public:
    static ScreenManager *GetInstance();
    virtual ~ScreenManager();

    int RegisterVdmCallback(const VdmRegisterFunctionParam &param);
    void ListenVirtualDisplay(int displayId, bool needReport);
    int GetScreenList(std::vector<ScreenRecord> &list);
    // The screen list from n monitors as the desktop lists them (what other X clients may set);
    // the slots are made from the list last built.
    int BuildScreenList(const VyraDeskMonitor *mon, const VyraDeskMonitorOutput *out, uint32_t n);
    int UpdateScreenInfo();
    // The slots from the list last built.
    int UpdateSlots();
    int ConvertToVdmInfo(const ScreenInfo &slot, VideoVdmViInfo &info);
    void CopyScreenInfo(uint32_t dst, uint32_t src);
    // One pass of the monitor loop.
    void MonitorPass();
    // How often the screen list was read from the server.
    uint32_t ScreenReads() const { return screenReads_.load(); }
    // Starts the monitor thread when it does not run; Stop ends and joins it.
    void Start();
    void Stop();

    const ScreenInfo &Slot(uint32_t i) const { return slots_[i]; }
    int32_t PrimaryIdx() const { return m_primaryScreenIdx; }
    int32_t VirtualIdx() const { return m_virtualScreenIdx; }

private:
    ScreenManager() = default;
    void MonitorScreenInfo();
    // Whether the screen list must be read again: the server announced a change (or cannot be
    // watched), nothing was read yet, or a virtual display's change waits to be seen.
    bool ScreensMayHaveChanged();

    std::mutex runLock_;
    std::condition_variable wake_;
    bool running_ = false;
    std::thread thread_;

    int32_t m_primaryScreenIdx = 0;
    int32_t m_virtualScreenIdx = -1;
    uint32_t screenCount_ = 0;
    ScreenInfo slots_[kScreenSlotNum];
    std::vector<ScreenRecord> list_;
    VyraDeskScreenWatch *watch_ = nullptr;   // the monitor pass's thread only
    bool listRead_ = false;
    bool listReadThisPass_ = true;
    std::atomic<uint32_t> screenReads_{0u};
    VideoVdmViInfo reported_[kScreenSlotNum]{};
    VdmRegisterFunctionParam callbacks_{};
    std::atomic<uint32_t> registered_{0u};
    std::atomic<int32_t> m_virtualDisplayId{0};
    bool clone_ = false;
    bool driverInstalled_ = false;
    bool detached_ = false;
};

// Set by the virtual display manager after an open has finished: one forced format report of
// vi port 99.
extern std::atomic<bool> g_isNeedReportResolution;

// Stops the monitor thread when the manager exists (the library's teardown).
void VdmScreenManagerStop();

// ---- Seams for the tests ------------------------------------------------------------------------
// Manual passes: the manager starts no thread; the test calls MonitorPass itself.
void VdmScreenSeamSetManual(bool manual);
// Back to the state at creation (reported records, slots and registration cleared).
void VdmScreenSeamReset();

#endif
