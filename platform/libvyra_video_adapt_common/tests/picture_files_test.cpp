// The picture readers on files the test writes: BMP of 24 and 32 bits, JPEG from libjpeg, raw
// I420 of the right and of a short size, and broken files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>
#include "yuv_private.h"

#include "adapt_internal.h"
#include "adapt_test_pictures.h"
#include "vyra_test_temp_dir.h"

namespace {

// Writes the low byte first. There is no range check, so out must already reach at + 2 bytes.
void PutLe16(std::vector<uint8_t> &out, size_t at, uint16_t v)
{
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Shifts bytes out one at a time, so the result does not depend on the host's byte order: 54
// becomes 36 00 00 00 in hex, and a height of -9 becomes F7 FF FF FF.
void PutLe32(std::vector<uint8_t> &out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// A BMP file of the B, G, R picture (rows top first): 24 bits bottom-up with padded rows, or
// 32 bits top-down (negative height).
std::vector<uint8_t> WriteBmp(const std::vector<uint8_t> &bgr, uint32_t w, uint32_t h, int bits)
{
    // BMP rows are padded to a multiple of four bytes. A 31 pixel row of 24 bits has 93 bytes of
    // colour: (744 + 31) / 32 * 4 gives 96. With 32 bits the row already fits and gets no padding.
    size_t rowBytes = (static_cast<size_t>(w) * bits + 31) / 32 * 4;
    // 54 is the 14 byte file header plus the 40 byte info header. The zero fill also supplies the
    // padding bytes and the compression field at offset 30, where 0 means uncompressed.
    std::vector<uint8_t> out(54 + rowBytes * h, 0);
    out[0] = 'B';
    out[1] = 'M';
    PutLe32(out, 2, static_cast<uint32_t>(out.size()));
    PutLe32(out, 10, 54);
    PutLe32(out, 14, 40);
    PutLe32(out, 18, w);
    PutLe32(out, 22, bits == 24 ? h : static_cast<uint32_t>(-static_cast<int32_t>(h)));
    PutLe16(out, 26, 1);
    PutLe16(out, 28, static_cast<uint16_t>(bits));
    PutLe32(out, 34, static_cast<uint32_t>(rowBytes * h));
    for (uint32_t r = 0; r < h; ++r) {
        // A positive height means the last picture row comes first in the file: with h = 17, row 0
        // lands in file row 16.
        uint32_t fileRow = bits == 24 ? h - 1 - r : r;
        uint8_t *dst = &out[54 + rowBytes * fileRow];
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t *p = &bgr[(static_cast<size_t>(r) * w + x) * 3];
            size_t o = static_cast<size_t>(x) * (bits / 8);
            dst[o] = p[0];
            dst[o + 1] = p[1];
            dst[o + 2] = p[2];
            if (bits == 32) {
                // The fourth byte is no colour. A reader that took it for one would shift the
                // pixels and fail the comparison.
                dst[o + 3] = 0x80;
            }
        }
    }
    return out;
}

bool WriteFile(const std::string &path, const std::vector<uint8_t> &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    // The result is kept until the file is closed, so a short write still releases the handle.
    // Closing can fail too, because it flushes buffered bytes.
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// Joins the planes as Y, U, V without row padding, the layout the readers' buffers are compared
// with. The source rows must be w * 3 bytes with no padding, unlike the rows of a BMP file.
std::vector<uint8_t> ExpectedI420(const std::vector<uint8_t> &bgr, uint32_t w, uint32_t h)
{
    adapt_test::PlainI420 p(w, h);
    libyuv::VyraYuv_RGB24ToI420(bgr.data(), w * 3, p.y.data(), p.w, p.u.data(), p.cw, p.v.data(), p.cw, p.w, p.h);
    std::vector<uint8_t> all(p.y);
    all.insert(all.end(), p.u.begin(), p.u.end());
    all.insert(all.end(), p.v.begin(), p.v.end());
    return all;
}

// Compresses in memory. The standard error manager ends the process on a libjpeg error, so no
// failure comes back to the caller.
std::vector<uint8_t> EncodeJpeg(const std::vector<uint8_t> &bgr, uint32_t w, uint32_t h)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char *mem = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates one itself and may replace it as the data grows, so mem
    // and size are final only after jpeg_finish_compress.
    jpeg_mem_dest(&cinfo, &mem, &size);
    cinfo.image_width = w;
    cinfo.image_height = h;
    cinfo.input_components = 3;
    // Has to be set before jpeg_set_defaults, which picks the file's colour space from it.
    cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < h) {
        // libjpeg's row type is not const, though the compressor only reads the row. next_scanline
        // is advanced by the write call, which is what ends the loop.
        JSAMPROW row = const_cast<uint8_t *>(&bgr[static_cast<size_t>(cinfo.next_scanline) * w * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<uint8_t> out(mem, mem + size);
    jpeg_destroy_compress(&cinfo);
    // Destroying the compressor does not release the output buffer; it belongs to the caller.
    free(mem);
    return out;
}

// libjpeg's own decode of a JPEG file's bytes, as I420 by libyuv.
std::vector<uint8_t> DecodeJpegToI420(const std::vector<uint8_t> &jpeg, uint32_t w, uint32_t h)
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), jpeg.size());
    jpeg_read_header(&cinfo, TRUE);
    // Reading the header sets a default output colour space, so this choice must come after it and
    // before decompression starts.
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    // The rows are laid out by the caller's w and h, which must match the size stored in the JPEG.
    std::vector<uint8_t> bgr(static_cast<size_t>(w) * h * 3);
    while (cinfo.output_scanline < h) {
        JSAMPROW row = &bgr[static_cast<size_t>(cinfo.output_scanline) * w * 3];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return ExpectedI420(bgr, w, h);
}

// The chroma planes round odd sizes up: 37x21 needs 777 + 2 * 19 * 11 = 1195 bytes.
size_t I420Bytes(uint32_t w, uint32_t h)
{
    return static_cast<size_t>(w) * h + 2 * static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2);
}

// GoogleTest builds a new fixture for each test, so no two tests share a folder object.
class PictureFiles : public ::testing::Test {
protected:
    vyra::test::TempDir dir_;
};

TEST_F(PictureFiles, BmpOf24And32BitsReadsAsThePicture)
{
    // The odd sizes exercise padded rows and rounded-up chroma. 64 and 1920 pixels at 24 bits fill
    // whole four-byte groups, so those rows have no padding.
    const struct {
        uint32_t w, h;
        int bits;
    } cases[] = {{31, 17, 24}, {64, 48, 24}, {33, 9, 32}, {1920, 1080, 24}};
    for (const auto &c : cases) {
        std::vector<uint8_t> bgr(static_cast<size_t>(c.w) * c.h * 3);
        adapt_test::FillBytes(bgr.data(), bgr.size(), c.w + c.bits);
        std::string path = dir_ / ("p" + std::to_string(c.bits) + "_" + std::to_string(c.w) + ".bmp");
        ASSERT_TRUE(WriteFile(path, WriteBmp(bgr, c.w, c.h, c.bits)));
        uint8_t *yuv = nullptr;
        uint32_t w = 0;
        uint32_t h = 0;
        // A failed read must end the test here, since the comparison below reads through yuv.
        ASSERT_EQ(Transbmp2Yuv(path.c_str(), &yuv, &w, &h), 0) << c.bits << " bits " << c.w;
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        std::vector<uint8_t> expect = ExpectedI420(bgr, c.w, c.h);
        EXPECT_EQ(std::memcmp(yuv, expect.data(), expect.size()), 0) << c.bits << " bits " << c.w;
        // The reader hands over a buffer made with new[], which the caller releases.
        delete[] yuv;
    }
}

// Starts from one good 40x30 file of 54 + 3600 = 3654 bytes and spoils a single property per case.
// Failure is expected as the return value 1 with the output pointer set to null.
TEST_F(PictureFiles, BrokenBmpFailsCleanly)
{
    std::vector<uint8_t> bgr(40 * 30 * 3, 0x33);
    std::vector<uint8_t> good = WriteBmp(bgr, 40, 30, 24);
    std::vector<uint8_t> truncatedHeader(good.begin(), good.begin() + 30);
    // A 40 pixel row takes exactly 120 bytes, so the byte cut off is a colour byte and not
    // padding.
    std::vector<uint8_t> shortPixels(good.begin(), good.end() - 1);
    std::vector<uint8_t> hugeDeclared = good;
    // 16000x16000 at 24 bits declares 768,000,000 bytes of pixels in a file of 3654.
    PutLe32(hugeDeclared, 18, 16000);
    PutLe32(hugeDeclared, 22, 16000);
    std::vector<uint8_t> farOffset = good;
    // In 32 bit arithmetic this offset plus the 3600 pixel bytes wraps to 3584, which would seem
    // to lie inside the file.
    PutLe32(farOffset, 10, 0xFFFFFFF0u);
    std::vector<uint8_t> bits8 = good;
    PutLe16(bits8, 28, 8);
    std::vector<uint8_t> compressed = good;
    PutLe32(compressed, 30, 1);
    std::vector<uint8_t> hugeInfoHeader = good;
    // Adding the 14 byte file header to this size overflows a signed 32 bit integer.
    PutLe32(hugeInfoHeader, 14, 0x7FFFFFFF);
    const struct {
        const char *name;
        std::vector<uint8_t> bytes;
    } cases[] = {{"truncated header", truncatedHeader}, {"pixels short by a byte", shortPixels},
                 {"declared size past the file", hugeDeclared}, {"pixel offset past the file", farOffset},
                 {"8 bits", bits8}, {"compressed", compressed}, {"info header past the file", hugeInfoHeader}};
    for (const auto &c : cases) {
        std::string path = dir_ / "broken.bmp";
        ASSERT_TRUE(WriteFile(path, c.bytes));
        // Starts as a non-null value, so the null check below proves that the reader itself
        // cleared it.
        uint8_t *yuv = reinterpret_cast<uint8_t *>(1);
        uint32_t w = 0;
        uint32_t h = 0;
        EXPECT_EQ(Transbmp2Yuv(path.c_str(), &yuv, &w, &h), 1) << c.name;
        EXPECT_EQ(yuv, nullptr) << c.name;
    }
    uint8_t *yuv = nullptr;
    uint32_t w = 0;
    uint32_t h = 0;
    EXPECT_EQ(Transbmp2Yuv((dir_ / "absent.bmp").c_str(), &yuv, &w, &h), 1);
    EXPECT_EQ(Transbmp2Yuv(nullptr, &yuv, &w, &h), 1);
    // On Linux a folder can be opened for reading and fails only when read, so a successful open
    // is not enough.
    EXPECT_EQ(Transbmp2Yuv(dir_.path().c_str(), &yuv, &w, &h), 1) << "a folder";
}

// JPEG loses detail, so the expected picture is libjpeg's decode of the same bytes, not the source
// pixels. That allows an exact comparison.
TEST_F(PictureFiles, JpegFromLibjpegReadsAsLibjpegDecodesIt)
{
    for (auto size : {std::pair<uint32_t, uint32_t>{1920, 1080}, {37, 21}}) {
        const uint32_t w = size.first;
        const uint32_t h = size.second;
        std::vector<uint8_t> bgr(static_cast<size_t>(w) * h * 3);
        for (size_t i = 0; i < bgr.size(); ++i) {
            // A horizontal ramp with a channel offset of 0, 40 or 80. The sum wraps near the right
            // edge: at width 1920 the last column's red is 254 + 80 = 334, stored as 78.
            bgr[i] = static_cast<uint8_t>((i / 3 % w) * 255 / w + (i % 3) * 40);
        }
        std::vector<uint8_t> jpeg = EncodeJpeg(bgr, w, h);
        std::string path = dir_ / "picture.jpg";
        ASSERT_TRUE(WriteFile(path, jpeg));
        uint8_t *yuv = nullptr;
        uint32_t rw = 0;
        uint32_t rh = 0;
        ASSERT_EQ(TransMjpg2Yuv(path.c_str(), &yuv, &rw, &rh), 0);
        ASSERT_EQ(rw, w);
        ASSERT_EQ(rh, h);
        std::vector<uint8_t> expect = DecodeJpegToI420(jpeg, w, h);
        EXPECT_EQ(std::memcmp(yuv, expect.data(), expect.size()), 0) << w << "x" << h;
        delete[] yuv;

        // Cut short, the file is a failure, not a grey-padded picture.
        std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 2));
        ASSERT_TRUE(WriteFile(path, cut));
        // The buffer was just deleted, so the old address must not reach the null check below.
        yuv = nullptr;
        EXPECT_EQ(TransMjpg2Yuv(path.c_str(), &yuv, &rw, &rh), 1);
        EXPECT_EQ(yuv, nullptr);
    }
    std::string path = dir_ / "not.jpg";
    // Begins with the JPEG start marker but ends before any picture data, so recognising the
    // marker is not enough.
    ASSERT_TRUE(WriteFile(path, {0xFF, 0xD8, 0xFF, 0xE0, 0x00}));
    uint8_t *yuv = nullptr;
    uint32_t w = 0;
    uint32_t h = 0;
    EXPECT_EQ(TransMjpg2Yuv(path.c_str(), &yuv, &w, &h), 1);
}

