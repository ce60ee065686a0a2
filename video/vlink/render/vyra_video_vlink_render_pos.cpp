// Where a picture goes inside a window, per aspect-ratio mode. Single-precision steps after an
// exact conversion of each size through double; this file is built without contraction of
// multiply-add, so the truncated widths come out the same on every machine.
#include <cstdlib>

#include "vyra_video_vlink_render.h"

namespace {

// The comparison is strict: a difference of 5 still counts as the same shape, 6 does not.
constexpr uint32_t kShapeTolerance = 6; // in hundredths of the width-to-height ratio

// Whole numbers up to 16777216 come through exactly; larger ones are rounded to a neighbouring
// float.
float ToFloat(uint32_t v)
{
    return static_cast<float>(static_cast<double>(v));
}

bool HasZeroSide(const RenderSize &s)
{
    return s.srcWidth == 0 || s.srcHeight == 0 || s.wndWidth == 0 || s.wndHeight == 0;
}

void Fill(RenderRect &rect, float left, float top, float right, float bottom)
{
    rect.left = left;
    rect.top = top;
    rect.right = right;
    rect.bottom = bottom;
    // The size is cut from the float difference, not from cut edges: left 0.6 and right 10.5 give
    // a width of 9, not 10.
    const float w = right - left;
    const float h = bottom - top;
    rect.width = static_cast<int32_t>(w);
    rect.height = static_cast<int32_t>(h);
}

// Zero sides would divide by zero: the empty placement, which renderers skip.
bool Empty(const RenderSize &size, RenderRect &rect)
{
    if (!HasZeroSide(size)) {
        return false;
    }
    rect = RenderRect{0.0f, 0.0f, 0.0f, 0.0f, 0, 0};
    return true;
}

} // namespace

extern "C" {

// Stretches the picture over the whole window; the source size matters only for the zero check.
int RenderGetPosNone(RenderSize size, RenderRect &rect)
{
    if (Empty(size, rect)) {
        return 0;
    }
    Fill(rect, 0.0f, 0.0f, ToFloat(size.wndWidth), ToFloat(size.wndHeight));
    return 0;
}

// Keeps the source size at the top left corner. The rectangle may reach past the window, so a
// caller that needs pixels inside it must clip.
int RenderGetPosOrg(RenderSize size, RenderRect &rect)
{
    if (Empty(size, rect)) {
        return 0;
    }
    Fill(rect, 0.0f, 0.0f, ToFloat(size.srcWidth), ToFloat(size.srcHeight));
    return 0;
}

// Fits the whole picture into the window and centres it, leaving bars on two sides. u and t are
// the shares of the window that one bar takes; at most one of them is above zero. A 400x400
// picture in an 800x400 window has shapes 1 and 2, so u is 0.25 and the picture runs from 200 to
// 600.
int RenderGetPosAdapt(RenderSize size, RenderRect &rect)
{
    if (Empty(size, rect)) {
        return 0;
    }
    const float W = ToFloat(size.wndWidth);
    const float H = ToFloat(size.wndHeight);
    const float wndShape = W / H;
    const float srcShape = ToFloat(size.srcWidth) / ToFloat(size.srcHeight);
    float u = 0.0f;
    float t = 0.0f;
    if (srcShape > wndShape) {
        t = (1.0f - wndShape / srcShape) * 0.5f;
    } else {
        u = (1.0f - srcShape / wndShape) * 0.5f;
    }
    const float left = u * W;
    const float top = t * H;
    const float right = (1.0f - u) * W;
    const float bottom = (1.0f - t) * H;
    Fill(rect, left, top, right, bottom);
    return 0;
}

// Covers the whole window and lets the surplus hang over equally on both sides, so left or top may
// be negative. An 800x400 picture in a 400x400 window keeps its height, scaledW is 800, and it
// runs from -200 to 600.
int RenderGetPosCrop(RenderSize size, RenderRect &rect)
{
    if (Empty(size, rect)) {
        return 0;
    }
    const float W = ToFloat(size.wndWidth);
    const float H = ToFloat(size.wndHeight);
    const float wndShape = W / H;
    const float srcShape = ToFloat(size.srcWidth) / ToFloat(size.srcHeight);
    float scaledW;
    float scaledH;
    if (srcShape > wndShape) {
        scaledH = H;
        scaledW = srcShape * H;
    } else {
        scaledW = W;
        scaledH = W / srcShape;
    }
    const float left = (scaledW - W) * (-0.5f);
    const float top = (scaledH - H) * (-0.5f);
    Fill(rect, left, top, scaledW + left, scaledH + top);
    return 0;
}

int RenderGetRenderPos(RenderSize size, RenderRect &rect, JbxvAspectRatioMode mode)
{
    switch (mode) {
    case 0:
        return RenderGetPosNone(size, rect);
    case 1:
        // Guards the integer divisions; with a zero height the call falls through to
        // RenderGetPosAdapt, which gives the empty placement.
        if (size.srcHeight != 0 && size.wndHeight != 0) {
            // Shapes are compared as whole hundredths: 1920x1080 and 1366x768 both give 177, so
            // the picture fills the window without thin bars. Against 1280x800, which gives 160,
            // the difference of 17 keeps the bars.
            const uint32_t a = size.srcWidth * 100u / size.srcHeight;
            const uint32_t b = size.wndWidth * 100u / size.wndHeight;
            const uint32_t diff = a > b ? a - b : b - a;
            if (diff < kShapeTolerance) {
                return RenderGetPosNone(size, rect);
            }
        }
        return RenderGetPosAdapt(size, rect);
    case 2:
    case 5:
        return RenderGetPosCrop(size, rect);
    case 3:
        return RenderGetPosOrg(size, rect);
    default:
        return RenderGetPosAdapt(size, rect);
    }
}

} // extern "C"
