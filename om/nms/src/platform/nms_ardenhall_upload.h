// The log upload to the device-management platform: fault report, raw upload, event status.
#ifndef NMS_ARDENHALL_UPLOAD_H
#define NMS_ARDENHALL_UPLOAD_H

#include <stdint.h>

#include <string>

#include "vyra_os_msg.h"

uint32_t NmsRestIdMgrGetUploadLog(TagMsgBlock *msg);
const char *GetFileBaseName(const char *path);
// The fault report's answer: 0 with the link and token (each when present), 8 not JSON, 1 a
// member too long or the platform's refusal (*event 2, 3 or 4).
uint32_t NmsParseIdMgrAnswer(const char *body, std::string *uploadUrl, std::string *authToken, uint32_t *event);
// The event-status answer: a "downloadUrl" with "certInfo" starts the directed CA download.
uint32_t RestIdMgrParseEventStates(const char *body);

#endif
