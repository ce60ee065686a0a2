// The switchable video ports: at start-up every input and output port the video engine marks
// as one that may be switched off is watched under its enable key and disabled when the key
// holds 0; later changes of those keys enable or disable the port in the engine and in its
// registered port record.
#ifndef DEVICE_MODULE_MANAGER_H
#define DEVICE_MODULE_MANAGER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "media_config.h"

class DeviceModuleManager : public ConfigListener {
public:
    enum Operation : uint32_t { ENABLE_IN = 0, DISABLE_IN = 1, ENABLE_OUT = 2, DISABLE_OUT = 3 };

    void OnValueChange(std::string key, std::string value) override;
    void OnMultiValueChange(std::vector<std::pair<std::string, std::string>> changes) override;
    ~DeviceModuleManager() override;

    void Init();
    void RegisterVideoInPort();
    void RegisterVideoOutPort();
    void CloseVideoOut(uint32_t videoPort);
    // The port number after the last "." of key; 0xFFFFFFFF when it is no 32-bit number.
    static uint32_t ExtractPortId(std::string key);
    void ProcessVideoPort(uint32_t videoPort, uint32_t operation);

    bool IsInitialized() const { return initialized; }

private:
    template <typename Record, typename Disable>
    void ScanPorts(const char *function, int (*getCount)(uint32_t *), int (*getPorts)(Record *, uint32_t),
                   uint32_t maxCount, const char *countError, const char *portError, size_t supportOffset,
                   const char *keyBase, Disable disable);

    bool initialized = false;
};

// The library's one manager.
DeviceModuleManager &TheDeviceModuleManager();

#endif
