#include "device_module_manager.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "media_device.h"
#include "media_init_module.h"
#include "media_invoke_note.h"
#include "media_logger.h"
#include "vyra_video_interface.h"

namespace {
const char *const kFile = "DeviceModuleManager";
constexpr uint32_t kNoteLimitMs = 2000;
constexpr uint32_t kNoPort = 0xFFFFFFFFu;
constexpr uint32_t kClientFailure = 1;

// Room of the port query buffers, in records.
constexpr uint32_t kMaxViPorts = 82;
constexpr uint32_t kMaxVoPorts = 55;
// isSupportDisable byte of the engine's port records.
constexpr size_t kViSupportDisableOffset = 157;
constexpr size_t kVoSupportDisableOffset = 95;

const char kViEnableKey[] = "MEDIACTRL.VI.VIPORT.ENABLE";
const char kVoEnableKey[] = "MEDIACTRL.VO.VOPORT.ENABLE";
const char kViSourceStateKey[] = "MEDIACTRL.VISOURCESTATE";
const char kUiLocationKey[] = "MEDIACTRL.VO.UILOCATION";

#define DMM_LOG(level, ...) MediaLogger::LogPrint(MediaLogger::level, __func__, kFile, __LINE__, __VA_ARGS__)

uint32_t RecordPort(const uint8_t *record)
{
    uint32_t port;
    std::memcpy(&port, record, sizeof(port));
    return port;
}

} // namespace

// Asks the engine for the port records of one direction, watches the enable key of every port
// that may be switched off and disables those whose key holds 0. A count query failing with the
// client failure, or a count beyond the record buffer, ends the scan; any other result counts
// as success (the zeroed buffer then gives no ports).
template <typename Record, typename Disable>
void DeviceModuleManager::ScanPorts(const char *function, int (*getCount)(uint32_t *),
                                    int (*getPorts)(Record *, uint32_t), uint32_t maxCount, const char *countError,
                                    const char *portError, size_t supportOffset, const char *keyBase,
                                    Disable disable)
{
    uint32_t count = 0;
    int ret = getCount(&count);
    if (ret == static_cast<int>(kClientFailure) || count > maxCount) {
        MediaLogger::LogPrint(MediaLogger::ERROR, function, kFile, __LINE__, countError, ret, count);
        return;
    }
    auto records = std::make_unique<Record[]>(maxCount);
    std::memset(records.get(), 0, sizeof(Record) * maxCount);
    ret = getPorts(records.get(), count);
    if (ret == static_cast<int>(kClientFailure)) {
        MediaLogger::LogPrint(MediaLogger::ERROR, function, kFile, __LINE__, portError, ret);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *record = reinterpret_cast<const uint8_t *>(&records[i]);
        if (record[supportOffset] == 0u) {
            continue;
        }
        const uint32_t port = RecordPort(record);
        const std::string key = std::string(keyBase) + "." + std::to_string(port);
        MediaConfigAddValueListener(key, *this);
        MediaLogger::LogPrint(MediaLogger::INFO, function, kFile, __LINE__, "listen config key[%s]", key.c_str());
        if (MediaConfigGetIntValue(key) == 0) {
            disable(port);
        }
    }
}

DeviceModuleManager::~DeviceModuleManager()
{
    MediaConfigRemoveListener(*this);
}

void DeviceModuleManager::Init()
{
    if (initialized) {
        DMM_LOG(INFO, "already initilize");
        return;
    }
    MediaConfigAddValueListener(kViSourceStateKey, *this);
    RegisterVideoInPort();
    RegisterVideoOutPort();
    initialized = true;
    DMM_LOG(INFO, "initilize device module success");
}

void DeviceModuleManager::RegisterVideoInPort()
{
    InvokeNote note(kFile, __func__, __LINE__, kNoteLimitMs);
    ScanPorts<VyraVideoInPortInfo>(__func__, VyraVideoGetViCount, VyraVideoGetViPort, kMaxViPorts,
                                   "Device Manager VyraVideoGetViCount error, ret[%d], incount[%u]",
                                   "Device Manager VyraVideoGetViPort error, ret[%d]", kViSupportDisableOffset,
                                   kViEnableKey, [](uint32_t port) {
                                       (void)VyraVideoViDisable(port);
                                       MediaLogger::LogPrint(MediaLogger::INFO, "RegisterVideoInPort", kFile, __LINE__,
                                                             "disable viPort[%u]", port);
                                   });
}

