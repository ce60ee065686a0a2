#include "mouse_interface_link.h"

#include "vlink_log.h"

namespace {
int MouseInterfaceNotAvailable(unsigned mouseId)
{
    VLINK_ERR("mouse[%u] built-in cursor interface not available", mouseId);
    return 1;
}
} // namespace

int VideoVlinkMouseSetParam(unsigned mouseId, const VlinkMouseParam *)
{
    return MouseInterfaceNotAvailable(mouseId);
}

int VideoVlinkMouseStart(unsigned mouseId)
{
    return MouseInterfaceNotAvailable(mouseId);
}

int VideoVlinkMouseStop(unsigned mouseId)
{
    return MouseInterfaceNotAvailable(mouseId);
}

int VideoVlinkShowMouse(unsigned mouseId, VyraVideoMouseRenderParam *)
{
    return MouseInterfaceNotAvailable(mouseId);
}
