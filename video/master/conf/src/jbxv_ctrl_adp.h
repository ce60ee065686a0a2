// What the encoder and capture API share: the post of a task message from VCTL, the error text of
// failure lines and the scoped hold of the main-control semaphore.
#ifndef VIDEO_JBXV_CTRL_ADP_H
#define VIDEO_JBXV_CTRL_ADP_H

#include <cstdint>

#include "conf_internal.h"

// Posts {msgId, subId, param1, param2} from VCTL to a task of this CPU: 0 when queued.
int JbxvConfPost(uint32_t receiverIdx, uint16_t msgId, uint16_t subId, uintptr_t param1, uint32_t param2);
// The code as twelve hexadecimal digits (valid until the thread's next call).
const char *JbxvErrText(uint32_t code);

inline bool IsEncStm(uint32_t stm)
{
    return stm >= VIDEO_LOC_STREAM_FIRST && stm < VIDEO_LOC_STREAM_BUTT;
}

// Holds the main-control semaphore for a scope (or goes on under the hold of its thread).
class ConfLock {
public:
    ConfLock() { JbxvConfSemTake(); }
    ~ConfLock() { JbxvConfSemGive(); }
    ConfLock(const ConfLock &) = delete;
    ConfLock &operator=(const ConfLock &) = delete;
};

#endif
