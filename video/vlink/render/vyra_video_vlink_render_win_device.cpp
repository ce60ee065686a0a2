/*
 * Carries a device-drawn window from opening to closing and puts each frame through a fixed order
 * of checks, while subclasses supply the device and the log lines. Init sets the running flag
 * last, and RenderStop clears it, after which RenderFrame refuses frames. A frame passes the
 * window query, the pacer and then Draw, whose result decides what the caller gets back.
 */
#include "vyra_video_vlink_render_win_device.h"

#include "vlink_log.h"
#include "vyra_video_adapt_common.h"

DevRenderWinDevice::~DevRenderWinDevice()
{
    RenderStatDelete(m_stat);
    if (m_win != nullptr) {
        VlinkRenderBackendGet().close(m_win);
        m_win = nullptr;
    }
}

int DevRenderWinDevice::Init(tagOS_S_SOFT_VO_CHN_PARAM *param)
{
    if (param == nullptr) {
        return kRenderFail;
    }
    m_param = *param;
    m_hwnd = m_param.window;
    const VlinkRenderBackend &backend = VlinkRenderBackendGet();
    // The || stops at the first failure, so OpenDevice runs only once m_win is open. A window
    // opened before a later failure stays in m_win for the destructor to close.
    if (backend.deviceInit(m_kind, m_hwnd) != 0 || backend.open(m_hwnd, &m_win) != VYRA_RENDER_OK ||
        OpenDevice() != 0) {
        LogInitFail();
        return kRenderFail;
    }
    m_stat = RenderStatCreate(m_statName, m_param.channelId);
    m_running = true;
    return kRenderOk;
}

int DevRenderWinDevice::RenderStop()
{
    m_running = false;
    return kRenderOk;
}

int DevRenderWinDevice::RenderSetParams(JbxvRenderParams &params)
{
    m_param.params = params;
    return kRenderOk;
}

int DevRenderWinDevice::RenderFrame(OsvGraphicBuffer *frame)
{
    if (!m_running) {
        VLINK_ERR_TRACE("render has stopped. window:%p", WndPtr(m_hwnd));
        return kRenderFail;
    }
    StreamQiIn(m_stat, 0, 0);
    const VlinkRenderBackend &backend = VlinkRenderBackendGet();
    uint32_t width = 0;
    uint32_t height = 0;
    const int size = backend.getSize(m_win, &width, &height);
    // A vanished window is reported ahead of the null and pacing checks, so the caller learns of
    // it even when the frame would not be drawn.
    if (size == VYRA_RENDER_WINDOW_GONE) {
        return kRenderWindowGone;
    }
    if (frame == nullptr) {
        return kRenderFail;
    }
    if (!m_pacer.Pace(m_frameMarks)) {
        return kRenderOk;
    }
    if (size != VYRA_RENDER_OK || width < 1 || height < 1) {
        VLINK_ERR("OnWindowSizeChange fail");
        return kRenderFail;
    }
    const int rc = Draw(frame, width, height);
    if (rc == kRenderWindowGone) {
        return kRenderWindowGone;
    }
    if (rc < 0) {
        LogDrawFail(rc);
        return m_drawError;
    }
    return kRenderOk;
}

int DevRenderWinDevice::Draw(OsvGraphicBuffer *frame, uint32_t, uint32_t)
{
    const int rc = VlinkRenderBackendGet().deviceDraw(m_kind, m_hwnd, frame);
    if (rc == 0) {
        StreamQiOut(m_stat, 0, 0);
    }
    return rc;
}
