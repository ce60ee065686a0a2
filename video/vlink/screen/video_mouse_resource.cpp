/*
 * Draws three pointer images at 32 x 32, scales them to 16 and 64 pixels and keeps two forms of
 * each: B, G, R, A bytes listed in table_ and R, G, B, A copies in pixels_. Init builds them once
 * under a mutex and sets inited_ last; GetArgbPixels calls it when needed, while GetMemery just
 * searches the table. Separately, the OS adaptation functions pass mouse calls to a replaceable
 * table of hooks held in an atomic pointer.
 */
#include "video_mouse_resource.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "vlink_log.h"

namespace {

constexpr int kSrc = VideoMouseResource::kSourceSize;
constexpr int kSamples = 4;  // per pixel side, for soft edges

struct Point {
    float x;
    float y;
};

// Even-odd test: counts the edges crossed to the right of the point, an odd count meaning inside.
// Horizontal edges fail the first comparison, which also keeps the division from having a zero
// divisor.
bool Inside(const Point *poly, int n, float x, float y)
{
    bool in = false;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        if ((poly[i].y > y) != (poly[j].y > y) &&
            x < (poly[j].x - poly[i].x) * (y - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x) {
            in = !in;
        }
    }
    return in;
}

// Distance to the nearest edge segment, without a sign, so it does not tell inside from outside;
// DrawArrow asks Inside first.
float EdgeDistance(const Point *poly, int n, float x, float y)
{
    float best = 1e9f;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        const float dx = poly[i].x - poly[j].x;
        const float dy = poly[i].y - poly[j].y;
        const float len = dx * dx + dy * dy;
        float t = len > 0 ? ((x - poly[j].x) * dx + (y - poly[j].y) * dy) / len : 0;
        // Keeps the nearest point on the segment and not on the endless line through it.
        t = std::clamp(t, 0.0f, 1.0f);
        const float px = poly[j].x + t * dx - x;
        const float py = poly[j].y + t * dy - y;
        best = std::min(best, std::sqrt(px * px + py * py));
    }
    return best;
}

// An arrow outline: black border `border` pixels wide, white inside, edges anti-aliased; B, G, R,
// A with straight alpha.
std::vector<uint8_t> DrawArrow(const Point *poly, int n, float border)
{
    std::vector<uint8_t> px(kSrc * kSrc * 4, 0);
    for (int y = 0; y < kSrc; ++y) {
        for (int x = 0; x < kSrc; ++x) {
            int covered = 0;
            int white = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const float fx = x + (sx + 0.5f) / kSamples;
                    const float fy = y + (sy + 0.5f) / kSamples;
                    if (Inside(poly, n, fx, fy)) {
                        ++covered;
                        white += EdgeDistance(poly, n, fx, fy) >= border ? 1 : 0;
                    }
                }
            }
            if (covered == 0) {
                continue;
            }
            uint8_t *p = &px[(static_cast<size_t>(y) * kSrc + x) * 4];
            // The colour is averaged over the covered samples and the coverage goes into alpha
            // alone, as straight alpha needs. With 8 of 16 samples covered and 4 of them white,
            // grey is 127 and alpha 127.
            const uint8_t grey = static_cast<uint8_t>(255 * white / covered);
            p[0] = p[1] = p[2] = grey;
            p[3] = static_cast<uint8_t>(255 * covered / (kSamples * kSamples));
        }
    }
    return px;
}

// A red dot filling the square, at most alpha 179, with a white centre.
std::vector<uint8_t> DrawLaser()
{
    std::vector<uint8_t> px(kSrc * kSrc * 4, 0);
    const float c = kSrc / 2.0f;
    const float outer = kSrc / 2.0f - 0.5f;
    for (int y = 0; y < kSrc; ++y) {
        for (int x = 0; x < kSrc; ++x) {
            // Measured from the pixel's centre; c is 16, the middle of the square.
            const float d = std::hypot(x + 0.5f - c, y + 0.5f - c);
            if (d >= outer + 0.5f) {
                continue;
            }
            uint8_t *p = &px[(static_cast<size_t>(y) * kSrc + x) * 4];
            // The dot fades towards its rim; the soft rim pixel gets part of the alpha.
            const float edge = std::clamp(outer + 0.5f - d, 0.0f, 1.0f);
            // Falls from 1 at the centre to one half at the rim. At d = 10 it is about 0.68,
            // giving alpha 121; at d = 15.5 edge halves it again, giving 44.
            const float fade = 1.0f - 0.5f * (d / outer);
            p[3] = static_cast<uint8_t>(179.0f * std::min(1.0f, fade) * edge);
            if (d < 3.0f) {
                p[0] = p[1] = p[2] = 255;
            } else {
                // Bytes are in B, G, R order, so this is red.
                p[0] = 0;
                p[1] = 0;
                p[2] = 255;
            }
        }
    }
    return px;
}

