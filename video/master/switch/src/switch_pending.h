// The calls of the switch a test may stand in for: a test installs its double in this table.
// Without one, a call not built yet logs "<function> not built" once and answers its failure
// value; the debug registration registers the switch's commands.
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
