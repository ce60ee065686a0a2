// The first choice of the adapter: its log lines.
#include "vlink_log.h"
#include "vyra_video_vlink_render_win_device.h"

void DevRenderWinD3d11::LogInitFail()
{
    VLINK_ERR_TRACE("Load d3d11 library failed");
    VLINK_ERR_TRACE("D3d11DeviceInit: 0x%lx", 0x80004005ul);
}

void DevRenderWinD3d11::LogDrawFail(int rc)
{
    VLINK_ERR_TRACE("UpdateBackBuffer fail");
    (void)rc;
}