// A raw file has no header, so the given size can be checked only against the file's length: 64x36
// needs 3456 bytes, and the short file has 3455.
TEST_F(PictureFiles, DatMustHoldTheWholePicture)
{
    const uint32_t w = 64;
    const uint32_t h = 36;
    std::vector<uint8_t> raw(I420Bytes(w, h));
    adapt_test::FillBytes(raw.data(), raw.size(), 99);
    std::string exact = dir_ / "exact.dat";
    std::string shortFile = dir_ / "short.dat";
    ASSERT_TRUE(WriteFile(exact, raw));
    ASSERT_TRUE(WriteFile(shortFile, std::vector<uint8_t>(raw.begin(), raw.end() - 1)));

    uint8_t *yuv = nullptr;
    ASSERT_EQ(TransDat2Yuv(exact.c_str(), &yuv, w, h), 0);
    EXPECT_EQ(std::memcmp(yuv, raw.data(), raw.size()), 0);
    delete[] yuv;

    yuv = nullptr;
    EXPECT_EQ(TransDat2Yuv(shortFile.c_str(), &yuv, w, h), 1);
    EXPECT_EQ(yuv, nullptr);
    EXPECT_EQ(TransDat2Yuv(exact.c_str(), &yuv, w * 2, h), 1) << "a larger picture than the file holds";
    // A zero width would need no bytes and so fit in any file; it has to be refused by itself.
    EXPECT_EQ(TransDat2Yuv(exact.c_str(), &yuv, 0, h), 1);
    EXPECT_EQ(TransDat2Yuv(nullptr, &yuv, w, h), 1);
}

