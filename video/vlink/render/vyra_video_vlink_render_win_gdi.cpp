/*
 * Draws frames on the processor into a canvas got from the render backend, then presents it.
 * RenderFrame first makes sure of the window and its size, then tries DrawDirect, which converts
 * the frame straight into the canvas. Otherwise the frame is converted into m_bgra, and
 * DrawImageToWindow scales, clips and watermarks it. The size must be read before either path,
 * since both place the picture by m_wndWidth and m_wndHeight. The converted frame, the scaled
 * picture and the watermark stay in members so that later frames can reuse them.
 */
#include "vyra_video_vlink_render_win_gdi.h"

#include <algorithm>
#include <cstring>

#include "render_common.h"
#include "vlink_log.h"
#include "vyra_video_adapt_common.h"
#include "vyra_video_vlink_cv_binder.h"
#include "vyra_video_vlink_render_win_watermark.h"

DevRenderWinGdi::~DevRenderWinGdi()
{
    m_bgra.reset();
    RenderStatDelete(m_stat);
    if (m_win != nullptr) {
        VlinkRenderBackendGet().close(m_win);
        m_win = nullptr;
    }
}

int DevRenderWinGdi::Init(tagOS_S_SOFT_VO_CHN_PARAM *param)
{
    if (param == nullptr) {
        return kRenderFail;
    }
    m_param = *param;
    m_hwnd = m_param.window;
    // The connection is made here when the window is there already; a window that is not (yet)
    // is looked for again with every frame. Drawing needs no device, so this never fails.
    EnsureWindow();
    m_stat = RenderStatCreate("render_gdi", m_param.channelId);
    m_running = true;
    return kRenderOk;
}

bool DevRenderWinGdi::EnsureWindow()
{
    // An open connection is kept. Init ignores the result, because RenderFrame calls this again
    // with later frames until the open succeeds.
    if (m_win != nullptr) {
        return true;
    }
    return VlinkRenderBackendGet().open(m_hwnd, &m_win) == VYRA_RENDER_OK && m_win != nullptr;
}

int DevRenderWinGdi::RenderStop()
{
    m_running = false;
    return kRenderOk;
}

int DevRenderWinGdi::RenderSetParams(JbxvRenderParams &params)
{
    m_param.params = params;
    return kRenderOk;
}

int DevRenderWinGdi::OnWindowSizeChange()
{
    uint32_t width = 0;
    uint32_t height = 0;
    const int rc = VlinkRenderBackendGet().getSize(m_win, &width, &height);
    if (rc == VYRA_RENDER_WINDOW_GONE) {
        return kRenderWindowGone;
    }
    // The members change only after a valid size, so a failed query or an empty window leaves the
    // last good size in place while RenderFrame drops the frame.
    if (rc != VYRA_RENDER_OK || width < 1 || height < 1) {
        VLINK_ERR("size error. r:%u, l:%u, b:%u, t:%u", width, 0u, height, 0u);
        return kRenderFail;
    }
    m_wndWidth = width;
    m_wndHeight = height;
    return kRenderOk;
}

int DevRenderWinGdi::RenderFrame(OsvGraphicBuffer *frame)
{
    if (!m_running) {
        VLINK_ERR_TRACE("render has stopped. window:%p", WndPtr(m_hwnd));
        return kRenderFail;
    }
    StreamQiIn(m_stat, 0, 0);
    if (!EnsureWindow()) {
        VLINK_ERR("m_hwnd is not window:%p", WndPtr(m_hwnd));
        return kRenderWindowGone;
    }
    if (frame == nullptr) {
        return kRenderFail;
    }
    const int size = OnWindowSizeChange();
    if (size == kRenderWindowGone) {
        VLINK_ERR("m_hwnd is not window:%p", WndPtr(m_hwnd));
        return kRenderWindowGone;
    }
    if (size != kRenderOk) {
        VLINK_ERR("window change err");
        return kRenderFail;
    }
    OsvGraphicBufferInfo info{};
    frame->GetImageInfo(info);
    // True means the frame is dealt with, even when nothing could be drawn; false sends it on to
    // the scaling path below.
    if (DrawDirect(frame, info)) {
        return kRenderOk;
    }
    // The buffer has to match the frame exactly, as DrawImageToWindow takes the picture's size
    // from m_bgra. A frame with a zero side leaves m_bgra empty and is skipped below.
    if (!m_bgra || m_bgra->GetWidth() != info.width || m_bgra->GetHeight() != info.height) {
        m_bgra.reset();
        if (info.width != 0 && info.height != 0) {
            m_bgra.reset(new (std::nothrow) OsvGraphicBuffer(info.width, info.height, VLINK_FORMAT_ARGB, false, false));
        }
    }
    // A picture that did not convert is not drawn: the buffer would show stale or unset memory.
    if (!m_bgra || !m_bgra->IsAllocSuccess() || ChangeI420ToARGB(frame, m_bgra.get()) != 0) {
        VLINK_INFO("ChangeI420ToARGB faild");
        return kRenderOk;
    }
    DrawImageToWindow(frame);
    return kRenderOk;
}

