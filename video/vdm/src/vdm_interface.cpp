// The device manager's interface layer: the engine's callbacks, the vi and vo port tables, the
// six port callbacks that turn device events into configuration items and messages, and the
// start-up that launches the managers.
#include <unistd.h>

#include <atomic>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <condition_variable>
#include <thread>

#include "camera_manager.h"
#include "screen_manager.h"
#include "vdm_managers.h"
#include "virtual_camera.h"
#include "vdm_internal.h"
#include "vyra_video_adapt_common.h"

namespace {

// Compared with CommGetSystemOs(). VideoDeviceInit registers no manager for 1, only the camera
// side for 8, and HDMI plus the screen side for 9; other values go on to the general path at its
// end.
constexpr uint32_t kOsKindNone = 1u;
constexpr uint32_t kOsKindOdm = 8u;
constexpr uint32_t kOsKindHdmi = 9u;
constexpr uint32_t kTermTypeCamera = 201u;
constexpr uint32_t kCameraScreenPauseMs = 500u;
// The longest key, "Video.ViPortStatus." with a ten-digit port, has 29 characters and so fits with
// its terminator.
constexpr size_t kKeyLen = 64u;
constexpr unsigned kViInPortLow = 52u;   // ports 52..67 report the table's plug status
constexpr unsigned kViInPortHigh = 67u;
constexpr uint32_t kViInPortKind = 16u;
constexpr uint32_t kColorSpaceMax = 4u;
constexpr uint32_t kColorDepthMax = 6u;

// Small enough to be copied into each Entry, so a callback's run does not need g_stateLock while
// it calls the engine.
struct Callbacks {
    VdmOmCallBack om = nullptr;
    VdmMsgCallBack msg = nullptr;
    VdmMsgMallocCallBack mallocFn = nullptr;
    VdmMsgFreeCallBack freeFn = nullptr;
};

// The mode outlives a pull-out: VoPortReport writes it only on a plug.
struct VoEntry {
    uint32_t status = 0;
    uint32_t mode = 0;
};

// The initialised flag, the callbacks and the pending plugs, under one interface lock. A
// callback enters while initialised and is counted until it returns, so VideoDeviceDeinit,
// which clears the flag first, waits for the callbacks in flight and none runs after it.
// Never destroyed: callbacks of threads that end at unload may still take them.
std::mutex g_stateLock;
std::condition_variable &g_idle = *new std::condition_variable;
bool g_inited = false;
// Counts the Entry objects that found the interface initialised; changed only under g_stateLock.
uint32_t g_inFlight = 0;
Callbacks g_cb;

// A callback's entry: ok() when the interface was initialised; cb() the callbacks of its run.
class Entry {
public:
    Entry()
    {
        std::lock_guard<std::mutex> g(g_stateLock);
        // The flag is read and the run counted under one lock. Otherwise VideoDeviceDeinit could
        // clear the flag in between, find a count of 0 and return while this callback still runs.
        ok_ = g_inited;
        if (ok_) {
            cb_ = g_cb;
            ++g_inFlight;
        }
    }
    ~Entry()
    {
        // An Entry that was not ok was not counted, so it must not lower the count.
        if (ok_) {
            std::lock_guard<std::mutex> g(g_stateLock);
            if (--g_inFlight == 0u) {
                g_idle.notify_all();
            }
        }
    }
    // A copy would lower g_inFlight a second time when it is destroyed.
    Entry(const Entry &) = delete;
    Entry &operator=(const Entry &) = delete;
    bool ok() const { return ok_; }
    const Callbacks &cb() const { return cb_; }

private:
    bool ok_ = false;
    Callbacks cb_;
};

// Vi plugs that arrive before initialisation, one per port, the later one kept.
std::map<uint32_t, VideoVdm::ViPortPlugInfo> &g_pending = *new std::map<uint32_t, VideoVdm::ViPortPlugInfo>;

// Entry p is read and written under g_viLock[p]. Callbacks create their Entry before they take the
// port lock, so the port lock is released first and is not held together with g_stateLock.
std::array<VideoVdmViInfo, VDM_VI_PORT_NUM> g_vi{};
// The engine's callbacks run while a port's lock is held, and std::mutex is not recursive. They
// must therefore not come back on the same thread with a call that locks the same port, such as
// VdmGetViPortStatus.
std::array<std::mutex, VDM_VI_PORT_NUM> g_viLock;
std::array<VoEntry, VDM_VO_PORT_NUM> g_vo{};
std::array<std::mutex, VDM_VO_PORT_NUM> g_voLock;

std::atomic<VyraOmLogTap> g_logTap{nullptr};

void DefaultSleep(uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
std::atomic<VdmSleepFn> g_sleep{DefaultSleep};

int FormatKey(char (&key)[kKeyLen], const char *format, unsigned port)
{
    // key is a reference to the whole array, so sizeof gives 64 and not the size of a pointer. A
    // result of 64 or more means the text was cut, which counts as failure.
    int n = std::snprintf(key, sizeof key, format, port);
    return (n < 0 || static_cast<size_t>(n) >= sizeof key) ? -1 : 0;
}

void WriteItem(const Callbacks &cb, const char *key, int value)
{
    // A failure is only logged: the port's table entry is still updated and its message still
    // sent.
    if (cb.om == nullptr || cb.om(key, value) != 0) {
        VDM_LOG_ERR("set config %s value %d fail", key, value);
    }
}

// In buffer mode param1 carries the address of a block from mallocFn. A result of 0 hands the
// block to the engine; on any other result it still belongs to the caller, which frees it. In
// value mode param1 is the value itself.
int Send(const Callbacks &cb, uint32_t mode, uint16_t id, uint16_t port, uintptr_t param1, uint32_t param2)
{
    VdmMsgInfo msg;
    std::memset(&msg, 0, sizeof msg);
    msg.ulSendMode = mode;
    msg.usMsgID = id;
    msg.usSubMsgID = port;
    msg.ulParam1 = param1;
    msg.ulParam2 = param2;
    return cb.msg != nullptr ? cb.msg(&msg) : 1;
}

// Sends the vi table entry of a port as a copy: the engine reads it on its own task while this
// library goes on writing the entry, so it never gets the entry's address.
int SendViPlugStatus(const Callbacks &cb, unsigned port, uint32_t param2)
{
    void *buf = cb.mallocFn != nullptr ? cb.mallocFn(sizeof(VideoVdmViInfo)) : nullptr;
    if (buf == nullptr) {
        VDM_LOG_ERR("%s is NULL!", cb.mallocFn == nullptr ? "g_msgMallocCallback" : "viPlugInfo");
        return 1;
    }
    // The caller must hold g_viLock[port], or the copy could mix two states of the entry.
    std::memcpy(buf, &g_vi[port], sizeof(VideoVdmViInfo));
    if (Send(cb, VDM_SEND_MODE_BUFFER, VIDEO_HDMI_VI_PLUG_STATUS, static_cast<uint16_t>(port),
             reinterpret_cast<uintptr_t>(buf), param2) != 0) {
        // Freed with the size it was allocated with, because the engine did not take it.
        cb.freeFn(buf, sizeof(VideoVdmViInfo));
        VDM_LOG_ERR("Send Msg fail!");
        return 1;
    }
    return 0;
}

// Copies a name of at most max characters; false when it does not fit.
bool CopyName(char *dst, size_t dstSize, const char *src)
{
    size_t n = std::strlen(src);
    // The terminator needs a place too: a 32-byte dst takes at most 31 characters. A longer name
    // leaves dst unchanged.
    if (n >= dstSize) {
        return false;
    }
    std::memcpy(dst, src, n + 1);
    return true;
}

}  // namespace

VyraOmLogTap VdmLogTap()
{
    return g_logTap.load(std::memory_order_acquire);
}

void VdmSeamSetLogTap(VyraOmLogTap tap)
{
    g_logTap.store(tap, std::memory_order_release);
}

VdmSleepFn VdmSeamSetSleep(VdmSleepFn fn)
{
    // A null function selects the default, so g_sleep can be called without a check. The former
    // function is returned so that a test can put it back.
    return g_sleep.exchange(fn != nullptr ? fn : DefaultSleep);
}

void VdmSleepMs(uint32_t ms)
{
    g_sleep.load()(ms);
}

void VdmSeamResetInterface()
{
    // Comes first so that no callback is left running that could fill the tables again.
    // VideoDeviceDeinit itself leaves the port tables and the pending plugs as they are.
    VideoDeviceDeinit();
    {
        std::lock_guard<std::mutex> g(g_stateLock);
        g_pending.clear();
    }
    for (unsigned p = 0; p < VDM_VI_PORT_NUM; ++p) {
        std::lock_guard<std::mutex> g(g_viLock[p]);
        std::memset(&g_vi[p], 0, sizeof g_vi[p]);
    }
    for (unsigned p = 0; p < VDM_VO_PORT_NUM; ++p) {
        std::lock_guard<std::mutex> g(g_voLock[p]);
        g_vo[p] = VoEntry();
    }
}

VideoVdmViInfo VdmSeamViEntry(unsigned port)
{
    // The port wraps round instead of failing, and the entry is returned as a copy made under its
    // lock.
    std::lock_guard<std::mutex> g(g_viLock[port % VDM_VI_PORT_NUM]);
    return g_vi[port % VDM_VI_PORT_NUM];
}

VdmRegisterFunctionParam VdmPortCallbacks()
{
    VdmRegisterFunctionParam p;
    // RegisterVdmCallback sets this to 1 in its own copy.
    p.registered = 0u;
    p.voPortPlug = VideoVdm::VideoVoPortPlugCallBack;
    p.voPortOut = VideoVdm::VideoVoPortOutCallBack;
    p.viPixelInfo = VideoVdm::VideoViPixelInfoCallBack;
    p.ddcInfo = VideoVdm::VideoDdcInfoCallBack;
    p.viPortPlug = VideoVdm::VideoViPortPlugCallBack;
    p.viPortOut = VideoVdm::VideoViPortOutCallBack;
    return p;
}

namespace VideoVdm {

int VideoViPortPlugCallBack(unsigned port, unsigned mode, const char *viName, const char *uniqueName, bool isPlug)
{
    VDM_LOG_DEBUG("viPortPlug viPortId:%u mode:%u isPlug:%d", port, mode, isPlug ? 1 : 0);
    Entry entry;
    if (!entry.ok()) {
        bool queued = false;
        {
            std::lock_guard<std::mutex> g(g_stateLock);
            // Checked again because Entry released the lock. If VideoDeviceInit has emptied
            // g_pending in between, a plug put there now would wait for a replay that has already
            // run.
            if (!g_inited) {
                // The two names are not kept, since they point into the caller's memory. The
                // replay passes null for them, which leaves the names in the table unchanged.
                g_pending[port] = ViPortPlugInfo{port, mode, isPlug};
                queued = true;
            }
        }
        if (!queued) {
            // Initialised in between: handled like any plug after the replay.
            return VideoViPortPlugCallBack(port, mode, viName, uniqueName, isPlug);
        }
        VDM_LOG_WARN("DeviceInit Error viPortId:%u", port);
        return 1;
    }
    const Callbacks &cb = entry.cb();
    // This case skips the two range checks of the chain; port is 0, so the table index below is
    // still valid.
    if (port == 0u && mode == VDM_VI_DEVICE_ADAPTER_CLOSED) {
        (void)VdmAdaptCloseCamera(0u);
    } else if (mode >= VDM_VI_DEVICE_TYPE_NUM) {
        VDM_LOG_ERR("pMode is error: %u", mode);
        return 1;
    } else if (port >= VDM_VI_PORT_NUM) {
        VDM_LOG_ERR("Invalid viPortId[%u]", port);
        return 1;
    }
    char key[kKeyLen];
    if (FormatKey(key, "Video.ViPortStatus.%u", port) != 0) {
        return -1;
    }
    std::lock_guard<std::mutex> g(g_viLock[port]);
    // The item and e.plug become 1 whatever isPlug says; isPlug reaches the engine only as the
    // message's second parameter.
    WriteItem(cb, key, 1);
    VideoVdmViInfo &e = g_vi[port];
    e.plug = 1u;
    e.deviceType = mode;
    // A null name keeps the one already stored for the port.
    if (viName != nullptr && !CopyName(e.portName, sizeof e.portName, viName)) {
        VDM_LOG_ERR("strcpy_s portName fail! portName %s", viName);
        return 1;
    }
    if (uniqueName != nullptr && !CopyName(e.uniqueName, sizeof e.uniqueName, uniqueName)) {
        VDM_LOG_ERR("strcpy_s uniqueName fail! uniqueName %s", uniqueName);
        return 1;
    }
    int rc = SendViPlugStatus(cb, port, isPlug ? 1u : 0u);
    uint32_t os = static_cast<uint32_t>(CommGetSystemOs());
    if (port == 0u && (os == kOsKindOdm || os == kOsKindHdmi)) {
        // The result of the camera start is only logged; the caller gets the result of the plug
        // message.
        VDM_LOG_INFO("reInit VdmAdaptCameraInit ret[%d]", VdmAdaptCameraInit());
    }
    return rc;
}

int VideoViPortOutCallBack(unsigned port)
{
    Entry entry;
    if (!entry.ok()) {
        VDM_LOG_ERR("DeviceInit Error");
        return 1;
    }
    if (port >= VDM_VI_PORT_NUM) {
        VDM_LOG_ERR("Invalid viPortId[%u]", port);
        return 1;
    }
    const Callbacks &cb = entry.cb();
    char key[kKeyLen];
    if (FormatKey(key, "Video.ViPortStatus.%u", port) != 0) {
        return -1;
    }
    std::lock_guard<std::mutex> g(g_viLock[port]);
    WriteItem(cb, key, 0);
    VideoVdmViInfo &e = g_vi[port];
    e.plug = 0u;
    e.pulledOut = 1u;
    // With an empty unique name VideoGetCameraVersion skips the port. portName and deviceType keep
    // their last values.
    std::memset(e.uniqueName, 0, sizeof e.uniqueName);
    return SendViPlugStatus(cb, port, 1u);
}

namespace {

// Writes the width and height items of a vi port whose lock the caller holds.
void ConfigSetOne(const Callbacks &cb, unsigned port)
{
    // Has to come before g_vi[port] is used as an index below.
    if (port >= VDM_VI_PORT_NUM) {
        VDM_LOG_ERR("err viPortId %u", port);
        return;
    }
    char key[kKeyLen];
    // Width and height are tried separately, so a failed width does not keep the height from being
    // written. The key is checked first and cb.om next, so a null om is not called.
    if (FormatKey(key, "Video.ViWidth.%u", port) != 0 || cb.om == nullptr ||
        cb.om(key, static_cast<int>(g_vi[port].width)) != 0) {
        VDM_LOG_ERR("set Width config  fail viPortId %u", port);
    }
    if (FormatKey(key, "Video.ViHeight.%u", port) != 0 || cb.om == nullptr ||
        cb.om(key, static_cast<int>(g_vi[port].height)) != 0) {
        VDM_LOG_ERR("set Height config fail viPortId %u", port);
    }
}

}  // namespace

void VideoViConfigSetOne(unsigned port)
{
    Entry entry;
    if (!entry.ok() || port >= VDM_VI_PORT_NUM) {
        // Empty callbacks make ConfigSetOne stop at the null om before it reads g_vi. It then only
        // logs, which is why no port lock is needed here.
        ConfigSetOne(Callbacks(), port);
        return;
    }
    std::lock_guard<std::mutex> g(g_viLock[port]);
    ConfigSetOne(entry.cb(), port);
}

int VideoViPixelInfoCallBack(unsigned port, VideoVdmViInfo &info)
{
    Entry entry;
    if (!entry.ok()) {
        VDM_LOG_ERR("DeviceInit Error");
        return 1;
    }
    if (port >= VDM_VI_PORT_NUM) {
        VDM_LOG_ERR("%s (%u) exceeds the limit (%s)(%u)!", "viPortId", port, "VIO_E_INPUT_INDEX_BUTT",
                    VDM_VI_PORT_NUM);
        return 1;
    }
    const Callbacks &cb = entry.cb();
    std::lock_guard<std::mutex> g(g_viLock[port]);
    VideoVdmViInfo &e = g_vi[port];
    // A format is accepted only between a plug and a pull-out; otherwise nothing is stored or
    // sent.
    if (e.plug == 0u) {
        VDM_LOG_ERR("ViPort:%u is close", port);
        return 1;
    }
    // Values past the limit are lowered to it rather than refused: a colorSpace of 7 is stored as
    // 4, a colorDepth of 9 as 6.
    e.colorSpace = info.colorSpace > kColorSpaceMax ? kColorSpaceMax : info.colorSpace;
    e.colorDepth = info.colorDepth > kColorDepthMax ? kColorDepthMax : info.colorDepth;
    e.fps = info.fps;
    e.width = info.width;
    e.height = info.height;
    e.posX = info.posX;
    e.posY = info.posY;
    e.sourceValue = info.sourceValue;
    e.portLocation = info.portLocation;
    e.progressive = info.progressive;
    e.word952 = info.word952;
    std::memcpy(e.forwarded, info.forwarded, sizeof e.forwarded);
    size_t nameLen = strnlen(info.secondName, sizeof info.secondName);
    // A name too long for the table is logged and the old one kept; the rest of the format is
    // still reported.
    if (nameLen >= sizeof e.secondName) {
        VDM_LOG_ERR("strcpy_s second name fail! viPortId %u", port);
    } else {
        std::memcpy(e.secondName, info.secondName, nameLen);
        // Clears what an earlier, longer name left behind: "HDMI" over "DisplayPort" would
        // otherwise read "HDMIlayPort".
        std::memset(e.secondName + nameLen, 0, sizeof e.secondName - nameLen);
    }
    void *buf = cb.mallocFn != nullptr ? cb.mallocFn(sizeof(VdmInPortInfo)) : nullptr;
    if (buf == nullptr) {
        VDM_LOG_ERR("%s is NULL!", cb.mallocFn == nullptr ? "g_msgMallocCallback" : "viPortInfo");
        // The table already holds the new format at this point, but neither the items nor the
        // message go out.
        return 1;
    }
    VdmInPortInfo rep;
    // Clears padding and fields not set below, as the whole structure is copied into the engine's
    // buffer.
    std::memset(&rep, 0, sizeof rep);
    bool inPort = port >= kViInPortLow && port <= kViInPortHigh;
    rep.port = port;
    rep.sourceValue = e.sourceValue;
    rep.kind = inPort ? kViInPortKind : 0u;
    // Ports 52..67 report the plug state known here. Other ports pass on the sender's value, which
    // is how the screen manager's display-gone marker gets through on ports 51 and 99; that value
    // is not stored in the table.
    rep.plug = inPort ? e.plug : info.plug;
    rep.colorSpace = e.colorSpace;
    rep.colorDepth = e.colorDepth;
    rep.word952 = e.word952;
    rep.width = e.width;
    rep.height = e.height;
    rep.fps = e.fps;
    rep.posX = e.posX;
    rep.posY = e.posY;
    rep.progressive = e.progressive;
    std::memcpy(rep.secondName, e.secondName, sizeof rep.secondName);
    std::memcpy(rep.forwarded, e.forwarded, sizeof rep.forwarded);
    rep.portLocation = e.portLocation;
    std::memcpy(buf, &rep, sizeof rep);
    // Written before the message, so an engine that reads the items on receiving it finds the new
    // size.
    ConfigSetOne(cb, port);
    if (Send(cb, VDM_SEND_MODE_BUFFER, VIDEO_HDMI_VI_PORT_INFO, static_cast<uint16_t>(port),
             reinterpret_cast<uintptr_t>(buf), sizeof(VdmInPortInfo)) != 0) {
        cb.freeFn(buf, sizeof(VdmInPortInfo));
        VDM_LOG_ERR("JBXV_SendMsg %d report fail!", VIDEO_HDMI_VI_PORT_INFO);
        return 1;
    }
    return 0;
}

namespace {

int VoPortReport(unsigned port, bool plug, unsigned mode)
{
    Entry entry;
    if (!entry.ok()) {
        VDM_LOG_ERR("DeviceInit Error");
        return 1;
    }
    // VDM_VO_PORT_MAX is itself accepted, unlike VDM_VI_PORT_NUM, which is one past the last vi
    // port.
    if (port > VDM_VO_PORT_MAX) {
        if (plug) {
            VDM_LOG_ERR("Invalid voPortId[%u]", port);
        } else {
            VDM_LOG_ERR("Invalid VoPort[%u]", port);
        }
        return 1;
    }
    // A pull-out has no mode, so the check applies to plugs only.
    if (plug && mode >= VDM_VO_MODE_NUM) {
        VDM_LOG_ERR("invalid pMode[%u]", mode);
        return 1;
    }
    const Callbacks &cb = entry.cb();
    char key[kKeyLen];
    if (FormatKey(key, "Video.VoPortStatus.%u", port) != 0) {
        return -1;
    }
    std::lock_guard<std::mutex> g(g_voLock[port]);
    WriteItem(cb, key, plug ? 1 : 0);
    g_vo[port].status = plug ? 1u : 0u;
    if (plug) {
        g_vo[port].mode = mode;
    }
    if (Send(cb, VDM_SEND_MODE_VALUE, VIDEO_VO_PLUG_STATUS, static_cast<uint16_t>(port), plug ? 1u : 0u, 0u) != 0) {
        VDM_LOG_ERR("Send Msg fail!");
        return 1;
    }
    return 0;
}

}  // namespace

int VideoVoPortPlugCallBack(unsigned port, unsigned mode)
{
    return VoPortReport(port, true, mode);
}

int VideoVoPortOutCallBack(unsigned port)
{
    return VoPortReport(port, false, 0u);
}

int VideoDdcInfoCallBack(unsigned port, std::list<VyraVideoVdmInfo> &capabilities)
{
    Entry entry;
    if (!entry.ok()) {
        VDM_LOG_ERR("DeviceInit Error");
        return 1;
    }
    // An empty list is an error and not a way to withdraw formats: nothing is sent for it.
    if (port > VDM_VO_PORT_MAX || capabilities.empty()) {
        VDM_LOG_ERR("Invalid input VoPortId[%u] voFmtSize[%zu]", port, capabilities.size());
        return 1;
    }
    const Callbacks &cb = entry.cb();
    std::lock_guard<std::mutex> g(g_voLock[port]);
    // The loop that fills rep.entries has no bound of its own and relies on this check.
    if (capabilities.size() > VDM_VO_CAPABILITY_MAX) {
        VDM_LOG_ERR("VyraVideoVioInfo size too large id[%u] size[%zu]", port, capabilities.size());
        VDM_LOG_ERR("Ddc info give val failed portId[%u]", port);
        return 1;
    }
    for (const VyraVideoVdmInfo &c : capabilities) {
        VDM_LOG_INFO("voPort[%u] mode[%u] colorSpace[%u] width[%u] height[%u] fps[%u]", port, c.mode, c.colorSpace,
                     c.width, c.height, c.fps);
    }
    void *buf = cb.mallocFn != nullptr ? cb.mallocFn(sizeof(VdmVoCapability)) : nullptr;
    if (buf == nullptr) {
        VDM_LOG_ERR("%s is NULL!", cb.mallocFn == nullptr ? "g_msgMallocCallback" : "voCapability");
        return 1;
    }
    VdmVoCapability rep;
    std::memset(&rep, 0, sizeof rep);
    rep.port = port;
    // Taken from the last vo plug or pull-out, so a port must be plugged before its formats are
    // announced if the message is to say so.
    rep.plugged = g_vo[port].status;
    rep.count = static_cast<uint32_t>(capabilities.size());
    size_t i = 0;
    for (const VyraVideoVdmInfo &c : capabilities) {
        rep.entries[i].width = c.width;
        rep.entries[i].height = c.height;
        rep.entries[i].fps = c.fps;
        ++i;
        // An attribute's value is used as the index of its flag, so the flags collect the values
        // of all entries: colour spaces 0 and 2 set flags 0 and 2. A value past the array is left
        // out of the flags, while the entry's size and rate are still reported.
        if (c.attr2 < sizeof rep.attr2Flags) {
            rep.attr2Flags[c.attr2] = 1u;
        }
        if (c.attr3 < sizeof rep.attr3Flags) {
            rep.attr3Flags[c.attr3] = 1u;
        }
        if (c.colorSpace < sizeof rep.colorSpaceFlags) {
            rep.colorSpaceFlags[c.colorSpace] = 1u;
        }
        if (c.attr1 < sizeof rep.attr1Flags) {
            rep.attr1Flags[c.attr1] = 1u;
        }
    }
    std::memcpy(buf, &rep, sizeof rep);
    if (Send(cb, VDM_SEND_MODE_BUFFER, VIDEO_VO_DDC_INFO, static_cast<uint16_t>(rep.port & 0xFFFFu),
             reinterpret_cast<uintptr_t>(buf), sizeof(VdmVoCapability)) != 0) {
        cb.freeFn(buf, sizeof(VdmVoCapability));
        VDM_LOG_ERR("Send Msg fail!");
        return 1;
    }
    return 0;
}

int VideoRegVdmCallBack(bool camera)
{
    VdmRegisterFunctionParam param = VdmPortCallbacks();
    // One call registers one side: true the cameras, false the virtual display and the screens. A
    // failed virtual display start is ignored, and it comes before the screen side, whose
    // registration starts the monitor thread.
    if (camera) {
        if (VdmCameraSideRegister(param) != 0) {
            VDM_LOG_ERR("CameraDeviceManager RegisterAndInitVdmFunction fail");
            return -1;
        }
        return 0;
    }
    (void)VdmVirtualDisplayInit(param);
    if (VdmScreenSideRegister(param) != 0) {
        VDM_LOG_ERR("ScreenManager RegisterAndInitVdmFunction fail");
        return -1;
    }
    return 0;
}

}  // namespace VideoVdm

extern "C" {

int VideoDeviceInit(VdmOmCallBack omcallBack, VdmMsgCallBack msgcallBack, VdmMsgMallocCallBack msgMallocCallback,
                    VdmMsgFreeCallBack msgFreeCallback, uint32_t flag)
{
    (void)flag;
    {
        std::lock_guard<std::mutex> state(g_stateLock);
        if (g_inited) {
            VDM_LOG_ERR("Device have been inited");
            return 1;
        }
        // Names the first missing callback in parameter order. All four are required, and none is
        // stored unless all are there.
        const char *missing = omcallBack == nullptr           ? "omcallBack is NULL"
                              : msgcallBack == nullptr        ? "msgcallBack is NULL"
                              : msgMallocCallback == nullptr  ? "msgMallocCallback is NULL"
                              : msgFreeCallback == nullptr    ? "msgFreeCallback is NULL"
                                                              : nullptr;
        if (missing != nullptr) {
            VDM_LOG_ERR("%s", missing);
            return 1;
        }
        g_cb.om = omcallBack;
        g_cb.msg = msgcallBack;
        g_cb.mallocFn = msgMallocCallback;
        g_cb.freeFn = msgFreeCallback;
        // Set under the same lock as the callbacks, so no Entry sees the flag without them. The
        // lock must be released before the replay, whose callbacks take it again. A failure
        // further down returns 1 with the flag still set; a new attempt then needs
        // VideoDeviceDeinit first.
        g_inited = true;
    }
    VideoDeviceReViPlugCallBack();
    (void)VideoVdm::VideoVoPortPlugCallBack(0u, 0u);
    // Vo port 0 is announced with a single fixed format, 3840x2160 at 60. Its plug went out just
    // before, so the capability message carries a plugged status of 1.
    VyraVideoVdmInfo cap;
    std::memset(&cap, 0, sizeof cap);
    cap.width = 3840u;
    cap.height = 2160u;
    cap.fps = 60u;
    cap.byte20 = 1u;
    cap.word12 = 6u;
    std::list<VyraVideoVdmInfo> caps{cap};
    (void)VideoVdm::VideoDdcInfoCallBack(0u, caps);

    uint32_t os = static_cast<uint32_t>(CommGetSystemOs());
    if (os == kOsKindNone) {
        return 0;
    }
    if (os == kOsKindOdm) {
        VDM_LOG_INFO("now in odm");
        if (VideoVdm::VideoRegVdmCallBack(true) != 0) {
            VDM_LOG_ERR("VideoClientRegVdmCallBack Error");
            return 1;
        }
        if (VdmAdaptCameraInit() != 0) {
            VDM_LOG_ERR("VdmAdaptCameraInit Error");
            return 1;
        }
        return 0;
    }
    if (os == kOsKindHdmi) {
        // Value-initialised: the vo and ddc callbacks stay null, and only the three vi ones are
        // handed to the HDMI adapter.
        VdmRegisterFunctionParam hdmi{};
        hdmi.viPixelInfo = VideoVdm::VideoViPixelInfoCallBack;
        hdmi.viPortPlug = VideoVdm::VideoViPortPlugCallBack;
        hdmi.viPortOut = VideoVdm::VideoViPortOutCallBack;
        (void)VdmAdaptHdmiInit(hdmi);
        if (VideoVdm::VideoRegVdmCallBack(false) != 0) {
            VDM_LOG_ERR("VideoClientRegVdmCallBack Error");
            return 1;
        }
        return 0;
    }
    // On these terminals the cameras are registered here, before the screens and with a 500 ms
    // pause between them. Elsewhere on this path only the screens are, and VideoDeviceFeatureInit
    // adds the cameras.
    if (static_cast<uint32_t>(CommGetTermType()) == kTermTypeCamera && (os == 2u || os == 5u)) {
        if (VideoVdm::VideoRegVdmCallBack(true) != 0) {
            VDM_LOG_ERR("VideoClientRegVdmCallBack Error");
            return 1;
        }
        VdmSleepMs(kCameraScreenPauseMs);
    }
    if (VideoVdm::VideoRegVdmCallBack(false) != 0) {
        VDM_LOG_ERR("VideoClientRegVdmCallBack Error");
        return 1;
    }
    return 0;
}

void VideoDeviceDeinit(void)
{
    // The managers' threads end first: none of them reports after this returns.
    VdmScreenManagerStop();
    VdmCameraManagerStop();
    VirCamShutdown();
    std::unique_lock<std::mutex> state(g_stateLock);
    g_inited = false;
    g_cb = Callbacks();
    // The wait releases g_stateLock, so running callbacks can finish with their own copies and
    // lower the count, while new ones find the flag cleared. Called from inside one of these
    // callbacks it would wait for itself and not return.
    g_idle.wait(state, [] { return g_inFlight == 0u; });
}

int VideoDeviceFeatureInit(void)
{
    uint32_t os = static_cast<uint32_t>(CommGetSystemOs());
    // The same condition as in VideoDeviceInit, which has already registered the camera side
    // there, so a second registration is avoided.
    if (static_cast<uint32_t>(CommGetTermType()) == kTermTypeCamera && (os == 2u || os == 5u)) {
        return 0;
    }
    return VideoVdm::VideoRegVdmCallBack(true);
}

int VyraVideoVdmInitCallBack(void)
{
    // The screens come first; if they fail, the cameras are not tried.
    if (VideoVdm::VideoRegVdmCallBack(false) != 0 || VideoVdm::VideoRegVdmCallBack(true) != 0) {
        VDM_LOG_ERR("VideoClientRegVdmCallBack Error");
        return 1;
    }
    return 0;
}

void VideoDeviceReViPlugCallBack(void)
{
    std::map<uint32_t, VideoVdm::ViPortPlugInfo> pending;
    {
        std::lock_guard<std::mutex> g(g_stateLock);
        // The map is emptied under the lock and replayed without it, since each replayed plug
        // takes the lock itself. Plugs go out in ascending port order. Before initialisation they
        // simply return to g_pending.
        pending.swap(g_pending);
    }
    for (const auto &p : pending) {
        VDM_LOG_INFO("Device ReViPlugCallBack size[%u] portId[%u]", static_cast<uint32_t>(pending.size()), p.first);
        (void)VideoVdm::VideoViPortPlugCallBack(p.second.portId, p.second.mode, nullptr, nullptr, p.second.isPlug);
    }
}

int VdmGetViPortStatus(uint32_t viPort)
{
    // -1 marks a bad port, so callers can tell it from 0 for unplugged and 1 for plugged. The call
    // works before initialisation too, when the table is all zero.
    if (viPort >= VDM_VI_PORT_NUM) {
        VDM_LOG_ERR("Invalid viPortId[%u]", viPort);
        return -1;
    }
    std::lock_guard<std::mutex> g(g_viLock[viPort]);
    return static_cast<int>(g_vi[viPort].plug);
}

int VideoGetCameraVersion(uint32_t deviceType, std::string &out)
{
    if (static_cast<uint32_t>(CommGetTermType()) != kTermTypeCamera) {
        return 0;
    }
    uint32_t os = static_cast<uint32_t>(CommGetSystemOs());
    if (os != 2u && os != 5u && os != 6u && os != 7u) {
        return 0;
    }
    for (unsigned p = 0; p < VDM_VI_PORT_NUM; ++p) {
        std::lock_guard<std::mutex> g(g_viLock[p]);
        const VideoVdmViInfo &e = g_vi[p];
        // Skips ports that never got a unique name or have been pulled out, as well as other
        // device types.
        if (e.uniqueName[0] == '\0' || e.deviceType != deviceType) {
            continue;
        }
        // Text already in out is kept and continued. Names A and B with deviceType 3 give "A;B"
        // for kinds 2 and 5, and "A [3];B [3]" for kinds 6 and 7.
        if (!out.empty()) {
            out += ";";
        }
        out.append(e.portName, strnlen(e.portName, sizeof e.portName));
        if (os == 6u || os == 7u) {
            out += " [" + std::to_string(deviceType) + "]";
        }
    }
    return 0;
}

uint32_t VyraVideoVdmGetTerminalType(void)
{
    return static_cast<uint32_t>(CommGetTermType());
}

uint32_t VideoVdmGetSystemOs(void)
{
    return static_cast<uint32_t>(CommGetSystemOs());
}

int VyraVideoSetTermTypeToVdm(uint32_t termType)
{
    CommSetTermType(static_cast<int>(termType));
    return 0;
}

bool VyraVideoVdmIsTargetCpu(const char *name)
{
    return IsTargetCpu(name);
}

bool VyraVideoVdmIsTargetOs(const char *name)
{
    return IsTargetOs(name);
}

int VideoEnableViPort(uint32_t port, uint32_t enable)
{
    (void)CommPublicEnableVi(port, enable);
    return 0;
}

}  // extern "C"

namespace {
// -1 asks the system, 0 answers no and 1 answers yes.
std::atomic<int> g_adminOverride{-1};
}  // namespace

bool VdmIsAdmin()
{
    int o = g_adminOverride.load();
    return o >= 0 ? o != 0 : geteuid() == 0;
}

int VdmSeamSetAdmin(int admin)
{
    // Any negative value removes the override and any positive one counts as 1. The former setting
    // is returned, so a test can restore it.
    return g_adminOverride.exchange(admin < 0 ? -1 : (admin != 0 ? 1 : 0));
}
