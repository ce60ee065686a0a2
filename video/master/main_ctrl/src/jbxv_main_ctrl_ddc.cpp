// An output port's display capability: the device manager's DDC record read within its length,
// the port's configured modes with the 4K and interlaced additions, and the intersection of the
// two that becomes the port's capability list and current mode.
#include <algorithm>
#include <cstring>

#include "main_ctrl_internal.h"
#include "video_master_internal.h"

namespace {

constexpr uint32_t kDdcMaxLen = 624u;
constexpr uint32_t kModesOffset = 32u;
constexpr uint32_t kModeLen = 16u;
constexpr uint32_t kColorSetsEnd = 623u;  // the last colour-depth byte is at 622

uint32_t U32At(const uint8_t *p, size_t off)
{
    uint32_t v = 0u;
    std::memcpy(&v, p + off, sizeof v);
    return v;
}

bool HasMode(const VideoVoModeList &list, uint32_t w, uint32_t h, uint32_t fps, uint8_t progressive)
{
    for (uint32_t i = 0; i < list.count; ++i) {
        const VideoVoMode &m = list.modes[i];
        if (m.width == w && m.height == h && m.fps == fps && m.progressive == progressive) {
            return true;
        }
    }
    return false;
}

void Append(VideoVoModeList &list, uint32_t w, uint32_t h, uint32_t fps, uint8_t progressive)
{
    list.modes[list.count++] = VideoVoMode{w, h, fps, progressive};
}

}  // namespace

bool VideoVoModeBefore(const VideoVoMode &a, const VideoVoMode &b)
{
    // Progressive modes first, then width, height and frame rate, each ascending.
    if (a.progressive != b.progressive) {
        return a.progressive > b.progressive;
    }
    if (a.width != b.width) {
        return a.width < b.width;
    }
    if (a.height != b.height) {
        return a.height < b.height;
    }
    return a.fps < b.fps;
}

uint32_t VideoVoParseDdcInfo(const uint8_t *buf, uint32_t len, VideoVoDdcInfo *out)
{
    if (buf == nullptr || out == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "voDdcInfo");
        return 1u;
    }
    if (len > kDdcMaxLen) {
        VM_LOG_ERR("invalid len[%u][%zu]", len, static_cast<size_t>(kDdcMaxLen));
        return 1u;
    }
    if (len < kModesOffset) {
        VM_LOG_ERR("invalid len[%u][%zu]", len, static_cast<size_t>(kModesOffset));
        return 1u;
    }
    std::memset(out, 0, sizeof *out);
    out->state = U32At(buf, 4);
    const uint32_t count = U32At(buf, 28);
    if (count > VIDEO_VO_MODE_NUM) {
        VM_LOG_ERR("voDdcInfo capaCount[%u] excceds [%d]!", count, static_cast<int>(VIDEO_VO_MODE_NUM));
        return 1u;
    }
    // The device's count is checked against the bytes that came as well: a short record with a
    // large count is refused instead of read past its end.
    if (len < kModesOffset + count * kModeLen || len < kColorSetsEnd) {
        VM_LOG_ERR("voDdcInfo len[%u] too short for capaCount[%u]", len, count);
        return 1u;
    }
    out->reported.count = count;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *m = buf + kModesOffset + i * kModeLen;
        out->reported.modes[i] = VideoVoMode{U32At(m, 0), U32At(m, 4), U32At(m, 8), m[12]};
    }
    std::memcpy(out->colorGamut, buf + 608, sizeof out->colorGamut);
    std::memcpy(out->dynamicRange, buf + 611, sizeof out->dynamicRange);
    std::memcpy(out->colorSpace, buf + 613, sizeof out->colorSpace);
    std::memcpy(out->colorDepth, buf + 617, sizeof out->colorDepth);
    if (count != 0u) {
        out->current = out->reported.modes[0];
        VM_LOG_INFO("ParseVdmVoDdcInfo isProgressive %d", static_cast<int>(out->current.progressive));
    }
    return 0u;
}

void VideoVoGetConfCapas(uint32_t port, const VideoVoModeList &configured, bool flag4k, bool interlaceOut,
                         VideoVoModeList *out)
{
    *out = configured;
    if (out->count > VIDEO_VO_MODE_NUM) {
        out->count = VIDEO_VO_MODE_NUM;
    }
    if (flag4k && out->count + 2u <= VIDEO_VO_MODE_NUM && !HasMode(*out, 3840u, 2160u, 50u, 1u) &&
        !HasMode(*out, 3840u, 2160u, 60u, 1u)) {
        Append(*out, 3840u, 2160u, 50u, 1u);
        Append(*out, 3840u, 2160u, 60u, 1u);
        VM_TRACE_INFO("VideoVoGetConfCapas insert 4K50 4K60 port[%u]", port);
    }
    bool interlaced1080 = false;
    for (uint32_t i = 0; i < out->count; ++i) {
        const VideoVoMode &m = out->modes[i];
        interlaced1080 = interlaced1080 || (m.width == 1920u && m.height == 1080u && m.progressive == 0u);
    }
    if (interlaceOut && out->count + 2u <= VIDEO_VO_MODE_NUM && !interlaced1080) {
        Append(*out, 1920u, 1080u, 50u, 0u);
        Append(*out, 1920u, 1080u, 60u, 0u);
        VM_TRACE_INFO("VideoVoGetConfCapas insert 1080I port[%u]", port);
    }
}

void VideoVoIntersectCaps(uint32_t port, const VideoVoModeList &configured, VideoVoModeList &reported,
                          VideoVoModeList *out)
{
    // The merge walk needs both lists in one order: a configuration that does not list its modes
    // in that order would otherwise lose matches.
    VideoVoModeList cfg = configured;
    std::sort(cfg.modes, cfg.modes + cfg.count, VideoVoModeBefore);
    std::sort(reported.modes, reported.modes + reported.count, VideoVoModeBefore);
    std::memset(out, 0, sizeof *out);
    uint32_t i = 0u;
    uint32_t j = 0u;
    while (i < cfg.count && j < reported.count && out->count < cfg.count) {
        const VideoVoMode &c = cfg.modes[i];
        const VideoVoMode &r = reported.modes[j];
        if (VideoVoModeBefore(c, r)) {
            ++i;
        } else if (VideoVoModeBefore(r, c)) {
            ++j;
        } else {
            out->modes[out->count++] = c;
            VM_LOG_INFO("report voPortId[%u] capability fps[%d] height[%d] width[%d] isProgress[%d] matched", port,
                        static_cast<int>(c.fps), static_cast<int>(c.height), static_cast<int>(c.width),
                        static_cast<int>(c.progressive));
            ++i;
            ++j;
        }
    }
}
