// Synchronous HTTP requests to the peer screens of a triple-screen set, carried by the
// device-management client.
#ifndef MEDIA_HTTP_H
#define MEDIA_HTTP_H

#include <cstdint>
#include <string>

#include "libvyra_mediacontrol_utils_export.h"

// The peer screen a request goes to (0, 1, 2).
typedef int MediaTripleScreenType;

VYRA_MEDIACONTROL_UTILS_API void MediaHttpInit(uint16_t logId);
// The answer text, or "" on failure.
VYRA_MEDIACONTROL_UTILS_API std::string MediaHttpSendGetLayout(MediaTripleScreenType type);
VYRA_MEDIACONTROL_UTILS_API std::string MediaHttpSendSetLayout(MediaTripleScreenType type, int layoutMode, int view);
// True when the answer's member "success" reads 1 as an unsigned integer.
VYRA_MEDIACONTROL_UTILS_API bool MediaHttpSendIsInConf(MediaTripleScreenType type);
// 0 when the answer's "success" reads 1; 1 otherwise.
VYRA_MEDIACONTROL_UTILS_API int MediaHttpSendSetCast(MediaTripleScreenType type, int castType, bool flag);
// 0 when an answer came back; 1 otherwise.
VYRA_MEDIACONTROL_UTILS_API int MediaHttpSendTripleScreenMidFlowControl(MediaTripleScreenType type, uint32_t bandwidth,
                                                                        int streamType);

#endif
