/*
 * Places a mouse cursor on captured desktop frames and prepares the cursor images for it.
 * DesktopFrameWithCursor works out the clipped cursor rectangle and the changed regions when it is
 * built; BackupRegion can then save the pixels under the cursor before Blend overwrites them.
 * Blend turns the cursor with RotateRGBA when the stored picture is turned and leaves the mixing
 * to AlphaBlend, which expects colours already multiplied by alpha. Premultiply produces that form
 * and MaskCursorToImage ends with it, while BlendCursorClipped is a shorter path for upright
 * pictures and plain pixel arrays.
 */
#include "mouse_cursor.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "vlink_log.h"

// Deep copy, owned by the caller. A cursor without an image yields an empty cursor, so null means
// that an allocation or the image copy failed.
MouseCursor *MouseCursor::CopyOf(const MouseCursor &cursor)
{
    if (cursor.image() == nullptr) {
        return new (std::nothrow) MouseCursor();
    }
    BasicDesktopFrame *image = BasicDesktopFrame::CopyOf(*cursor.image());
    if (image == nullptr) {
        return nullptr;
    }
    auto *copy = new (std::nothrow) MouseCursor(image, cursor.hotspot());
    if (copy == nullptr) {
        // The cursor that would have taken the image over was never built, so the image is
        // released here.
        delete image;
    }
    return copy;
}

// The base is given the frame's own data pointer, so Blend draws on that frame's pixels. The frame
// must not be null: it is read before the body runs.
DesktopFrameWithCursor::DesktopFrameWithCursor(std::shared_ptr<DesktopFrame> &frame, const MouseCursor &cursor,
                                               const DesktopVector &position, const DesktopRect &previousCursorRect,
                                               bool cursorChanged)
    : DesktopFrame(frame->size(), frame->stride(), frame->data(), frame->sharedMemory()), frame_(frame)
{
    MoveFrameInfoFrom(frame.get());
    const DesktopFrame *image = cursor.image();
    if (image == nullptr) {
        return;
    }
    cursorRect_ = DesktopRect::MakeSize(image->size());
    cursorRect_.Translate(position.Subtract(cursor.hotspot()));
    // Kept before clipping, so Blend can tell which part of the image was cut off. A 32 x 32
    // cursor at (5, 5) with hotspot (8, 8) has its origin at (-3, -3) and is clipped to (0,
    // 0)-(29, 29); Blend then starts 3 rows and 3 columns into the image.
    cursorOrigin_ = cursorRect_.top_left();
    cursorRect_.IntersectWith(DesktopRect::MakeSize(size()));
    // A moved cursor dirties two places: where it is now and where it was, which has to be
    // repainted without it. In the same place, a new shape dirties the one rectangle and an
    // unchanged cursor adds nothing.
    if (!previousCursorRect.Equals(cursorRect_)) {
        updatedRegion_.AddRect(cursorRect_);
        updatedRegion_.AddRect(previousCursorRect);
    } else if (cursorChanged) {
        updatedRegion_.AddRect(cursorRect_);
    }
}

DesktopFrameWithCursor::~DesktopFrameWithCursor() = default;

// Saves the pixels of the clipped rectangle as packed rows, so dst needs width * height * 4 bytes.
// Call it before Blend, or the saved pixels already contain the cursor. An empty rectangle leaves
// dst untouched.
void DesktopFrameWithCursor::BackupRegion(uint8_t *dst) const
{
    if (dst == nullptr || cursorRect_.IsEmpty()) {
        return;
    }
    const size_t rowBytes = 4 * static_cast<size_t>(cursorRect_.width());
    for (int32_t y = cursorRect_.top; y < cursorRect_.bottom; ++y) {
        memcpy(dst, GetFrameDataAtPos(DesktopVector(cursorRect_.left, y)), rowBytes);
        dst += rowBytes;
    }
}

