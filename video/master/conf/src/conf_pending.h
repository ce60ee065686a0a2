// The calls of the conference API and the wallpaper streams before they are built: a test
// installs its double in this table; an empty entry logs "<function> not built" once and answers
// the failure value.
#ifndef VIDEO_CONF_PENDING_H
#define VIDEO_CONF_PENDING_H

#include <cstdint>

struct VideoConfPending {
    uint32_t (*confStart)(uint32_t type);
    uint32_t (*confEnd)();
    int (*deleteWallpaperTime)();
};

// The table (all entries null in production).
VideoConfPending &VideoConfSeamPending();

#endif
