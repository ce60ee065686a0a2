// The second choice of the adapter: XRender in the place of Direct3D 9.
#include <cstring>
#include <vector>

#include "render_common.h"
#include "vlink_log.h"
#include "vyra_video_adapt_common.h"
#include "vyra_video_vlink_cv_binder.h"
#include "vyra_video_vlink_render_win_device.h"
#include "vyra_video_vlink_render_win_watermark.h"

void DevRenderWinD3D9::LogInitFail()
{
    VLINK_ERR_TRACE("D3d9DeviceInit: 0x%lx", 0x80004005ul);
}

void DevRenderWinD3D9::LogDrawFail(int rc)
{
    // Cast through unsigned first: where long has 64 bits, -1 prints as ffffffff instead of being
    // widened with its sign.
    VLINK_ERR_TRACE("D3d9Draw fail, hr:%lx", static_cast<unsigned long>(static_cast<unsigned>(rc)));
}

DevRenderWinD3D9::~DevRenderWinD3D9()
{
    m_texture.reset();
}

int DevRenderWinD3D9::OpenDevice()
{
    return VlinkRenderBackendGet().xrInit(m_win) == VYRA_RENDER_OK ? 0 : -1;
}

// Makes the watermark for a window size once and leaves it with the backend. m_hasWaterMark turns
// true only after the upload succeeds, so after any failure the frames of this size are drawn
// without it.
void DevRenderWinD3D9::UpdateWatermark(uint32_t width, uint32_t height)
{
    if (m_param.params.waterMarkEnable == 0) {
        return;
    }
    if (width == m_waterMarkWidth && height == m_waterMarkHeight) {
        return;
    }
    // The size is noted even if the attempt fails, so a failing watermark is not generated again
    // for every frame.
    m_waterMarkWidth = width;
    m_waterMarkHeight = height;
    m_hasWaterMark = false;
    CleanupStack cleanup;
    CMat *mat = DevRenderWinWatermark::GetInstance().GenerateWatermark(RenderWatermarkText(m_param.params),
                                                                       static_cast<int>(width),
                                                                       static_cast<int>(height));
    cleanup.Push([mat] { vlinkcv::CMatDestroy(mat); });
    if (mat == nullptr || vlinkcv::CMatEmpty(mat) || vlinkcv::CMatCols(mat) != static_cast<int>(width) ||
        vlinkcv::CMatRows(mat) != static_cast<int>(height) || vlinkcv::CMatChannels(mat) != 4) {
        VLINK_ERR("Failed to update watermark.");
        return;
    }
    // Blending by the texture's alpha is laying the premultiplied picture over the frame.
    std::vector<uint8_t> premultiplied(static_cast<size_t>(width) * height * 4);
    const unsigned char *data = vlinkcv::CMatData(mat);
    const size_t step = vlinkcv::CMatStep(mat);
    for (uint32_t y = 0; y < height; ++y) {
        // Source rows advance by the matrix's own step, destination rows by exactly width * 4,
        // which is the stride given to the upload.
        const unsigned char *s = data + y * step;
        uint8_t *d = premultiplied.data() + static_cast<size_t>(y) * width * 4;
        for (uint32_t x = 0; x < width; ++x, s += 4, d += 4) {
            const unsigned a = s[3];
            // Adding 127 rounds to the nearest value instead of down: 200 at alpha 128 gives 25727
            // / 255 = 100, and 255 at alpha 255 stays 255, so the result fits a byte.
            d[0] = static_cast<uint8_t>((s[0] * a + 127) / 255);
            d[1] = static_cast<uint8_t>((s[1] * a + 127) / 255);
            d[2] = static_cast<uint8_t>((s[2] * a + 127) / 255);
            d[3] = static_cast<uint8_t>(a);
        }
    }
    if (VlinkRenderBackendGet().xrSetWatermark(m_win, premultiplied.data(), width, height, width * 4) !=
        VYRA_RENDER_OK) {
        VLINK_ERR("CreateTexture m_waterMark failed, result %lx", 0x8876017Cul);
        return;
    }
    m_hasWaterMark = true;
}

