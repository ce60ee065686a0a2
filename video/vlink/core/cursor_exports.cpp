// The cursor functions of the interface. Their routing to the screen nodes comes with the cursor
// control; until then every call is refused with 1 and a log line.
#include "vlink_log.h"
#include "vyra_video_vlink.h"

namespace {
int CursorNotAvailable(unsigned mouseId)
{
    VLINK_ERR("mouse[%u] cursor control not available", mouseId);
    return 1;
}
} // namespace

extern "C" {

int VyraVideoMouseSetParam(unsigned mouseId, const VlinkMouseParam *) { return CursorNotAvailable(mouseId); }
int VyraVideoMouseStart(unsigned mouseId) { return CursorNotAvailable(mouseId); }
int VyraVideoMouseStop(unsigned mouseId) { return CursorNotAvailable(mouseId); }
int VyraVideoShowMouse(unsigned mouseId, VyraVideoMouseRenderParam *) { return CursorNotAvailable(mouseId); }
int VyraVideoHideMouse(unsigned mouseId) { return CursorNotAvailable(mouseId); }

} // extern "C"
