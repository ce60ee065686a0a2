// The layout requests of the clients, handed to the layout engine that a plug-in registers,
// and the conference call status that the layout and the devices follow. Without the layout
// plug-in every request takes its path for a missing interface.
#include <functional>

#include "media.h"
#include "media_absent_interfaces.h"
#include "media_config.h"
#include "media_http.h"
#include "media_json.h"
#include "media_server_internal.h"
#include "media_server_resource.h"
#include "media_server_stream.h"
#include "mic_manager_interface.h"

namespace {

const char *const kFile = "media_server_impl_layout";
} // namespace

const char *MediaCallStatusName(int32_t status)
{
    switch (status) {
    case 0:
        return "NOT_IN_CONF";
    case 1:
        return "IN_CONF";
    case 2:
        return "THIRD_CONF";
    default:
        return "UNKNOWN";
    }
}

void MediaSetCallStatus(int32_t status)
{
    MEDIA_SRV_LOG(INFO, "MediaSetCallStatus", kFile, "call status change into %s", MediaCallStatusName(status));
    if (auto *layout = MediaInterfaceOf<LayoutInterface>(kDeviceLayout)) {
        layout->SetCallStatus(status);
    }
    if (auto *mic = MediaInterfaceOf<MicManagerInterface>(kDeviceMic)) {
        mic->OnCallStatusChange(static_cast<uint32_t>(status));
    }
    if (auto *uvc = MediaInterfaceOf<UvcOutInterface>(kDeviceUvcOut)) {
        uvc->SetCallStatus(status);
    }
    // The presentation source device follows the status too; it is not part of this system
    // and has no interface here.
    if (status == 0) {
        MediaFreeStreamCreateByConf("VyraUIConf");
    }
}

namespace {

LayoutInterface *LayoutOf(const char *function)
{
    auto *layout = MediaInterfaceOf<LayoutInterface>(kDeviceLayout);
    if (layout == nullptr) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "Get layout interface error!");
    }
    return layout;
}

constexpr int32_t kOpenAppRefused = 16010042;
constexpr int32_t kOpenAppUnavailable = 16010043;
constexpr uint32_t kViewRemoteAux = 259;
constexpr uint32_t kViewWiredProjection = 771;
constexpr int32_t kOutputPolicyInvalid = 5;

} // namespace

int MediaRequestLayout(const std::string &text, uint32_t &value)
{
    MEDIA_SRV_LOG(INFO, "MediaRequestLayout", kFile, "MediaRequestLayout");
    LayoutInterface *layout = LayoutOf("MediaRequestLayout");
    if (layout == nullptr) {
        return -1;
    }
    layout->RequestLayout(text, value);
    return 0;
}

void MediaCancelLayout(uint32_t viewId)
{
    MEDIA_SRV_LOG(INFO, "MediaCancelLayout", kFile, "MediaCancelLayout %#x", viewId);
    if (LayoutInterface *layout = LayoutOf("MediaCancelLayout")) {
        layout->CancelLayout(viewId);
    }
}

void MediaClearAttribute(uint32_t streamId, uint32_t viewType)
{
    MEDIA_SRV_LOG(INFO, "MediaClearAttribute", kFile, "Stream:%#x clear attribute type:%#x", streamId, viewType);
    if (LayoutInterface *layout = LayoutOf("MediaClearAttribute")) {
        layout->ClearAttribute(streamId, viewType);
    }
}

void MediaReplaceStream(uint32_t streamId, uint32_t replacedId)
{
    MEDIA_SRV_LOG(INFO, "MediaReplaceStream", kFile, "ReplaceStream:streamId[%#x], replaced[%#x]", streamId,
                  replacedId);
    if (LayoutInterface *layout = LayoutOf("MediaReplaceStream")) {
        layout->ReplaceStream(streamId, replacedId);
    }
}

void MediaUpdateLayout(uint32_t viewId, const std::string &text, int32_t mode)
{
    MEDIA_SRV_LOG(INFO, "MediaUpdateLayout", kFile, "MediaUpdateLayout %#x to %#x", viewId,
                  static_cast<unsigned>(mode));
    LayoutInterface *layout = LayoutOf("MediaUpdateLayout");
    if (layout == nullptr) {
        return;
    }
    if (layout->IsPermissionNeeded(viewId, text) && !layout->RequestPermission(0)) {
        MEDIA_SRV_LOG(ERROR, "MediaUpdateLayout", kFile, "Get permision failed!");
        return;
    }
    layout->UpdateLayout(viewId, text, mode);
}