void DeviceModuleManager::RegisterVideoOutPort()
{
    InvokeNote note(kFile, __func__, __LINE__, kNoteLimitMs);
    ScanPorts<VyraVideoOutPortInfo>(__func__, VyraVideoGetVoCount, VyraVideoGetVoPort, kMaxVoPorts,
                                    "VyraVideoGetVoCount error, ret[%d], outCount[%u]",
                                    "VyraVideoGetVoPort error, ret[%d]", kVoSupportDisableOffset, kVoEnableKey,
                                    [this](uint32_t port) {
                                        CloseVideoOut(port);
                                        (void)VyraVideoVoDisable(port);
                                        MediaLogger::LogPrint(MediaLogger::INFO, "RegisterVideoOutPort", kFile,
                                                              __LINE__, "disable voPort[%u]", port);
                                    });
}

void DeviceModuleManager::CloseVideoOut(uint32_t videoPort)
{
    InvokeNote note(kFile, __func__, __LINE__, kNoteLimitMs);
    const int ui = MediaConfigGetIntValue(kUiLocationKey);
    if (static_cast<uint32_t>(ui) != videoPort) {
        DMM_LOG(INFO, "videoPort[%u] isn't UI screen", videoPort);
        return;
    }
    uint32_t engine = kNoPort;
    (void)VyraVideoVoOpen(videoPort, &engine);
    (void)VyraVideoVoClose(engine);
}

uint32_t DeviceModuleManager::ExtractPortId(std::string key)
{
    const size_t dot = key.rfind('.');
    const std::string text = dot == std::string::npos ? key : key.substr(dot + 1);
    errno = 0;
    char *end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // long is 64 bits wide here: a number beyond 32 bits is out of range as it would be for a
    // 32-bit long, not cut down to its low word.
    if (end == nullptr || *end != '\0' || errno != 0 || value < INT32_MIN || value > INT32_MAX) {
        DMM_LOG(ERROR, "strtol failed");
        return kNoPort;
    }
    return static_cast<uint32_t>(value);
}

void DeviceModuleManager::ProcessVideoPort(uint32_t videoPort, uint32_t operation)
{
    InvokeNote note(kFile, __func__, __LINE__, kNoteLimitMs);
    PortInfo *port = nullptr;
    if (operation == ENABLE_OUT || operation == DISABLE_OUT) {
        port = IMediaDevice::GetPortOut(videoPort);
    } else if (operation == ENABLE_IN || operation == DISABLE_IN) {
        port = IMediaDevice::GetPortIn(videoPort);
    }
    if (port == nullptr) {
        DMM_LOG(ERROR, "can not find port[%u]", videoPort);
        return;
    }
    if (!port->GetIsSupportDisable()) {
        DMM_LOG(INFO, "no capability to disable device");
        return;
    }
    int ret = 0;
    switch (operation) {
        case ENABLE_IN:
            port->Enable(true);
            ret = VyraVideoViEnable(videoPort);
            break;
        case DISABLE_IN:
            port->Enable(false);
            ret = VyraVideoViDisable(videoPort);
            break;
        case ENABLE_OUT:
            port->Enable(true);
            ret = VyraVideoVoEnable(videoPort);
            break;
        default:
            port->Enable(false);
            ret = VyraVideoVoDisable(videoPort);
            break;
    }
    if (ret == static_cast<int>(kClientFailure)) {
        DMM_LOG(ERROR, "ProcessVideoPort[%u] error, ret[%d] operation[%d]", videoPort, ret,
                static_cast<int>(operation));
        return;
    }
    DMM_LOG(INFO, "ProcessVideoPort[%u] success, operation[%d]", videoPort, static_cast<int>(operation));
}

void DeviceModuleManager::OnValueChange(std::string key, std::string value)
{
    const int stored = MediaConfigGetIntValue(key);
    DMM_LOG(INFO, "receives config, key[%s]-value[%s]", key.c_str(), value.c_str());
    if (key.find(kViEnableKey) != std::string::npos) {
        const uint32_t port = ExtractPortId(key);
        if (stored == 0) {
            ProcessVideoPort(port, DISABLE_IN);
        } else if (stored == 1) {
            ProcessVideoPort(port, ENABLE_IN);
        }
    }
    if (key.find(kVoEnableKey) != std::string::npos) {
        const uint32_t port = ExtractPortId(key);
        if (stored == 0) {
            ProcessVideoPort(port, DISABLE_OUT);
        } else if (stored == 1) {
            ProcessVideoPort(port, ENABLE_OUT);
        }
    }
}

void DeviceModuleManager::OnMultiValueChange(std::vector<std::pair<std::string, std::string>> changes)
{
    DMM_LOG(INFO, "OnMultiValueChange");
    for (auto &change : changes) {
        OnValueChange(change.first, change.second);
    }
}

namespace {
// Made when the library is loaded; leaves every key it watches when the library goes.
DeviceModuleManager g_manager;
} // namespace

DeviceModuleManager &TheDeviceModuleManager()
{
    return g_manager;
}

void InitDeviceModuleManager()
{
    TheDeviceModuleManager().Init();
}
