// The picture table of the virtual image device: each picture type with its name text and the
// file the video engine plays for it. The order matters: a path is matched against the files in
// this order. The number before the last "p" (or "P") of a file name is the picture's height.
#ifndef VIRTUAL_IMAGE_PICTURES_H
#define VIRTUAL_IMAGE_PICTURES_H

#include <cstdint>

struct VirtualPicture {
    int32_t type;
    const char *name;
    const char *file;  // null: no file of its own
};

inline constexpr VirtualPicture kVirtualPictures[] = {
    {0, "BLACK", "blackscreen_1080p.yuv"},
    {1, "COLOR", nullptr},
    {2, "MUTED", "mainisclosed_1080p.yuv"},
    {3, "DISCONNECTED", "auxisinvalid_1080p.yuv"},
    {4, "OPS_DISCONNECTED", "ops_disconnect_1080p.yuv"},
    {5, "USER_SPECIFY", nullptr},
    {6, "BYOM_OPS", "byom_720p.yuv"},
    {7, "TRANSITION", "transition_1080P.yuv"},
    {8, "AUDIO_REMOTE", "audio_rem_main_1080p.yuv"},
};

#endif
