#include "virtual_camera.h"

#include "vyra_vdev.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <list>
#include <map>
#include <new>

namespace {

constexpr uint32_t kMinWidth = 320u;
constexpr uint32_t kMinHeight = 180u;
constexpr uint32_t kMaxWidth = 1920u;
constexpr uint32_t kMaxHeight = 1080u;
constexpr uint32_t kThinning = 600u;
constexpr unsigned kVoModeVirtualCamera = 4u;
constexpr uint64_t kIntervalUnitsPerSecond = 10000000ull;

std::mutex g_callbackLock;
VdmRegisterFunctionParam g_vdmCallback{};

VdmRegisterFunctionParam Callbacks()
{
    std::lock_guard<std::mutex> g(g_callbackLock);
    return g_vdmCallback;
}

// The process's state is never destroyed: the teardown at unload and threads still ending then
// may use it whatever order the runtime destroys static objects in.
std::mutex g_registryLock;
std::map<uint32_t, std::shared_ptr<VirtualCamera>> &g_registry = *new std::map<uint32_t, std::shared_ptr<VirtualCamera>>;

// The short-lived threads of stream requests and closed reports, counted so that the teardown
// waits for them.
std::mutex g_helperLock;
std::condition_variable &g_helperIdle = *new std::condition_variable;
uint32_t g_helpers = 0;

template <class F> void RunHelper(F f)
{
    {
        std::lock_guard<std::mutex> g(g_helperLock);
        ++g_helpers;
    }
    std::thread([f] {
        f();
        std::lock_guard<std::mutex> g(g_helperLock);
        if (--g_helpers == 0u) {
            g_helperIdle.notify_all();
        }
    }).detach();
}
std::atomic<uint32_t> g_missCount{0};
std::atomic<uint32_t> g_dropCount{0};

}  // namespace

bool VirCamParseStatus(const uint8_t *bytes, size_t len, VirCamDeviceStatus *out)
{
    if (bytes == nullptr || out == nullptr || len != sizeof(VirCamDeviceStatus)) {
        return false;
    }
    std::memcpy(out, bytes, sizeof *out);
    out->interval = out->interval != 0u ? kIntervalUnitsPerSecond / out->interval : 0u;
    return true;
}

VirtualCamera::~VirtualCamera()
{
    if (opened_.load()) {
        (void)Close();
    }
    if (device_ != nullptr) {
        VyraVcamClose(device_);
    }
}

int VirtualCamera::RegisterVdmCallback(const VdmRegisterFunctionParam &param)
{
    std::lock_guard<std::mutex> g(g_callbackLock);
    g_vdmCallback = param;  // the whole record, whatever the width of its pointers
    g_vdmCallback.registered = 1u;
    return 0;
}

std::shared_ptr<VirtualCamera> VirtualCamera::CreateInstanceByUnique(uint32_t id)
{
    std::lock_guard<std::mutex> g(g_registryLock);
    std::shared_ptr<VirtualCamera> &cam = g_registry[id];
    if (!cam) {
        cam = std::make_shared<VirtualCamera>(id);
    }
    VDM_LOG_INFO("Create Virtual camera[%d] success!", static_cast<int>(id));
    return cam;
}

std::shared_ptr<VirtualCamera> VirtualCamera::GetInstanceByUnique(uint32_t id)
{
    std::lock_guard<std::mutex> g(g_registryLock);
    auto it = g_registry.find(id);
    if (it == g_registry.end()) {
        if (g_missCount.fetch_add(1u) % kThinning == 0u) {
            VDM_LOG_ERR("Virtual camera[%d] is not existed", static_cast<int>(id));
        }
        return nullptr;
    }
    g_missCount.store(0u);
    return it->second;
}

int VirtualCamera::DeleteInstanceByUnique(uint32_t id)
{
    std::shared_ptr<VirtualCamera> cam;
    {
        std::lock_guard<std::mutex> g(g_registryLock);
        auto it = g_registry.find(id);
        if (it == g_registry.end()) {
            return 1;
        }
        cam = std::move(it->second);
        g_registry.erase(it);
    }
    return 0;  // the camera goes with its last reference, outside the registry's lock
}

VirCamDeviceStatus VirtualCamera::Status()
{
    std::lock_guard<std::mutex> g(statusLock_);
    return status_;
}

