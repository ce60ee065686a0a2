// Faces through fontconfig, glyphs through FreeType, blended into bottom-up 24-bit blocks.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "vyra_font.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

// Finds a font file through fontconfig, opens it in FreeType at one cell height, then measures or
// draws UTF-8 text with it. Measuring and drawing walk the text through the same decoder and the
// same advance, so the painted background is as wide as the measured extent. Every face owns a
// FreeType library of its own; what faces share is the fontconfig configuration, used under a
// lock. Loading a glyph overwrites the face's single glyph slot, so two threads must not use one
// face at once.
struct VyraFontFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    int cellHeight = 0;
    int ascent = 0; // pixels from the cell's top to the baseline
};

namespace {

// fontconfig's configuration is process-wide and loaded once.
std::mutex g_fcMutex;

// An empty result means that no configuration, pattern or match could be had. *index is written
// only when the match carries one, so the caller sets it beforehand.
std::string FindFile(const char *family, int weight, int *index)
{
    std::lock_guard<std::mutex> lock(g_fcMutex);
    // Loaded on the first call while the lock is held. A failed load stays null for the life of
    // the process, and every later lookup then answers empty.
    static FcConfig *config = [] {
#if defined(__SANITIZE_ADDRESS__)
        // fontconfig loses a few hundred bytes while it parses the system's configuration, once
        // per process; that is not ours to report.
        __lsan::ScopedDisabler disabler;
#endif
        return FcInitLoadConfigAndFonts();
    }();
    if (config == nullptr) {
        return std::string();
    }
    FcPattern *pattern = FcPatternCreate();
    if (pattern == nullptr) {
        return std::string();
    }
    if (family != nullptr && family[0] != '\0') {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family));
    }
    // Faces that also carry the wide scripts come first when the family is missing.
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>("Noto Sans CJK SC"));
    // Families added earlier are preferred, so the caller's family, if there is one, goes ahead of
    // both fallbacks.
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>("DejaVu Sans"));
    // fontconfig has a weight scale of its own, so the 100..900 value is converted, clamped first
    // to the range the conversion takes.
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(std::clamp(weight, 1, 1000)));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // FcFontMatch expects both substitutions to have been applied to the pattern.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern *match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    std::string path;
    if (match != nullptr) {
        FcChar8 *file = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
            // The string belongs to the match, so it is copied before the match is destroyed.
            path = reinterpret_cast<const char *>(file);
        }
        int i = 0;
        if (FcPatternGetInteger(match, FC_INDEX, 0, &i) == FcResultMatch) {
            *index = i;
        }
        FcPatternDestroy(match);
    }
    return path;
}

// The next code point of UTF-8 text; a broken sequence gives U+FFFD and one byte.
uint32_t NextCodePoint(const unsigned char *&p, const unsigned char *end)
{
    const unsigned char c = *p++;
    if (c < 0x80) {
        return c;
    }
    // Number of continuation bytes. A stray continuation byte or the leads 0xC0 and 0xC1 give -1.
    // The lead is already consumed, so every failure below moves on by exactly one byte and the
    // caller's loop ends.
    int extra = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : -1;
    if (extra < 0 || end - p < extra) {
        return 0xFFFD;
    }
    // The shift leaves the lead's payload bits: 0x1F, 0x0F or 0x07 for one, two or three extra
    // bytes. E4 B8 AD starts with 4, becomes 0x138, then 0x4E2D.
    uint32_t cp = c & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            return 0xFFFD;
        }
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    p += extra;
    return cp;
}

// Loads the glyph into the face's slot and returns its advance in whole pixels, rounded from 1/64
// units; a glyph that cannot be loaded counts 0. With render set the slot also holds the bitmap,
// valid until the next load.
int Advance(VyraFontFace *f, uint32_t cp, bool render)
{
    const FT_UInt glyph = FT_Get_Char_Index(f->face, cp);
    if (FT_Load_Glyph(f->face, glyph, render ? FT_LOAD_RENDER : FT_LOAD_DEFAULT) != 0) {
        return 0;
    }
    return static_cast<int>((f->face->glyph->advance.x + 32) >> 6);
}

} // namespace

