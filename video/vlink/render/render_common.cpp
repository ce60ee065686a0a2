/*
 * Holds the helpers the window renderers share: statistics records, watermark text, conversion
 * into foreign memory, and frame pacing.
 */
#include "render_common.h"

#include <cstring>

#include "dev_render_stream_proxy.h"
#include "osv_graphic_buffer.h"
#include "vlink_clock.h"
#include "vyra_video_adapt_common.h"

uintptr_t RenderStatCreate(const char *name, uint32_t owner)
{
    StreamQiCreateParam param{};
    param.print = &StreamQiPrint;
    param.ownerId = owner;
    const size_t length = std::strlen(name);
    // A name as long as the field is refused too, since its NUL would not fit.
    if (length >= sizeof(param.name)) {
        return 0;
    }
    std::memcpy(param.name, name, length + 1);
    param.kind = 2;
    return StreamQiCreate(&param);
}

void RenderStatDelete(uintptr_t &stat)
{
    if (stat != 0) {
        StreamQiDelete(stat);
        stat = 0;
    }
}

std::string RenderWatermarkText(const JbxvRenderParams &params)
{
    return std::string(params.waterMarkText, strnlen(params.waterMarkText, sizeof(params.waterMarkText)));
}

int RenderConvertInto(OsvGraphicBuffer *frame, uint8_t *at, uint32_t stride)
{
    OsvGraphicBufferInfo info{};
    frame->GetImageInfo(info);
    if (info.width == 0 || info.height == 0 || stride < info.width * 4) {
        return -1;
    }
    // The last row counts without its padding, which the canvas need not have. For 1920 x 1080
    // with stride 8192 this is 8192 * 1079 + 7680 = 8846848 bytes.
    const uint32_t size = stride * (info.height - 1) + info.width * 4;
    OsvGraphicBuffer target(at, size);
    OsvGraphicBufferInfo t{};
    t.width = info.width;
    t.height = info.height;
    t.stride[0] = stride;
    t.size = size;
    t.format = VLINK_FORMAT_ARGB;
    if (target.SetImageInfo(t) != 0) {
        return -1;
    }
    return ChangeI420ToARGB(frame, &target);
}

bool RenderPacer::Pace(const RenderFrameMarks &marks)
{
    constexpr uint64_t kFrameMs = 16;
    constexpr uint64_t kBackgroundMs = 45;
    if (marks.noPacing != 0) {
        return true;
    }
    const uint64_t now = VlinkNowMs();
    // A clock that steps back counts as no time passed instead of wrapping.
    const uint64_t d = now >= m_lastDrawn ? now - m_lastDrawn : 0;
    if ((marks.mark & kRenderBackgroundMark) != 0) {
        m_accumulator += d;
        if (m_accumulator < kBackgroundMs) {
            return false;
        }
        // Carries the surplus over, always below 45: a total of 60 leaves 15, and 100 leaves 10.
        m_accumulator = (m_accumulator - kBackgroundMs) % kBackgroundMs;
    } else if (d < kFrameMs) {
        VlinkSleepMs(static_cast<uint32_t>(kFrameMs - d));
    }
    // Read again because the sleep above has made now outdated.
    m_lastDrawn = VlinkNowMs();
    return true;
}
