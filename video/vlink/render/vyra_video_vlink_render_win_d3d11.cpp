// The first choice of the adapter: GL ES over EGL in the place of Direct3D 11.
#include <algorithm>
#include <cstring>
#include <vector>

#include "vlink_clock.h"
#include "vlink_log.h"
#include "vyra_video_adapt_common.h"
#include "vyra_video_vlink_cv_binder.h"
#include "vyra_video_vlink_render_win_device.h"
#include "vyra_video_vlink_render_win_watermark.h"

void DevRenderWinD3d11::LogInitFail()
{
    VLINK_ERR_TRACE("D3d11DeviceInit: 0x%lx", 0x80004005ul);
}

// Empty because Draw logs the cause itself before each kRenderFail it returns.
void DevRenderWinD3d11::LogDrawFail(int)
{
}

DevRenderWinD3d11::~DevRenderWinD3d11()
{
    m_bgra.reset();
    m_scale.reset();
    if (m_win != nullptr) {
        // The backend's state for the window goes after the buffers; with no window there is
        // nothing to release.
        VlinkRenderBackendGet().glRelease(m_win);
    }
}

// Reduces the backend's results to 0 or -1. A missing library is logged by its own line and then
// by the general one as well.
int DevRenderWinD3d11::OpenDevice()
{
    const int rc = VlinkRenderBackendGet().glInit(m_win);
    if (rc == VYRA_RENDER_NO_LIBRARY) {
        VLINK_ERR_TRACE("Load d3d11 library failed");
    }
    if (rc != VYRA_RENDER_OK) {
        VLINK_ERR_TRACE("D3d11CreateDevice failed, hr = 0x%lx, m_hwnd:%p", 0x80004005ul, WndPtr(m_hwnd));
        return -1;
    }
    return 0;
}

bool DevRenderWinD3d11::DrawsOnProcessor() const
{
    // False while there is no window, and for any answer other than 1, so only a definite yes
    // makes the adapter give this renderer up.
    return m_win != nullptr && VlinkRenderBackendGet().glOnProcessor(m_win) == 1;
}

// On the builds of system kind 9 a stopped window goes black; elsewhere the last picture stays.
int DevRenderWinD3d11::RenderStop()
{
    m_running = false;
    // The box is empty until a first placement has been computed; then there is no area to
    // blacken.
    if (VlinkSystemOs() == 9 && m_win != nullptr && m_wndWidth != 0 && m_wndHeight != 0 &&
        m_box.right > m_box.left && m_box.bottom > m_box.top) {
        const uint32_t w = m_box.right - m_box.left;
        // Four zero bytes for each pixel of the box, rows without padding: a 640x360 box takes
        // 921600 bytes.
        std::vector<uint8_t> black(static_cast<size_t>(w) * (m_box.bottom - m_box.top) * 4, 0);
        VlinkRenderBackendGet().glDraw(m_win, black.data(), w * 4, m_box.left, m_box.top, m_box.right, m_box.bottom);
    }
    return kRenderOk;
}

int DevRenderWinD3d11::RenderSetParams(JbxvRenderParams &params)
{
    // A reference, not a copy: the comparisons and the log lines need the old values, so the
    // assignment to m_param.params has to stay last.
    const JbxvRenderParams &kept = m_param.params;
    if (params.waterMarkEnable != kept.waterMarkEnable ||
        std::strncmp(params.waterMarkText, kept.waterMarkText, sizeof(params.waterMarkText)) != 0) {
        VLINK_INFO("water mark update. enable:%d, content:%s", params.waterMarkEnable,
                   RenderWatermarkText(params).c_str());
        // Only a flag is set here; the next Draw computes the placement and the back buffer anew.
        m_paramsChanged = true;
    }
    if (params.aspectRatioMode != kept.aspectRatioMode) {
        VLINK_INFO("display mode update. [%d]->[%d]", kept.aspectRatioMode, params.aspectRatioMode);
        m_paramsChanged = true;
    }
    m_param.params = params;
    return kRenderOk;
}