TEST_F(PictureFiles, BlackRgbPictureBecomesBlackI420)
{
    const uint32_t w = 1920;
    const uint32_t h = 1080;
    std::vector<uint8_t> black(static_cast<size_t>(w) * h * 3, 0);
    uint8_t *yuv = nullptr;
    ASSERT_EQ(Trans2Yuv(black.data(), w, h, &yuv, true), 0);
    // Video-range black.
    EXPECT_EQ(yuv[0], 16);
    // Checks the borders between planes: luma ends at index 2073599, U starts at 2073600 and the
    // last V sample is at 3110399.
    EXPECT_EQ(yuv[static_cast<size_t>(w) * h - 1], 16);
    EXPECT_EQ(yuv[static_cast<size_t>(w) * h], 128);
    EXPECT_EQ(yuv[I420Bytes(w, h) - 1], 128);
    delete[] yuv;

    // R, G, B order against B, G, R: a red picture's V plane is high only when read as red.
    std::vector<uint8_t> red(16 * 8 * 3, 0);
    for (size_t i = 0; i < red.size(); i += 3) {
        red[i] = 255; // R first
    }
    ASSERT_EQ(Trans2Yuv(red.data(), 16, 8, &yuv, false), 0);
    // In a 16x8 picture Y takes 128 bytes and U takes 8 * 4 = 32, so V starts at index 160.
    uint8_t vRgb = yuv[16 * 8 + 32];
    delete[] yuv;
    ASSERT_EQ(Trans2Yuv(red.data(), 16, 8, &yuv, true), 0);
    // With the last argument true the same bytes count as B, G, R, so the red picture becomes blue
    // and V falls below the neutral 128.
    uint8_t vBgr = yuv[16 * 8 + 32];
    delete[] yuv;
    EXPECT_GT(vRgb, 200);
    EXPECT_LT(vBgr, 128);
    EXPECT_EQ(Trans2Yuv(nullptr, 16, 8, &yuv, true), 1);
}

} // namespace
