// The calls of the conference API and the wallpaper streams a test may stand in for: a test
// installs its double in this table; an empty entry runs the part's own body.
#ifndef VIDEO_CONF_SEAM_H
#define VIDEO_CONF_SEAM_H

#include <cstdint>

struct VideoConfSeam {
    uint32_t (*confStart)(uint32_t type);
    uint32_t (*confEnd)();
    int (*deleteWallpaperTime)();
};

// The table (all entries null in production).
VideoConfSeam &VideoConfSeamTable();

#endif