// cursorRect_, cursorOrigin_ and size_ are in upright coordinates, while the stored picture may be
// turned. Each angle maps the rectangle to a start row and column in the stored picture and in the
// equally turned cursor image; both must follow the same turn as RotateRGBA.
void DesktopFrameWithCursor::Blend(const MouseCursor &cursor, JbxvRotationAngle angle)
{
    const DesktopFrame *image = cursor.image();
    if (image == nullptr || image->data() == nullptr || cursorRect_.IsEmpty() || data_ == nullptr) {
        return;
    }
    const int32_t L = cursorRect_.left;
    const int32_t T = cursorRect_.top;
    const int32_t R = cursorRect_.right;
    const int32_t B = cursorRect_.bottom;
    const int32_t ox = cursorOrigin_.x;
    const int32_t oy = cursorOrigin_.y;
    const int32_t W = size_.width;
    const int32_t H = size_.height;
    const int32_t cw = image->size().width;
    const int32_t ch = image->size().height;

    int32_t dstRow = 0;
    int32_t dstCol = 0;
    int32_t dstStride = stride_;
    int32_t srcRow = 0;
    int32_t srcCol = 0;
    int32_t blockW = R - L;
    int32_t blockH = B - T;
    int type = 0;
    switch (angle) {
    case JBXV_ROTATION_0:
        dstRow = T;
        dstCol = L;
        srcRow = T - oy;
        srcCol = L - ox;
        break;
    case JBXV_ROTATION_90:
        // Upright pixel (x, y) is stored at row W - 1 - x, column y, so the right edge comes
        // first. With W = 1920 and a rectangle from x = 100 to 132, the block starts at row 1788.
        dstRow = W - R;
        dstCol = T;
        // A quarter-turned picture is H pixels wide, and its rows are taken as packed.
        dstStride = 4 * H;
        type = 1;
        // Columns cut off at the right become the first rows of the turned image. With ox = 1900,
        // cw = 32 and R = 1920, 12 rows are skipped.
        srcRow = cw + ox - R;
        srcCol = T - oy;
        blockW = B - T;
        blockH = R - L;
        break;
    case JBXV_ROTATION_180:
        dstRow = H - B;
        dstCol = W - R;
        type = 2;
        srcRow = ch + oy - B;
        srcCol = cw + ox - R;
        break;
    case JBXV_ROTATION_270:
        // Upright pixel (x, y) is stored at row x, column H - 1 - y, so here the bottom edge gives
        // the first column.
        dstRow = L;
        dstCol = H - B;
        dstStride = 4 * H;
        type = 3;
        srcRow = L - ox;
        srcCol = ch + oy - B;
        blockW = B - T;
        blockH = R - L;
        break;
    default:
        return;
    }
    if (angle == JBXV_ROTATION_90 && dstRow < 0) {
        VLINK_INFO("dstLeft is negative number = %d", dstRow);
        dstRow = 0;
    }
    if (angle == JBXV_ROTATION_180 && dstCol < 0) {
        VLINK_INFO("dstLeft is negative number = %d", dstCol);
        dstCol = 0;
    }
    if (angle == JBXV_ROTATION_180 && dstRow < 0) {
        VLINK_ERR("dstTop is negative number = %d", dstRow);
        dstRow = 0;
    }
    if (angle == JBXV_ROTATION_270 && dstCol < 0) {
        VLINK_ERR("dstTop is negative number = %d", dstCol);
        dstCol = 0;
    }
    // Negative when the cursor passed in is smaller than the one the rectangle was made for: cw =
    // 32, ox = 100 and R = 164 give -32 at 90 degrees.
    if (srcRow < 0) {
        VLINK_INFO("mouseLeft is negative number = %d", srcRow);
        srcRow = 0;
    }
    if (srcCol < 0) {
        VLINK_INFO("mouseLeft is negative number = %d", srcCol);
        srcCol = 0;
    }
    const uint8_t *src = image->data();
    int32_t srcStride = image->stride();
    int32_t turnedW = cw;
    int32_t turnedH = ch;
    if (type != 0) {
        const size_t bytes = static_cast<size_t>(cw) * static_cast<size_t>(ch) * 4;
        // The buffer grows when needed and is reused by later calls. It may be larger than this
        // image, so the row length comes from turnedW and not from its size.
        if (turned_.size() < bytes) {
            try {
                turned_.resize(bytes);
            } catch (const std::bad_alloc &) {
                VLINK_ERR("malloc temp failed");
                return;
            }
        }
        // The image rows may be padded: packed first when they are.
        const uint8_t *packed = src;
        std::vector<uint8_t> repacked;
        // RotateRGBA knows no stride, so padding would shift each row after the first.
        if (srcStride != cw * 4) {
            repacked.resize(bytes);
            for (int32_t y = 0; y < ch; ++y) {
                memcpy(repacked.data() + static_cast<size_t>(y) * cw * 4, src + static_cast<size_t>(y) * srcStride,
                       static_cast<size_t>(cw) * 4);
            }
            packed = repacked.data();
        }
        RotateRGBA(packed, turned_.data(), cw, ch, type);
        src = turned_.data();
        // A half turn keeps the sides; a quarter turn swaps them.
        if (type != 2) {
            turnedW = ch;
            turnedH = cw;
        }
        srcStride = turnedW * 4;
    }
    // The block never reaches past the (turned) cursor image or the stored picture, whichever
    // cursor is passed in.
    const int32_t picW = (type == 1 || type == 3) ? H : W;
    const int32_t picH = (type == 1 || type == 3) ? W : H;
    blockW = std::min({blockW, turnedW - srcCol, picW - dstCol});
    blockH = std::min({blockH, turnedH - srcRow, picH - dstRow});
    if (blockW <= 0 || blockH <= 0) {
        return;
    }
    AlphaBlend(data_ + static_cast<ptrdiff_t>(dstRow) * dstStride + 4 * static_cast<ptrdiff_t>(dstCol), dstStride,
               src + static_cast<ptrdiff_t>(srcRow) * srcStride + 4 * static_cast<ptrdiff_t>(srcCol), srcStride,
               DesktopSize(blockW, blockH));
}

