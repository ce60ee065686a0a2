// The image file check on files the test writes: JPEG through libjpeg (baseline and progressive),
// PNG and BMP heads built by hand, and hostile heads that must be refused at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>

#include <fstream>
#include <string>
#include <vector>

#include "master_test_support.h"
#include "osv_image_check.h"
#include "vyra_test_temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Binary mode keeps bytes such as 0x0A as they are, and truncation lets one path be reused for
// heads of different lengths.
void Put(const std::string &path, const Bytes &b)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Most significant byte first, as PNG stores its numbers: 13 becomes 00 00 00 0D.
void Be32(Bytes &b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8) {
        b.push_back(static_cast<uint8_t>(v >> s));
    }
}
// Least significant byte first, as BMP stores its numbers, and only the low n bytes: 54 in 4 bytes
// becomes 36 00 00 00.
void Le(Bytes &b, uint32_t v, int n)
{
    for (int i = 0; i < n; ++i) {
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

// Signature, an optional ancillary chunk before the header (with its CRC), then IHDR.
Bytes Png(uint32_t w, uint32_t h, uint8_t bitDepth, uint8_t colorType, bool textFirst = false)
{
    Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (textFirst) {
        Be32(b, 5u);
        // The count of 9 is needed because the text holds a zero byte that would end the string
        // early: 4 bytes of type and the 5 data bytes announced above.
        for (char c : std::string("tEXtab\0cd", 9)) {
            b.push_back(static_cast<uint8_t>(c));
        }
        // CRC bytes that look like a chunk header if the reader forgot to skip them.
        for (char c : std::string("IHDR")) {
            b.push_back(static_cast<uint8_t>(c));
        }
    }
    Be32(b, 13u);
    for (char c : std::string("IHDR")) {
        b.push_back(static_cast<uint8_t>(c));
    }
    Be32(b, w);
    Be32(b, h);
    b.push_back(bitDepth);
    b.push_back(colorType);
    // The three bytes that complete the 13 of the header data (4 + 4 + 1 + 1 + 3), then four for
    // the CRC. The CRC is left at zero and not computed, so these files are accepted only as long
    // as the check does not verify it.
    b.insert(b.end(), {0, 0, 0, 0, 0, 0, 0});
    return b;
}

// Builds the 54 bytes of head alone, 14 of file header and 40 of info header, with no pixels
// behind them. The size field does not match the file: for width 1920 it says 54 + 5760 = 5814.
// The check has to judge by the head only.
Bytes Bmp(uint32_t w, uint32_t h, uint16_t bits)
{
    Bytes b = {'B', 'M'};
    Le(b, 54u + w * 3u, 4);
    Le(b, 0u, 4);
    Le(b, 54u, 4);
    Le(b, 40u, 4);
    Le(b, w, 4);
    Le(b, h, 4);
    Le(b, 1u, 2);
    Le(b, bits, 2);
    // The fields above take 30 bytes; the remaining 24 of the info header are zero.
    b.resize(54u, 0u);
    return b;
}

// The ASSERT leaves only this helper, so a caller goes on without the file and its own check then
// fails. Errors inside libjpeg end the process, as the standard error handler does.
void WriteJpeg(const std::string &path, int w, int h, bool progressive)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    // Has to come after the defaults, which would reset the scan script, and before compression
    // starts.
    if (progressive) {
        jpeg_simple_progression(&c);
    }
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(static_cast<size_t>(w) * 3u, 128u);
    // The library advances next_scanline with each row written, which ends the loop; the same grey
    // row serves for the whole picture.
    while (c.next_scanline < c.image_height) {
        JSAMPROW r = row.data();
        (void)jpeg_write_scanlines(&c, &r, 1);
    }
    // Writes what is still buffered, so the file may be closed only after this.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    (void)std::fclose(f);
}

// Width 16 to 1920, height 16 to 1080, depth 1 to 32. The last value is a set of format bits, 1
// for JPEG, 2 for PNG and 4 for BMP, so 7 admits all three.
constexpr OsvImageRequirement kAll{16u, 1920u, 16u, 1080u, 1u, 32u, 7u};

class OsvImageCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir_.path().empty());
        video_master_test::CaptureLines();
    }
    void TearDown() override { video_master_test::StopCapture(); }
    size_t Count(const std::string &text) { return video_master_test::Lines().Count(text); }
    vyra::test::TempDir dir_;
};