// Drawn from the top-left corner: the Windows-style arrow within 23 x 31 pixels, the second
// style (no tail) within 18 x 27.
const Point kWinArrow[] = {{0.5f, 0.5f},   {0.5f, 26.0f},  {6.5f, 20.5f},  {11.0f, 30.5f},
                           {15.0f, 28.7f}, {10.7f, 19.5f}, {19.0f, 19.5f}};
const Point kIosArrow[] = {{0.5f, 0.5f}, {0.5f, 24.0f}, {5.5f, 19.0f}, {10.0f, 26.5f}, {13.0f, 25.0f},
                           {9.0f, 17.5f}, {17.0f, 17.5f}};

// Drawn on the first call and kept until the program ends. table_ stores bare pointers into these
// images, so they must not be resized or replaced.
const std::vector<uint8_t> &LaserSource()
{
    static const std::vector<uint8_t> px = DrawLaser();
    return px;
}

const std::vector<uint8_t> &WinArrowSource()
{
    static const std::vector<uint8_t> px = DrawArrow(kWinArrow, 7, 1.2f);
    return px;
}

const std::vector<uint8_t> &IosArrowSource()
{
    static const std::vector<uint8_t> px = DrawArrow(kIosArrow, 7, 1.6f);
    return px;
}

// A style's position here is its slot, the first index of scaled16_, scaled64_ and pixels_.
constexpr TagVideoMouseStyle kStyles[3] = {VIDEO_MOUSE_STYLE_RED_LASER, VIDEO_MOUSE_STYLE_WIN_ARROW,
                                           VIDEO_MOUSE_STYLE_IOS_ARROW};

}  // namespace

VideoMouseResource &VideoMouseResource::Instance()
{
    static VideoMouseResource resource;
    return resource;
}

const uint8_t *VideoMouseResource::SourceImage(TagVideoMouseStyle style)
{
    switch (style) {
    case VIDEO_MOUSE_STYLE_RED_LASER:
        return LaserSource().data();
    case VIDEO_MOUSE_STYLE_WIN_ARROW:
        return WinArrowSource().data();
    case VIDEO_MOUSE_STYLE_IOS_ARROW:
        return IosArrowSource().data();
    default:
        return nullptr;
    }
}

// Gives -1 for a style without an image, such as VIDEO_MOUSE_STYLE_NONE. InitStyle uses the result
// as an index unchecked, so it must be given a listed style.
int VideoMouseResource::Slot(TagVideoMouseStyle style) const
{
    for (int i = 0; i < 3; ++i) {
        if (kStyles[i] == style) {
            return i;
        }
    }
    return -1;
}

int VideoMouseResource::Init()
{
    // Built once: a lookup may hand out the images on another thread meanwhile, and a second
    // build would only write the same pixels again.
    std::lock_guard<std::mutex> lock(initMutex_);
    if (inited_.load()) {
        VLINK_INFO("init resource done");
        return 0;
    }
    InitRedLaser();
    InitWinArrow();
    InitIosArrow();
    // Set after all three styles are built: GetArgbPixels reads the images without the lock once
    // it sees true.
    inited_.store(true);
    VLINK_INFO("init resource done");
    return 0;
}

// Init runs this and its two siblings under initMutex_. They take no lock themselves, and each run
// appends to table_.
int VideoMouseResource::InitRedLaser()
{
    return InitStyle(VIDEO_MOUSE_STYLE_RED_LASER, false);
}

int VideoMouseResource::InitWinArrow()
{
    return InitStyle(VIDEO_MOUSE_STYLE_WIN_ARROW, false);
}

