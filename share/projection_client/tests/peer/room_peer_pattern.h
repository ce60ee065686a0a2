// The test picture a shared screen shows and the room device checks: colour bars, fine detail on
// a 16-pixel grid, a moving 64x64 square and a stamp (the frame number as a row of 48x48 black or
// white blocks, most significant bit first, then a parity block). The device reads the stamp from
// the decoded luma and compares the picture with the one drawn for that number.
#ifndef PROJECTION_ROOM_PEER_PATTERN_H
#define PROJECTION_ROOM_PEER_PATTERN_H

#include <cstdint>
#include <optional>
#include <vector>

namespace roompeer {

constexpr int kStampBits = 20;
constexpr int kStampBlock = 48;
constexpr int kStampX = 16;
constexpr int kStampY = 16;

// 32-bit pixels as an X server of depth 24 keeps them (0x00RRGGBB, little-endian B, G, R, X).
std::vector<uint32_t> DrawPattern(uint32_t frame, int width, int height);
// The same picture drawn into px, whose room is kept from call to call: a caller drawing every
// frame then takes no new 8 MB of the sanitizer's allocator each time, which maps and unmaps it.
void DrawPatternInto(uint32_t frame, int width, int height, std::vector<uint32_t> &px);
// The same picture drawn straight into rows of 32-bit pixels stride bytes apart (an X image's
// own memory), which must hold height rows of width pixels.
void DrawPatternRows(uint32_t frame, int width, int height, uint8_t *rows, size_t stride);

// The stamp of a decoded luma plane; nullopt when a block is neither black nor white or the parity
// does not match (a picture not of the pattern, or damaged where the stamp is).
std::optional<uint32_t> ReadStamp(const uint8_t *luma, int width, int height, int stride);

// Colour matrix and range a stream signals (BT.601 limited when it signals none).
enum class LumaMatrix { Bt601, Bt709 };
struct LumaForm {
    LumaMatrix matrix = LumaMatrix::Bt601;
    bool fullRange = false;
};
// The form libavcodec reports for a frame (its colour space and range numbers).
LumaForm LumaFormOf(int avColorspace, int avColorRange);
// PSNR in dB of a decoded luma plane against the luma of the drawn pixels (99 when identical).
double LumaPsnr(const uint8_t *luma, int stride, const std::vector<uint32_t> &pixels, int width, int height,
                LumaForm form);
// The luma a device of that form reads from the pattern of the frame, one byte a pixel (width a
// row), into luma, whose room is kept from call to call.
void DrawPatternLumaInto(uint32_t frame, int width, int height, LumaForm form, std::vector<uint8_t> &luma);
// LumaPsnr of a decoded luma plane against the pattern of the frame drawn at the plane's size,
// figure for figure, at a fraction of its cost; room holds the reference luma between calls.
double PatternLumaPsnr(const uint8_t *luma, int stride, uint32_t frame, int width, int height, LumaForm form,
                       std::vector<uint8_t> &room);

// The pattern as a window shows it: 32-bit 0x00RRGGBB pixels at another size than it was drawn
// (a renderer scales the picture to its window). The stamp is read from the middle of each block
// scaled to the shown size; nullopt as for ReadStamp.
std::optional<uint32_t> ReadShownStamp(const uint32_t *pixels, int width, int height, int stride, int drawnWidth,
                                       int drawnHeight);
// PSNR in dB of the luma of a shown picture against the luma of the drawn pixels scaled to the
// shown size by area averaging (full-range BT.601 luma on both sides).
double ShownLumaPsnr(const uint32_t *pixels, int width, int height, int stride, const std::vector<uint32_t> &drawn,
                     int drawnWidth, int drawnHeight);

// The same for a decoded luma plane whose pictures show the pattern drawn at another size (a
// sender scaled the screen into pictures of its own size); the PSNR is against the drawn luma in
// the stream's form.
std::optional<uint32_t> ReadScaledStamp(const uint8_t *luma, int width, int height, int stride, int drawnWidth,
                                        int drawnHeight);
double ScaledLumaPsnr(const uint8_t *luma, int width, int height, int stride, const std::vector<uint32_t> &drawn,
                      int drawnWidth, int drawnHeight, LumaForm form);

}  // namespace roompeer

#endif  // PROJECTION_ROOM_PEER_PATTERN_H