extern "C" {

VyraFontFace *VyraFontOpen(const char *family, int cellHeight, int weight)
{
    if (cellHeight <= 0 || cellHeight > 1024) {
        return nullptr;
    }
    int index = 0;
    const std::string path = FindFile(family, weight, &index);
    if (path.empty()) {
        return nullptr;
    }
    auto *f = new (std::nothrow) VyraFontFace;
    if (f == nullptr) {
        return nullptr;
    }
    if (FT_Init_FreeType(&f->library) != 0) {
        delete f;
        return nullptr;
    }
    if (FT_New_Face(f->library, path.c_str(), index, &f->face) != 0) {
        VyraFontClose(f);
        return nullptr;
    }
    // The cell (ascent plus descent) is the asked height, as a font's cell height is meant.
    FT_Size_RequestRec request{};
    // A CELL request scales ascender minus descender to the height, given in 1/64 pixel: 30 pixels
    // are 1920.
    request.type = FT_SIZE_REQUEST_TYPE_CELL;
    request.height = static_cast<FT_Long>(cellHeight) * 64;
    if (FT_Request_Size(f->face, &request) != 0) {
        VyraFontClose(f);
        return nullptr;
    }
    f->cellHeight = cellHeight;
    const int ascender = static_cast<int>((f->face->size->metrics.ascender + 32) >> 6);
    const int descender = static_cast<int>((-f->face->size->metrics.descender + 32) >> 6);
    const int total = std::max(1, ascender + descender);
    // Rounding can make the two parts miss the cell height, so the baseline is placed in
    // proportion: 28 above and 7 below in a cell of 30 give 28 * 30 / 35 = 24.
    f->ascent = ascender * cellHeight / total;
    return f;
}

// Also takes a partly opened face, as VyraFontOpen's failure paths need. The face goes before its
// library, because FT_Done_FreeType destroys the faces still open in it.
void VyraFontClose(VyraFontFace *face)
{
    if (face == nullptr) {
        return;
    }
    if (face->face != nullptr) {
        FT_Done_Face(face->face);
    }
    if (face->library != nullptr) {
        FT_Done_FreeType(face->library);
    }
    delete face;
}

int VyraFontTextExtent(VyraFontFace *face, const char *text, size_t length, int *width, int *height)
{
    if (face == nullptr || (text == nullptr && length != 0) || width == nullptr || height == nullptr) {
        return VYRA_FONT_ERR;
    }
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *end = p + length;
    long total = 0;
    while (p < end) {
        total += Advance(face, NextCodePoint(p, end), false);
        // The cap at 16777216 keeps the sum within int for text of any length.
        total = std::min(total, 1L << 24);
    }
    *width = static_cast<int>(total);
    *height = face->cellHeight;
    return VYRA_FONT_OK;
}

int VyraFontTextOut(VyraFontFace *face, uint8_t *bits, int width, int height, int stride, int x, int y,
                    const char *text, size_t length, uint32_t textColour, uint32_t backColour)
{
    if (face == nullptr || bits == nullptr || width <= 0 || height <= 0 || stride < width * 3 ||
        (text == nullptr && length != 0)) {
        return VYRA_FONT_ERR;
    }
    auto put = [&](int px, int py, const uint8_t bgr[3]) {
        if (px < 0 || py < 0 || px >= width || py >= height) {
            return;
        }
        // Picture row 0 is the last row in memory: with height 60, py 0 lands in row 59.
        uint8_t *d = bits + static_cast<size_t>(height - 1 - py) * static_cast<size_t>(stride) +
                     static_cast<size_t>(px) * 3;
        d[0] = bgr[0];
        d[1] = bgr[1];
        d[2] = bgr[2];
    };
    const uint8_t back[3] = {static_cast<uint8_t>(backColour), static_cast<uint8_t>(backColour >> 8),
                             static_cast<uint8_t>(backColour >> 16)};
    const int tc[3] = {static_cast<int>(textColour & 0xFF), static_cast<int>((textColour >> 8) & 0xFF),
                       static_cast<int>((textColour >> 16) & 0xFF)};
    int extentW = 0;
    int extentH = 0;
    VyraFontTextExtent(face, text, length, &extentW, &extentH);
    for (int r = 0; r < extentH; ++r) {
        for (int c = 0; c < extentW && x + c < width; ++c) {
            put(x + c, y + r, back);
        }
    }
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *end = p + length;
    int penX = x;
    const int baseline = y + face->ascent;
    // Text left of the block is still walked, since its advances bring the pen into view; past the
    // right edge the loop can stop.
    while (p < end && penX < width) {
        const int advance = Advance(face, NextCodePoint(p, end), true);
        const FT_GlyphSlot slot = face->face->glyph;
        const FT_Bitmap &bm = slot->bitmap;
        if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.buffer != nullptr) {
            for (unsigned row = 0; row < bm.rows; ++row) {
                const int py = baseline - slot->bitmap_top + static_cast<int>(row);
                // The glyph stays inside its line's cell.
                if (py < y || py >= y + extentH) {
                    continue;
                }
                for (unsigned col = 0; col < bm.width; ++col) {
                    const int a = bm.buffer[row * static_cast<unsigned>(bm.pitch) + col];
                    if (a == 0) {
                        continue;
                    }
                    uint8_t px[3];
                    for (int k = 0; k < 3; ++k) {
                        // Rounded mix by coverage: background 255 and text 150 at a = 128 give
                        // 51712 / 255 = 202, and a = 255 gives exactly 150.
                        px[k] = static_cast<uint8_t>((back[k] * (255 - a) + tc[k] * a + 127) / 255);
                    }
                    put(penX + slot->bitmap_left + static_cast<int>(col), py, px);
                }
            }
        }
        penX += advance;
    }
    return VYRA_FONT_OK;
}

} // extern "C"
