// The service frame's parts that stay inside the engine: its test seams.
#ifndef MP_FRAME_H
#define MP_FRAME_H

#include <stdint.h>

#include "vyra_mediaprocess_server.h"
#include "vyra_os_msg.h"

// Replaces the one-second waits of the task starts (null: the real wait).
void MediaProcessSetWaitForTest(void (*wait)());
// The request check as a handler of id runs it: 0 passed, else the failed step's code.
uint32_t MediaProcessCheckMessageForTest(const TagMsgBlock *msg, uint32_t id);

#endif