// A picture drawn at its own size, whole inside the window and without a watermark, is
// converted straight into the window's canvas: the same pixels, one copy fewer.
bool DevRenderWinGdi::DrawDirect(OsvGraphicBuffer *frame, const OsvGraphicBufferInfo &info)
{
    // The watermark is combined only in DrawImageToWindow, and this shortcut takes I420 input
    // alone.
    if (m_param.params.waterMarkEnable != 0 || info.format != VLINK_FORMAT_I420) {
        return false;
    }
    RenderRect rect{};
    RenderGetRenderPos({info.width, info.height, m_wndWidth, m_wndHeight}, rect, m_param.params.aspectRatioMode);
    const int64_t x0 = static_cast<int64_t>(rect.left);
    const int64_t y0 = static_cast<int64_t>(rect.top);
    // The conversion below is given no clip range, so the placement must equal the frame's size
    // and lie wholly inside the window. A 640 x 360 frame placed at (0, 60) in a 640 x 480 window
    // passes, as 60 + 360 = 420 is within 480; placed at (0, 200) it would end at 560 and goes the
    // other way.
    if (rect.width <= 0 || static_cast<uint32_t>(rect.width) != info.width ||
        static_cast<uint32_t>(rect.height) != info.height || x0 < 0 || y0 < 0 ||
        x0 + rect.width > static_cast<int64_t>(m_wndWidth) || y0 + rect.height > static_cast<int64_t>(m_wndHeight)) {
        return false;
    }
    const VlinkRenderBackend &backend = VlinkRenderBackendGet();
    uint8_t *canvas = nullptr;
    uint32_t stride = 0;
    if (backend.canvas(m_win, m_wndWidth, m_wndHeight, &canvas, &stride) != VYRA_RENDER_OK) {
        return true; // nothing drawn, as when a drawing object cannot be had
    }
    uint8_t *at = canvas + static_cast<size_t>(y0) * stride + static_cast<size_t>(x0) * 4;
    // A failed conversion returns before present, so this call does not show a half-written
    // canvas, and true keeps the scaling path from trying the same frame again.
    if (RenderConvertInto(frame, at, stride) != 0) {
        VLINK_INFO("ChangeI420ToARGB faild");
        return true;
    }
    ClearOutside(canvas, stride, x0, y0, info.width, info.height);
    StreamQiOut(m_stat, 0, 0);
    backend.present(m_win);
    return true;
}

// Black around the picture's rectangle (x0, y0, w, h), which may reach outside the window.
void DevRenderWinGdi::ClearOutside(uint8_t *canvas, uint32_t stride, int64_t x0, int64_t y0, int64_t w, int64_t h)
{
    const int64_t W = m_wndWidth;
    const int64_t H = m_wndHeight;
    // Clamping turns any placement into a range inside the window, so the fills below stay within
    // the canvas. With y0 = 60 and h = 360 in 480 rows, rows 0 to 59 and 420 to 479 go black; with
    // y0 = -100 and h = 680 the range is 0 to 480 and no row is cleared whole.
    const int64_t top = std::clamp<int64_t>(y0, 0, H);
    const int64_t bottom = std::clamp<int64_t>(y0 + h, 0, H);
    const int64_t left = std::clamp<int64_t>(x0, 0, W);
    const int64_t right = std::clamp<int64_t>(x0 + w, 0, W);
    for (int64_t y = 0; y < H; ++y) {
        uint8_t *row = canvas + static_cast<size_t>(y) * stride;
        if (y < top || y >= bottom) {
            std::memset(row, 0, static_cast<size_t>(W) * 4);
            continue;
        }
        std::memset(row, 0, static_cast<size_t>(left) * 4);
        std::memset(row + right * 4, 0, static_cast<size_t>(W - right) * 4);
    }
}

void DevRenderWinGdi::UpdateWatermark(const RenderRect &placement)
{
    if (m_param.params.waterMarkEnable == 0) {
        return;
    }
    if (placement.width == m_watermarkWidth && placement.height == m_watermarkHeight) {
        return;
    }
    // The size is noted before the attempt, so a failed one leaves m_watermark empty and is not
    // repeated with every frame, only once the size changes.
    m_watermarkWidth = placement.width;
    m_watermarkHeight = placement.height;
    m_watermark.clear();
    CleanupStack cleanup;
    CMat *mat = DevRenderWinWatermark::GetInstance().GenerateWatermark(RenderWatermarkText(m_param.params),
                                                                       placement.width, placement.height);
    cleanup.Push([mat] { vlinkcv::CMatDestroy(mat); });
    // The matrix goes straight into the renderer's own buffer, blue, green and red kept.
    if (mat == nullptr || vlinkcv::CMatEmpty(mat) || vlinkcv::CMatCols(mat) != placement.width ||
        vlinkcv::CMatRows(mat) != placement.height || vlinkcv::CMatChannels(mat) != 4) {
        cleanup.Run();
        return;
    }
    const unsigned char *data = vlinkcv::CMatData(mat);
    const size_t step = vlinkcv::CMatStep(mat);
    const size_t w = static_cast<size_t>(placement.width);
    const size_t h = static_cast<size_t>(placement.height);
    // Packed at three bytes a pixel, since the AND in DrawImageToWindow does not use the alpha.
    // The source is walked by its own step, as its rows may be padded.
    m_watermark.resize(w * h * 3);
    for (size_t y = 0; y < h; ++y) {
        const unsigned char *s = data + y * step;
        uint8_t *d = m_watermark.data() + y * w * 3;
        for (size_t x = 0; x < w; ++x) {
            d[x * 3] = s[x * 4];
            d[x * 3 + 1] = s[x * 4 + 1];
            d[x * 3 + 2] = s[x * 4 + 2];
        }
    }
    cleanup.Run();
}