TEST_F(OsvImageCheckTest, FilesAgainstRequirements)
{
    WriteJpeg(dir_ / "base.jpg", 64, 48, false);
    WriteJpeg(dir_ / "prog.jpg", 64, 48, true);
    Put(dir_ / "hd.bmp", Bmp(1920u, 1080u, 24u));
    // One line above the limit, and the next file one column above it, so the bounds are tested
    // right at their edge.
    Put(dir_ / "tall.bmp", Bmp(1920u, 1081u, 24u));
    Put(dir_ / "wide.bmp", Bmp(1921u, 1080u, 24u));
    // Within the limits, but an odd width is refused because the picture could not be converted to
    // YUV.
    Put(dir_ / "odd.bmp", Bmp(1919u, 1080u, 24u));
    // A negative height marks a BMP stored from the top down. Read as unsigned, -480 is
    // 4294966816, which falls to the height limit.
    Put(dir_ / "topdown.bmp", Bmp(640u, static_cast<uint32_t>(-480), 24u));
    // Depth follows from bit depth and colour type: 8 bits give 32 for types 4 and 6 and 24 for
    // type 3, while 16 bits of type 0 give 16. Type 5 is unknown and gives 0, below the minimum of
    // 1.
    Put(dir_ / "c6.png", Png(64u, 32u, 8u, 6u, true));
    Put(dir_ / "c3.png", Png(64u, 32u, 8u, 3u));
    Put(dir_ / "c4.png", Png(64u, 32u, 8u, 4u));
    Put(dir_ / "c5.png", Png(64u, 32u, 8u, 5u));
    Put(dir_ / "gray16.png", Png(64u, 32u, 16u, 0u));
    Put(dir_ / "bildé_ü.bmp", Bmp(320u, 240u, 32u));
    OsvImageRequirement set0 = kAll;
    set0.formatCheckSet = 0u;
    OsvImageRequirement set5 = kAll;
    // 5 is 1 + 4, so the PNG reader is left out and a good PNG file fails as both JPEG and BMP.
    set5.formatCheckSet = 5u;
    OsvImageRequirement depth24to32 = kAll;
    depth24to32.minDepth = 24u;
    OsvImageRequirement pngOnly = kAll;
    pngOnly.formatCheckSet = 2u;
    struct Case {
        const char *file;
        OsvImageRequirement req;
        int result;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"base.jpg", kAll, 0, {"JPEG image info width[64], height[48], depthPix[24]", "The file format is 1."}},
        {"prog.jpg", kAll, 1, {"The file format[1] is invalid.", "The file format[2] is invalid.", "The image format is invalid.!"}},
        {"hd.bmp", depth24to32, 0, {"BMP image info width[1920], height[1080], depthPix[24]: ", "The file format is 4."}},
        {"hd.bmp", set0, 1, {"Format check set is 0.", "The image format is invalid.!"}},
        {"tall.bmp", depth24to32, 1, {"The resolution is invalid. width[1920], height[1081]!"}},
        {"wide.bmp", depth24to32, 1, {"The resolution is invalid. width[1921], height[1080]!"}},
        {"odd.bmp", depth24to32, 1, {"The resolution cannot be converted to YUV format! width[1919], height[1080]"}},
        {"topdown.bmp", kAll, 1, {"The resolution is invalid. width[640], height[4294966816]!"}},
        {"c6.png", set5, 1, {"The file format[1] is invalid.", "The file format[4] is invalid.", "Invalid BMP file"}},
        {"c6.png", pngOnly, 0, {"Length of the header information is [5] ", "PNG image info width[64], height[32], bitDepth[8], colorType[6], depthPix[32]: "}},
        {"c3.png", depth24to32, 0, {"colorType[3], depthPix[24]: "}},
        {"c4.png", depth24to32, 0, {"colorType[4], depthPix[32]: "}},
        {"c5.png", kAll, 1, {"colorType[5] is invalid!", "depthPix[0]: ", "The depth is invalid. depth[0]!"}},
        {"gray16.png", kAll, 0, {"bitDepth[16], colorType[0], depthPix[16]: "}},
        {"bildé_ü.bmp", kAll, 0, {"BMP image info width[320], height[240], depthPix[32]: "}},
        {"missing.bmp", kAll, 1, {"Failed to open file", "Failed to open file, filename "}},
    };
    for (const Case &c : cases) {
        // Texts are counted over the captured lines, so those of the previous row must go first.
        video_master_test::Lines().Clear();
        const std::string path = dir_ / c.file;
        EXPECT_EQ(checkImageRequirement(path.c_str(), &c.req), c.result) << c.file;
        for (const std::string &t : c.texts) {
            EXPECT_GE(Count(t), 1u) << c.file << ": " << t;
        }
    }
}