int VirtualCamera::SetCameraVisibility(bool visible)
{
    if (!VdmIsAdmin()) {
        return SetCameraVisibilityNormal(visible);
    }
    VDM_LOG_INFO("admin user");
    int rc = VyraVcamSetVisibility(visible ? 1 : 0);
    if (rc != 0) {
        VDM_LOG_ERR("VirCam[%u] SetVisibility[%d] status[%u], ret[0x%x][%s]", id_, visible ? 1 : 0, 0u,
                    static_cast<unsigned>(rc), VyraVcamStrError(rc));
        VDM_TRACE(JBXV_TRACE_ERROR, "VirCam[%u] SetVisibility[%d] failed", id_, visible ? 1 : 0);
        return 1;
    }
    VDM_LOG_INFO("VirCam[%u] SetVisibility[%d] status[%u], success", id_, visible ? 1 : 0, 0u);
    return 0;
}

// A user who is not an administrator asks the virtual-device service to show or hide the camera.
int VirtualCamera::SetCameraVisibilityNormal(bool visible)
{
    VDM_LOG_INFO("normal user");
    int32_t result = 0;
    int rc = VyraVdevSetVisibility(visible ? 1 : 0, &result);
    if (rc == VYRA_VDEV_ERR_SERVICE || rc == VYRA_VDEV_ERR_PEER) {
        VDM_LOG_ERR("VirCam[%u] CoCreateInstance failed! errno [0x%x][%s]", id_, static_cast<unsigned>(rc),
                    VyraVdevStrError(rc));
        VDM_TRACE(JBXV_TRACE_ERROR, "VirCam[%u] CoCreateInstance failed!", id_);
        return 1;
    }
    if (rc != VYRA_VDEV_OK || result != 0) {
        const int code = rc != VYRA_VDEV_OK ? rc : result;
        VDM_LOG_ERR("VirCam[%u] SetVisibility [%d], ret [0x%x][%s]", id_, visible ? 1 : 0, static_cast<unsigned>(code),
                    rc != VYRA_VDEV_OK ? VyraVdevStrError(rc) : "refused by the service");
        VDM_TRACE(JBXV_TRACE_ERROR, "VirCam[%u] SetVisibility [%d] failed", id_, visible ? 1 : 0);
        return 1;
    }
    VDM_LOG_INFO("VirCam[%u] SetVisibility [%d] success", id_, visible ? 1 : 0);
    return 0;
}

int VirtualCamera::Open()
{
    std::lock_guard<std::mutex> g(lock_);
    if (opened_.load()) {
        VDM_LOG_INFO("VirCam[%u] has been opened!", id_);
        return 0;
    }
    if (SetCameraVisibility(true) != 0) {
        VDM_LOG_ERR("failed to set VirCam[%u] visible.", id_);
        return 1;
    }
    // Marked before the listener starts: it ends as soon as it finds the camera not open.
    opened_.store(true);
    if (OpenDevice() != 0) {
        opened_.store(false);
        VDM_LOG_ERR("failed to set VirCam[%u] visible.", id_);
        return 1;
    }
    VDM_LOG_INFO("VirCam[%u] open success!", id_);
    return 0;
}

int VirtualCamera::OpenDevice()
{
    int rc = VyraVcamOpen(&device_);
    if (rc != 0) {
        VDM_LOG_ERR("open file [%s] failed!", "CorvalinkVCamera");
        VDM_LOG_ERR("failed to open %s", "CorvalinkVCamera");
        device_ = nullptr;  // nothing of a failed open is kept
        return 1;
    }
    listener_ = std::thread([self = shared_from_this()] { self->ListenStatusChange(); });
    VDM_LOG_INFO("VirCam[%u] OpenDevice success!", id_);
    return 0;
}

int VirtualCamera::CloseDevice()
{
    if (device_ != nullptr) {
        VyraVcamWake(device_);
    }
    if (listener_.joinable()) {
        listener_.join();
    }
    if (device_ != nullptr) {
        VyraVcamClose(device_);
        device_ = nullptr;
    }
    VDM_LOG_INFO("VirCam[%u] CloseDevice success!", id_);
    return 0;
}