// Converts the frame at its source size and hands it over with its placement in the window; no
// scaling or cutting happens here. The pixels go into the backend's canvas when there is one,
// otherwise into m_texture, and the code after that works with pixels and stride whichever was
// used.
int DevRenderWinD3D9::Draw(OsvGraphicBuffer *frame, uint32_t width, uint32_t height)
{
    OsvGraphicBufferInfo info{};
    frame->GetImageInfo(info);
    const VlinkRenderBackend &backend = VlinkRenderBackendGet();
    // The picture is converted into the window connection's canvas, which the server reads
    // through shared memory, rather than into memory of ours that goes to it over the socket.
    uint8_t *pixels = nullptr;
    uint32_t stride = 0;
    // A zero side skips the canvas call. It then leads to the fallback, where no texture is made
    // and the frame ends with kRenderFail.
    if (info.width == 0 || info.height == 0 ||
        backend.canvas(m_win, info.width, info.height, &pixels, &stride) != VYRA_RENDER_OK) {
        // Null selects the fallback below, whatever the failed call may have left in the pointer.
        pixels = nullptr;
    }
    if (pixels == nullptr) {
        if (!m_texture || m_texture->GetWidth() != info.width || m_texture->GetHeight() != info.height) {
            // The old picture goes before the new one is allocated, so the two are not held in
            // memory together.
            m_texture.reset();
            if (info.width != 0 && info.height != 0) {
                m_texture.reset(
                    new (std::nothrow) OsvGraphicBuffer(info.width, info.height, VLINK_FORMAT_ARGB, false, true));
            }
            if (!m_texture || !m_texture->IsAllocSuccess()) {
                // A buffer without memory is not kept, so the next frame tries the allocation
                // again.
                m_texture.reset();
                VLINK_ERR("D3d9CreateTexture fail, hr:%lx", 0x8007000Eul);
                return kRenderFail;
            }
        }
        OsvGraphicBufferAddr addr{};
        m_texture->GetImageAddr(addr);
        pixels = addr.addr[0];
        stride = info.width * 4;
        // A frame that does not convert leaves the picture as it was (black before the first).
        if (ChangeI420ToARGB(frame, m_texture.get()) != 0) {
            VLINK_ERR("Failed to lock a texture in D3D9 Channel.");
        }
    } else {
        // The fallback's memory is not needed while the canvas works; if the canvas fails later,
        // the texture is made again.
        m_texture.reset();
        if (RenderConvertInto(frame, pixels, stride) != 0) {
            VLINK_ERR("Failed to lock a texture in D3D9 Channel.");
        }
    }
    RenderRect rect{};
    // Computed for every frame, so a new window size or aspect mode takes effect with the next
    // picture and needs no change flag.
    RenderGetRenderPos({info.width, info.height, width, height}, rect, m_param.params.aspectRatioMode);
    if (rect.width <= 0 || rect.height <= 0) {
        return kRenderOk;
    }
    // Comes after the test for an empty placement, so neither side of the window is zero here.
    UpdateWatermark(width, height);
    // The last argument needs both conditions: switching the watermark off leaves m_hasWaterMark
    // as it was, and switching it on does not mean that a picture was uploaded.
    const int rc = backend.xrDraw(m_win, width, height, pixels, info.width, info.height, stride, rect.left, rect.top,
                                  rect.right, rect.bottom,
                                  m_param.params.waterMarkEnable != 0 && m_hasWaterMark ? 1 : 0);
    if (rc == VYRA_RENDER_WINDOW_GONE) {
        return kRenderWindowGone;
    }
    if (rc != VYRA_RENDER_OK) {
        return -1;
    }
    StreamQiOut(m_stat, 0, 0);
    return kRenderOk;
}