// Expects premultiplied source colours: each at most its alpha, or the sum could pass 255 and
// wrap. With alpha 128, a destination of 200 and a source of 100 give 200 * 127 / 255 + 100 = 199.
// The destination's alpha byte changes only under opaque pixels.
void AlphaBlend(uint8_t *dest, int destStride, const uint8_t *src, int srcStride, const DesktopSize &size)
{
    for (int32_t y = 0; y < size.height; ++y) {
        uint8_t *d = dest + static_cast<ptrdiff_t>(y) * destStride;
        const uint8_t *s = src + static_cast<ptrdiff_t>(y) * srcStride;
        for (int32_t x = 0; x < size.width; ++x, d += 4, s += 4) {
            const uint32_t alpha = s[3];
            if (alpha == 0) {
                continue;
            }
            if (alpha == 255) {
                memcpy(d, s, 4);
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                d[c] = static_cast<uint8_t>(d[c] * (255 - alpha) / 255 + s[c]);
            }
        }
    }
}

// Both buffers are packed 32-bit pixels and must not overlap. For a 3 x 2 image, type 1
// (counter-clockwise) puts in[2], the top right pixel, first; type 2 puts in[5] first; type 3
// (clockwise) puts in[3], the bottom left, first. Other types leave dst untouched.
void RotateRGBA(const uint8_t *src, uint8_t *dst, int width, int height, int type)
{
    const uint32_t *in = reinterpret_cast<const uint32_t *>(src);
    uint32_t *out = reinterpret_cast<uint32_t *>(dst);
    switch (type) {
    case 1:  // dst is height wide and width tall
        for (int y = 0; y < width; ++y) {
            for (int x = 0; x < height; ++x) {
                out[y * height + x] = in[x * width + (width - 1 - y)];
            }
        }
        break;
    case 2:
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                out[y * width + x] = in[(height - 1 - y) * width + (width - 1 - x)];
            }
        }
        break;
    case 3:
        for (int y = 0; y < width; ++y) {
            for (int x = 0; x < height; ++x) {
                out[y * height + x] = in[(height - 1 - x) * width + y];
            }
        }
        break;
    default:
        break;
    }
}

// Turns a one-bit mask whose leftmost pixel is the high bit of its byte. Rows are unpadded, so
// both sides must be multiples of 8.
void RotateDIB(const uint8_t *src, int width, int height, uint8_t *dst, JbxvRotationAngle angle)
{
    if (src == nullptr || dst == nullptr || (angle != JBXV_ROTATION_90 && angle != JBXV_ROTATION_270)) {
        return;
    }
    const int srcRowBytes = width / 8;
    const int dstRowBytes = height / 8;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if ((src[y * srcRowBytes + x / 8] & (0x80 >> (x % 8))) == 0) {
                continue;
            }
            // Counter-clockwise for 90, as the pixel turns.
            const int dx = angle == JBXV_ROTATION_90 ? y : height - 1 - y;
            const int dy = angle == JBXV_ROTATION_90 ? width - 1 - x : x;
            // Bits are set and never cleared, so dst must start zeroed. In a 32 x 32 mask, pixel
            // (0, 5) turned by 90 lands at column 5, row 31: byte 124, bit 0x04.
            dst[dy * dstRowBytes + dx / 8] |= static_cast<uint8_t>(0x80 >> (dx % 8));
        }
    }
}

std::string GenerateGuid(const VlinkGuid &g)
{
    // The text takes 36 characters and its terminator.
    char text[40];
    snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2, g.Data3,
             g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

// Rounds down: colour 200 with alpha 128 becomes 100. A second pass would darken translucent
// pixels again.
void Premultiply(uint32_t *pixels, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = pixels[i];
        const uint32_t a = p >> 24;
        const uint32_t r = ((p >> 16) & 0xFF) * a / 255;
        const uint32_t g = ((p >> 8) & 0xFF) * a / 255;
        const uint32_t b = (p & 0xFF) * a / 255;
        pixels[i] = (a << 24) | (r << 16) | (g << 8) | b;
    }
}