int32_t MediaHideView(uint32_t viewId, bool hidden)
{
    MEDIA_SRV_LOG(INFO, "MediaHideView", kFile, "HideView:viewId[%d], hidden[%d]", static_cast<int>(viewId),
                  hidden ? 1 : 0);
    LayoutInterface *layout = LayoutOf("MediaHideView");
    return layout != nullptr ? layout->HideView(viewId, hidden) : -1;
}

int32_t MediaReturnApplicationView(const std::string &packageName, const std::string &className, int32_t taskId)
{
    MEDIA_SRV_LOG(INFO, "MediaReturnApplicationView", kFile, "ReturnApplicationView:[%s],[%s],[%d]",
                  packageName.c_str(), className.c_str(), taskId);
    LayoutInterface *layout = LayoutOf("MediaReturnApplicationView");
    return layout != nullptr ? layout->ReturnApplicationView(packageName, className, taskId) : -1;
}

int32_t MediaOpenApplication(const std::string &packageName, const std::string &className)
{
    MEDIA_SRV_LOG(INFO, "MediaOpenApplication", kFile, "try to open application %s:%s", packageName.c_str(),
                  className.c_str());
    MediaJson payload;
    payload["packageName"] = MediaJson(packageName);
    payload["className"] = MediaJson(className);
    std::string text = payload.ToStyledString();
    LayoutInterface *layout = LayoutOf("MediaOpenApplication");
    if (layout == nullptr) {
        return -1;
    }
    int32_t ret = layout->OpenApplication(packageName, className);
    if (ret == 1) {
        return kOpenAppRefused;
    }
    if (ret == 2) {
        return kOpenAppUnavailable;
    }
    MediaSrvNotifySubscriber(VYRA_MEDIA_EVT_OPEN_APPLICATION, text.c_str(), static_cast<unsigned>(text.size() + 1));
    return 0;
}

int32_t MediaReturnHomeView()
{
    MEDIA_SRV_LOG(INFO, "MediaReturnHomeView", kFile, "ReturnHomeView");
    LayoutInterface *layout = LayoutOf("MediaReturnHomeView");
    if (layout == nullptr) {
        return -1;
    }
    layout->ReturnHomeView();
    return 0;
}

int32_t MediaAttachContent2Layout(uint32_t streamId, const MediaViewAttribute &attr)
{
    MEDIA_SRV_LOG(INFO, "MediaAttachContent2Layout", kFile, "bind stm:%#x,type:%#x,isSelectScreen:%u,screenId:%#x",
                  streamId, attr.viewType, static_cast<unsigned>(attr.isSelectScreen), attr.screenId);
    LayoutInterface *layout = LayoutOf("MediaAttachContent2Layout");
    if (layout == nullptr) {
        return -1;
    }
    return layout->AttachContent2Layout(streamId, attr.viewType, attr.scaleMode, attr.isSelectScreen, attr.screenId,
                                        attr.offsetX, attr.offsetY, attr.factorX, attr.factorY);
}

int32_t MediaMaximizeView(uint32_t viewId)
{
    MEDIA_SRV_LOG(INFO, "MediaMaximizeView", kFile, "MaximizeView:viewId[%#x]", viewId);
    LayoutInterface *layout = LayoutOf("MediaMaximizeView");
    if (layout == nullptr) {
        return -1;
    }
    layout->MaximizeView(viewId);
    return 0;
}

void MediaSwitchPipView(uint32_t viewId)
{
    MEDIA_SRV_LOG(INFO, "MediaSwitchPipView", kFile, "MediaSwitchPipView viewId %#x", viewId);
    if (LayoutInterface *layout = LayoutOf("MediaSwitchPipView")) {
        layout->SwitchPipView(viewId);
    }
}

void MediaUpdateView(uint32_t viewId, const std::string &text)
{
    MEDIA_SRV_LOG(INFO, "MediaUpdateView", kFile, "MediaUpdateView %s", text.c_str());
    if (LayoutInterface *layout = LayoutOf("MediaUpdateView")) {
        layout->UpdateView(viewId, text);
    }
}

