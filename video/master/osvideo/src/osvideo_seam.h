// The calls of the OS video layer as main control reaches them: a double installed in this table
// replaces an entry for tests of its callers; an empty entry runs the layer.
#ifndef VIDEO_OSVIDEO_SEAM_H
#define VIDEO_OSVIDEO_SEAM_H

#include <cstdint>

#include "vyra_video_osvideo.h"

struct VideoOsVideoSeam {
    // Hands a captured frame back to the graph's encoder node of that image number: 0 released.
    int (*encReleaseBuffer)(uint32_t imgNo, void *frame);
    int (*setWinReportCb)(VyraVideoWinReportFunc fn);
    void (*regDebugFun)();
    int (*videoInit)(VideoOsInitInfo info);
    int (*decProcessBuffer)(uint32_t osDecPort, uint32_t outputValue, void *picture);
};

VideoOsVideoSeam &VideoOsVideoSeamTable();

#endif