int VideoMouseResource::InitIosArrow()
{
    return InitStyle(VIDEO_MOUSE_STYLE_IOS_ARROW, true);
}

// Fills one slot: up to three table entries and the three R, G, B, A copies.
int VideoMouseResource::InitStyle(TagVideoMouseStyle style, bool clearLastRowOf64)
{
    const int slot = Slot(style);
    const uint8_t *src = SourceImage(style);
    // The entry points at the pixels and does not copy them. The pitch is in pixels, not bytes:
    // side 32 gives 4096 bytes and pitch 32.
    const auto entry = [style](TagVideoMouseLevel level, const uint8_t *pixels, uint32_t side) {
        return tagVideoMouseMemTable{style, level, pixels, side * side * 4, side, side, side, 3, 1};
    };
    table_.push_back(entry(VIDEO_MOUSE_LEVEL_32, src, kSrc));
    if (BilinearInterpolation(src, kSrc, kSrc, kSrc * 4, scaled16_[slot], 16, 16, 16 * 4) == 0) {
        table_.push_back(entry(VIDEO_MOUSE_LEVEL_16, scaled16_[slot], 16));
    }
    if (BilinearInterpolation(src, kSrc, kSrc, kSrc * 4, scaled64_[slot], 64, 64, 64 * 4) == 0) {
        table_.push_back(entry(VIDEO_MOUSE_LEVEL_64, scaled64_[slot], 64));
    }
    // Must come after the scaling, which would write the row again, and before ProcessMousePixels,
    // so that the R, G, B, A copy has the empty row too. The table entry sees it through its
    // pointer.
    if (clearLastRowOf64) {
        memset(scaled64_[slot] + 63 * 64 * 4, 0, 64 * 4);
    }
    // The second index runs 16, 32, 64, the same order GetArgbPixels uses.
    ProcessMousePixels(scaled16_[slot], pixels_[slot][0], 16, 16, 4);
    ProcessMousePixels(src, pixels_[slot][1], kSrc, kSrc, 4);
    ProcessMousePixels(scaled64_[slot], pixels_[slot][2], 64, 64, 4);
    return 0;
}

// Maps destination pixel i to source position i * srcSize / dstSize. From 32 to 16 this lands on
// every second pixel with no mixing; from 32 to 64 the odd pixels lie halfway between two. All
// four bytes, alpha included, are treated alike.
int VideoMouseResource::BilinearInterpolation(const uint8_t *src, int srcWidth, int srcHeight, int srcStride,
                                              uint8_t *dst, int dstWidth, int dstHeight, int dstStride)
{
    if (src == nullptr || dst == nullptr) {
        return -1;
    }
    for (int i = 0; i < dstHeight; ++i) {
        const double sy = static_cast<double>(srcHeight) * i / dstHeight;
        const int y0 = static_cast<int>(sy);
        const double fy = sy - y0;
        // The last row has no neighbour below and is used twice: row 63 of 64 maps to 31.5 and
        // mixes row 31 with itself. Columns do the same.
        const int y1 = y0 >= srcHeight - 1 ? y0 : y0 + 1;
        for (int j = 0; j < dstWidth; ++j) {
            const double sx = static_cast<double>(srcWidth) * j / dstWidth;
            const int x0 = static_cast<int>(sx);
            const double fx = sx - x0;
            const int x1 = x0 >= srcWidth - 1 ? x0 : x0 + 1;
            const uint8_t *p00 = src + static_cast<ptrdiff_t>(y0) * srcStride + x0 * 4;
            const uint8_t *p10 = src + static_cast<ptrdiff_t>(y0) * srcStride + x1 * 4;
            const uint8_t *p01 = src + static_cast<ptrdiff_t>(y1) * srcStride + x0 * 4;
            const uint8_t *p11 = src + static_cast<ptrdiff_t>(y1) * srcStride + x1 * 4;
            uint8_t *out = dst + static_cast<ptrdiff_t>(i) * dstStride + j * 4;
            for (int b = 0; b < 4; ++b) {
                const double v = p00[b] * (1 - fx) * (1 - fy) + p10[b] * fx * (1 - fy) + p01[b] * (1 - fx) * fy +
                                 p11[b] * fx * fy;
                // Cuts off the fraction: halfway between 100 and 201 gives 150.
                out[b] = static_cast<uint8_t>(v);
            }
        }
    }
    return 0;
}

