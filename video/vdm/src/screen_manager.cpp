/*
 * Each pass turns the desktop's monitor list into five slots, compares them with what was last
 * reported and calls the port callbacks for the differences. Data runs from ScreensMayHaveChanged,
 * which decides whether list_ is rebuilt, through BuildScreenList and UpdateSlots to MonitorPass,
 * which keeps reported_. The list, slots and reports have no lock and belong to the thread that
 * runs the passes; runLock_ guards running_ and the thread handle. The callbacks are published
 * once through registered_, and a pass before that fills the slots but reports nothing. Stop has
 * to join the thread before the object goes away.
 */
#include "screen_manager.h"

#include <pthread.h>

#include <chrono>
#include <cstring>
#include <mutex>

#include "vdm_managers.h"
#include "vyra_desktop.h"

// Raised through ListenVirtualDisplay and lowered by the pass once slot 2's format has gone out.
// While it is up, each pass reads the screen list again.
std::atomic<bool> g_isNeedReportResolution{false};

namespace {

// An exact match with this monitor name is the one thing that marks a screen as virtual.
constexpr const char *kVirtualMonitorName = "VyraDisplay(App)";
// Slot s reports on port 97 + s and on its partner 48 below: slot 0 uses 97 and 49, slot 2 uses 99
// and 51, slot 4 uses 101 and 53.
constexpr uint32_t kFirstSlotPort = 97u;
constexpr uint32_t kPartnerOffset = 48u;
constexpr uint32_t kVirtualPort = 99u;
constexpr uint32_t kVirtualSlot = 2u;
constexpr uint32_t kCloneGrow = 32u;

std::mutex g_instanceLock;
ScreenManager *g_instance = nullptr;
std::atomic<bool> g_manual{false};

// Folds 59 into 60 and 29 into 30, so a screen that reads 59 once and 60 the next time shows no
// format change to MonitorPass. Zero and negative rates become 0.
uint32_t NormalisedFps(int32_t fps)
{
    if (fps == 59) {
        return 60u;
    }
    if (fps == 29) {
        return 30u;
    }
    return fps > 0 ? static_cast<uint32_t>(fps) : 0u;
}

// Position and size must both match: 1280x720 at 0,0 is not the same as 1920x1080 at 0,0, so such
// a mirror stays in the list.
bool SameRect(const ScreenRecord &a, const ScreenRecord &b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

}  // namespace

ScreenManager *ScreenManager::GetInstance()
{
    // Held across creation and Start, so two first callers cannot make two managers.
    std::lock_guard<std::mutex> g(g_instanceLock);
    if (g_instance == nullptr) {
        g_instance = new ScreenManager();
        g_instance->Start();
    }
    return g_instance;
}

ScreenManager::~ScreenManager()
{
    // Destroying a std::thread that is still joinable ends the process, so the join has to happen
    // here at the latest.
    Stop();
}

void ScreenManager::Start()
{
    if (g_manual.load()) {
        return;
    }
    std::lock_guard<std::mutex> g(runLock_);
    if (running_) {
        return;
    }
    // The new thread blocks on runLock_ until this method returns, and its loop runs only while
    // the flag is true.
    running_ = true;
    try {
        // The thread name has 14 characters; Linux takes at most 15 and refuses a longer one.
        thread_ = std::thread([this] {
            (void)pthread_setname_np(pthread_self(), "SCREEN_MONITOR");
            MonitorScreenInfo();
        });
    } catch (...) {
        // Lets a later Start try again instead of taking the thread for a running one.
        running_ = false;
        VDM_LOG_ERR("OsPthreadCreate ScreenMonitorThread failed!");
    }
}

void ScreenManager::Stop()
{
    std::thread t;
    {
        std::lock_guard<std::mutex> g(runLock_);
        running_ = false;
        // The handle is taken out under the lock but joined without it: the thread needs runLock_
        // after its pass, so a join with the lock held would hang. A second Stop finds an empty
        // handle and has nothing to join.
        t.swap(thread_);
    }
    wake_.notify_all();
    if (t.joinable()) {
        t.join();
    }
    // The watch belongs to the monitor thread, which has ended (or never ran: a manual pass
    // is the test's own thread, which has left its pass).
    if (watch_ != nullptr) {
        VyraDeskScreenWatchClose(watch_);
        watch_ = nullptr;
    }
    // A pass after a restart then reads the list again even when its new watch announces nothing.
    listRead_ = false;
}

int ScreenManager::RegisterVdmCallback(const VdmRegisterFunctionParam &param)
{
    // The record is the same six callbacks at every registration: written once, then published.
    if (registered_.load(std::memory_order_acquire) == 0u) {
        callbacks_ = param;
        callbacks_.registered = 1u;
        // The release store pairs with the acquire load in MonitorPass: a pass that sees 1 also
        // sees the complete callbacks_. Later registrations change nothing and still return 0.
        registered_.store(1u, std::memory_order_release);
    }
    return 0;
}

void ScreenManager::ListenVirtualDisplay(int displayId, bool needReport)
{
    m_virtualDisplayId.store(displayId);
    g_isNeedReportResolution.store(needReport);
    VDM_LOG_INFO("m_virtualDisplayId %d, g_isNeedReportResolution  %d", displayId, needReport ? 1 : 0);
}

bool ScreenManager::ScreensMayHaveChanged()
{
    // Without a watch each pass reads the list and tries to open one again.
    if (watch_ == nullptr && VyraDeskScreenWatchOpen(&watch_) != VYRA_DESK_OK) {
        watch_ = nullptr;
        return true;
    }
    // A manual pass (the tests') follows a change the caller has just made: a round trip makes
    // sure its notice is in.
    const int changed = VyraDeskScreenWatchChanged(watch_, g_manual.load() ? 1 : 0);
    if (changed < 0) {
        // The server went: the next pass opens a new watch and reads the list afresh.
        VyraDeskScreenWatchClose(watch_);
        watch_ = nullptr;
        return true;
    }
    // The last two conditions keep the list being read on each pass while a virtual display is
    // awaited: BuildScreenList clears g_isNeedCheckDp when it finds that display, and MonitorPass
    // lowers the report flag.
    return changed != 0 || !listRead_ || g_isNeedCheckDp != 0u || g_isNeedReportResolution.load();
}

int ScreenManager::GetScreenList(std::vector<ScreenRecord> &list)
{
    // The list is asked of the server only when it may have changed: reading it costs dozens of
    // requests, each a wake-up of this thread, three times a second.
    listReadThisPass_ = ScreensMayHaveChanged();
    if (!listReadThisPass_) {
        list = list_;
        return 0;
    }
    listRead_ = true;
    screenReads_.fetch_add(1u);
    VyraDeskMonitor mon[VYRA_DESK_MONITOR_MAX];
    VyraDeskMonitorOutput out[VYRA_DESK_MONITOR_MAX];
    uint32_t n = 0;
    if (VyraDeskGetMonitorOutputs(mon, out, VYRA_DESK_MONITOR_MAX, &n) != VYRA_DESK_OK) {
        // A failed read counts as no monitors. BuildScreenList then leaves no primary screen,
        // UpdateSlots returns early and the slots keep their former content, so a failed read does
        // not pull out the screens.
        n = 0;
    }
    (void)BuildScreenList(mon, out, n);
    list = list_;
    return 0;
}

// Physical screens are collected in the desktop's order, the primary is moved to the front and the
// virtual display goes in at index 2. Monitors A, V (virtual), P (primary) become P, A, V; P and V
// alone become P, padding, V; P, A, B, V become P, A, V, B.
int ScreenManager::BuildScreenList(const VyraDeskMonitor *mon, const VyraDeskMonitorOutput *out, uint32_t n)
{
    std::vector<ScreenRecord> &list = list_;
    detached_ = false;
    m_primaryScreenIdx = -1;
    m_virtualScreenIdx = -1;
    list.clear();
    ScreenRecord virtualRec;
    bool virtualFound = false;
    bool virtualPrimary = false;
    for (uint32_t i = 0; i < n; ++i) {
        ScreenRecord r;
        r.deviceName.assign(out[i].output, strnlen(out[i].output, sizeof out[i].output));
        r.readable = true;
        r.attached = out[i].active != 0;
        // The name must end inside its array before strcmp may read it; an unterminated name
        // counts as physical.
        r.isVirtual = strnlen(mon[i].name, sizeof mon[i].name) < sizeof mon[i].name &&
                      std::strcmp(mon[i].name, kVirtualMonitorName) == 0;
        r.x = mon[i].x;
        r.y = mon[i].y;
        r.width = mon[i].width;
        r.height = mon[i].height;
        r.fps = out[i].refresh;
        VDM_LOG_DEBUG("devInfo.DeviceID: %s DeviceName: %s isVirtualScreen %d", r.isVirtual ? "APP0001" : "",
                      r.deviceName.c_str(), r.isVirtual ? 1 : 0);
        bool same = false;
        for (const ScreenRecord &l : list) {
            same = same || SameRect(l, r);
        }
        if (same) {
            if (!r.isVirtual) {
                VDM_LOG_WARN("screen [%u] coordinates same", i);
                continue;
            }
            detached_ = detached_ || !r.attached;
        } else if (!r.attached) {
            if (!r.isVirtual) {
                VDM_LOG_WARN("screen [%u] does not attach to desktop", i);
                continue;
            }
            // An inactive physical screen is dropped, an inactive virtual one is kept. detached_
            // tells UpdateSlots to give it the primary screen's geometry.
            detached_ = true;
        }
        if (r.isVirtual) {
            g_isNeedCheckDp = 0u;
            // Kept out of the list until the physical order is settled. If several monitors carry
            // the virtual name, the last one wins.
            virtualRec = r;
            virtualFound = true;
            virtualPrimary = mon[i].primary != 0;
            continue;
        }
        if (mon[i].primary != 0) {
            // The record is pushed right below, so the current size is its index.
            m_primaryScreenIdx = static_cast<int32_t>(list.size());
        }
        list.push_back(r);
    }
    VDM_LOG_DEBUG("EnumDisplayDevices failed, index %u", n);
    // The list is [primary, the other physical screens ...]; the virtual display's screen takes
    // index 2, so that slot 0 is the primary and slot 2 the virtual display whatever the count.
    if (m_primaryScreenIdx > 0) {
        // Copied first because erase destroys the element; the other screens keep their order.
        ScreenRecord p = list[static_cast<size_t>(m_primaryScreenIdx)];
        list.erase(list.begin() + m_primaryScreenIdx);
        list.insert(list.begin(), p);
        m_primaryScreenIdx = 0;
    }
    if (virtualFound) {
        bool noPhysical = list.empty();
        while (list.size() < kVirtualSlot) {
            // A padding record is not readable, so UpdateSlots leaves its slot unused.
            list.push_back(ScreenRecord());
        }
        list.insert(list.begin() + kVirtualSlot, virtualRec);
        m_virtualScreenIdx = static_cast<int32_t>(kVirtualSlot);
        if (virtualPrimary) {
            if (noPhysical) {
                // The virtual display is the only screen: it replaces the padding at index 0 and
                // also stays at index 2, so slots 0 and 2 both show it.
                m_primaryScreenIdx = 0;
                list[0] = virtualRec;
            } else {
                m_primaryScreenIdx = static_cast<int32_t>(kVirtualSlot);
            }
        }
    }
    screenCount_ = static_cast<uint32_t>(list.size());
    VDM_LOG_DEBUG("Get %u screen dev!", screenCount_);
    VDM_LOG_DEBUG("m_primaryScreenIdx %d, m_virtualScreenIdx %d", m_primaryScreenIdx, m_virtualScreenIdx);
    return 0;
}

int ScreenManager::UpdateScreenInfo()
{
    std::vector<ScreenRecord> list;
    (void)GetScreenList(list);
    // Runs on each pass, even with an unchanged list, because the slots are rebuilt from list_ and
    // this takes back the enlarged size of a clone change.
    return UpdateSlots();
}

int ScreenManager::UpdateSlots()
{
    if (m_primaryScreenIdx == -1) {
        VDM_LOG_ERR("not get any primary screen!");
        return 1;
    }
    uint32_t filled = 0;
    uint32_t lastFilled = 0;
    for (uint32_t i = 0; i < kScreenSlotNum; ++i) {
        slots_[i] = ScreenInfo();
        uint32_t idx = i;
        // Both outcomes of BuildScreenList lead to idx = i. With the primary at 0, slot 2 takes 2
        // - 1 + 1 = 2; with a virtual primary both indices are 2 and this block is skipped, so
        // slot 0 shows the first physical screen.
        if (m_primaryScreenIdx != m_virtualScreenIdx) {
            if (i == 0u) {
                idx = static_cast<uint32_t>(m_primaryScreenIdx);
            } else {
                idx = i - 1u + (static_cast<uint32_t>(m_primaryScreenIdx) < i ? 1u : 0u);
            }
        }
        if (idx >= screenCount_) {
            continue;
        }
        const ScreenRecord *rec = &list_[idx];
        if (rec->isVirtual && detached_) {
            VDM_LOG_DEBUG("need modify virtual screen resolution");
            // Geometry and rate come from the primary screen, while the name below still comes
            // from the virtual display's own record.
            rec = &list_[static_cast<size_t>(m_primaryScreenIdx)];
        }
        if (!rec->readable) {
            VDM_LOG_DEBUG("EnumDisplaySettings failed! screenName [%s] %s", slots_[i].screenName.c_str(),
                          list_[idx].isVirtual ? "APP0001" : "");
            continue;
        }
        ScreenInfo &s = slots_[i];
        s.screenName = list_[idx].deviceName;
        s.width = static_cast<uint32_t>(rec->width);
        s.height = static_cast<uint32_t>(rec->height);
        s.fps = NormalisedFps(rec->fps);
        s.posX = rec->x;
        s.posY = rec->y;
        s.isUsed = 1u;
        ++filled;
        lastFilled = i;
    }
    // A single screen always ends up on slot 0, and the slot it came from becomes unused.
    if (filled == 1u && lastFilled != 0u) {
        CopyScreenInfo(0u, lastFilled);
    }
    // Only the top left corners are compared, so a mirror of another size is a clone too.
    bool clone = slots_[kVirtualSlot].isUsed == 1u && slots_[kVirtualSlot].width != 0u &&
                 slots_[kVirtualSlot].posX == slots_[0].posX && slots_[kVirtualSlot].posY == slots_[0].posY;
    if (clone != clone_) {
        VDM_LOG_INFO("size not change, clone[%d] change! force to recreate!", clone ? 1 : 0);
        // The larger size makes MonitorPass see a format change: 1920x1080 goes out as 1952x1112,
        // and the next pass rebuilds the slot and reports 1920x1080 again. If slot 2 is unused,
        // the added size is not reported.
        slots_[kVirtualSlot].width += kCloneGrow;
        slots_[kVirtualSlot].height += kCloneGrow;
    }
    clone_ = clone;
    return 0;
}

int ScreenManager::ConvertToVdmInfo(const ScreenInfo &slot, VideoVdmViInfo &info)
{
    if (slot.isUsed == 0u) {
        VDM_LOG_DEBUG("Screen is unused, no need to convert param");
        return 1;
    }
    // Only format fields are written. info.plug stays as it was, which lets MonitorPass use its
    // reported_ record both as state and as message.
    info.width = slot.width;
    info.height = slot.height;
    info.posX = slot.posX;
    info.posY = slot.posY;
    info.fps = slot.fps;
    info.colorSpace = 0u;
    info.colorDepth = 2u;
    return 0;
}

void ScreenManager::CopyScreenInfo(uint32_t dst, uint32_t src)
{
    slots_[dst] = slots_[src];
    slots_[dst].isUsed = 1u;
    slots_[src].isUsed = 0u;
}

void ScreenManager::MonitorPass()
{
    (void)UpdateScreenInfo();
    for (uint32_t s = 0; s < kScreenSlotNum; ++s) {
        if (registered_.load(std::memory_order_acquire) != 1u) {
            VDM_LOG_DEBUG("vdmCallback has not been registered!");
            return;
        }
        const VdmRegisterFunctionParam &cb = callbacks_;
        const uint32_t p = kFirstSlotPort + s;
        const uint32_t q = p - kPartnerOffset;
        const ScreenInfo &slot = slots_[s];
        VideoVdmViInfo &rep = reported_[s];
        if (rep.plug == 0u && slot.isUsed == 1u) {
            rep.plug = 1u;
            // The plug goes out before the format because VideoViPixelInfoCallBack refuses a port
            // that is not plugged. For port 99 the plug is only noted in rep, not sent.
            if (p != kVirtualPort) {
                (void)cb.viPortPlug(q, VDM_VI_DEVICE_SCREEN, "", "", true);
                (void)cb.viPortPlug(p, VDM_VI_DEVICE_SCREEN, "", "", true);
            }
        }
        if (slot.isUsed == 1u && (slot.width != rep.width || slot.height != rep.height || slot.posX != rep.posX ||
                                  slot.posY != rep.posY || slot.fps != rep.fps)) {
            (void)ConvertToVdmInfo(slot, rep);
            (void)cb.viPixelInfo(q, rep);
            (void)cb.viPixelInfo(p, rep);
            if (p == kVirtualPort) {
                // Keeps the forced report below from sending the same format twice in one pass.
                g_isNeedReportResolution.store(false);
            }
        }
        if (slot.isUsed == 1u && p == kVirtualPort && g_isNeedReportResolution.load()) {
            (void)ConvertToVdmInfo(slot, rep);
            (void)cb.viPixelInfo(q, rep);
            (void)cb.viPixelInfo(p, rep);
            g_isNeedReportResolution.store(false);
        }
        if (rep.plug == 1u && slot.isUsed == 0u) {
            if (p == kVirtualPort) {
                VideoVdmViInfo gone;
                // All zero except for the plug marker. Ports 51 and 99 lie outside 52..67, so
                // VideoViPixelInfoCallBack passes this marker on instead of the table's plug
                // value.
                std::memset(&gone, 0, sizeof gone);
                gone.plug = VDM_VI_PLUG_DISPLAY_GONE;
                (void)cb.viPixelInfo(q, gone);
                (void)cb.viPixelInfo(p, gone);
            } else {
                (void)cb.viPortOut(q);
                (void)cb.viPortOut(p);
            }
            // With an empty record a screen that returns is plugged and reported as new.
            std::memset(&rep, 0, sizeof rep);
        }
        if (p == kVirtualPort) {
            // Whether the server can show a virtual display is its own property: asked again
            // (on a connection of its own) only when the screens were read again.
            bool installed = listReadThisPass_ ? VdmVirtualDisplayDriverInstalled() : driverInstalled_;
            // Acts only on the change from installed to not installed, so the two pull-outs are
            // not repeated on each pass.
            if (!installed && driverInstalled_) {
                (void)cb.viPortOut(q);
                (void)cb.viPortOut(p);
            }
            driverInstalled_ = installed;
        }
    }
}

void ScreenManager::MonitorScreenInfo()
{
    std::unique_lock<std::mutex> g(runLock_);
    while (running_) {
        // The pass runs without the lock, so Stop can clear running_ meanwhile. The predicate
        // below checks the flag before it waits, so a wake-up sent during a pass is not lost.
        g.unlock();
        MonitorPass();
        g.lock();
        wake_.wait_for(g, std::chrono::milliseconds(kScreenPassMs), [this] { return !running_; });
    }
}

void VdmScreenManagerStop()
{
    ScreenManager *m = nullptr;
    {
        std::lock_guard<std::mutex> g(g_instanceLock);
        m = g_instance;
    }
    if (m != nullptr) {
        // Called after g_instanceLock is released: a join under that lock would hang if a report
        // on the monitor thread led to GetInstance. The object stays, and Start can run it again.
        m->Stop();
    }
}

int VdmScreenSideRegister(VdmRegisterFunctionParam param)
{
    ScreenManager *m = ScreenManager::GetInstance();
    // GetInstance starts only a manager it has just created; this call restarts one that was
    // stopped. Passes that run before the registration below lose nothing, since reported_ stays
    // empty until then.
    m->Start();
    if (m->RegisterVdmCallback(param) != 0) {
        return -1;
    }
    return 0;
}

void VdmScreenSeamSetManual(bool manual)
{
    // Start reads this flag, so it has to be set before the manager is first asked for; a thread
    // that already runs is not stopped by it.
    g_manual.store(manual);
}

void VdmScreenSeamReset()
{
    std::lock_guard<std::mutex> g(g_instanceLock);
    if (g_instance != nullptr) {
        g_instance->Stop();
        delete g_instance;
        g_instance = nullptr;
    }
    g_isNeedReportResolution.store(false);
}

// The monitor thread calls into the engine: it ends before the library's static objects and
// the engine go away.
__attribute__((destructor)) static void VdmScreenManagerTeardown()
{
    VdmScreenManagerStop();
}
