// The calls of the switch before it is built: a test installs its double in this table; an
// empty entry logs "<function> not built" once and answers the failure value.
#ifndef VIDEO_SWITCH_PENDING_H
#define VIDEO_SWITCH_PENDING_H

#include <cstdint>

#include "vyra_video_switch.h"

struct VideoSwitchPending {
    uint32_t (*setCallback)(const VyraVideoCallback *record);
    int (*deleteTimer)();
    void (*debugRegister)();
};

VideoSwitchPending &VideoSwitchSeamPending();

#endif
