/*
 * The media-control service's devices as the share uses them: the device commands (enable,
 * activate, mute), a device looked up by type and name, its name, and the virtual video device.
 */

#include "projection_client_capture_stream_internal.h"

using namespace capture_stream;

namespace {

// Reply buffer size for GetSupportVideoVirtualDevice, terminating zero included.
constexpr uint32_t kDeviceListLen = 4096u;

}  // namespace

namespace {

/* "enableDevice" and "activateDevice" with a boolean, "setMicMute" with an integer. */
int DeviceCommand(uint32_t deviceId, const char *cmd, uint32_t value)
{
    Json::Value doc(Json::objectValue);
    doc["cmd"] = cmd;
    // The type on the right decides the JSON type: an int is written as 1 or 0, a bool as true or
    // false. Any nonzero value means on, so enableDevice with 2 sends "enable": true and
    // setMicMute with 2 sends "isMute": 1.
    if (std::strcmp(cmd, "setMicMute") == 0) {
        doc["isMute"] = value != 0u ? 1 : 0;
    } else {
        doc["enable"] = value != 0u;
    }
    const std::string text = ProjectionClientDocText(doc);
    const int ret = VyraMediaDeviceControl(deviceId, text.c_str());
    if (std::strcmp(cmd, "enableDevice") == 0) {
        PC_LOGI("switch %d deviceId: %#x, ret: %d", static_cast<int>(value), deviceId, ret);
    } else if (std::strcmp(cmd, "activateDevice") == 0) {
        PC_LOGI("activate %d deviceId: %#x, ret: %d", static_cast<int>(value), deviceId, ret);
    } else {
        PC_LOGI("mute %d deviceId: %#x, ret: %d", static_cast<int>(value), deviceId, ret);
    }
    return ret;
}

}  // namespace

int ProjectionClientEnableDevice(uint32_t deviceId, uint32_t on)
{
    return DeviceCommand(deviceId, "enableDevice", on);
}

int ProjectionClientActivateDevice(uint32_t deviceId, uint32_t on)
{
    return DeviceCommand(deviceId, "activateDevice", on);
}

int ProjectionClientSetDeviceMute(uint32_t deviceId, uint32_t on)
{
    return DeviceCommand(deviceId, "setMicMute", on);
}

// Activates first, then mutes. If the activation fails, its code is returned and no mute is sent;
// if the mute fails, the device stays active.
int ProjectionClientActivateAndMute(uint32_t deviceId)
{
    const int ret = ProjectionClientActivateDevice(deviceId, 1u);
    return ret != 0 ? ret : ProjectionClientSetDeviceMute(deviceId, 1u);
}

// The reverse order of ProjectionClientActivateAndMute: the mute is lifted while the device is
// still active. If that fails, the device is not deactivated.
int ProjectionClientUnmuteAndDeactivate(uint32_t deviceId)
{
    const int ret = ProjectionClientSetDeviceMute(deviceId, 0u);
    return ret != 0 ? ret : ProjectionClientActivateDevice(deviceId, 0u);
}

namespace {

constexpr uint32_t kDeviceTextLen = 2048u;

// Names that the device match compares in full instead of searching for them inside a longer name.
bool IsPresetDeviceName(const std::string &name)
{
    return name == kShareMicrophone || name == kKeyMicrophone || name == kByomMicrophone;
}

/* The list of a device type carries the ids only; each device's own description holds its name.
 * A preset name must be the device's name exactly; any other wanted name matches when it is empty
 * or is part of the device's name. */
int32_t ProjectionClientMatchDeviceByName(const Json::Value &list, const char *name)
{
    const std::string wanted = name != nullptr ? name : "";
    const bool preset = IsPresetDeviceName(wanted);
    // At most 32 entries are examined, each costing a query to the media service; in a list of 40
    // the last 8 cannot match.
    const Json::ArrayIndex count = std::min<Json::ArrayIndex>(list.size(), 32u);
    std::unique_ptr<char[]> text(new char[kDeviceTextLen]());
    for (Json::ArrayIndex i = 0; i < count; ++i) {
        uint32_t id = 0u;
        // The id is returned as int32_t with -1 for no match, so an id above INT32_MAX would turn
        // negative and read as not found. Such entries are skipped, as are those without an id.
        if (!list[i].isObject() || !corvalink::DeviceJsonGetUInt32(list[i], "deviceId", &id) ||
            id > static_cast<uint32_t>(INT32_MAX)) {
            PC_LOGE("no devId ");
            continue;
        }
        // The buffer is shared by all passes. Clearing it removes the previous description, and
        // passing one byte less than its size keeps the last byte zero, so the text stays
        // terminated.
        std::memset(text.get(), 0, kDeviceTextLen);
        const int ret = VyraMediaGetDeviceInfoById(id, text.get(), kDeviceTextLen - 1u);
        if (ret != 0) {
            PC_LOGE("VyraMediaGetDeviceInfoById deviceId %#x, failed:%d", id, ret);
            continue;
        }
        Json::Value device;
        std::string deviceName;
        // A description that cannot be read counts as an empty name, which can match only when the
        // wanted name is empty too.
        if (corvalink::DeviceJsonParseObject(text.get(), kDeviceTextLen, &device) != corvalink::DeviceJsonStatus::kOk ||
            !corvalink::DeviceJsonGetString(device, "deviceName", &deviceName)) {
            deviceName.clear();
        }
        PC_LOGI("current dev %s target %s ispreset %d", deviceName.c_str(), wanted.c_str(), preset ? 1 : 0);
        // The first hit in list order ends the search: when two devices' names both contain the
        // wanted text, the earlier one is returned.
        if (preset) {
            if (deviceName == wanted) {
                PC_LOGI("matched dev %s", deviceName.c_str());
                return static_cast<int32_t>(id);
            }
        } else if (wanted.empty() || deviceName.find(wanted) != std::string::npos) {
            PC_LOGI("include dev %s", deviceName.c_str());
            return static_cast<int32_t>(id);
        }
    }
    return -1;
}

}  // namespace

