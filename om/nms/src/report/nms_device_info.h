// The device-information report of the service.
#ifndef NMS_DEVICE_INFO_H
#define NMS_DEVICE_INFO_H

#include <stdint.h>

#include <string>

#include "vyra_os_msg.h"

struct DeviceInfoUploadParam {
    char serverAddress[257];
    char token[259];  // 255 characters used
    uint32_t port;
};
static_assert(sizeof(DeviceInfoUploadParam) == 520 && __builtin_offsetof(DeviceInfoUploadParam, port) == 516,
              "device-information request");

// Keeps the record and asks the platform whether it wants reports: 0 when it does.
uint32_t NmsRestCheckUploadDeviceInfoConfig(const DeviceInfoUploadParam *param);
uint32_t NmsRestProcUploadDeviceInfo(TagMsgBlock *msg);
void NmsRestSetDevInfoUploadFlag(bool pending);
// The diagnosis result (head and entries by value in the message) into the report; always
// answers a synchronous message with no data.
uint32_t OmNmsProcLocalDiagResult(TagMsgBlock *msg);
// The report document of count 1024-byte entries (name, then result JSON at 512).
std::string NmsBuildDeviceInfoDocument(const uint8_t *entries, uint32_t count, const std::string &uuid,
                                       const char *serverAddress, const char *cpu);

#endif
