// Surface and activity information for the layout engine, the frozen layout of a shared
// application, and the buffer queue of a stream's device.
#include "media_absent_interfaces.h"
#include "media_server_internal.h"
#include "media_server_resource.h"
#include "media_stream.h"

namespace {
const char *const kFile = "media_server_impl_android";

LayoutInterface *LayoutOf(const char *function)
{
    auto *layout = MediaInterfaceOf<LayoutInterface>(kDeviceLayout);
    if (layout == nullptr) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "Get layout interface error!");
    }
    return layout;
}
} // namespace

int MediaSetSurfaceViewInfo(const std::string &text)
{
    LayoutInterface *layout = LayoutOf("MediaSetSurfaceViewInfo");
    if (layout == nullptr) {
        return -1;
    }
    layout->SetSurfaceViewInfo(text);
    return 0;
}

int MediaActivityStatus(const std::string &text)
{
    MEDIA_SRV_LOG(INFO, "MediaActivityStatus", kFile, "ActivityStatus: %s", text.c_str());
    LayoutInterface *layout = LayoutOf("MediaActivityStatus");
    if (layout == nullptr) {
        return -1;
    }
    layout->ActivityStatus(text);
    return 0;
}

int MediaGetBufferQueueFromDevice(uint32_t streamId, uint32_t deviceType, int32_t &queue)
{
    MediaStream *stream = IMediaStream::QueryStreamById(streamId);
    if (stream == nullptr) {
        MEDIA_SRV_LOG(INFO, "MediaGetBufferQueueFromDevice", kFile, "query stream failed!");
        return -1;
    }
    MediaControl *control = stream->GetController(static_cast<int>(deviceType));
    auto *inter = control != nullptr ? static_cast<BufferQueueInterface *>(control->Interfaces()) : nullptr;
    if (inter == nullptr) {
        MEDIA_SRV_LOG(INFO, "MediaGetBufferQueueFromDevice", kFile, "inter is nullptr.");
        return -1;
    }
    return inter->GetBufferQueue(queue);
}

int32_t MediaFreezeShareAppLayout(const std::string &packageName, const std::string &className, bool freeze)
{
    MEDIA_SRV_LOG(INFO, "MediaFreezeShareAppLayout", kFile, "%s freeze share app : packageName[%s] className[%s]",
                  freeze ? "start" : "stop", packageName.c_str(), className.c_str());
    LayoutInterface *layout = LayoutOf("MediaFreezeShareAppLayout");
    return layout != nullptr ? layout->FreezeShareAppLayout(packageName, className, freeze) : -1;
}
