#include "camera_manager.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

constexpr uint32_t kFourccMjpg = VYRA_CAMERA_FOURCC_MJPG;
constexpr uint32_t kFourccI420 = VYRA_CAMERA_FOURCC_I420;
constexpr uint32_t kDefaultWidth = 1920;
constexpr uint32_t kDefaultHeight = 1080;
constexpr uint32_t kDefaultFps = 30;

struct Size {
    uint32_t width;
    uint32_t height;
};
constexpr Size kAllowed[] = {{1920, 1080}, {1280, 720}, {640, 360}};

std::mutex g_instanceLock;
CameraDeviceManager *g_instance = nullptr;
std::atomic<bool> g_manual{false};

bool RealWait(std::condition_variable &wake, std::unique_lock<std::mutex> &lock, uint32_t ms, const bool &running)
{
    return wake.wait_for(lock, std::chrono::milliseconds(ms), [&running] { return !running; });
}
std::atomic<VdmCameraWaitFunc> g_wait{RealWait};

bool Allowed(uint32_t w, uint32_t h)
{
    for (const Size &s : kAllowed) {
        if (s.width == w && s.height == h) {
            return true;
        }
    }
    return false;
}

bool CopyName(char *dst, size_t room, const std::string &text)
{
    if (text.size() >= room) {
        VDM_LOG_ERR("strcpy_s failed");
        dst[0] = '\0';
        return false;
    }
    std::memcpy(dst, text.c_str(), text.size() + 1);
    return true;
}

} // namespace

CameraDeviceManager *CameraDeviceManager::GetInstance()
{
    std::lock_guard<std::mutex> g(g_instanceLock);
    if (g_instance == nullptr) {
        g_instance = new CameraDeviceManager();
    }
    return g_instance;
}

CameraDeviceManager::CameraDeviceManager()
{
    VDM_LOG_INFO("CameraDeviceManager");
    for (uint32_t p = kCameraFirstPort; p <= kCameraLastPort; ++p) {
        m_portMap[p] = false;
    }
}

CameraDeviceManager::~CameraDeviceManager()
{
    VDM_LOG_INFO("~CameraDeviceManager");
    Stop();
    Clear();
}

void CameraDeviceManager::Start()
{
    if (g_manual.load()) {
        return;
    }
    std::lock_guard<std::mutex> g(m_runLock);
    if (m_running) {
        return;
    }
    m_running = true;
    try {
        m_thread = std::thread([this] {
            (void)pthread_setname_np(pthread_self(), "CAMERA_MONITOR");
            (void)MonitorCameraInfo();
        });
    } catch (...) {
        m_running = false;
        VDM_LOG_ERR("OsPthreadCreate CameraMonitorThread failed!");
    }
}

void CameraDeviceManager::Stop()
{
    std::thread t;
    {
        std::lock_guard<std::mutex> g(m_runLock);
        m_running = false;
        t = std::move(m_thread);
    }
    m_wake.notify_all();
    if (t.joinable()) {
        t.join();
    }
}

int CameraDeviceManager::RegisterVdmCallback(VdmRegisterFunctionParam param)
{
    // Written once, then published by the registered word (release; the loop reads acquire).
    if (m_registered.load(std::memory_order_acquire) == 0u) {
        m_callbacks = param;
        m_callbacks.registered = 1u;
        m_registered.store(1u, std::memory_order_release);
    }
    return 0;
}

void CameraDeviceManager::Clear()
{
    m_devices.clear();
    m_deviceCount = 0;
}

int CameraDeviceManager::GetDevicesList()
{
    Clear();
    uint32_t count = 0;
    int rc = VyraCameraEnumerate(nullptr, 0, &count);
    if (rc == VYRA_CAMERA_OK && count != 0) {
        m_devices.resize(count);
        rc = VyraCameraEnumerate(m_devices.data(), count, &count);
        m_devices.resize(std::min<size_t>(count, m_devices.size()));
    }
    if (rc != VYRA_CAMERA_OK) {
        VDM_LOG_ERR("MFEnumDeviceSources failed, ret: 0x%lx", static_cast<unsigned long>(static_cast<long>(rc)));
        Clear();
        return -1;
    }
    m_deviceCount = static_cast<uint32_t>(m_devices.size());
    return 0;
}