void DevRenderWinGdi::DrawImageToWindow(OsvGraphicBuffer *frame)
{
    const VlinkRenderBackend &backend = VlinkRenderBackendGet();
    const uint32_t fw = m_bgra->GetWidth();
    const uint32_t fh = m_bgra->GetHeight();
    RenderRect rect{};
    RenderGetRenderPos({fw, fh, m_wndWidth, m_wndHeight}, rect, m_param.params.aspectRatioMode);
    if (rect.width <= 0 || rect.height <= 0) {
        return;
    }
    uint8_t *canvas = nullptr;
    uint32_t stride = 0;
    if (backend.canvas(m_win, m_wndWidth, m_wndHeight, &canvas, &stride) != VYRA_RENDER_OK) {
        return; // nothing drawn, as when a drawing object cannot be had
    }
    const uint32_t pw = static_cast<uint32_t>(rect.width);
    const uint32_t ph = static_cast<uint32_t>(rect.height);
    OsvGraphicBufferAddr addr{};
    m_bgra->GetImageAddr(addr);
    const uint8_t *src = addr.addr[0];
    size_t srcStride = static_cast<size_t>(fw) * 4;
    // At equal sizes the converted frame is used as it is; otherwise src and srcStride move to the
    // scaled copy, so the code below handles pw x ph pixels either way.
    if (pw != fw || ph != fh) {
        m_scaled.resize(static_cast<size_t>(pw) * ph * 4);
        const OsvArgbRect from{fw, fh, fw * 4, 0};
        const OsvArgbRect to{pw, ph, pw, 0};
        if (ARGBScale(src, from, m_scaled.data(), to) != 0) {
            return;
        }
        src = m_scaled.data();
        srcStride = static_cast<size_t>(pw) * 4;
    }
    // Made for the same rectangle as the picture, so one row and column index fits both buffers.
    UpdateWatermark(rect);
    const bool watermark = m_param.params.waterMarkEnable != 0 && !m_watermark.empty();
    const int64_t x0 = static_cast<int64_t>(rect.left);
    const int64_t y0 = static_cast<int64_t>(rect.top);
    // The visible part, in the picture's own coordinates. A picture 800 wide at x0 = -80 in a
    // window 640 wide gives c0 = 80 and c1 = min(800, 720) = 720: 640 columns, landing at canvas
    // column -80 + 80 = 0. Without this the copy would run outside the canvas.
    const int64_t c0 = std::max<int64_t>(0, -x0);
    const int64_t c1 = std::min<int64_t>(pw, static_cast<int64_t>(m_wndWidth) - x0);
    const int64_t r0 = std::max<int64_t>(0, -y0);
    const int64_t r1 = std::min<int64_t>(ph, static_cast<int64_t>(m_wndHeight) - y0);
    ClearOutside(canvas, stride, x0, y0, pw, ph);
    for (int64_t r = r0; r < r1; ++r) {
        const uint8_t *s = src + static_cast<size_t>(r) * srcStride + static_cast<size_t>(c0) * 4;
        uint8_t *d = canvas + static_cast<size_t>(y0 + r) * stride + static_cast<size_t>(x0 + c0) * 4;
        if (c1 <= c0) {
            break;
        }
        if (!watermark) {
            std::memcpy(d, s, static_cast<size_t>(c1 - c0) * 4);
            continue;
        }
        // Grey text darkens the picture; the white around it leaves the picture as it is.
        const uint8_t *w = m_watermark.data() + (static_cast<size_t>(r) * pw + static_cast<size_t>(c0)) * 3;
        for (int64_t c = c0; c < c1; ++c, s += 4, d += 4, w += 3) {
            // A white 255 keeps every bit, while the text's 150 (0x96) can only clear some: 200
            // (0xC8) AND 150 gives 128 (0x80), so the result is never brighter than the picture.
            d[0] = s[0] & w[0];
            d[1] = s[1] & w[1];
            d[2] = s[2] & w[2];
            d[3] = 0xFF;
        }
    }
    (void)frame;
    StreamQiOut(m_stat, 0, 0);
    backend.present(m_win);
}
