// Device information and device control: the information texts of device types and ids, the
// available types, the print of every device media, the device-control request's commands,
// the master/slave UVC and video-source messages and the subscription of the device observers.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "media.h"
#include "media_absent_interfaces.h"
#include "media_capability.h"
#include "media_device.h"
#include "media_invoke_note.h"
#include "media_json.h"
#include "media_server_device.h"
#include "media_server_device_ops.h"
#include "media_server_internal.h"
#include "media_sync_callback.h"
#include "wired_source_interface.h"

namespace {
const char *const kFile = "media_server_impl_device";
constexpr uint32_t kNoteLimitMs = 2000;
constexpr uint32_t kTypeMask = 0xFFFF0000u;
constexpr int kBadRequest = 16010004;
constexpr int kBadText = 16010006;
constexpr uint32_t kMsgDeviceVideoSourceInfo = 0x700006;
constexpr uint32_t kCpuMaster = 1;
constexpr uint32_t kCpuSlave = 2;
constexpr uint32_t kUvcInfoMin = 8;
constexpr uint32_t kPrintLastType = 0x11F0000;
constexpr uint32_t kTypeStep = 0x10000;

using InfoReader = int (*)(int deviceType, char *out, uint32_t outLen);
using IdReader = int (*)(int deviceType, uint32_t deviceId, char *out, int outLen);
using TypeReader = int (*)(int deviceType, int dataLen, MediaJson &out);

struct InfoRow {
    uint32_t type;
    InfoReader reader;
};

// Searched from the top; the first row of a type wins.
const InfoRow kDevicesInfo[] = {
    {0x10E0000, MediaDeviceGetMicParam},      {0x1010000, MediaDeviceGetCameraParam},
    {0x10F0000, MediaDeviceGetSpeakerParam},  {0x1030000, MediaDeviceGetVideoDevParam},
    {0x10B0000, MediaDeviceGetVideoDevParam}, {0x10C0000, MediaDeviceGetVideoDevParam},
    {0x10A0000, MediaDeviceGetVideoDevParam}, {0x1040000, MediaDeviceGetVideoDevParam},
    {0x1140000, MediaDeviceGetServerParam},   {0x1090000, MediaDeviceGetVideoDevParam},
    {0x1050000, MediaDeviceGetVideoDevParam}, {0x1170000, MediaDeviceGetVideoDevParam},
    {0x1120000, MediaDeviceGetVideoDevParam}, {0x1160000, MediaDeviceGetVideoDevParam},
    {0x1180000, MediaDeviceGetVideoDevParam}, {0x1190000, MediaDeviceGetVideoDevParam},
    {0x11A0000, MediaDeviceGetVideoDevParam},
};

const std::map<uint32_t, IdReader> &ByIdReaders()
{
    static const std::map<uint32_t, IdReader> readers = {
        {0x1010000, MediaDeviceGetCamInParamById},    {0x10E0000, MediaDeviceGetMicParamById},
        {0x10F0000, MediaDeviceGetSpkParamById},      {0x1030000, MediaDeviceGetVideoDevParamById},
        {0x10A0000, MediaDeviceGetVideoDevParamById}, {0x1040000, MediaDeviceGetVideoDevParamById},
        {0x1090000, MediaDeviceGetVideoDevParamById}, {0x10B0000, MediaDeviceGetVideoDevParamById},
        {0x10C0000, MediaDeviceGetVideoDevParamById}, {0x1050000, MediaDeviceGetVideoDevParamById},
        {0x1120000, MediaDeviceGetVideoDevParamById}, {0x1160000, MediaDeviceGetVideoDevParamById},
        {0x1180000, MediaDeviceGetVideoDevParamById}, {0x1130000, MediaDeviceGetVideoDevParamById},
        {0x1170000, MediaDeviceGetVideoDevParamById}, {0x1190000, MediaDeviceGetVideoDevParamById},
    };
    return readers;
}

const std::map<uint32_t, TypeReader> &ByTypeReaders()
{
    static const std::map<uint32_t, TypeReader> readers = {
        {0x10E0000, MediaDeviceGetMicParamByType},      {0x10F0000, MediaDeviceGetSpkParamByType},
        {0x1160000, MediaDeviceGetMutexGroupByType},    {0x1030000, MediaDeviceGetVideoDevParamByType},
        {0x10A0000, MediaDeviceGetVideoDevParamByType}, {0x1010000, MediaDeviceGetVideoDevParamByType},
        {0x1040000, MediaDeviceGetVideoDevParamByType}, {0x1090000, MediaDeviceGetVideoDevParamByType},
        {0x10B0000, MediaDeviceGetVideoDevParamByType}, {0x10C0000, MediaDeviceGetVideoDevParamByType},
        {0x1050000, MediaDeviceGetVideoDevParamByType}, {0x1120000, MediaDeviceGetVideoDevParamByType},
        {0x1180000, MediaDeviceGetVideoDevParamByType},
    };
    return readers;
}

const uint32_t kAvailableTypes[] = {0x1010000, 0x1030000, 0x10A0000, 0x1090000, 0x1180000,
                                    0x1040000, 0x10E0000, 0x10F0000, 0x1050000};

// The media that the device observer listens to first, in order.
const uint32_t kDevicePortTypes[] = {0x1160000, 0x10C0000, 0x10B0000, 0x1030000, 0x1090000, 0x1180000, 0x10A0000,
                                     0x1120000, 0x1040000, 0x1010000, 0x1840000, 0x1130000, 0x1170000, 0x11A0000};
constexpr uint32_t kDisplayType = 0x1060000;
constexpr uint32_t kMicType = 0x10E0000;
constexpr uint32_t kSpeakerType = 0x10F0000;
constexpr uint32_t kUvcType = 0x1150000;

MediaDeviceListeners g_listeners;

const MediaObserverInfo::ObserverInfo kListenInfo{false, 1, 0xFFFFFFFFu};

// Subscribes observer to the media of type; false when there is no such media.
bool Listen(MediaNotify *observer, uint32_t type)
{
    Media *media = IMedia::GetMedia(static_cast<int>(type));
    if (media == nullptr) {
        return false;
    }
    if (observer != nullptr) {
        observer->Listen(*media, kListenInfo);
    }
    return true;
}

// Runs work on the server task (inline when already there).
template <typename Work> void OnServerTask(Work work)
{
    SyncCallback callback;
    callback.SetCallback(work);
    callback.Run();
}

std::string PrintBlock(const char *name, uint32_t type, Media &media)
{
    std::string text = "\r\n---------------- [";
    text += name;
    text += "] ----------------\r\n";
    text += name;
    text += ": ";
    char hex[16];
    int written = std::snprintf(hex, sizeof(hex), "%#x", type);
    text += written > 0 && static_cast<size_t>(written) < sizeof(hex) ? hex : "get InfoToHex failed!";
    text += "\r\n";
    text += media.PrintDeviceInfo();
    return text;
}

std::string PrintDevices()
{
    std::string text;
    for (uint32_t type = 0; type <= kPrintLastType; type += kTypeStep) {
        Media *media = IMedia::GetMedia(static_cast<int>(type));
        if (media != nullptr) {
            text += PrintBlock(MediaDeviceTypeName(static_cast<int>(type)), type, *media);
        }
    }
    Media *wired = IMedia::GetMedia(static_cast<int>(kDeviceWiredSource));
    if (wired != nullptr) {
        text += PrintBlock("DEVICE_WIRED_SOURCE", kDeviceWiredSource, *wired);
    }
    return text;
}

int DeviceControl(uint32_t deviceId, const char *json)
{
    const char *fn = "MediaStreamDeviceControl";
    if (json == nullptr) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "Check data failed!");
        return kBadRequest;
    }
    MediaJson value;
    int ret = GetJsonValue(json, value);
    if (ret != 0) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "GetJsonValue failed, ret:%d", ret);
        return kBadText;
    }
    if (!value.IsMember("cmd")) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "No cmd!");
        return kBadRequest;
    }
    const std::string cmd = value["cmd"].AsString();
    MediaLogger::TracePrint(MediaLogger::INFO, fn, kFile, __LINE__, "cmd=%s", cmd.c_str());
    const MediaDeviceCommand *command = MediaFindDeviceCommand(cmd);
    if (command == nullptr) {
        return kBadRequest;
    }
    int result = command->handler(deviceId, json);
    return result == -1 ? kBadRequest : result;
}
} // namespace

