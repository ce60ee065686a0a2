// Pixel conversion, scaling, cropping and turning of frames, over libyuv.
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "yuv_private.h"

#include "adapt_internal.h"

namespace {

// A frame's description and planes, checked to lie inside its memory.
struct FramePlanes {
    // Width and height count pixels and each stride counts bytes from one row to the next; the
    // checks in ReadFrame compare them on that footing.
    OsvGraphicBufferInfo info;
    // For I420 the three entries are Y, U and V; packed formats use entry 0 alone.
    OsvGraphicBufferAddr addr;
};

// Zero stands for every format that is not packed, and ReadFrame turns it into a refusal. I420
// must therefore be dealt with before this is asked.
uint32_t BytesPerPixel(uint32_t format)
{
    switch (format) {
    case VLINK_FORMAT_ARGB:
        return 4;
    case VLINK_FORMAT_BGR24:
        return 3;
    default:
        return 0;
    }
}

// Whether rows rows of rowBytes at plane, stride bytes apart, lie inside [base, base + cap).
// Planes outside the buffer's own memory (set by the caller) cannot be checked and are taken.
bool PlaneInside(const uint8_t *plane, size_t stride, size_t rowBytes, size_t rows, const uint8_t *base, size_t cap)
{
    // A null base or a zero capacity also ends here, because there is then no range to measure
    // against.
    if (base == nullptr || cap == 0 || plane < base || plane >= base + cap) {
        return true;
    }
    size_t off = static_cast<size_t>(plane - base);
    // The last row needs its pixels but not its padding, so a tight buffer passes: 3 rows of 5
    // bytes at stride 8 need 8 * 2 + 5 = 21 bytes, not 24. rows must be at least 1, or rows - 1
    // would wrap; ReadFrame rejects a zero height first, and rounding chroma up keeps its row
    // count above zero.
    size_t need = stride * (rows - 1) + rowBytes;
    // Compared by subtraction: off is below cap at this point, so cap - off cannot wrap.
    return need <= cap - off;
}

// Fills out and proves that the rows its width, height and strides describe can be reached. The
// buffer conversions below rely on this and do no pointer checks of their own. On false the reason
// has been logged under the name in what, and out may be partly filled, so it must not be used.
bool ReadFrame(OsvGraphicBuffer *buf, const char *what, FramePlanes *out)
{
    if (buf == nullptr) {
        ADAPT_ERR("%s buffer is nullptr", what);
        return false;
    }
    (void)buf->GetImageInfo(out->info);
    const OsvGraphicBufferInfo &info = out->info;
    if (buf->GetImageAddr(out->addr) != 0) {
        ADAPT_ERR("%s buffer has no planes", what);
        return false;
    }
    // The upper limit matters as much as the zero test: later code casts sides to int and negates
    // the height, and PlaneInside multiplies them by strides.
    if (info.width == 0 || info.height == 0 || info.width > OsvGraphicBuffer::kMaxSide ||
        info.height > OsvGraphicBuffer::kMaxSide) {
        ADAPT_ERR("%s buffer size [%u x %u] is invalid", what, info.width, info.height);
        return false;
    }
    // A capacity of 0 falls back to the size in the frame's description.
    size_t cap = buf->GetCapacity() != 0 ? buf->GetCapacity() : info.size;
    const uint8_t *base = buf->GetData();
    size_t w = info.width;
    size_t h = info.height;
    if (info.format == VLINK_FORMAT_I420) {
        // Chroma covers 2 x 2 pixel blocks and an odd edge still needs a sample, so a 5 x 3
        // picture has 3 x 2 chroma planes.
        size_t cw = (w + 1) / 2;
        size_t ch = (h + 1) / 2;
        if (out->addr.addr[1] == nullptr || out->addr.addr[2] == nullptr || info.stride[0] < w ||
            info.stride[1] < cw || info.stride[2] < cw ||
            !PlaneInside(out->addr.addr[0], info.stride[0], w, h, base, cap) ||
            !PlaneInside(out->addr.addr[1], info.stride[1], cw, ch, base, cap) ||
            !PlaneInside(out->addr.addr[2], info.stride[2], cw, ch, base, cap)) {
            ADAPT_ERR("%s I420 planes do not fit [%u x %u] strides[%u %u %u]", what, info.width, info.height,
                      info.stride[0], info.stride[1], info.stride[2]);
            return false;
        }
        return true;
    }
    // Only ARGB and BGR24 go past this point. ConvertToARGB depends on that when its default case
    // takes the frame for BGR24.
    uint32_t bpp = BytesPerPixel(info.format);
    if (bpp == 0) {
        ADAPT_ERR("%s format[%u] is not supported", what, info.format);
        return false;
    }
    if (info.stride[0] < w * bpp || !PlaneInside(out->addr.addr[0], info.stride[0], w * bpp, h, base, cap)) {
        ADAPT_ERR("%s planes do not fit [%u x %u] stride[%u]", what, info.width, info.height, info.stride[0]);
        return false;
    }
    return true;
}

// For calls that work on one fixed format. The format is compared after the general checks, so a
// damaged frame is reported as such before a mismatch is.
bool ReadFrameOf(OsvGraphicBuffer *buf, const char *what, uint32_t format, FramePlanes *out)
{
    if (!ReadFrame(buf, what, out)) {
        return false;
    }
    if (out->info.format != format) {
        ADAPT_ERR("%s format[%u] is not %u", what, out->info.format, format);
        return false;
    }
    return true;
}

// Only exact quarter turns are known: 360 or 45 gives false and leaves mode unset.
bool RotationMode(uint32_t rotation, libyuv::RotationMode *mode)
{
    switch (rotation) {
    case 0:
        *mode = libyuv::kRotate0;
        return true;
    case 90:
        *mode = libyuv::kRotate90;
        return true;
    case 180:
        *mode = libyuv::kRotate180;
        return true;
    case 270:
        *mode = libyuv::kRotate270;
        return true;
    default:
        return false;
    }
}

// How a frame turned by rotation is read. The GDI capturer's BGR24 rows come bottom-up and are
// marked with rotation 180 and the GDI byte: reading them bottom-up gives the upright picture;
// turning them by 180 degrees would mirror it left to right.
struct ReadPlan {
    // Rows are read from the last to the first, which the conversions ask of libyuv with a
    // negative height.
    bool flip;
    // The turn still to be done once the rows have been read; kRotate0 lets the callers write
    // straight to the destination.
    libyuv::RotationMode mode;
    bool swap; // width and height exchanged
};

// Chooses between flipping and turning. The rotation is a parameter because ConvertToI420 passes
// the one stored in the frame while ConvertToARGB passes its caller's.
bool PlanRead(const OsvGraphicBufferInfo &info, uint32_t rotation, ReadPlan *plan)
{
    plan->flip = false;
    if (info.format == VLINK_FORMAT_BGR24 && info.isGdiFrame != 0 && rotation == 180) {
        plan->flip = true;
        // The flip replaces the turn, so the mode becomes kRotate0. As a result flip and a real
        // turn never occur in the same plan.
        rotation = 0;
    }
    if (!RotationMode(rotation, &plan->mode)) {
        ADAPT_ERR("rotation[%u] is not supported", rotation);
        return false;
    }
    // Quarter turns exchange the sides: a 640 x 480 frame turned by 90 needs a 480 x 640
    // destination. After a GDI flip rotation is already 0, so nothing is exchanged.
    plan->swap = rotation == 90 || rotation == 270;
    return true;
}

// The sizes must match exactly, because the conversions take their dimensions from the source and
// would otherwise write by the wrong size.
bool SizeIs(const OsvGraphicBufferInfo &dst, uint32_t width, uint32_t height, const char *call)
{
    if (dst.width != width || dst.height != height) {
        ADAPT_ERR("%s: destination [%u x %u] is not [%u x %u]", call, dst.width, dst.height, width, height);
        return false;
    }
    return true;
}

// Scratch picture for conversions that also turn. It owns one block holding all three planes; y, u
// and v point into it and end with it.
struct TempI420 {
    std::unique_ptr<uint8_t[]> mem;
    uint8_t *y = nullptr;
    uint8_t *u = nullptr;
    uint8_t *v = nullptr;
    int strideY = 0;
    int strideUV = 0;

