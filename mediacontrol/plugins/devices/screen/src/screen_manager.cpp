#include "screen_manager.h"

#include <atomic>
#include <new>

#include "display_control.h"
#include "media_logger.h"
#include "vyra_video_interface.h"

namespace {

const char *const kFile = "ScreenManager";
// The port type of the engine's local screen outputs.
constexpr int kScreenPortType = 0;
// The record kind of a window callback.
constexpr uint32_t kWindowCallbackKind = 1;

#define SCREEN_LOG(level, function, ...) MediaLogger::LogPrint(MediaLogger::level, function, kFile, __LINE__, __VA_ARGS__)

// Written on the server task, read on the video engine's thread.
std::atomic<ScreenWindowCallback> g_callBack{nullptr};

} // namespace

int ScreenVideoCallback(uint32_t windowHandle, uint32_t value)
{
    ScreenWindowCallback callback = g_callBack.load();
    if (callback == nullptr) {
        SCREEN_LOG(WARN, "ScreenVideoCallback", "ScreenVideoCallback g_callBack is nullptr, winHandle=%u", windowHandle);
        return -1;
    }
    (void)callback(kWindowCallbackKind, windowHandle, value);
    return 0;
}

ScreenManager::ScreenManager() : MediaDeviceOut(static_cast<int>(DEVICE_SCREEN), "ScreenManager") {}

ScreenManager::~ScreenManager()
{
    MediaConfigRemoveListener(*this);
}

void *ScreenManager::Interfaces()
{
    return static_cast<IScreenManager *>(this);
}

void ScreenManager::OnRegisterMedia(const Parameters &)
{
    InitDevice();
    for (PortInfo *port : GetDevicePort()) {
        if (port == nullptr) {
            SCREEN_LOG(ERROR, "OnRegisterMedia", "info is null");
            continue;
        }
        MediaControl *control = OpenControlById(port->GetDeviceId());
        if (control == nullptr) {
            SCREEN_LOG(ERROR, "OnRegisterMedia", "create screen failed.");
            continue;
        }
        (void)control->Start();
    }
}

void ScreenManager::onBootEvent()
{
    RefreshInfo();
}

void ScreenManager::OnResourceEvent(IMedia::MediaBroadcastEvent event)
{
    if (event != IMedia::MEDIA_RESOURCE_EVENT) {
        return;
    }
    for (IMediaControl *control : GetController()) {
        auto *display = dynamic_cast<DisplayControl *>(control);
        if (display != nullptr) {
            display->ClearDisplayParam();
        }
    }
}

void ScreenManager::OnDeregisterMedia()
{
    ClearController();
    paramGroups.clear();
}

MediaControl *ScreenManager::CreateControl(unsigned deviceId)
{
    PortInfo *port = GetDevicePortById(deviceId);
    if (port == nullptr) {
        SCREEN_LOG(ERROR, "CreateControl", "cannot find id:%u!", deviceId);
        return nullptr;
    }
    std::unique_ptr<DisplayParamGroup> group(new (std::nothrow) DisplayParamGroup());
    if (group == nullptr) {
        SCREEN_LOG(ERROR, "CreateControl", "create paramGroup failed.");
    }
    auto *control = new (std::nothrow) DisplayControl(*this, port->GetVideoPort(), group.get());
    if (control == nullptr) {
        SCREEN_LOG(ERROR, "CreateControl", "create screen failed.");
        return nullptr;
    }
    if (group != nullptr) {
        paramGroups[control] = std::move(group);
    }
    port->RegisterController(control);
    return control;
}

void ScreenManager::DestoryControl(MediaControl &control)
{
    ClearControllerInfo(control);
    auto found = paramGroups.find(&control);
    delete &control;
    if (found != paramGroups.end()) {
        paramGroups.erase(found);
    }
}

bool ScreenManager::IsVideoTypeMatch(int type)
{
    return type == kScreenPortType;
}

DisplayParamGroup *ScreenManager::GroupOf(const MediaControl &control) const
{
    auto found = paramGroups.find(&control);
    return found != paramGroups.end() ? found->second.get() : nullptr;
}

void ScreenManager::SetVideoCallback(uint32_t deviceId, void *callback)
{
    SCREEN_LOG(INFO, "SetVideoCallback", "SetVideoCallback called, deviceId=%#x, callback=%p", deviceId, callback);
    g_callBack.store(reinterpret_cast<ScreenWindowCallback>(callback));
    if (callback == nullptr) {
        SCREEN_LOG(WARN, "SetVideoCallback", "callback is nullptr, device %#x", deviceId);
        return;
    }
    PortInfo *port = GetDevicePortById(deviceId);
    if (port == nullptr) {
        SCREEN_LOG(ERROR, "SetVideoCallback", "set callback error, device %#x", deviceId);
        return;
    }
    VyraVideoVioCallbackParam param{};
    param.kind = kWindowCallbackKind;
    // The record holds a callback of no particular signature; the kind tells the engine which.
    param.callback = reinterpret_cast<VyraVideoVioCallbackFunc>(&ScreenVideoCallback);
    (void)VyraVideoSetVioCallback(port->GetVideoPort(), &param);
    SCREEN_LOG(INFO, "SetVideoCallback", "SetVideoCallback success, deviceId=%#x", deviceId);
}

int ScreenManager::NotifyWindowDestroyed(uint64_t windowId)
{
    return VyraVideoVoNotifyWindowDestroyed(0, static_cast<uintptr_t>(windowId & 0xFFFFFFFFu));
}