int MediaDevicesInfo(int deviceType, char *out, int outLen)
{
    const char *fn = "MediaDevicesInfo";
    if (out == nullptr) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "check failed, cause devDetailInfo is null!");
        return -1;
    }
    for (const InfoRow &row : kDevicesInfo) {
        if (row.type != static_cast<uint32_t>(deviceType)) {
            continue;
        }
        int ret = row.reader(deviceType, out, outLen < 0 ? 0u : static_cast<uint32_t>(outLen));
        if (ret != 0) {
            MEDIA_SRV_LOG(ERROR, fn, kFile, "MediaDevicesInfo failed:%#x!", static_cast<uint32_t>(ret));
            return -1;
        }
        return 0;
    }
    MEDIA_SRV_LOG(ERROR, fn, kFile, "no matching devType to :%#x", static_cast<uint32_t>(deviceType));
    return -1;
}

int MediaDevicesInfoById(uint32_t deviceId, char *out, int outLen)
{
    const char *fn = "MediaDevicesInfoById";
    if (out == nullptr) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "check failed, cause devDetailInfo is null!");
        return -1;
    }
    const uint32_t type = deviceId & kTypeMask;
    auto found = ByIdReaders().find(type);
    if (found == ByIdReaders().end()) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "no matching devId to :%#x", deviceId);
        return -1;
    }
    int ret = found->second(static_cast<int>(type), deviceId, out, outLen);
    if (ret != 0) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "MediaDevicesInfoById failed:%#x!", static_cast<uint32_t>(ret));
    }
    return ret;
}

