// The cursor as the capturers draw it: a premultiplied 32-bit image with its hotspot, a frame
// that wraps a captured frame and blends the cursor into it (also into frames stored turned by
// 90, 180 or 270 degrees), and the pixel routines the blending uses.
#ifndef VLINK_MOUSE_CURSOR_H
#define VLINK_MOUSE_CURSOR_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "desktop_frame.h"

class MouseCursor {
public:
    MouseCursor() = default;
    MouseCursor(DesktopFrame *image, const DesktopVector &hotspot) : image_(image), hotspot_(hotspot) {}
    ~MouseCursor() { delete image_; }
    MouseCursor(const MouseCursor &) = delete;
    MouseCursor &operator=(const MouseCursor &) = delete;

    // A deep copy, or null when memory is short.
    static MouseCursor *CopyOf(const MouseCursor &cursor);

    const DesktopFrame *image() const { return image_; }
    const DesktopVector &hotspot() const { return hotspot_; }

private:
    DesktopFrame *image_ = nullptr;
    DesktopVector hotspot_;
};

class DesktopFrameWithCursor : public DesktopFrame {
public:
    // Wraps frame's pixels and takes over its frame information (its updated region is left
    // empty); the cursor's old and new rectangles join the updated region.
    DesktopFrameWithCursor(std::shared_ptr<DesktopFrame> &frame, const MouseCursor &cursor,
                           const DesktopVector &position, const DesktopRect &previousCursorRect, bool cursorChanged);
    ~DesktopFrameWithCursor() override;

    // The frame's pixels under the cursor rectangle, rows packed, into dst.
    void BackupRegion(uint8_t *dst) const;
    // Blends the cursor; the frame's pixels are stored turned by angle against the desktop.
    void Blend(const MouseCursor &cursor, JbxvRotationAngle angle);
    void Blend90(const MouseCursor &cursor) { Blend(cursor, JBXV_ROTATION_90); }
    void Blend180(const MouseCursor &cursor) { Blend(cursor, JBXV_ROTATION_180); }
    void Blend270(const MouseCursor &cursor) { Blend(cursor, JBXV_ROTATION_270); }

    const DesktopRect &cursorRect() const { return cursorRect_; }
    const DesktopVector &cursorOrigin() const { return cursorOrigin_; }

private:
    std::shared_ptr<DesktopFrame> frame_;
    DesktopRect cursorRect_;
    DesktopVector cursorOrigin_;
    std::vector<uint8_t> turned_;  // the turned cursor, reused between blends
};

// Premultiplied src over dest: alpha 0 keeps the pixel, 255 copies it, else each colour byte
// becomes dest x (255 - alpha) / 255 + src; the destination's alpha byte stays.
void AlphaBlend(uint8_t *dest, int destStride, const uint8_t *src, int srcStride, const DesktopSize &size);
// 32-bit pixels turned: type 1 a quarter turn counter-clockwise (dst is height wide), 2 a half
// turn, 3 a quarter turn clockwise.
void RotateRGBA(const uint8_t *src, uint8_t *dst, int width, int height, int type);
// A 1-bit mask (rows of width / 8 bytes) turned by 90 or 270 degrees, OR-ed into dst.
void RotateDIB(const uint8_t *src, int width, int height, uint8_t *dst, JbxvRotationAngle angle);

struct VlinkGuid {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
static_assert(sizeof(VlinkGuid) == 16, "GUID is 16 bytes");
// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", upper-case.
std::string GenerateGuid(const VlinkGuid &guid);

// Cursors that come as an AND mask over an XOR mask (each pixel 0x00FFFFFF or 0, the AND mask in
// the upper half of the 2 x height rows): into a premultiplied colour image of height rows, with
// inverting pixels outlined in white.
std::vector<uint32_t> MaskCursorToImage(const uint32_t *mask, int width, int height);
// True when every AND pixel is white and every XOR pixel 0 (fewer than 2 mask rows count as
// transparent).
bool AllMaskTransparent(const uint32_t *mask, int width, int maskRows);
// B, G and R times alpha / 255.
void Premultiply(uint32_t *pixels, size_t count);

// The standard arrow (32 x 32, hotspot 0, 0), premultiplied, for a cursor the desktop hides.
const std::vector<uint32_t> &StandardArrow();
constexpr int kStandardArrowSize = 32;

// Blends a premultiplied cursor image with its top-left at (x, y) into a 32-bit picture of
// width x height, the part outside left out.
void BlendCursorClipped(uint8_t *picture, int stride, int width, int height, const uint32_t *cursor, int cw,
                        int ch, int x, int y);

#endif