    // Returns false both for a size AdaptLayout refuses and for failed memory, and the pointers
    // are then not set. Callers must test the result before they use a plane.
    bool Make(uint32_t width, uint32_t height)
    {
        AdaptPlaneLayout layout;
        if (!AdaptLayout(VLINK_FORMAT_I420, width, height, &layout)) {
            return false;
        }
        // The nothrow form reports a shortage as null, which becomes an ordinary error return; an
        // exception would leave through the extern "C" functions.
        mem.reset(new (std::nothrow) uint8_t[layout.bytes]);
        if (!mem) {
            return false;
        }
        y = mem.get();
        u = y + layout.offset[1];
        v = y + layout.offset[2];
        strideY = static_cast<int>(layout.stride[0]);
        // One stride serves both chroma planes, as U and V have the same width.
        strideUV = static_cast<int>(layout.stride[1]);
        return true;
    }
};

// Packed or planar source into I420 planes of the source's size, read upright per the plan.
int ToI420Planes(const FramePlanes &s, bool flip, uint8_t *y, int sy, uint8_t *u, int su, uint8_t *v, int sv)
{
    int w = static_cast<int>(s.info.width);
    int h = static_cast<int>(s.info.height);
    // libyuv takes a negative height as a picture stored bottom-up and starts at its last row. For
    // 480 rows and flip set, -480 is passed and row 479 is written first.
    int hh = flip ? -h : h;
    const OsvGraphicBufferAddr &a = s.addr;
    switch (s.info.format) {
    case VLINK_FORMAT_I420:
        return libyuv::VyraYuv_I420Copy(a.addr[0], static_cast<int>(s.info.stride[0]), a.addr[1],
                                static_cast<int>(s.info.stride[1]), a.addr[2], static_cast<int>(s.info.stride[2]), y,
                                sy, u, su, v, sv, w, hh);
    case VLINK_FORMAT_ARGB:
        return libyuv::VyraYuv_ARGBToI420(a.addr[0], static_cast<int>(s.info.stride[0]), y, sy, u, su, v, sv, w, hh);
    case VLINK_FORMAT_BGR24:
        // libyuv names its formats by the little-endian word, so its RGB24 is the byte order B, G,
        // R, which is what BGR24 means here.
        return libyuv::VyraYuv_RGB24ToI420(a.addr[0], static_cast<int>(s.info.stride[0]), y, sy, u, su, v, sv, w, hh);
    default:
        return -1;
    }
}

// libyuv takes strides as signed int, while the frame description holds them unsigned.
int StrideOf(const OsvGraphicBufferInfo &info, int plane)
{
    return static_cast<int>(info.stride[plane]);
}

} // namespace