// Works in two stages: one query lists the devices of the type, then the matcher asks for each
// device's name. Every failure gives -1. An id of 0 is a valid result, so callers must test for a
// negative value and not for zero.
int32_t ProjectionClientGetDevicesInfo(uint32_t type, const char *name)
{
    if (name == nullptr) {
        return -1;
    }
    std::unique_ptr<char[]> text(new char[kDeviceTextLen]());
    const int ret = VyraMediaGetDevicesInfo(type, text.get(), kDeviceTextLen - 1u);
    if (ret != 0) {
        PC_LOGE("VyraMediaGetDevicesInfo failed! type=0x%x, ret=%d!", type, ret);
        return -1;
    }
    Json::Value root;
    if (corvalink::DeviceJsonParseObject(text.get(), kDeviceTextLen, &root) != corvalink::DeviceJsonStatus::kOk) {
        PC_LOGE("parse json failed");
        return -1;
    }
    // deviceNum only serves to reject a reply without devices; the matcher goes by the length of
    // the array.
    uint32_t deviceNum = 0u;
    if (!corvalink::DeviceJsonGetUInt32(root, "deviceNum", &deviceNum)) {
        PC_LOGE("no member named deviceNum");
        return -1;
    }
    if (deviceNum == 0u) {
        PC_LOGE("deviceNum is 0");
        return -1;
    }
    const Json::Value *list = corvalink::DeviceJsonMember(root, "deviceInfo");
    if (list == nullptr || !list->isArray() || list->empty()) {
        PC_LOGE("get deviceInfo failed");
        return -1;
    }
    return ProjectionClientMatchDeviceByName(*list, name);
}

// Except for a null pointer, *name is cleared first, and it is empty whenever 1 is returned, so no
// earlier name survives a failure.
uint32_t ProjectionClientGetDeviceName(uint32_t deviceId, std::string *name)
{
    if (name == nullptr) {
        return 1u;
    }
    name->clear();
    std::unique_ptr<char[]> text(new char[kDeviceTextLen]());
    const int ret = VyraMediaGetDeviceInfoById(deviceId, text.get(), kDeviceTextLen - 1u);
    if (ret != 0) {
        PC_LOGE("VyraMediaGetDeviceInfoById deviceId %#x, failed:%d", deviceId, ret);
        return 1u;
    }
    Json::Value device;
    if (corvalink::DeviceJsonParseObject(text.get(), kDeviceTextLen, &device) != corvalink::DeviceJsonStatus::kOk ||
        !corvalink::DeviceJsonGetString(device, "deviceName", name)) {
        name->clear();
        return 1u;
    }
    return 0u;
}

// Takes the first device listed for the type without looking at its name, so the list order
// decides. It returns -1 when the list is missing or empty, or when the first entry has no id that
// fits in int32_t; later entries are not tried.
int32_t GetSupportVideoVirtualDevice(uint32_t type)
{
    std::unique_ptr<char[]> text(new char[kDeviceListLen]());
    if (VyraMediaGetDevicesInfo(type, text.get(), kDeviceListLen - 1u) != 0) {
        return -1;
    }
    Json::Value root;
    if (corvalink::DeviceJsonParseObject(text.get(), kDeviceListLen, &root) != corvalink::DeviceJsonStatus::kOk) {
        return -1;
    }
    const Json::Value *list = corvalink::DeviceJsonMember(root, "deviceInfo");
    uint32_t id = 0u;
    if (list == nullptr || !list->isArray() || list->empty() || !(*list)[0].isObject() ||
        !corvalink::DeviceJsonGetUInt32((*list)[0], "deviceId", &id) || id > static_cast<uint32_t>(INT32_MAX)) {
        return -1;
    }
    return static_cast<int32_t>(id);
}

uint32_t ProjectionClientSetDeviceEnable(uint32_t enable, const char *name)
{
    // A microphone that is not found, a null name included, is not an error: the function returns
    // 0 then, and also when the command itself fails.
    const int32_t id = ProjectionClientGetDevicesInfo(MEDIA_DEVICE_MICROPHONE, name);
    if (id < 0) {
        return 0u;
    }
    (void)DeviceCommand(static_cast<uint32_t>(id), "enableDevice", enable);
    return 0u;
}