// Turns the float placement into whole pixels inside the window. Edges go down to even numbers
// because I420 stores colour for blocks of two by two pixels: left 13.7 and right 627.3 become 12
// and 626. A placement larger than the window in one direction takes the window's full extent
// there and sets crop, which tells ConvertI420Image to cut the picture.
DevRenderWinD3d11::Box DevRenderWinD3d11::CopyBox(const RenderRect &r, uint32_t wndWidth, uint32_t wndHeight,
                                                  bool &crop)
{
    crop = false;
    // Negative edges, as RenderGetPosCrop gives them, become 0; converting a negative float of -1
    // or below to an unsigned type is undefined.
    auto trunc = [](float v) { return v <= 0.0f ? 0u : static_cast<uint32_t>(v); };
    Box box{trunc(r.left), trunc(r.top), trunc(r.right), trunc(r.bottom)};
    if (r.bottom - r.top > static_cast<float>(wndHeight)) {
        box.top = 0;
        box.bottom = wndHeight;
        crop = true;
    }
    if (r.right - r.left > static_cast<float>(wndWidth)) {
        box.left = 0;
        box.right = wndWidth;
        crop = true;
        // An odd window loses its last column here: a width of 801 ends the box at 800.
        box.right -= box.right & 1u;
    } else {
        box.left -= box.left & 1u;
        box.right -= box.right & 1u;
    }
    box.top -= box.top & 1u;
    box.bottom -= box.bottom & 1u;
    box.right = std::min(box.right, wndWidth);
    box.bottom = std::min(box.bottom, wndHeight);
    return box;
}

// Forgets the sizes along with the backend's state, so that the comparisons in Draw see a change
// and placement, back buffer and watermark are all built again.
void DevRenderWinD3d11::ClearStat()
{
    VlinkRenderBackendGet().glRelease(m_win);
    m_srcWidth = m_srcHeight = m_wndWidth = m_wndHeight = 0;
    m_watermarkWidth = m_watermarkHeight = 0;
}

void DevRenderWinD3d11::UpdateWatermark()
{
    if (m_param.params.waterMarkEnable == 0) {
        return;
    }
    if (m_watermarkWidth == m_wndWidth && m_watermarkHeight == m_wndHeight) {
        VLINK_TRACE(VLINK_TRACE_INF, "UpdateWatermark success, m_watermarkWidth:%d, m_watermarkHeight:%d",
                    static_cast<int>(m_watermarkWidth), static_cast<int>(m_watermarkHeight));
        return;
    }
    // Noted before the picture is made, so a failed attempt is not repeated at every rebuild of
    // the same size; ClearStat resets it.
    m_watermarkWidth = m_wndWidth;
    m_watermarkHeight = m_wndHeight;
    CleanupStack cleanup;
    CMat *mat = DevRenderWinWatermark::GetInstance().GenerateWatermark(
        RenderWatermarkText(m_param.params), static_cast<int>(m_wndWidth), static_cast<int>(m_wndHeight));
    cleanup.Push([mat] { vlinkcv::CMatDestroy(mat); });
    // An empty matrix leaves the texture as created: transparent.
    std::vector<uint8_t> rows;
    // The copy below trusts these dimensions: a smaller matrix, or one with fewer channels, would
    // be read past its end.
    if (mat != nullptr && !vlinkcv::CMatEmpty(mat) && vlinkcv::CMatCols(mat) == static_cast<int>(m_wndWidth) &&
        vlinkcv::CMatRows(mat) == static_cast<int>(m_wndHeight) && vlinkcv::CMatChannels(mat) == 4) {
        rows.resize(static_cast<size_t>(m_wndWidth) * m_wndHeight * 4);
        // Copied row by row because a matrix row may be longer than its pixels, while the upload
        // expects rows of exactly width * 4 bytes.
        for (uint32_t y = 0; y < m_wndHeight; ++y) {
            std::memcpy(rows.data() + static_cast<size_t>(y) * m_wndWidth * 4,
                        vlinkcv::CMatData(mat) + static_cast<size_t>(y) * vlinkcv::CMatStep(mat),
                        static_cast<size_t>(m_wndWidth) * 4);
        }
    }
    if (VlinkRenderBackendGet().glSetWatermark(m_win, rows.empty() ? nullptr : rows.data(), m_wndWidth,
                                               m_wndHeight) != VYRA_RENDER_OK) {
        VLINK_ERR("CreateTexture2D m_waterMark failed, result %lx", 0x80004005ul);
    }
}

