// The log upload to the device-management platform: fault report, raw upload, event status.
#ifndef NMS_ARDENHALL_UPLOAD_H
#define NMS_ARDENHALL_UPLOAD_H

#include <stdint.h>

#include <string>

#include "vyra_os_msg.h"

uint32_t NmsRestIdMgrGetUploadLog(TagMsgBlock *msg);
const char *GetFileBaseName(const char *path);
// The event-status answer: a "downloadUrl" with "certInfo" starts the directed CA download.
uint32_t RestIdMgrParseEventStates(const char *body);

#endif
