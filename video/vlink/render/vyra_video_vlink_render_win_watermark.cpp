/*
 * Builds the watermark image by drawing the text once and repeating it. GenerateWatermark makes a
 * white canvas three times the picture's width and height, has it filled, turns it and cuts out
 * the middle. PutText2Mat draws the lines of the text into one 24-bit block, which WriteWatermark
 * tiles over the canvas. White stands for no text throughout: a white pixel keeps the canvas's
 * alpha of 0, and other pixels get kTextAlpha.
 */
#include "vyra_video_vlink_render_win_watermark.h"

#include <algorithm>
#include <cstring>

#include "dev_render_stream_proxy.h"
#include "vlink_log.h"
#include "vyra_font.h"
#include "vyra_video_vlink_cv_binder.h"

namespace {

// The face asked for (Microsoft YaHei); the closest installed face draws when it is missing.
const char *const kFaceName = "\xE5\xBE\xAE\xE8\xBD\xAF\xE9\x9B\x85\xE9\xBB\x91";
constexpr uint32_t kTextColour = 0x969696; // RGB(150, 150, 150)
constexpr uint32_t kBackColour = 0xFFFFFF;
constexpr unsigned char kTextAlpha = 75;
constexpr double kAngle = 45.0;

} // namespace

const char *DevRenderWinWatermark::FaceName()
{
    return kFaceName;
}

DevRenderWinWatermark &DevRenderWinWatermark::GetInstance()
{
    static DevRenderWinWatermark instance;
    return instance;
}

std::vector<std::string> DevRenderWinWatermark::SplitString(const std::string &str, const std::string &delim)
{
    std::vector<std::string> parts;
    // An empty delimiter would be found at start again and again without moving it on, so the loop
    // below would never end.
    if (delim.empty()) {
        if (!str.empty()) {
            parts.push_back(str);
        }
        return parts;
    }
    size_t start = 0;
    for (;;) {
        const size_t at = str.find(delim, start);
        if (at == std::string::npos) {
            if (start < str.size()) {
                parts.push_back(str.substr(start));
            }
            return parts;
        }
        // Empty parts in the middle are kept: "a,,b" split at "," gives "a", "" and "b", while
        // "a," gives just "a". An empty line of text thus still takes up its band in the block.
        parts.push_back(str.substr(start, at - start));
        start = at + delim.size();
    }
}

void DevRenderWinWatermark::WriteWatermark(CMat *canvas, const unsigned char *bits, int width, int height,
                                           int stride)
{
    const int cols = vlinkcv::CMatCols(canvas);
    const int rows = vlinkcv::CMatRows(canvas);
    unsigned char *data = vlinkcv::CMatData(canvas);
    const size_t step = vlinkcv::CMatStep(canvas);
    const int channels = vlinkcv::CMatChannels(canvas);
    if (data == nullptr || width <= 0 || height <= 0 || channels < 4) {
        return;
    }
    const int gx = width + kGap;
    const int gy = height + kGap;
    // Each tile takes the block plus kGap. A canvas narrower or lower than one such step gets no
    // tile at all and stays white.
    const int nx = cols / gx;
    const int ny = rows / gy;
    if (ny <= 0) {
        return;
    }
    // The space left over by whole steps is split between both sides together with one gap. For
    // cols = 1920 and width = 200, gx is 320, nx is 6 and x0 is (0 + 120) / 2 = 60.
    const int x0 = ((cols % gx) + kGap) / 2;
    const int y0 = ((rows % gy) + kGap) / 2;
    for (int j = 0; j < ny && nx > 0; ++j) {
        const int y = j * gy + y0;
        const int hr = y + height > rows ? rows - y : height;
        const int xs = x0 + ((j & 1) != 0 ? width / 2 : 0);
        for (int i = 0; i < nx; ++i) {
            const int x = xs + i * gx;
            // Odd rows are shifted by half a block, so their last tile can pass the right edge: in
            // the example above it starts at 60 + 100 + 5 * 320 = 1760 and is cut to 160 columns.
            const int wr = x + width > cols ? cols - x : width;
            unsigned char *tile = data + static_cast<size_t>(y) * step + static_cast<size_t>(x) * channels;
            for (int r = 0; r < hr; ++r) {
                // The block's rows are stored bottom-up.
                const unsigned char *s = bits + static_cast<size_t>(height - 1 - r) * static_cast<size_t>(stride);
                unsigned char *d = tile + static_cast<size_t>(r) * step;
                for (int c = 0; c < wr; ++c, s += 3, d += channels) {
                    if (s[0] == 255 && s[1] == 255 && s[2] == 255) {
                        d[0] = 255;
                        d[1] = s[1];
                        d[2] = s[2];
                    } else {
                        d[0] = s[0];
                        d[1] = s[1];
                        d[2] = s[2];
                        d[3] = kTextAlpha;
                    }
                }
            }
        }
    }
}