// Builds the back buffer first and fills the watermark second, since the watermark is uploaded
// into what glBuild has set up. A lost device gets its own log line but the same -1, and Draw
// treats each failure here as a lost device.
int DevRenderWinD3d11::UpdateBackBuffer()
{
    const int rc = VlinkRenderBackendGet().glBuild(m_win, m_wndWidth, m_wndHeight, m_param.params.waterMarkEnable);
    if (rc == VYRA_RENDER_DEVICE_LOST) {
        VLINK_ERR("device lost: %lx", 0x887A0005ul);
    }
    if (rc != VYRA_RENDER_OK) {
        return -1;
    }
    UpdateWatermark();
    return 0;
}

// Brings the frame to the size it is drawn at, cuts it to the window if it overhangs, and converts
// it into m_bgra, which has exactly the size of m_box. The scaled and converted buffers are kept
// between frames and made again only when their size changes. For an 800x400 picture cropped into
// a 400x400 window, the scaled size is 800x400, so scaling is skipped, and columns 200 to 599 are
// cut out.
int DevRenderWinD3d11::ConvertI420Image(OsvGraphicBuffer *frame)
{
    const uint32_t w = m_box.right - m_box.left;
    const uint32_t h = m_box.bottom - m_box.top;
    if (w == 0 || h == 0) {
        return -1;
    }
    uint32_t sw = w;
    uint32_t sh = h;
    // When cropping, the box is only the visible part, so the picture is scaled to its full
    // placement and cut afterwards. Both sides are rounded down to even: 801 becomes 800.
    if (m_crop) {
        sw = static_cast<uint32_t>(m_rect.width) & ~1u;
        sh = static_cast<uint32_t>(m_rect.height) & ~1u;
    }
    // A picture of the size it is drawn at is converted as it is: a scaled copy of the same size
    // would be a copy of every pixel for nothing.
    OsvGraphicBuffer *sized = frame;
    if (frame->GetWidth() != sw || frame->GetHeight() != sh) {
        if (!m_scale || m_scale->GetWidth() != sw || m_scale->GetHeight() != sh) {
            m_scale.reset(new (std::nothrow) OsvGraphicBuffer(sw, sh, VLINK_FORMAT_I420, false, false));
        }
        const int scaled = m_scale && m_scale->IsAllocSuccess() ? I420Scale(frame, m_scale.get()) : -1;
        if (scaled != 0) {
            VLINK_ERR("I420Scale fail! ret:%d", scaled);
            return -1;
        }
        sized = m_scale.get();
    }
    int ret = 0;
    if (!m_bgra || m_bgra->GetWidth() != w || m_bgra->GetHeight() != h) {
        m_bgra.reset(new (std::nothrow) OsvGraphicBuffer(w, h, VLINK_FORMAT_ARGB, false, false));
    }
    if (!m_bgra || !m_bgra->IsAllocSuccess()) {
        return -1;
    }
    if (m_crop) {
        OsvGraphicBuffer cut(w, h, VLINK_FORMAT_I420, false, false);
        // A negative edge says how far the picture starts outside the window, which is where the
        // cut begins. It is made even to stay on a colour block: -201.5 gives 200.
        const uint32_t x = (m_rect.left < 0.0f ? static_cast<uint32_t>(-m_rect.left) : 0u) & ~1u;
        const uint32_t y = (m_rect.top < 0.0f ? static_cast<uint32_t>(-m_rect.top) : 0u) & ~1u;
        ret = I420Crop(sized, &cut, x, y);
        if (ret != 0) {
            VLINK_ERR("I420Crop fail! ret:%d", ret);
            return -1;
        }
        ret = ChangeI420ToARGB(&cut, m_bgra.get());
    } else {
        ret = ChangeI420ToARGB(sized, m_bgra.get());
    }
    if (ret != 0) {
        VLINK_ERR("ChangeI420ToARGB fail! ret:%d", ret);
        return -1;
    }
    return 0;
}