int MediaDevicesInfoByType(uint32_t count, const uint32_t *types, char *out, int outLen)
{
    const char *fn = "MediaDevicesInfoByType";
    if (out == nullptr) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "check failed, cause devDetailInfo is null!");
        return -1;
    }
    MediaJson result;
    for (uint32_t i = 0; i < count; ++i) {
        auto found = ByTypeReaders().find(types[i]);
        if (found == ByTypeReaders().end()) {
            MEDIA_SRV_LOG(ERROR, fn, kFile, "no matching devType to :%#x", types[i]);
            return -1;
        }
        MediaJson element;
        int ret = found->second(static_cast<int>(types[i]), outLen, element);
        if (ret != 0) {
            MEDIA_SRV_LOG(ERROR, fn, kFile, "MediaDevicesInfo failed:%#x!", static_cast<uint32_t>(ret));
            continue;
        }
        element["deviceType"] = MediaJson(static_cast<int>(types[i]));
        result.Append(element);
    }
    const std::string text = result.ToStyledString();
    if (outLen < 0 || static_cast<uint64_t>(outLen) < static_cast<uint64_t>(text.size()) + 1) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "json length [%u] greater than datalen [%d]",
                      static_cast<uint32_t>(text.size()), outLen);
        return -1;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return 0;
}

uint32_t MediaGetDevTypeById(uint32_t deviceId)
{
    const uint32_t type = deviceId & kTypeMask;
    if (IMedia::GetMedia(static_cast<int>(type)) != nullptr) {
        return type;
    }
    MEDIA_SRV_LOG(ERROR, "MediaGetDevTypeById", kFile, "get media failed, devType:%#x", type);
    return 0;
}

uint32_t MediaGetAvailableDeviceNum()
{
    uint32_t count = 0;
    for (uint32_t type : kAvailableTypes) {
        if (IMedia::GetMedia(static_cast<int>(type)) != nullptr) {
            ++count;
        }
    }
    return count;
}

uint32_t MediaGetAvailableDeviceTypes(uint32_t *out, uint32_t max)
{
    uint32_t written = 0;
    for (uint32_t type : kAvailableTypes) {
        if (written >= max) {
            break;
        }
        if (IMedia::GetMedia(static_cast<int>(type)) != nullptr) {
            out[written++] = type;
        }
    }
    return written;
}

std::string MediaPrintDevicesInfo()
{
    // The media registry and the devices' own prints belong to the server task.
    std::string text;
    OnServerTask([&text] { text = PrintDevices(); });
    return text;
}

int MediaStreamDeviceControl(uint32_t deviceId, const char *json, uint32_t)
{
    // The commands reach devices that only the server task may touch.
    int result = kBadRequest;
    OnServerTask([&] { result = DeviceControl(deviceId, json); });
    return result;
}

bool MediaDeviceIsRecordDeviceControl(const char *json)
{
    MediaJson value;
    int ret = GetJsonValue(json != nullptr ? json : "", value);
    if (ret != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceIsRecordDeviceControl", kFile, "GetJsonValue failed, ret:%d", ret);
        return true;
    }
    if (!value.IsMember("cmd") || !value["cmd"].IsString()) {
        return true;
    }
    return value["cmd"].AsString() != "updatePresentationSource";
}

int MediaDeviceControlByType(int deviceType, const char *command)
{
    const char *fn = "MediaDeviceControlByType";
    if (command == nullptr) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "Check data failed!");
        return -1;
    }
    if (static_cast<uint32_t>(deviceType) != kDisplayType || std::strcmp(command, "lowPwrSleep") != 0) {
        return -1;
    }
    MEDIA_SRV_LOG(INFO, fn, kFile, "MediaLowPwrSleep");
    Media *media = IMedia::GetMedia(static_cast<int>(kDeviceLayout));
    auto *layout = media != nullptr ? static_cast<LayoutInterface *>(media->Interfaces()) : nullptr;
    if (layout == nullptr) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "Get layout interface error!");
        return 0;
    }
    layout->LowPowerSleep();
    return 0;
}

