// The text watermark: the text repeated in staggered rows, turned by 45 degrees, light grey at
// alpha 75 over transparent white, as an image of exactly the asked size (bytes B, G, R, A).
#ifndef VYRA_VIDEO_VLINK_RENDER_WIN_WATERMARK_H
#define VYRA_VIDEO_VLINK_RENDER_WIN_WATERMARK_H

#include <cstdint>
#include <string>
#include <vector>

struct CMat;

class DevRenderWinWatermark {
public:
    // Largest side generated: the canvas is nine times the picture, so a bogus window size must
    // not turn into gigabytes.
    static constexpr int kMaxSide = 4096;

    static DevRenderWinWatermark &GetInstance();
    // Always a matrix (release with CMatDestroy); empty for an invalid size or an empty text.
    // The text is UTF-8. Null only when the image library is missing.
    CMat *GenerateWatermark(const std::string &text, int imgWidth, int imgHeight);
    // The parts of str between the delimiters; a last empty part is dropped.
    static std::vector<std::string> SplitString(const std::string &str, const std::string &delim);
    // Tiles a 24-bit bottom-up text block (W x Hb, stride S) over a 4-channel canvas.
    static void WriteWatermark(CMat *canvas, const unsigned char *bits, int width, int height, int stride);
    // Draws the text's lines into a block and tiles it over the canvas.
    static void PutText2Mat(CMat *canvas, const std::string &text);
    // The face the text is drawn with, its cell height and weight.
    static const char *FaceName();
    static constexpr int kFontHeight = 30;
    static constexpr int kFontWeight = 100;
    static constexpr int kGap = 120;

private:
    DevRenderWinWatermark() = default;
};

#endif
