#include "external_capture_manager.h"

#include <atomic>
#include <mutex>
#include <new>

#include "media_logger.h"
#include "video_capture.h"
#include "vyra_video_interface.h"

namespace {

const char *const kFile = "ExternalCaptureManager";

// One callback for the whole library: written on the server's task, read on the engine's
// thread whenever it calls.
std::atomic<ExternalCaptureCallback> g_videoCallback{nullptr};

// The engine calls its kind-0 callbacks with one value.
constexpr uint32_t kValueCallbackKind = 0;

} // namespace

int ExternalCaptureVideoCallback(uint32_t value)
{
    ExternalCaptureCallback callback = g_videoCallback.load();
    if (callback == nullptr) {
        return -1;
    }
    callback(0, 0, value);
    return 0;
}

ExternalCaptureManager::ExternalCaptureManager()
    : MediaDeviceIn(static_cast<int>(kDeviceExternalCapture), "device_external_capture")
{
}

ExternalCaptureManager::~ExternalCaptureManager()
{
    MediaConfigRemoveListener(*this);
}

void *ExternalCaptureManager::Interfaces()
{
    return static_cast<IExternalCaptureManager *>(this);
}

MediaControl *ExternalCaptureManager::CreateControl(unsigned deviceId)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    PortInfo *port = GetDevicePortById(deviceId);
    if (port == nullptr) {
        // An id this device does not know still captures: on its first port.
        std::vector<PortInfo *> ports = GetDevicePort();
        if (ports.empty()) {
            MediaLogger::LogPrint(MediaLogger::ERROR, "CreateControl", kFile, __LINE__, "no device.");
            return nullptr;
        }
        port = ports.front();
    }
    uint32_t videoPort = port->GetVideoPort();
    auto *capture = new (std::nothrow) VideoCapture(*this, videoPort);
    if (capture == nullptr) {
        MediaLogger::LogPrint(MediaLogger::ERROR, "CreateControl", kFile, __LINE__, "create controller failed.");
        return nullptr;
    }
    MediaLogger::LogPrint(MediaLogger::INFO, "CreateControl", kFile, __LINE__, "create videoPort %u", videoPort);
    return capture;
}

void ExternalCaptureManager::DestoryControl(MediaControl &control)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    delete &control;
}

void ExternalCaptureManager::OnRegisterMedia(const Parameters &)
{
    InitDevice();
}

void ExternalCaptureManager::OnDeregisterMedia()
{
    ClearController();
}

void ExternalCaptureManager::onBootEvent()
{
    RefreshInfo();
}

bool ExternalCaptureManager::IsVideoTypeMatch(int type)
{
    return type == kExternalCapturePortType;
}

void ExternalCaptureManager::SetVideoCallback(uint32_t deviceId, void *callback)
{
    // Stored before anything is checked: a null callback clears it, and an unknown device still
    // replaces the one serving the ports registered earlier.
    g_videoCallback.store(reinterpret_cast<ExternalCaptureCallback>(callback));
    if (callback == nullptr) {
        MediaLogger::LogPrint(MediaLogger::ERROR, "SetVideoCallback", kFile, __LINE__, "callback is nullptr, device %#x",
                              deviceId);
        return;
    }
    PortInfo *port = GetDevicePortById(deviceId);
    if (port == nullptr) {
        MediaLogger::LogPrint(MediaLogger::ERROR, "SetVideoCallback", kFile, __LINE__, "set callback error, device %#x",
                              deviceId);
        return;
    }
    VyraVideoVioCallbackParam param{};
    param.kind = kValueCallbackKind;
    // The record holds a callback of no particular signature; the kind tells the engine which
    // one it is.
    param.callback = reinterpret_cast<VyraVideoVioCallbackFunc>(&ExternalCaptureVideoCallback);
    (void)VyraVideoSetVioCallback(port->GetVideoPort(), &param);
}