TEST_F(OsvImageCheckTest, MissingArgumentsRefused)
{
    EXPECT_EQ(checkImageRequirement(nullptr, &kAll), 1);
    EXPECT_EQ(Count("filePath is null!"), 1u);
    EXPECT_EQ(checkImageRequirement("/nonexistent", nullptr), 1);
    EXPECT_EQ(Count("req is null!"), 1u);
}

// Heads that steer a reader's position: each is refused at once with 1, never read out of bounds.
TEST_F(OsvImageCheckTest, HostileHeadsRefusedAtOnce)
{
    // A JPEG segment's length includes its own two bytes, so 0 and 1 are impossible. A reader that
    // simply added 0 would never move on.
    Bytes jpegLen0 = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x00, 0xFF, 0xC0};
    Bytes jpegLen1 = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01, 0xFF, 0xC0};
    // The length of 4 is valid and covers the two zero bytes, after which the file ends without a
    // frame header.
    Bytes jpegNoFrame = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00};
    // The frame announces 17 bytes (0x11) but ends after the first byte of its data, before height
    // and width.
    Bytes jpegShortFrame = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08};
    Bytes jpegBadMarker = {0xFF, 0xD8, 0x12, 0x34};
    // Ends after two of the four bytes of the width, which would read 1920 (0x0780) if taken as
    // whole.
    Bytes bmpShort = {'B', 'M', 0x36, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 0x28, 0, 0, 0, 0x80, 0x07};
    // In 32 bits, this length plus the 4 bytes of the CRC wraps round to 3, which would send a
    // reader back instead of past the end.
    Bytes pngHuge = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 't', 'E', 'X', 't'};
    Bytes pngShortIhdr = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0};
    struct Case {
        const char *name;
        Bytes bytes;
        uint32_t set;
        const char *text;
    };
    const Case cases[] = {
        {"jpeg length 0", jpegLen0, 1u, "Invalid JPEG file"},
        {"jpeg length 1", jpegLen1, 1u, "Invalid JPEG file"},
        {"jpeg without frame", jpegNoFrame, 1u, "The file format[1] is invalid."},
        {"jpeg short frame", jpegShortFrame, 1u, "The file format[1] is invalid."},
        {"jpeg bad marker", jpegBadMarker, 1u, "Invalid JPEG file"},
        {"bmp truncated", bmpShort, 4u, "Invalid BMP file"},
        {"png huge length", pngHuge, 2u, "Length of the header information is [4294967295] "},
        {"png short header", pngShortIhdr, 2u, "The file format[2] is invalid."},
    };
    for (const Case &c : cases) {
        video_master_test::Lines().Clear();
        const std::string path = dir_ / "hostile";
        Put(path, c.bytes);
        OsvImageRequirement req = kAll;
        // Only the format under test is admitted, so no other reader adds its lines or its
        // verdict.
        req.formatCheckSet = c.set;
        EXPECT_EQ(checkImageRequirement(path.c_str(), &req), 1) << c.name;
        EXPECT_GE(Count(c.text), 1u) << c.name;
        EXPECT_EQ(Count("The image format is invalid.!"), 1u) << c.name;
    }
}

}  // namespace
