// What differs between the device platforms media control runs on: hooks answering one
// question each (inline: every media-control library has its own hidden copy) and the
// fault-report functions, which are empty on this platform.
#ifndef MEDIA_PLATFORM_H
#define MEDIA_PLATFORM_H

#include <cstdint>
#include <string>

#include "libvyra_mediacontrol_utils_export.h"

// The receiving process name of a message is accepted.
inline bool MediaPlatformCheckProcName(const void * /*message*/, const char * /*procName*/)
{
    return true;
}
// The sender of a message is accepted as running in this process.
inline bool MediaPlatformCheckSenderPid(uint32_t /*senderPid*/, uint32_t /*ownPid*/)
{
    return true;
}
// Default number of buffers of a shared-memory buffer queue.
inline uint32_t MediaPlatformGetQueueSize()
{
    return 10000;
}
inline bool MediaPlatformDeferMpInit()
{
    return false;
}
inline bool MediaPlatformIsMultiProcess()
{
    return false;
}
inline bool MediaPlatformUseDisplayDevice()
{
    return false;
}
inline bool MediaPlatformHasDevm()
{
    return false;
}
// Non-zero: the O&M application's state is not available (state untouched); with 0 the
// state is written, 1 meaning set up.
inline int MediaGetOmApkInitState(int * /*state*/)
{
    return 1;
}

VYRA_MEDIACONTROL_UTILS_API void MediaLoomerInit(uint16_t logId);
VYRA_MEDIACONTROL_UTILS_API void MediaLoomerAudioDetection(std::string text, bool flag);
VYRA_MEDIACONTROL_UTILS_API void MediaAudioReportToLoomer(std::string text, bool flag);
// -1: no fault logging facility here.
VYRA_MEDIACONTROL_UTILS_API int MediaAudioSetPeripheralBatchItem(std::string name, unsigned int a, unsigned int b,
                                                                 std::string value, bool flag);
VYRA_MEDIACONTROL_UTILS_API int MediaVideoSetPeripheralBatchItem(std::string name, unsigned int a, unsigned int b,
                                                                 std::string value, bool flag);
VYRA_MEDIACONTROL_UTILS_API void MediaLoomerReportAllPeripherals();

#endif