void DevRenderWinWatermark::PutText2Mat(CMat *canvas, const std::string &text)
{
    VyraFontFace *face = VyraFontOpen(kFaceName, kFontHeight, kFontWeight);
    if (face == nullptr) {
        VLINK_ERR("strcpy_s lfFaceName failed!");
        return;
    }
    CleanupStack cleanup;
    cleanup.Push([face] { VyraFontClose(face); });
    const std::vector<std::string> lines = SplitString(text, "\n");
    int w = 0;
    int h = 0;
    for (const std::string &line : lines) {
        int lw = 0;
        int lh = 0;
        VyraFontTextExtent(face, line.data(), line.size(), &lw, &lh);
        w = std::max(w, lw);
        h = std::max(h, lh);
    }
    const int n = static_cast<int>(lines.size());
    if (w <= 0 || h <= 0 || n <= 0) {
        return;
    }
    const int blockHeight = h * n;
    // Rows are rounded up to a multiple of four bytes: 201 pixels need 603 bytes and take 604. The
    // drawing and WriteWatermark must both use this stride, or the rows would slant.
    const int stride = (w * 3 + 3) & ~3;
    // White, not black: the part of a short line's band that no text covers stays transparent.
    std::vector<unsigned char> bits(static_cast<size_t>(stride) * static_cast<size_t>(blockHeight), 0xFF);
    for (int i = 0; i < n; ++i) {
        VyraFontTextOut(face, bits.data(), w, blockHeight, stride, 0, i * h, lines[i].data(), lines[i].size(),
                        kTextColour, kBackColour);
    }
    WriteWatermark(canvas, bits.data(), w, blockHeight, stride);
}

CMat *DevRenderWinWatermark::GenerateWatermark(const std::string &text, int imgWidth, int imgHeight)
{
    // Made before the checks so that an invalid request can be answered with an empty matrix.
    CMat *result = vlinkcv::CMatCreateEmpty();
    if (imgHeight <= 0 || imgWidth <= 0 || text.empty()) {
        VLINK_ERR_TRACE("Invalid generate param.");
        return result;
    }
    // At the limit the canvas is 12288 x 12288 pixels of four bytes each, which is 576 MiB.
    if (imgWidth > kMaxSide || imgHeight > kMaxSide) {
        VLINK_ERR_TRACE("Invalid generate param. %d x %d is above %d", imgWidth, imgHeight, kMaxSide);
        return result;
    }
    VLINK_TRACE(VLINK_TRACE_INF, "GenerateWatermark watermark, content:%s, imgWidth:%d, imgHeight:%d.", text.c_str(),
                imgWidth, imgHeight);
    if (result == nullptr) {
        return nullptr;
    }
    CleanupStack cleanup;
    CScalar *scalar = vlinkcv::CScalarCreate(255, 255, 255, 0);
    cleanup.Push([scalar] { vlinkcv::CScalarDestroy(scalar); });
    // Rows come before columns here. The triple size leaves room for the turn: the corner of a 640
    // x 360 picture lies 320 and 180 from the centre, and turned by 45 degrees it is at most (320
    // + 180) / 1.414 = 354 away along either axis, inside the canvas's half sides of 960 and 540.
    CMat *canvas = vlinkcv::CMatCreateFromScalar(3 * imgHeight, 3 * imgWidth, vlinkcv::C_CV_8UC4(), scalar);
    cleanup.Push([canvas] { vlinkcv::CMatDestroy(canvas); });
    if (canvas == nullptr) {
        return result;
    }
    // Text arrives as UTF-8, which is also what the font layer draws: nothing to convert.
    PutText2Mat(canvas, text);
    const int cols = vlinkcv::CMatCols(canvas);
    const int rows = vlinkcv::CMatRows(canvas);
    CPoint2f *centre = vlinkcv::CPoint2fCreate(cols * 0.5, rows * 0.5);
    cleanup.Push([centre] { vlinkcv::CPoint2fDestroy(centre); });
    CMat *rotation = vlinkcv::CGetRotationMatrix2d(centre, kAngle, 1.0);
    cleanup.Push([rotation] { vlinkcv::CMatDestroy(rotation); });
    CMat *rotated = vlinkcv::CWarpAffine(canvas, rotation, vlinkcv::C_INTER_LINEAR());
    cleanup.Push([rotated] { vlinkcv::CMatDestroy(rotated); });
    CRect *rect = vlinkcv::CRectCreate(imgWidth, imgHeight, imgWidth, imgHeight);
    cleanup.Push([rect] { vlinkcv::CRectDestroy(rect); });
    if (rotated == nullptr || rect == nullptr) {
        return result;
    }
    CMat *roi = vlinkcv::CMatGetRoi(rotated, rect);
    if (roi == nullptr) {
        return result;
    }
    // The caller releases one matrix, so the empty one goes before the cut-out takes its place.
    vlinkcv::CMatDestroy(result);
    return roi;
}
