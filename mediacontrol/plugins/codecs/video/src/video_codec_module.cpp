// The video codec plug-in's entry points, bound by name by the module manager. The library's
// types are reported, created and registered in table order: the video decoder manager comes
// before the encoder manager once it is built.
#include <cstddef>
#include <vector>

#include "media_module.h"
#include "media_module_frame.h"

namespace {

const media_frame::Library kLibrary = {"VideoCodecModule", nullptr, 0, nullptr, nullptr};

} // namespace

MEDIA_FRAME_ENTRY_POINTS(kLibrary)