uint32_t CameraDeviceManager::ImageFormatConvert(uint32_t subtypeFourcc)
{
    if (subtypeFourcc == kFourccMjpg) {
        return CAMERA_FORMAT_ID_MJPG;
    }
    if (subtypeFourcc == kFourccI420) {
        return CAMERA_FORMAT_ID_I420;
    }
    return CAMERA_FORMAT_ID_OTHER;
}

int CameraDeviceManager::QuerySupportedFormats(const std::string &symbolicLink,
                                               std::map<uint32_t, std::vector<ResolutionFormat>> &formats)
{
    std::vector<VyraCameraMediaType> types(VYRA_CAMERA_TYPES_MAX);
    uint32_t count = 0;
    int rc = VyraCameraQueryMediaTypes(symbolicLink.c_str(), types.data(), VYRA_CAMERA_TYPES_MAX, &count);
    if (rc != VYRA_CAMERA_OK) {
        VDM_LOG_ERR("GetpTypeByIndex failed, ret: 0x%lx", static_cast<unsigned long>(static_cast<long>(rc)));
        return 1;
    }
    types.resize(std::min<size_t>(count, types.size()));
    for (const VyraCameraMediaType &t : types) {
        uint32_t id = ImageFormatConvert(t.fourcc);
        if (id == CAMERA_FORMAT_ID_OTHER) {
            continue;
        }
        if (t.rateNumerator == 0 || t.rateDenominator == 0) {
            VDM_LOG_ERR("MF_MT_FRAME_RATE failed! frameRateN: %u, frameRateD: %u, ret: 0x%lx", t.rateNumerator,
                        t.rateDenominator, 0ul);
            continue;
        }
        ResolutionFormat f{t.width, t.height, t.rateNumerator / t.rateDenominator, t.fourcc, id};
        std::vector<ResolutionFormat> &list = formats[id];
        // Wider first, then faster; the height is not compared.
        auto at = std::upper_bound(list.begin(), list.end(), f, [](const ResolutionFormat &a, const ResolutionFormat &b) {
            return a.width != b.width ? a.width > b.width : a.fps > b.fps;
        });
        list.insert(at, f);
    }
    return 0;
}

void CameraDeviceManager::UpdateCameraInfo()
{
    (void)GetDevicesList();
    if (m_deviceCount == m_lastCount) {
        return; // nothing changed (a swap of two cameras goes unnoticed until the count changes)
    }
    m_lastCount = m_deviceCount;
    m_deviceMap.clear();
    for (uint32_t i = 0; i < m_devices.size(); ++i) {
        CameraInfo info;
        info.friendlyName.assign(m_devices[i].friendlyName, strnlen(m_devices[i].friendlyName, VYRA_CAMERA_NAME_MAX));
        info.symbolicLink.assign(m_devices[i].symbolicLink, strnlen(m_devices[i].symbolicLink, VYRA_CAMERA_LINK_MAX));
        if (m_deviceMap.count(info.symbolicLink) != 0) {
            VDM_LOG_ERR("symbolicLink is invalid");
            continue;
        }
        std::map<uint32_t, std::vector<ResolutionFormat>> formats;
        (void)QuerySupportedFormats(info.symbolicLink, formats);
        for (const auto &entry : formats) { // format ids ascending; a later one overrides
            for (const ResolutionFormat &f : entry.second) {
                if (f.width == kDefaultWidth && f.height == kDefaultHeight && f.fps == kDefaultFps) {
                    break; // the current choice stays
                }
                if (f.width <= 1920 && f.fps >= 25 && f.fps <= 30 && Allowed(f.width, f.height)) {
                    info.width = f.width;
                    info.height = f.height;
                    info.fps = f.fps;
                    break;
                }
            }
        }
        m_deviceMap[info.symbolicLink] = info;
    }
}

int CameraDeviceManager::FindIdleViPort(unsigned &port)
{
    for (const auto &p : m_portMap) {
        if (!p.second) {
            port = p.first;
            return 0;
        }
    }
    return 1;
}