extern "C" {

// Takes any format ReadFrame accepts and applies the rotation stored in the source frame. Without
// a turn it converts straight into the destination; with one it converts into scratch planes and
// rotates from there. Returns 0, -1 for refused input or missing memory, or the library's own
// nonzero result.
int ConvertToI420(OsvGraphicBuffer *src, OsvGraphicBuffer *dst)
{
    FramePlanes s;
    FramePlanes d;
    ReadPlan plan;
    if (!ReadFrame(src, "ConvertToI420 src", &s) || !ReadFrameOf(dst, "ConvertToI420 dst", VLINK_FORMAT_I420, &d) ||
        !PlanRead(s.info, s.info.rotation, &plan)) {
        return -1;
    }
    // The destination is not resized to suit the turn: it must already have the turned size, or
    // the call is refused before a pixel is written.
    uint32_t outW = plan.swap ? s.info.height : s.info.width;
    uint32_t outH = plan.swap ? s.info.width : s.info.height;
    if (!SizeIs(d.info, outW, outH, "ConvertToI420")) {
        return -1;
    }
    uint8_t *const *da = d.addr.addr;
    if (plan.mode == libyuv::kRotate0) {
        return ToI420Planes(s, plan.flip, da[0], StrideOf(d.info, 0), da[1], StrideOf(d.info, 1), da[2],
                            StrideOf(d.info, 2));
    }
    // The format conversion cannot turn, and I420Rotate reads only I420, so the upright picture
    // needs a place of its own. It has the source's size, not the destination's.
    TempI420 tmp;
    if (!tmp.Make(s.info.width, s.info.height)) {
        ADAPT_ERR("ConvertToI420: no memory for the turn");
        return -1;
    }
    int ret = ToI420Planes(s, plan.flip, tmp.y, tmp.strideY, tmp.u, tmp.strideUV, tmp.v, tmp.strideUV);
    if (ret != 0) {
        return ret;
    }
    // Width and height are those of the picture before the turn; libyuv works out the exchanged
    // sides from the mode.
    return libyuv::VyraYuv_I420Rotate(tmp.y, tmp.strideY, tmp.u, tmp.strideUV, tmp.v, tmp.strideUV, da[0],
                              StrideOf(d.info, 0), da[1], StrideOf(d.info, 1), da[2], StrideOf(d.info, 2),
                              static_cast<int>(s.info.width), static_cast<int>(s.info.height), plan.mode);
}

// Ignores the rotation stored in the source. ConvertToARGB is the call that turns.
int ChangeI420ToARGB(OsvGraphicBuffer *src, OsvGraphicBuffer *dst)
{
    FramePlanes s;
    FramePlanes d;
    if (!ReadFrameOf(src, "ChangeI420ToARGB src", VLINK_FORMAT_I420, &s) ||
        !ReadFrameOf(dst, "ChangeI420ToARGB dst", VLINK_FORMAT_ARGB, &d) ||
        !SizeIs(d.info, s.info.width, s.info.height, "ChangeI420ToARGB")) {
        return -1;
    }
    return libyuv::VyraYuv_I420ToARGB(s.addr.addr[0], StrideOf(s.info, 0), s.addr.addr[1], StrideOf(s.info, 1),
                              s.addr.addr[2], StrideOf(s.info, 2), d.addr.addr[0], StrideOf(d.info, 0),
                              static_cast<int>(s.info.width), static_cast<int>(s.info.height));
}

// The turn comes from the argument and the rotation stored in the frame is not read. For a GDI
// BGR24 frame, 180 thus means a bottom-up read, while for other frames it is a real half turn.
int ConvertToARGB(OsvGraphicBuffer *src, OsvGraphicBuffer *dst, uint32_t rotation)
{
    FramePlanes s;
    FramePlanes d;
    ReadPlan plan;
    if (!ReadFrame(src, "ConvertToARGB src", &s) || !ReadFrameOf(dst, "ConvertToARGB dst", VLINK_FORMAT_ARGB, &d) ||
        !PlanRead(s.info, rotation, &plan)) {
        return -1;
    }
    int w = static_cast<int>(s.info.width);
    int h = static_cast<int>(s.info.height);
    if (!SizeIs(d.info, plan.swap ? s.info.height : s.info.width, plan.swap ? s.info.width : s.info.height,
                "ConvertToARGB")) {
        return -1;
    }
    // Upright 32-bit pixels first (in place when nothing is turned), then the turn.
    std::unique_ptr<uint8_t[]> tmp;
    // argb names where the upright picture goes: the destination itself, or the scratch block when
    // a turn follows. The switch below writes through it without knowing which.
    uint8_t *argb = d.addr.addr[0];
    int argbStride = StrideOf(d.info, 0);
    if (plan.mode != libyuv::kRotate0) {
        // Scratch rows are packed, 4 bytes a pixel without padding: 640 x 480 takes 1228800 bytes.
        // The factors are widened to size_t before they are multiplied.
        tmp.reset(new (std::nothrow) uint8_t[static_cast<size_t>(w) * static_cast<size_t>(h) * 4]);
        if (!tmp) {
            ADAPT_ERR("ConvertToARGB: no memory for the turn");
            return -1;
        }
        argb = tmp.get();
        argbStride = w * 4;
    }
    // Only the read is flipped. The rotate call at the end uses the positive h, since its input is
    // upright by then.
    int hh = plan.flip ? -h : h;
    const OsvGraphicBufferAddr &a = s.addr;
    int ret;
    switch (s.info.format) {
    case VLINK_FORMAT_I420:
        ret = libyuv::VyraYuv_I420ToARGB(a.addr[0], StrideOf(s.info, 0), a.addr[1], StrideOf(s.info, 1), a.addr[2],
                                 StrideOf(s.info, 2), argb, argbStride, w, hh);
        break;
    case VLINK_FORMAT_ARGB:
        ret = libyuv::VyraYuv_ARGBCopy(a.addr[0], StrideOf(s.info, 0), argb, argbStride, w, hh);
        break;
    // BGR24 is the one format left, as ReadFrame has refused the others.
    default:
        ret = libyuv::VyraYuv_RGB24ToARGB(a.addr[0], StrideOf(s.info, 0), argb, argbStride, w, hh);
        break;
    }
    // With no turn the pixels are already in the destination. After a failure the scratch picture
    // is incomplete and must not be rotated.
    if (ret != 0 || plan.mode == libyuv::kRotate0) {
        return ret;
    }
    return libyuv::VyraYuv_ARGBRotate(argb, argbStride, d.addr.addr[0], StrideOf(d.info, 0), w, h, plan.mode);
}

// The two sizes may differ freely, so there is no SizeIs check; the ratio follows from the two
// descriptions. Proportions are not kept: 640 x 480 into 640 x 360 squeezes the picture.
int I420Scale(OsvGraphicBuffer *src, OsvGraphicBuffer *dst)
{
    FramePlanes s;
    FramePlanes d;
    if (!ReadFrameOf(src, "I420Scale src", VLINK_FORMAT_I420, &s) ||
        !ReadFrameOf(dst, "I420Scale dst", VLINK_FORMAT_I420, &d)) {
        return -1;
    }
    return libyuv::VyraYuv_I420Scale(s.addr.addr[0], StrideOf(s.info, 0), s.addr.addr[1], StrideOf(s.info, 1), s.addr.addr[2],
                             StrideOf(s.info, 2), static_cast<int>(s.info.width), static_cast<int>(s.info.height),
                             d.addr.addr[0], StrideOf(d.info, 0), d.addr.addr[1], StrideOf(d.info, 1), d.addr.addr[2],
                             StrideOf(d.info, 2), static_cast<int>(d.info.width), static_cast<int>(d.info.height),
                             libyuv::kFilterBox);
}

// The two rectangles use different units: the source stride is in bytes, the destination stride
// and offset are in pixels. Passing a byte stride for the destination would spread the rows four
// times too far apart. The caller answers for the memory behind both pointers, since no sizes come
// with them.
int ARGBScale(const uint8_t *src, const OsvArgbRect &srcRect, uint8_t *dst, const OsvArgbRect &dstRect)
{
    const uint32_t maxSide = OsvGraphicBuffer::kMaxSide;
    // The offset is tested against the stride before it is subtracted from it, so the last
    // comparison cannot wrap. It keeps a row inside its line: at stride 1920 and offset 1280, a
    // width of 640 fits and 641 does not.
    if (src == nullptr || dst == nullptr || srcRect.width == 0 || srcRect.height == 0 || dstRect.width == 0 ||
        dstRect.height == 0 || srcRect.width > maxSide || srcRect.height > maxSide || dstRect.stride > maxSide ||
        dstRect.height > maxSide || srcRect.stride < srcRect.width * 4 || dstRect.offset > dstRect.stride ||
        dstRect.width > dstRect.stride - dstRect.offset) {
        ADAPT_ERR("ARGBScale: invalid src[%u x %u / %u] dst[%u x %u / %u + %u]", srcRect.width, srcRect.height,
                  srcRect.stride, dstRect.width, dstRect.height, dstRect.stride, dstRect.offset);
        return -1;
    }
    // Pixels become bytes here: an offset of 1280 moves the start by 5120 bytes and a stride of
    // 1920 becomes 7680. The rest of each destination line is left as it was, so several pictures
    // can be placed side by side.
    return libyuv::VyraYuv_ARGBScale(src, static_cast<int>(srcRect.stride), static_cast<int>(srcRect.width),
                             static_cast<int>(srcRect.height), dst + static_cast<size_t>(dstRect.offset) * 4,
                             static_cast<int>(dstRect.stride * 4), static_cast<int>(dstRect.width),
                             static_cast<int>(dstRect.height), libyuv::kFilterBox);
}

// The destination's own size decides how much is cut out; x and y give only the corner.
int I420Crop(OsvGraphicBuffer *src, OsvGraphicBuffer *dst, uint32_t x, uint32_t y)
{
    FramePlanes s;
    FramePlanes d;
    if (!ReadFrameOf(src, "I420Crop src", VLINK_FORMAT_I420, &s) ||
        !ReadFrameOf(dst, "I420Crop dst", VLINK_FORMAT_I420, &d)) {
        return -1;
    }
    // A chroma sample covers two pixels each way, so an odd corner would fall inside one and shift
    // the colour against the luma. The corner moves up and left instead: (101, 51) becomes (100,
    // 50), and chroma starts at (50, 25).
    x &= ~1u;
    y &= ~1u;
    // Written with subtractions because x + width could wrap for a large x and pass. With a source
    // 1280 wide and x = 1000, 280 columns remain and a destination 281 wide is refused.
    if (x > s.info.width || d.info.width > s.info.width - x || y > s.info.height || d.info.height > s.info.height - y) {
        ADAPT_ERR("I420Crop: [%u x %u] at (%u, %u) is outside [%u x %u]", d.info.width, d.info.height, x, y,
                  s.info.width, s.info.height);
        return -1;
    }
    const OsvGraphicBufferAddr &a = s.addr;
    size_t cx = x / 2;
    size_t cy = y / 2;
    // Cropping is a plain copy from shifted start pointers: the source strides stay those of the
    // full picture, while width and height are the destination's.
    return libyuv::VyraYuv_I420Copy(a.addr[0] + static_cast<size_t>(y) * s.info.stride[0] + x, StrideOf(s.info, 0),
                            a.addr[1] + cy * s.info.stride[1] + cx, StrideOf(s.info, 1),
                            a.addr[2] + cy * s.info.stride[2] + cx, StrideOf(s.info, 2), d.addr.addr[0],
                            StrideOf(d.info, 0), d.addr.addr[1], StrideOf(d.info, 1), d.addr.addr[2],
                            StrideOf(d.info, 2), static_cast<int>(d.info.width), static_cast<int>(d.info.height));
}

// Turns by the argument alone; the rotation stored in the source frame plays no part. Unlike
// ConvertToI420 it needs no scratch picture, because the source is already I420.
int I420Rotation(OsvGraphicBuffer *src, OsvGraphicBuffer *dst, uint32_t rotation)
{
    FramePlanes s;
    FramePlanes d;
    libyuv::RotationMode mode;
    if (!ReadFrameOf(src, "I420Rotation src", VLINK_FORMAT_I420, &s) ||
        !ReadFrameOf(dst, "I420Rotation dst", VLINK_FORMAT_I420, &d)) {
        return -1;
    }
    if (!RotationMode(rotation, &mode)) {
        ADAPT_ERR("I420Rotation: rotation[%u] is not supported", rotation);
        return -1;
    }
    bool swap = rotation == 90 || rotation == 270;
    if (!SizeIs(d.info, swap ? s.info.height : s.info.width, swap ? s.info.width : s.info.height, "I420Rotation")) {
        return -1;
    }
    return libyuv::VyraYuv_I420Rotate(s.addr.addr[0], StrideOf(s.info, 0), s.addr.addr[1], StrideOf(s.info, 1),
                              s.addr.addr[2], StrideOf(s.info, 2), d.addr.addr[0], StrideOf(d.info, 0),
                              d.addr.addr[1], StrideOf(d.info, 1), d.addr.addr[2], StrideOf(d.info, 2),
                              static_cast<int>(s.info.width), static_cast<int>(s.info.height), mode);
}

// Works on bare planes with no buffer description, so nothing can be measured here: strides, sizes
// and the room behind each pointer are the caller's to get right.
int I420Copy(const uint8_t *srcY, int srcStrideY, const uint8_t *srcU, int srcStrideU, const uint8_t *srcV,
             int srcStrideV, uint8_t *dstY, int dstStrideY, uint8_t *dstU, int dstStrideU, uint8_t *dstV,
             int dstStrideV, int width, int height)
{
    if (srcY == nullptr || dstY == nullptr) {
        return -1;
    }
    return libyuv::VyraYuv_I420Copy(srcY, srcStrideY, srcU, srcStrideU, srcV, srcStrideV, dstY, dstStrideY, dstU, dstStrideU,
                            dstV, dstStrideV, width, height);
}

// A real half turn, which reverses both rows and columns. The size therefore stays the same and
// must match.
int RotateArgb180(OsvGraphicBuffer *src, OsvGraphicBuffer *dst)
{
    FramePlanes s;
    FramePlanes d;
    if (!ReadFrameOf(src, "RotateArgb180 src", VLINK_FORMAT_ARGB, &s) ||
        !ReadFrameOf(dst, "RotateArgb180 dst", VLINK_FORMAT_ARGB, &d) ||
        !SizeIs(d.info, s.info.width, s.info.height, "RotateArgb180")) {
        return -1;
    }
    return libyuv::VyraYuv_ARGBRotate(s.addr.addr[0], StrideOf(s.info, 0), d.addr.addr[0], StrideOf(d.info, 0),
                              static_cast<int>(s.info.width), static_cast<int>(s.info.height), libyuv::kRotate180);
}

// Only the chroma layout changes: the separate U and V planes are interleaved as U, V pairs in
// dstUV, so that plane's stride covers two bytes per chroma column.
int I420ToNV12(const uint8_t *srcY, int srcStrideY, const uint8_t *srcU, int srcStrideU, const uint8_t *srcV,
               int srcStrideV, uint8_t *dstY, int dstStrideY, uint8_t *dstUV, int dstStrideUV, int width, int height)
{
    if (srcY == nullptr || dstY == nullptr) {
        return -1;
    }
    return libyuv::VyraYuv_I420ToNV12(srcY, srcStrideY, srcU, srcStrideU, srcV, srcStrideV, dstY, dstStrideY, dstUV,
                              dstStrideUV, width, height);
}

// Takes descriptions rather than buffers, so it can write into memory that is no OsvGraphicBuffer,
// such as a mapped surface. The strides are checked against the width, but the number of rows
// behind each pointer is up to the caller.
int ARGBToNV12(const OsvGraphicBufferAddr &srcAddr, const OsvGraphicBufferInfo &srcInfo,
               const OsvGraphicBufferAddr &dstAddr, const OsvGraphicBufferInfo &dstInfo)
{
    if (srcAddr.addr[0] == nullptr || dstAddr.addr[0] == nullptr || dstAddr.addr[1] == nullptr ||
        srcInfo.width == 0 || srcInfo.height == 0 || srcInfo.width > OsvGraphicBuffer::kMaxSide ||
        srcInfo.height > OsvGraphicBuffer::kMaxSide || srcInfo.stride[0] < srcInfo.width * 4 ||
        dstInfo.width != srcInfo.width || dstInfo.height != srcInfo.height || dstInfo.stride[0] < dstInfo.width ||
        dstInfo.stride[1] < ((dstInfo.width + 1) & ~1u)) {
        ADAPT_ERR("ARGBToNV12: invalid src[%u x %u / %u] dst[%u x %u / %u %u]", srcInfo.width, srcInfo.height,
                  srcInfo.stride[0], dstInfo.width, dstInfo.height, dstInfo.stride[0], dstInfo.stride[1]);
        return -1;
    }
    return libyuv::VyraYuv_ARGBToNV12(srcAddr.addr[0], StrideOf(srcInfo, 0), dstAddr.addr[0], StrideOf(dstInfo, 0),
                              dstAddr.addr[1], StrideOf(dstInfo, 1), static_cast<int>(srcInfo.width),
                              static_cast<int>(srcInfo.height));
}

// Drops the alpha byte. The result is top row first, with bytes in the order B, G, R.
int ARGBToRGB24(OsvGraphicBuffer *src, OsvGraphicBuffer *dst)
{
    FramePlanes s;
    FramePlanes d;
    if (!ReadFrameOf(src, "ARGBToRGB24 src", VLINK_FORMAT_ARGB, &s) ||
        !ReadFrameOf(dst, "ARGBToRGB24 dst", VLINK_FORMAT_BGR24, &d) ||
        !SizeIs(d.info, s.info.width, s.info.height, "ARGBToRGB24")) {
        return -1;
    }
    return libyuv::VyraYuv_ARGBToRGB24(s.addr.addr[0], StrideOf(s.info, 0), d.addr.addr[0], StrideOf(d.info, 0),
                               static_cast<int>(s.info.width), static_cast<int>(s.info.height));
}

// Reads the rows in the order they lie in memory; the GDI mark and the stored rotation are used
// only by the calls that go through PlanRead.
int RGBToYUV420(OsvGraphicBuffer *src, OsvGraphicBuffer *dst)
{
    FramePlanes s;
    FramePlanes d;
    if (!ReadFrameOf(src, "RGBToYUV420 src", VLINK_FORMAT_BGR24, &s) ||
        !ReadFrameOf(dst, "RGBToYUV420 dst", VLINK_FORMAT_I420, &d) ||
        !SizeIs(d.info, s.info.width, s.info.height, "RGBToYUV420")) {
        return -1;
    }
    return libyuv::VyraYuv_RGB24ToI420(s.addr.addr[0], StrideOf(s.info, 0), d.addr.addr[0], StrideOf(d.info, 0),
                               d.addr.addr[1], StrideOf(d.info, 1), d.addr.addr[2], StrideOf(d.info, 2),
                               static_cast<int>(s.info.width), static_cast<int>(s.info.height));
}

// On success returns the number of bytes written rather than 0, and -1 on any failure, so callers
// must test for a negative value. The destination counts only as memory: its format and size are
// not compared with the source.
int I420ToYUY2(OsvGraphicBuffer *src, OsvGraphicBuffer *dst)
{
    FramePlanes s;
    if (!ReadFrameOf(src, "I420ToYUY2 src", VLINK_FORMAT_I420, &s) || dst == nullptr || dst->GetData() == nullptr) {
        ADAPT_ERR("I420ToYUY2: no source or destination memory");
        return -1;
    }
    // YUY2 stores two pixels in four bytes, so an odd width is rounded up to a full pair: 5 pixels
    // take 12 bytes. Rows are packed without padding, and 640 x 480 gives 1280 * 480 = 614400
    // bytes.
    size_t stride = static_cast<size_t>((s.info.width + 1) & ~1u) * 2;
    size_t bytes = stride * s.info.height;
    OsvGraphicBufferInfo di;
    (void)dst->GetImageInfo(di);
    // The same fallback as in ReadFrame, which is not used here because the destination need not
    // be a frame of a supported format.
    size_t cap = dst->GetCapacity() != 0 ? dst->GetCapacity() : di.size;
    if (bytes > cap) {
        ADAPT_ERR("I420ToYUY2: %zu bytes do not fit in %zu", bytes, cap);
        return -1;
    }
    int ret = libyuv::VyraYuv_I420ToYUY2(s.addr.addr[0], StrideOf(s.info, 0), s.addr.addr[1], StrideOf(s.info, 1),
                                 s.addr.addr[2], StrideOf(s.info, 2), dst->GetData(), static_cast<int>(stride),
                                 static_cast<int>(s.info.width), static_cast<int>(s.info.height));
    if (ret != 0) {
        return -1;
    }
    return static_cast<int>(bytes);
}

// Gives 0 for a format without a code; FourCCToChroma answers that 0 with 0xFFFF. The codes
// returned for known formats all have a row in its table.
uint32_t VyraVideoFormat2FourCC(uint32_t format)
{
    switch (format) {
    case VLINK_FORMAT_I420:
        return libyuv::FOURCC_I420;
    case VLINK_FORMAT_ARGB:
        return libyuv::FOURCC_ARGB;
    case VLINK_FORMAT_BGR24:
        return libyuv::FOURCC_24BG;
    case VLINK_FORMAT_VCAM_OUTPUT:
        return libyuv::FOURCC_YUY2;
    default:
        return 0;
    }
}

// The number gives the chroma sampling: 0 for grey only, 1 for 4:2:0, 2 for 4:2:2, 3 for 4:4:4 and
// RGB. Since 0 is a valid answer, an unknown code is reported as 0xFFFF.
uint16_t FourCCToChroma(uint32_t fourCC)
{
    // The first letter goes into the lowest byte, as in libyuv's codes: 'N', 'V', '1', '2' gives
    // 0x3231564E. The step through uint8_t keeps a negative char from spreading its sign into the
    // upper bytes.
    auto fcc = [](char a, char b, char c, char d) {
        return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
               (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
               (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
    };
    static const struct {
        uint32_t fourCC;
        uint16_t chroma;
    } kTable[] = {
        {fcc('N', 'V', '1', '2'), 1}, {fcc('I', '4', '2', '0'), 1}, {fcc('I', 'Y', 'U', 'V'), 1},
        {fcc('Y', 'V', '1', '2'), 1}, {fcc('P', '0', '1', '0'), 1}, {fcc('Y', 'U', 'Y', '2'), 2},
        {fcc('U', 'Y', 'V', 'Y'), 2}, {fcc('N', 'V', '1', '6'), 2}, {fcc('P', '2', '1', '0'), 2},
        {fcc('A', 'Y', 'U', 'V'), 3}, {fcc('Y', '4', '1', '0'), 3}, {fcc('R', 'G', 'B', '4'), 3},
        {fcc('B', 'G', 'R', '4'), 3}, {fcc('A', 'R', 'G', 'B'), 3}, {fcc('B', 'G', 'R', 'A'), 3},
        {fcc('A', 'B', 'G', 'R'), 3}, {fcc('2', '4', 'B', 'G'), 3}, {fcc('R', 'A', 'W', ' '), 3},
        {fcc('Y', '8', '0', '0'), 0}, {fcc('G', 'R', 'E', 'Y'), 0},
    };
    for (const auto &row : kTable) {
        if (row.fourCC == fourCC) {
            return row.chroma;
        }
    }
    ADAPT_ERR("FourCCToChroma: unknown FourCC[0x%08x]", fourCC);
    return 0xFFFF;
}

// Turns a rate into a fraction, trying whole numbers, then the 1000/1001 family, then
// ten-thousandths. Returns 0, or 1 for bad input with the outputs untouched.
int ConvertFramerate(double frameRate, uint32_t *frameRateExtN, uint32_t *frameRateExtD)
{
    // The bound keeps rate x 10000 within 32 bits.
    if (frameRateExtN == nullptr || frameRateExtD == nullptr || !std::isfinite(frameRate) || frameRate <= 0.0 ||
        frameRate > 400000.0) {
        ADAPT_ERR("ConvertFramerate: invalid frame rate");
        return 1;
    }
    double whole = std::floor(frameRate + 0.5);
    // Must come before the 1001 test, whose tolerance is wide enough to catch small whole rates:
    // 5.0 would pass there with |5000 - 5005| = 5 and come out as 5000/1001. The lower bound keeps
    // a rate such as 0.00005 from becoming 0/1.
    if (whole >= 1.0 && std::fabs(whole - frameRate) < 0.0001) {
        *frameRateExtN = static_cast<uint32_t>(whole);
        *frameRateExtD = 1;
        return 0;
    }
    // Undoes the 1000/1001 slowdown to find the nominal rate: 29.97 * 1.001 is 29.99997, which
    // rounds to 30. Then |30000 - 29999.97| is below 10 and the result is 30000/1001. A rate of
    // 12.5 rounds to 13, misses by 487.5 and goes on to become 125000/10000, which is not reduced.
    double ntsc = std::floor(frameRate * 1.001 + 0.5);
    if (ntsc >= 1.0 && ntsc * 1000.0 <= 4294967295.0 && std::fabs(ntsc * 1000.0 - frameRate * 1001.0) < 10.0) {
        *frameRateExtN = static_cast<uint32_t>(ntsc) * 1000u;
        *frameRateExtD = 1001;
        return 0;
    }
    *frameRateExtN = static_cast<uint32_t>(std::floor(frameRate * 10000.0 + 0.5));
    *frameRateExtD = 10000;
    return 0;
}

// Tells whether the picture is a single colour: 1 if so, 0 at the first pixel that differs, -1 for
// null or less than one pixel. size is in bytes, and the rows must be packed, since padding would
// be compared as pixels.
int CompareArgbPixel(const uint8_t *picture, uint32_t size)
{
    if (picture == nullptr || size < 4) {
        return -1;
    }
    uint32_t first;
    // Copied with memcpy because picture need not be aligned for a uint32_t. All four bytes count,
    // so a difference in alpha alone also gives 0.
    std::memcpy(&first, picture, 4);
    // One to three bytes left over at the end do not form a pixel and are not looked at.
    for (uint32_t off = 4; off + 4 <= size; off += 4) {
        uint32_t px;
        std::memcpy(&px, picture + off, 4);
        if (px != first) {
            return 0;
        }
    }
    ADAPT_INFO("CompareArgbPixel: the whole picture is one colour[0x%08x]", first);
    return 1;
}

} // extern "C"
