// The calls of the OS video layer before they are built: a test installs its double in this
// table; an empty entry logs "<function> not built" once and answers the failure value. The
// start-up, decoded-picture and debug-command entries are built: a double installed here replaces them for
// tests of their callers, an empty entry runs the layer. So is the encoder frame's release.
#ifndef VIDEO_OSVIDEO_PENDING_H
#define VIDEO_OSVIDEO_PENDING_H

#include <cstdint>

#include "vyra_video_osvideo.h"

struct VideoOsVideoPending {
    // Hands a captured frame back to the graph's encoder node of that image number: 0 released.
    int (*encReleaseBuffer)(uint32_t imgNo, void *frame);
    int (*setWinReportCb)(VyraVideoWinReportFunc fn);
    void (*regDebugFun)();
    int (*videoInit)(VideoOsInitInfo info);
    int (*decProcessBuffer)(uint32_t osDecPort, uint32_t outputValue, void *picture);
};

VideoOsVideoPending &VideoOsVideoSeamPending();

#endif