void CameraDeviceManager::ConvertToVdmInfo(const CameraInfo &info, VideoVdmViInfo &out)
{
    std::memset(&out, 0, sizeof out);
    out.port = info.port;
    out.plug = info.plug;
    out.width = info.width;
    out.height = info.height;
    out.fps = info.fps;
    out.colorSpace = 0;
    out.colorDepth = 2;
    (void)CopyName(out.portName, sizeof out.portName - 1, info.friendlyName);
    (void)CopyName(out.uniqueName, sizeof out.uniqueName - 1, info.symbolicLink);
}

void CameraDeviceManager::PullOutOrResolutionChange(std::map<std::string, VideoVdmViInfo> &reported,
                                                    std::vector<std::string> &drop)
{
    const VdmRegisterFunctionParam &cb = m_callbacks;
    for (auto &entry : reported) {
        VideoVdmViInfo &rec = entry.second;
        auto dev = m_deviceMap.find(entry.first);
        if (dev == m_deviceMap.end()) {
            auto port = m_portMap.find(rec.port);
            if (port != m_portMap.end() && port->second) {
                port->second = false;
            } else {
                VDM_LOG_ERR("the viPort[%u] is invalid", rec.port);
            }
            rec.plug = 0;
            drop.push_back(entry.first);
            (void)cb.viPortOut(rec.port);
            continue;
        }
        const CameraInfo &c = dev->second;
        if (c.width != rec.width || c.height != rec.height || c.fps != rec.fps) {
            CameraInfo now = c;
            now.port = rec.port;
            now.plug = rec.plug;
            ConvertToVdmInfo(now, rec);
            (void)cb.viPixelInfo(rec.port, rec);
        }
    }
}

void CameraDeviceManager::DealDevInsert(std::map<std::string, VideoVdmViInfo> &reported)
{
    const VdmRegisterFunctionParam &cb = m_callbacks;
    for (auto &entry : m_deviceMap) {
        if (reported.count(entry.first) != 0) {
            continue;
        }
        unsigned port = 0;
        if (FindIdleViPort(port) != 0) {
            VDM_LOG_DEBUG("not idle viPort");
            return; // tried again on the next pass
        }
        m_portMap[port] = true;
        CameraInfo &c = entry.second;
        c.plug = 1;
        (void)cb.viPortPlug(port, VDM_VI_DEVICE_CAMERA, c.friendlyName.c_str(), c.symbolicLink.c_str(), true);
        c.port = port;
        VideoVdmViInfo rec;
        ConvertToVdmInfo(c, rec);
        reported[entry.first] = rec;
        (void)cb.viPixelInfo(port, reported[entry.first]);
    }
}

void CameraDeviceManager::MonitorPass()
{
    UpdateCameraInfo();
    if (m_registered.load(std::memory_order_acquire) != 1u) {
        return; // cameras present now are reported on the first pass after registration
    }
    m_drop.clear();
    PullOutOrResolutionChange(m_reported, m_drop);
    for (const std::string &link : m_drop) {
        m_reported.erase(link);
    }
    DealDevInsert(m_reported);
}

int CameraDeviceManager::MonitorCameraInfo()
{
    m_lastCount = 0;
    std::unique_lock<std::mutex> g(m_runLock);
    while (m_running) {
        g.unlock();
        MonitorPass();
        g.lock();
        // Stop wakes the wait; the flag is read under the lock.
        (void)g_wait.load()(m_wake, g, kCameraPassMs, m_running);
    }
    return 0;
}

void VdmCameraManagerStop()
{
    CameraDeviceManager *m = nullptr;
    {
        std::lock_guard<std::mutex> g(g_instanceLock);
        m = g_instance;
    }
    if (m != nullptr) {
        m->Stop();
    }
}

int VdmCameraSideRegister(VdmRegisterFunctionParam param)
{
    CameraDeviceManager *m = CameraDeviceManager::GetInstance();
    m->Start();
    if (m->RegisterVdmCallback(param) != 0) {
        VDM_LOG_ERR("memcpy_s vdmCallback failed!");
        return -1;
    }
    return 0;
}

void VdmCameraSeamSetManual(bool manual) { g_manual.store(manual); }

void VdmCameraSeamSetWait(VdmCameraWaitFunc wait) { g_wait.store(wait == nullptr ? RealWait : wait); }

void VdmCameraSeamReset()
{
    std::lock_guard<std::mutex> g(g_instanceLock);
    if (g_instance != nullptr) {
        g_instance->Stop();
        delete g_instance;
        g_instance = nullptr;
    }
}
