// The second choice of the adapter: its log lines.
#include "vlink_log.h"
#include "vyra_video_vlink_render_win_device.h"

void DevRenderWinD3D9::LogInitFail()
{
    VLINK_ERR_TRACE("Direct3DCreate9 Error");
    VLINK_ERR_TRACE("D3d9DeviceInit: 0x%lx", 0x80004005ul);
}

void DevRenderWinD3D9::LogDrawFail(int rc)
{
    VLINK_ERR_TRACE("D3d9Draw fail, hr:%lx", static_cast<unsigned long>(static_cast<unsigned>(rc)));
}
