// The unified pan/tilt/zoom interface: the outside scale (0 to 1000 on each axis, shared by all
// cameras of the device) to the engine's scales of a mechanical camera or of an EPTZ cut-out of
// the 3840x2160 frame, and back; and the cut-out rectangle check.
#include <cmath>
#include <vector>

#include "conf_internal.h"
#include "main_ctrl_internal.h"
#include "video_master_internal.h"
#include "vyra_video_device_info.h"

namespace {

constexpr double kFrameW = 3840.0;
constexpr double kFrameH = 2160.0;

struct MechScale {
    double panStart, panSpan, panEnd;
    double tiltStart, tiltSpan, tiltEnd;
};
constexpr MechScale kBar{762.0, 4575.0, 5337.0, 546.0, 8192.0, 8738.0};
constexpr MechScale kNotBar{2433.0, 1232.0, 3665.0, 3754.0, 888.0, 4642.0};
constexpr double kZoomStart = 1416.0;
constexpr double kZoomSpan = 14232.0;
constexpr double kZoomEnd = 15648.0;

// The integer nearest to v, halves away from zero.
int32_t Near(double v)
{
    return static_cast<int32_t>(std::lround(v));
}

double Clamp01(double v)
{
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

const char *TypeName(const VyraVideoCamZoomRange &row)
{
    return row.type == 1u ? "EPTZ" : "Mech";
}

JbxvMcPtzCalls g_ptz{};

}  // namespace

JbxvMcPtzCalls &JbxvMcSeamPtzCalls()
{
    return g_ptz;
}

double RemapRange(double value, double fromMin, double fromMax, double toMin, double toMax)
{
    if (std::fabs(fromMax - fromMin) < 1e-9) {
        VM_LOG_ERR("RemapRange: Divide by zero risk! fromMax==fromMin");
        return toMin;
    }
    return toMin + (value - fromMin) / (fromMax - fromMin) * (toMax - toMin);
}

uint32_t TransTenCentPTZ2VideoPTZ(const VyraVideoCamZoomRange &row, const VyraVideoOutsidePtz &in,
                                  VideoEnginePtz *out, bool bar)
{
    VM_LOG_INFO("[T2V] In: Pan=%d, Tilt=%d, Zoom=%d | Range[%.0f-%.0f] | Type=%s", in.pan, in.tilt, in.zoom,
                row.start, row.end, TypeName(row));
    const double span = row.end - row.start;
    if (span <= 0.0) {
        VM_LOG_ERR("[T2V] Invalid Config Range!");
        return 1u;
    }
    if (!bar) {
        const double ratio = Clamp01((in.zoom - row.start) / span);
        const double factor = row.factorMin + (row.factorMax - row.factorMin) * ratio;
        VM_LOG_INFO("[T2V] ZoomRatio=%.3f, Factor=%.2f", ratio, factor);
        const int32_t w = Near(kFrameW / factor);
        const int32_t h = Near(kFrameH / factor);
        out->width = static_cast<uint32_t>(w > 3840 ? 3840 : (w < 0 ? 0 : w));
        out->height = static_cast<uint32_t>(h > 2160 ? 2160 : (h < 0 ? 0 : h));
    }
    if (row.type == 0u) {
        const MechScale &s = bar ? kBar : kNotBar;
        const int32_t rawPan = in.pan;
        const int32_t rawTilt = in.tilt;
        const int32_t rawZoom = in.zoom;
        out->pan = static_cast<int32_t>(RemapRange(in.pan, row.start, row.end, s.panStart, s.panStart + s.panSpan));
        out->tilt =
            static_cast<int32_t>(RemapRange(in.tilt, row.start, row.end, s.tiltStart, s.tiltStart + s.tiltSpan));
        out->zoom = bar ? static_cast<int32_t>(RemapRange(in.zoom, row.start, row.end, kZoomStart, kZoomEnd)) : 0;
        VM_LOG_INFO("[T2V] Raw(%d,%d,%d) -> Final(%d,%d,%d)", rawPan, rawTilt, rawZoom, out->pan, out->tilt,
                    out->zoom);
        return 0u;
    }
    double xr = (in.pan - row.start) / span;
    double yr = (in.tilt - row.start) / span;
    xr = xr > 1.0 ? 1.0 : (xr > 0.0 ? xr : 0.0);
    yr = yr > 1.0 ? 1.0 : (yr > 0.0 ? yr : 0.0);
    const int32_t rawX = Near(xr * kFrameW - out->width / 2.0);
    const int32_t rawY = Near(yr * kFrameH - out->height / 2.0);
    const int32_t maxX = 3840 - static_cast<int32_t>(out->width);
    const int32_t maxY = 2160 - static_cast<int32_t>(out->height);
    const int32_t x = rawX < 0 ? 0 : (rawX > maxX ? maxX : rawX);
    const int32_t y = rawY < 0 ? 0 : (rawY > maxY ? maxY : rawY);
    out->x = static_cast<uint32_t>(x);
    out->y = static_cast<uint32_t>(y);
    VM_LOG_INFO("[T2V] EPTZ Clamp: Raw(%d,%d) -> Final(%d,%d) Size(%d,%d)", rawX, rawY, x, y,
                static_cast<int>(out->width), static_cast<int>(out->height));
    return 0u;
}

uint32_t TransVideoPTZ2TenCentPTZ(const VyraVideoCamZoomRange &row, const VideoEnginePtz &in, VyraVideoOutsidePtz *out,
                                  bool bar)
{
    VM_LOG_INFO("[V2T] In: Crop(%d,%d,%d,%d) | Type=%s", static_cast<int>(in.x), static_cast<int>(in.y),
                static_cast<int>(in.width), static_cast<int>(in.height), TypeName(row));
    const double span = row.end - row.start;
    double cx = 0.0;
    double cy = 0.0;
    if (!bar) {
        const uint32_t w = in.width < 3840u ? in.width : 3840u;
        const uint32_t h = in.height < 2160u ? in.height : 2160u;
        const uint32_t x = in.x < 3840u - w ? in.x : 3840u - w;
        const uint32_t y = in.y < 2160u - h ? in.y : 2160u - h;
        // An empty cut-out is as narrow as the camera goes.
        const double factor = w != 0u ? kFrameW / w : row.factorMax;
        const double fspan = row.factorMax - row.factorMin;
        const double ratio = fspan > 0.0 ? Clamp01((factor - row.factorMin) / fspan) : 0.0;
        out->zoom = Near(row.start + span * ratio);
        VM_LOG_INFO("[V2T] Calc Zoom: Factor=%.2f, Ratio=%.3f, Result=%d", factor, ratio, out->zoom);
        cx = x + w / 2.0;
        cy = y + h / 2.0;
    }
    if (row.type == 0u) {
        const MechScale &s = bar ? kBar : kNotBar;
        double pan = in.pan < s.panStart ? s.panStart : (in.pan > s.panEnd ? s.panEnd : in.pan);
        double tilt = in.tilt < s.tiltStart ? s.tiltStart : (in.tilt > s.tiltEnd ? s.tiltEnd : in.tilt);
        out->pan = Near(row.start + span * (pan - s.panStart) / s.panSpan);
        out->tilt = Near(row.start + span * (tilt - s.tiltStart) / s.tiltSpan);
        if (bar) {
            const double zoom = in.zoom > kZoomEnd ? kZoomEnd : in.zoom;
            const double ratio = zoom > kZoomStart ? (zoom - kZoomStart) / kZoomSpan : 0.0;
            out->zoom = Near(row.start + span * ratio);
        }
        VM_LOG_INFO("[V2T] PTZF Out: Pan=%d, Tilt=%d Zoom=%d", out->pan, out->tilt, out->zoom);
        return 0u;
    }
    out->pan = Near(row.start + span * Clamp01(cx / kFrameW));
    out->tilt = Near(row.start + span * Clamp01(cy / kFrameH));
    VM_LOG_INFO("[V2T] EPTZ Out: Pan=%d, Tilt=%d", out->pan, out->tilt);
    return 0u;
}

bool VideoIsBarCamera(uint32_t cameraCount)
{
    const bool bar = cameraCount == 1u && IsPtzfInnerCamera(0u);
    VM_TRACE_INFO(bar ? "is bar" : "is not bar");
    return bar;
}

uint32_t ConvertUnifiedPTZ(VyraVideoOutsidePtz *ptz, bool set)
{
    const uint32_t count = g_ptz.cameraCount != nullptr ? g_ptz.cameraCount() : JBXV_McGetCameraCount();
    const bool bar = g_ptz.isBar != nullptr ? g_ptz.isBar(count) : VideoIsBarCamera(count);
    VM_LOG_INFO("Cam num[%u] %s", count, bar ? "is bar" : "is not bar");
    std::vector<VyraVideoCamZoomRange> rows;
    if (CamConfigInfoInit(rows, count) != 0u) {
        VM_LOG_ERR("video CamConfigInfoInit failed");
        return 1u;
    }
    if (set) {
        const VyraVideoCamZoomRange *target = nullptr;
        for (const VyraVideoCamZoomRange &r : rows) {
            if (r.start <= ptz->pan && ptz->pan <= r.end) {
                target = &r;
                break;
            }
        }
        if (target == nullptr) {
            VM_LOG_ERR("VyraVideoSetPTZ Input Error.");
            return 1u;
        }
        VideoEnginePtz engine{};
        if (TransTenCentPTZ2VideoPTZ(*target, *ptz, &engine, bar) != 0u) {
            VM_LOG_ERR("video TransTenCentPTZ2VideoPTZ failed");
            return 1u;
        }
        const auto camId = static_cast<uint32_t>(target->camId);
        VM_LOG_INFO("Set: CamID=%u", camId);
        const uint32_t rc = g_ptz.moveCamera != nullptr ? g_ptz.moveCamera(camId, &engine) : 1u;
        if (rc != 0u) {
            VM_LOG_ERR("video VyraVideoCamCtrlChangePosPreset failed");
        }
        return rc;
    }
    VideoEnginePtz engine{};
    int32_t camId = -1;
    const uint32_t got = g_ptz.currentPosition != nullptr ? g_ptz.currentPosition(&engine, &camId) : 1u;
    if (got != 0u) {
        VM_TRACE_ERR("%s is Invalid![0x%x][0x%x]", "ret", got, 0u);
        return 1u;
    }
    int32_t index = camId;
    if (count == 3u) {
        index = camId == 1 ? 0 : (camId == 0 ? 1 : 2);
    }
    if (count < 1u || count > 3u || index < 0 || static_cast<size_t>(index) >= rows.size()) {
        VM_LOG_ERR("CamID[%d] error", static_cast<int>(camId));
        return 1u;
    }
    const VyraVideoCamZoomRange &row = rows[static_cast<size_t>(index)];
    VM_LOG_INFO("[CTRL] Selected Config: Range[%.0f-%.0f] Type=%s", row.start, row.end,
                row.type == 1u ? "EPTZ" : "PTZF");
    return TransVideoPTZ2TenCentPTZ(row, engine, ptz, bar);
}

uint32_t VyraVideoCheckRectIsValid(uint32_t camIndex, const VyraVideoRect &rect)
{
    if (camIndex >= 3u) {
        VM_LOG_ERR("Camera Index [%u] is Invalid!", camIndex);
        return 2u;
    }
    // The right and bottom edges are compared without a sum that could wrap.
    const bool ok = rect.width >= 1u && rect.width <= 3840u && rect.height >= 1u && rect.height <= 2160u &&
                    rect.left <= 3840u - rect.width && rect.top <= 2160u - rect.height;
    if (!ok) {
        VM_LOG_ERR("OS Cutout Roi Param is abnormal! l_t_w_h[%u_%u_%u_%u]", rect.left, rect.top, rect.width,
                   rect.height);
        return 2u;
    }
    return 0u;
}