void MediaSwitchScreen()
{
    MEDIA_SRV_LOG(INFO, "MediaSwitchScreen", kFile, "MediaSwitchScreen");
    if (LayoutInterface *layout = LayoutOf("MediaSwitchScreen")) {
        layout->SwitchScreen();
    }
}

void MediaClonePrimaryScreen(bool flag)
{
    MEDIA_SRV_LOG(INFO, "MediaClonePrimaryScreen", kFile, "MediaClonePrimaryScreen %d", flag ? 1 : 0);
    if (LayoutInterface *layout = LayoutOf("MediaClonePrimaryScreen")) {
        layout->ClonePrimaryScreen(flag);
    }
}

void MediaSetLayoutPolicy(int32_t policy)
{
    MEDIA_SRV_LOG(INFO, "MediaSetLayoutPolicy", kFile, "MediaSetLayoutPolicy %d", policy);
    if (LayoutInterface *layout = LayoutOf("MediaSetLayoutPolicy")) {
        layout->SetLayoutPolicy(policy);
    }
}

void MediaContentTimerTimeout(uint32_t type, uint32_t content, uint32_t view, uint32_t value)
{
    MEDIA_SRV_LOG(INFO, "MediaContentTimerTimeout", kFile, "content[%#x] view[%#x] type[%u] timer time out", content,
                  view, type);
    if (LayoutInterface *layout = LayoutOf("MediaContentTimerTimeout")) {
        layout->ContentTimerTimeout(type, content, view, value);
    }
}

bool MediaCanSwitchScreen()
{
    LayoutInterface *layout = LayoutOf("MediaCanSwitchScreen");
    return layout != nullptr && layout->CanSwitchScreen();
}

std::string MediaGetAvailableInfo()
{
    LayoutInterface *layout = LayoutOf("MediaGetAvailableInfo");
    return layout != nullptr ? layout->GetAvailableInfo() : std::string();
}

std::string MediaGetTripleScreenAvailableInfo(uint32_t boxType)
{
    MEDIA_SRV_LOG(INFO, "MediaGetTripleScreenAvailableInfo", kFile, "box type:%u", boxType);
    LayoutInterface *layout = LayoutOf("MediaGetTripleScreenAvailableInfo");
    return layout != nullptr ? layout->GetTripleScreenAvailableInfo(boxType) : std::string();
}

std::string MediaGetScreenInfo()
{
    auto *layout = MediaInterfaceOf<LayoutInterface>(kDeviceLayout);
    return layout != nullptr ? layout->GetScreenInfo() : std::string();
}

int32_t MediaSetTripleScreenInfo(uint32_t boxType, const uint8_t *record)
{
    uint32_t layoutMode = MediaReadU32(record, 4);
    uint32_t viewType = MediaReadU32(record, 12);
    MEDIA_SRV_LOG(INFO, "MediaSetTripleScreenInfo", kFile, "layout mode:%u view type:%u box type:%u", layoutMode,
                  viewType, boxType);
    if (viewType == kViewRemoteAux) {
        MEDIA_SRV_LOG(INFO, "MediaSetTripleScreenInfo", kFile, "convert remote aux to wired projection!");
        viewType = kViewWiredProjection;
    }
    std::string answer = MediaHttpSendSetLayout(static_cast<MediaTripleScreenType>(boxType),
                                                static_cast<int>(layoutMode), static_cast<int>(viewType));
    return answer.empty() ? -1 : 0;
}

int32_t MediaGetOutputPolicy()
{
    int value = MediaConfigGetIntValue("MEDIACTRL.VO.DOUBLESCREENPOLICY");
    if (value < 0 || value > 4) {
        MEDIA_SRV_LOG(ERROR, "MediaGetOutputPolicy", kFile, "invalid config value[%u]!", static_cast<unsigned>(value));
        return kOutputPolicyInvalid;
    }
    return value;
}

std::string MediaPrintLayoutDebugInfo()
{
    std::string text;
    SyncCallback callback;
    callback.SetCallback(std::function<void()>([&text] {
        auto *layout = MediaInterfaceOf<LayoutInterface>(kDeviceLayout);
        if (layout == nullptr) {
            MEDIA_SRV_LOG(ERROR, "ShowLayout", kFile, "get layout failed");
            return;
        }
        text = layout->GetLayoutDebugInfo();
    }));
    callback.Run();
    return text;
}