// Swaps bytes 0 and 2 of each pixel, turning B, G, R, A into R, G, B, A. Source rows must be
// packed. Even with a null source, out is given its full size.
void VideoMouseResource::ProcessMousePixels(const uint8_t *src, std::vector<uint8_t> &out, int width, int height,
                                            int pixelStep)
{
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    out.resize(count * static_cast<size_t>(pixelStep));
    if (src == nullptr || pixelStep < 3) {
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        const uint8_t *s = src + i * pixelStep;
        uint8_t *d = out.data() + i * pixelStep;
        memcpy(d, s, static_cast<size_t>(pixelStep));
        // Read from the source, since d[0] is overwritten before d[2] is set.
        d[0] = s[2];
        d[2] = s[0];
    }
}

// Null when there is no such entry, as before Init, which this call does not start. The result
// points into table_, so a later append can invalidate it.
const tagVideoMouseMemTable *VideoMouseResource::GetMemery(TagVideoMouseStyle style, TagVideoMouseLevel level) const
{
    for (const tagVideoMouseMemTable &e : table_) {
        if (e.style == style && e.level == level) {
            return &e;
        }
    }
    return nullptr;
}

const std::vector<uint8_t> &VideoMouseResource::GetArgbPixels(int style, int size)
{
    if (!inited_.load()) {
        Init();
    }
    const int slot = Slot(static_cast<TagVideoMouseStyle>(style));
    // Size 16, 32 or 64 picks level 0, 1 or 2; other sizes, such as 48, count as an error.
    const int level = size == 16 ? 0 : size == 32 ? 1 : size == 64 ? 2 : -1;
    if (slot < 0 || level < 0) {
        VLINK_ERR("error type, type[%d] mouseSize[%d]", style, size);
        // Falls back to the 32 pixel arrow, so the caller gets a filled image even for a wrong
        // style or size.
        return pixels_[Slot(VIDEO_MOUSE_STYLE_WIN_ARROW)][1];
    }
    return pixels_[slot][level];
}

// ---- OS adaptation hooks: nothing to do on this platform ----

namespace {

int NoMouseInit()
{
    return 0;
}
int NoPointerIcon(bool, bool, std::vector<uint8_t> &, int, int, int, int)
{
    return 0;
}
int NoShowMouse(bool, unsigned, bool)
{
    return 0;
}
int NoPointerPosition(bool, int, int)
{
    return 0;
}

// Fills all four members, so the forwarding functions can call through the table without checking.
const VlinkOsAdaptMouseHooks kNoHooks = {NoMouseInit, NoPointerIcon, NoShowMouse, NoPointerPosition};
std::atomic<const VlinkOsAdaptMouseHooks *> g_hooks{&kNoHooks};

}  // namespace

// Stores the pointer, not a copy: the table must outlive its use, and all four functions must be
// set. A call already running on another thread may still use the previous table.
void VlinkOsAdaptSetMouseHooks(const VlinkOsAdaptMouseHooks *hooks)
{
    g_hooks.store(hooks != nullptr ? hooks : &kNoHooks);
}

int VlinkOsAdaptMouseInit()
{
    return g_hooks.load()->mouseInit();
}

int VlinkOsAdaptSetPointerIcon(bool isLocal, bool hasImage, std::vector<uint8_t> &pixels, int width, int height,
                               int offsetX, int offsetY)
{
    return g_hooks.load()->setPointerIcon(isLocal, hasImage, pixels, width, height, offsetX, offsetY);
}

int VlinkOsAdaptShowMouse(bool isLocal, unsigned mouseId, bool show)
{
    return g_hooks.load()->showMouse(isLocal, mouseId, show);
}

int VlinkOsAdaptSetPointerPosition(bool isLocal, int x, int y)
{
    return g_hooks.load()->setPointerPosition(isLocal, x, y);
}

// Has no hook: the region is ignored and 0 reported whichever table is set.
int VlinkOsAdaptSetPointerRegion(int, int, int, int)
{
    return 0;
}