// The mask holds two images of width x height, the AND half first, so it needs 2 * width * height
// pixels. Their top bytes are expected to be zero, as the comparison with 0x00FFFFFF is exact.
std::vector<uint32_t> MaskCursorToImage(const uint32_t *mask, int width, int height)
{
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    const uint32_t *andMask = mask;
    std::vector<uint32_t> image(mask + count, mask + 2 * count);  // the XOR half
    bool inverting = false;
    for (size_t i = 0; i < count; ++i) {
        if (andMask[i] == 0x00FFFFFF) {
            // AND white with XOR non-zero means "invert the screen", which an alpha image cannot
            // express: such pixels become opaque black. With XOR zero the screen shows through.
            if (image[i] != 0) {
                inverting = true;
                image[i] = 0xFF000000;
            } else {
                image[i] = 0;
            }
        } else {
            // Sets the alpha: XOR 0x00FFFFFF becomes opaque white, 0xFFFFFFFF.
            image[i] ^= 0xFF000000;
        }
    }
    if (inverting) {
        std::vector<uint32_t> outlined = image;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const size_t i = static_cast<size_t>(y) * width + x;
                if (image[i] != 0) {
                    continue;
                }
                // Transparent pixels directly above, below or beside opaque black turn white, so
                // the black shape stays visible on a dark background. Diagonal neighbours do not
                // count.
                const bool edge = (y > 0 && image[i - width] == 0xFF000000) ||
                                  (y + 1 < height && image[i + width] == 0xFF000000) ||
                                  (x > 0 && image[i - 1] == 0xFF000000) ||
                                  (x + 1 < width && image[i + 1] == 0xFF000000);
                if (edge) {
                    outlined[i] = 0xFFFFFFFF;
                }
            }
        }
        image.swap(outlined);
    }
    Premultiply(image.data(), image.size());
    return image;
}

// maskRows counts both halves: with width 32 and 64 rows, pixel i is paired with pixel 1024 + i.
// Fewer than 2 rows hold no such pair and count as transparent.
bool AllMaskTransparent(const uint32_t *mask, int width, int maskRows)
{
    if (maskRows < 2) {
        return true;
    }
    const size_t half = static_cast<size_t>(width) * static_cast<size_t>(maskRows / 2);
    for (size_t i = 0; i < half; ++i) {
        if (mask[i] != 0x00FFFFFF || mask[half + i] != 0) {
            return false;
        }
    }
    return true;
}

const std::vector<uint32_t> &StandardArrow()
{
    // The classic left-pointing arrow: '#' black outline, '.' white fill.
    static const char *const kRows[] = {
        "#",           "##",          "#.#",         "#..#",        "#...#",       "#....#",      "#.....#",
        "#......#",    "#.......#",   "#........#",  "#.........#", "#......#####", "#...#..#",    "#..##..#",
        "#.#  #..#",   "##   #..#",   "#     #..#",  "      #..#",  "       ##",
    };
    // Built once, on the first call. Blanks stay 0, and with alpha either 0 or 255 the pixels
    // already suit AlphaBlend. The square must have room for the 19 rows.
    static const std::vector<uint32_t> arrow = [] {
        std::vector<uint32_t> px(kStandardArrowSize * kStandardArrowSize, 0);
        int y = 0;
        for (const char *row : kRows) {
            for (int x = 0; row[x] != '\0'; ++x) {
                if (row[x] == '#') {
                    px[static_cast<size_t>(y) * kStandardArrowSize + x] = 0xFF000000;
                } else if (row[x] == '.') {
                    px[static_cast<size_t>(y) * kStandardArrowSize + x] = 0xFFFFFFFF;
                }
            }
            ++y;
        }
        return px;
    }();
    return arrow;
}

void BlendCursorClipped(uint8_t *picture, int stride, int width, int height, const uint32_t *cursor, int cw, int ch,
                        int x, int y)
{
    DesktopRect r = DesktopRect::MakeXYWH(x, y, cw, ch);
    r.IntersectWith(DesktopRect(0, 0, width, height));
    if (r.IsEmpty() || picture == nullptr || cursor == nullptr) {
        return;
    }
    // Skips the part cut off at the top and left: x = -4 with y inside the picture starts 4
    // pixels, 16 bytes, into the first row. Cursor rows are packed, cw pixels each.
    const uint8_t *src = reinterpret_cast<const uint8_t *>(cursor) +
                         (static_cast<ptrdiff_t>(r.top - y) * cw + (r.left - x)) * 4;
    AlphaBlend(picture + static_cast<ptrdiff_t>(r.top) * stride + 4 * static_cast<ptrdiff_t>(r.left), stride, src,
               cw * 4, r.size());
}