void VirtualCamera::ListenStatusChange()
{
    VDM_LOG_INFO("VirCam[%u] begin to listen status change", id_);
    VyraVcam *dev = device_;  // valid until CloseDevice has joined this thread
    while (opened_.load()) {
        uint8_t raw[VYRA_VCAM_STATUS_SIZE];
        int n = VyraVcamReadStatus(dev, raw, sizeof raw);
        VirCamDeviceStatus st;
        if (n < 0 || !VirCamParseStatus(raw, static_cast<size_t>(n), &st)) {
            VDM_LOG_ERR("VirCam[%u] get device status failed", id_);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        {
            // Published whole under a lock of its own, which Close never holds while joining.
            std::lock_guard<std::mutex> g(statusLock_);
            status_ = st;
        }
        if (st.state == 2u) {
            RequestStreamEvent();
        } else if (st.state == 0u) {
            RunHelper([self = shared_from_this()] { self->OnCameraClosed(); });
        }
        (void)VyraVcamWait(dev);
    }
}

void VirtualCamera::RequestStreamEvent()
{
    RunHelper([self = shared_from_this()] {
        VirCamDeviceStatus st;
        {
            std::lock_guard<std::mutex> g(self->lock_);
            if (!self->opened_.load()) {
                return;
            }
            st = self->Status();
            // Buffers of the driver's size, whatever is reported to the engine.
            self->scaleBuffer_.reset(new (std::nothrow)
                                         OsvGraphicBuffer(st.width, st.height, VLINK_FORMAT_I420, false, false));
            if (!self->scaleBuffer_ || !self->scaleBuffer_->IsAvailable()) {
                self->scaleBuffer_.reset();
                self->outputBuffer_.reset();
                VDM_LOG_ERR("create OsvGraphicBuffer fail!");
                VDM_TRACE(JBXV_TRACE_ERROR, "create OsvGraphicBuffer fail!");
                return;
            }
            self->outputBuffer_.reset(new (std::nothrow) OsvGraphicBuffer(st.width, st.height,
                                                                          VLINK_FORMAT_VCAM_OUTPUT, false, false));
            if (!self->outputBuffer_ || !self->outputBuffer_->IsAvailable()) {
                self->outputBuffer_.reset();
                VDM_LOG_ERR("create OsvGraphicBuffer fail!");
                VDM_TRACE(JBXV_TRACE_ERROR, "create OsvGraphicBuffer fail!");
                return;
            }
        }
        self->OnCameraOpened(st.width, st.height, static_cast<uint32_t>(st.interval), st.fourcc);
    });
}

void VirtualCamera::OnCameraOpened(uint32_t width, uint32_t height, uint32_t fps, uint32_t fourcc)
{
    VdmRegisterFunctionParam cb = Callbacks();
    if (cb.registered != 1u) {
        VDM_LOG_ERR("VirCam[%u] hasn't register vdm callback!", id_);
        return;
    }
    if (fourcc != VIRCAM_FOURCC_YUY2 && fourcc != VIRCAM_FOURCC_MJPG) {
        VDM_LOG_ERR("VirCam[%u] not support format[%u]!", id_, fourcc);
        return;
    }
    if (width < kMinWidth || height < kMinHeight) {
        VDM_LOG_INFO("VirCam[%u] request w[%u]h[%u], change to min w[%u]h[%u]!", id_, width, height, kMinWidth,
                     kMinHeight);
        width = kMinWidth;
        height = kMinHeight;
    } else if (width > kMaxWidth || height > kMaxHeight) {
        VDM_LOG_ERR("VirCam[%u] request w[%u]h[%u] error, exceed max w[%u]h[%u]!", id_, width, height, kMaxWidth,
                    kMaxHeight);
        return;
    }
    VDM_LOG_INFO("VirCam[%u] request stream, width[%u] height[%u] fps[%u] format[%u]", id_, width, height, fps, fourcc);
    if (cb.voPortPlug(id_, kVoModeVirtualCamera) != 0) {
        VDM_LOG_INFO("vo[%u] fail to report PlugIn event!", id_);
    }
    VyraVideoVdmInfo info;
    std::memset(&info, 0, sizeof info);
    info.width = static_cast<uint16_t>(width);
    info.height = static_cast<uint16_t>(height);
    info.fps = static_cast<uint8_t>(fps & 0xFFu);
    std::list<VyraVideoVdmInfo> caps{info};
    if (cb.ddcInfo(id_, caps) != 0) {
        VDM_LOG_INFO("vo[%u] fail to report resolution change event!", id_);
    }
}

void VirtualCamera::OnCameraClosed()
{
    VdmRegisterFunctionParam cb = Callbacks();
    if (cb.registered != 1u) {
        VDM_LOG_ERR("VirCam[%u] hasn't register vdm callback!", id_);
        return;
    }
    VDM_LOG_INFO("VirCam[%u] OnCameraClosed!", id_);
    VyraVideoVdmInfo info;
    std::memset(&info, 0, sizeof info);
    std::list<VyraVideoVdmInfo> caps{info};
    if (cb.ddcInfo(id_, caps) != 0) {
        VDM_LOG_INFO("vo[%u] fail to report resolution change event!", id_);
    }
    if (cb.voPortOut(id_) != 0) {
        VDM_LOG_INFO("vo[%u] fail to report PlugOut event!", id_);
    }
}

int VirtualCamera::ProcessFrame(const void *data, uint32_t len)
{
    if (data == nullptr) {
        VDM_LOG_ERR("%s is NULL!", "data");
        VDM_TRACE(JBXV_TRACE_ERROR, "%s is NULL!", "data");
        return 1;
    }
    if (len != sizeof(VdmVirCamFrameInfo)) {
        VDM_TRACE(JBXV_TRACE_ERROR, "%s is Invalid![0x%x][0x%x]", "dataLen", len,
                  static_cast<unsigned>(sizeof(VdmVirCamFrameInfo)));
        return 1;
    }
    VdmVirCamFrameInfo imgInfo;
    std::memcpy(&imgInfo, data, sizeof imgInfo);
    std::lock_guard<std::mutex> g(lock_);
    VirCamDeviceStatus st = Status();
    if (!opened_.load() || st.state == 0u || !scaleBuffer_ || !outputBuffer_) {
        if (g_dropCount.fetch_add(1u) % kThinning == 0u) {
            VDM_LOG_INFO("VirCam[%u] has been closed!", id_);
        }
        return 0;
    }
    g_dropCount.store(0u);
    OsvGraphicBuffer *picture = imgInfo.pstVideoFrame;
    if (picture == nullptr) {
        VDM_LOG_ERR("%s is NULL!", "imgInfo->pstVideoFrame");
        VDM_TRACE(JBXV_TRACE_ERROR, "%s is NULL!", "imgInfo->pstVideoFrame");
        return 1;
    }
    // The buffers are of the size the consumer asked for; the engine's picture is scaled to it
    // only when it differs.
    OsvGraphicBuffer *source = picture;
    if (picture->GetWidth() != scaleBuffer_->GetWidth() || picture->GetHeight() != scaleBuffer_->GetHeight()) {
        int rc = I420Scale(picture, scaleBuffer_.get());
        if (rc != 0) {
            VDM_LOG_ERR("I420Scale failed! ret [%d]", rc);
            VDM_TRACE(JBXV_TRACE_ERROR, "I420Scale failed! ret [%d]", rc);
            return 1;
        }
        source = scaleBuffer_.get();
    }
    int n;
    if (st.fourcc == VIRCAM_FOURCC_MJPG) {
        n = I420ToJPEG(source, kVirCamJpegQuality, outputBuffer_.get());
    } else if (st.fourcc == VIRCAM_FOURCC_YUY2) {
        n = I420ToYUY2(source, outputBuffer_.get());
    } else {
        return 1;
    }
    OsvGraphicBufferAddr addr;
    outputBuffer_->GetImageAddr(addr);
    if (n <= 0 || device_ == nullptr || VyraVcamWrite(device_, addr.addr[0], static_cast<uint32_t>(n)) != n) {
        VDM_LOG_ERR("Write Buffer to virtual camera failed!");
        return 1;
    }
    return 0;
}

int VirtualCamera::Close()
{
    std::lock_guard<std::mutex> g(lock_);
    if (!opened_.load()) {
        VDM_LOG_INFO("VirCam[%u] has been closed!", id_);
        return 0;
    }
    opened_.store(false);
    (void)CloseDevice();
    const uint32_t state = Status().state;
    if (state != 0u) {
        VDM_LOG_INFO("VirCam[%u] force report pullout!", id_);
        OnCameraClosed();
    }
    VDM_LOG_INFO("VirCam status: %d", static_cast<int>(state));
    if (state == 0u) {
        (void)SetCameraVisibility(false);  // a camera still consumed stays visible
    }
    scaleBuffer_.reset();
    outputBuffer_.reset();
    VDM_LOG_INFO("VirCam[%u] close success!", id_);
    return 0;
}

void VirCamCloseAll()
{
    std::map<uint32_t, std::shared_ptr<VirtualCamera>> cams;
    {
        std::lock_guard<std::mutex> g(g_registryLock);
        cams.swap(g_registry);
    }
    for (auto &c : cams) {
        (void)c.second->Close();
    }
    cams.clear();
    std::unique_lock<std::mutex> g(g_helperLock);
    g_helperIdle.wait(g, [] { return g_helpers == 0u; });
}

void VirCamSeamReset()
{
    std::map<uint32_t, std::shared_ptr<VirtualCamera>> old;
    {
        std::lock_guard<std::mutex> g(g_registryLock);
        old.swap(g_registry);
    }
    old.clear();
    std::lock_guard<std::mutex> g(g_callbackLock);
    g_vdmCallback = VdmRegisterFunctionParam{};
    g_missCount.store(0u);
    g_dropCount.store(0u);
}