void MediaDeviceSetUvcInfo(uint32_t cpu, const void *info, uint32_t infoLen)
{
    const char *fn = "MediaDeviceSetUvcInfo";
    InvokeNote note(kFile, fn, __LINE__, kNoteLimitMs);
    if (info == nullptr) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "info is null!");
        return;
    }
    Media *media = IMedia::GetMedia(static_cast<int>(kUvcType));
    auto *uvc = media != nullptr ? static_cast<UvcOutInterface *>(media->Interfaces()) : nullptr;
    if (uvc == nullptr) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "Get uvcMedia failed!");
        return;
    }
    bool slaveInfo = false;
    if (cpu == kCpuSlave) {
        MediaSetCapability("is_slave_chip_ready", 1);
        Media *camera = IMedia::GetMedia(static_cast<int>(DEVICE_CAMERA));
        IMediaDevice *device = camera != nullptr ? camera->DeviceInterface() : nullptr;
        if (device != nullptr) {
            device->OnChipInitialized();
        }
        slaveInfo = true;
    } else if (cpu == kCpuMaster) {
        slaveInfo = uvc->IsMasterChip();
    } else {
        return;
    }
    if (slaveInfo) {
        if (infoLen >= kUvcInfoMin) {
            uvc->SetSlaveUvcInfo(info, infoLen);
        } else {
            MEDIA_SRV_LOG(ERROR, fn, kFile, "Wrong slave uvc info len[%u]", infoLen);
        }
        return;
    }
    if (infoLen >= kUvcInfoMin) {
        uvc->SetMasterUvcInfo(info, infoLen);
    } else {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "Wrong master uvc info len[%u]", infoLen);
    }
}

void MediaDeviceSyncVideoSourceToSlave(uint32_t cpu, const void *info)
{
    const char *fn = "MediaDeviceSyncVideoSourceToSlave";
    InvokeNote note(kFile, fn, __LINE__, kNoteLimitMs);
    if (cpu == kCpuMaster) {
        if (info == nullptr) {
            MEDIA_SRV_LOG(ERROR, fn, kFile, "info is null!");
            return;
        }
        const uint32_t id = MediaReadU32(info, 0);
        MEDIA_SRV_LOG(INFO, fn, kFile, "videoSource change:0x%x", id);
        Media *media = IMedia::GetMedia(static_cast<int>(kDeviceMirrorSource));
        auto *mirror = media != nullptr ? static_cast<MirrorSourceInterface *>(media->Interfaces()) : nullptr;
        if (mirror == nullptr) {
            MEDIA_SRV_LOG(ERROR, fn, kFile, "Get mscIn failed!");
            return;
        }
        mirror->UpdateVideoSource(id);
        return;
    }
    if (cpu != kCpuSlave) {
        return;
    }
    Media *media = IMedia::GetMedia(static_cast<int>(DEVICE_VIDEO_SOURCE));
    auto *source = media != nullptr ? static_cast<VideoSourceInterface *>(media->Interfaces()) : nullptr;
    if (source == nullptr) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "Get videoSource failed!");
        return;
    }
    PortInfo *port = source->GetCurSourceInfo();
    if (port == nullptr) {
        return;
    }
    uint32_t id = port->GetDeviceId();
    MEDIA_SRV_LOG(INFO, fn, kFile, "sync videoSource:0x%x", id);
    SendAsyncEventToSlave(kMsgDeviceVideoSourceInfo, &id, sizeof(id), true);
}

void MediaSetDeviceListeners(const MediaDeviceListeners &listeners)
{
    g_listeners = listeners;
}

void MediaListenPort()
{
    for (uint32_t type : kDevicePortTypes) {
        if (!Listen(g_listeners.device, type)) {
            MEDIA_SRV_LOG(ERROR, "MediaListenPort", kFile, "media is null, mediaType:%#x", type);
        }
    }
    if (g_listeners.registerDeviceNotify != nullptr && g_listeners.device != nullptr) {
        g_listeners.registerDeviceNotify(*g_listeners.device);
    }
}

void MediaListenAudio()
{
    if (Listen(g_listeners.mic, kMicType)) {
        MEDIA_SRV_LOG(INFO, "MediaListenAudio", kFile, "mic media listen succeed");
    }
    if (Listen(g_listeners.speaker, kSpeakerType)) {
        MEDIA_SRV_LOG(INFO, "MediaListenAudio", kFile, "speaker media listen succeed");
    }
}

void MediaListenUvac()
{
    if (!Listen(g_listeners.device, kDisplayType)) {
        MEDIA_SRV_LOG(ERROR, "MediaListenUvac", kFile, "media is null, mediaType:%#x", kDisplayType);
    }
    if (Listen(g_listeners.uvac, kUvcType)) {
        MEDIA_SRV_LOG(INFO, "MediaListenUvac", kFile, "uvac manager listen succeed");
    }
}