// Reopens a lost device, rebuilds what depends on sizes or parameters if one of them changed, then
// converts and presents the frame. The order matters: the conversion relies on m_rect, m_box and
// m_crop from the rebuild.
int DevRenderWinD3d11::Draw(OsvGraphicBuffer *frame, uint32_t width, uint32_t height)
{
    const VlinkRenderBackend &backend = VlinkRenderBackendGet();
    // A failed reopening does not end the call here. The sizes cleared by ClearStat force a
    // rebuild below, and if that fails too, the frame ends with kRenderFail and the flag stays set
    // for the next one.
    if (m_deviceLost) {
        ClearStat();
        const int rc = backend.glInit(m_win);
        VLINK_INFO("D3d11DeviceInit hr = 0x%lx", rc == VYRA_RENDER_OK ? 0ul : 0x80004005ul);
        if (rc == VYRA_RENDER_OK) {
            m_deviceLost = false;
        } else if (VlinkNowMs() - m_lastLossLogMs >= 1000) {
            // Every frame tries again; the log says so once a second.
            m_lastLossLogMs = VlinkNowMs();
            VLINK_ERR("fetal. devices lost, reinit fail. hr:0x%x", 0x80004005u);
        }
    }
    bool changed = false;
    if (width != m_wndWidth || height != m_wndHeight) {
        VLINK_INFO("newWndWidth %d newWndHeight %d oldWndWidth %d oldWndHeight %d", static_cast<int>(width),
                   static_cast<int>(height), static_cast<int>(m_wndWidth), static_cast<int>(m_wndHeight));
        m_wndWidth = width;
        m_wndHeight = height;
        changed = true;
    }
    OsvGraphicBufferInfo info{};
    frame->GetImageInfo(info);
    if (info.width != m_srcWidth || info.height != m_srcHeight) {
        m_srcWidth = info.width;
        m_srcHeight = info.height;
        changed = true;
    }
    if (changed || m_paramsChanged) {
        // Can be cleared before the rebuild has succeeded: a failure marks the device lost, and
        // the next call then rebuilds because its sizes were cleared.
        m_paramsChanged = false;
        RenderGetRenderPos({m_srcWidth, m_srcHeight, m_wndWidth, m_wndHeight}, m_rect, m_param.params.aspectRatioMode);
        m_box = CopyBox(m_rect, m_wndWidth, m_wndHeight, m_crop);
        if (UpdateBackBuffer() != 0) {
            m_deviceLost = true;
            VLINK_ERR("UpdateBackBuffer fail");
            return kRenderFail;
        }
    }
    if (m_rect.width <= 0 || m_rect.height <= 0) {
        return kRenderOk; // an empty placement draws nothing
    }
    if (ConvertI420Image(frame) != 0) {
        VLINK_ERR("ConvertI420Image fail");
        return kRenderFail;
    }
    OsvGraphicBufferAddr addr{};
    m_bgra->GetImageAddr(addr);
    StreamQiOut(m_stat, 0, 0);
    const int rc = backend.glDraw(m_win, addr.addr[0], m_bgra->GetWidth() * 4, m_box.left, m_box.top, m_box.right,
                                  m_box.bottom);
    // A loss is only noted here; the call still returns kRenderOk and the next Draw begins by
    // reopening the device.
    if (rc == VYRA_RENDER_DEVICE_LOST) {
        m_deviceLost = true;
        VLINK_ERR("D3D Device lost!");
        VLINK_ERR("Present failed! result is 0x%lx", 0x887A0005ul);
    } else if (rc == VYRA_RENDER_WINDOW_GONE) {
        return kRenderWindowGone;
    } else if (rc != VYRA_RENDER_OK) {
        VLINK_ERR("Present failed! result is 0x%lx", 0x80004005ul);
    }
    return kRenderOk;
}
